#!/usr/bin/env python3
"""Inkscape output extension: writes the drawing as an OrvexPrint vertex file.

The vertex file is a plain sequence of 96-byte little-endian records, one per
path vertex: anchor, incoming control point, outgoing control point of the
previous anchor, previous anchor (four pairs of doubles), the vertex number
(0 starts a path), the colour word (red in the lowest byte), four CMYK bytes,
the CMYK flag and 16 unused bytes. Coordinates are points (1/72 inch), y up
from the bottom of the page.

Every visible shape is written with all its transforms applied, in its true
physical size (the root's width, height, viewBox and preserveAspectRatio, and
those of nested svg elements and of symbols placed by use, as SVG 1.1 says),
coloured by its stroke, or by its fill when it has no stroke, inherited from
its groups and the root as in CSS. Text is skipped
with a warning: it has to be converted to paths first.

With --launch=true the file is also written to the path OrvexPrintMac reads
and OrvexPrintMac is started on it.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import inkex
from inkex import CubicSuperPath, Transform

RECORD = struct.Struct("<8diI4Bi16x")
assert RECORD.size == 96

DEFAULT_VERTEX_FILE = "/tmp/DivEduro.tmp"
APP_NAME = "OrvexPrintMac"
# Places an installed OrvexPrintMac may live when Inkscape's PATH lacks them.
APP_FALLBACK_DIRS = ("/usr/bin", "/usr/local/bin", "/opt/orvexprint/bin")

POINTS_PER_UNIT = {
    "": 0.75, "px": 0.75, "pt": 1.0, "pc": 12.0, "in": 72.0,
    "mm": 72.0 / 25.4, "cm": 72.0 / 2.54, "q": 72.0 / 101.6,
}
# Uses nested deeper than this are taken for a loop and dropped.
MAX_NESTING = 64
# Elements visited (uses count again each time): beyond this the drawing is
# taken for a use bomb rather than a sign. Checked before any work is done.
MAX_VISITS = 500_000
# Elements never drawn directly (only through a use, where that applies).
NOT_DRAWN = {"defs", "symbol", "clipPath", "mask", "marker", "pattern", "metadata", "title",
             "desc", "style", "script", "linearGradient", "radialGradient", "filter",
             "namedview", "foreignObject", "image"}
CONTAINERS = {"svg", "g", "a", "switch"}
SHAPES = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"}
TEXT = {"text", "flowRoot"}
INHERITED = ("fill", "stroke", "visibility")
NUMBER = re.compile(r"^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*([a-zA-Z%]*)\s*$")


def length_in_points(text):
    """A root width or height in points; None when absent, a percentage or unknown."""
    if text is None:
        return None
    match = NUMBER.match(text)
    if not match or match.group(2).lower() not in POINTS_PER_UNIT:
        return None
    value = float(match.group(1)) * POINTS_PER_UNIT[match.group(2).lower()]
    return value if value > 0 else None


def user_length(text, reference, default):
    """A length in the user units around it (CSS pixels, 96 to the inch): a
    percentage is of reference; default when absent or unreadable."""
    match = NUMBER.match(text) if text is not None else None
    if not match:
        return default
    unit = match.group(2).lower()
    if unit == "%":
        return float(match.group(1)) * reference / 100
    if unit not in POINTS_PER_UNIT:
        return default
    return float(match.group(1)) * POINTS_PER_UNIT[unit] / 0.75


def view_box(element):
    """(x, y, width, height) of the element's viewBox; None without a usable one."""
    try:
        box = [float(v) for v in re.split(r"[\s,]+", (element.get("viewBox") or "").strip())]
    except ValueError:
        return None
    return box if len(box) == 4 and box[2] > 0 and box[3] > 0 else None


def fit_view_box(box, width, height, aspect):
    """(sx, sy, tx, ty) placing viewBox box in a viewport width x height at the
    origin as preserveAspectRatio aspect says: x' = sx (x - vx) + tx."""
    vx, vy, vw, vh = box
    sx, sy = width / vw, height / vh
    words = (aspect or "xMidYMid meet").split()
    align = words[0] if words else "xMidYMid"
    tx = ty = 0.0
    if align != "none":
        scale = max(sx, sy) if len(words) > 1 and words[1] == "slice" else min(sx, sy)
        sx = sy = scale
        fx = {"xMin": 0.0, "xMid": 0.5, "xMax": 1.0}.get(align[:4], 0.5)
        fy = {"YMin": 0.0, "YMid": 0.5, "YMax": 1.0}.get(align[4:], 0.5)
        tx, ty = (width - vw * sx) * fx, (height - vh * sy) * fy
    return sx, sy, tx, ty


