#!/usr/bin/env python3
"""The OrvexPrint Inkscape output extension, run through the real Inkscape.

  test_inkscape_extension.py --extension-dir DIR [--cli ORVEXPRINT]

Exports the fixtures with `inkscape --export-extension`, checks the vertex
records against coordinates worked out by hand, compares them with what
`orvexprint dump` reads from the same SVG (within the flattening tolerance),
and checks that the "cut it now" switch writes the vertex file and starts
OrvexPrintMac, or says clearly that it cannot. Exits 77 (skipped) when
Inkscape is not installed.
"""

import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
RECORD = struct.Struct("<8diI4Bi16x")
EXTENSION_ID = "org.orvexprint.output.vertex"
MM = 72 / 25.4
# Largest distance, in points, between the extension's and the import's
# outlines: both turn arcs into cubic curves, each within a hundredth of a
# point here, and the samples below lie about 0.05 points apart at most.
TOLERANCE = 0.1

ARGS = None


class Record:
    def __init__(self, values):
        self.anch = (values[0], values[1])
        self.left = (values[2], values[3])
        self.right = (values[4], values[5])
        self.prev = (values[6], values[7])
        self.vnum = values[8]
        self.color = values[9]


def read_vertex_file(path):
    with open(path, "rb") as stream:
        data = stream.read()
    assert len(data) % RECORD.size == 0, f"{path}: {len(data)} bytes is not a whole number of records"
    return [Record(RECORD.unpack_from(data, at)) for at in range(0, len(data), RECORD.size)]


def read_dump(text):
    """Records from the tab-separated table `orvexprint dump` prints."""
    records = []
    for line in text.splitlines()[2:]:
        if not line.strip():
            continue
        cells = line.split("\t")
        numbers = [float(c) for c in cells[1:9]]
        records.append(Record(numbers + [int(cells[0]), int(cells[9], 16) & 0xFFFFFF]))
    return records


def paths(records):
    """[(colour, [(x, y), ...]), ...]: each record sequence as polylines, curves sampled finely."""
    result = []
    for r in records:
        if r.vnum == 0:
            result.append((r.color, [r.anch]))
            continue
        (x0, y0), (x1, y1), (x2, y2), (x3, y3) = r.prev, r.right, r.left, r.anch
        steps = 1 if (r.prev == r.right and r.left == r.anch) else 64
        if not result:
            result.append((r.color, [r.prev]))
        for i in range(1, steps + 1):
            t = i / steps
            u = 1 - t
            result[-1][1].append((u ** 3 * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t ** 3 * x3,
                                  u ** 3 * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t ** 3 * y3))
    return result


def densify(points, spacing=0.05):
    out = [points[0]]
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        n = max(1, int(math.hypot(bx - ax, by - ay) / spacing))
        out.extend((ax + (bx - ax) * i / n, ay + (by - ay) * i / n) for i in range(1, n + 1))
    return out


def distance_to_polylines(p, polylines):
    best = math.inf
    px, py = p
    for line in polylines:
        for (ax, ay), (bx, by) in zip(line, line[1:]):
            dx, dy = bx - ax, by - ay
            length2 = dx * dx + dy * dy
            t = 0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
            best = min(best, math.hypot(px - ax - t * dx, py - ay - t * dy))
    return best


def farthest_miss(a, b):
    """The largest distance from a point of outlines a to the outlines of b
    of the same colour, and where it is."""
    worst = (0.0, None)
    for colour, line in a:
        same = [other for c, other in b if c == colour]
        for p in densify(line, 0.5)[::1]:
            d = distance_to_polylines(p, same)
            if d > worst[0]:
                worst = (d, (colour, p))
    return worst


# Shapes whose size comes from a nested svg or a symbol, as Inkscape 1.2
# shows them (`inkscape --query-all`): the page height in millimetres and, per
# colour word, the box (left, top, width, height) in millimetres from the top
# left of the page.
SIZE_FIXTURES = {
    "nested-svg.svg": (100, {0x000000: (10, 10, 50, 25), 0x0000FF: (22.5, 50, 25, 25),
                             0x00FF00: (70, 0, 20, 10)}),
    "symbol-use.svg": (100, {0xFF0000: (20, 30, 50, 25), 0xFF00FF: (45, 60, 25, 25),
                             0xFFFF00: (0, 90, 50, 5), 0x00FFFF: (0, 25, 100, 50),
                             0x000000: (80, 0, 10, 5)}),
}


