"""Runs the renderer under Wine for a test: a scratch working directory, the maker's registry
switches pointed at it (log directory, prompt logging), and the log and screenshots it leaves."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from PIL import Image

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WITH_WINE = os.path.join(REPO, "tools", "with-wine")
MAKER_KEY = r"HKLM\Software\Vantorelle"
SETTINGS_KEY = MAKER_KEY + r"\Copper Glen 3D Screensaver"
HELPERS = os.environ.get("COPPERGLEN_HELPERS", "")


def wine(*args, check=True, timeout=120):
    return subprocess.run([WITH_WINE, "wine", *args], check=check, timeout=timeout,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def windows_path(path):
    out = subprocess.run([WITH_WINE, "winepath", "-w", path], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return out.stdout.strip()


# The renderer is a 64-bit program: its keys live in the registry's 64-bit view.
def set_maker_value(name, value):
    wine("reg", "add", MAKER_KEY, "/v", name, "/t", "REG_SZ", "/d", value, "/f", "/reg:64")


def delete_maker_value(name):
    wine("reg", "delete", MAKER_KEY, "/v", name, "/f", "/reg:64", check=False)


def set_setting(name, text):
    wine("reg", "add", SETTINGS_KEY, "/v", name, "/t", "REG_SZ", "/d", text, "/f", "/reg:64")


def delete_setting(name):
    wine("reg", "delete", SETTINGS_KEY, "/v", name, "/f", "/reg:64", check=False)


def read_setting(name):
    out = wine("reg", "query", SETTINGS_KEY, "/v", name, "/reg:64", check=False).stdout
    for line in out.splitlines():
        parts = line.split("REG_SZ")
        if len(parts) == 2 and parts[0].strip() == name:
            return parts[1].strip()
    return None


def clear_settings():
    wine("reg", "delete", SETTINGS_KEY, "/f", "/reg:64", check=False)


def wine_prefix_path(*parts):
    prefix = os.environ.get("WINEPREFIX", os.path.join(REPO, "build", "wineprefix"))
    return os.path.join(prefix, "drive_c", *parts)


def wait_for(predicate, timeout=60, step=0.2):
    """Polls until the predicate holds; returns whether it did within the time."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def assert_log_header(test, log):
    """The lines every run's log opens with: title, version and build date, architecture and
    build hash."""
    test.assertRegex(log, r"- Copper Glen 3D Screensaver 1\.3 \(\w{3} [ \d]\d \d{4} "
                          r"\d\d:\d\d:\d\d\)\n")
    test.assertIn("Architecture: x64\n", log)
    test.assertIn("Build Hash: copperglen_", log)


# The packs the city loads besides its main pack, which the renderer embeds. An empty pack of the
# same name beside a fixture pack comes first (the disk storage is searched before the program's
# resources), so that a fixture is shown alone and its own camera stays current.
CITY_PACKS = ("Cameras.SSS", "Vehicles.SSS", "Imposters.SSS", "ReflectionObjects.SSS",
              "Skybox.sss")
# The pedestrians' pack, which the city lays into whatever main scene it shows.
UNITS_PACK = "Units.SSS"
# The car models, which the traffic clones onto whatever roads the main scene holds.
VEHICLES_PACK = "Vehicles.SSS"


def helper(name):
    return os.path.join(HELPERS, name + ".exe")


# The settings text of the graphics quality the runs take unless a test sets its own: 1 has no
# rain, so that a scene shows only what its test put in it.
NO_RAIN_QUALITY = "2: 1"


