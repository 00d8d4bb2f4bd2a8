#include "kri/ksl/glsl.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "kri/ksl/lex.h"
#include "kri/ksl/visitor.h"

namespace ksl {

namespace {

template <typename R> const R* as(const void* p) { return static_cast<const R*>(p); }

const char* builtin_name(Builtin b) {
    switch (b) {
    case Builtin::POSITION: return "gl_Position";
    case Builtin::POINTSIZE: return "gl_PointSize";
    case Builtin::CLIPDISTANCE: return "gl_ClipDistance";
    case Builtin::CULLDISTANCE: return "gl_CullDistance";
    case Builtin::VERTEXID: return "gl_VertexID";
    case Builtin::INSTANCEID: return "gl_InstanceID";
    case Builtin::PRIMITIVEID: return "gl_PrimitiveID";
    case Builtin::FRAGCOORD: return "gl_FragCoord";
    case Builtin::POINTCOORD: return "gl_PointCoord";
    case Builtin::FRONTFACING: return "gl_FrontFacing";
    case Builtin::FRAGDEPTH: return "gl_FragDepth";
    case Builtin::WORKGROUPCOUNT: return "gl_NumWorkGroups";
    case Builtin::WORKGROUPSIZE: return "gl_WorkGroupSize";
    case Builtin::WORKGROUPID: return "gl_WorkGroupID";
    case Builtin::WORKGROUPTHREADID: return "gl_LocalInvocationID";
    case Builtin::WORKGROUPTHREADINDEX: return "gl_LocalInvocationIndex";
    case Builtin::DISPATCHTHREADID: return "gl_GlobalInvocationID";
    case Builtin::SIMDGROUPSIZE: return "gl_SubgroupSize";
    case Builtin::SIMDGROUPCOUNT: return "gl_NumSubgroups";
    case Builtin::SIMDGROUPID: return "gl_SubgroupID";
    case Builtin::SIMDGROUPINVOCATIONID: return "gl_SubgroupInvocationID";
    case Builtin::SIMDGROUPEQMASK: return "gl_SubgroupEqMask";
    case Builtin::SIMDGROUPGEMASK: return "gl_SubgroupGeMask";
    case Builtin::SIMDGROUPGTMASK: return "gl_SubgroupGtMask";
    case Builtin::SIMDGROUPLEMASK: return "gl_SubgroupLeMask";
    case Builtin::SIMDGROUPLTMASK: return "gl_SubgroupLtMask";
    }
    return nullptr;
}

std::string glsl_identifier(std::string_view name);

// GLSL's keywords and reserved words, which the language itself leaves free
// for names (some are its keywords too, and never reach here as names).
const std::unordered_set<std::string_view>& glsl_reserved() {
    static const std::unordered_set<std::string_view> words = {"attribute",
                                                               "const",
                                                               "uniform",
                                                               "varying",
                                                               "buffer",
                                                               "shared",
                                                               "coherent",
                                                               "volatile",
                                                               "restrict",
                                                               "readonly",
                                                               "writeonly",
                                                               "atomic_uint",
                                                               "layout",
                                                               "centroid",
                                                               "flat",
                                                               "smooth",
                                                               "noperspective",
                                                               "patch",
                                                               "sample",
                                                               "invariant",
                                                               "precise",
                                                               "break",
                                                               "continue",
                                                               "do",
                                                               "for",
                                                               "while",
                                                               "switch",
                                                               "case",
                                                               "default",
                                                               "if",
                                                               "else",
                                                               "subroutine",
                                                               "in",
                                                               "out",
                                                               "inout",
                                                               "int",
                                                               "void",
                                                               "bool",
                                                               "true",
                                                               "false",
                                                               "float",
                                                               "double",
                                                               "discard",
                                                               "return",
                                                               "lowp",
                                                               "mediump",
                                                               "highp",
                                                               "precision",
                                                               "struct",
                                                               "common",
                                                               "partition",
                                                               "active",
                                                               "asm",
                                                               "class",
                                                               "union",
                                                               "enum",
                                                               "typedef",
                                                               "template",
                                                               "this",
                                                               "resource",
                                                               "goto",
                                                               "inline",
                                                               "noinline",
                                                               "public",
                                                               "static",
                                                               "extern",
                                                               "external",
                                                               "interface",
                                                               "long",
                                                               "short",
                                                               "half",
                                                               "fixed",
                                                               "unsigned",
                                                               "superp",
                                                               "input",
                                                               "output",
                                                               "filter",
                                                               "sizeof",
                                                               "cast",
                                                               "namespace",
                                                               "using",
                                                               "uint",
                                                               "hvec2",
                                                               "hvec3",
                                                               "hvec4",
                                                               "fvec2",
                                                               "fvec3",
                                                               "fvec4",
                                                               "sampler3DRect",
                                                               "samplerBuffer",
                                                               "isamplerBuffer",
                                                               "usamplerBuffer",
                                                               "imageBuffer",
                                                               "iimageBuffer",
                                                               "uimageBuffer",
                                                               "texture1D",
                                                               "texture2D",
                                                               "texture3D",
                                                               "textureCube",
                                                               "dvec2",
                                                               "dvec3",
                                                               "dvec4",
                                                               "dmat2",
                                                               "dmat3",
                                                               "dmat4",
                                                               "int64_t",
                                                               "uint64_t",
                                                               "float64_t",
                                                               "float16_t",
                                                               "int16_t",
                                                               "uint16_t",
                                                               "int8_t",
                                                               "uint8_t",
                                                               "float32_t",
                                                               "int32_t",
                                                               "uint32_t"};
    return words;
}

// A name of the program as GLSL may spell it: a reserved word gets a
// trailing underscore, and the "gl_" prefix, which GLSL keeps for itself,
// one more letter in front. GLSL names are ASCII letters, digits and
// underscores, and "kri_" is the language's own prefix, which must not reach
// the text: a name with a "$", a letter beyond ASCII or "kri_" is written
// behind a "kx_" prefix, each such byte as "_" and its two hexadecimal
// digits, and the "i" of "kri_" as "_69".
std::string glsl_identifier(std::string_view name) {
    const auto plain = [](unsigned char c) { return c < 0x80 && (std::isalnum(c) || c == '_'); };
    const bool ascii = std::all_of(name.begin(), name.end(), [&](char c) { return plain((unsigned char)c); });
    if (!ascii || name.find("kri_") != std::string_view::npos) {
        static const char digits[] = "0123456789abcdef";
        std::string out = "kx_";
        for (size_t i = 0; i < name.size(); ++i) {
            const auto b = (unsigned char)name[i];
            if (name.substr(i, 4) == "kri_") {
                out += "kr_69";
                i += 2;
            } else if (plain(b)) {
                out += name[i];
            } else {
                out += '_';
                out += digits[b >> 4];
                out += digits[b & 15];
            }
        }
        return out;
    }
    if (name.substr(0, 3) == "gl_") return "k" + std::string(name);
    if (glsl_reserved().count(name)) return std::string(name) + "_";
    return std::string(name);
}

// The support functions' "__ksl" names are reserved in GLSL (two
// underscores): they are written with one.
std::string function_name(std::string_view name) {
    if (name.substr(0, 5) == "__ksl") return std::string(name.substr(1));
    return glsl_identifier(name);
}

bool is_builtin_variable(const Variable* v) { return v->builtin || v->modifiers.layout.has(Layout_Flag::BUILTIN); }

std::string variable_name(const Variable* v) {
    if (is_builtin_variable(v)) {
        if (const char* n = builtin_name(v->modifiers.layout.builtin)) return n;
    }
    return glsl_identifier(v->symbol.name);
}

const char* scalar_name(Number_Kind k) {
    switch (k) {
    case Number_Kind::FLOAT: return "float";
    case Number_Kind::HALF: return "float16_t";
    case Number_Kind::SIGNED: return "int";
    case Number_Kind::UNSIGNED: return "uint";
    case Number_Kind::BOOLEAN: return "bool";
    default: internal_error("Should not reach here");
    }
}

const char* vector_prefix(Number_Kind k) {
    switch (k) {
    case Number_Kind::FLOAT: return "vec";
    case Number_Kind::HALF: return "f16vec";
    case Number_Kind::SIGNED: return "ivec";
    case Number_Kind::UNSIGNED: return "uvec";
    case Number_Kind::BOOLEAN: return "bvec";
    default: internal_error("Should not reach here");
    }
}

// The name of a type without its array dimensions, and those dimensions
// outermost first (negative for an unsized array).
std::string base_type_name(const Type* type, std::vector<int64_t>* dimensions) {
    const Type* t = type->resolve();
    for (int guard = 0; guard < 64 && t->is_array(); ++guard) {
        if (dimensions) dimensions->push_back(t->is_unsized_array() ? -1 : t->columns());
        t = t->component_type()->resolve();
    }
    switch (t->kind) {
    case Type_Kind::LITERAL: return base_type_name(t->scalar_type_for_literal(), nullptr);
    case Type_Kind::SCALAR: return scalar_name(t->number_kind());
    case Type_Kind::VECTOR: {
        const int64_t n = t->columns();
        if (n < 2 || n > 4) return "";
        return vector_prefix(t->component_type()->number_kind()) + std::to_string(n);
    }
    case Type_Kind::MATRIX:
        if (t->component_type()->number_kind() == Number_Kind::HALF) return "UNIMPLEMENTED_TYPE";
        if (t->component_type()->number_kind() != Number_Kind::FLOAT) internal_error("Should not reach here");
        return "mat" + std::to_string(t->columns()) + "x" + std::to_string(t->rows());
    case Type_Kind::SAMPLER:
    case Type_Kind::IMAGE:
    case Type_Kind::TEXTURE: {
        // Cube maps end in "CM" here and in "Cube" in GLSL: "samplerCM" is
        // GLSL's "samplerCube", "uimageCM" its "uimageCube".
        std::string_view name = t->scalar_type_for_literal()->name();
        if (name.size() > 2 && name.substr(name.size() - 2) == "CM")
            return std::string(name.substr(0, name.size() - 2)) + "Cube";
        return glsl_identifier(name);
    }
    case Type_Kind::STRUCT: return glsl_identifier(t->scalar_type_for_literal()->name());
    case Type_Kind::VOID: return "void";
    default: internal_error("Should not reach here");
    }
}

std::string dimensions_text(const std::vector<int64_t>& dimensions) {
    std::string out;
    for (int64_t d : dimensions) out += d < 0 ? "[]" : "[" + std::to_string(d) + "]";
    return out;
}

// "type name[dims]" as a declaration writes it.
std::string declarator(const Type* type, std::string_view name) {
    std::vector<int64_t> dims;
    std::string out = base_type_name(type, &dims);
    out += ' ';
    out += name;
    return out + dimensions_text(dims);
}

std::string float_text(double v, bool half) {
    if (std::isnan(v)) return "uintBitsToFloat(0x7fc00000u)";
    if (std::isinf(v)) return v > 0 ? "uintBitsToFloat(0x7f800000u)" : "uintBitsToFloat(0xff800000u)";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(static_cast<float>(v)));
    std::string s = buffer;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    if (s.find('e') != std::string::npos && s.find('.') == std::string::npos) s.insert(s.find('e'), ".0");
    if (half) s = "float16_t(" + s + ")";
    return v < 0 ? "(" + s + ")" : s;
}

std::string literal_text(const Expression_Literal* l) {
    const Type* t = l->expression.type->resolve();
    if (t->kind == Type_Kind::LITERAL) t = t->scalar_type_for_literal();
    const double v = l->value;
    switch (t->number_kind()) {
    case Number_Kind::BOOLEAN: return v != 0 ? "true" : "false";
    case Number_Kind::SIGNED: {
        // Constants fold in 64 bits; the GPU's int keeps the low 32 of them,
        // and GLSL refuses a literal that does not fit.
        const int64_t wide = v >= -0x1p63 && v < 0x1p63 ? static_cast<int64_t>(v) : INT64_MIN;
        const int32_t i = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
        // The most negative int has no positive literal to negate.
        if (i == INT32_MIN) return "(-2147483647 - 1)";
        return i < 0 ? "(" + std::to_string(i) + ")" : std::to_string(i);
    }
    case Number_Kind::UNSIGNED:
        if (!(std::fabs(v) < 9.2e18)) return "0u";
        return std::to_string(static_cast<uint32_t>(static_cast<int64_t>(v))) + "u";
    case Number_Kind::HALF: return float_text(v, true);
    default: return float_text(v, false);
    }
}

const char* component_letter(Component c) {
    static const char* letters[] = {"x", "y", "z", "w", "r", "g", "b", "a", "s", "t", "p", "q"};
    return letters[static_cast<int>(c)];
}

struct Writer {
    Glsl_Output& out;
    void w(std::string_view s) { write(out, s); }
    void newline() {
        out.text += '\n';
        out.at_line_start = true;
    }

