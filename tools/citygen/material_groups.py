# The material groups: the materials named with a blank after their group's word
# ("Road asphalt"), and the vertex-coloured meshes.


def build(city):
    pass
