#!/usr/bin/env python3
"""Cuts the icon fonts down to the glyphs the application draws.

The font database reads a whole font's character map and outlines when the font is registered, and
the log-in form registers two icon fonts of thousands of glyphs for its few icons. Every icon the
application draws comes from its catalogue (src/ui/icons.cpp), so each font keeps the code points
written there; glyph outlines, metrics and names stay as they are.

    subset_icon_fonts.py <catalogue.cpp> <output folder> <font.ttf>...
"""
import re
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont


def main() -> int:
    catalogue, out_dir, fonts = Path(sys.argv[1]), Path(sys.argv[2]), [Path(p) for p in sys.argv[3:]]
    # Every hexadecimal literal of the catalogue: a few more code points than needed cost nothing.
    codes = sorted({int(m, 16) for m in re.findall(r"0x([0-9A-Fa-f]{4,6})\b", catalogue.read_text())})
    out_dir.mkdir(parents=True, exist_ok=True)
    for font_path in fonts:
        options = subset.Options()
        options.layout_features = ["*"]
        options.name_IDs = ["*"]
        options.name_languages = ["*"]
        options.name_legacy = True
        options.notdef_outline = True
        options.hinting = True
        options.legacy_kern = True
        options.recalc_bounds = False
        options.prune_unicode_ranges = False
        options.drop_tables = []
        # The bounds stay those of the full font: the font-wide metrics (largest advance, bounding box)
        # decide where the icons sit, and they must sit where they always did.
        font = TTFont(font_path, recalcBBoxes=False, recalcTimestamp=False)
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=codes)
        subsetter.subset(font)
        font.save(out_dir / font_path.name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