def viewport_transform(box, width, height, aspect):
    """The user units of viewBox box in those of a viewport width x height at the origin."""
    sx, sy, tx, ty = fit_view_box(box, width, height, aspect)
    return Transform((sx, 0, 0, sy, tx - sx * box[0], ty - sy * box[1]))


def page_transform(root):
    """User units -> points with y up from the bottom of the page, and the
    root's viewport (width, height) in its user units."""
    width = length_in_points(root.get("width"))
    height = length_in_points(root.get("height"))
    box = view_box(root)
    if box is None:
        # No viewBox: user units are CSS pixels.
        page_height = height if height is not None else 0.0
        viewport = ((width or 0.0) / 0.75, page_height / 0.75)
        return Transform((0.75, 0, 0, -0.75, 0, page_height)), viewport
    vx, vy, vw, vh = box
    if width is None and height is None:
        width, height = vw * 0.75, vh * 0.75
    elif width is None:
        width = height * vw / vh
    elif height is None:
        height = width * vh / vw
    sx, sy, tx, ty = fit_view_box(box, width, height, root.get("preserveAspectRatio"))
    # x' = sx (x - vx) + tx; y' = height - (sy (y - vy) + ty)
    return Transform((sx, 0, 0, -sy, tx - sx * vx, height - ty + sy * vy)), (vw, vh)


PATH_COMMAND = re.compile(r"\s*,?\s*([MmZzLlHhVvCcSsQqTtAa])")
PATH_NUMBER = re.compile(r"\s*,?\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)")
PATH_FLAG = re.compile(r"\s*,?\s*([01])")


def spaced_path_data(d):
    """Path data with every command, number and arc flag apart. Minified
    files write arc flags without separators ("a7 7 0 100 14"), which inkex
    1.2 cannot read: it drops the rest of the path."""
    out, at, command, index = [], 0, "", 0
    while at < len(d):
        match = PATH_COMMAND.match(d, at)
        if match:
            command, index = match.group(1), 0
        else:
            flag = command in "Aa" and index % 7 in (3, 4)
            match = (PATH_FLAG if flag else PATH_NUMBER).match(d, at)
            if not match:
                break  # the rest is not path data: keep what came before, as SVG says
            index += 1
        out.append(match.group(1))
        at = match.end()
    return " ".join(out)


def colour_word(value):
    """The colour word of a paint value (red in the lowest byte); None for no paint."""
    if value is None or value.strip() == "none":
        return None
    try:
        red, green, blue = inkex.Color(value.strip()).to_rgb()[:3]
    except Exception:  # gradients, patterns, currentColor: cut with the first pen
        return 0
    return red | green << 8 | blue << 16


def local_name(element):
    tag = element.tag if isinstance(element.tag, str) else ""
    return tag.rsplit("}", 1)[-1]


def own_style(element):
    try:
        return element.cascaded_style()
    except AttributeError:  # older inkex
        return element.style


