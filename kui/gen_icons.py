#!/usr/bin/python3
"""Draws the toolkit's built-in icon set: white strokes on transparency (the
widgets tint them), each at 100 % (16 pixels) and 250 % (40 pixels), named
"<icon>.<colour alias>.<scale>.png", plus the placeholder icon and the list of
files for the build. Run it with Debian's python3-pil after changing an icon;
its output is committed:  /usr/bin/python3 kui/gen_icons.py kui/data/icons"""
import os
import sys

from PIL import Image, ImageDraw

# name: (colour alias, drawing)
ICONS = {}


def icon(name, alias):
    def register(fn):
        ICONS[name] = (alias, fn)
        return fn
    return register


def line(d, s, pts, w=1.6):
    d.line([(x * s, y * s) for x, y in pts], fill=(255, 255, 255, 255), width=max(1, round(w * s)), joint="curve")


def poly(d, s, pts):
    d.polygon([(x * s, y * s) for x, y in pts], fill=(255, 255, 255, 255))


@icon("close", "icon123")
def _(d, s):
    line(d, s, [(4, 4), (12, 12)])
    line(d, s, [(12, 4), (4, 12)])


for name, pts in {
    "scroll_up": [(4, 10), (8, 6), (12, 10)],
    "scroll_down": [(4, 6), (8, 10), (12, 6)],
    "scroll_left": [(10, 4), (6, 8), (10, 12)],
    "scroll_right": [(6, 4), (10, 8), (6, 12)],
}.items():
    icon(name, "dim")(lambda d, s, pts=pts: line(d, s, pts))


@icon("checkbox_false", "icon1")
def _(d, s):
    d.rounded_rectangle([2 * s, 2 * s, 14 * s - 1, 14 * s - 1], radius=2 * s, outline=(255, 255, 255, 255),
                        width=max(1, round(1.2 * s)))


@icon("checkbox_true", "accent")
def _(d, s):
    d.rounded_rectangle([2 * s, 2 * s, 14 * s - 1, 14 * s - 1], radius=2 * s, fill=(255, 255, 255, 255))


# The check mark is the second layer of "checkbox_true".
@icon("checkbox_true2", "black")
def _(d, s):
    line(d, s, [(4.5, 8), (7, 10.5), (11.5, 5.5)], 1.8)


@icon("keyframe_active", "icon1")
def _(d, s):
    poly(d, s, [(8, 1), (15, 8), (8, 15), (1, 8)])


@icon("attention_small", "attention")
def _(d, s):
    poly(d, s, [(8, 2), (14.5, 14), (1.5, 14)])


@icon("attention_small2", "black")
def _(d, s):
    line(d, s, [(8, 6.5), (8, 10)], 1.4)
    line(d, s, [(8, 11.5), (8, 12.5)], 1.4)


@icon("animation_curve_point", "text")
def _(d, s):
    d.ellipse([5 * s, 5 * s, 11 * s, 11 * s], fill=(255, 255, 255, 255))


@icon("step_minus", "icon123")
def _(d, s):
    line(d, s, [(4, 8), (12, 8)])


@icon("step_plus", "icon123")
def _(d, s):
    line(d, s, [(4, 8), (12, 8)])
    line(d, s, [(8, 4), (8, 12)])


@icon("reset", "icon123")
def _(d, s):
    d.arc([3 * s, 3 * s, 13 * s, 13 * s], 200, 520 - 60, fill=(255, 255, 255, 255), width=max(1, round(1.5 * s)))
    poly(d, s, [(2, 4), (6, 4), (4, 8)])


@icon("random", "icon123")
def _(d, s):
    d.rounded_rectangle([2 * s, 2 * s, 14 * s, 14 * s], radius=2 * s, outline=(255, 255, 255, 255),
                        width=max(1, round(1.2 * s)))
    for x, y in [(5, 5), (11, 11), (8, 8)]:
        d.ellipse([(x - 1) * s, (y - 1) * s, (x + 1) * s, (y + 1) * s], fill=(255, 255, 255, 255))


@icon("viewport_move", "icon123")
def _(d, s):
    line(d, s, [(8, 2), (8, 14)])
    line(d, s, [(2, 8), (14, 8)])
    for pts in ([(6, 4), (8, 2), (10, 4)], [(6, 12), (8, 14), (10, 12)], [(4, 6), (2, 8), (4, 10)],
                [(12, 6), (14, 8), (12, 10)]):
        line(d, s, pts)


@icon("viewport_rotate", "icon123")
def _(d, s):
    d.arc([2 * s, 2 * s, 14 * s, 14 * s], 30, 330, fill=(255, 255, 255, 255), width=max(1, round(1.5 * s)))
    poly(d, s, [(12, 2), (15, 6), (11, 7)])


@icon("viewport_scale", "icon123")
def _(d, s):
    d.rectangle([2 * s, 8 * s, 8 * s, 14 * s], outline=(255, 255, 255, 255), width=max(1, round(1.2 * s)))
    line(d, s, [(8, 8), (14, 2)])
    line(d, s, [(10, 2), (14, 2), (14, 6)])

# The choosers, sections and the colour picker.
@icon("color_picker", "icon123")
def _(d, s):
    line(d, s, [(3, 13), (9.5, 6.5)], 1.6)
    d.rounded_rectangle([9 * s, 2 * s, 14 * s, 7 * s], radius=1.5 * s, fill=(255, 255, 255, 255))
    line(d, s, [(7.5, 4.5), (11.5, 8.5)], 1.6)


@icon("home_screen_copy", "icon123")
def _(d, s):
    w = max(1, round(1.2 * s))
    d.rounded_rectangle([2 * s, 2 * s, 10 * s, 10 * s], radius=1.5 * s, outline=(255, 255, 255, 255), width=w)
    d.rounded_rectangle([6 * s, 6 * s, 14 * s, 14 * s], radius=1.5 * s, fill=(255, 255, 255, 255))


# The gradient editor's key handle (tinted with the key's colour) and the
# outline drawn over the selected one: a marker pointing up at the strip.
GRADIENT_HANDLE = [(8, 1), (13, 6), (13, 15), (3, 15), (3, 6)]


@icon("gradient_handle", "icon123")
def _(d, s):
    poly(d, s, GRADIENT_HANDLE)


@icon("gradient_handle_border", "icon123")
def _(d, s):
    line(d, s, GRADIENT_HANDLE + [GRADIENT_HANDLE[0]], 1.4)


@icon("add_button", "icon123")
def _(d, s):
    line(d, s, [(3, 8), (13, 8)], 1.8)
    line(d, s, [(8, 3), (8, 13)], 1.8)


@icon("search", "dim")
def _(d, s):
    d.ellipse([2.5 * s, 2.5 * s, 10.5 * s, 10.5 * s], outline=(255, 255, 255, 255), width=max(1, round(1.4 * s)))
    line(d, s, [(9.5, 9.5), (13.5, 13.5)], 1.8)


@icon("section_drag", "dim")
def _(d, s):
    for x in (6, 10):
        for y in (4, 8, 12):
            d.ellipse([(x - 1) * s, (y - 1) * s, (x + 1) * s, (y + 1) * s], fill=(255, 255, 255, 255))


@icon("minimize_cell", "dim")
def _(d, s):
    poly(d, s, [(4, 6), (12, 6), (8, 11)])


@icon("expand_cell", "dim")
def _(d, s):
    poly(d, s, [(6, 4), (11, 8), (6, 12)])


@icon("blank", "dim")
def _(d, s):
    pass


@icon("pin", "text")
def _(d, s):
    d.ellipse([4 * s, 2 * s, 12 * s, 10 * s], fill=(255, 255, 255, 255))
    poly(d, s, [(5.5, 8), (10.5, 8), (8, 14)])


# The main window: the logo (by date), the title-bar buttons, the notes and
# link entries, the dialog pictures and the software cursor.
FLAME = [(8, 1), (11, 5), (13, 9), (12.5, 12.5), (10, 15), (6, 15), (3.5, 12.5), (3, 9), (5, 6), (6.5, 8.5)]


@icon("logo", "accent")
def _(d, s):
    poly(d, s, FLAME)


@icon("release_notes_logo", "accent")
def _(d, s):
    poly(d, s, FLAME)


# The inner flame is the logo's second layer.
@icon("logo2", "white")
def _(d, s):
    poly(d, s, [(8, 7.5), (10, 10.5), (9.5, 13), (8, 14), (6.5, 13), (6, 10.5)])


@icon("logo_christmas", "success")
def _(d, s):
    poly(d, s, [(8, 1), (13, 8), (10.5, 8), (14, 13), (2, 13), (5.5, 8), (3, 8)])
    d.rectangle([7 * s, 13 * s, 9 * s, 15 * s], fill=(255, 255, 255, 255))


@icon("logo_halloween", "attention")
def _(d, s):
    d.ellipse([1.5 * s, 3 * s, 14.5 * s, 15 * s], fill=(255, 255, 255, 255))
    for pts in ([(4.5, 7), (6.5, 7), (5.5, 9)], [(9.5, 7), (11.5, 7), (10.5, 9)],
                [(4.5, 11), (11.5, 11), (8, 13)]):
        d.polygon([(x * s, y * s) for x, y in pts], fill=(0, 0, 0, 0))
    line(d, s, [(8, 3), (9, 1)], 1.4)


@icon("home", "icon123")
def _(d, s):
    line(d, s, [(2, 8), (8, 2.5), (14, 8)])
    line(d, s, [(4, 7), (4, 13.5), (12, 13.5), (12, 7)])
    line(d, s, [(7, 13.5), (7, 10), (9, 10), (9, 13.5)], 1.2)


@icon("back", "icon123")
def _(d, s):
    line(d, s, [(13, 8), (3.5, 8)])
    line(d, s, [(7.5, 4), (3.5, 8), (7.5, 12)])


