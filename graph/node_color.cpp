// The colour kinds: "Color: Gradient", "Color Selector" and "Color: Constant".
#include <cstring>

#include "base/hash.h"
#include "base/log.h"
#include "graph/kinds_internal.h"
#include "graph/modulation.h"
#include "graph/node_colors.h"
#include "kse/kse.h"

namespace graph {

using namespace kinds_detail;

namespace {

Node_Color_Gradient* gradient_node(Node* node) { return node_data<Node_Color_Gradient>(node); }

// The concrete pins behind the links of a node's first output.
std::vector<Pin*> output_targets(Node* node) {
    if (node->outputs.empty()) return {};
    return flatten_pin_links(node->outputs[0]->base.raw_links);
}

// The id whose parameter pin in the node is the pin, or -1.
i64 parameter_of_pin(Node* node, Pin* pin) {
    for (auto& [id, p] : node->parameter_pins)
        if (&p->base == pin) return id;
    return -1;
}

template <class T> std::vector<u8> bytes_of(std::span<const T> values) {
    std::vector<u8> bytes(values.size_bytes());
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// "Color: Gradient"

void node_color_gradient_get_parameters(Node* node, std::string_view, std::vector<std::string>* result) {
    gradient_node(node);
    result->emplace_back("color_gradient.color_space");
    result->emplace_back("#color_gradient");
}

void node_color_gradient_delete(Node* node) {
    color_gradient::delete_color_gradient(gradient_node(node)->color_gradient);
    defaults(node).delete_(node);
}

void node_color_gradient_write_data(Node* node, kse::Writer* writer) {
    Node_Color_Gradient* g = gradient_node(node);
    defaults(node).write_data(node, writer);
    kse::write_string(*writer, "color_gradient");
    color_gradient::write_color_gradient(*writer, g->color_gradient);
}

void node_color_gradient_read_data(Node* node, kse::Reader* reader, kse::Object* object) {
    Node_Color_Gradient* g = gradient_node(node);
    defaults(node).read_data(node, reader, object);
    const i64 level = object ? object->level : reader->level;
    for (;;) {
        if (!kse::skip_to_level(*reader, level)) return;
        kse::Value name = kse::read_value(*reader);
        // An End name ends the object; a name that is no String means the
        // object is malformed, and nothing after it can be trusted.
        if (!name.is(kse::Value_Kind::String)) return;
        kse::Value value = kse::read_value(*reader);
        if (value.is_end() || value.is_error()) return;
        if (name.as_string() != "color_gradient") continue;
        if (!value.is(kse::Value_Kind::Object)) {
            log_warn("color gradient node: \"color_gradient\" holds a %s, not an Object; skipped", kse::kind_name(value.kind));
            continue;
        }
        g->color_gradient.keys.clear();
        color_gradient::load_color_gradient(*reader, value.level, g->color_gradient);
    }
}

void node_color_gradient_write_metadata(Node* node, Metadata_Handler* handler) {
    Node_Color_Gradient* g = gradient_node(node);
    std::pmr::vector<f64> positions = color_gradient::get_positions(g->color_gradient);
    std::pmr::vector<color_gradient::Color> colors = color_gradient::get_colors(g->color_gradient);
    add_metadata_entry(handler, "key_positions", bytes_of(std::span<const f64>(positions.data(), positions.size())));
    add_metadata_entry(handler, "key_colors",
                       bytes_of(std::span<const color_gradient::Color>(colors.data(), colors.size())));
}

void node_color_gradient_read_metadata(Node* node, Metadata_Handler* handler) {
    Node_Color_Gradient* g = gradient_node(node);
    g->color_gradient.keys.clear();
    if (!handler->entries) return;
    for (const Metadata_Entry& entry : *handler->entries) {
        const std::vector<u8>* bytes = std::get_if<std::vector<u8>>(&entry.value);
        if (!bytes) continue;
        if (entry.key == "key_colors") {
            std::vector<color_gradient::Color> colors(bytes->size() / 32);
            if (!colors.empty()) std::memcpy(colors.data(), bytes->data(), colors.size() * 32);
            color_gradient::set_colors(g->color_gradient, colors);
        } else if (entry.key == "key_positions") {
            std::vector<f64> positions(bytes->size() / 8);
            if (!positions.empty()) std::memcpy(positions.data(), bytes->data(), positions.size() * 8);
            color_gradient::set_positions(g->color_gradient, positions);
        }
    }
}

u64 color_gradient_table_hash(const color_gradient::Color_Gradient& gradient) {
    u8 space = u8(gradient.color_space);
    u64 h = base::fnv1_64(&space, 1);
    for (const color_gradient::Key& k : gradient.keys) {
        f64 raw[5] = {k.color[0], k.color[1], k.color[2], k.color[3], k.position};
        h = base::fnv1_64(raw, sizeof raw, h);
    }
    return h;
}

bool update_color_gradient_table(Node_Color_Gradient* node) {
    u64 h = color_gradient_table_hash(node->color_gradient);
    if (h == node->cached_hash) return false;
    std::array<color_gradient::Color, COLOR_GRADIENT_TABLE_SIZE> colors;
    color_gradient::sample_colors(node->color_gradient, colors);
    for (size_t i = 0; i < colors.size(); i++) node->cached_colors[i] = colors[i];
    node->cached_hash = h;
    return true;
}

Node_Info node_color_gradient_info(Registry*) {
    Parameter_Info parameters[] = {
        param("color_gradient.color_space", "Interpolation color space", "", 0, 0, 1, Parameter_Bounds_Clamp::Soft,
              default_of(color_gradient::Color_Space::RGB),
              "Selects the color space to be used for interpolation of each step in the color gradient."),
    };
    Pin_Info outputs[] = {pin("Color", "")};
    Node_Info info;
    info.base.label = "Color: Gradient";
    info.base.description =
        "Represents a color gradient. This gradient can be used to color fire, smoke, particles and more. Often mapped to "
        "temperature, density, or lifetime.";
    info.parameters = parameters;
    info.output_pins = outputs;
    Node_Vtable& v = info.base.vtable;
    v.delete_ = &node_color_gradient_delete;
    v.get_parameters = &node_color_gradient_get_parameters;
    v.read_data = &node_color_gradient_read_data;
    v.write_data = &node_color_gradient_write_data;
    v.read_metadata = &node_color_gradient_read_metadata;
    v.write_metadata = &node_color_gradient_write_metadata;
    return clone_node_info(info);
}

// ---------------------------------------------------------------------------
// "Color Selector"

void node_color_selector_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* result) {
    node_data<Node_Color_Selector>(node);
    result->emplace_back("#gradient_preview");
    defaults(node).get_parameters(node, tab, result);
    result->emplace_back("#color_preview");
}

std::array<f64, 4> node_color_selector_get_color(Node* node) {
    Node_Color_Selector* s = node_data<Node_Color_Selector>(node);
    if (node->inputs.empty()) return {0, 0, 0, 0};
    for (Pin* link : node->inputs[0]->base.raw_links) {
        Pin* source = resolve_pin_passthrough(link, false);
        if (!source || !source->parent) continue;
        Node* n = source->parent;
        // A project file may link any kind here; only a gradient has a colour.
        if (!node_is<Node_Color_Gradient>(n)) continue;
        return color_gradient::sample_color(gradient_node(n)->color_gradient, s->position / 100);
    }
    return {0, 0, 0, 0};
}

void node_color_selector_update(Node* node) {
    defaults(node).update(node);
    const std::array<f64, 4> c = node_color_selector_get_color(node);
    const Type_Id f64x3 = base::array_type(base::type_of<f64>(), 3);
    const Type_Id f64x4 = base::array_type(base::type_of<f64>(), 4);
    for (Pin* target : output_targets(node)) {
        Node* n = target->parent;
        if (!n) continue;
        i64 id = parameter_of_pin(n, target);
        if (id < 0) continue;
        Type_Id storage = get_parameter_storage_type(get_parameter_value_type(n, id));
        f64* at = static_cast<f64*>(get_parameter_pointer(n, id));
        if (!at) continue;
        // Written as is: no normalisation, no clamping.
        if (storage == f64x3) {
            std::memcpy(at, c.data(), 3 * sizeof(f64));
        } else if (storage == f64x4) {
            std::memcpy(at, c.data(), 4 * sizeof(f64));
        }
    }
}

Node_Info node_color_selector_info(Registry*) {
    static const Type_Id gradient_only[] = {base::type_of<Node_Color_Gradient>()};
    Parameter_Info parameters[] = {
        param("position", "Position", "%", 0, 100, 1, Parameter_Bounds_Clamp::Soft, default_of(0.0),
              "The position on the gradient of where to select the color from."),
    };
    Pin_Info inputs[] = {pin("Color gradient", "Input color gradient", true, gradient_only)};
    Pin_Info outputs[] = {pin("Color", "Outputs a constant color from the input gradient at a specific position.")};
    Node_Info info;
    info.base.label = "Color Selector";
    info.base.description = "Using a color gradient as input, outputs a constant color from the gradient at a specific position.";
    info.parameters = parameters;
    info.input_pins = inputs;
    info.output_pins = outputs;
    info.base.vtable.update = &node_color_selector_update;
    info.base.vtable.get_parameters = &node_color_selector_get_parameters;
    return clone_node_info(info);
}

// ---------------------------------------------------------------------------
// "Color: Constant"

void node_color_get_parameters(Node* node, std::string_view, std::vector<std::string>* result) {
    node_data<Node_Color>(node);
    result->emplace_back("RGBA");
}

void node_color_update(Node* node) {
    defaults(node).update(node);
    const Color_Rgba c = node_data<Node_Color>(node)->RGBA;
    Pin* own = node->outputs.empty() ? nullptr : &node->outputs[0]->base;
    const Type_Id f64x2 = base::array_type(base::type_of<f64>(), 2);
    const Type_Id f64x3 = base::array_type(base::type_of<f64>(), 3);
    const Type_Id f64x4 = base::array_type(base::type_of<f64>(), 4);
    for (Pin* target : output_targets(node)) {
        Node* n = target->parent;
        if (!n) continue;
        for (auto& [id, p] : n->parameter_pins) {
            std::vector<Pin*> sources = flatten_pin_links(p->base.raw_links);
            if (sources.empty() || sources[0] != own) continue;
            if (!parameter_has_components(n, id)) continue;
            set_component_from_normalized_f64(n, id, 0, c[0]);
            Type_Id storage = get_parameter_storage_type(get_parameter_value_type(n, id));
            i64 last = storage == f64x2 ? 1 : storage == f64x3 ? 2 : storage == f64x4 ? 3 : 0;
            for (i64 k = 1; k <= last; k++) set_component_from_normalized_f64(n, id, k, c[int(k)]);
        }
    }
}

Node_Info node_color_info(Registry*) {
    Parameter_Info parameters[] = {
        param("RGBA", "Color", "", 0, 1, 1, Parameter_Bounds_Clamp::Soft, default_of(Color_Rgba{{1, 1, 1, 1}}),
              "This is the color that this node will output. Click the colored rectangle to select a new color."),
    };
    Pin_Info outputs[] = {pin("Color", "Represents a color that can be plugged into any exposed color pin. Useful for "
                                       "generating random colors via oscillators.")};
    Node_Info info;
    info.base.label = "Color: Constant";
    info.base.description = "This node represents a constant color.";
    info.parameters = parameters;
    info.output_pins = outputs;
    info.base.vtable.update = &node_color_update;
    info.base.vtable.get_parameters = &node_color_get_parameters;
    return clone_node_info(info);
}

}  // namespace graph
