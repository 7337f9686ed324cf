#!/usr/bin/env python3
"""Writes the framework's SVG icon sources next to this script.

Button icons are four-frame strips (disabled, normal, hover, checked from the left);
the build renders every SVG to the PNG of the same name. Run again after editing a glyph.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Glyphs drawn on a 24 x 24 grid: ("fill", path) or ("stroke", path).
GLYPHS = {
    "first_step": [("fill", "M5 5h2.6v14H5z"), ("fill", "M19 5v14L8.5 12z")],
    "prev_step": [("fill", "M17 5v14L6.5 12z")],
    "play": [("fill", "M8 4.5v15L19.5 12z")],
    "stop": [("fill", "M6.5 6.5h11v11h-11z")],
    "next_step": [("fill", "M7 5v14l10.5-7z")],
    "last_step": [("fill", "M5 5v14l10.5-7z"), ("fill", "M16.4 5H19v14h-2.6z")],
    "export_mp4": [("fill", "M3 7h12v10H3z"), ("fill", "M16 10.5l5-3v9l-5-3z")],
    "ok": [("stroke", "M5 12.5l4.5 4.5L19 7.5")],
    "cancel": [("stroke", "M6.5 6.5l11 11M17.5 6.5l-11 11")],
    "undo": [("stroke", "M9 6L5 10l4 4"), ("stroke", "M5 10h9a5 5 0 0 1 0 10h-4")],
    "float_right": [("stroke", "M6.5 6l6 6-6 6"), ("stroke", "M12.5 6l6 6-6 6")],
    "float_left": [("stroke", "M17.5 6l-6 6 6 6"), ("stroke", "M11.5 6l-6 6 6 6")],
}

# Frame sizes: the step strip's player buttons 32, the page operation bars 40.
FRAME = {name: 32 for name in GLYPHS}
FRAME.update({name: 40 for name in ("ok", "cancel", "undo", "float_right", "float_left")})

BLUE = "#0086cd"
# (glyph colour, background circle colour or None) per state.
STATES = [("#c4c4c4", None), ("#4a4a4a", None), (BLUE, "#dcefff"), ("#ffffff", BLUE)]


def glyph(parts, colour, stroke_width):
    out = []
    for kind, d in parts:
        if kind == "fill":
            out.append(f'<path d="{d}" fill="{colour}"/>')
        else:
            out.append(f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{stroke_width}" '
                       'stroke-linecap="round" stroke-linejoin="round"/>')
    return "".join(out)


def circle_background(w, fill):
    return f'<circle cx="{w / 2}" cy="{w / 2}" r="{w / 2 - 1}" fill="{fill}"/>'


def rounded_square_background(w, fill):
    return f'<rect x="1" y="1" width="{w - 2}" height="{w - 2}" rx="6" fill="{fill}"/>'


def strip(parts, w, stroke_width=2.4, fill_ratio=0.75, background=circle_background):
    """The four-frame strip of one glyph, w pixels a frame; the glyph fills fill_ratio of it."""
    frames = []
    for i, (colour, fill) in enumerate(STATES):
        g = [f'<g transform="translate({i * w} 0)">']
        if fill:
            g.append(background(w, fill))
        scale = w * fill_ratio / 24
        offset = (w - 24 * scale) / 2
        g.append(f'<g transform="translate({offset} {offset}) scale({scale})">')
        g.append(glyph(parts, colour, stroke_width))
        g.append("</g></g>")
        frames.append("".join(g))
    return svg(4 * w, w, "".join(frames))


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{body}</svg>\n')


def write_all(folder, glyphs, frames, singles, **style):
    """Writes a strip per glyph (style as strip takes it) and the single pictures."""
    texts = {name: strip(parts, frames[name], **style) for name, parts in glyphs.items()}
    texts.update(singles)
    for name, text in texts.items():
        with open(os.path.join(folder, name + ".svg"), "w") as f:
            f.write(text)


SINGLES = {
    # A clear aligner: an arch of tooth crowns.
    "aligner_stage": svg(24, 24,
        f'<path d="M4 6c0 9 3.5 13 8 13s8-4 8-13" fill="none" stroke="{BLUE}" '
        'stroke-width="3" stroke-linecap="round"/>'),
    # A bracket: a square pad with its wire slot.
    "bracket_stage": svg(24, 24,
        '<rect x="5" y="5" width="14" height="14" rx="2.5" fill="#5a5a5a"/>'
        '<rect x="3" y="10.5" width="18" height="3" fill="#d0d0d0"/>'),
    # The bubble over the selected step, pointing down at it.
    "step_container": svg(32, 32,
        f'<path d="M5 3h22a3 3 0 0 1 3 3v16a3 3 0 0 1-3 3h-7l-4 5-4-5H5a3 3 0 0 1-3-3V6a3 3 0 0 1 3-3z" '
        f'fill="{BLUE}"/>'),
    # The arch wire of the bracket button's popup.
    "wire_mini": svg(22, 22,
        '<path d="M3 6c2 9 5 12 8 12s6-3 8-12" fill="none" stroke="#707070" stroke-width="2"/>'
        '<rect x="4" y="9" width="3" height="3" fill="#404040"/><rect x="9.5" y="14.5" width="3" '
        'height="3" fill="#404040"/><rect x="15" y="9" width="3" height="3" fill="#404040"/>'),
    # The PDF report's page header (its size enters the page layout: 295 x 75).
    "report_header": svg(295, 75,
        f'<rect x="0" y="0" width="295" height="75" fill="#ffffff"/>'
        f'<path d="M20 20c0 25 8 36 20 36s20-11 20-36" fill="none" stroke="{BLUE}" '
        'stroke-width="7" stroke-linecap="round"/>'
        f'<rect x="78" y="30" width="196" height="16" rx="4" fill="{BLUE}"/>'),
    # The bar under each report section title (its size enters the page layout: 441 x 46).
    "section_bar": svg(441, 46, f'<rect x="0" y="0" width="441" height="46" fill="{BLUE}"/>'),
}


def main():
    write_all(HERE, GLYPHS, FRAME, SINGLES)


if __name__ == "__main__":
    main()