@icon("maximize", "icon123")
def _(d, s):
    d.rectangle([4 * s, 4 * s, 12 * s, 12 * s], outline=(255, 255, 255, 255), width=max(1, round(1.1 * s)))


@icon("restore", "icon123")
def _(d, s):
    w = max(1, round(1.1 * s))
    line(d, s, [(6, 3.5), (12.5, 3.5), (12.5, 10)], 1.1)
    d.rectangle([3.5 * s, 6 * s, 10 * s, 12.5 * s], outline=(255, 255, 255, 255), width=w)


@icon("minimize", "icon123")
def _(d, s):
    line(d, s, [(4, 8.5), (12, 8.5)], 1.1)


@icon("notes", "icon123")
def _(d, s):
    d.rounded_rectangle([3 * s, 2 * s, 13 * s, 14 * s], radius=1.5 * s, outline=(255, 255, 255, 255),
                        width=max(1, round(1.2 * s)))
    for y in (5.5, 8, 10.5):
        line(d, s, [(5.5, y), (10.5, y)], 1.1)


@icon("external_link", "dim")
def _(d, s):
    line(d, s, [(7, 3.5), (3.5, 3.5), (3.5, 12.5), (12.5, 12.5), (12.5, 9)], 1.3)
    line(d, s, [(8, 8), (13, 3)], 1.3)
    line(d, s, [(9.5, 3), (13, 3), (13, 6.5)], 1.3)


@icon("popup_warning", "attention")
def _(d, s):
    poly(d, s, [(8, 1.5), (15, 14.5), (1, 14.5)])


@icon("popup_warning2", "black")
def _(d, s):
    line(d, s, [(8, 6), (8, 10)], 1.6)
    line(d, s, [(8, 11.8), (8, 12.8)], 1.6)


@icon("popup_error", "error")
def _(d, s):
    d.ellipse([1 * s, 1 * s, 15 * s, 15 * s], fill=(255, 255, 255, 255))


@icon("popup_error2", "black")
def _(d, s):
    line(d, s, [(5.5, 5.5), (10.5, 10.5)], 1.8)
    line(d, s, [(10.5, 5.5), (5.5, 10.5)], 1.8)


@icon("popup_success", "success")
def _(d, s):
    d.ellipse([1 * s, 1 * s, 15 * s, 15 * s], fill=(255, 255, 255, 255))


@icon("popup_success2", "black")
def _(d, s):
    line(d, s, [(4.5, 8.2), (7, 10.7), (11.5, 5.7)], 1.8)


# The profiler window: its CPU and GPU graph headers and "Up Parent".
@icon("profiler_cpu", "dim")
def _(d, s):
    d.rectangle([4 * s, 4 * s, 12 * s - 1, 12 * s - 1], outline=(255, 255, 255, 255), width=max(1, round(1.4 * s)))
    for t in (6, 8, 10):
        line(d, s, [(t, 1.5), (t, 4)], 1.1)
        line(d, s, [(t, 12), (t, 14.5)], 1.1)
        line(d, s, [(1.5, t), (4, t)], 1.1)
        line(d, s, [(12, t), (14.5, t)], 1.1)


@icon("profiler_gpu", "dim")
def _(d, s):
    d.rectangle([1.5 * s, 3.5 * s, 14.5 * s - 1, 11.5 * s - 1], outline=(255, 255, 255, 255),
                width=max(1, round(1.4 * s)))
    d.ellipse([8 * s, 5 * s, 13 * s, 10 * s], fill=(255, 255, 255, 255))
    line(d, s, [(4, 11.5), (4, 14)], 1.4)
    line(d, s, [(7, 11.5), (7, 14)], 1.4)


@icon("arrow_up", "icon1")
def _(d, s):
    line(d, s, [(8, 13.5), (8, 3.5)], 1.8)
    line(d, s, [(4, 7.5), (8, 3.5), (12, 7.5)], 1.8)


@icon("popup_file_warning", "attention")
def _(d, s):
    poly(d, s, [(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)])


@icon("popup_file_warning2", "black")
def _(d, s):
    line(d, s, [(8, 4.5), (8, 9.5)], 1.6)
    line(d, s, [(8, 11.5), (8, 12.5)], 1.6)


# The home screen's card of a project without a preview.
@icon("file_logo_large", "dim")
def _(d, s):
    d.polygon([(x * s, y * s) for x, y in [(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)]],
              outline=(255, 255, 255, 255), width=max(1, round(1.1 * s)))
    poly(d, s, [(8, 6), (10, 9), (10.5, 11), (8, 13.5), (5.5, 11), (6, 9), (7, 10)])


# Drawn untinted at the mouse position: a white arrow with a dark edge.
@icon("software_cursor", "white")
def _(d, s):
    pts = [(1, 1), (1, 13), (4.5, 10), (7, 15), (9, 14), (6.5, 9.5), (11, 9.5)]
    d.polygon([(x * s, y * s) for x, y in pts], fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))


@icon("check_button", "icon123")
def _(d, s):
    line(d, s, [(3.5, 8.5), (6.5, 11.5), (12.5, 4.5)], 1.8)


# The viewport section's full-screen switch: corners pointing out, and in.
@icon("enter_fullscreen", "icon123")
def _(d, s):
    for (x, y), (dx, dy) in (((3, 3), (1, 1)), ((13, 3), (-1, 1)), ((3, 13), (1, -1)), ((13, 13), (-1, -1))):
        line(d, s, [(x, y + 4 * dy), (x, y), (x + 4 * dx, y)], 1.3)


@icon("exit_fullscreen", "icon123")
def _(d, s):
    for (x, y), (dx, dy) in (((6.5, 6.5), (-1, -1)), ((9.5, 6.5), (1, -1)), ((6.5, 9.5), (-1, 1)), ((9.5, 9.5), (1, 1))):
        line(d, s, [(x, y + 3.5 * dy), (x, y), (x + 3.5 * dx, y)], 1.3)


# The viewport panel: a screen on its stand.
@icon("viewport", "icon123")
def _(d, s):
    d.rounded_rectangle([2 * s, 3 * s, 14 * s, 11.5 * s], radius=1.2 * s, outline=(255, 255, 255, 255),
                        width=max(1, round(1.2 * s)))
    line(d, s, [(8, 11.5), (8, 13.5)], 1.2)
    line(d, s, [(5, 13.5), (11, 13.5)], 1.2)


# The viewport's Cameras menu: a camera body with its lens.
@icon("viewport_camera_menu", "icon123")
def _(d, s):
    d.rounded_rectangle([2 * s, 5 * s, 14 * s, 13 * s], radius=1.2 * s, outline=(255, 255, 255, 255),
                        width=max(1, round(1.2 * s)))
    line(d, s, [(5.5, 5), (6.5, 3), (9.5, 3), (10.5, 5)], 1.2)
    d.ellipse([5.5 * s, 6.5 * s, 10.5 * s, 11.5 * s], outline=(255, 255, 255, 255), width=max(1, round(1.2 * s)))


# The viewport's View menu: an eye.
@icon("viewport_view_menu", "icon123")
def _(d, s):
    line(d, s, [(1.5, 8), (4, 5), (8, 3.8), (12, 5), (14.5, 8), (12, 11), (8, 12.2), (4, 11), (1.5, 8)], 1.2)
    d.ellipse([6 * s, 6 * s, 10 * s, 10 * s], fill=(255, 255, 255, 255))


# The viewport's node icons: the scene objects without a body of their own,
# in their kinds' colours.
def outline(d, s, box, w=1.2):
    d.ellipse([v * s for v in box], outline=(255, 255, 255, 255), width=max(1, round(w * s)))


@icon("camera_node", "camera")
def _(d, s):
    d.rounded_rectangle([1.5 * s, 5 * s, 10.5 * s, 12 * s], radius=1 * s, fill=(255, 255, 255, 255))
    poly(d, s, [(11, 7.5), (14.5, 5.5), (14.5, 11.5), (11, 9.5)])


@icon("emitter_node", "emitter")
def _(d, s):
    poly(d, s, [(8, 1.5), (12, 8), (12, 10.5), (10.5, 13.5), (8, 14.5), (5.5, 13.5), (4, 10.5), (4, 8)])


@icon("collider_node", "collider_red")
def _(d, s):
    d.rectangle([3 * s, 3 * s, 13 * s, 13 * s], outline=(255, 255, 255, 255), width=max(1, round(1.4 * s)))
    d.rectangle([6 * s, 6 * s, 10 * s, 10 * s], fill=(255, 255, 255, 255))


@icon("point_node", "forces")
def _(d, s):
    d.ellipse([5.5 * s, 5.5 * s, 10.5 * s, 10.5 * s], fill=(255, 255, 255, 255))
    for x, y in ((8, 1.5), (8, 14.5), (1.5, 8), (14.5, 8)):
        line(d, s, [(x, y), (8 + (x - 8) * 0.45, 8 + (y - 8) * 0.45)], 1.3)


@icon("line_node", "forces")
def _(d, s):
    line(d, s, [(2.5, 13.5), (13.5, 2.5)], 2)
    for x, y in ((4, 6), (10, 12)):
        line(d, s, [(x, y), (x + 2, y + 2)], 1.2)


@icon("toroidal_node", "forces")
def _(d, s):
    outline(d, s, [1.5, 4.5, 14.5, 11.5], 1.6)
    outline(d, s, [5.5, 6.8, 10.5, 9.2], 1.2)


@icon("vorticles_node", "forces")
def _(d, s):
    line(d, s, [(8, 8), (9.5, 7.5), (10, 9), (8.5, 11), (5.5, 10.5), (4.5, 7), (7, 4), (11, 4.5), (13.5, 8),
                (12.5, 12.5), (8, 14.5)], 1.3)