    void arguments(const Pmr_Vector<Expression*>& args, size_t from = 0) {
        w("(");
        for (size_t i = from; i < args.size(); ++i) {
            if (i > from) w(", ");
            expression(args[i]);
        }
        w(")");
    }

    // A subgroup operation in the functions of the family's vendor, when
    // that vendor's extension has an equivalent; false (nothing written)
    // when it has none and the KHR function is to be written instead.
    bool vendor_call(Intrinsic k, const Expression_Function_Call* x, Subgroup_Family family) {
        const Extension_Vendor vendor = out.vendors[family];
        if (vendor == Extension_Vendor::KHR) return false;
        const auto& a = x->arguments;
        auto call_of = [&](const char* function, size_t count) {
            w(function);
            w("(");
            for (size_t i = 0; i < count && i < a.size(); ++i) {
                if (i) w(", ");
                expression(a[i]);
            }
            w(")");
        };
        const bool nv = vendor == Extension_Vendor::NV, arb = vendor == Extension_Vendor::ARB,
                   amd = vendor == Extension_Vendor::AMD;
        const Type* first = a.empty() ? nullptr : a[0]->type->resolve();
        const bool bool_scalar = first && first->is_scalar() && first->number_kind() == Number_Kind::BOOLEAN;
        switch (k) {
        case Intrinsic::SIMDGROUPELECT:
            if (!nv) return false;
            w("(gl_ThreadInWarpNV == uint(findLSB(ballotThreadNV(true))))");
            return true;
        case Intrinsic::SIMDGROUPALL:
            if (nv)
                call_of("allThreadsNV", 1);
            else if (arb)
                call_of("allInvocationsARB", 1);
            return nv || arb;
        case Intrinsic::SIMDGROUPANY:
            if (nv)
                call_of("anyThreadNV", 1);
            else if (arb)
                call_of("anyInvocationARB", 1);
            return nv || arb;
        case Intrinsic::SIMDGROUPALLEQUAL:
            // Both vendors compare booleans only.
            if (!bool_scalar) return false;
            if (nv)
                call_of("allThreadsEqualNV", 1);
            else if (arb)
                call_of("allInvocationsEqualARB", 1);
            return nv || arb;
        case Intrinsic::SIMDGROUPBALLOT:
            // The vendors' masks are 32 or 64 bits: the low words of the four.
            // The AMD extension has no ballot of its own.
            if (nv) {
                call_of("uvec4(ballotThreadNV", 1);
                w(", 0u, 0u, 0u)");
            } else if (arb) {
                w("uvec4(unpackUint2x32(");
                call_of("ballotARB", 1);
                w("), 0u, 0u)");
            }
            return nv || arb;
        case Intrinsic::SIMDGROUPBROADCAST:
            if (!arb) return false;
            call_of("readInvocationARB", 2);
            return true;
        case Intrinsic::SIMDGROUPBROADCASTFIRST:
            if (!arb) return false;
            call_of("readFirstInvocationARB", 1);
            return true;
        case Intrinsic::SIMDGROUPSHUFFLE:
            if (!arb) return false;
            call_of("readInvocationARB", 2);
            return true;
        case Intrinsic::SIMDGROUPSHUFFLEXOR:
            if (!arb || a.size() < 2) return false;
            w("readInvocationARB(");
            expression(a[0]);
            w(", (gl_SubGroupInvocationARB ^ ");
            expression(a[1]);
            w("))");
            return true;
        default: break;
        }
        if (family != ARITHMETIC || !amd) return false;
        // The AMD extension's group operations: sums, minima and maxima, and
        // their scans.
        const struct {
            Intrinsic op;
            const char* function;
        } amd_ops[] = {{Intrinsic::SIMDGROUPADD, "addInvocationsAMD"},
                       {Intrinsic::SIMDGROUPMIN, "minInvocationsAMD"},
                       {Intrinsic::SIMDGROUPMAX, "maxInvocationsAMD"},
                       {Intrinsic::SIMDGROUPINCLUSIVEADD, "addInvocationsInclusiveScanAMD"},
                       {Intrinsic::SIMDGROUPINCLUSIVEMIN, "minInvocationsInclusiveScanAMD"},
                       {Intrinsic::SIMDGROUPINCLUSIVEMAX, "maxInvocationsInclusiveScanAMD"},
                       {Intrinsic::SIMDGROUPEXCLUSIVEADD, "addInvocationsExclusiveScanAMD"},
                       {Intrinsic::SIMDGROUPEXCLUSIVEMIN, "minInvocationsExclusiveScanAMD"},
                       {Intrinsic::SIMDGROUPEXCLUSIVEMAX, "maxInvocationsExclusiveScanAMD"}};
        for (const auto& op : amd_ops)
            if (op.op == k) {
                call_of(op.function, 1);
                return true;
            }
        return false;
    }

