#!/usr/bin/env python3
"""Turns the node kinds' parameter tables (data/node_parameters.json) into C++.

For every kind, two files under OUT/cindrova2/nodes/tables/:
  <Record>_parameters.inc   the descriptor initialisers, in table order, for
                            `static graph::Parameter_Info params[] = { #include ... };`
  <Record>_info.inc         the kind's texts and flags as a nodes::tables::Kind_Text,
                            and its static pins' texts as nodes::tables::Pin_Text arrays.
The enumeration types named by the defaults must be declared before the include.

usage: gen_parameter_tables.py JSON OUT_DIR
"""
import json
import os
import sys

CLAMP = {"None": "Soft", "Min_Max": "Clamp_Both", "Max": "Clamp_Max", "Min": "Clamp_Min"}
FLAGS = {"Enum_Buttons": 1, "Integer_Steppers": 2}
# Package names of the tables mapped onto the C++ namespaces that hold them.
NAMESPACE = {"graph.Curve_Interpolation": "curve::Curve_Interpolation"}


def cstr(text):
    if text is None:
        return '""'
    out = ['"']
    for ch in text:
        if ch == '\\':
            out.append('\\\\')
        elif ch == '"':
            out.append('\\"')
        elif ch == '\n':
            out.append('\\n')
        elif ch == '\t':
            out.append('\\t')
        else:
            out.append(ch)
    out.append('"')
    return ''.join(out)


def num(v):
    if isinstance(v, bool):
        return 'true' if v else 'false'
    r = repr(float(v))
    return r if ('e' in r or '.' in r or 'inf' in r or 'nan' in r) else r + '.0'


def cpp_type(t):
    if t in NAMESPACE:
        return NAMESPACE[t]
    return t.replace('.', '::')


def default_expr(t, v):
    if t == 'bool':
        return 'graph::default_of(bool(%s))' % num(bool(v))
    if t == 'f64':
        return 'graph::default_of(double(%s))' % num(v)
    if t == 'string':
        return 'graph::default_string(%s)' % cstr(v)
    if t == 'graph.Integer':
        return 'graph::default_of(graph::Integer(%s))' % num(v)
    if t.startswith('['):
        n = int(t[1:t.index(']')])
        elem = t[t.index(']') + 1:]
        assert isinstance(v, list) and len(v) == n, (t, v)
        if elem == 'bool':
            items = ', '.join(num(bool(x)) for x in v)
            return 'graph::default_of(std::array<bool, %d>{%s})' % (n, items)
        if elem == 'f64':
            return 'graph::default_of(std::array<double, %d>{%s})' % (n, ', '.join(num(x) for x in v))
        if elem == 'graph.Integer':
            items = ', '.join('graph::Integer(%s)' % num(x) for x in v)
            return 'graph::default_of(std::array<graph::Integer, %d>{%s})' % (n, items)
        raise SystemExit('unknown array type ' + t)
    if t in ('graph.Color_Rgb', 'graph.Color_Rgba', 'graph.Color_Rgb_Gradient', 'graph.Color_Rgba_Gradient',
             'graph.Min_Max_Int', 'graph.Min_Max_Float'):
        return 'graph::default_of(%s{{%s}})' % (cpp_type(t), ', '.join(num(x) for x in v))
    if t == 'graph.Image_Dimensions':
        return 'graph::default_of(graph::Image_Dimensions{{graph::Integer(%s), graph::Integer(%s)}})' % (
            num(v[0]), num(v[1]))
    # An enumeration: the default is the value's name.
    return 'graph::default_of(%s::%s)' % (cpp_type(t), v)


def parameter(p):
    flags = 0
    for f in p.get('flags') or []:
        flags |= FLAGS[f]
    return ('nodes::tables::param(%s, %s, %s, %s, %s, %s, graph::Parameter_Bounds_Clamp::%s, %s, %d, %s, %s),'
            % (cstr(p['key']), cstr(p.get('label') or ''), cstr(p.get('unit') or ''), num(p['min']), num(p['max']),
               num(p.get('exponent') or 0), CLAMP[p['clamp']], num(bool(p['not_animatable'])), flags,
               default_expr(p['type'], p['default']), cstr(p.get('description'))))


def record_name(kind):
    return kind['data_record'].split('.')[-1]


def info_file(kind):
    rec = record_name(kind)
    n = kind['node_info']
    lines = ['// Generated from data/node_parameters.json; do not edit.']
    tabs = n['tabs']
    lines.append('static const std::string_view %s_tabs[] = {%s};' % (rec, ', '.join(cstr(t) for t in tabs) or '""'))
    exts = n['import_file_ext']
    lines.append('static const std::string_view %s_import_file_ext[] = {%s};' % (
        rec, ', '.join(cstr(t) for t in exts) or '""'))
    tab_desc = n['tab_descriptions']
    lines.append('static const nodes::tables::Tab_Description %s_tab_descriptions[] = {%s};' % (
        rec, ', '.join('{%s, %s}' % (cstr(k), cstr(v)) for k, v in tab_desc.items()) or '{"", ""}'))
    for side in ('input', 'output'):
        pins = n['pins'][side]['pins']
        items = []
        for pin in pins:
            comp = pin.get('compatible') or []
            assert len(comp) <= 16, pin
            items.append('{%s, %s, %s, {%s}, %d}' % (cstr(pin['label']), cstr(pin.get('description') or ''),
                                                    num(bool(pin.get('singleton'))),
                                                    ', '.join(cstr(c) for c in comp), len(comp)))
        lines.append('static const nodes::tables::Pin_Text %s_%s_pins[] = {%s};' % (
            rec, side, ', '.join(items) or '{"", "", false, {}, 0}'))
        lines.append('static constexpr size_t %s_%s_pin_count = %d;' % (rec, side, len(pins)))
    lines.append('static const nodes::tables::Kind_Text %s_text = {%s, %s, %s, std::span<const std::string_view>(%s_tabs, %d), '
                 'std::span<const nodes::tables::Tab_Description>(%s_tab_descriptions, %d), %d, %s, %s, %s, '
                 'std::span<const std::string_view>(%s_import_file_ext, %d), %d};' % (
                     rec, cstr(kind['label']), cstr(n.get('description') or ''), cstr(n.get('known_issues') or ''),
                     rec, len(tabs), rec, len(tab_desc), n['max_instances'], num(bool(n['unique'])),
                     num(bool(n['toggleable'])), num(bool(n['exporter'])), rec, len(exts),
                     len(kind['parameters'])))
    return '\n'.join(lines) + '\n'


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main(argv):
    src, out = argv[1], argv[2]
    with open(src, encoding='utf-8') as f:
        data = json.load(f)
    folder = os.path.join(out, 'cindrova2', 'nodes', 'tables')
    os.makedirs(folder, exist_ok=True)
    for kind in data['kinds']:
        rec = record_name(kind)
        body = ['// Generated from data/node_parameters.json; do not edit.']
        body += [parameter(p) for p in kind['parameters']]
        write_if_changed(os.path.join(folder, rec + '_parameters.inc'), '\n'.join(body) + '\n')
        write_if_changed(os.path.join(folder, rec + '_info.inc'), info_file(kind))
    write_if_changed(os.path.join(folder, 'stamp'), 'ok\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
