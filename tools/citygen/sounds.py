# The scene sounds' places: the dummies the clock tower's chimes, the waterfalls, the river
# and the seashore sound from.


def build(city):
    pass