    void write_intrinsic_call(const Expression_Function_Call* x) {
        const Function_Declaration* f = x->function;
        const Intrinsic k = f->intrinsic;
        const std::string name(f->symbol.name);
        auto barrier = [&](const char* memory, const char* wait) {
            if (memory) {
                w(memory);
                w("(); ");
            }
            w(wait);
            w("()");
        };
        switch (k) {
        case Intrinsic::NONE: w(function_name(name)); return arguments(x->arguments);
        case Intrinsic::WORKGROUPWAIT: return barrier(nullptr, "barrier");
        case Intrinsic::WORKGROUPBARRIERBUFFER: return barrier("memoryBarrierBuffer", "barrier");
        case Intrinsic::WORKGROUPBARRIERSHARED: return barrier("memoryBarrierShared", "barrier");
        case Intrinsic::WORKGROUPBARRIERIMAGE: return barrier("memoryBarrierImage", "barrier");
        case Intrinsic::WORKGROUPBARRIERALL: return barrier("memoryBarrier", "barrier");
        case Intrinsic::SIMDGROUPWAIT: out.uses_subgroup = true; return barrier(nullptr, "subgroupBarrier");
        case Intrinsic::SIMDGROUPBARRIERBUFFER:
            out.uses_subgroup = true;
            return barrier("subgroupMemoryBarrierBuffer", "subgroupBarrier");
        case Intrinsic::SIMDGROUPBARRIERSHARED:
            out.uses_subgroup = true;
            return barrier("subgroupMemoryBarrierShared", "subgroupBarrier");
        case Intrinsic::SIMDGROUPBARRIERIMAGE:
            out.uses_subgroup = true;
            return barrier("subgroupMemoryBarrierImage", "subgroupBarrier");
        case Intrinsic::SIMDGROUPBARRIERALL:
            out.uses_subgroup = true;
            return barrier("subgroupMemoryBarrier", "subgroupBarrier");
        case Intrinsic::ATOMICLOAD: {
            w("atomicAdd(");
            expression(x->arguments[0]);
            const bool is_unsigned = x->expression.type->resolve()->number_kind() == Number_Kind::UNSIGNED;
            w(is_unsigned ? ", 0u)" : ", 0)");
            return;
        }
        case Intrinsic::ATOMICSTORE: w("atomicExchange"); return arguments(x->arguments);
        case Intrinsic::IMAGEATOMICADD:
        case Intrinsic::IMAGEATOMICMIN:
        case Intrinsic::IMAGEATOMICMAX:
        case Intrinsic::IMAGEATOMICAND:
        case Intrinsic::IMAGEATOMICOR:
        case Intrinsic::IMAGEATOMICXOR:
        case Intrinsic::IMAGEATOMICEXCHANGE:
        case Intrinsic::IMAGEATOMICCOMPSWAP: {
            // The language's atomics take their data as u32 or i32 on an
            // integer image of either kind; GLSL's take and give the image's
            // own kind, so the data and the old value are converted around
            // the call (the same 32 bits either way). Float images have only
            // GLSL's float exchange.
            const std::string_view image = x->arguments[0]->type->resolve()->name();
            const Number_Kind texel = image.rfind("ui", 0) == 0   ? Number_Kind::UNSIGNED
                                      : image.rfind("ii", 0) == 0 ? Number_Kind::SIGNED
                                                                  : Number_Kind::FLOAT;
            const Number_Kind result = x->expression.type->resolve()->number_kind();
            const auto integer = [](Number_Kind n) { return n == Number_Kind::SIGNED || n == Number_Kind::UNSIGNED; };
            if (result == texel || !integer(result) || !integer(texel)) break;
            w(scalar_name(result));
            w("(");
            w(name);
            w("(");
            for (size_t i = 0; i < x->arguments.size(); ++i) {
                if (i) w(", ");
                if (i < 2) {
                    expression(x->arguments[i]);
                    continue;
                }
                w(scalar_name(texel));
                w("(");
                expression(x->arguments[i]);
                w(")");
            }
            w("))");
            return;
        }
        default: break;
        }
        const auto v = static_cast<int64_t>(k);
        if (v >= static_cast<int64_t>(Intrinsic::SIMDGROUPELECT) &&
            v <= static_cast<int64_t>(Intrinsic::SIMDGROUPEXCLUSIVEXOR)) {
            Subgroup_Family family = BALLOT;
            if (k == Intrinsic::SIMDGROUPELECT) {
                out.uses_subgroup = true;
                family = BASIC;
            } else if (k == Intrinsic::SIMDGROUPALL || k == Intrinsic::SIMDGROUPANY ||
                       k == Intrinsic::SIMDGROUPALLEQUAL) {
                out.uses_vote = true;
                family = VOTE;
            } else if (k == Intrinsic::SIMDGROUPSHUFFLE || k == Intrinsic::SIMDGROUPSHUFFLEXOR) {
                out.uses_shuffle = true;
                family = SHUFFLE;
            } else if (v >= static_cast<int64_t>(Intrinsic::SIMDGROUPADD)) {
                out.uses_arithmetic = true;
                family = ARITHMETIC;
            } else {
                out.uses_ballot = true;
            }
            if (vendor_call(k, x, family)) {
                out.spelled[family] |= 2;
                return;
            }
            out.spelled[family] |= 1;
            w("subgroup" + name.substr(std::strlen("simdgroup")));
            if (k == Intrinsic::SIMDGROUPBROADCASTFIRST) {
                // The GLSL form takes no id: every thread reads the first one.
                w("(");
                expression(x->arguments[0]);
                w(")");
                return;
            }
            return arguments(x->arguments);
        }
        w(name);
        arguments(x->arguments);
    }

