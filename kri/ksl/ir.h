#pragma once
// The checked intermediate representation: the node header, qualifiers,
// types, symbols, expressions, statements and top-level elements. Records
// begin with their base record, so a pointer to a record is a pointer to its
// base; the node's id tells the concrete record.
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kri/ksl/cpp.h"
#include "kri/ksl/lex.h"
#include "kri/ksl/reporter.h"
#include "kri/ksl/source.h"

namespace ksl {

// Identity of a concrete record type: the address of one of these.
struct Record_Tag {
    const char* name;
};

struct Node;
using Description_Fn = void (*)(const Node* node, std::string& out);

struct Node {
    Position position;
    const Record_Tag* id = nullptr;
    Description_Fn description = nullptr;
};

// Installs the default description, which stops the compile: every record
// installs its own.
void node_init(Node& node, Position position, const Record_Tag* id);
std::string node_description(const Node* node);

// Stops the compiler on an internal consistency failure; source text never
// reaches it.
[[noreturn]] void internal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

enum class Layout_Flag : uint32_t {
    LOCATION,
    BINDING,
    BUILTIN,
    LOCAL_SIZE_X,
    LOCAL_SIZE_Y,
    LOCAL_SIZE_Z,
    RGBA_UNORM8,
    RGBA_UNORM16,
    RGBA_U8,
    RGBA_U16,
    RGBA_U32,
    RGBA_F16,
    RGBA_F32,
    RG_UNORM8,
    RG_UNORM16,
    RG_U8,
    RG_U16,
    RG_U32,
    RG_F16,
    RG_F32,
    R_UNORM8,
    R_UNORM16,
    R_U8,
    R_U16,
    R_U32,
    R_F16,
    R_F32,
    STD430,
};
inline constexpr int layout_flag_count = 28;

enum class Builtin : int32_t {
    POSITION = 0,
    POINTSIZE = 1,
    CLIPDISTANCE = 3,
    CULLDISTANCE = 4,
    VERTEXID = 5,
    INSTANCEID = 6,
    PRIMITIVEID = 7,
    FRAGCOORD = 15,
    POINTCOORD = 16,
    FRONTFACING = 17,
    FRAGDEPTH = 22,
    WORKGROUPCOUNT = 24,
    WORKGROUPSIZE = 25,
    WORKGROUPID = 26,
    WORKGROUPTHREADID = 27,
    WORKGROUPTHREADINDEX = 29,
    DISPATCHTHREADID = 28,
    SIMDGROUPSIZE = 36,
    SIMDGROUPCOUNT = 38,
    SIMDGROUPID = 40,
    SIMDGROUPINVOCATIONID = 41,
    SIMDGROUPEQMASK = 4416,
    SIMDGROUPGEMASK = 4417,
    SIMDGROUPGTMASK = 4418,
    SIMDGROUPLEMASK = 4419,
    SIMDGROUPLTMASK = 4420,
};

struct Layout {
    uint32_t flags = 0;
    int location = -1;
    int binding = -1;
    Builtin builtin = Builtin::POSITION;
    int local_size_x = -1;
    int local_size_y = -1;
    int local_size_z = -1;
    bool has(Layout_Flag f) const { return flags & (1u << static_cast<uint32_t>(f)); }
};

enum class Modifier_Flag : uint16_t {
    FLAT,
    NOPERSPECTIVE,
    CONST,
    UNIFORM,
    IN,
    OUT,
    READONLY,
    WRITEONLY,
    BUFFER,
    SHARED,
    RESTRICT,
    VOLATILE,
    PURE,
};
using Modifier_Flags = uint16_t;
inline constexpr Modifier_Flags bit(Modifier_Flag f) { return static_cast<Modifier_Flags>(1u << static_cast<int>(f)); }

struct Modifiers {
    Position position;
    Layout layout;
    Modifier_Flags flags = 0;
};

std::string layout_to_string(const Layout& layout);
std::string modifier_flags_to_string(Modifier_Flags flags);

// Types.
enum class Type_Kind {
    ARRAY,
    ATOMIC,
    GENERIC,
    LITERAL,
    MATRIX,
    OTHER,
    SAMPLER,
    IMAGE,
    TEXTURE,
    SCALAR,
    STRUCT,
    VECTOR,
    VOID
};
enum class Number_Kind { FLOAT, HALF, SIGNED, UNSIGNED, BOOLEAN, NONE };

struct Type;
struct Field;
struct Symbol_Table;

struct Symbol {
    Node base;
    std::string_view name;
    Type* type = nullptr;
};

template <typename T> using Pmr_Vector = std::pmr::vector<T>;

struct Type {
    Symbol symbol_base;
    Type_Kind kind = Type_Kind::OTHER;
    bool (*is_builtin_fn)(const Type*);
    Type* (*resolve_fn)(const Type*);
    bool (*matches_fn)(const Type*, const Type*);
    Number_Kind (*number_kind_fn)(const Type*);
    int64_t (*priority_fn)(const Type*);
    Type* (*component_type_fn)(const Type*);
    Type* (*texture_type_fn)(const Type*);
    int64_t (*columns_fn)(const Type*);
    int64_t (*rows_fn)(const Type*);
    double (*min_value_fn)(const Type*);
    double (*max_value_fn)(const Type*);
    int64_t (*slot_count_fn)(const Type*);
    Type* (*slot_type_fn)(const Type*, int64_t);
    const Pmr_Vector<Field>* (*fields_fn)(const Type*);
    const Pmr_Vector<Type*>* (*coercible_types_fn)(const Type*);
    bool (*is_scalar_fn)(const Type*);
    bool (*is_literal_fn)(const Type*);
    Type* (*scalar_type_for_literal_fn)(const Type*);
    bool (*is_vector_fn)(const Type*);
    bool (*is_matrix_fn)(const Type*);
    bool (*is_array_fn)(const Type*);
    bool (*is_unsized_array_fn)(const Type*);
    bool (*is_struct_fn)(const Type*);
    bool (*is_interface_block_fn)(const Type*);
    bool (*is_or_contains_array_fn)(const Type*);
    bool (*is_or_contains_unsized_array_fn)(const Type*);
    bool (*is_or_contains_atomic_fn)(const Type*);
    bool (*is_or_contains_bool_fn)(const Type*);