class VertexWriter:
    """Walks the drawing and collects the vertex records."""

    def __init__(self, svg):
        self.svg = svg
        self.records = []
        self.skipped_text = []
        self.visits = 0

    def run(self):
        self.check_expansion()
        page, viewport = page_transform(self.svg)
        # The root's own paint and visibility pass down like any group's
        # (its transform, which SVG 1.1 does not have, is not applied).
        state = self.inherit(self.svg, {"fill": "black", "stroke": "none", "visibility": "visible"})
        if state is not None:
            self.walk_children(self.svg, page, state, [], viewport)
        return self.records

    def check_expansion(self):
        """Refuses, before drawing anything, a drawing whose clones refer to
        themselves or expand to more than MAX_VISITS elements."""
        sizes, active = {}, set()

        def size(element):
            if element in sizes:
                return sizes[element]
            if element in active:
                raise inkex.AbortExtension(f"OrvexPrint: {element.get('id') or 'an element'} is cloned inside "
                                           "itself (directly or through other clones); nothing was written.")
            active.add(element)
            total = 1 + sum(size(child) for child in element if isinstance(child.tag, str))
            if local_name(element) == "use":
                ref = element.get("xlink:href") or element.get("href") or ""
                target = self.svg.getElementById(ref[1:]) if ref.startswith("#") else None
                if target is not None:
                    total += size(target)
            active.discard(element)
            sizes[element] = min(total, MAX_VISITS + 1)
            return sizes[element]

        if size(self.svg) > MAX_VISITS:
            raise inkex.AbortExtension(f"OrvexPrint: the drawing expands to more than {MAX_VISITS} elements "
                                       "(nested clones?); nothing was written.")

    def walk_children(self, parent, transform, inherited, using, viewport):
        for child in parent:
            self.walk(child, transform, inherited, using, viewport)

    @staticmethod
    def inherit(element, inherited):
        """The paint and visibility element passes to its children; None when
        it is not displayed at all."""
        style = own_style(element)
        if style.get("display", "").strip() == "none":
            return None
        state = dict(inherited)
        for key in INHERITED:
            value = style.get(key)
            if value is not None and value.strip() != "inherit":
                state[key] = value
        return state

    def walk(self, element, transform, inherited, using, viewport):
        self.visits += 1
        if self.visits > MAX_VISITS:
            raise inkex.AbortExtension(f"OrvexPrint: the drawing expands to more than {MAX_VISITS} elements "
                                       "(nested clones?); nothing was written.")
        name = local_name(element)
        if not name or name in NOT_DRAWN:
            return
        state = self.inherit(element, inherited)
        if state is None:
            return
        here = transform @ Transform(element.get("transform"))
        if name in CONTAINERS:
            if name == "svg" and element is not self.svg:
                placed = self.nested_viewport(element, here, viewport)
                if placed is None:
                    return
                here, viewport = placed
            self.walk_children(element, here, state, using, viewport)
        elif name == "use":
            self.walk_use(element, here, state, using, viewport)
        elif name in TEXT:
            if state["visibility"].strip() == "visible":
                text = " ".join("".join(element.itertext()).split())
                self.skipped_text.append(f'"{text[:40]}"' + (f" ({element.get('id')})" if element.get("id") else ""))
        elif name in SHAPES:
            if state["visibility"].strip() == "visible":
                self.add_shape(element, here, state)

    @staticmethod
    def new_viewport(transform, width, height, box_owner):
        """A new viewport of width x height at the origin of transform, showing
        box_owner's viewBox as its preserveAspectRatio says (SVG 1.1, nested
        svg and symbol): the transform and viewport (in the new user units)
        of its content; None when a viewBox has no area to show in."""
        box = view_box(box_owner)
        if box is None:
            return transform, (width, height)
        if width <= 0 or height <= 0:
            return None
        fitted = viewport_transform(box, width, height, box_owner.get("preserveAspectRatio"))
        return transform @ fitted, (box[2], box[3])

    def nested_viewport(self, svg, transform, viewport):
        """A nested svg: its x, y, width and height (of the viewport around
        it, 100% by default) and its own viewBox."""
        x = user_length(svg.get("x"), viewport[0], 0.0)
        y = user_length(svg.get("y"), viewport[1], 0.0)
        width = user_length(svg.get("width"), viewport[0], viewport[0])
        height = user_length(svg.get("height"), viewport[1], viewport[1])
        return self.new_viewport(transform @ Transform(translate=(x, y)), width, height, svg)

    def walk_use(self, use, transform, state, using, viewport):
        ref = use.get("xlink:href") or use.get("href") or ""
        if not ref.startswith("#") or ref in using or len(using) >= MAX_NESTING:
            return
        target = self.svg.getElementById(ref[1:])
        if target is None:
            return
        here = transform @ Transform(translate=(user_length(use.get("x"), viewport[0], 0.0),
                                                user_length(use.get("y"), viewport[1], 0.0)))
        if local_name(target) == "symbol":
            # The symbol becomes a viewport of the use's width and height
            # (100% by default) showing the symbol's viewBox.
            symbol_state = self.inherit(target, state)
            placed = self.new_viewport(here, user_length(use.get("width"), viewport[0], viewport[0]),
                                       user_length(use.get("height"), viewport[1], viewport[1]), target)
            if symbol_state is None or placed is None:
                return
            self.walk_children(target, placed[0], symbol_state, using + [ref], placed[1])
        else:
            holder = [target]  # walk the target itself, with its own transform and style
            self.walk_children(holder, here, state, using + [ref], viewport)

    def add_shape(self, element, transform, state):
        colour = colour_word(state["stroke"])
        if colour is None:
            colour = colour_word(state["fill"])
        if colour is None:
            return  # neither stroked nor filled: nothing to see, nothing to cut
        try:
            path = inkex.Path(spaced_path_data(element.get("d", ""))) if local_name(element) == "path" else element.path
        except Exception:
            return
        for subpath in CubicSuperPath(path):
            if not subpath:
                continue
            points = [[transform.apply_to_point(p) for p in knot] for knot in subpath]
            start = points[0][1]
            self.records.append(RECORD.pack(start.x, start.y, 0, 0, 0, 0, 0, 0, 0, colour, 0, 0, 0, 0, 0))
            vnum = 0
            previous = points[0]
            for knot in points[1:]:
                prev, right, left, anch = previous[1], previous[2], knot[0], knot[1]
                previous = knot
                if all(abs(p.x - anch.x) < 1e-9 and abs(p.y - anch.y) < 1e-9 for p in (prev, right, left)):
                    continue  # a closing line of no length
                vnum += 1
                self.records.append(RECORD.pack(anch.x, anch.y, left.x, left.y, right.x, right.y, prev.x, prev.y,
                                                vnum, colour, 0, 0, 0, 0, 0))


