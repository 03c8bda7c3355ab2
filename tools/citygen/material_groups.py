# The material groups: the renderer gathers the materials whose names hold a blank by the word
# before it ("Road asphalt" joins Road) and gives each group the values of the tuning branch
# "Materials.<group>.". The modules name their materials as they like; this one, run after them,
# renames those of the table below, in the pack's materials and wherever a mesh names them.
# Materials that a tuning key or a list file names (the glass, the colour ramps, the halos) keep
# their names. The vertex-coloured meshes are the road tunnels' walls (the rails module).

PACK = "CopperGlen.SSS"
# The 19 groups of the shipped tuning; the sky's group is the sky scene's own.
GROUPS = ["Road", "Windows", "Vegetables", "Tiles_circus", "Tiles", "Roof", "Road_lamps",
          "Road_curve", "Helipad", "Hatch", "Fountain", "Floor", "Concrete",
          "Cobblestone_lighthouse", "Cobblestone_center", "Cobblestone_2nd", "Cobblestone",
          "Umbrella", "Skybox"]
RENAMED = {
    "Road_asphalt": "Road asphalt",
    "Road_paint": "Road_curve paint",
    "Road_hatch": "Hatch road",
    "Walk_paving": "Tiles walk",
    "Place_brick": "Tiles_circus brick",
    "Snow_square_tile": "Floor snow",
    "Window_glow": "Windows glow",
    "Roof_snow": "Roof snow",
    "Street_lamp_post": "Road_lamps post",
    "Lamp_post": "Road_lamps bank post",
    "Lamp_post_dark": "Road_lamps dark post",
    "Helipad_paint": "Helipad paint",
    "Waterfall_rock": "Fountain cliff rock",
    "Stone_wall_bump": "Concrete stone wall",
    "Platform_stone": "Cobblestone platform",
    "River_bank": "Cobblestone_2nd bank",
    "Bridge_stone": "Cobblestone_center bridge",
    "Lighthouse_white": "Cobblestone_lighthouse white",
    "Place_metal": "Umbrella frame",
    "Tree_bark": "Vegetables bark",
    "Birch_bark": "Vegetables birch bark",
}


def _rename_meshes(meshes):
    for mesh in meshes:
        if isinstance(mesh, dict) and mesh.get("material") in RENAMED:
            mesh["material"] = RENAMED[mesh["material"]]


def _rename_objects(objects):
    for entry in objects:
        _rename_meshes(entry.get("meshes", []))
        for frame in entry.get("meshFrames", []):
            _rename_meshes(frame.get("meshes", []))
        _rename_objects(entry.get("children", []))


def rename(pack):
    """Renames the table's materials of the pack and every reference to them."""
    description = pack.description
    for material in description["materials"]:
        if material["name"] in RENAMED:
            material["name"] = RENAMED[material["name"]]
    _rename_meshes(description["meshes"])
    _rename_objects(description["objects"])
    pack._material_names = {m["name"] for m in description["materials"]}


def build(city):
    rename(city.pack(PACK))
    city.landmarks["material_groups"] = list(GROUPS)