    // Shorthands for asking the behaviours.
    std::string_view name() const { return symbol_base.name; }
    bool is_builtin() const { return is_builtin_fn(this); }
    Type* resolve() const { return resolve_fn(this); }
    bool matches(const Type* other) const { return matches_fn(this, other); }
    Number_Kind number_kind() const { return number_kind_fn(this); }
    int64_t priority() const { return priority_fn(this); }
    Type* component_type() const { return component_type_fn(this); }
    Type* texture_type() const { return texture_type_fn(this); }
    int64_t columns() const { return columns_fn(this); }
    int64_t rows() const { return rows_fn(this); }
    int64_t slot_count() const { return slot_count_fn(this); }
    Type* slot_type(int64_t i) const { return slot_type_fn(this, i); }
    const Pmr_Vector<Field>& fields() const { return *fields_fn(this); }
    const Pmr_Vector<Type*>& coercible_types() const { return *coercible_types_fn(this); }
    bool is_scalar() const { return is_scalar_fn(this); }
    bool is_literal() const { return is_literal_fn(this); }
    Type* scalar_type_for_literal() const { return scalar_type_for_literal_fn(this); }
    bool is_vector() const { return is_vector_fn(this); }
    bool is_matrix() const { return is_matrix_fn(this); }
    bool is_array() const { return is_array_fn(this); }
    bool is_unsized_array() const { return is_unsized_array_fn(this); }
    bool is_struct() const { return is_struct_fn(this); }
    bool is_interface_block() const { return is_interface_block_fn(this); }
    bool is_or_contains_array() const { return is_or_contains_array_fn(this); }
    bool is_or_contains_unsized_array() const { return is_or_contains_unsized_array_fn(this); }
    bool is_or_contains_atomic() const { return is_or_contains_atomic_fn(this); }
    bool is_or_contains_bool() const { return is_or_contains_bool_fn(this); }
    // The name messages use: that of the concrete scalar for literal types.
    std::string display() const { return std::string(scalar_type_for_literal()->name()); }
};

struct Field {
    Position position;
    Modifiers modifiers;
    std::string_view name;
    Type* type = nullptr;
};

struct Type_Array {
    Type type;
    Type* element;
    int64_t count;
    bool builtin;
};

struct Type_Struct {
    Type type;
    const Pmr_Vector<Field>* fields;
    int64_t slot_count;
    bool contains_array, contains_unsized_array, contains_atomic, contains_bool, interface_block, builtin;
};

struct Type_Generic {
    Type type;
    Pmr_Vector<Type*> candidates;
    Type* scalar;
};

struct Type_Coercion_Cost {
    int64_t promotion = 0;
    int64_t demotion = 0;
    bool impossible = false;
};

extern const Record_Tag tag_Type;

void type_init(Type* type, std::string_view name, Type_Kind kind);
// Answers the type to use; `made` tells whether it was newly made (in the
// outermost scope of the chain).
Type* type_array_make(Symbol_Table* scope, Type* element, int64_t count, bool* made);
Type* type_struct_make(std::pmr::memory_resource* memory, Position position, std::string_view name,
                       const Pmr_Vector<Field>* fields, bool interface_block);
Type* type_generic_make(std::pmr::memory_resource* memory, std::string_view name, const std::vector<Type*>& candidates,
                        Type* scalar);
Type_Coercion_Cost type_coercion_cost(const Type* from, const Type* to);
inline bool is_opaque_kind(Type_Kind k) {
    return k == Type_Kind::ATOMIC || k == Type_Kind::SAMPLER || k == Type_Kind::IMAGE || k == Type_Kind::TEXTURE;
}

// Symbols.
struct Symbol_Table {
    std::pmr::memory_resource* memory;
    bool is_builtin;
    Symbol_Table* parent;
    std::pmr::unordered_map<std::string_view, Symbol*> symbols;
    Symbol_Table(std::pmr::memory_resource* m, bool builtin, Symbol_Table* p)
        : memory(m), is_builtin(builtin), parent(p), symbols(m) {}
};

Symbol_Table* symbol_table_make(Symbol_Table* parent, bool is_builtin, std::pmr::memory_resource* memory);
Symbol* symbol_table_lookup(Symbol_Table* table, std::string_view name, Symbol_Table** found_in = nullptr);
Symbol* symbol_table_add(Symbol_Table* table, Symbol* symbol);

enum class Variable_Storage { GLOBAL, PARAMETER, LOCAL, INTERFACE_BLOCK };

struct Element;
struct Element_Interface_Block;
struct Element_Function_Definition;

struct Variable {
    Symbol symbol;
    Node* declaring_element = nullptr;
    Element_Interface_Block* interface_block = nullptr;
    Modifiers modifiers;
    Variable_Storage storage = Variable_Storage::LOCAL;
    bool builtin = false;
};

struct Field_Symbol {
    Symbol symbol;
    Variable* owner;
    int index;
};

// The built-in functions, in the order of their values; each with its name.
#define KSL_INTRINSICS(X)                                                   \
    X(RADIANS, "radians")                                                   \
    X(DEGREES, "degrees")                                                   \
    X(SIN, "sin")                                                           \
    X(COS, "cos")                                                           \
    X(TAN, "tan")                                                           \
    X(ASIN, "asin")                                                         \
    X(ACOS, "acos")                                                         \
    X(ATAN, "atan")                                                         \
    X(SINH, "sinh")                                                         \
    X(COSH, "cosh")                                                         \
    X(TANH, "tanh")                                                         \
    X(ASINH, "asinh")                                                       \
    X(ACOSH, "acosh")                                                       \
    X(ATANH, "atanh")                                                       \
    X(POW, "pow")                                                           \
    X(EXP, "exp")                                                           \
    X(LOG, "log")                                                           \
    X(EXP2, "exp2")                                                         \
    X(LOG2, "log2")                                                         \
    X(SQRT, "sqrt")                                                         \
    X(INVERSESQRT, "inversesqrt")                                           \
    X(ABS, "abs")                                                           \
    X(SIGN, "sign")                                                         \
    X(FLOOR, "floor")                                                       \
    X(TRUNC, "trunc")                                                       \
    X(ROUND, "round")                                                       \
    X(ROUNDEVEN, "roundEven")                                               \
    X(CEIL, "ceil")                                                         \
    X(FRACT, "fract")                                                       \
    X(MOD, "mod")                                                           \
    X(MODF, "modf")                                                         \
    X(MIN, "min")                                                           \
    X(MAX, "max")                                                           \
    X(CLAMP, "clamp")                                                       \
    X(MIX, "mix")                                                           \
    X(STEP, "step")                                                         \
    X(SMOOTHSTEP, "smoothstep")                                             \
    X(ISNAN, "isnan")                                                       \
    X(ISINF, "isinf")                                                       \
    X(FLOATBITSTOINT, "floatBitsToInt")                                     \
    X(FLOATBITSTOUINT, "floatBitsToUint")                                   \
    X(INTBITSTOFLOAT, "intBitsToFloat")                                     \
    X(UINTBITSTOFLOAT, "uintBitsToFloat")                                   \
    X(FMA, "fma")                                                           \
    X(FREXP, "frexp")                                                       \
    X(LDEXP, "ldexp")                                                       \
    X(PACKUNORM2X16, "packUnorm2x16")                                       \
    X(PACKSNORM2X16, "packSnorm2x16")                                       \
    X(PACKUNORM4X8, "packUnorm4x8")                                         \
    X(PACKSNORM4X8, "packSnorm4x8")                                         \
    X(UNPACKUNORM2X16, "unpackUnorm2x16")                                   \
    X(UNPACKSNORM2X16, "unpackSnorm2x16")                                   \
    X(UNPACKUNORM4X8, "unpackUnorm4x8")                                     \
    X(UNPACKSNORM4X8, "unpackSnorm4x8")                                     \
    X(PACKHALF2X16, "packHalf2x16")                                         \
    X(UNPACKHALF2X16, "unpackHalf2x16")                                     \
    X(LENGTH, "length")                                                     \
    X(DISTANCE, "distance")                                                 \
    X(DOT, "dot")                                                           \
    X(CROSS, "cross")                                                       \
    X(NORMALIZE, "normalize")                                               \
    X(FACEFORWARD, "faceforward")                                           \
    X(REFLECT, "reflect")                                                   \
    X(REFRACT, "refract")                                                   \
    X(MATRIXCOMPMULT, "matrixCompMult")                                     \
    X(OUTERPRODUCT, "outerProduct")                                         \
    X(TRANSPOSE, "transpose")                                               \
    X(DETERMINANT, "determinant")                                           \
    X(INVERSE, "inverse")                                                   \
    X(LESSTHAN, "lessThan")                                                 \
    X(LESSTHANEQUAL, "lessThanEqual")                                       \
    X(GREATERTHAN, "greaterThan")                                           \
    X(GREATERTHANEQUAL, "greaterThanEqual")                                 \
    X(EQUAL, "equal")                                                       \
    X(NOTEQUAL, "notEqual")                                                 \
    X(ANY, "any")                                                           \
    X(ALL, "all")                                                           \
    X(NOT, "not")                                                           \
    X(UADDCARRY, "uaddCarry")                                               \
    X(USUBBORROW, "usubBorrow")                                             \
    X(UMULEXTENDED, "umulExtended")                                         \
    X(IMULEXTENDED, "imulExtended")                                         \
    X(BITFIELDEXTRACT, "bitfieldExtract")                                   \
    X(BITFIELDINSERT, "bitfieldInsert")                                     \
    X(BITFIELDREVERSE, "bitfieldReverse")                                   \
    X(BITCOUNT, "bitCount")                                                 \
    X(FINDLSB, "findLSB")                                                   \
    X(FINDMSB, "findMSB")                                                   \
    X(TEXTURESIZE, "textureSize")                                           \
    X(TEXTUREQUERYLOD, "textureQueryLod")                                   \
    X(TEXTUREQUERYLEVELS, "textureQueryLevels")                             \
    X(TEXTURE, "texture")                                                   \
    X(TEXTUREPROJ, "textureProj")                                           \
    X(TEXTURELOD, "textureLod")                                             \
    X(TEXTUREOFFSET, "textureOffset")                                       \
    X(TEXELFETCH, "texelFetch")                                             \
    X(TEXELFETCHOFFSET, "texelFetchOffset")                                 \
    X(TEXTUREPROJOFFSET, "textureProjOffset")                               \
    X(TEXTURELODOFFSET, "textureLodOffset")                                 \
    X(TEXTUREPROJLOD, "textureProjLod")                                     \
    X(TEXTUREPROJLODOFFSET, "textureProjLodOffset")                         \
    X(TEXTUREGRAD, "textureGrad")                                           \
    X(TEXTUREGRADOFFSET, "textureGradOffset")                               \
    X(TEXTUREPROJGRAD, "textureProjGrad")                                   \
    X(TEXTUREPROJGRADOFFSET, "textureProjGradOffset")                       \
    X(TEXTUREGATHER, "textureGather")                                       \
    X(TEXTUREGATHEROFFSET, "textureGatherOffset")                           \
    X(TEXTUREGATHEROFFSETS, "textureGatherOffsets")                         \
    X(ATOMICADD, "atomicAdd")                                               \
    X(ATOMICMIN, "atomicMin")                                               \
    X(ATOMICMAX, "atomicMax")                                               \
    X(ATOMICAND, "atomicAnd")                                               \
    X(ATOMICOR, "atomicOr")                                                 \
    X(ATOMICXOR, "atomicXor")                                               \
    X(ATOMICEXCHANGE, "atomicExchange")                                     \
    X(ATOMICCOMPSWAP, "atomicCompSwap")                                     \
    X(ATOMICLOAD, "atomicLoad")                                             \
    X(ATOMICSTORE, "atomicStore")                                           \
    X(IMAGESIZE, "imageSize")                                               \
    X(IMAGELOAD, "imageLoad")                                               \
    X(IMAGESTORE, "imageStore")                                             \
    X(IMAGEATOMICADD, "imageAtomicAdd")                                     \
    X(IMAGEATOMICMIN, "imageAtomicMin")                                     \
    X(IMAGEATOMICMAX, "imageAtomicMax")                                     \
    X(IMAGEATOMICAND, "imageAtomicAnd")                                     \
    X(IMAGEATOMICOR, "imageAtomicOr")                                       \
    X(IMAGEATOMICXOR, "imageAtomicXor")                                     \
    X(IMAGEATOMICEXCHANGE, "imageAtomicExchange")                           \
    X(IMAGEATOMICCOMPSWAP, "imageAtomicCompSwap")                           \
    X(WORKGROUPWAIT, "workgroupWait")                                       \
    X(WORKGROUPBARRIERBUFFER, "workgroupBarrierBuffer")                     \
    X(WORKGROUPBARRIERSHARED, "workgroupBarrierShared")                     \
    X(WORKGROUPBARRIERIMAGE, "workgroupBarrierImage")                       \
    X(WORKGROUPBARRIERALL, "workgroupBarrierAll")                           \
    X(SIMDGROUPWAIT, "simdgroupWait")                                       \
    X(SIMDGROUPBARRIERBUFFER, "simdgroupBarrierBuffer")                     \
    X(SIMDGROUPBARRIERSHARED, "simdgroupBarrierShared")                     \
    X(SIMDGROUPBARRIERIMAGE, "simdgroupBarrierImage")                       \
    X(SIMDGROUPBARRIERALL, "simdgroupBarrierAll")                           \
    X(SIMDGROUPELECT, "simdgroupElect")                                     \
    X(SIMDGROUPALL, "simdgroupAll")                                         \
    X(SIMDGROUPANY, "simdgroupAny")                                         \
    X(SIMDGROUPALLEQUAL, "simdgroupAllEqual")                               \
    X(SIMDGROUPBROADCAST, "simdgroupBroadcast")                             \
    X(SIMDGROUPBROADCASTFIRST, "simdgroupBroadcastFirst")                   \
    X(SIMDGROUPBALLOT, "simdgroupBallot")                                   \
    X(SIMDGROUPINVERSEBALLOT, "simdgroupInverseBallot")                     \
    X(SIMDGROUPBALLOTBITEXTRACT, "simdgroupBallotBitExtract")               \
    X(SIMDGROUPBALLOTBITCOUNT, "simdgroupBallotBitCount")                   \
    X(SIMDGROUPBALLOTINCLUSIVEBITCOUNT, "simdgroupBallotInclusiveBitCount") \
    X(SIMDGROUPBALLOTEXCLUSIVEBITCOUNT, "simdgroupBallotExclusiveBitCount") \
    X(SIMDGROUPBALLOTFINDLSB, "simdgroupBallotFindLSB")                     \
    X(SIMDGROUPBALLOTFINDMSB, "simdgroupBallotFindMSB")                     \
    X(SIMDGROUPSHUFFLE, "simdgroupShuffle")                                 \
    X(SIMDGROUPSHUFFLEXOR, "simdgroupShuffleXor")                           \
    X(SIMDGROUPADD, "simdgroupAdd")                                         \
    X(SIMDGROUPMUL, "simdgroupMul")                                         \
    X(SIMDGROUPMIN, "simdgroupMin")                                         \
    X(SIMDGROUPMAX, "simdgroupMax")                                         \
    X(SIMDGROUPAND, "simdgroupAnd")                                         \
    X(SIMDGROUPOR, "simdgroupOr")                                           \
    X(SIMDGROUPXOR, "simdgroupXor")                                         \
    X(SIMDGROUPINCLUSIVEADD, "simdgroupInclusiveAdd")                       \
    X(SIMDGROUPINCLUSIVEMUL, "simdgroupInclusiveMul")                       \
    X(SIMDGROUPINCLUSIVEMIN, "simdgroupInclusiveMin")                       \
    X(SIMDGROUPINCLUSIVEMAX, "simdgroupInclusiveMax")                       \
    X(SIMDGROUPINCLUSIVEAND, "simdgroupInclusiveAnd")                       \
    X(SIMDGROUPINCLUSIVEOR, "simdgroupInclusiveOr")                         \
    X(SIMDGROUPINCLUSIVEXOR, "simdgroupInclusiveXor")                       \
    X(SIMDGROUPEXCLUSIVEADD, "simdgroupExclusiveAdd")                       \
    X(SIMDGROUPEXCLUSIVEMUL, "simdgroupExclusiveMul")                       \
    X(SIMDGROUPEXCLUSIVEMIN, "simdgroupExclusiveMin")                       \
    X(SIMDGROUPEXCLUSIVEMAX, "simdgroupExclusiveMax")                       \
    X(SIMDGROUPEXCLUSIVEAND, "simdgroupExclusiveAnd")                       \
    X(SIMDGROUPEXCLUSIVEOR, "simdgroupExclusiveOr")                         \
    X(SIMDGROUPEXCLUSIVEXOR, "simdgroupExclusiveXor")                       \
    X(DFDX, "dFdx")                                                         \
    X(DFDY, "dFdy")                                                         \
    X(DFDXFINE, "dFdxFine")                                                 \
    X(DFDYFINE, "dFdyFine")                                                 \
    X(DFDXCOARSE, "dFdxCoarse")                                             \
    X(DFDYCOARSE, "dFdyCoarse")                                             \
    X(FWIDTH, "fwidth")                                                     \
    X(FWIDTHFINE, "fwidthFine")                                             \
    X(FWIDTHCOARSE, "fwidthCoarse")                                         \
    X(INTERPOLATEATCENTROID, "interpolateAtCentroid")                       \
    X(INTERPOLATEATSAMPLE, "interpolateAtSample")                           \
    X(INTERPOLATEATOFFSET, "interpolateAtOffset")

#define KSL_INTRINSIC_VALUE(value, name) value,
enum class Intrinsic : int64_t { NONE = 0, KSL_INTRINSICS(KSL_INTRINSIC_VALUE) };
#undef KSL_INTRINSIC_VALUE
inline constexpr int intrinsic_count = 188;

struct Function_Declaration {
    Symbol symbol;
    Element_Function_Definition* definition = nullptr;
    Function_Declaration* overload = nullptr;
    Pmr_Vector<Variable*> parameters;
    Type* return_type = nullptr;
    Modifier_Flags modifier_flags = 0;
    Intrinsic intrinsic = Intrinsic::NONE;
    explicit Function_Declaration(std::pmr::memory_resource* m) : parameters(m) {}
};

extern const Record_Tag tag_Variable, tag_Field_Symbol, tag_Function_Declaration;

struct Registry;

// The per-compile state every maker receives.
struct Compilation {
    Program_Kind program_kind = Program_Kind::FRAGMENT;
    bool user_program = true;
    Registry* registry = nullptr;
    Reporter* reporter = nullptr;
    Symbol_Table* scope = nullptr;
    std::pmr::memory_resource* memory = nullptr;
};

template <typename T, typename... Args> T* ir_new(std::pmr::memory_resource* memory, Args&&... args) {
    void* p = memory->allocate(sizeof(T), alignof(T));
    return new (p) T(static_cast<Args&&>(args)...);
}
std::string_view ir_keep(std::pmr::memory_resource* memory, std::string_view text);

Variable* variable_make(Compilation& c, Position position, Modifiers modifiers, Type* type, std::string_view name,
                        Variable_Storage storage);
struct Final_Types {
    bool ok = false;
    std::vector<Type*> parameters;
    Type* return_type = nullptr;
};
struct Expression;
struct Field;
Field_Symbol* field_symbol_make(Compilation& c, Position position, const Field& field, Variable* owner, int index);
Final_Types function_declaration_determine_final_types(const Function_Declaration* f,
                                                       const std::vector<Expression*>& arguments);
void function_declaration_init(Function_Declaration* f, Position position, std::string_view name);

inline bool is(const void* record, const Record_Tag& tag) {
    return record && static_cast<const Node*>(record)->id == &tag;
}

// Expressions.
enum class Operator_Precedence {
    PARENTHESES,
    POSTFIX,
    PREFIX,
    MULTIPLICATIVE,
    ADDITIVE,
    SHIFT,
    RELATIONAL,
    EQUALITY,
    BITAND,
    BITXOR,
    BITOR,
    LOGAND,
    LOGXOR,
    LOGOR,
    TERNARY,
    ASSIGNMENT,
    SEQUENCE,
    EXPRESSION,
    STATEMENT,
};

struct Expression {
    Node node;
    Type* type = nullptr;
    void (*op_description_fn)(const Expression*, Operator_Precedence, std::string&) = nullptr;
    bool (*constant_fn)(const Expression*, int64_t slot, double* value) = nullptr;
};

enum class Variable_Reference_Kind { R, W, RW };
enum class Access_Kind { ANON, DEFAULT };
enum class Component { X, Y, Z, W, R, G, B, A, S, T, P, Q, ZERO, ONE };

struct Component_Array {
    Component data[4] = {};
    int len = 0;
};

struct Expression_Literal {
    Expression expression;
    double value;
};
struct Expression_Reference_Variable {
    Expression expression;
    Variable* variable;
    Variable_Reference_Kind reference_kind;
};
struct Expression_Reference_Function {
    Expression expression;
    Function_Declaration* overload;
};
struct Expression_Reference_Type {
    Expression expression;
    Type* value;
};
struct Expression_Prefix {
    Expression expression;
    Token_Kind op;
    Expression* operand;
};
struct Expression_Postfix {
    Expression expression;
    Expression* operand;
    Token_Kind op;
};
struct Expression_Ternary {
    Expression expression;
    Expression *test, *on_true, *on_false;
};
struct Expression_Binary {
    Expression expression;
    Expression* lhs;
    Token_Kind op;
    Expression* rhs;
};
struct Expression_Swizzle {
    Expression expression;
    Expression* base;
    Component_Array components;
};
struct Expression_Index {
    Expression expression;
    Expression *base, *index;
};
struct Expression_Access {
    Expression expression;
    Expression* base;
    int index;
    Access_Kind kind;
};
struct Expression_Function_Call {
    Expression expression;
    Function_Declaration* function;
    Pmr_Vector<Expression*> arguments;
};
// Constructors: the single-argument kinds keep `argument`, the others the list.
struct Expression_Constructor {
    Expression expression;
    Expression* argument = nullptr;
    Pmr_Vector<Expression*>* arguments = nullptr;
};
struct Expression_Poison {
    Expression expression;
};

extern const Record_Tag tag_Expression_Literal, tag_Expression_Reference_Variable, tag_Expression_Reference_Function,
    tag_Expression_Reference_Type, tag_Expression_Prefix, tag_Expression_Postfix, tag_Expression_Ternary,
    tag_Expression_Binary, tag_Expression_Swizzle, tag_Expression_Index, tag_Expression_Access,
    tag_Expression_Function_Call, tag_Expression_Constructor_Scalar_Cast, tag_Expression_Constructor_Splat,
    tag_Expression_Constructor_Compound_Cast, tag_Expression_Constructor_Matrix_Diagonal,
    tag_Expression_Constructor_Matrix_Resize, tag_Expression_Constructor_Array_Cast,
    tag_Expression_Constructor_Compound, tag_Expression_Constructor_Array, tag_Expression_Constructor_Struct,
    tag_Expression_Poison;

bool is_constructor(const Expression* e);
std::string expression_text(const Expression* e, Operator_Precedence p = Operator_Precedence::SEQUENCE);
// Statements.
struct Statement {
    Node node;
    bool (*is_empty)(const Statement*) = nullptr;
};
enum class Block_Kind { UNBRACED, BRACED, COMPOUND };

struct Statement_Nop {
    Statement statement;
};
struct Statement_Expression {
    Statement statement;
    Expression* expression;
};
struct Statement_Variable_Declaration {
    Statement statement;
    Variable* variable;
    Type* base_type;
    Expression* value;
};
struct Statement_Block {
    Statement statement;
    Pmr_Vector<Statement*> statements;
    Block_Kind block_kind;
    Symbol_Table* symbol_table;
    explicit Statement_Block(std::pmr::memory_resource* m) : statements(m) {}
};
struct Statement_If {
    Statement statement;
    Expression* test;
    Statement *on_true, *on_false;
};
struct Statement_For {
    Statement statement;
    Symbol_Table* symbol_table;
    Statement* initializer;
    Expression *test, *next;
    Statement* body;
};
struct Statement_Do {
    Statement statement;
    Statement* body;
    Expression* test;
};
struct Statement_Case {
    Statement statement;
    bool is_default;
    int64_t value;
    Statement* body;
};
struct Statement_Switch {
    Statement statement;
    Expression* value;
    Pmr_Vector<Statement_Case*> cases;
    Symbol_Table* symbols;
    explicit Statement_Switch(std::pmr::memory_resource* m) : cases(m) {}
};
struct Statement_Return {
    Statement statement;
    Expression* expression;
};
struct Statement_Break {
    Statement statement;
};
struct Statement_Continue {
    Statement statement;
};
struct Statement_Discard {
    Statement statement;
};

extern const Record_Tag tag_Statement_Nop, tag_Statement_Expression, tag_Statement_Variable_Declaration,
    tag_Statement_Block, tag_Statement_If, tag_Statement_For, tag_Statement_Do, tag_Statement_Switch,
    tag_Statement_Case, tag_Statement_Return, tag_Statement_Break, tag_Statement_Continue, tag_Statement_Discard;

// Top-level elements.
struct Element {
    Node node;
};
struct Element_Declaration_Struct {
    Element element;
    Type* type;
};
struct Element_Interface_Block {
    Element element;
    Variable* variable;
    Symbol_Table* symbol_table;
};
struct Element_Declaration_Modifiers {
    Element element;
    Modifiers modifiers;
};
struct Element_Declaration_Variable {
    Element element;
    Statement_Variable_Declaration* declaration;
};
struct Element_Declaration_Function {
    Element element;
    Function_Declaration* declaration;
};
struct Element_Function_Definition {
    Element element;
    Function_Declaration* declaration;
    Statement_Block* body;
};

extern const Record_Tag tag_Element_Declaration_Struct, tag_Element_Interface_Block, tag_Element_Declaration_Modifiers,
    tag_Element_Declaration_Variable, tag_Element_Declaration_Function, tag_Element_Function_Definition;

}  // namespace ksl
