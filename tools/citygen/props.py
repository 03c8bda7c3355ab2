# The props that move without a script: the clock tower's hands, the lift barrier by a car
# route, the store doors on a walk, the rotors, and the yachts' dummies on the river.


def build(city):
    pass
