"""tools/make-effects: every effect file it writes is committed in resources/effects as it
writes it, so an edit of the generator cannot ship without its output (or the other way round)."""
import os
import subprocess
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(REPO, "tools", "make-effects")
COMMITTED = os.path.join(REPO, "resources", "effects")


class MakeEffectsTest(unittest.TestCase):
    def test_the_committed_effect_files_are_the_generators_output(self):
        with tempfile.TemporaryDirectory() as out:
            result = subprocess.run([GENERATOR, "--out", out], capture_output=True, text=True,
                                    timeout=120)
            self.assertEqual(0, result.returncode, result.stderr)
            written = sorted(os.listdir(out))
            self.assertIn("water.fx", written)
            self.assertIn("CG.WaterDepth.XML", written)
            stale = []
            for name in written:
                with open(os.path.join(out, name), "rb") as fresh:
                    path = os.path.join(COMMITTED, name)
                    if not os.path.exists(path):
                        stale.append(name + " (missing)")
                        continue
                    with open(path, "rb") as committed:
                        if fresh.read() != committed.read():
                            stale.append(name)
            self.assertEqual([], stale, "run tools/make-effects and commit its output")


if __name__ == "__main__":
    unittest.main()
