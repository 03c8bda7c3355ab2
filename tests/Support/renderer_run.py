"""Runs the renderer under Wine for a test: a scratch working directory, the maker's registry
switches pointed at it (log directory, prompt logging), and the log and screenshots it leaves."""
import os
import shutil
import subprocess
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WITH_WINE = os.path.join(REPO, "tools", "with-wine")
MAKER_KEY = r"HKLM\Software\Vantorelle"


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


class RendererRun:
    """One run of the renderer program in a directory of its own."""

    def __init__(self, renderer, extra_files=()):
        self.renderer = renderer
        self.dir = tempfile.mkdtemp(prefix="copperglen-renderer-")
        for f in extra_files:
            shutil.copy(f, self.dir)
        self.exit_code = None
        self.output = ""

    def run(self, *args, timeout=240):
        set_maker_value("LogsRootDir", windows_path(self.dir))
        env = dict(os.environ, COPPERGLEN_PROMPT_LOG="1")
        proc = subprocess.run([WITH_WINE, self.renderer, *args], cwd=self.dir, env=env,
                              timeout=timeout, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        self.exit_code = proc.returncode
        self.output = proc.stdout
        return self

    def log(self, name="Copper Glen.log"):
        path = os.path.join(self.dir, name)
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def path(self, name):
        return os.path.join(self.dir, name)

    def cleanup(self):
        delete_maker_value("LogsRootDir")
        shutil.rmtree(self.dir, ignore_errors=True)


def mean_colour(image, box):
    """Average (r, g, b) of a box (left, top, right, bottom) of a PIL image."""
    region = image.convert("RGB").crop(box)
    pixels = list(region.getdata())
    n = max(1, len(pixels))
    return tuple(sum(p[i] for p in pixels) / n for i in range(3))
