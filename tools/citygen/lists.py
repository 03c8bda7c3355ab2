# The city's text files: the camera-groups file, the object-name pattern lists that pick the
# blended and fogged objects and those the water and the waterfall draw by the names the town
# gives them, the multi-materials' colour ramps (one tuning line a key, from
# City.landmarks["color_ramps"]) and the lists that are empty for now (one blank line, so that
# reading it finds a file).
from citygen import night_cameras

PATTERN_LISTS = {
    "blendadd_enable.txt": ["Window_glow_.*", "Abovewater_Window_glow_.*"],
    "custom_fog.txt": ["Hill_.*"],
    "fog_disable.txt": ["Neon_sign_.*"],
    # The bridge is drawn into the water's refraction and reflection and stays in the main view;
    # the cliffs beside the fall are drawn behind it into the waterfall's targets as well.
    "UnderwaterObjects.txt": ["Bridge_01"],
    "AbovewaterObjects.txt": ["Bridge_01"],
    "Underwater_high.txt": ["Waterfall_cliff_01"],
}
# The shop windows ("Shop_glass_NN") are glass, which the glass list draws blended: no object
# is left for "alphablend_enable.txt".
BLANK_LISTS = ["3DSoundCameras.txt", "alphablend_enable.txt"]

# Groups that may not follow one another, and the sections, as the selector reads them. The
# feature cameras' close views (one camera a group) share the first block, so the show
# opens with flights before it comes down to a feature, and two features never follow each other.
FEATURE_GROUPS = [night_cameras.group_of(feature) for feature in night_cameras.FEATURES]
MUTUAL_BLOCKS = [[1, 2, 3, 4, 8, 9, 12] + FEATURE_GROUPS, [5, 10, 13, 16], [6, 7, 11, 15],
                 [12, 14]]
SECTIONS = [
    ("Start groups:", [1, 2]),
    ("Groups with fade:", list(range(1, 17))),
    ("Reversive groups:", [1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16]),
]

CAMERA_GROUPS_HEAD = """\
# Camera groups of the city: which groups start, fade, run back and forth, and which may not
# follow which. Group G is made of the cameras named Camera_G_N.
#
# A line whose very first character is "#" is a comment; empty lines are skipped.
# The numbers of a line are its runs of digits: commas, blanks and semicolons only separate them.
# A line that begins with one of these keywords (as written, case included) adds its numbers to
# that section:
#   Start groups:       the very first group is chosen from these
#   Reversive groups:   their cameras play their path forwards and backwards in turn
#   Static groups:      static cameras, a group set of their own
#   Cycled groups:      their cameras keep running and start at a random point of their path
#   Groups with fade:   a cut into or out of one of these fades through black
#   Groups with music:  accepted, no effect
# A group in several of the static, reversive and cycled sections takes the first of them in
# that order; a group in none is ordinary.
# Any other line is a block line: no group on it may directly follow another group on it.
#
# Groups that may not follow each other:
"""

CAMERA_GROUPS_UNUSED = """\
# No group is static or cycled:
#Static groups:
#Cycled groups:
"""


def numbers(values):
    return ", ".join(str(v) for v in values)


def camera_groups_text():
    lines = [numbers(block) for block in MUTUAL_BLOCKS]
    lines += ["%s %s" % (keyword, numbers(values)) for keyword, values in SECTIONS]
    return CAMERA_GROUPS_HEAD + "\n".join(lines) + "\n" + CAMERA_GROUPS_UNUSED


def color_ramp_text(ramps):
    """Each material's "MultiMaterials.<name>.ColorRamp.Min" and ".Max" lines."""
    lines = []
    for material, low, high in ramps:
        for key, value in (("Min", low), ("Max", high)):
            lines.append("MultiMaterials.%s.ColorRamp.%s %r" % (material, key, value))
    # No line end after the last line, as in the pattern lists.
    return "\n".join(lines) if lines else "\n"


def build(city):
    city.write_text("CameraGroups.txt", camera_groups_text())
    city.embed("CameraGroups.txt")
    # Without a line end after the last pattern: the reader would take an empty line after it.
    for name, patterns in sorted(PATTERN_LISTS.items()):
        city.write_text(name, "\n".join(patterns))
        city.embed(name)
    city.write_text("ColorRamp.txt", color_ramp_text(city.landmarks.get("color_ramps", [])))
    city.embed("ColorRamp.txt")
    for name in BLANK_LISTS:
        city.write_text(name, "\n")
        city.embed(name)
