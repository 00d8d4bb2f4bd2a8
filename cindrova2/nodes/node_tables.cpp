#include "cindrova2/nodes/node_tables.h"

namespace nodes::tables {

graph::Parameter_Info param(std::string_view key, std::string_view label, std::string_view unit, double min, double max,
                            double exponent, graph::Parameter_Bounds_Clamp clamp, bool not_animatable,
                            graph::u8 flags, graph::Parameter_Default_Value def, std::string_view description) {
    graph::Parameter_Info p;
    p.key = key;
    p.label = label;
    p.description = description;
    p.unit = unit;
    p.no_override = not_animatable;
    p.min = min;
    p.max = max;
    p.bounds_clamp = clamp;
    p.exponent = exponent;
    p.flags = flags;
    p.default_value = def;
    return p;
}

graph::Node_Info_Base info_base(const Kind_Text& text) {
    graph::Node_Info_Base base;
    base.label = text.label;
    base.description = text.description;
    base.known_issues = text.known_issues;
    base.tabs = text.tabs;
    for (const Tab_Description& d : text.tab_descriptions) base.tab_descriptions[d.tab] = d.text;
    base.max_instances = text.max_instances;
    base.unique = text.unique;
    base.toggleable = text.toggleable;
    base.exporter = text.exporter;
    base.import_file_ext = text.import_file_ext;
    return base;
}

}  // namespace nodes::tables
