#!/usr/bin/env python3
"""Turns the default style tables (kui/data/style_*.txt) into C++ rows."""
import sys, os

def rows(path):
    with open(path) as f:
        return [l.split() for l in f if l.strip() and not l.startswith('#')]

data, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
with open(os.path.join(out, 'style_tables.inc'), 'w') as f:
    f.write('// Generated from kui/data/style_*.txt.\n')
    f.write('const Size_Row size_rows[] = {\n')
    for name, px in rows(os.path.join(data, 'style_sizes.txt')):
        f.write(f'    {{Size_Id::{name}, "{name}", {int(px)}}},\n')
    f.write('};\nconst Color_Row color_rows[] = {\n')
    for name, r, g, b, a in rows(os.path.join(data, 'style_colors.txt')):
        f.write(f'    {{Color_Id::{name}, "{name}", {{0x{r}, 0x{g}, 0x{b}, 0x{a}}}}},\n')
    f.write('};\nconst Font_Row font_rows[] = {\n')
    for name, px in rows(os.path.join(data, 'style_fonts.txt')):
        f.write(f'    {{Font_Id::{name}, "{name}", {int(px)}}},\n')
    f.write('};\n')
