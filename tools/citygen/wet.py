# The wet ground: the EnvAlpha maps of the objects of WetObjects.txt and the objects that
# mirror in them.


def build(city):
    pass
