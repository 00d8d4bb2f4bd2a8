#include "cindrova2/nodes/node_tables.h"

#include <deque>
#include <map>
#include <vector>

namespace nodes::tables {

namespace {

struct Made_Pins {
    std::vector<graph::Pin_Info> pins;
    std::vector<const Pin_Text*> texts;
    std::vector<std::vector<graph::Type_Id>> types;
};

// Pins made from the tables; they live as long as the program.
std::deque<Made_Pins>& made_pins() {
    static std::deque<Made_Pins> all;
    return all;
}

}  // namespace

std::span<graph::Pin_Info> make_pins(std::span<const Pin_Text> texts) {
    Made_Pins& made = made_pins().emplace_back();
    made.pins.resize(texts.size());
    made.types.resize(texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
        made.pins[i].base.label = texts[i].label;
        made.pins[i].base.description = texts[i].description;
        made.pins[i].base.singleton = texts[i].singleton;
        made.texts.push_back(&texts[i]);
    }
    return made.pins;
}

void resolve_compatible_types(graph::Registry* registry) {
    std::map<std::string_view, graph::Type_Id> by_label;
    for (graph::Type_Id type : registry->kinds_in_order) {
        by_label[registry->node_traits.at(type).info->label] = type;
    }
    for (Made_Pins& made : made_pins()) {
        for (size_t i = 0; i < made.pins.size(); i++) {
            const Pin_Text& text = *made.texts[i];
            std::vector<graph::Type_Id>& types = made.types[i];
            types.clear();
            for (size_t c = 0; c < text.compatible_count; c++) {
                auto found = by_label.find(text.compatible[c]);
                if (found != by_label.end()) types.push_back(found->second);
            }
            made.pins[i].base.compatible_types = types;
        }
    }
}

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

namespace nodes {

namespace {

struct Made_Kind {
    std::span<graph::Pin_Info> inputs;
    std::span<graph::Pin_Info> outputs;
    // One information record (and descriptor copy) per registration; they
    // live for the run, as the registries' callbacks read them.
    std::deque<graph::Node_Info> infos;
    std::deque<std::vector<graph::Parameter_Info>> parameters;
};

}  // namespace

bool register_table_kind(graph::Registry* registry, const Table_Kind& kind) {
    if (!registry || !kind.type || !kind.text) return false;
    if (registry->node_traits.count(kind.type)) return true;
    static std::map<graph::Type_Id, Made_Kind> made;
    auto [at, first] = made.try_emplace(kind.type);
    Made_Kind& m = at->second;
    if (first) {
        m.inputs = tables::make_pins(kind.input_pins);
        m.outputs = tables::make_pins(kind.output_pins);
    }
    std::vector<graph::Parameter_Info>& parameters =
        m.parameters.emplace_back(kind.parameters.begin(), kind.parameters.end());
    graph::Node_Info& info = m.infos.emplace_back();
    info.base = tables::info_base(*kind.text);
    info.base.vtable = kind.vtable;
    info.parameters = parameters;
    info.input_pins = m.inputs;
    info.output_pins = m.outputs;
    const bool ok = graph::registry_add_node(registry, kind.type, &info);
    tables::resolve_compatible_types(registry);
    return ok;
}

}  // namespace nodes