    void swizzle(const Expression_Swizzle* x) {
        bool constant_component = false;
        for (int i = 0; i < x->components.len; ++i)
            constant_component |= x->components.data[i] == Component::ZERO || x->components.data[i] == Component::ONE;
        if (!constant_component) {
            expression(x->base);
            w(".");
            for (int i = 0; i < x->components.len; ++i) w(component_letter(x->components.data[i]));
            return;
        }
        // Zero and one components: a constructor of the picked ones.
        const Type* t = x->expression.type->resolve();
        const Type* scalar = t->component_type();
        const bool is_float = scalar->number_kind() == Number_Kind::FLOAT || scalar->number_kind() == Number_Kind::HALF;
        w(base_type_name(t, nullptr));
        w("(");
        for (int i = 0; i < x->components.len; ++i) {
            if (i) w(", ");
            const Component c = x->components.data[i];
            if (c == Component::ZERO || c == Component::ONE) {
                const bool one = c == Component::ONE;
                if (scalar->number_kind() == Number_Kind::BOOLEAN)
                    w(one ? "true" : "false");
                else if (scalar->number_kind() == Number_Kind::UNSIGNED)
                    w(one ? "1u" : "0u");
                else
                    w(is_float ? (one ? "1.0" : "0.0") : (one ? "1" : "0"));
            } else {
                expression(x->base);
                w(".");
                w(component_letter(c));
            }
        }
        w(")");
    }

