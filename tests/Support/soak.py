"""A long run of the screensaver on the virtual display: its working set, private bytes, handle
count and GDI and USER objects sampled every 10 s by ProcessProbe.exe, printed as they come, then
each figure's growth per hour after a warm-up (the least-squares slope of the samples past it).
Run under tools/with-wine (tools/soak does); the bounds make it a test that fails when a figure
grows faster.

    soak.py MINUTES [--warm-up SECONDS] [--max-memory-mb-per-hour MB]
            [--max-handles-per-hour N] [--max-gui-objects-per-hour N]
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import renderer_run as rr  # noqa: E402

INTERVAL = 10
QUIT_EVENT = "Vantorelle Screensaver event"
MB = 1024.0 * 1024.0
# (column of ProcessProbe's samples, label, scale, unit)
FIGURES = (("working_set", "working set", MB, "MB"),
           ("private_bytes", "private bytes", MB, "MB"),
           ("handles", "handles", 1.0, ""),
           ("gdi_objects", "GDI objects", 1.0, ""),
           ("user_objects", "USER objects", 1.0, ""))


def slope_per_hour(points):
    """Least-squares slope of (seconds, value) points, per hour; 0 for fewer than two."""
    if len(points) < 2:
        return 0.0
    n = float(len(points))
    mean_t = sum(t for t, _ in points) / n
    mean_v = sum(v for _, v in points) / n
    spread = sum((t - mean_t) ** 2 for t, _ in points)
    if spread == 0:
        return 0.0
    return sum((t - mean_t) * (v - mean_v) for t, v in points) / spread * 3600.0


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("minutes", type=float)
    parser.add_argument("--warm-up", type=float, default=None,
                        help="seconds left out of the slopes (default: a quarter of the run, "
                             "at most 5 minutes)")
    parser.add_argument("--max-memory-mb-per-hour", type=float, default=None)
    parser.add_argument("--max-handles-per-hour", type=float, default=None)
    parser.add_argument("--max-gui-objects-per-hour", type=float, default=None)
    args = parser.parse_args(argv)
    if args.minutes <= 0:
        parser.error("MINUTES must be positive")
    if args.warm_up is None:
        args.warm_up = min(300.0, args.minutes * 60.0 / 4.0)
    return args


def sample(program, probe, seconds, interval=INTERVAL, attempts=3):
    """Samples the running PROGRAM for SECONDS, printing each line; returns the samples as dicts
    of the probe's columns. Wine now and then fails to start a program under load ("Application
    could not be started"), so a probe that printed no header line is started again."""
    for attempt in range(attempts):
        columns, samples = sample_once(program, probe, seconds, interval)
        if columns is not None:
            return samples
        print("soak: the probe did not start (attempt %d of %d)" % (attempt + 1, attempts),
              flush=True)
        time.sleep(2)
    return []


def sample_once(program, probe, seconds, interval):
    proc = subprocess.Popen([rr.WITH_WINE, "wine", probe, "sample", os.path.basename(program),
                             str(int(seconds)), str(interval)],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    columns = None
    samples = []
    for line in proc.stdout:
        fields = line.split()
        if not fields:
            continue
        if columns is None and "seconds" in fields:
            columns = fields
            print("soak: " + "  ".join(columns), flush=True)
            continue
        if columns is None or len(fields) != len(columns):
            print("soak: " + line.strip(), flush=True)
            continue
        samples.append(dict(zip(columns, (float(f) for f in fields))))
        print("soak: " + "  ".join(fields), flush=True)
    proc.wait()
    return columns, samples


def summarise(samples, warm_up):
    """Prints first, last and growth per hour of each figure; returns the growths by column."""
    settled = [s for s in samples if s["seconds"] >= warm_up]
    print("soak: %d samples, %d after the %.0f s warm-up" % (len(samples), len(settled), warm_up))
    print("soak: %-14s %14s %14s %18s" % ("figure", "first", "last", "growth per hour"))
    growth = {}
    for column, label, scale, unit in FIGURES:
        growth[column] = slope_per_hour([(s["seconds"], s[column]) for s in settled]) / scale
        print("soak: %-14s %11.1f %-2s %11.1f %-2s %+13.2f %s/h" % (
            label, samples[0][column] / scale, unit, samples[-1][column] / scale, unit,
            growth[column], unit))
    if all(s["gdi_objects"] == 0 and s["user_objects"] == 0 for s in samples):
        print("soak: GDI and USER objects read 0 throughout: Wine does not count them")
    return growth


def over_bounds(growth, args):
    bounds = (("working_set", args.max_memory_mb_per_hour, "MB/h"),
              ("private_bytes", args.max_memory_mb_per_hour, "MB/h"),
              ("handles", args.max_handles_per_hour, "/h"),
              ("gdi_objects", args.max_gui_objects_per_hour, "/h"),
              ("user_objects", args.max_gui_objects_per_hour, "/h"))
    return ["%s grows %.2f%s, over %.2f%s" % (column, growth[column], unit, bound, unit)
            for column, bound, unit in bounds if bound is not None and growth[column] > bound]


def main(argv):
    args = parse_arguments(argv)
    renderer = os.environ["COPPERGLEN_RENDERER"]
    probe = os.environ["COPPERGLEN_PROBE"]
    run = rr.RendererRun(renderer, with_pack=False)
    try:
        # The main pack is the test scene, so that the soak draws what the renderer ships with.
        subprocess.run([rr.PACK_WRITER, os.path.join(rr.REPO, "resources", "scenes",
                                                     "TestScene.json"),
                        run.path("copperglen.sss")], check=True, stdout=subprocess.DEVNULL)
        run.start()
        if not run.wait_for_log("Deleting splash screen", 120):
            print("soak: the screensaver did not start drawing\n" + run.log())
            return 1
        print("soak: sampling the screensaver every %d s for %g minutes" % (INTERVAL,
                                                                             args.minutes))
        samples = sample(renderer, probe, args.minutes * 60.0)
        if run.process.poll() is not None or not samples:
            print("soak: the screensaver ended during the run (exit code %s)\n%s"
                  % (run.process.poll(), run.log()))
            return 1
        rr.wine(probe, "signal", QUIT_EVENT)
        exit_code = run.wait(60)
        growth = summarise(samples, args.warm_up)
        print("soak: the screensaver exited with %s" % exit_code)
        for line in run.log().splitlines():
            if "Average FPS: " in line:
                print("soak: its log: " + line[line.index("Average FPS: "):])
        failures = over_bounds(growth, args)
        if exit_code != 0:
            failures.append("exit code %s" % exit_code)
        for failure in failures:
            print("soak: FAILED: " + failure)
        return 1 if failures else 0
    finally:
        run.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
