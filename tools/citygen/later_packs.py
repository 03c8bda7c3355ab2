# The packs the city loads whose content later features bring: the vehicles and the imposters.
# The vehicles' pack holds only its description for now; the cards module fills the imposters'.
PACKS = {
    "Vehicles.SSS": "The city's vehicles: none yet.",
    "Imposters.SSS": "The city's imposters, flat stand-ins for far objects: the trees by the "
                     "river that its water mirrors.",
}


def build(city):
    for name, about in PACKS.items():
        city.pack(name, about=about)
        city.embed(name)
