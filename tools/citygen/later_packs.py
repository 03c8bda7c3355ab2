# The packs the city loads whose content later features bring: the vehicles and the imposters.
# For now each is a valid pack that holds only its description.
PACKS = {
    "Vehicles.SSS": "The city's vehicles: none yet.",
    "Imposters.SSS": "The city's imposters, flat stand-ins for far objects: none yet.",
}


def build(city):
    for name, about in PACKS.items():
        city.pack(name, about=about)
        city.embed(name)