    void expression(const Expression* e) {
        const Record_Tag* t = e->node.id;
        if (t == &tag_Expression_Literal) return w(literal_text(as<Expression_Literal>(e)));
        if (t == &tag_Expression_Reference_Variable) {
            const Variable* v = as<Expression_Reference_Variable>(e)->variable;
            // The masks of the threads around this one are variables of the
            // ballot family: reading one needs its extension.
            const Builtin b = v->modifiers.layout.builtin;
            if (is_builtin_variable(v) && b >= Builtin::SIMDGROUPEQMASK && b <= Builtin::SIMDGROUPLTMASK) {
                out.uses_ballot = true;
                out.spelled[BALLOT] |= 1;
            }
            return w(variable_name(v));
        }
        if (t == &tag_Expression_Reference_Function)
            return w(glsl_identifier(as<Expression_Reference_Function>(e)->overload->symbol.name));
        if (t == &tag_Expression_Reference_Type)
            return w(base_type_name(as<Expression_Reference_Type>(e)->value, nullptr));
        if (t == &tag_Expression_Prefix) {
            const auto* x = as<Expression_Prefix>(e);
            w("(");
            w(token_kind_display(x->op));
            expression(x->operand);
            return w(")");
        }
        if (t == &tag_Expression_Postfix) {
            const auto* x = as<Expression_Postfix>(e);
            w("(");
            expression(x->operand);
            w(token_kind_display(x->op));
            return w(")");
        }
        if (t == &tag_Expression_Ternary) {
            const auto* x = as<Expression_Ternary>(e);
            w("(");
            expression(x->test);
            w(" ? ");
            expression(x->on_true);
            w(" : ");
            expression(x->on_false);
            return w(")");
        }
        if (t == &tag_Expression_Binary) {
            const auto* x = as<Expression_Binary>(e);
            w("(");
            expression(x->lhs);
            w(x->op == Token_Kind::COMMA ? ", " : std::string(" ") + token_kind_display(x->op) + " ");
            expression(x->rhs);
            return w(")");
        }
        if (t == &tag_Expression_Swizzle) return swizzle(as<Expression_Swizzle>(e));
        if (t == &tag_Expression_Index) {
            const auto* x = as<Expression_Index>(e);
            expression(x->base);
            w("[");
            expression(x->index);
            return w("]");
        }
        if (t == &tag_Expression_Access) {
            const auto* x = as<Expression_Access>(e);
            const Type* bt = x->base->type->resolve();
            const Field& f = bt->fields()[static_cast<size_t>(x->index)];
            const std::string field = f.modifiers.layout.has(Layout_Flag::BUILTIN) && f.name.substr(0, 4) == "kri_"
                                          ? "gl_" + std::string(f.name.substr(4))
                                          : glsl_identifier(f.name);
            if (x->kind != Access_Kind::ANON) {
                expression(x->base);
                w(".");
            }
            return w(field);
        }
        if (t == &tag_Expression_Function_Call) return write_intrinsic_call(as<Expression_Function_Call>(e));
        if (t == &tag_Expression_Constructor_Array_Cast) return expression(as<Expression_Constructor>(e)->argument);
        if (is_constructor(e)) return write_constructor(as<Expression_Constructor>(e));
        internal_error("Should not reach here");
    }

