"""Runs of the shipped city through one feature camera: a "CameraGroups.txt" beside the renderer
makes the feature's group the only start group, so the first shots come from the camera that
drifts past the feature's viewpoint, looking at its target in the middle of the picture. The
helpers look at regions and colours of the shots, not at pixels."""
import os
import shutil
import sys
import tempfile

from renderer_run import REPO, RendererRun

sys.path.insert(0, os.path.join(REPO, "tools"))
from citygen import night_cameras  # noqa: E402

from PIL import Image  # noqa: E402

RENDERER = os.environ.get("COPPERGLEN_RENDERER", "")
MAIN_PACK = os.path.join(REPO, "build", "dist", "CopperGlen.SSS")
# Five shots a second apart, well after the picture rose from black; the shot lasts 18 s.
SHOTS, FIRST, LATER = 5, 8, 1
# The picture is quartered for the checks.
SCALE = 4


def message(line):
    """A log line without its time stamp ("12:34:56:0789 - ")."""
    return line.split(" - ", 1)[1] if " - " in line else line


def luminance(pixel):
    r, g, b = pixel
    return 0.299 * r + 0.587 * g + 0.114 * b


def box(picture, left, top, right, bottom):
    """The pixels of a box given in shares of the picture's width and height."""
    w, h = picture.size
    return list(picture.crop((int(left * w), int(top * h), int(right * w),
                              int(bottom * h))).getdata())


def share(pixels, predicate):
    return sum(1 for p in pixels if predicate(*p)) / max(1, len(pixels))


def lit_shots(pictures):
    """The first two consecutive shots that are not black: a cut back to the feature's one
    camera passes through black and starts its drift again, so only neighbours a second apart
    on one pass tell what moves."""
    lit = [max(luminance(x) for x in p.resize((64, 48)).getdata()) > 40 for p in pictures]
    for i in range(len(pictures) - 1):
        if lit[i] and lit[i + 1]:
            return pictures[i], pictures[i + 1]
    raise AssertionError("no two consecutive lit shots")


class FeatureRun:
    """One run of the shipped city through a feature's camera at a graphics quality (None: the
    program's default, which rains)."""

    _runs = {}

    @classmethod
    def of(cls, feature, quality=None):
        key = (feature, quality)
        if key not in cls._runs:
            cls._runs[key] = cls(feature, quality)
        return cls._runs[key]

    def __init__(self, feature, quality, main_pack=MAIN_PACK, extra=()):
        self.dir = tempfile.mkdtemp(prefix="copperglen-night-")
        groups = os.path.join(self.dir, "CameraGroups.txt")
        with open(groups, "w", newline="\r\n") as f:
            f.write("Start groups: %d\n" % night_cameras.group_of(feature))
        self.run = RendererRun(RENDERER, with_pack=False, with_city=True,
                               extra_files=[main_pack, groups, *extra], quality=quality)
        self.run.run_capturing("/TESTINGMODE=%d,%d,%d" % (SHOTS, FIRST, LATER), hold=True)
        self.log = self.run.log()
        self.pictures, self.full = [], []
        for shot in range(1, SHOTS + 1):
            path = self.run.path("display %02d.png" % shot)
            if os.path.exists(path):
                image = Image.open(path).convert("RGB")
                self.full.append(image)
                self.pictures.append(image.resize((image.width // SCALE, image.height // SCALE)))

    def cleanup(self):
        self.run.cleanup()
        shutil.rmtree(self.dir, ignore_errors=True)

    @classmethod
    def cleanup_all(cls):
        for run in cls._runs.values():
            run.cleanup()
        cls._runs.clear()
