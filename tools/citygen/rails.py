# The railway by the station with its lamps, and the markers of the road tunnels' shadow
# volumes.


def build(city):
    pass
