#!/usr/bin/env python3
"""Writes the program's SVG icon sources next to this script.

Button icons are four-frame strips (disabled, normal, hover, checked from the left);
the build renders every SVG to the PNG of the same name. Run again after editing a glyph.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def load_framework_icons():
    """The framework's icon script, whose drawing the program's icons share."""
    path = os.path.join(HERE, "..", "..", "..", "framework", "resources", "icons", "make_icons.py")
    spec = importlib.util.spec_from_file_location("framework_icons", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


ICONS = load_framework_icons()
BLUE = ICONS.BLUE
svg = ICONS.svg

# An arch seen from the occlusal side, open towards the bottom (upper) or the top (lower).
UPPER_ARCH = "M5 18c0-8 3-13 7-13s7 5 7 13"
LOWER_ARCH = "M5 6c0 8 3 13 7 13s7-5 7-13"

# Glyphs drawn on a 24 x 24 grid: ("fill", path) or ("stroke", path).
GLYPHS = {
    # The view-direction bar.
    "upper_jaw": [("stroke", UPPER_ARCH), ("fill", "M10 3h4v3h-4z")],
    "face_upper_jaw": [("stroke", UPPER_ARCH), ("fill", "M10.5 10.5h3v3h-3z")],
    "right_side": [("stroke", "M6 12h11"), ("stroke", "M13 7l5 5-5 5")],
    "upward_side": [("stroke", "M12 19V7"), ("stroke", "M7 11l5-5 5 5")],
    "front_side": [("stroke", "M6 8h12v8H6z"), ("fill", "M10.5 10.5h3v3h-3z")],
    "back_side": [("stroke", "M6 8h12v8H6z"), ("stroke", "M8 10l8 4M16 10l-8 4")],
    "left_side": [("stroke", "M18 12H7"), ("stroke", "M11 7l-5 5 5 5")],
    "face_lower_jaw": [("stroke", LOWER_ARCH), ("fill", "M10.5 10.5h3v3h-3z")],
    "lower_jaw": [("stroke", LOWER_ARCH), ("fill", "M10 18h4v3h-4z")],
    # The one-/two-view switch over the active view.
    "multi_view": [("stroke", "M4 6h16v12H4z"), ("stroke", "M12 6v12")],
    "single_view": [("stroke", "M4 6h16v12H4z")],
    # The case tab's tool buttons.
    "show_fdi": [("stroke", "M7 5h10v6c0 5-2 8-5 8s-5-3-5-8z"), ("fill", "M10 8h4v2h-4z")],
    "show_grid": [("stroke", "M4 4h16v16H4zM4 9.3h16M4 14.6h16M9.3 4v16M14.6 4v16")],
    "show_attach": [("stroke", "M7 5h10v6c0 5-2 8-5 8s-5-3-5-8z"), ("fill", "M9.5 9h5v4h-5z")],
    "show_bracket": [("fill", "M8 7h8v10H8z"), ("stroke", "M3 12h18")],
    "show_overlap": [("stroke", "M4 8h10v10H4z"), ("stroke", "M10 4h10v10H10z")],
    "compare_view": [("stroke", "M3 6h8v12H3zM13 6h8v12h-8z")],
    "section_view": [("stroke", "M5 18c0-8 3-13 7-13s7 5 7 13"), ("stroke", "M3 12h18")],
    "show_ipr": [("stroke", "M5 6h5v12H5zM14 6h5v12h-5z"), ("fill", "M11 9h2v6h-2z")],
    "occlusal_contact": [("stroke", "M4 10h16M4 14h16"), ("fill", "M9 10h6v4H9z")],
    "tooth_move_data": [("stroke", "M4 20V4M4 20h16"), ("stroke", "M7 16l4-5 3 3 5-7")],
    "multi_plan": [("stroke", "M4 5h11v9H4zM9 10h11v9H9z")],
    "multi_view_btn": [("stroke", "M3 5h18v14H3zM3 12h18M9 5v14M15 5v14")],
    "track_jaw": [("stroke", LOWER_ARCH), ("stroke", "M3 4c4 2 14 2 18 0")],
    # The tooth movement page's jaw switch (the jaw shown now).
    "switch_jaw_upper": [("stroke", UPPER_ARCH), ("stroke", "M12 21v-6M9 18l3 3 3-3")],
    "switch_jaw_lower": [("stroke", LOWER_ARCH), ("stroke", "M12 3v6M9 6l3-3 3 3")],
    # The workbench tab's buttons.
    "open_case": [("stroke", "M3 7h7l2 2h9v10H3z")],
    "refresh": [("stroke", "M19 12a7 7 0 1 1-2-5"), ("fill", "M20 4v6h-6z")],
}

FRAME = {name: 32 for name in GLYPHS}
FRAME.update({name: 40 for name in GLYPHS if name.startswith(("upper", "lower", "face", "right",
                                                                "upward", "front", "back",
                                                                "left"))})
FRAME.update({name: 48 for name in ("show_fdi", "show_grid", "show_attach", "show_bracket",
                                    "show_overlap", "compare_view", "section_view", "show_ipr",
                                    "occlusal_contact", "tooth_move_data", "multi_plan",
                                    "multi_view_btn", "track_jaw", "open_case", "refresh")})

SINGLES = {
    # The step information legend and table (drawn at their own size).
    "tooth_lost": svg(16, 16,
        '<path d="M4 2h8v5c0 4-1.5 7-4 7s-4-3-4-7z" fill="none" stroke="#9a9a9a" '
        'stroke-width="1.4"/><path d="M3 3l10 10M13 3L3 13" stroke="#d9534f" stroke-width="1.6"/>'),
    "ipr": svg(16, 16,
        '<rect x="2" y="3" width="4.5" height="10" rx="1.5" fill="#9a9a9a"/>'
        '<rect x="9.5" y="3" width="4.5" height="10" rx="1.5" fill="#9a9a9a"/>'
        '<path d="M8 2v12" stroke="#d9534f" stroke-width="1.4"/>'),
    "add_attach": svg(16, 16,
        f'<circle cx="8" cy="8" r="6.5" fill="{BLUE}"/>'
        '<path d="M8 4.5v7M4.5 8h7" stroke="#ffffff" stroke-width="1.8"/>'),
    "remove_attach": svg(16, 16,
        '<circle cx="8" cy="8" r="6.5" fill="#e08a1e"/>'
        '<path d="M4.5 8h7" stroke="#ffffff" stroke-width="1.8"/>'),
    # The 3D views' background: near black, lighter towards the top.
    "bkg-black": svg(64, 64,
        '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#3a3d42"/><stop offset="1" stop-color="#0b0c0e"/>'
        '</linearGradient></defs><rect width="64" height="64" fill="url(#g)"/>'),
}


def main():
    # The program's buttons: thinner strokes, a rounded square behind the hover and checked
    # frames.
    ICONS.write_all(HERE, GLYPHS, FRAME, SINGLES, stroke_width=2, fill_ratio=0.7,
                    background=ICONS.rounded_square_background)


if __name__ == "__main__":
    main()