@icon("force_noise_node", "forces")
def _(d, s):
    for y in (4, 8, 12):
        line(d, s, [(1.5, y), (4, y - 2), (6.5, y + 1.5), (9.5, y - 1.5), (12, y + 1), (14.5, y - 1)], 1.2)


@icon("vector_field_node", "forces")
def _(d, s):
    for x, y in ((3, 4), (9, 4), (3, 10), (9, 10)):
        line(d, s, [(x, y + 3), (x + 4, y)], 1.2)
        poly(d, s, [(x + 4.8, y - 0.6), (x + 2.8, y - 0.2), (x + 4.2, y + 1.4)])


@icon("simulation_node", "simulation")
def _(d, s):
    d.rectangle([2.5 * s, 5 * s, 10.5 * s, 13 * s], outline=(255, 255, 255, 255), width=max(1, round(1.2 * s)))
    line(d, s, [(2.5, 5), (5.5, 2.5), (13.5, 2.5), (13.5, 10.5), (10.5, 13)], 1.2)
    line(d, s, [(10.5, 5), (13.5, 2.5)], 1.2)


def light_bulb(d, s):
    d.ellipse([4 * s, 1.5 * s, 12 * s, 9.5 * s], fill=(255, 255, 255, 255))
    d.rectangle([6 * s, 9 * s, 10 * s, 12 * s], fill=(255, 255, 255, 255))
    line(d, s, [(6.5, 13.8), (9.5, 13.8)], 1.2)


def light_sun(d, s):
    d.ellipse([5 * s, 5 * s, 11 * s, 11 * s], fill=(255, 255, 255, 255))
    for x, y in ((8, 1), (8, 15), (1, 8), (15, 8), (3, 3), (13, 13), (3, 13), (13, 3)):
        line(d, s, [(x, y), (8 + (x - 8) * 0.6, 8 + (y - 8) * 0.6)], 1.2)


def light_ambient(d, s):
    outline(d, s, [1.5, 1.5, 14.5, 14.5], 1.2)
    d.ellipse([5 * s, 5 * s, 11 * s, 11 * s], fill=(255, 255, 255, 255))


def light_spot(d, s):
    poly(d, s, [(6, 1.5), (10, 1.5), (10, 5), (14, 13), (2, 13), (6, 5)])


def light_target(d, s):
    outline(d, s, [2, 2, 14, 14], 1.3)
    outline(d, s, [5.5, 5.5, 10.5, 10.5], 1.3)
    d.ellipse([7 * s, 7 * s, 9 * s, 9 * s], fill=(255, 255, 255, 255))


for name, fn in (("light_point_viewport", light_bulb), ("light_ambient_viewport", light_ambient),
                 ("light_dir_viewport", light_sun), ("light_spot_viewport", light_spot),
                 ("light_dir_target_viewport", light_target)):
    icon(name, "light_vp_2" if name == "light_dir_target_viewport" else "light_vp_1")(fn)
    icon(name + "_active", "light_vp_1_hl")(fn)


# The parameter panels: override states, row buttons, header buttons, status
# icons and the empty-state pictures.
def diamond(d, s, c=8, r=6, filled=True, w=1.4):
    pts = [(c, c - r), (c + r, c), (c, c + r), (c - r, c)]
    if filled:
        poly(d, s, pts)
    else:
        line(d, s, pts + [pts[0]], w)


def star_points(c=8, outer=6.5, inner=2.8):
    import math
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = outer if i % 2 == 0 else inner
        pts.append((c + r * math.cos(a), c + 0.3 + r * math.sin(a)))
    return pts


def die(d, s):
    d.rounded_rectangle([2.5 * s, 2.5 * s, 13.5 * s, 13.5 * s], radius=2 * s, outline=(255, 255, 255, 255),
                        width=max(1, round(1.2 * s)))
    for x, y in ((5.5, 5.5), (8, 8), (10.5, 10.5)):
        d.ellipse([(x - 1) * s, (y - 1) * s, (x + 1) * s, (y + 1) * s], fill=(255, 255, 255, 255))


def circular_arrow(d, s):
    d.arc([3 * s, 3 * s, 13 * s, 13 * s], 40, 320, fill=(255, 255, 255, 255), width=max(1, round(1.4 * s)))
    poly(d, s, [(12.5, 1.5), (13.5, 6.5), (9, 5)])


icon("circle", "dim")(lambda d, s: outline(d, s, [4, 4, 12, 12], 1.4))
icon("keyframe_outline", "dim")(lambda d, s: diamond(d, s, filled=False))
icon("keyframe_solid", "accent")(lambda d, s: diamond(d, s))
icon("keyframe_tiny", "accent")(lambda d, s: diamond(d, s, r=3))
icon("keyframed", "icon1")(lambda d, s: diamond(d, s))
icon("star", "favorite")(lambda d, s: poly(d, s, star_points()))
icon("star_filled", "favorite")(lambda d, s: poly(d, s, star_points()))
icon("star_outlined", "dim")(lambda d, s: line(d, s, star_points() + [star_points()[0]], 1.1))
icon("param_random", "icon123")(die)
icon("value_random", "icon123")(die)
icon("value_reset", "icon123")(circular_arrow)


@icon("node_graph", "icon123")
def _(d, s):
    d.rectangle([1.5 * s, 2.5 * s, 6.5 * s, 6.5 * s], fill=(255, 255, 255, 255))
    d.rectangle([9.5 * s, 9.5 * s, 14.5 * s, 13.5 * s], fill=(255, 255, 255, 255))
    line(d, s, [(6.5, 4.5), (8, 4.5), (8, 11.5), (9.5, 11.5)], 1.2)


@icon("more", "icon123")
def _(d, s):
    for x in (4, 8, 12):
        d.ellipse([(x - 1.2) * s, 6.8 * s, (x + 1.2) * s, 9.2 * s], fill=(255, 255, 255, 255))


@icon("bounds_override", "icon123")
def _(d, s):
    line(d, s, [(2, 4), (2, 12)], 1.3)
    line(d, s, [(14, 4), (14, 12)], 1.3)
    line(d, s, [(4, 8), (12, 8)], 1.2)
    poly(d, s, [(4, 8), (6.5, 6), (6.5, 10)])
    poly(d, s, [(12, 8), (9.5, 6), (9.5, 10)])


@icon("info_small", "dim")
def _(d, s):
    outline(d, s, [2, 2, 14, 14], 1.2)
    line(d, s, [(8, 7), (8, 11.5)], 1.5)
    d.ellipse([7.1 * s, 4 * s, 8.9 * s, 5.8 * s], fill=(255, 255, 255, 255))


@icon("attention_color", "attention")
def _(d, s):
    poly(d, s, [(8, 2), (14.5, 14), (1.5, 14)])


@icon("delete", "icon123")
def _(d, s):
    line(d, s, [(3, 4.5), (13, 4.5)], 1.3)
    line(d, s, [(6.5, 4.5), (6.5, 2.5), (9.5, 2.5), (9.5, 4.5)], 1.1)
    line(d, s, [(4.5, 5), (5.3, 13.5), (10.7, 13.5), (11.5, 5)], 1.2)


@icon("empty_node_details", "dim")
def _(d, s):
    d.rounded_rectangle([2 * s, 2 * s, 14 * s, 14 * s], radius=2 * s, outline=(255, 255, 255, 255),
                        width=max(1, round(1.1 * s)))
    for y in (5.5, 8, 10.5):
        line(d, s, [(4.5, y), (7, y)], 1.1)
        line(d, s, [(8.5, y), (11.5, y)], 1.1)


icon("empty_keyframes", "dim")(lambda d, s: (diamond(d, s, c=6, r=4, filled=False, w=1.1),
                                             diamond(d, s, c=11, r=3, filled=False, w=1.1)))
icon("empty_favorites", "dim")(lambda d, s: line(d, s, star_points() + [star_points()[0]], 1.1))


@icon("no_search_results", "dim")
def _(d, s):
    outline(d, s, [2, 2, 11, 11], 1.3)
    line(d, s, [(10, 10), (14, 14)], 1.8)
    line(d, s, [(4.8, 4.8), (8.2, 8.2)], 1.1)
    line(d, s, [(8.2, 4.8), (4.8, 8.2)], 1.1)



# The timeline: transport, toolbar toggles, lane and row toggles, the
# playhead handle and the loop modes.
def tri(d, s, pts):
    poly(d, s, pts)


icon("play_timeline", "icon123")(lambda d, s: tri(d, s, [(5, 3), (13, 8), (5, 13)]))


@icon("pause_timeline", "icon123")
def _(d, s):
    d.rectangle([4 * s, 3 * s, 7 * s, 13 * s], fill=(255, 255, 255, 255))
    d.rectangle([9 * s, 3 * s, 12 * s, 13 * s], fill=(255, 255, 255, 255))


@icon("reset_timeline", "icon123")
def _(d, s):
    d.rectangle([3 * s, 3 * s, 5 * s, 13 * s], fill=(255, 255, 255, 255))
    tri(d, s, [(13, 3), (6, 8), (13, 13)])


@icon("move_back", "icon123")
def _(d, s):
    tri(d, s, [(8, 3), (2, 8), (8, 13)])
    tri(d, s, [(14, 3), (8, 8), (14, 13)])


@icon("move_forward", "icon123")
def _(d, s):
    tri(d, s, [(2, 3), (8, 8), (2, 13)])
    tri(d, s, [(8, 3), (14, 8), (8, 13)])


@icon("timeline_prev_key", "icon123")
def _(d, s):
    tri(d, s, [(7, 4), (3, 8), (7, 12)])
    poly(d, s, [(11, 4), (15, 8), (11, 12), (7.5, 8)])


@icon("timeline_next_key", "icon123")
def _(d, s):
    tri(d, s, [(9, 4), (13, 8), (9, 12)])
    poly(d, s, [(5, 4), (8.5, 8), (5, 12), (1, 8)])