    void write_constructor(const Expression_Constructor* x) {
        write_type(out, x->expression.type);
        w("(");
        if (x->arguments) {
            for (size_t i = 0; i < x->arguments->size(); ++i) {
                if (i) w(", ");
                expression((*x->arguments)[i]);
            }
        } else if (x->argument) {
            expression(x->argument);
        }
        w(")");
    }

    void modifiers(const Modifiers& m, bool with_layout) {
        Layout layout = m.layout;
        layout.flags &= ~(1u << static_cast<uint32_t>(Layout_Flag::BUILTIN));
        if (with_layout && layout.flags) {
            std::string l = layout_to_string(layout);
            // "layout (" as the descriptions write it.
            if (l.rfind("layout (", 0) == 0) l.erase(6, 1);
            w(l);
            w(" ");
        }
        const std::string flags = modifier_flags_to_string(m.flags);
        if (!flags.empty()) {
            w(flags);
            w(" ");
        }
    }

    void block(const Statement_Block* b) {
        w("{");
        newline();
        ++out.indent;
        for (const Statement* s : b->statements) statement(s);
        --out.indent;
        w("}");
        newline();
    }

    // A loop's or a branch's body always gets braces.
    void body(const Statement* s) {
        if (is(s, tag_Statement_Block)) return block(as<Statement_Block>(s));
        w("{");
        newline();
        ++out.indent;
        statement(s);
        --out.indent;
        w("}");
        newline();
    }

    void variable_declaration(const Statement_Variable_Declaration* d) {
        modifiers(d->variable->modifiers, d->variable->storage == Variable_Storage::GLOBAL);
        w(declarator(d->variable->symbol.type, variable_name(d->variable)));
        if (d->value) {
            w(" = ");
            expression(d->value);
        }
    }

    void statement(const Statement* s) {
        const Record_Tag* t = s->node.id;
        if (t == &tag_Statement_Nop) return;
        if (t == &tag_Statement_Expression) {
            expression(as<Statement_Expression>(s)->expression);
            w(";");
            return newline();
        }
        if (t == &tag_Statement_Variable_Declaration) {
            variable_declaration(as<Statement_Variable_Declaration>(s));
            w(";");
            return newline();
        }
        if (t == &tag_Statement_Block) {
            const auto* b = as<Statement_Block>(s);
            if (b->block_kind == Block_Kind::BRACED) return block(b);
            for (const Statement* x : b->statements) statement(x);
            return;
        }
        if (t == &tag_Statement_If) {
            const auto* x = as<Statement_If>(s);
            w("if (");
            expression(x->test);
            w(") ");
            body(x->on_true);
            if (x->on_false) {
                w("else ");
                body(x->on_false);
            }
            return;
        }
        if (t == &tag_Statement_For) {
            const auto* x = as<Statement_For>(s);
            const Statement* init = x->initializer;
            const bool inline_init = !init || is(init, tag_Statement_Nop) || is(init, tag_Statement_Expression) ||
                                     is(init, tag_Statement_Variable_Declaration);
            if (!inline_init) {
                // Several declarations: they go ahead of the loop in a scope of their own.
                w("{");
                newline();
                ++out.indent;
                statement(init);
            }
            w("for (");
            if (inline_init && init && is(init, tag_Statement_Expression))
                expression(as<Statement_Expression>(init)->expression);
            else if (inline_init && init && is(init, tag_Statement_Variable_Declaration))
                variable_declaration(as<Statement_Variable_Declaration>(init));
            w("; ");
            if (x->test) expression(x->test);
            w("; ");
            if (x->next) expression(x->next);
            w(") ");
            body(x->body);
            if (!inline_init) {
                --out.indent;
                w("}");
                newline();
            }
            return;
        }
        if (t == &tag_Statement_Do) {
            const auto* x = as<Statement_Do>(s);
            w("do ");
            body(x->body);
            w("while (");
            expression(x->test);
            w(");");
            return newline();
        }
        if (t == &tag_Statement_Switch) {
            const auto* x = as<Statement_Switch>(s);
            w("switch (");
            expression(x->value);
            w(") {");
            newline();
            ++out.indent;
            for (const Statement_Case* c : x->cases) statement(&c->statement);
            --out.indent;
            w("}");
            return newline();
        }
        if (t == &tag_Statement_Case) {
            const auto* x = as<Statement_Case>(s);
            if (x->is_default) {
                w("default:");
            } else {
                w("case ");
                w(std::to_string(x->value));
                w(":");
            }
            newline();
            ++out.indent;
            if (x->body) statement(x->body);
            --out.indent;
            return;
        }
        if (t == &tag_Statement_Return) {
            const auto* x = as<Statement_Return>(s);
            w("return");
            if (x->expression) {
                w(" ");
                expression(x->expression);
            }
            w(";");
            return newline();
        }
        if (t == &tag_Statement_Break) {
            w("break;");
            return newline();
        }
        if (t == &tag_Statement_Continue) {
            w("continue;");
            return newline();
        }
        if (t == &tag_Statement_Discard) {
            w("discard;");
            return newline();
        }
        internal_error("Should not reach here");
    }

