#include "cindrova2/nodes/parameter_types.h"

#include <algorithm>
#include <array>

namespace nodes {

graph::Parameter_Info* get_parameter_info(graph::Node_Info_Base* info, graph::i64 index) {
    // The registry's records are the application's node information: the base first.
    auto* full = reinterpret_cast<graph::Node_Info*>(info);
    if (!info || index < 0 || index >= graph::i64(full->parameters.size())) return nullptr;
    return &full->parameters[size_t(index)];
}

std::vector<graph::Pin_Info_Base*> get_input_pin_info_bases(graph::Node_Info_Base* info) {
    if (!info) return {};
    return graph::get_pin_infos(reinterpret_cast<graph::Node_Info*>(info)->input_pins);
}

std::vector<graph::Pin_Info_Base*> get_output_pin_info_bases(graph::Node_Info_Base* info) {
    if (!info) return {};
    return graph::get_pin_infos(reinterpret_cast<graph::Node_Info*>(info)->output_pins);
}

bool get_config_value(std::string_view, void*) { return false; }

namespace {

constexpr std::string_view modulators[] = {"Node_Constant", "Node_Oscillator", "Node_Adsr",      "Node_Cycle",
                                           "Node_Combine",  "Node_Math",       "Node_Time_Shift", "Node_Midi"};
constexpr std::string_view modulators_color[] = {"Node_Constant", "Node_Oscillator", "Node_Adsr",
                                                 "Node_Cycle",    "Node_Combine",    "Node_Math",
                                                 "Node_Time_Shift", "Node_Color",    "Node_Color_Selector",
                                                 "Node_Midi"};
constexpr std::string_view modulators_color_gradient[] = {"Node_Constant", "Node_Oscillator", "Node_Adsr",
                                                          "Node_Cycle",    "Node_Combine",    "Node_Math",
                                                          "Node_Time_Shift", "Node_Color",    "Node_Color_Gradient",
                                                          "Node_Midi"};
constexpr std::string_view lights[] = {"Node_Light_Point", "Node_Light_Directional", "Node_Light_Ambient",
                                       "Node_Light_Spot"};
constexpr std::string_view forces[] = {"Node_Force_Point", "Node_Force_Line",         "Node_Force_Toroidal",
                                       "Node_Force_Noise", "Node_Force_Vector_Field", "Node_Force_Vorticles"};
constexpr std::string_view shape_sources[] = {"Node_Shape_Primitive", "Node_Shape_Burst",    "Node_Shape_Noise",
                                              "Node_Shape_Particles", "Node_Shape_Modifier", "Node_Shape_Transform",
                                              "Node_Shape_Blend",     "Node_Import"};
constexpr std::string_view shape_consumers[] = {"Node_Shape_Modifier", "Node_Shape_Transform", "Node_Shape_Blend",
                                                "Node_Emitter",        "Node_Collider",        "Node_Volume",
                                                "Node_Particles_Emitter", "Node_Force_Point",  "Node_Force_Noise",
                                                "Node_Force_Line",     "Node_Force_Vector_Field",
                                                "Node_Force_Toroidal"};
constexpr std::string_view geometry_consumers[] = {"Node_Shape_Modifier", "Node_Shape_Blend",  "Node_Emitter",
                                                   "Node_Collider",       "Node_Volume",       "Node_Particles_Emitter",
                                                   "Node_Force_Point",    "Node_Force_Noise",  "Node_Force_Line",
                                                   "Node_Force_Vector_Field", "Node_Force_Toroidal"};
constexpr std::string_view movable[] = {"Node_Collider",       "Node_Emitter",         "Node_Particles_Emitter",
                                        "Node_Force_Line",     "Node_Force_Noise",     "Node_Force_Point",
                                        "Node_Force_Toroidal", "Node_Force_Vector_Field", "Node_Force_Vorticles",
                                        "Node_Shape_Burst",    "Node_Shape_Primitive", "Node_Shape_Particles",
                                        "Node_Shape_Transform", "Node_Simulation"};
constexpr std::string_view camera[] = {"Node_Camera"};

const std::array<std::span<const std::string_view>, COMPATIBLE_LIST_COUNT> list_names = {
    modulators, modulators_color, modulators_color_gradient, lights, forces, shape_sources, shape_consumers,
    geometry_consumers, movable, camera,
};

std::array<std::vector<graph::Type_Id>, COMPATIBLE_LIST_COUNT>& resolved_lists() {
    static std::array<std::vector<graph::Type_Id>, COMPATIBLE_LIST_COUNT> lists;
    return lists;
}

size_t list_index(Compatible_List list) {
    int i = int(list) - 1;
    return i < 0 || i >= COMPATIBLE_LIST_COUNT ? 0 : size_t(i);
}

}  // namespace

std::span<const std::string_view> compatible_list_names(Compatible_List list) { return list_names[list_index(list)]; }

std::span<const graph::Type_Id> shared_compatible_types(Compatible_List list) {
    return resolved_lists()[list_index(list)];
}

void resolve_shared_compatible_types(graph::Registry* registry) {
    for (size_t i = 0; i < COMPATIBLE_LIST_COUNT; i++) {
        std::vector<graph::Type_Id>& types = resolved_lists()[i];
        types.clear();
        for (std::string_view name : list_names[i]) {
            auto found = registry->node_string_type_map.find(name);
            if (found != registry->node_string_type_map.end()) types.push_back(found->second);
        }
    }
}

bool is_import_control_kind(std::string_view registered_name) {
    return std::find(std::begin(movable), std::end(movable), registered_name) != std::end(movable);
}

std::string_view kind_name(const graph::Node* node) {
    if (!node || !node->info || !node->info->registry) return {};
    auto found = node->info->registry->node_traits.find(node->info->type);
    return found == node->info->registry->node_traits.end() ? std::string_view() : std::string_view(found->second.name);
}

}  // namespace nodes