def loop_arrows(d, s):
    d.arc([2 * s, 4 * s, 14 * s, 12 * s], 200, 340, fill=(255, 255, 255, 255), width=max(1, round(1.5 * s)))
    d.arc([2 * s, 4 * s, 14 * s, 12 * s], 20, 160, fill=(255, 255, 255, 255), width=max(1, round(1.5 * s)))
    tri(d, s, [(11.5, 2.5), (14.5, 5), (11, 6.5)])
    tri(d, s, [(4.5, 13.5), (1.5, 11), (5, 9.5)])


icon("loop_timeline", "icon123")(loop_arrows)
icon("loop_timeline_active", "accent")(loop_arrows)
icon("loop_mode_loop", "icon123")(loop_arrows)


@icon("loop_mode_play_once", "icon123")
def _(d, s):
    line(d, s, [(2, 8), (12, 8)], 1.5)
    tri(d, s, [(11, 4.5), (15, 8), (11, 11.5)])


@icon("loop_mode_ping_pong", "icon123")
def _(d, s):
    line(d, s, [(4, 8), (12, 8)], 1.5)
    tri(d, s, [(11, 4.5), (15, 8), (11, 11.5)])
    tri(d, s, [(5, 4.5), (1, 8), (5, 11.5)])


def curve_glyph(d, s):
    line(d, s, [(2, 13), (5, 12), (7, 9), (9, 6), (11, 4), (14, 3)], 1.5)
    d.ellipse([1 * s, 11.5 * s, 4 * s, 14.5 * s], fill=(255, 255, 255, 255))
    d.ellipse([12 * s, 1.5 * s, 15 * s, 4.5 * s], fill=(255, 255, 255, 255))


icon("curve_mode_off", "icon123")(curve_glyph)
icon("curve_mode_on", "accent")(curve_glyph)
icon("animation_curve_mode", "icon123")(curve_glyph)
icon("animation_curve_mode_active", "accent")(curve_glyph)


@icon("info", "icon123")
def _(d, s):
    d.ellipse([2 * s, 2 * s, 14 * s, 14 * s], outline=(255, 255, 255, 255), width=max(1, round(1.3 * s)))
    line(d, s, [(8, 7), (8, 11.5)], 1.5)
    d.ellipse([7.2 * s, 4 * s, 8.8 * s, 5.6 * s], fill=(255, 255, 255, 255))


def key_a(d, s):
    poly(d, s, [(8, 2), (13, 7), (8, 12), (3, 7)])
    line(d, s, [(3, 14.5), (13, 14.5)], 1.2)


icon("autokey_off", "icon123")(key_a)
icon("autokey_on", "accent")(key_a)
icon("input_record_off", "icon123")(lambda d, s: d.ellipse([3.5 * s, 3.5 * s, 12.5 * s, 12.5 * s],
                                                            outline=(255, 255, 255, 255), width=max(1, round(1.5 * s))))
icon("input_record_on", "record")(lambda d, s: d.ellipse([3.5 * s, 3.5 * s, 12.5 * s, 12.5 * s],
                                                          fill=(255, 255, 255, 255)))


def sync_glyph(d, s):
    line(d, s, [(3, 5), (13, 5)], 1.4)
    line(d, s, [(3, 11), (13, 11)], 1.4)
    line(d, s, [(8, 2), (8, 14)], 1.4)


icon("sync_sim", "icon123")(sync_glyph)
icon("sync_sim_active", "simulation")(sync_glyph)


def follow_glyph(d, s):
    line(d, s, [(8, 5), (8, 15)], 1.4)
    tri(d, s, [(4, 1.5), (12, 1.5), (8, 6)])
    tri(d, s, [(1, 10), (4, 8), (4, 12)])
    tri(d, s, [(15, 10), (12, 8), (12, 12)])


icon("follow_playhead", "icon123")(follow_glyph)
icon("follow_playhead_active", "accent")(follow_glyph)


@icon("timeline_handle", "accent")
def _(d, s):
    poly(d, s, [(2, 2), (14, 2), (14, 8), (8, 14), (2, 8)])


@icon("timeline_visible", "icon123")
def _(d, s):
    line(d, s, [(1.5, 8), (4, 5), (8, 3.8), (12, 5), (14.5, 8), (12, 11), (8, 12.2), (4, 11), (1.5, 8)], 1.2)
    d.ellipse([6 * s, 6 * s, 10 * s, 10 * s], fill=(255, 255, 255, 255))


@icon("timeline_hidden", "dim")
def _(d, s):
    line(d, s, [(1.5, 8), (4, 5), (8, 3.8), (12, 5), (14.5, 8), (12, 11), (8, 12.2), (4, 11), (1.5, 8)], 1.2)
    line(d, s, [(3, 13), (13, 3)], 1.2)


@icon("timeline_enabled", "icon123")
def _(d, s):
    d.ellipse([3 * s, 3 * s, 13 * s, 13 * s], outline=(255, 255, 255, 255), width=max(1, round(1.3 * s)))
    d.ellipse([6 * s, 6 * s, 10 * s, 10 * s], fill=(255, 255, 255, 255))


@icon("timeline_disabled", "attention")
def _(d, s):
    d.ellipse([3 * s, 3 * s, 13 * s, 13 * s], outline=(255, 255, 255, 255), width=max(1, round(1.3 * s)))
    line(d, s, [(4.5, 11.5), (11.5, 4.5)], 1.3)


def magnet(d, s):
    d.arc([3 * s, 3 * s, 13 * s, 13 * s], 0, 180, fill=(255, 255, 255, 255), width=max(1, round(2 * s)))
    line(d, s, [(4, 8), (4, 3)], 2)
    line(d, s, [(12, 8), (12, 3)], 2)


icon("snap_on", "accent")(magnet)
icon("snap_off", "icon123")(magnet)


@icon("fitview", "icon123")
def _(d, s):
    d.rectangle([3 * s, 3 * s, 13 * s, 13 * s], outline=(255, 255, 255, 255), width=max(1, round(1.3 * s)))
    poly(d, s, [(8, 5), (11, 8), (8, 11), (5, 8)])


@icon("timecontrol", "icon123")
def _(d, s):
    outline(d, s, [2, 2, 14, 14], 1.3)
    line(d, s, [(8, 4.5), (8, 8), (11, 10)], 1.3)


for name, pts in {"align_top": [(3, 3), (13, 3)], "align_bottom": [(3, 13), (13, 13)],
                  "align_left": [(3, 3), (3, 13)], "align_right": [(13, 3), (13, 13)]}.items():
    def _align(d, s, pts=pts):
        line(d, s, pts, 1.6)
        d.rectangle([6 * s, 6 * s, 10 * s, 10 * s], fill=(255, 255, 255, 255))
    icon(name, "icon123")(_align)

for name, pts in {"fitview_horizontally": [[(2, 8), (14, 8)]], "fitview_vertically": [[(8, 2), (8, 14)]],
                  "fitview_both": [[(2, 8), (14, 8)], [(8, 2), (8, 14)]]}.items():
    def _fit(d, s, pts=pts):
        d.rectangle([3 * s, 3 * s, 13 * s, 13 * s], outline=(255, 255, 255, 255), width=max(1, round(1.1 * s)))
        for p in pts:
            line(d, s, p, 1.3)
    icon(name, "icon123")(_fit)


# The curve presets toolbar: flips and the preset shapes.
@icon("curve_flip_horizontal", "icon123")
def _(d, s):
    line(d, s, [(8, 2), (8, 14)], 1)
    tri(d, s, [(6, 4), (1.5, 8), (6, 12)])
    tri(d, s, [(10, 4), (14.5, 8), (10, 12)])


@icon("curve_flip_vertical", "icon123")
def _(d, s):
    line(d, s, [(2, 8), (14, 8)], 1)
    tri(d, s, [(4, 6), (8, 1.5), (12, 6)])
    tri(d, s, [(4, 10), (8, 14.5), (12, 10)])


def shape(points, smooth=False):
    def draw_shape(d, s):
        if smooth and len(points) >= 2:
            out = []
            for (x0, y0), (x1, y1) in zip(points, points[1:]):
                for i in range(9):
                    t = i / 8
                    e = t * t * (3 - 2 * t)
                    out.append((x0 + (x1 - x0) * t, y0 + (y1 - y0) * e))
            line(d, s, out, 1.5)
        else:
            line(d, s, points, 1.5)
    return draw_shape


for name, pts in {"curve_align_up": [(2, 3), (14, 3)], "curve_align_down": [(2, 13), (14, 13)],
                  "curve_grow_right": [(2, 13), (14, 3)], "curve_grow_left": [(2, 3), (14, 13)],
                  "curve_middle_up": [(2, 13), (8, 3), (14, 13)], "curve_middle_down": [(2, 3), (8, 13), (14, 3)]}.items():
    icon(name, "icon123")(shape(pts))
    if name.startswith("curve_grow") or name.startswith("curve_middle"):
        icon(name + "_smooth", "icon123")(shape(pts, True))


# The node-graph editor: every node kind's icon in its kind's colour, in the
# three forms the interface draws ("<icon>" in lists, "<icon>_small" in the
# graph, "<icon>_large" over a node's parameters), the instance icons of the
# kinds whose icon follows their data, and the editor's own buttons.
W = (255, 255, 255, 255)


def width(s, w=1.2):
    return max(1, round(w * s))


def box(d, s, b, filled=False, w=1.2, r=0):
    pts = [v * s for v in b]
    if r:
        d.rounded_rectangle(pts, radius=r * s, fill=W if filled else None, outline=None if filled else W,
                            width=0 if filled else width(s, w))
    elif filled:
        d.rectangle(pts, fill=W)
    else:
        d.rectangle(pts, outline=W, width=width(s, w))


def disc(d, s, b, filled=True, w=1.2):
    if filled:
        d.ellipse([v * s for v in b], fill=W)
    else:
        outline(d, s, b, w)