    void fields(const Pmr_Vector<Field>& fs) {
        w("{");
        newline();
        ++out.indent;
        for (const Field& f : fs) {
            modifiers(f.modifiers, true);
            w(declarator(f.type, glsl_identifier(f.name)));
            w(";");
            newline();
        }
        --out.indent;
        w("}");
    }

    void prototype(const Function_Declaration* f) {
        if (f->return_type) w(declarator(f->return_type, function_name(f->symbol.name)));
        w("(");
        for (size_t i = 0; i < f->parameters.size(); ++i) {
            if (i) w(", ");
            const Variable* p = f->parameters[i];
            modifiers(p->modifiers, false);
            w(declarator(p->symbol.type, variable_name(p)));
        }
        w(")");
    }

    void write_element(const Element* e) {
        const Record_Tag* t = e->node.id;
        if (t == &tag_Element_Declaration_Struct) {
            const Type* st = as<Element_Declaration_Struct>(e)->type;
            w("struct ");
            w(glsl_identifier(st->name()));
            w(" ");
            fields(st->resolve()->fields());
            w(";");
            return newline();
        }
        if (t == &tag_Element_Interface_Block) {
            const Variable* v = as<Element_Interface_Block>(e)->variable;
            std::vector<int64_t> dims;
            const std::string block_name = base_type_name(v->symbol.type, &dims);
            const Type* bt = v->symbol.type->resolve();
            for (int guard = 0; guard < 64 && bt->is_array(); ++guard) bt = bt->component_type()->resolve();
            modifiers(v->modifiers, true);
            w(block_name);
            w(" ");
            fields(bt->fields());
            if (!v->symbol.name.empty()) {
                w(" ");
                w(variable_name(v));
                w(dimensions_text(dims));
            }
            w(";");
            return newline();
        }
        if (t == &tag_Element_Declaration_Modifiers) {
            modifiers(as<Element_Declaration_Modifiers>(e)->modifiers, true);
            if (!out.text.empty() && out.text.back() == ' ') out.text.pop_back();
            w(";");
            return newline();
        }
        if (t == &tag_Element_Declaration_Variable) {
            variable_declaration(as<Element_Declaration_Variable>(e)->declaration);
            w(";");
            return newline();
        }
        if (t == &tag_Element_Declaration_Function) {
            prototype(as<Element_Declaration_Function>(e)->declaration);
            w(";");
            return newline();
        }
        if (t == &tag_Element_Function_Definition) {
            const auto* d = as<Element_Function_Definition>(e);
            prototype(d->declaration);
            w(" ");
            block(d->body);
            return;
        }
        internal_error("Should not reach here");
    }
};

}  // namespace

bool parse_extension_vendor(std::string_view text, Extension_Vendor& out) {
    static const std::pair<std::string_view, Extension_Vendor> vendors[] = {{"KHR", Extension_Vendor::KHR},
                                                                            {"NV", Extension_Vendor::NV},
                                                                            {"AMD", Extension_Vendor::AMD},
                                                                            {"ARB", Extension_Vendor::ARB}};
    for (const auto& [name, vendor] : vendors)
        if (text == name) {
            out = vendor;
            return true;
        }
    return false;
}

void write(Glsl_Output& out, std::string_view text) {
    if (text.find("kri_") != std::string_view::npos) internal_error("CODEGEN ERROR");
    if (text.empty()) return;
    if (out.at_line_start) {
        for (int i = 0; i < out.indent; ++i) out.text += "  ";
    }
    out.text += text;
    out.at_line_start = false;
}

void write_type(Glsl_Output& out, const Type* type) {
    std::vector<int64_t> dims;
    std::string name = base_type_name(type, &dims);
    write(out, name + dimensions_text(dims));
}

void glsl_write_expression(Glsl_Output& out, const Expression* e) { Writer{out}.expression(e); }

