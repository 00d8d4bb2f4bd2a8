#include "graph/parameter.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <map>
#include <set>

#include "base/log.h"
#include "base/math.h"
#include "graph/automation.h"
#include "graph/evaluate.h"
#include "graph/internal.h"
#include "graph/modulation.h"
#include "graph/queries.h"
#include "graph/subgraph.h"

namespace graph {

namespace {

// Type ids used by the value-kind tables, looked up once.
struct Kinds {
    Type_Id f64_, f64x2, f64x3, f64x4, boolean, boolx2, boolx3, boolx4, string, integer, integerx2, integerx3,
        min_max_int, min_max_float, image_dimensions, rgb, rgba, rgb_gradient, rgba_gradient, parameter_enum;
};

const Kinds& kinds() {
    static const Kinds k = [] {
        Kinds k;
        k.f64_ = base::type_of<f64>();
        k.f64x2 = base::array_type(k.f64_, 2);
        k.f64x3 = base::array_type(k.f64_, 3);
        k.f64x4 = base::array_type(k.f64_, 4);
        k.boolean = base::type_of<bool>();
        k.boolx2 = base::array_type(k.boolean, 2);
        k.boolx3 = base::array_type(k.boolean, 3);
        k.boolx4 = base::array_type(k.boolean, 4);
        k.string = base::type_of<std::string>();
        k.integer = base::type_of<Integer>();
        k.integerx2 = base::array_type(k.integer, 2);
        k.integerx3 = base::array_type(k.integer, 3);
        k.min_max_int = base::type_of<Min_Max_Int>();
        k.min_max_float = base::type_of<Min_Max_Float>();
        k.image_dimensions = base::type_of<Image_Dimensions>();
        k.rgb = base::type_of<Color_Rgb>();
        k.rgba = base::type_of<Color_Rgba>();
        k.rgb_gradient = base::type_of<Color_Rgb_Gradient>();
        k.rgba_gradient = base::type_of<Color_Rgba_Gradient>();
        k.parameter_enum = base::type_of<Parameter_Enum>();
        return k;
    }();
    return k;
}

bool is_bool_storage(Type_Id s) {
    const Kinds& k = kinds();
    return s == k.boolean || s == k.boolx2 || s == k.boolx3 || s == k.boolx4;
}

std::string_view kind_label(Node* node) { return node && node->info ? node->info->label : std::string_view(); }

struct Access {
    Resolved_Parameter r;
    unsigned char* at = nullptr;
    Type_Id value = nullptr;  // value type, null without a default
    Type_Id storage = nullptr;
};

bool access(Node* node, i64 id, Access* a) {
    if (!resolve_parameter(node, id, &a->r)) return false;
    a->at = reinterpret_cast<unsigned char*>(a->r.node) + a->r.info->offset;
    a->value = a->r.info->default_value.type;
    a->storage = get_parameter_storage_type(a->value);
    return true;
}

f64 clamp01(f64 x) {
    if (std::isnan(x)) return 0;
    return std::min(1.0, std::max(0.0, x));
}

}  // namespace

bool detail::is_float_storage(Type_Id s) {
    const Kinds& k = kinds();
    return s && (s == k.f64_ || s == k.f64x2 || s == k.f64x3 || s == k.f64x4);
}
using detail::is_float_storage;

Parameter_Default_Value default_string(std::string_view text) {
    Parameter_Default_Value d;
    d.type = base::type_of<std::string>();
    d.text = text;
    return d;
}

// ---------------------------------------------------------------------------
// Resolution

bool resolve_parameter(Node* node, i64 id, Resolved_Parameter* out) {
    if (!node || !node->info) {
        log_error("parameter %lld asked of no node", (long long)id);
        return false;
    }
    Exposed_Lookup found = get_exposed_parameter_by_id(node, id);
    if (!found.found) return false;
    Node* owner = found.node;
    if (!owner || !owner->info || found.id < 0 || found.id >= owner->info->parameter_count) {
        std::string_view label = kind_label(owner);
        log_error("parameter id %lld is not a parameter of node kind \"%.*s\"", (long long)found.id, int(label.size()),
                  label.data());
        return false;
    }
    Parameter_Info* info = get_kind_parameter_info(owner->info, found.id);
    if (!info) {
        log_error("node kind \"%.*s\" has no descriptor for parameter %lld", int(owner->info->label.size()),
                  owner->info->label.data(), (long long)found.id);
        return false;
    }
    *out = {owner, found.id, info};
    return true;
}

Parameter_Info* get_parameter_info(Node* node, i64 id) {
    Resolved_Parameter r;
    return resolve_parameter(node, id, &r) ? r.info : nullptr;
}

void* get_parameter_pointer(Node* node, i64 id) {
    Access a;
    return access(node, id, &a) ? a.at : nullptr;
}

Type_Id get_parameter_value_type(Node* node, i64 id) {
    Parameter_Info* info = get_parameter_info(node, id);
    return info ? info->default_value.type : nullptr;
}

// ---------------------------------------------------------------------------
// Kinds

Type_Id get_parameter_storage_type(Type_Id v) {
    if (!v) return nullptr;
    const Kinds& k = kinds();
    if (v == k.min_max_int || v == k.min_max_float || v == k.integerx2 || v == k.image_dimensions || v == k.f64x2)
        return k.f64x2;
    if (v == k.rgb || v == k.rgb_gradient || v == k.integerx3 || v == k.f64x3) return k.f64x3;
    if (v == k.rgba || v == k.rgba_gradient || v == k.f64x4) return k.f64x4;
    if (v == k.integer || v == k.f64_) return k.f64_;
    Type_Id u = base::unwrap_named(v);
    if (u && u->kind == base::Type_Kind::Enum) return k.parameter_enum;
    return v;
}

static i64 storage_component_count(Type_Id s) {
    const Kinds& k = kinds();
    if (s == k.f64x4) return 4;
    if (s == k.f64x2) return 2;
    if (s == k.f64x3) return 3;
    return 1;
}

i64 get_parameter_component_count(Node* node, i64 id) {
    Access a;
    if (!access(node, id, &a)) return 0;
    return storage_component_count(a.storage);
}

bool parameter_has_components(Node* node, i64 id) {
    Access a;
    if (!access(node, id, &a)) return false;
    return is_float_storage(a.storage) || is_bool_storage(a.storage) || a.storage == kinds().parameter_enum;
}

bool parameter_is_enum(Node* node, i64 id) {
    Type_Id v = base::unwrap_named(get_parameter_value_type(node, id));
    return v && v->kind == base::Type_Kind::Enum;
}

bool parameter_is_discrete(Node* node, i64 id) {
    Type_Id v = get_parameter_value_type(node, id);
    if (!v) return false;
    if (v == kinds().boolean) return true;
    Type_Id u = base::unwrap_named(v);
    return u && u->kind == base::Type_Kind::Enum;
}

Parameter_Override get_parameter_override(Node* node, i64 id) {
    if (!node) return Parameter_Override::None;
    if (node->parameter_pins.count(id)) return Parameter_Override::Pin;
    if (node->parameter_automation.count(id)) return Parameter_Override::Automation;
    if (node->parameter_randomization.count(id)) return Parameter_Override::Randomization;
    return Parameter_Override::None;
}

void expose_parameter_by_key(Node* node, std::string_view key) {
    auto found = node->info->parameter_name_map.find(key);
    if (found == node->info->parameter_name_map.end()) return;
    const i64 id = found->second;
    switch (get_parameter_override(node, id)) {
    case Parameter_Override::Pin: return;
    case Parameter_Override::Automation: remove_parameter_automation(node, id); break;
    case Parameter_Override::Randomization: remove_parameter_randomization(node, id); break;
    case Parameter_Override::None: break;
    }
    add_parameter_pin(node, id);
}

std::span<const std::string_view> component_labels_by_type(Type_Id type) {
    static const std::string_view xy[] = {"X", "Y"};
    static const std::string_view xyz[] = {"X", "Y", "Z"};
    static const std::string_view wh[] = {"W", "H"};
    static const std::string_view rgb[] = {"R", "G", "B"};
    static const std::string_view rgba[] = {"R", "G", "B", "A"};
    static const std::string_view min_max[] = {"Min", "Max"};
    static const std::map<Type_Id, std::span<const std::string_view>> table = [] {
        const Kinds& k = kinds();
        return std::map<Type_Id, std::span<const std::string_view>>{
            {k.f64x2, xy},
            {k.f64x3, xyz},
            {k.integerx2, xy},
            {k.image_dimensions, wh},
            {k.rgb, rgb},
            {k.rgba, rgba},
            {k.rgb_gradient, rgb},
            {k.rgba_gradient, rgba},
            {k.min_max_int, min_max},
            {k.min_max_float, min_max},
        };
    }();
    auto found = table.find(type);
    return found == table.end() ? std::span<const std::string_view>() : found->second;
}

std::span<const std::string_view> get_parameter_component_labels(Node* node, i64 id) {
    Access a;
    if (!access(node, id, &a)) return {};
    if (!a.r.info->component_labels.empty()) return a.r.info->component_labels;
    auto by_value = component_labels_by_type(a.value);
    if (!by_value.empty()) return by_value;
    return component_labels_by_type(a.storage);
}

// ---------------------------------------------------------------------------
// Values

i64 get_parameter_as_i64(Node* node, i64 id) {
    Access a;
    if (!access(node, id, &a) || !a.value) return 0;
    i64 v = 0;
    if (base::read_integer(a.at, a.value, &v)) return v;
    Type_Id u = base::unwrap_named(a.value);
    if (u->kind == base::Type_Kind::Float) {
        f64 f = 0;
        if (u->size == 8)
            std::memcpy(&f, a.at, 8);
        else {
            float g;
            std::memcpy(&g, a.at, 4);
            f = g;
        }
        return base::truncate_to_i64(f);
    }
    if (u->kind == base::Type_Kind::Bool) return *a.at ? 1 : 0;
    return 0;
}

void set_parameter_integer(Node* node, i64 id, i64 value) {
    Access a;
    if (!access(node, id, &a) || !a.value) return;
    base::write_integer(a.at, a.value, value);
}

void set_parameter_to_default(Node* node, i64 id) {
    Access a;
    if (!access(node, id, &a) || !a.value) return;
    if (a.value->kind == base::Type_Kind::String) {
        reinterpret_cast<std::string*>(a.at)->assign(a.r.info->default_value.text);
        return;
    }
    std::memcpy(a.at, a.r.info->default_value.bytes, size_t(a.value->size));
}

bool is_parameter_default(Node* node, i64 id) {
    Access a;
    if (!access(node, id, &a) || !a.value) return false;
    if (a.value->kind == base::Type_Kind::String)
        return *reinterpret_cast<std::string*>(a.at) == a.r.info->default_value.text;
    return std::memcmp(a.at, a.r.info->default_value.bytes, size_t(a.value->size)) == 0;
}

void copy_parameter(Node* source, Node* destination, i64 id) {
    if (source == destination) return;
    Access s, d;
    if (!access(source, id, &s) || !access(destination, id, &d)) return;
    if (!s.value || s.value != d.value || s.r.info->offset != d.r.info->offset || s.r.node->info != d.r.node->info) {
        log_error("parameter %lld copied between nodes of different kinds", (long long)id);
        return;
    }
    if (s.value->kind == base::Type_Kind::String) {
        *reinterpret_cast<std::string*>(d.at) = *reinterpret_cast<std::string*>(s.at);
        return;
    }
    std::memmove(d.at, s.at, size_t(s.value->size));
}

std::string_view get_parameter_string(Node* node, i64 id) {
    Access a;
    if (!access(node, id, &a) || !a.value || a.value->kind != base::Type_Kind::String) return {};
    return *reinterpret_cast<std::string*>(a.at);
}

void set_parameter_string(Node* node, i64 id, std::string_view text) {
    Access a;
    if (!access(node, id, &a) || !a.value || a.value->kind != base::Type_Kind::String) return;
    reinterpret_cast<std::string*>(a.at)->assign(text);
}

// ---------------------------------------------------------------------------
// Normalisation

f64 denormalize_value(f64 x, f64 min, f64 max, f64 e) {
    if (e == 0) e = 1;
    x = clamp01(x);
    if (min >= 0) {
        f64 p = std::pow(x, e);
        return min * (1 - p) + max * p;
    }
    f64 f = -min / (max - min);
    if (x < f) return min * std::pow(1 - x / f, e);
    if (x > f) return max * std::pow((x - f) / (1 - f), e);
    return 0;
}

f64 normalize_value(f64 v, f64 min, f64 max, f64 e) {
    if (e == 0) e = 1;
    f64 c = 1 / e;
    if (min >= 0) return std::pow((v - min) / (max - min), c);
    f64 f = -min / (max - min);
    if (v < 0) return f * (1 - std::pow(v / min, c));
    if (v > 0) return f + (1 - f) * std::pow(v / max, c);
    return f;
}

f64 normalize_parameter_value(Node* node, i64 id, f64 value) {
    Parameter_Info* info = get_parameter_info(node, id);
    if (!info) return 0;
    auto [min, max] = get_parameter_bounds(node, id);
    return normalize_value(value, min, max, info->exponent);
}

f64 denormalize_parameter_value(Node* node, i64 id, f64 x) {
    Parameter_Info* info = get_parameter_info(node, id);
    if (!info) return 0;
    auto [min, max] = get_parameter_bounds(node, id);
    return denormalize_value(x, min, max, info->exponent);
}

// The components a value is written as: each bool of a bool array, each f64
// of an f64 array, else the one value.
static i64 value_component_count(const Access& a) {
    if (is_bool_storage(a.storage)) return a.storage->kind == base::Type_Kind::Array ? a.storage->count : 1;
    return storage_component_count(a.storage);
}

static bool check_component(const Access& a, i64 component) {
    const i64 count = value_component_count(a);
    if (component >= 0 && component < count) return true;
    log_error("component %lld is outside parameter \"%.*s\"", (long long)component, int(a.r.info->key.size()),
              a.r.info->key.data());
    return false;
}

// Callers pass only parameters with normalised components
// (`parameter_has_components`): any other kind is a programming error.
[[noreturn]] static void unhandled(const Access& a) {
    std::string_view name = a.storage ? a.storage->name : std::string_view("none");
    detail::fatal("unhandled generic type %.*s", int(name.size()), name.data());
}

f64 get_component_as_normalized_f64(Node* node, i64 id, i64 component) {
    Access a;
    if (!access(node, id, &a)) return 0;
    if (is_float_storage(a.storage)) {
        if (!check_component(a, component)) return 0;
        f64 v;
        std::memcpy(&v, a.at + component * 8, 8);
        return normalize_parameter_value(node, id, v);
    }
    if (is_bool_storage(a.storage)) {
        if (!check_component(a, component)) return 0;
        return a.at[component] ? 1.0 : 0.0;
    }
    if (a.storage == kinds().parameter_enum) {
        f64 n = f64(base::unwrap_named(a.value)->values.size());
        if (n <= 0) return 0;
        return 1 - (f64(get_parameter_as_i64(node, id)) + 0.5) / n;
    }
    unhandled(a);
}

void set_component_from_normalized_f64(Node* node, i64 id, i64 component, f64 x) {
    Access a;
    if (!access(node, id, &a)) return;
    if (is_float_storage(a.storage)) {
        if (!check_component(a, component)) return;
        f64 v = denormalize_parameter_value(node, id, x);
        std::memcpy(a.at + component * 8, &v, 8);
        return;
    }
    if (is_bool_storage(a.storage)) {
        if (!check_component(a, component)) return;
        a.at[component] = x >= 0.5 ? 1 : 0;
        return;
    }
    if (a.storage == kinds().parameter_enum) {
        i64 n = i64(base::unwrap_named(a.value)->values.size());
        if (n <= 0) return;
        f64 g = std::isnan(x) ? 0 : std::trunc(f64(n) * (1 - x));
        i64 value = g < 1 ? 0 : g > f64(n - 1) ? n - 1 : i64(g);
        set_parameter_integer(node, id, base::unwrap_named(a.value)->values[size_t(value)].value);
        return;
    }
    unhandled(a);
}

std::array<f64, 4> get_parameter_normalized_components(Node* node, i64 id) {
    std::array<f64, 4> out{};
    Access a;
    if (!access(node, id, &a)) return out;
    const i64 count = std::min<i64>(4, value_component_count(a));
    for (i64 c = 0; c < count; c++) out[size_t(c)] = get_component_as_normalized_f64(node, id, c);
    return out;
}

void set_parameter_components(Node* node, i64 id, std::span<const f64> values) {
    Access a;
    if (!access(node, id, &a)) return;
    const i64 count = std::min<i64>(i64(values.size()), value_component_count(a));
    for (i64 c = 0; c < count; c++) set_component_from_normalized_f64(node, id, c, values[size_t(c)]);
}

// ---------------------------------------------------------------------------
// Bounds

std::array<f64, 2> get_parameter_bounds(Node* node, i64 id) {
    Resolved_Parameter r;
    if (!resolve_parameter(node, id, &r)) return {0, 0};
    auto found = r.node->parameter_bounds_overrides.find(r.id);
    if (found != r.node->parameter_bounds_overrides.end()) return found->second;
    return {r.info->min, r.info->max};
}

void remap_parameter_to_bounds(Node* node, i64 id, std::array<f64, 2> bounds) {
    Access a;
    if (!access(node, id, &a)) return;
    auto [lo, hi] = bounds;
    if (is_float_storage(a.storage)) {
        for (i64 c = 0; c < storage_component_count(a.storage); c++) {
            f64 v;
            std::memcpy(&v, a.at + c * 8, 8);
            v = std::isnan(v) ? lo : std::min(hi, std::max(lo, v));
            std::memcpy(a.at + c * 8, &v, 8);
        }
    }
    auto automation = node->parameter_automation.find(id);
    if (automation == node->parameter_automation.end()) return;
    for (Lane& lane : automation->second.lanes)
        for (curve::Key* key : lane.keys) {
            f64 v = denormalize_parameter_value(node, id, key->value);
            v = std::isnan(v) ? lo + 1e-7 : std::min(hi - 1e-7, std::max(lo + 1e-7, v));
            key->value = normalize_parameter_value(node, id, v);
        }
}

std::array<f64, 2> set_parameter_bounds(Node* node, i64 id, std::optional<std::array<f64, 2>> bounds, bool remap) {
    Resolved_Parameter r;
    if (!resolve_parameter(node, id, &r)) return {0, 0};
    Node* inner = r.node;
    i64 local = r.id;
    std::array<f64, 2> b = bounds ? *bounds : std::array<f64, 2>{r.info->min, r.info->max};
    if (remap) remap_parameter_to_bounds(inner, local, b);
    auto automation = inner->parameter_automation.find(local);
    bool automated = automation != inner->parameter_automation.end();
    if (automated) {
        for (Lane& lane : automation->second.lanes)
            for (curve::Key* key : lane.keys) {
                key->value = denormalize_parameter_value(inner, local, key->value);
                if (std::isnan(b[0]) || key->value < b[0]) b[0] = key->value;
                if (std::isnan(b[1]) || key->value > b[1]) b[1] = key->value;
            }
    }
    inner->parameter_bounds_overrides[local] = b;
    if (automated)
        for (Lane& lane : automation->second.lanes)
            for (curve::Key* key : lane.keys) key->value = normalize_parameter_value(inner, local, key->value);
    if (!bounds && b[0] == r.info->min && b[1] == r.info->max) inner->parameter_bounds_overrides.erase(local);
    return b;
}

// ---------------------------------------------------------------------------
// Enumerations and labels

std::vector<std::string_view> get_parameter_enum_names(Node* node, i64 id) {
    std::vector<std::string_view> out;
    Type_Id v = base::unwrap_named(get_parameter_value_type(node, id));
    // Callers ask parameter_is_enum first.
    if (!v || v->kind != base::Type_Kind::Enum) detail::fatal("parameter %lld is not an enumeration", (long long)id);
    for (const base::Enum_Value_Info& e : v->values) out.push_back(e.name);
    return out;
}

static std::string enum_display(const Parameter_Info* info, i64 index, std::string_view name) {
    for (const Enum_Label& l : info->enum_labels)
        if (l.index == index) return std::string(l.label);
    return identifier_to_label(name);
}

std::vector<std::string> get_parameter_enum_strings(Node* node, i64 id) {
    std::vector<std::string> out;
    Parameter_Info* info = get_parameter_info(node, id);
    if (!info) return out;
    std::vector<std::string_view> names = get_parameter_enum_names(node, id);
    for (size_t i = 0; i < names.size(); i++) out.push_back(enum_display(info, i64(i), names[i]));
    return out;
}

std::string get_parameter_enum_string(Node* node, i64 id, i64 value) {
    Parameter_Info* info = get_parameter_info(node, id);
    if (!info) return {};
    std::vector<std::string_view> names = get_parameter_enum_names(node, id);
    if (value < 0 || value >= i64(names.size())) {
        log_error("value %lld is outside enumeration parameter \"%.*s\"", (long long)value, int(info->key.size()),
                  info->key.data());
        return {};
    }
    return enum_display(info, value, names[size_t(value)]);
}

namespace {

char32_t decode(std::string_view s, size_t* i) {
    unsigned char c = s[*i];
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
        *i += 1;
        return 0xFFFD;
    }
    if (extra == 0) {
        *i += 1;
        return c;
    }
    if (*i + size_t(extra) >= s.size()) {
        *i += 1;
        return 0xFFFD;
    }
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) {
        unsigned char d = s[*i + k];
        if ((d & 0xC0) != 0x80) {
            *i += 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    *i += size_t(extra) + 1;
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

void encode(std::string* out, char32_t cp) {
    if (cp < 0x80) {
        *out += char(cp);
    } else if (cp < 0x800) {
        *out += char(0xC0 | (cp >> 6));
        *out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += char(0xE0 | (cp >> 12));
        *out += char(0x80 | ((cp >> 6) & 0x3F));
        *out += char(0x80 | (cp & 0x3F));
    } else {
        *out += char(0xF0 | (cp >> 18));
        *out += char(0x80 | ((cp >> 12) & 0x3F));
        *out += char(0x80 | ((cp >> 6) & 0x3F));
        *out += char(0x80 | (cp & 0x3F));
    }
}

bool is_white_space(char32_t c) {
    return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t to_upper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    // The Unicode mapping of the C library's UTF-8 locale, without touching
    // the process locale.
    static locale_t utf8 = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return l;
    }();
    if (!utf8) return c;
    return char32_t(towupper_l(wint_t(c), utf8));
}

}  // namespace

std::string identifier_to_label(std::string_view text) {
    std::string out;
    bool word_start = true;
    size_t i = 0;
    while (i < text.size()) {
        char32_t c = decode(text, &i);
        if (c == '_') {
            if (out.empty()) continue;
            c = ' ';
        } else if (word_start) {
            c = to_upper(c);
        }
        encode(&out, c);
        word_start = is_white_space(c);
    }
    return out;
}

std::string_view get_parameter_label(Node* node, i64 id) {
    if (node) {
        auto found = node->parameter_label_overrides.find(id);
        if (found != node->parameter_label_overrides.end()) return found->second;
    }
    Parameter_Info* info = get_parameter_info(node, id);
    return info ? info->label : std::string_view();
}

// ---------------------------------------------------------------------------
// Changed parameters

namespace {

bool same_value(Node* a, Node* b, i64 id) {
    Access x, y;
    if (!access(a, id, &x) || !access(b, id, &y) || !x.value || x.value != y.value) return false;
    if (x.value->kind == base::Type_Kind::String)
        return *reinterpret_cast<std::string*>(x.at) == *reinterpret_cast<std::string*>(y.at);
    return std::memcmp(x.at, y.at, size_t(x.value->size)) == 0;
}

Node* counterpart(Node* n, Context* reference) {
    Node* by_id = find_node_by_id_recursive(reference, n->id);
    if (by_id && by_id->info == n->info) return by_id;
    for (Node* r : reference->nodes) {
        if (r->info != n->info) continue;
        if (n->info->max_instances == 1) return r;
        if (std::abs(r->pos[0] - n->pos[0]) <= 5 && std::abs(r->pos[1] - n->pos[1]) <= 5) return r;
    }
    return nullptr;
}

}  // namespace

std::vector<Node_Parameter> get_all_changed_parameters(Context* graph, Context* reference) {
    std::vector<Node_Parameter> out;
    update_all_nodes(graph, 0.0, false);
    update_all_nodes(reference, 0.0, false);
    for (Node* n : graph->nodes) {
        Node* r = counterpart(n, reference);
        if (r) {
            // A key listed in two tabs is listed twice.
            for (const std::string& tab : get_node_tabs(n, true)) {
                std::vector<std::string> keys;
                n->vtable->get_parameters(n, tab, &keys);
                for (const std::string& key : keys) {
                    auto found = n->info->parameter_name_map.find(key);
                    if (found == n->info->parameter_name_map.end()) continue;
                    i64 id = found->second;
                    if (get_parameter_override(n, id) != Parameter_Override::None) continue;
                    if (!same_value(n, r, id)) out.push_back({n, id});
                }
            }
        } else {
            for (i64 id = 0; id < n->info->parameter_count; id++)
                if (get_parameter_override(n, id) == Parameter_Override::None && !is_parameter_default(n, id))
                    out.push_back({n, id});
        }
    }
    return out;
}

void favorite_all_changed_parameters(Context* graph, Context* reference) {
    for (const Node_Parameter& p : get_all_changed_parameters(graph, reference))
        p.node->parameter_favorites[p.id] = true;
}

}  // namespace graph
