# The glass: the town's glass objects with the ten glass materials, the lighthouse lamp's
# glass, and the impostor cards of Imposters.SSS.


def build(city):
    pass