def boxes_by_colour(records, page_height_mm):
    """{colour: (left, top, width, height)} in millimetres from the top left
    of the page, over every point of the records."""
    points = {}
    for r in records:
        for x, y in (r.anch, r.left, r.right) if r.vnum else (r.anch,):
            points.setdefault(r.color, []).append((x / MM, page_height_mm - y / MM))
    boxes = {}
    for colour, pts in points.items():
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        boxes[colour] = (min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys))
    return boxes


class InkscapeRun:
    """Inkscape with the extension installed in a throw-away user profile."""

    def __init__(self, folder):
        self.folder = folder
        config = os.path.join(folder, "config")
        target = os.path.join(config, "inkscape", "extensions")
        os.makedirs(target)
        for name in ("orvexprint_vertex.inx", "orvexprint_vertex.py"):
            shutil.copy(os.path.join(ARGS.extension_dir, name), target)
        # Inkscape runs extensions with the first python3 on PATH: make that
        # the interpreter running this test, which has inkex's modules.
        bin_dir = os.path.join(folder, "bin")
        os.makedirs(bin_dir)
        os.symlink(sys.executable, os.path.join(bin_dir, "python3"))
        self.env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=config,
                        XDG_CACHE_HOME=os.path.join(folder, "cache"),
                        PATH=bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin"))
        self.env.pop("DISPLAY", None)

    def export(self, svg):
        out = os.path.join(self.folder, os.path.basename(svg) + ".tmp")
        run = subprocess.run(["inkscape", svg, f"--export-extension={EXTENSION_ID}", f"--export-filename={out}"],
                             env=self.env, capture_output=True, text=True, timeout=180)
        if run.returncode != 0 or not os.path.exists(out):
            raise AssertionError(f"inkscape failed on {svg} ({run.returncode}): {run.stderr}")
        return read_vertex_file(out)


    def query_boxes(self, svg):
        """Every element's box as Inkscape reports it, in millimetres."""
        run = subprocess.run(["inkscape", svg, "--query-all"], env=self.env, capture_output=True, text=True,
                             timeout=180)
        if run.returncode != 0:
            raise AssertionError(f"inkscape --query-all failed on {svg}: {run.stderr}")
        px = 96 / 25.4
        return [tuple(float(v) / px for v in line.split(",")[1:5]) for line in run.stdout.splitlines()
                if line.count(",") == 4]


def run_extension_script(folder, args, path):
    """The extension's script as Inkscape starts it, without Inkscape."""
    env = dict(os.environ, PATH=path, HOME=folder,
               PYTHONPATH=os.pathsep.join(filter(None, [ARGS.inkex_dir, os.environ.get("PYTHONPATH")])))
    return subprocess.run([sys.executable, os.path.join(ARGS.extension_dir, "orvexprint_vertex.py")] + args,
                          env=env, capture_output=True, text=True, timeout=60)


class ExtensionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="orvex-inkscape-")
        cls.inkscape = InkscapeRun(cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def assertPoint(self, actual, expected, what):
        self.assertAlmostEqual(actual[0], expected[0], places=3, msg=f"{what}: x of {actual} vs {expected}")
        self.assertAlmostEqual(actual[1], expected[1], places=3, msg=f"{what}: y of {actual} vs {expected}")

    def assertBoxes(self, actual, expected, what):
        self.assertEqual(sorted(actual), sorted(expected), what)
        for colour, box in expected.items():
            for a, b in zip(actual[colour], box):
                self.assertAlmostEqual(a, b, places=3, msg=f"{what}, colour {colour:06X}: {actual[colour]} vs {box}")

    def assertStraightPath(self, records, colour, points, what):
        """records hold one path: a move to points[0], then straight lines."""
        self.assertEqual([r.vnum for r in records], list(range(len(points))), what)
        for i, (r, p) in enumerate(zip(records, points)):
            self.assertEqual(r.color, colour, f"{what}, record {i}: colour {r.color:06X}")
            self.assertPoint(r.anch, p, f"{what}, record {i}")
            if i:
                self.assertEqual((r.right, r.left), (r.prev, r.anch), f"{what}, record {i} is straight")
                self.assertPoint(r.prev, points[i - 1], f"{what}, record {i} start")

    def test_hand_checked_fixtures(self):
        page = 50 * MM
        shapes = self.inkscape.export(os.path.join(FIXTURES, "shapes.svg"))
        # The stroked rectangle (green stroke wins over the blue fill), the red
        # clone and the line made visible inside a hidden group; nothing hidden.
        self.assertEqual(len(shapes), 5 + 5 + 2, [r.vnum for r in shapes])
        self.assertStraightPath(shapes[0:5], 0x00FF00, [(10 * MM, page - 10 * MM), (30 * MM, page - 10 * MM),
                                                        (30 * MM, page - 20 * MM), (10 * MM, page - 20 * MM),
                                                        (10 * MM, page - 10 * MM)], "stroked rectangle")
        self.assertStraightPath(shapes[5:10], 0x0000FF, [(70 * MM, page - 30 * MM), (80 * MM, page - 30 * MM),
                                                         (80 * MM, page - 35 * MM), (70 * MM, page - 35 * MM),
                                                         (70 * MM, page - 30 * MM)], "clone of the red tile")
        self.assertStraightPath(shapes[10:12], 0xFF0000, [(0, 0), (100 * MM, 0)], "visible line in hidden group")

        units = self.inkscape.export(os.path.join(FIXTURES, "units.svg"))
        self.assertStraightPath(units, 0x000000, [(0, 72), (144, 0)], "inches with a viewBox")
        pixels = self.inkscape.export(os.path.join(FIXTURES, "pixels.svg"))
        self.assertStraightPath(pixels, 0x563412, [(0, 0), (72, 0), (72, 72)], "pixels without a viewBox")

    def test_sizes_and_paint_as_inkscape_shows_them(self):
        """Nested svg viewports, symbols placed by use and paint from the root,
        each shape's box held against the one Inkscape gives it."""
        for name, (page, expected) in SIZE_FIXTURES.items():
            svg = os.path.join(FIXTURES, name)
            records = self.inkscape.export(svg)
            self.assertBoxes(boxes_by_colour(records, page), expected, name)
            # The numbers above are what Inkscape itself reports for the shapes.
            shown = self.inkscape.query_boxes(svg)
            for box in expected.values():
                self.assertTrue(any(all(abs(a - b) < 0.01 for a, b in zip(box, s)) for s in shown),
                                f"{name}: Inkscape shows no shape at {box}: {shown}")

        # The root's style and attributes give the paint: both shapes are cut
        # with its blue stroke, the one with fill="none" too.
        records = self.inkscape.export(os.path.join(FIXTURES, "root-paint.svg"))
        self.assertEqual([r.vnum for r in records if r.vnum == 0], [0, 0], "two shapes")
        self.assertEqual({r.color for r in records}, {0xFF0000})
        self.assertBoxes(boxes_by_colour(records, 50), {0xFF0000: (10, 10, 80, 30)}, "root-paint.svg")

    def test_curves_keep_their_shape(self):
        records = self.inkscape.export(os.path.join(FIXTURES, "curves.svg"))
        self.assertTrue(any(r.vnum and r.prev != r.right for r in records), "curves stay curves")
        colours = {r.color for r in records}
        self.assertEqual(colours, {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0x0066FF, 0xFF00FF})
        # The circle of radius 14 user units (7 mm) around (70, 20): every sample on it.
        circle = [line for colour, line in paths(records) if colour == 0x0000FF][0]
        centre = (70 / 2 * MM, 80 * MM - 20 / 2 * MM)
        for p in circle:
            self.assertAlmostEqual(math.hypot(p[0] - centre[0], p[1] - centre[1]), 7 * MM, delta=0.01)

    @unittest.skipUnless(os.environ.get("ORVEX_CLI"), "needs the orvexprint command-line tool")
    def test_matches_the_products_own_import(self):
        for name in ("curves.svg", "shapes.svg", "units.svg", "pixels.svg"):
            svg = os.path.join(FIXTURES, name)
            exported = paths(self.inkscape.export(svg))
            dump = subprocess.run([os.environ["ORVEX_CLI"], "dump", "--input", svg], capture_output=True,
                                  text=True, timeout=60, cwd=self.tmp.name)
            self.assertEqual(dump.returncode, 0, f"{name}: {dump.stderr}")
            imported = paths(read_dump(dump.stdout))
            self.assertEqual(sorted({c for c, _ in exported}), sorted({c for c, _ in imported}), name)
            for a, b, direction in ((exported, imported, "extension -> import"),
                                    (imported, exported, "import -> extension")):
                miss, where = farthest_miss(a, b)
                self.assertLess(miss, TOLERANCE, f"{name}, {direction}: {miss:.3f} pt off at {where}")

    def test_refuses_clone_loops_and_clone_bombs(self):
        folder = tempfile.mkdtemp(dir=self.tmp.name)
        head = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">'
        bomb = head + '<defs><path id="l0" d="M0 0 L1 1" stroke="black"/>'
        for level in range(1, 8):
            bomb += f'<g id="l{level}">' + f'<use xlink:href="#l{level - 1}"/>' * 10 + "</g>"
        bomb += '</defs><use xlink:href="#l7"/></svg>'
        cases = {"loop": (head + '<g id="a"><use xlink:href="#b"/></g><g id="b"><use xlink:href="#a"/></g></svg>',
                          "a is cloned inside itself"),
                 "bomb": (bomb, "expands to more than 500000 elements")}
        for name, (svg, message) in cases.items():
            path = os.path.join(folder, name + ".svg")
            with open(path, "w") as stream:
                stream.write(svg)
            started = time.monotonic()
            run = run_extension_script(folder, [f"--output={path}.tmp", path], "/usr/bin:/bin")
            self.assertNotEqual(run.returncode, 0, name)
            self.assertIn(message, run.stderr, name)
            self.assertLess(time.monotonic() - started, 30, f"{name}: the refusal took too long")

    def test_cut_now_writes_the_vertex_file_and_starts_the_app(self):
        folder = tempfile.mkdtemp(dir=self.tmp.name)
        fake_bin = os.path.join(folder, "bin")
        os.makedirs(fake_bin)
        started = os.path.join(folder, "started.txt")
        with open(os.path.join(fake_bin, "OrvexPrintMac"), "w") as script:
            script.write(f'#!/bin/sh\nprintf "%s\\n" "$@" > "{started}.part" && mv "{started}.part" "{started}"\n')
        os.chmod(os.path.join(fake_bin, "OrvexPrintMac"), 0o755)
        vertex_file = os.path.join(folder, "DivEduro.tmp")
        copy = os.path.join(folder, "copy.tmp")
        svg = os.path.join(FIXTURES, "units.svg")

        run = run_extension_script(folder, ["--launch=true", f"--vertex-file={vertex_file}", f"--output={copy}", svg],
                                   fake_bin + os.pathsep + "/usr/bin:/bin")
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(copy, "rb") as a, open(vertex_file, "rb") as b:
            self.assertEqual(a.read(), b.read())
        deadline = time.monotonic() + 20
        while not os.path.exists(started) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(started) as stream:
            self.assertEqual(stream.read(), vertex_file + "\n")

        # Not installed anywhere: the file is still written and the message says so.
        if any(os.path.exists(os.path.join(d, "OrvexPrintMac")) for d in ("/usr/bin", "/usr/local/bin",
                                                                          "/opt/orvexprint/bin")):
            return
        os.remove(vertex_file)
        run = run_extension_script(folder, ["--launch=true", f"--vertex-file={vertex_file}", f"--output={copy}", svg],
                                   "/usr/bin:/bin")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(os.path.exists(vertex_file))
        self.assertIn("OrvexPrintMac was not found", run.stderr)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--extension-dir", required=True)
    parser.add_argument("--inkex-dir", default="/usr/share/inkscape/extensions")
    ARGS, rest = parser.parse_known_args()
    if shutil.which("inkscape") is None:
        print("SKIPPED: inkscape is not installed; the extension needs the real Inkscape to be tested")
        return 77
    try:
        sys.path.insert(0, ARGS.inkex_dir)
        import inkex  # noqa: F401  (the extension's own dependency, with lxml and cssselect)
    except ImportError as error:
        print(f"FAILED: Inkscape's inkex module cannot be loaded by {sys.executable}: {error}")
        return 1
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
