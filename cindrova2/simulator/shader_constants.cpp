#include "cindrova2/simulator/shader_constants.h"

#include <atomic>
#include <cctype>

#include "base/reflect.h"
#include "cindrova2/simulator/enums_render.h"
#include "cindrova2/simulator/enums_scene.h"
#include "cindrova2/simulator/enums_simulation.h"

namespace cindrova_simulator {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string make_constants() {
    const base::Type_Id types[] = {
        base::type_of<Tonemapping_Mode>(),     base::type_of<Dither_Mode>(),
        base::type_of<Color_Remap_Style>(),    base::type_of<Color_Remap_Dither_type>(),
        base::type_of<Rendering_Style>(),      base::type_of<Edge_Detect_Style>(),
        base::type_of<Swizzle_Components>(),   base::type_of<Smoke_Coloring_Type>(),
        base::type_of<Flames_Coloring_Type>(), base::type_of<Volume_Post_Process_Type>(),
        base::type_of<MotionBlur_Style>(),     base::type_of<Vorticles_Position_Type>(),
        base::type_of<Vorticles_Orientation_Type>(), base::type_of<Vorticles_Orientation_Axis>(),
        base::type_of<Vorticles_Min_Max_Use>(),
    };
    std::string text = "// Made by the host from its enumerations.\n#ifndef GENERATED_ENUMERATIONS_GLINC\n"
                       "#define GENERATED_ENUMERATIONS_GLINC\n";
    for (base::Type_Id t : types) {
        const std::string prefix = upper(t->name);
        for (const base::Enum_Value_Info& v : t->values)
            text += "#define " + prefix + "_" + upper(v.name) + " " + std::to_string(v.value) + "\n";
    }
    text += "#endif\n";
    return text;
}

}  // namespace

const std::string& shader_enumeration_constants() {
    static const std::string text = make_constants();
    return text;
}

namespace {
std::atomic<uint32_t> dispatch_limit{65535};
}  // namespace

void set_shader_dispatch_limit(uint32_t groups_per_axis) { dispatch_limit = groups_per_axis; }

std::string shader_limit_constants() {
    return "#ifndef MAX_WORK_GROUPS_PER_AXIS\n#define MAX_WORK_GROUPS_PER_AXIS " +
           std::to_string(dispatch_limit.load()) + "u\n#endif\n";
}

}  // namespace cindrova_simulator