def wave(d, s, y=8, amp=4, n=24, x0=1.5, x1=14.5, w=1.4):
    import math
    pts = [(x0 + (x1 - x0) * i / n, y - amp * math.sin(2 * math.pi * i / n)) for i in range(n + 1)]
    line(d, s, pts, w)


def gradient_bars(d, s):
    for i, x in enumerate((2, 6, 10)):
        box(d, s, [x, 12 - 3 * i, x + 3, 14], True)


# Icons drawn at twice the size of the others.
DOUBLE_SIZE = set()
NODE_DRAWINGS = {
    "camera_node": ICONS["camera_node"][1],
    "emitter_node": ICONS["emitter_node"][1],
    "collider_node": ICONS["collider_node"][1],
    "point_node": ICONS["point_node"][1],
    "line_node": ICONS["line_node"][1],
    "toroidal_node": ICONS["toroidal_node"][1],
    "vorticles_node": ICONS["vorticles_node"][1],
    "force_noise_node": ICONS["force_noise_node"][1],
    "vector_field_node": ICONS["vector_field_node"][1],
    "simulation_node": ICONS["simulation_node"][1],
    "color_node": lambda d, s: disc(d, s, [3, 3, 13, 13]),
    "color_gradient_node": gradient_bars,
    "color_selector_node": lambda d, s: (disc(d, s, [2, 2, 14, 14], False), disc(d, s, [6, 6, 10, 10])),
    "light_point_node": light_bulb,
    "light_directional_node": light_sun,
    "light_ambient_node": light_ambient,
    "light_spot_node": lambda d, s: (poly(d, s, [(6, 2), (10, 2), (14, 14), (2, 14)])),
    "shading_node": lambda d, s: (disc(d, s, [2, 2, 14, 14], False), d.pieslice([2 * s, 2 * s, 14 * s, 14 * s], 90, 270, fill=W)),
    "sky_node": lambda d, s: (d.pieslice([1.5 * s, 4 * s, 14.5 * s, 17 * s], 180, 360, fill=W), line(d, s, [(1, 12.5), (15, 12.5)])),
    "ground_node": lambda d, s: (line(d, s, [(1.5, 10), (14.5, 10)], 1.6), line(d, s, [(3, 13), (13, 13)]), line(d, s, [(5, 15), (11, 15)])),
    "primitive_node": lambda d, s: disc(d, s, [2.5, 2.5, 13.5, 13.5]),
    "burst_node": lambda d, s: poly(d, s, star_points(8, 7, 3)),
    "noise_node": lambda d, s: [disc(d, s, [x - 1.5, y - 1.5, x + 1.5, y + 1.5]) for x, y in ((4, 4), (11, 3), (7, 8), (13, 10), (3, 12), (9, 13))],
    "shape_node": lambda d, s: (box(d, s, [2, 2, 14, 14], False, r=1.5), poly(d, s, [(4, 12), (7, 7), (9, 10), (10.5, 8), (12, 12)])),
    "blend_node": lambda d, s: (disc(d, s, [1.5, 3.5, 10.5, 12.5], False), disc(d, s, [5.5, 3.5, 14.5, 12.5])),
    "particle_node": lambda d, s: [disc(d, s, [x - 1.2, y - 1.2, x + 1.2, y + 1.2]) for x, y in ((3, 8), (6, 4), (8, 10), (11, 5), (13, 11), (6, 13))],
    "modifier_node": lambda d, s: (line(d, s, [(3, 13), (11, 5)], 1.8), poly(d, s, [(10, 2), (14, 6), (12, 8), (8, 4)])),
    "transform_node": ICONS["viewport_move"][1],
    "volume_node": lambda d, s: (box(d, s, [2.5, 5, 10.5, 13], True), line(d, s, [(2.5, 5), (5.5, 2.5), (13.5, 2.5), (13.5, 10.5), (10.5, 13)])),
    "scene_node": lambda d, s: (poly(d, s, [(8, 2), (14, 7), (2, 7)]), box(d, s, [4, 7, 12, 14], True)),
    "particles_emitter_node": lambda d, s: (poly(d, s, [(8, 14.5), (4, 9), (12, 9)]), [disc(d, s, [x - 1.2, y - 1.2, x + 1.2, y + 1.2]) for x, y in ((4, 5), (8, 3), (12, 5))]),
    "oscillator_node": lambda d, s: wave(d, s),
    "midi_keyboard_node": lambda d, s: (box(d, s, [1.5, 3, 14.5, 13]), [line(d, s, [(x, 3), (x, 13)], 1) for x in (4.75, 8, 11.25)], [box(d, s, [x - 1, 3, x + 1, 9], True) for x in (4.75, 11.25)]),
    "midi_knob_node": lambda d, s: (disc(d, s, [2, 2, 14, 14], False, 1.4), line(d, s, [(8, 8), (11, 4)], 1.6)),
    "adsr_node": lambda d, s: line(d, s, [(1.5, 13.5), (4.5, 2.5), (7.5, 7.5), (11, 7.5), (14.5, 13.5)], 1.4),
    "cycle_node": circular_arrow,
    "constant_node": lambda d, s: (line(d, s, [(1.5, 8), (14.5, 8)], 1.8), line(d, s, [(1.5, 13.5), (14.5, 13.5)], 0.8)),
    "combine_node": lambda d, s: (line(d, s, [(2, 3), (8, 8), (14, 8)], 1.4), line(d, s, [(2, 13), (8, 8)], 1.4)),
    "math_node": lambda d, s: (line(d, s, [(3, 5), (7, 5)]), line(d, s, [(5, 3), (5, 7)]), line(d, s, [(9, 5), (13, 5)]), line(d, s, [(3, 10), (7, 14)]), line(d, s, [(7, 10), (3, 14)]), line(d, s, [(9, 11), (13, 11)]), line(d, s, [(9, 13), (13, 13)])),
    "time_shift_node": lambda d, s: (disc(d, s, [1.5, 1.5, 14.5, 14.5], False), line(d, s, [(8, 4), (8, 8), (11, 10)])),
    "import_node": lambda d, s: (box(d, s, [2, 9, 14, 14], False), line(d, s, [(8, 1.5), (8, 10)], 1.6), line(d, s, [(5, 7), (8, 10), (11, 7)], 1.6)),
    "render_node": lambda d, s: (box(d, s, [2, 3, 14, 13], False, r=1.2), poly(d, s, [(6.5, 5.5), (11, 8), (6.5, 10.5)])),
    "export_vdb_node": lambda d, s: (box(d, s, [2.5, 5, 10.5, 13], False), line(d, s, [(2.5, 5), (5.5, 2.5), (13.5, 2.5), (13.5, 10.5), (10.5, 13)]), line(d, s, [(6.5, 9), (15, 9)], 1.4)),
    "export_particles_node": lambda d, s: ([disc(d, s, [x - 1.2, y - 1.2, x + 1.2, y + 1.2]) for x, y in ((3, 4), (3, 12), (6, 8))], line(d, s, [(8, 8), (14.5, 8)], 1.4), line(d, s, [(12, 5.5), (14.5, 8), (12, 10.5)], 1.4)),
    "union_node": lambda d, s: (disc(d, s, [1.5, 3.5, 10.5, 12.5]), disc(d, s, [5.5, 3.5, 14.5, 12.5])),
    "subtract_node": lambda d, s: (disc(d, s, [1.5, 3.5, 10.5, 12.5]), d.ellipse([5.5 * s, 3.5 * s, 14.5 * s, 12.5 * s], fill=(0, 0, 0, 0)), disc(d, s, [5.5, 3.5, 14.5, 12.5], False)),
    "intersect_node": lambda d, s: (disc(d, s, [1.5, 3.5, 10.5, 12.5], False), disc(d, s, [5.5, 3.5, 14.5, 12.5], False), d.chord([5.5 * s, 3.5 * s, 14.5 * s, 12.5 * s], 120, 240, fill=W), d.chord([1.5 * s, 3.5 * s, 10.5 * s, 12.5 * s], 300, 60, fill=W)),
    "blend_add_node": lambda d, s: (line(d, s, [(3, 8), (13, 8)], 2), line(d, s, [(8, 3), (8, 13)], 2)),
    "blend_morph_node": lambda d, s: (disc(d, s, [1.5, 4.5, 8.5, 11.5]), box(d, s, [9, 5, 15, 11], False), line(d, s, [(8.5, 8), (9, 8)])),
    "sphere_node": lambda d, s: (disc(d, s, [2, 2, 14, 14], False, 1.4), d.arc([2 * s, 6 * s, 14 * s, 10 * s], 0, 180, fill=W, width=width(s))),
    "cube_node": lambda d, s: (box(d, s, [2.5, 5, 10.5, 13]), line(d, s, [(2.5, 5), (5.5, 2.5), (13.5, 2.5), (13.5, 10.5), (10.5, 13)]), line(d, s, [(10.5, 5), (13.5, 2.5)])),
    "capsule_node": lambda d, s: box(d, s, [4.5, 1.5, 11.5, 14.5], False, 1.4, r=3.5),
    "torus_node": ICONS["toroidal_node"][1],
    "cylinder_node": lambda d, s: (disc(d, s, [3, 1.5, 13, 5.5], False), line(d, s, [(3, 3.5), (3, 12.5)]), line(d, s, [(13, 3.5), (13, 12.5)]), d.arc([3 * s, 10.5 * s, 13 * s, 14.5 * s], 0, 180, fill=W, width=width(s))),
    "tube_node": lambda d, s: (disc(d, s, [3, 1.5, 13, 5.5], False), disc(d, s, [6, 2.5, 10, 4.5], False, 1), line(d, s, [(3, 3.5), (3, 12.5)]), line(d, s, [(13, 3.5), (13, 12.5)]), d.arc([3 * s, 10.5 * s, 13 * s, 14.5 * s], 0, 180, fill=W, width=width(s))),
    "cone_node": lambda d, s: (line(d, s, [(3, 12.5), (8, 1.5), (13, 12.5)]), disc(d, s, [3, 10.5, 13, 14.5], False)),
    "ellipsoid_node": lambda d, s: disc(d, s, [1.5, 4, 14.5, 12], False, 1.4),
    "hemisphere_node": lambda d, s: (d.chord([2 * s, 4 * s, 14 * s, 16 * s], 180, 360, fill=W)),
    "spiral_node": lambda d, s: line(d, s, [(8, 8), (9, 7.5), (9.5, 9), (8, 10.5), (5.5, 10), (5, 7), (7.5, 4.5), (11, 5), (12.5, 8.5), (11, 12.5), (7, 13.5), (3, 11.5), (2, 7)], 1.3),
}
NODE_ALIASES = {
    "camera_node": "camera", "color_node": "gradient", "color_gradient_node": "gradient",
    "color_selector_node": "gradient", "light_point_node": "light1", "light_directional_node": "light1",
    "light_ambient_node": "light1", "light_spot_node": "light1", "shading_node": "light1", "sky_node": "sky",
    "ground_node": "ground", "primitive_node": "primitive1", "burst_node": "primitive1", "noise_node": "primitive1",
    "shape_node": "primitive2", "blend_node": "primitive2", "particle_node": "primitive2",
    "modifier_node": "primitive1", "transform_node": "primitive1", "simulation_node": "simulation",
    "volume_node": "primitive2", "scene_node": "render", "emitter_node": "emitter",
    "particles_emitter_node": "particle_emitter", "collider_node": "collider_red", "point_node": "forces",
    "vorticles_node": "forces", "line_node": "forces", "toroidal_node": "forces", "vector_field_node": "forces",
    "force_noise_node": "forces", "oscillator_node": "primitive2", "midi_keyboard_node": "primitive3",
    "midi_knob_node": "primitive3", "adsr_node": "primitive3", "cycle_node": "primitive2",
    "constant_node": "primitive2", "combine_node": "primitive2", "math_node": "primitive2",
    "time_shift_node": "primitive2", "import_node": "import", "render_node": "export",
    "export_vdb_node": "export", "export_particles_node": "export",
}
for name, fn in NODE_DRAWINGS.items():
    alias = NODE_ALIASES.get(name, "primitive1" if name in (
        "sphere_node", "cube_node", "capsule_node", "torus_node", "cylinder_node", "tube_node", "cone_node",
        "ellipsoid_node", "hemisphere_node", "spiral_node") else "primitive2")
    if name not in ICONS:
        icon(name, alias)(fn)
    icon(name + "_small", alias)(fn)
    icon(name + "_large", alias)(fn)
    DOUBLE_SIZE.add(name + "_large")


