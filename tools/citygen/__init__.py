# The city generator's modules: one per feature of the town, each adding its own named objects,
# textures and text files to the packs through citygen.city.