class RendererRun:
    """One run of the renderer program in a directory of its own. Unless with_city is set, the
    city's embedded packs are overridden by empty ones (CITY_PACKS), but for the vehicles when
    with_vehicles is set, and so are the pedestrians unless with_units is set. A run without a
    "GraphicsQuality" setting of the test's own takes
    quality (None: the program's default)."""

    def __init__(self, renderer, extra_files=(), with_pack=True, with_city=False,
                 quality=NO_RAIN_QUALITY, with_units=False, with_vehicles=False):
        self.renderer = renderer
        self.quality = quality
        self.quality_set = False
        self.dir = tempfile.mkdtemp(prefix="copperglen-renderer-")
        # The installation directory holds the overlay fonts beside the program.
        resources = os.path.join(REPO, "resources")
        shutil.copy(os.path.join(resources, "NEWFONT.FNT"), os.path.join(self.dir, "NewFont.fnt"))
        shutil.copy(os.path.join(resources, "SmallFont.fnt"), self.dir)
        for f in extra_files:
            shutil.copy(f, self.dir)
        if with_pack:
            # The main scene pack is found in the working directory.
            open(os.path.join(self.dir, "copperglen.sss"), "wb").close()
        if not with_city:
            for name in CITY_PACKS + (() if with_units else (UNITS_PACK,)):
                if not (with_vehicles and name == VEHICLES_PACK):
                    open(os.path.join(self.dir, name), "wb").close()
        self.exit_code = None
        self.output = ""
        self.process = None
        self.env = dict(os.environ, COPPERGLEN_PROMPT_LOG="1")

    def _prepare(self):
        set_maker_value("LogsRootDir", windows_path(self.dir))
        if self.quality and not self.quality_set and read_setting("GraphicsQuality") is None:
            set_setting("GraphicsQuality", self.quality)
            self.quality_set = True

    def _command(self, args):
        self._prepare()
        return [WITH_WINE, self.renderer, *args]

    def run(self, *args, timeout=240):
        proc = subprocess.run(self._command(args), cwd=self.dir, env=self.env, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.exit_code = proc.returncode
        self.output = proc.stdout
        return self

    def run_capturing(self, *args, timeout=240, hold=False):
        """Runs the renderer and captures the virtual display as "display NN.png" whenever the
        program saves its screenshot NN: under Wine its own front-buffer copies are black. The
        capture comes a little after the shot while the program runs on; with hold set the
        program is stopped from the moment the shot is seen until the display is read, so that
        every shot is captured, close to its moment."""
        script = r"""
            wine "$1" "${@:2}" & pid=$!
            hold="$COPPERGLEN_HOLD"
            # The program runs as a process of its own beside wine's starter ($pid): found by
            # the Windows path its command line starts with.
            program=$(winepath -w "$1" 2>/dev/null)
            app=""
            find_app() {
                local d line
                for d in /proc/[0-9]*; do
                    line=$(tr '\0' ' ' < "$d/cmdline" 2>/dev/null) || continue
                    [[ "$line" == "$program"* ]] && { app="${d#/proc/}"; return; }
                done
            }
            seen=""
            while kill -0 "$pid" 2>/dev/null; do
                for shot in "Copper Glen"??.jpg; do
                    [[ -f "$shot" && " $seen " != *" $shot "* ]] || continue
                    seen="$seen $shot"
                    n="${shot#Copper Glen}"
                    [[ -z "$hold" || -n "$app" ]] || find_app
                    [[ -z "$app" ]] || kill -STOP "$app" 2>/dev/null
                    import -window root "display ${n%.jpg}.png" 2>/dev/null || true
                    [[ -z "$app" ]] || kill -CONT "$app" 2>/dev/null
                done
                sleep 0.05
            done
            wait "$pid"
        """
        self._prepare()
        command = [WITH_WINE, "bash", "-c", script, "_", self.renderer, *args]
        env = dict(self.env, COPPERGLEN_HOLD="1" if hold else "")
        proc = subprocess.run(command, cwd=self.dir, env=env, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.exit_code = proc.returncode
        self.output = proc.stdout
        return self

    def start(self, *args):
        """Starts the renderer without waiting; wait() collects its exit code."""
        self.process = subprocess.Popen(self._command(args), cwd=self.dir, env=self.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True)
        return self

    def wait(self, timeout=60):
        try:
            self.output, _ = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.output, _ = self.process.communicate()
            return None
        self.exit_code = self.process.returncode
        return self.exit_code

    def wait_for_log(self, text, timeout=60):
        return wait_for(lambda: text in self.log(), timeout)

    def log(self, name="Copper Glen.log"):
        path = os.path.join(self.dir, name)
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def path(self, name):
        return os.path.join(self.dir, name)

    def cleanup(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        delete_maker_value("LogsRootDir")
        if self.quality_set:
            delete_setting("GraphicsQuality")
            self.quality_set = False
        shutil.rmtree(self.dir, ignore_errors=True)


PACK_WRITER = os.path.join(REPO, "build", "host", "scenepack-write")


class PackPictureTest(unittest.TestCase):
    """Runs the renderer's testing mode once for the class with a main pack -- written from the
    scene description DESCRIPTION, or the pack file PACK as it stands -- and the settings texts
    SETTINGS (name: text) for that run only, and keeps the log and the display captured at the
    first and the second screenshot (RGB) as cls.log, cls.first_picture and cls.picture. With
    WITH_CITY the run keeps the city's embedded packs, with WITH_UNITS the pedestrians' and with
    WITH_VEHICLES the car models; EXTRA_FILES go beside the program."""

    DESCRIPTION = None
    PACK = None
    EXTRA_FILES = ()
    SETTINGS = {}
    WITH_CITY = False
    WITH_UNITS = False
    WITH_VEHICLES = False

    @classmethod
    def setUpClass(cls):
        renderer = os.environ["COPPERGLEN_RENDERER"]
        cls.run_ = RendererRun(renderer, with_pack=False, with_city=cls.WITH_CITY,
                               with_units=cls.WITH_UNITS, with_vehicles=cls.WITH_VEHICLES,
                               extra_files=([cls.PACK] if cls.PACK else []) +
                               list(cls.EXTRA_FILES))
        if cls.DESCRIPTION:
            subprocess.run([PACK_WRITER, cls.DESCRIPTION, cls.run_.path("copperglen.sss")],
                           check=True)
        for name, text in cls.SETTINGS.items():
            set_setting(name, text)
        try:
            cls.run_.run_capturing("/TESTINGMODE=2,3,1")
        finally:
            for name in cls.SETTINGS:
                delete_setting(name)
        cls.log = cls.run_.log()
        cls.first_picture = Image.open(cls.run_.path("display 01.png")).convert("RGB")
        cls.picture = Image.open(cls.run_.path("display 02.png")).convert("RGB")

    @classmethod
    def tearDownClass(cls):
        cls.run_.cleanup()


def mean_colour(image, box):
    """Average (r, g, b) of a box (left, top, right, bottom) of a PIL image."""
    region = image.convert("RGB").crop(box)
    pixels = list(region.getdata())
    n = max(1, len(pixels))
    return tuple(sum(p[i] for p in pixels) / n for i in range(3))


# A fixture's one camera is none of the city's group cameras ("Camera_<group>_<index>"), and the
# camera set-up names every such camera in the log.
FIXTURE_CAMERA_LINE = "FAILED to match camera name: Camera_Still"
# A pack without the river's surface: the water set-up says so once and leaves the water off.
NO_WATER_LINE = "FAILED to find water object: Water_01"


def without_water_line(log):
    """The log less the water set-up's line on a pack without water, which it must hold once."""
    lines = log.splitlines()
    water = [line for line in lines if NO_WATER_LINE in line]
    if len(water) != 1 or not water[0].endswith(NO_WATER_LINE):
        return log
    return "\n".join(line for line in lines if NO_WATER_LINE not in line)


# No outside audio library beside the renderer: the music set-up says so once and plays on.
NO_BASS_LINE = "Loading bass library FAILED!"


def without_bass_line(log):
    """The log less the music set-up's line on the absent outside audio library."""
    return "\n".join(line for line in log.splitlines() if not line.endswith(NO_BASS_LINE))


# A pack without the waterfall's objects: the waterfall set-up names each missing one once.
NO_WATERFALL_LINES = ("FAILED to find Waterfall_01 object.",
                      "FAILED to find waterfall foam object: Waterfall_foam_01.",
                      "FAILED to find waterfall foam object: Water_low_foam_01.")


def without_waterfall_lines(log):
    """The log less the waterfall set-up's lines on the objects a pack lacks, each once."""
    lines = log.splitlines()
    for text in NO_WATERFALL_LINES:
        found = [line for line in lines if text in line]
        if len(found) == 1 and found[0].endswith(text):
            lines.remove(found[0])
    return "\n".join(lines)


# Wine cannot read the power policies: a screensaver's power set-up says so once, with the code.
NO_POWER_POLICY_LINE = "PM: GetCurrentPowerPolicies call failed! Error code: "


def without_power_policy_line(log):
    """The log less the power set-up's line on the power policies that cannot be read."""
    return "\n".join(line for line in log.splitlines() if NO_POWER_POLICY_LINE not in line)


def failures(log):
    """The lines of the log that say FAILED, less the set-up's lines on a fixture's camera and
    on a pack without water or without the waterfall's objects."""
    log = without_waterfall_lines(without_bass_line(without_water_line(log)))
    return [line for line in log.splitlines()
            if "FAILED" in line and FIXTURE_CAMERA_LINE not in line]