# The editor's own buttons: the header toggles of a node, the tree's
# selection dot and the graph section's tools.
def eye(d, s, open_):
    line(d, s, [(1.5, 8), (4, 5), (8, 3.8), (12, 5), (14.5, 8), (12, 11), (8, 12.2), (4, 11), (1.5, 8)], 1.2)
    if open_:
        disc(d, s, [6, 6, 10, 10])
    else:
        line(d, s, [(2.5, 13.5), (13.5, 2.5)], 1.2)


def power(d, s):
    d.arc([2.5 * s, 2.5 * s, 13.5 * s, 13.5 * s], 300, 600, fill=W, width=width(s, 1.5))
    line(d, s, [(8, 1.5), (8, 7.5)], 1.5)


def tree(d, s):
    box(d, s, [1.5, 1.5, 6.5, 5], True)
    line(d, s, [(4, 5), (4, 12.5), (8, 12.5)])
    line(d, s, [(4, 8), (8, 8)])
    box(d, s, [8.5, 6.5, 14.5, 9.5], True)
    box(d, s, [8.5, 11, 14.5, 14], True)


def target(d, s):
    disc(d, s, [3, 3, 13, 13], False)
    disc(d, s, [6.5, 6.5, 9.5, 9.5])
    for a, b in (((8, 0.5), (8, 3.5)), ((8, 12.5), (8, 15.5)), ((0.5, 8), (3.5, 8)), ((12.5, 8), (15.5, 8))):
        line(d, s, [a, b])


icon("camera_view_on", "accent")(lambda d, s: eye(d, s, True))
icon("camera_view_off", "dim")(lambda d, s: eye(d, s, False))
icon("node_on", "success")(power)
icon("node_off", "dim")(power)
icon("selected_dot", "dim")(lambda d, s: disc(d, s, [5, 5, 11, 11], False))
icon("selected_dot_active", "accent")(lambda d, s: disc(d, s, [5, 5, 11, 11]))
icon("graph_tree", "icon123")(tree)
icon("graph_tree_active", "accent")(tree)
icon("randomize", "icon123")(die)
icon("center_view", "icon123")(target)
icon("center_view_selection", "icon123")(lambda d, s: (target(d, s), box(d, s, [5.5, 5.5, 10.5, 10.5], False, 1)))
icon("default_zoom", "icon123")(lambda d, s: (disc(d, s, [2, 2, 11, 11], False, 1.4), line(d, s, [(10, 10), (14, 14)], 1.8), line(d, s, [(6.5, 4.5), (6.5, 8.5)], 1.2)))



# The clear button of the search boxes: a small cross.
icon("close_comment_small", "dim")(lambda d, s: (line(d, s, [(5, 5), (11, 11)], 1.4), line(d, s, [(11, 5), (5, 11)], 1.4)))

# The sections of the settings windows.
def gear(d, s):
    import math
    disc(d, s, [4.5, 4.5, 11.5, 11.5], False, 1.4)
    disc(d, s, [6.8, 6.8, 9.2, 9.2])
    for k in range(8):
        a = k * math.pi / 4
        line(d, s, [(8 + 3.6 * math.cos(a), 8 + 3.6 * math.sin(a)), (8 + 6.2 * math.cos(a), 8 + 6.2 * math.sin(a))], 1.8)


icon("settings_general", "settings")(gear)
icon("settings_viewport", "settings")(lambda d, s: (box(d, s, [1.5, 2.5, 14.5, 11], False, 1.2, 1), line(d, s, [(8, 11), (8, 13.5)], 1.2), line(d, s, [(4.5, 13.5), (11.5, 13.5)], 1.2)))
icon("settings_shortcuts", "settings")(lambda d, s: (box(d, s, [1, 4, 15, 12.5], False, 1.2, 1), [box(d, s, [x, 6, x + 1.6, 7.6], True) for x in (3, 5.8, 8.6, 11.4)], box(d, s, [4.5, 9.3, 11.5, 10.7], True)))
icon("settings_camera", "settings")(lambda d, s: ICONS["viewport_camera_menu"][1](d, s))
icon("settings_variables", "settings")(lambda d, s: (line(d, s, [(5.5, 2.5), (4, 3.5), (4, 7), (2.5, 8), (4, 9), (4, 12.5), (5.5, 13.5)], 1.3), line(d, s, [(10.5, 2.5), (12, 3.5), (12, 7), (13.5, 8), (12, 9), (12, 12.5), (10.5, 13.5)], 1.3), disc(d, s, [6.8, 6.8, 9.2, 9.2])))
icon("settings_renderer", "settings")(lambda d, s: (disc(d, s, [2, 2, 14, 14], False, 1.3), disc(d, s, [4.5, 4.5, 8, 8])))
icon("settings_notes", "settings")(lambda d, s: ICONS["notes"][1](d, s))
icon("settings_thumbnail", "settings")(lambda d, s: (box(d, s, [1.5, 2.5, 14.5, 13.5], False, 1.2, 1), poly(d, s, [(3, 12), (7, 7), (9.5, 10), (11, 8.5), (13, 12)]), disc(d, s, [10, 4.5, 12.5, 7])))


# The capture preview's tools: the crop marks and the render-settings sliders
# (their knobs filled while the panel shows).
@icon("camera_crop", "icon123")
def _(d, s):
    line(d, s, [(4.5, 1.5), (4.5, 11.5), (14.5, 11.5)], 1.4)
    line(d, s, [(1.5, 4.5), (11.5, 4.5), (11.5, 14.5)], 1.4)


def sliders(d, s, active):
    for y, x in ((3.5, 10.5), (8, 5.5), (12.5, 9)):
        line(d, s, [(1.5, y), (14.5, y)], 1.2)
        disc(d, s, [x - 1.8, y - 1.8, x + 1.8, y + 1.8], active, 1.2)
        if not active:
            d.ellipse([(x - 1.2) * s, (y - 1.2) * s, (x + 1.2) * s, (y + 1.2) * s], fill=(0, 0, 0, 0))


icon("viewport_settings", "icon123")(lambda d, s: sliders(d, s, False))
icon("viewport_settings_active", "icon123")(lambda d, s: sliders(d, s, True))



# The home screen: page tabs, links, category chips, card badges and the sort arrows.
def flame(d, s, x=0, y=0, k=1.0):
    poly(d, s, [(x + 8 * k, y + 1.5 * k), (x + 12.5 * k, y + 8 * k), (x + 12 * k, y + 11.5 * k), (x + 9.5 * k, y + 14 * k),
                (x + 6.5 * k, y + 14 * k), (x + 4 * k, y + 11.5 * k), (x + 3.5 * k, y + 8.5 * k), (x + 6 * k, y + 10 * k)])


def cloud(d, s, x=0, y=0, k=1.0):
    disc(d, s, [x + 2 * k, y + 7 * k, x + 8 * k, y + 13 * k])
    disc(d, s, [x + 5 * k, y + 3.5 * k, x + 12 * k, y + 10.5 * k])
    disc(d, s, [x + 9 * k, y + 7 * k, x + 15 * k, y + 13 * k])
    box(d, s, [x + 5 * k, y + 9 * k, x + 12 * k, y + 13 * k], True)


