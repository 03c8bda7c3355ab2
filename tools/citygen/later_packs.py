# The packs the city loads whose content later features bring: the imposters, which the cards
# module fills.
PACKS = {
    "Imposters.SSS": "The city's imposters, flat stand-ins for far objects: the trees by the "
                     "river that its water mirrors.",
}


def build(city):
    for name, about in PACKS.items():
        city.pack(name, about=about)
        city.embed(name)