def write_file_replacing(path, data):
    """Writes data to path through a new file renamed over it, so a reader
    never sees half a file and a link planted at path is replaced, not followed."""
    folder = os.path.dirname(path) or "."
    handle, temporary = tempfile.mkstemp(prefix=".orvexprint-", dir=folder)
    try:
        with os.fdopen(handle, "wb") as stream:
            stream.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def find_app():
    found = shutil.which(APP_NAME)
    if found:
        return found
    for folder in APP_FALLBACK_DIRS:
        candidate = os.path.join(folder, APP_NAME)
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return None


def start_app(vertex_file):
    """Starts OrvexPrintMac on vertex_file, detached from Inkscape; no shell."""
    app = find_app()
    if app is None:
        inkex.errormsg(f"OrvexPrint: {APP_NAME} was not found (looked in PATH and in "
                       f"{', '.join(APP_FALLBACK_DIRS)}). The vertex file was written to "
                       f"{vertex_file}; start {APP_NAME} yourself to cut it.")
        return False
    try:
        subprocess.Popen([app, vertex_file], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, close_fds=True, start_new_session=True,
                         cwd=os.path.expanduser("~"))
    except OSError as error:
        inkex.errormsg(f"OrvexPrint: {APP_NAME} ({app}) could not be started: {error}. The vertex file "
                       f"was written to {vertex_file}.")
        return False
    return True


class OrvexPrintVertexOutput(inkex.OutputExtension):
    def add_arguments(self, pars):
        pars.add_argument("--launch", type=inkex.Boolean, default=False,
                          help="also write the vertex file OrvexPrintMac reads and start OrvexPrintMac")
        pars.add_argument("--vertex-file", default=DEFAULT_VERTEX_FILE,
                          help="the vertex file OrvexPrintMac reads (for --launch)")

    def save(self, stream):
        writer = VertexWriter(self.svg)
        try:
            data = b"".join(writer.run())
        except RecursionError:
            raise inkex.AbortExtension("OrvexPrint: the drawing nests groups or clones too deeply; "
                                       "nothing was written.") from None
        if writer.skipped_text:
            inkex.errormsg("OrvexPrint: text is not written to the vertex file; convert it to paths first "
                           "(Path > Object to Path). Skipped: " + ", ".join(writer.skipped_text))
        if not data:
            inkex.errormsg("OrvexPrint: the drawing holds no visible path or shape; the vertex file is empty.")
        stream.write(data)
        if self.options.launch:
            try:
                write_file_replacing(self.options.vertex_file, data)
            except OSError as error:
                inkex.errormsg(f"OrvexPrint: could not write {self.options.vertex_file}: {error}")
                return
            start_app(self.options.vertex_file)


if __name__ == "__main__":
    OrvexPrintVertexOutput().run()