def memory_chip(d, s, filled):
    box(d, s, [3, 3, 13, 13], filled, 1.2, 1)
    for v in (5.5, 8, 10.5):
        line(d, s, [(v, 1), (v, 3)], 1)
        line(d, s, [(v, 13), (v, 15)], 1)


icon("nav_tab_home", "icon123")(lambda d, s: (line(d, s, [(2, 8), (8, 2.5), (14, 8)], 1.5), box(d, s, [4, 7.5, 12, 14], False, 1.3), box(d, s, [7, 10, 9, 14], True)))
icon("nav_tab_learn", "icon123")(lambda d, s: (poly(d, s, [(1, 6), (8, 2.5), (15, 6), (8, 9.5)]), line(d, s, [(4, 7.5), (4, 11), (8, 13), (12, 11), (12, 7.5)], 1.3), line(d, s, [(14, 6.5), (14, 11)], 1)))
icon("nav_tab_presets", "icon123")(lambda d, s: [box(d, s, [x, y, x + 5, y + 5], False, 1.2, 1) for x in (2, 9) for y in (2, 9)])
icon("nav_tab_files", "icon123")(lambda d, s: (poly(d, s, [(1.5, 3), (6, 3), (7.5, 4.5), (14.5, 4.5), (14.5, 6), (1.5, 6)]), box(d, s, [1.5, 5.5, 14.5, 13.5], False, 1.3, 1)))
icon("nav_tab_discord_community", "icon123")(lambda d, s: (box(d, s, [1.5, 2.5, 14.5, 11], False, 1.3, 2), poly(d, s, [(4, 10.5), (4, 14), (7.5, 10.5)]), disc(d, s, [4.5, 6, 6.5, 8]), disc(d, s, [9.5, 6, 11.5, 8])))
icon("nav_tab_forums", "icon123")(lambda d, s: (box(d, s, [1, 2, 10, 8.5], False, 1.2, 1.5), box(d, s, [6, 7, 15, 13], False, 1.2, 1.5), poly(d, s, [(12, 12.5), (13, 15), (9.5, 12.5)])))
icon("btn_field_eternal_link", "dim")(lambda d, s: (line(d, s, [(6, 3.5), (3.5, 3.5), (3.5, 12.5), (12.5, 12.5), (12.5, 10)], 1.2), line(d, s, [(7.5, 8.5), (13, 3)], 1.2), line(d, s, [(9, 3), (13, 3), (13, 7)], 1.2)))
icon("external_link_small", "dim")(lambda d, s: ICONS["btn_field_eternal_link"][1](d, s))
icon("btn_field_plus", "icon123")(lambda d, s: (line(d, s, [(8, 3), (8, 13)], 1.8), line(d, s, [(3, 8), (13, 8)], 1.8)))
icon("socials_facebook", "icon123")(lambda d, s: (line(d, s, [(11, 2.5), (9, 2.5), (7.5, 4), (7.5, 14)], 1.8), line(d, s, [(5, 7.5), (11, 7.5)], 1.6)))
icon("socials_youtube", "icon123")(lambda d, s: (box(d, s, [1, 3.5, 15, 12.5], True, 1, 2.5), d.polygon([(x * s, y * s) for x, y in [(6.5, 5.5), (6.5, 10.5), (10.5, 8)]], fill=(0, 0, 0, 0))))
icon("socials_linkedin", "icon123")(lambda d, s: (box(d, s, [2.5, 6.5, 4.5, 13.5], True), disc(d, s, [2.3, 2.3, 4.7, 4.7]), line(d, s, [(7.5, 6.5), (7.5, 13.5)], 1.8), line(d, s, [(7.5, 9), (9.5, 6.8), (12.5, 7.5), (12.5, 13.5)], 1.8)))
icon("twitterx", "icon123")(lambda d, s: (line(d, s, [(3, 2.5), (13, 13.5)], 1.8), line(d, s, [(13, 2.5), (3, 13.5)], 1.1)))
icon("home_screen_all", "icon123")(lambda d, s: [disc(d, s, [x, y, x + 4, y + 4]) for x in (3, 9) for y in (3, 9)])
icon("home_screen_fire", "icon123")(lambda d, s: flame(d, s))
icon("home_screen_smoke", "icon123")(lambda d, s: cloud(d, s))
icon("home_screen_fire_smoke", "icon123")(lambda d, s: (cloud(d, s, 3, 2, 0.8), flame(d, s, -1, 4, 0.75)))
icon("home_screen_explosion", "icon123")(lambda d, s: poly(d, s, [(8, 1), (9.5, 5.5), (14, 3.5), (11, 7.5), (15, 9.5), (10.5, 10), (11.5, 15), (8, 11.5), (4.5, 15), (5.5, 10), (1, 9.5), (5, 7.5), (2, 3.5), (6.5, 5.5)]))
icon("home_screen_magic", "icon123")(lambda d, s: (line(d, s, [(2, 14), (10, 6)], 1.6), poly(d, s, [(12, 1), (12.8, 3.2), (15, 4), (12.8, 4.8), (12, 7), (11.2, 4.8), (9, 4), (11.2, 3.2)]), disc(d, s, [4, 3, 5.5, 4.5]), disc(d, s, [13, 10, 14.5, 11.5])))
icon("home_screen_particles", "icon123")(lambda d, s: [disc(d, s, [x - r, y - r, x + r, y + r]) for x, y, r in ((4, 4, 1.5), (11, 3, 1), (8, 8, 2), (3, 12, 1), (12.5, 11.5, 1.7), (13, 7, 0.8), (7, 13.5, 0.9))])
icon("home_screen_8gb", "icon123")(lambda d, s: memory_chip(d, s, False))
icon("home_screen_24gb", "accent")(lambda d, s: memory_chip(d, s, True))
icon("home_screen_play", "icon123")(lambda d, s: (disc(d, s, [1.5, 1.5, 14.5, 14.5], False, 1.3), poly(d, s, [(6.5, 5), (6.5, 11), (11.5, 8)])))
icon("tutorial", "icon123")(lambda d, s: (line(d, s, [(8, 4), (8, 14)], 1.2), line(d, s, [(8, 4), (5, 2.5), (1.5, 2.5), (1.5, 12.5), (5, 12.5), (8, 14)], 1.3), line(d, s, [(8, 4), (11, 2.5), (14.5, 2.5), (14.5, 12.5), (11, 12.5), (8, 14)], 1.3)))
icon("sort_arrow_big_descending", "icon123")(lambda d, s: (line(d, s, [(4.5, 2), (4.5, 13.5)], 1.4), line(d, s, [(1.5, 10.5), (4.5, 13.5), (7.5, 10.5)], 1.4), line(d, s, [(9.5, 3), (15, 3)], 1.4), line(d, s, [(9.5, 7), (13.5, 7)], 1.4), line(d, s, [(9.5, 11), (12, 11)], 1.4)))
icon("sort_arrow_big_ascending", "icon123")(lambda d, s: (line(d, s, [(4.5, 2.5), (4.5, 14)], 1.4), line(d, s, [(1.5, 5.5), (4.5, 2.5), (7.5, 5.5)], 1.4), line(d, s, [(9.5, 3), (12, 3)], 1.4), line(d, s, [(9.5, 7), (13.5, 7)], 1.4), line(d, s, [(9.5, 11), (15, 11)], 1.4)))


def draw(fn, scale, name=""):
    size = 16 if scale == 100 else 40
    if name in DOUBLE_SIZE:
        size *= 2
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    fn(ImageDraw.Draw(img), size / 16.0)
    return img


# The add-node menu's category icons that stand for a family of node kinds,
# the colour category, and the browse button of path fields (a folder).
def emitter_group(d, s):
    ICONS["emitter_node"][1](d, s)
    for x, y in ((12.5, 2.5), (14.5, 5.5)):
        disc(d, s, [x - 1.1, y - 1.1, x + 1.1, y + 1.1])


def force_arrows(d, s):
    for y in (4, 8, 12):
        line(d, s, [(1.5, y), (12, y)], 1.3)
        poly(d, s, [(11, y - 2.2), (15, y), (11, y + 2.2)])


def export_group(d, s):
    box(d, s, [1.5, 4, 9.5, 14], False)
    line(d, s, [(5.5, 9), (14.5, 9)], 1.5)
    line(d, s, [(11.5, 6), (14.5, 9), (11.5, 12)], 1.5)


def colour_swatches(d, s):
    disc(d, s, [1.5, 1.5, 8.5, 8.5])
    disc(d, s, [7.5, 1.5, 14.5, 8.5], False)
    disc(d, s, [4.5, 7.5, 11.5, 14.5])


def folder(d, s):
    poly(d, s, [(1.5, 3), (6, 3), (7.5, 4.8), (14.5, 4.8), (14.5, 13.5), (1.5, 13.5)])
    d.rectangle([2.7 * s, 6.5 * s, 13.3 * s, 12.3 * s], fill=(0, 0, 0, 0))
    line(d, s, [(1.5, 6.2), (14.5, 6.2)], 1.2)


icon("emitter_node_group", "emitter")(emitter_group)
icon("force_node_small", "forces")(force_arrows)
icon("light_node_small", "light1")(light_bulb)
icon("export_node_group", "export")(export_group)
icon("color", "gradient")(colour_swatches)
icon("open_finder", "icon123")(folder)


def film_strip(d, s):
    box(d, s, [2, 2, 14, 14], False, r=1)
    for y in (4.5, 8, 11.5):
        box(d, s, [3.3, y - 0.8, 4.9, y + 0.8], True)
        box(d, s, [11.1, y - 0.8, 12.7, y + 0.8], True)
    poly(d, s, [(6.5, 5.5), (10, 8), (6.5, 10.5)])


icon("animation_node_small", "import")(film_strip)