namespace {

// Whether the element takes part in what "main" runs: functions it never
// reaches and private globals no reached body names are left out, so that
// their code costs the driver nothing. Interface variables stay, whether read
// or not: they are part of the stage's contract with its neighbours.
// The stage module's declarations GLSL has built in (its functions, the
// gl_PerVertex block and the gl_ variables) are never written; its support
// functions are, when called.
bool is_used(const Usage& usage, const Element* e) {
    if (is(e, tag_Element_Function_Definition))
        return usage.functions.count(as<Element_Function_Definition>(e)->declaration) != 0;
    if (is(e, tag_Element_Declaration_Function)) {
        const Function_Declaration* f = as<Element_Declaration_Function>(e)->declaration;
        return f->intrinsic == Intrinsic::NONE && usage.functions.count(f) != 0;
    }
    if (is(e, tag_Element_Interface_Block)) {
        const Type* bt = as<Element_Interface_Block>(e)->variable->symbol.type->resolve();
        for (int guard = 0; guard < 64 && bt->is_array(); ++guard) bt = bt->component_type()->resolve();
        for (const Field& f : bt->fields())
            if (f.modifiers.layout.has(Layout_Flag::BUILTIN)) return false;
        return true;
    }
    if (is(e, tag_Element_Declaration_Variable)) {
        const Variable* v = as<Element_Declaration_Variable>(e)->declaration->variable;
        if (is_builtin_variable(v)) return false;
        const bool private_global = (v->modifiers.flags & ~bit(Modifier_Flag::CONST)) == 0 &&
                                    v->modifiers.layout.flags == 0 && !is_builtin_variable(v);
        return !private_global || usage.variables.count(v) != 0;
    }
    return true;
}

// The extensions a vendor's own functions of a family need (int64 for the
// 64-bit ballot masks).
std::array<const char*, 2> vendor_extensions(Subgroup_Family family, Extension_Vendor vendor) {
    switch (vendor) {
    case Extension_Vendor::NV:
        if (family == VOTE) return {"GL_NV_gpu_shader5", nullptr};
        if (family == ARITHMETIC) return {"GL_NV_shader_thread_shuffle", nullptr};
        return {"GL_NV_shader_thread_group", nullptr};
    case Extension_Vendor::ARB:
        if (family == VOTE) return {"GL_ARB_shader_group_vote", nullptr};
        if (family == BALLOT) return {"GL_ARB_shader_ballot", "GL_ARB_gpu_shader_int64"};
        return {"GL_ARB_shader_ballot", nullptr};
    case Extension_Vendor::AMD: return {"GL_AMD_shader_ballot", nullptr};
    default: return {nullptr, nullptr};
    }
}

// The number of the version line: the driver's version when the back-end
// gives one below 4.60 (4.50 at the least, which its direct state access
// needs anyway), else 460.
std::string glsl_version_number(std::string_view version) {
    if (version.size() == 3 && version >= "450" && version < "460" &&
        std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(version);
    return "460";
}

}  // namespace

std::string glsl_codegen(const std::vector<Element*>& elements, const std::map<std::string, std::string>& features) {
    auto feature = [&](const char* name) {
        const auto found = features.find(name);
        return found == features.end() ? std::string_view() : std::string_view(found->second);
    };
    const std::string_view f16_vendor = feature("F16");
    Glsl_Output out;
    static const char* const family_keys[FAMILY_COUNT] = {"SUBGROUP_BASIC", "SUBGROUP_VOTE", "SUBGROUP_BALLOT",
                                                          "SUBGROUP_SHUFFLE", "SUBGROUP_ARITHMETIC"};
    for (int f = 0; f < FAMILY_COUNT; ++f)
        if (!parse_extension_vendor(feature(family_keys[f]), out.vendors[f])) out.vendors[f] = Extension_Vendor::KHR;
    Writer writer{out};
    const Usage usage = analysis_usage(elements);
    for (const Element* e : elements)
        if (!is(e, tag_Element_Function_Definition) && is_used(usage, e)) writer.write_element(e);
    const std::string declarations = std::move(out.text);
    out.text.clear();
    for (const Element* e : elements)
        if (is(e, tag_Element_Function_Definition) && is_used(usage, e)) writer.write_element(e);
    std::string text = "#version " + glsl_version_number(feature("VERSION")) + " core\n";
    if (f16_vendor == "AMD") text += "#extension GL_AMD_gpu_shader_half_float : enable\n";
    if (f16_vendor == "NV") text += "#extension GL_NV_gpu_shader5 : enable\n";
    text += "#extension GL_KHR_shader_subgroup_basic : enable\n";
    text += "#extension GL_EXT_shader_explicit_arithmetic_types_float16 : enable\n";
    out.uses_subgroup =
        out.uses_subgroup || out.uses_vote || out.uses_ballot || out.uses_shuffle || out.uses_arithmetic;
    // Each family's KHR line when a KHR function was written, then the lines
    // of the vendor whose own functions were.
    std::vector<std::string_view> required;
    auto require = [&](const char* extension) {
        if (!extension || std::find(required.begin(), required.end(), extension) != required.end()) return;
        required.push_back(extension);
        text += std::string("#extension ") + extension + " : require\n";
    };
    auto lines = [&](Subgroup_Family family, const char* khr) {
        if (out.spelled[family] & 1) require(khr);
        if (!(out.spelled[family] & 2)) return;
        for (const char* extension : vendor_extensions(family, out.vendors[family])) require(extension);
    };
    lines(BASIC, nullptr);
    lines(VOTE, "GL_KHR_shader_subgroup_vote");
    lines(ARITHMETIC, "GL_KHR_shader_subgroup_arithmetic");
    lines(BALLOT, "GL_KHR_shader_subgroup_ballot");
    lines(SHUFFLE, "GL_KHR_shader_subgroup_shuffle");
    return text + declarations + out.text;
}

}  // namespace ksl
