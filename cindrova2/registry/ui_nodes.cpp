#include "cindrova2/registry/ui_nodes.h"

#include <array>

#include "cindrova2/nodes/parameter_types.h"

namespace cindrova2 {

namespace {

constexpr std::string_view shape[] = {"Node_Shape_Primitive", "Node_Shape_Burst",     "Node_Shape_Particles",
                                      "Node_Shape_Noise",     "Node_Shape_Transform", "Node_Shape_Blend",
                                      "Node_Shape_Modifier"};
constexpr std::string_view emitter[] = {"Node_Emitter", "Node_Particles_Emitter"};
constexpr std::string_view collider[] = {"Node_Collider"};
constexpr std::string_view force[] = {"Node_Force_Line",  "Node_Force_Toroidal",     "Node_Force_Noise",
                                      "Node_Force_Point", "Node_Force_Vector_Field", "Node_Force_Vorticles"};
constexpr std::string_view light[] = {"Node_Light_Ambient", "Node_Light_Directional", "Node_Light_Point",
                                      "Node_Light_Spot"};
constexpr std::string_view camera[] = {"Node_Camera", "Node_Camera_Utility_Look_At"};
constexpr std::string_view import[] = {"Node_Import"};
constexpr std::string_view exporters[] = {"Node_Render", "Node_Export_VDB", "Node_Export_Particles"};
constexpr std::string_view modulator[] = {"Node_Constant",   "Node_Oscillator", "Node_Cycle", "Node_Math",
                                          "Node_Time_Shift", "Node_Combine",    "Node_Adsr",  "Node_Midi"};
constexpr std::string_view color[] = {"Node_Color", "Node_Color_Gradient", "Node_Color_Selector"};
constexpr std::string_view skybox[] = {"Node_Skybox"};
constexpr std::string_view ground[] = {"Node_Ground"};
constexpr std::string_view scene[] = {"Node_Scene"};
constexpr std::string_view simulation[] = {"Node_Simulation"};
constexpr std::string_view shading[] = {"Node_Shading"};
constexpr std::string_view volume[] = {"Node_Volume"};

const Node_Category_Text category_texts[NODE_CATEGORY_COUNT] = {
    {"Shape", "shape_node_small", shape},
    {"Emitter", "emitter_node_group", emitter},
    {"Collider", "collider_node_small", collider},
    {"Force", "force_node_small", force},
    {"Light", "light_node_small", light},
    {"Camera", "camera_node_small", camera},
    {"Import", "animation_node_small", import},
    {"Export", "export_node_group", exporters},
    {"Modulator", "oscillator_node_small", modulator},
    {"Color", "color", color},
    {"Skybox", "sky_node_small", skybox},
    {"Ground", "ground_node_small", ground},
    {"Scene", "scene_node_small", scene},
    {"Simulation", "simulation_node_small", simulation},
    {"Shading", "shading_node_small", shading},
    {"Volume", "volume_node_small", volume},
};

const UI_Node_Info_Text info_texts[UI_NODE_INFO_COUNT] = {
    {"Node_Camera", {"camera_node", "Node_Camera"}},
    {"Node_Color", {"color_node", "Node_Gradient"}},
    {"Node_Color_Gradient", {"color_gradient_node", "Node_Gradient"}},
    {"Node_Color_Selector", {"color_selector_node", "Node_Gradient"}},
    {"Node_Light_Point", {"light_point_node", "Node_Light1"}},
    {"Node_Light_Directional", {"light_directional_node", "Node_Light1"}},
    {"Node_Light_Ambient", {"light_ambient_node", "Node_Light1"}},
    {"Node_Light_Spot", {"light_spot_node", "Node_Light1"}},
    {"Node_Shading", {"shading_node", "Node_Light1"}},
    {"Node_Skybox", {"sky_node", "Node_Sky"}},
    {"Node_Ground", {"ground_node", "Node_Ground"}},
    {"Node_Shape_Primitive", {"primitive_node", "Node_Primitive1"}},
    {"Node_Shape_Burst", {"burst_node", "Node_Primitive1"}},
    {"Node_Shape_Noise", {"noise_node", "Node_Primitive1"}},
    {"Node_Shape_Bitmap", {"shape_node", "Node_Primitive2"}},
    {"Node_Shape_Blend", {"blend_node", "Node_Primitive2"}},
    {"Node_Shape_Particles", {"particle_node", "Node_Primitive2"}},
    {"Node_Shape_Modifier", {"modifier_node", "Node_Primitive1"}},
    {"Node_Shape_Transform", {"transform_node", "Node_Primitive1"}},
    {"Node_Simulation", {"simulation_node", "Node_Simulation"}},
    {"Node_Volume", {"volume_node", "Node_Primitive2"}},
    {"Node_Scene", {"scene_node", "Node_Render"}},
    {"Node_Emitter", {"emitter_node", "Node_Emitter"}},
    {"Node_Particles_Emitter", {"particles_emitter_node", "Node_Particles_Emitter"}},
    {"Node_Collider", {"collider_node", "Node_Collider_Red"}},
    {"Node_Force_Point", {"point_node", "Node_Forces"}},
    {"Node_Force_Vorticles", {"vorticles_node", "Node_Forces"}},
    {"Node_Force_Line", {"line_node", "Node_Forces"}},
    {"Node_Force_Toroidal", {"toroidal_node", "Node_Forces"}},
    {"Node_Force_Vector_Field", {"vector_field_node", "Node_Forces"}},
    {"Node_Force_Noise", {"force_noise_node", "Node_Forces"}},
    {"Node_Oscillator", {"oscillator_node", "Node_Primitive2"}},
    {"Node_Midi", {"midi_keyboard_node", "Node_Primitive3"}},
    {"Node_Adsr", {"adsr_node", "Node_Primitive3"}},
    {"Node_Cycle", {"cycle_node", "Node_Primitive2"}},
    {"Node_Constant", {"constant_node", "Node_Primitive2"}},
    {"Node_Combine", {"combine_node", "Node_Primitive2"}},
    {"Node_Math", {"math_node", "Node_Primitive2"}},
    {"Node_Time_Shift", {"time_shift_node", "Node_Primitive2"}},
    {"Node_Import", {"import_node", "Node_Import"}},
    {"Node_Render", {"render_node", "Node_Export"}},
    {"Node_Export_VDB", {"export_vdb_node", "Node_Export"}},
    {"Node_Export_Particles", {"export_particles_node", "Node_Export"}},
    {"Node_Camera_Utility_Look_At", {"camera_node", "Node_Camera"}},
};

struct Resolved_Categories {
    std::array<std::vector<graph::Type_Id>, NODE_CATEGORY_COUNT> types;
    std::array<Node_Category, NODE_CATEGORY_COUNT> categories;
};

Resolved_Categories& resolved() {
    static Resolved_Categories r = [] {
        Resolved_Categories c;
        for (int i = 0; i < NODE_CATEGORY_COUNT; i++) c.categories[i] = {category_texts[i].name, category_texts[i].icon, {}};
        return c;
    }();
    return r;
}

// An enumeration field of the node's record by name, as its position in
// declaration order; -1 when the record has no such field.
int64_t enum_field(graph::Node* node, std::string_view field) {
    graph::Field_Location at = graph::find_parameter_field(node->info->type, field, 0);
    int64_t value = -1;
    if (!at.type || !base::read_integer(reinterpret_cast<const char*>(node) + at.offset, at.type, &value)) return -1;
    return value;
}

template <size_t N> std::string_view pick(const std::string_view (&names)[N], int64_t value) {
    return value >= 0 && value < int64_t(N) ? names[value] : std::string_view();
}

// Blend_Type: Union, Smooth_Union, Subtraction, Smooth_Subtraction,
// Intersection, Smooth_Intersection, Add, Morph.
constexpr std::string_view blend_icons[] = {"union_node",     "union_node",     "subtract_node",  "subtract_node",
                                            "intersect_node", "intersect_node", "blend_add_node", "blend_morph_node"};
// Primitive_Emit_Type: Sphere, Box, Rounded_Box, Capsule, Torus, Cylinder,
// Rounded_Cylinder, Tube, Cone, Rounded_Cone, Ellipsoid, Hemisphere, Spiral.
constexpr std::string_view primitive_icons[] = {"sphere_node",   "cube_node",      "cube_node",      "capsule_node",
                                                "torus_node",    "cylinder_node",  "cylinder_node",  "tube_node",
                                                "cone_node",     "cone_node",      "ellipsoid_node", "hemisphere_node",
                                                "spiral_node"};
// Midi_Control_Type: Note_Trigger, Control_Change.
constexpr std::string_view midi_icons[] = {"midi_keyboard_node", "midi_knob_node"};

}  // namespace

std::span<const Node_Category_Text> node_category_texts() { return category_texts; }
std::span<const UI_Node_Info_Text> ui_node_info_texts() { return info_texts; }

std::span<const Node_Category> node_categories() { return resolved().categories; }

void resolve_node_categories(graph::Registry* registry) {
    Resolved_Categories& r = resolved();
    for (int i = 0; i < NODE_CATEGORY_COUNT; i++) {
        std::vector<graph::Type_Id>& types = r.types[i];
        types.clear();
        for (std::string_view kind : category_texts[i].kinds) {
            auto found = registry->node_string_type_map.find(kind);
            if (found != registry->node_string_type_map.end()) types.push_back(found->second);
        }
        r.categories[i].types = types;
    }
}

UI_Node_Registry init_ui_node_registry(graph::Registry* registry) {
    UI_Node_Registry ui;
    ui.infos.reserve(88);
    for (const UI_Node_Info_Text& row : info_texts) {
        auto found = registry->node_string_type_map.find(row.kind);
        if (found != registry->node_string_type_map.end()) ui.infos.emplace(found->second, row.info);
    }
    resolve_node_categories(registry);
    ui.categories = node_categories();
    ui.get_node_icon = &get_ui_node_icon;
    return ui;
}

std::string_view get_ui_node_icon(const UI_Node_Registry*, graph::Node* node) {
    const std::string_view kind = nodes::kind_name(node);
    if (kind == "Node_Shape_Blend") return pick(blend_icons, enum_field(node, "type"));
    if (kind == "Node_Shape_Primitive") return pick(primitive_icons, enum_field(node, "type"));
    if (kind == "Node_Midi") return pick(midi_icons, enum_field(node, "control_type"));
    return {};
}

std::string_view node_icon(const UI_Node_Registry* registry, graph::Node* node) {
    std::string_view icon = registry->get_node_icon ? registry->get_node_icon(registry, node) : std::string_view();
    if (!icon.empty() || !node || !node->info) return icon;
    auto found = registry->infos.find(node->info->type);
    return found == registry->infos.end() ? std::string_view() : found->second.icon;
}

}  // namespace cindrova2