# The graph's context menu: the selection by links and by kind, and the
# comment editor's submit button.
def node_box(d, s, x, y, filled):
    box(d, s, [x, y, x + 5, y + 4], filled, 1.1, 0.8)


def select_upstream(d, s):
    node_box(d, s, 1.5, 2, True)
    node_box(d, s, 1.5, 10, True)
    node_box(d, s, 9.5, 6, False)
    line(d, s, [(6.5, 4), (8, 4), (8, 8), (9.5, 8)], 1.1)
    line(d, s, [(6.5, 12), (8, 12), (8, 8)], 1.1)


icon("select_upstream", "icon123")(select_upstream)
icon("select_downstream", "icon123")(lambda d, s: (
    node_box(d, s, 1.5, 6, False), node_box(d, s, 9.5, 2, True), node_box(d, s, 9.5, 10, True),
    line(d, s, [(6.5, 8), (8, 8), (8, 4), (9.5, 4)], 1.1), line(d, s, [(8, 8), (8, 12), (9.5, 12)], 1.1)))
icon("select_multiple", "icon123")(lambda d, s: (
    box(d, s, [1.5, 1.5, 9.5, 7.5], True, r=1), box(d, s, [6.5, 8.5, 14.5, 14.5], True, r=1),
    box(d, s, [4, 5, 12, 11], False, 1.1, 1)))
icon("check_comment", "icon123")(lambda d, s: line(d, s, [(3, 8.5), (6.5, 12), (13, 4.5)], 2.2))


# The parameter panels' randomisation list and multiple selection: the
# header's die, the empty list's picture, the row's re-roll, the export of the
# selected nodes and the keyframe state that differs between them.
def die_corner(d, s):
    box(d, s, [1.5, 4.5, 11.5, 14.5], False, 1.2, 1.8)
    for x, y in ((4.3, 7.3), (6.5, 9.5), (8.7, 11.7)):
        disc(d, s, [x - 0.9, y - 0.9, x + 0.9, y + 0.9])
    poly(d, s, [(13, 0.8), (13.7, 2.3), (15.2, 3), (13.7, 3.7), (13, 5.2), (12.3, 3.7), (10.8, 3), (12.3, 2.3)])


icon("node_header_random", "icon123")(die_corner)
icon("empty_random", "dim")(lambda d, s: (
    box(d, s, [2, 2, 14, 14], False, 1.1, 2), [disc(d, s, [x - 1, y - 1, x + 1, y + 1], False, 0.9)
                                                 for x, y in ((5, 5), (11, 5), (8, 8), (5, 11), (11, 11))]))


def refresh_arrows(d, s):
    d.arc([2.5 * s, 2.5 * s, 13.5 * s, 13.5 * s], 200, 340, fill=W, width=width(s, 1.4))
    d.arc([2.5 * s, 2.5 * s, 13.5 * s, 13.5 * s], 20, 160, fill=W, width=width(s, 1.4))
    poly(d, s, [(11.5, 1.5), (14.5, 5.5), (10, 6)])
    poly(d, s, [(4.5, 14.5), (1.5, 10.5), (6, 10)])


icon("param_update", "icon123")(refresh_arrows)
icon("export_all", "icon123")(lambda d, s: (
    box(d, s, [1.5, 5.5, 8.5, 14.5], False, 1.1), line(d, s, [(3.5, 5.5), (3.5, 3.5), (10.5, 3.5), (10.5, 8)], 1.1),
    line(d, s, [(6, 10), (14.5, 10)], 1.4), line(d, s, [(11.5, 7), (14.5, 10), (11.5, 13)], 1.4)))
icon("keyframe_multi", "icon123")(lambda d, s: (diamond(d, s, c=5.5, r=4.5), diamond(d, s, c=10.5, r=4.5, filled=False,
                                                                                    w=1.2)))


# The range slider's two handles: half-pills facing each other.
icon("range_handle_left", "text")(lambda d, s: (
    d.chord([4 * s, 2 * s, 14 * s, 14 * s], 90, 270, fill=W), box(d, s, [8.5, 2, 11, 14], True)))
icon("range_handle_right", "text")(lambda d, s: (
    d.chord([2 * s, 2 * s, 12 * s, 14 * s], 270, 450, fill=W), box(d, s, [5, 2, 7.5, 14], True)))


# The export preview's transport: start and end, a frame back and on, and the
# frame skipping of realtime playback.
icon("timeline_start", "icon123")(lambda d, s: (box(d, s, [2.5, 3, 4.5, 13], True), tri(d, s, [(13.5, 3), (5.5, 8), (13.5, 13)])))
icon("timeline_end", "icon123")(lambda d, s: (box(d, s, [11.5, 3, 13.5, 13], True), tri(d, s, [(2.5, 3), (10.5, 8), (2.5, 13)])))
icon("timeline_backward", "icon123")(lambda d, s: (tri(d, s, [(10, 4), (4, 8), (10, 12)]), box(d, s, [11, 4, 13, 12], True)))
icon("timeline_forward", "icon123")(lambda d, s: (tri(d, s, [(6, 4), (12, 8), (6, 12)]), box(d, s, [3, 4, 5, 12], True)))


def skip_frames(d, s):
    for x in (1.5, 6.5, 11.5):
        box(d, s, [x, 9, x + 3, 13.5], x != 6.5, 1, 0.5)
    d.arc([3 * s, 3 * s, 13 * s, 13 * s], 200, 340, fill=W, width=width(s, 1.3))
    poly(d, s, [(10.5, 3.2), (14, 5.8), (10, 7)])


icon("timeline_skip_frames", "icon123")(skip_frames)
icon("timeline_skip_frames_active", "accent")(skip_frames)


# The pictures of the empty previews (twice an icon's size): an image to
# export, a camera's frame, and a robot with nothing to do.
def empty_export_view(d, s):
    box(d, s, [1.5, 2.5, 11.5, 12.5], False, 0.8, 1)
    poly(d, s, [(2.5, 11.5), (5.5, 7.5), (7.5, 10), (8.5, 9), (10.5, 11.5)])
    disc(d, s, [7.8, 4.2, 9.8, 6.2])
    line(d, s, [(9, 9), (14.5, 14.5)], 0.9)
    line(d, s, [(11, 14.5), (14.5, 14.5), (14.5, 11)], 0.9)


def empty_capture_view(d, s):
    for (x, y), (dx, dy) in (((1.5, 2.5), (1, 1)), ((14.5, 2.5), (-1, 1)), ((1.5, 13.5), (1, -1)),
                             ((14.5, 13.5), (-1, -1))):
        line(d, s, [(x, y + 2.5 * dy), (x, y), (x + 2.5 * dx, y)], 0.8)
    box(d, s, [4, 6, 10.5, 10.5], False, 0.8, 0.8)
    poly(d, s, [(10.5, 7.2), (12.5, 6), (12.5, 10.5), (10.5, 9.3)])
    disc(d, s, [5, 4.2, 6.8, 6], False, 0.7)
    disc(d, s, [7.3, 4.2, 9.1, 6], False, 0.7)


def poor_robot(d, s):
    line(d, s, [(8, 3.5), (8, 1.8)], 0.8)
    disc(d, s, [7.3, 0.8, 8.7, 2.2])
    box(d, s, [3.5, 3.5, 12.5, 10], False, 0.8, 1.2)
    for x in (6, 10):
        disc(d, s, [x - 0.9, 5.4, x + 0.9, 7.2])
    d.arc([5.8 * s, 7.9 * s, 10.2 * s, 11 * s], 200, 340, fill=W, width=width(s, 0.8))
    line(d, s, [(3.5, 6.5), (2, 6.5)], 0.8)
    line(d, s, [(12.5, 6.5), (14, 6.5)], 0.8)
    box(d, s, [5, 11, 11, 14.5], False, 0.8, 0.8)
    line(d, s, [(6.5, 14.5), (6.5, 15.5)], 0.8)
    line(d, s, [(9.5, 14.5), (9.5, 15.5)], 0.8)


@icon("subtract", "icon123")
def _(d, s):
    line(d, s, [(3, 8), (13, 8)], 1.8)


@icon("add_static", "icon123")
def _(d, s):
    line(d, s, [(3, 8), (13, 8)], 1.8)
    line(d, s, [(8, 3), (8, 13)], 1.8)


@icon("parent", "icon123")
def _(d, s):
    # A node below, its parent above, and the link going up to it.
    box(d, s, [4.5, 1.5, 11.5, 5.5], False, 1.0, 1.0)
    box(d, s, [4.5, 10.5, 11.5, 14.5], False, 1.0, 1.0)
    line(d, s, [(8, 10.5), (8, 6.5)], 1.0)
    poly(d, s, [(5.8, 8.4), (8, 5.9), (10.2, 8.4)])


for name, fn in (("empty_export_view", empty_export_view), ("empty_capture_view", empty_capture_view),
                 ("poor_robot", poor_robot)):
    icon(name, "dim")(fn)
    DOUBLE_SIZE.add(name)


def main(out):
    os.makedirs(out, exist_ok=True)
    files = []
    for name, (alias, fn) in sorted(ICONS.items()):
        for scale in (100, 250):
            file = f"{name}.{alias}.{scale}.png"
            draw(fn, scale, name).save(os.path.join(out, file), optimize=True)
            files.append(file)
    # The placeholder: a filled square the widgets tint pink.
    ph = Image.new("RGBA", (16, 16), (255, 255, 255, 255))
    ph.save(os.path.join(out, "kui_placeholder.png"), optimize=True)
    with open(os.path.join(out, "files.cmake"), "w") as f:
        f.write("# Written by kui/gen_icons.py: the built-in icon files.\nset(kui_icon_files\n")
        for file in files + ["aliases.txt"]:
            f.write(f"  {file}\n")
        f.write(")\n")


if __name__ == "__main__":
    main(sys.argv[1])
