"""The car system's road table (city/CarSystemTable.cpp) and the generator's copy of it
(tools/citygen/roads.py) agree: the segments with their successors and flags, the linked ends
and the crossings, row for row, so that the lanes drawn into the town join up the way the
traffic drives them."""
import os
import re
import sys
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLE = os.path.join(REPO, "city", "CarSystemTable.cpp")
sys.path.insert(0, os.path.join(REPO, "tools"))

from citygen.roads import CROSSINGS, LINKED, SEGMENTS  # noqa: E402

ROW = re.compile(r"^\s*\{(\d+), \{([0-9, ]*)\}, (true|false), (true|false), (true|false), "
                 r"(nullptr|\"\w+\")\},$")
PAIR = re.compile(r"\{(\d+), (\d+)\}")


def function_body(text, name):
    """The text between the function's opening brace and the return."""
    start = text.index(name + "()")
    return text[start:text.index("return", start)]


class CarTableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(TABLE, encoding="utf-8") as source:
            cls.text = source.read()

    def test_the_segments_are_the_generators_segments(self):
        rows = {}
        for line in function_body(self.text, "CarSegmentTable").splitlines():
            match = ROW.match(line)
            if not match:
                continue
            number, successors, start, end, is_open, _ = match.groups()
            self.assertNotIn(int(number), rows, "segment %s twice" % number)
            rows[int(number)] = ([int(s) for s in successors.split(",") if s.strip()],
                                 start == "true", end == "true", is_open == "true")
        self.assertEqual(48, len(rows))
        self.assertEqual(SEGMENTS, rows)

    def test_only_the_bus_stop_and_the_fire_station_keep_kinds(self):
        kinds = {}
        for line in function_body(self.text, "CarSegmentTable").splitlines():
            match = ROW.match(line)
            if match and match.group(6) != "nullptr":
                kinds[int(match.group(1))] = match.group(6).strip('"')
        self.assertEqual({46: "Bus", 48: "Firetruck"}, kinds)

    def test_the_linked_ends_and_the_crossings_are_the_generators(self):
        linked = [(int(a), int(b))
                  for a, b in PAIR.findall(function_body(self.text, "CarLinkedSegments"))]
        self.assertEqual(LINKED, linked)
        crossings = [(int(a), int(b))
                     for a, b in PAIR.findall(function_body(self.text, "CarCrossingTable"))]
        expected = [(a, b) for a, others in CROSSINGS for b in others]
        self.assertEqual(expected, crossings)


if __name__ == "__main__":
    unittest.main()
