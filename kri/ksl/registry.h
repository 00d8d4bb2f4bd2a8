#pragma once
// The built-in types every source can name without declaring them: made once
// per compiler, in a fixed order, and shared read-only by its compiles.
#include <memory_resource>
#include <string_view>
#include <unordered_map>

#include "kri/ksl/ir.h"

namespace ksl {

// Every built-in type in creation order: registry field, type name.
#define KSL_BUILTIN_TYPES(X)        \
    X(f32, "f32")                   \
    X(f32x2, "f32x2")               \
    X(f32x3, "f32x3")               \
    X(f32x4, "f32x4")               \
    X(f16, "f16")                   \
    X(f16x2, "f16x2")               \
    X(f16x3, "f16x3")               \
    X(f16x4, "f16x4")               \
    X(i32, "i32")                   \
    X(i32x2, "i32x2")               \
    X(i32x3, "i32x3")               \
    X(i32x4, "i32x4")               \
    X(u32, "u32")                   \
    X(u32x2, "u32x2")               \
    X(u32x3, "u32x3")               \
    X(u32x4, "u32x4")               \
    X(i16, "i16")                   \
    X(i16x2, "i16x2")               \
    X(i16x3, "i16x3")               \
    X(i16x4, "i16x4")               \
    X(u16, "u16")                   \
    X(u16x2, "u16x2")               \
    X(u16x3, "u16x3")               \
    X(u16x4, "u16x4")               \
    X(bool, "bool")                 \
    X(boolx2, "boolx2")             \
    X(boolx3, "boolx3")             \
    X(boolx4, "boolx4")             \
    X(invalid, "<invalid>")         \
    X(poison, "<poison>")           \
    X(void, "void")                 \
    X(literal_float, "$float")      \
    X(literal_int, "$int")          \
    X(f32x2x2, "f32x2x2")           \
    X(f32x2x3, "f32x2x3")           \
    X(f32x2x4, "f32x2x4")           \
    X(f32x3x2, "f32x3x2")           \
    X(f32x3x3, "f32x3x3")           \
    X(f32x3x4, "f32x3x4")           \
    X(f32x4x2, "f32x4x2")           \
    X(f32x4x3, "f32x4x3")           \
    X(f32x4x4, "f32x4x4")           \
    X(f16x2x2, "f16x2x2")           \
    X(f16x2x3, "f16x2x3")           \
    X(f16x2x4, "f16x2x4")           \
    X(f16x3x2, "f16x3x2")           \
    X(f16x3x3, "f16x3x3")           \
    X(f16x3x4, "f16x3x4")           \
    X(f16x4x2, "f16x4x2")           \
    X(f16x4x3, "f16x4x3")           \
    X(f16x4x4, "f16x4x4")           \
    X(atomic_i32, "atomic_i32")     \
    X(atomic_u32, "atomic_u32")     \
    X(texture1D, "texture1D")       \
    X(texture2D, "texture2D")       \
    X(texture3D, "texture3D")       \
    X(textureCM, "textureCM")       \
    X(itexture1D, "itexture1D")     \
    X(itexture2D, "itexture2D")     \
    X(itexture3D, "itexture3D")     \
    X(itextureCM, "itextureCM")     \
    X(utexture1D, "utexture1D")     \
    X(utexture2D, "utexture2D")     \
    X(utexture3D, "utexture3D")     \
    X(utextureCM, "utextureCM")     \
    X(sampler1D, "sampler1D")       \
    X(sampler2D, "sampler2D")       \
    X(sampler3D, "sampler3D")       \
    X(samplerCM, "samplerCM")       \
    X(isampler1D, "isampler1D")     \
    X(isampler2D, "isampler2D")     \
    X(isampler3D, "isampler3D")     \
    X(isamplerCM, "isamplerCM")     \
    X(usampler1D, "usampler1D")     \
    X(usampler2D, "usampler2D")     \
    X(usampler3D, "usampler3D")     \
    X(usamplerCM, "usamplerCM")     \
    X(image1D, "image1D")           \
    X(image2D, "image2D")           \
    X(image3D, "image3D")           \
    X(imageCM, "imageCM")           \
    X(iimage1D, "iimage1D")         \
    X(iimage2D, "iimage2D")         \
    X(iimage3D, "iimage3D")         \
    X(iimageCM, "iimageCM")         \
    X(uimage1D, "uimage1D")         \
    X(uimage2D, "uimage2D")         \
    X(uimage3D, "uimage3D")         \
    X(uimageCM, "uimageCM")         \
    X(genFType, "$genFType")        \
    X(genHType, "$genHType")        \
    X(genIType, "$genIType")        \
    X(genUType, "$genUType")        \
    X(genBType, "$genBType")        \
    X(mat, "$mat")                  \
    X(hmat, "$hmat")                \
    X(vec, "$vec")                  \
    X(hvec, "$hvec")                \
    X(ivec, "$ivec")                \
    X(uvec, "$uvec")                \
    X(svec, "$svec")                \
    X(usvec, "$usvec")              \
    X(gvec2, "$gvec2")              \
    X(gvec3, "$gvec3")              \
    X(gvec4, "$gvec4")              \
    X(bvec, "$bvec")                \
    X(gsampler1D, "$gsampler1D")    \
    X(gsampler2D, "$gsampler2D")    \
    X(gsampler3D, "$gsampler3D")    \
    X(gsamplerCM, "$gsamplerCM")    \
    X(gimage1D, "$gimage1D")        \
    X(gimage2D, "$gimage2D")        \
    X(gimage3D, "$gimage3D")        \
    X(gimageCM, "$gimageCM")        \
    X(int, "int")                   \
    X(uint, "uint")                 \
    X(float, "float")               \
    X(float16_t, "float16_t")       \
    X(vec2, "vec2")                 \
    X(vec3, "vec3")                 \
    X(vec4, "vec4")                 \
    X(f16vec2, "f16vec2")           \
    X(f16vec3, "f16vec3")           \
    X(f16vec4, "f16vec4")           \
    X(ivec2, "ivec2")               \
    X(ivec3, "ivec3")               \
    X(ivec4, "ivec4")               \
    X(uvec2, "uvec2")               \
    X(uvec3, "uvec3")               \
    X(uvec4, "uvec4")               \
    X(bvec2, "bvec2")               \
    X(bvec3, "bvec3")               \
    X(bvec4, "bvec4")               \
    X(mat2x2, "mat2x2")             \
    X(mat2x3, "mat2x3")             \
    X(mat2x4, "mat2x4")             \
    X(mat3x2, "mat3x2")             \
    X(mat3x3, "mat3x3")             \
    X(mat3x4, "mat3x4")             \
    X(mat4x2, "mat4x2")             \
    X(mat4x3, "mat4x3")             \
    X(mat4x4, "mat4x4")             \
    X(mat2, "mat2")                 \
    X(mat3, "mat3")                 \
    X(mat4, "mat4")                 \
    X(f16mat2x2, "f16mat2x2")       \
    X(f16mat2x3, "f16mat2x3")       \
    X(f16mat2x4, "f16mat2x4")       \
    X(f16mat3x2, "f16mat3x2")       \
    X(f16mat3x3, "f16mat3x3")       \
    X(f16mat3x4, "f16mat3x4")       \
    X(f16mat4x2, "f16mat4x2")       \
    X(f16mat4x3, "f16mat4x3")       \
    X(f16mat4x4, "f16mat4x4")       \
    X(f16mat2, "f16mat2")           \
    X(f16mat3, "f16mat3")           \
    X(f16mat4, "f16mat4")           \
    X(textureCube, "textureCube")   \
    X(itextureCube, "itextureCube") \
    X(utextureCube, "utextureCube") \
    X(samplerCube, "samplerCube")   \
    X(isamplerCube, "isamplerCube") \
    X(usamplerCube, "usamplerCube") \
    X(imageCube, "imageCube")       \
    X(iimageCube, "iimageCube")     \
    X(uimageCube, "uimageCube")

inline constexpr int builtin_type_count = 166;

struct Registry {
#define KSL_REGISTRY_FIELD(field, name) Type* type_##field = nullptr;
    KSL_BUILTIN_TYPES(KSL_REGISTRY_FIELD)
#undef KSL_REGISTRY_FIELD
    // Built-in function names and the intrinsic each stands for.
    std::unordered_map<std::string_view, Intrinsic> intrinsics;
    Type* at(int index) { return (&type_f32)[index]; }
};

void registry_init(Registry& registry, std::pmr::memory_resource* memory);

// The vector or matrix of a component type and shape, "void" when there is none.
Type* registry_type_of_shape(const Registry& registry, const Type* component, int64_t columns, int64_t rows);

// Alias and family records, for the tests of their answers.
struct Type_Scalar {
    Type type;
    Number_Kind number_kind;
    int64_t priority;
};
struct Type_Vector {
    Type type;
    Type* component;
    int64_t count;
};
struct Type_Matrix {
    Type type;
    Type* component;
    int64_t columns, rows;
};
struct Type_Literal {
    Type type;
    Type* scalar;
    int64_t priority;
};
struct Type_Atomic {
    Type type;
    Type* scalar;
};
struct Type_Texture {
    Type type;
    int64_t dimension;
    Type* texture;
};
struct Type_Sampler {
    Type type;
    Type* texture;
};
struct Type_Image {
    Type type;
    int64_t dimension;
    Type* image;
};
struct Type_Alias {
    Type type;
    Type* target;
};

}  // namespace ksl
