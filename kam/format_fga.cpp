// FGA vector fields.
#include "kam/format_fga.h"
#include "kam/context.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace kam {

namespace {

enum class Fga_State { SIZE, MINIMUM, MAXIMUM, VECTORS };

// 512 MiB of vectors, four floats each: a 322-vector cube. Vectors a file
// leaves out stay zero, so a header alone could otherwise ask for any size.
constexpr uint64_t MAX_FIELD_POINTS = (uint64_t{512} << 20) / (4 * sizeof(float));

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trims white space, including the Unicode spaces written in UTF-8 (no-break
// space and the U+2000 block, ideographic space and the like).
size_t unicode_space_length(std::string_view s, size_t at) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (is_space(c)) return 1;
    if (c == 0xC2 && at + 1 < s.size() && (static_cast<unsigned char>(s[at + 1]) == 0x85 ||
                                           static_cast<unsigned char>(s[at + 1]) == 0xA0))
        return 2;
    if (at + 2 < s.size()) {
        const auto c1 = static_cast<unsigned char>(s[at + 1]), c2 = static_cast<unsigned char>(s[at + 2]);
        if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                                   // U+1680
        if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
        if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                                   // U+205F
        if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                                   // U+3000
    }
    return 0;
}

size_t unicode_space_before(std::string_view s, size_t end) {
    for (size_t len = 1; len <= 3 && len <= end; ++len)
        if (unicode_space_length(s, end - len) == len) return len;
    return 0;
}

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e) {
        const size_t n = unicode_space_length(s, b);
        if (n == 0) break;
        b += n;
    }
    while (e > b) {
        const size_t n = unicode_space_before(s, e);
        if (n == 0) break;
        e -= n;
    }
    return s.substr(b, e - b);
}

bool parse_number(std::string_view field, double* out) {
    const std::string_view t = trim(field);
    if (t.empty()) return false;
    const std::string text(t);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    *out = v;
    return true;
}

Vector_Field* new_field() {
    std::pmr::polymorphic_allocator<Vector_Field> a(base::context_allocator());
    try {
        return a.new_object<Vector_Field>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void fga_free(Vector_Field* field) {
    if (!field) return;
    base::Allocator* allocator = base::context_allocator();
    if (!field->vectors.empty())
        allocator->deallocate(field->vectors.data(), field->vectors.size() * sizeof(float), alignof(float));
    std::pmr::polymorphic_allocator<Vector_Field> a(allocator);
    a.delete_object(field);
}

Field_Result fga_read(Context*, kio::Stream* stream, uint64_t) {
    Vector_Field* field = new_field();
    if (!field) return {};
    kio::Bytes_Result file = read_file_within_limit(stream, "vector fields");
    if (!file.ok) {
        fga_free(field);
        return {};
    }
    const std::string_view text(reinterpret_cast<const char*>(file.data.data()), file.data.size());
    Fga_State state = Fga_State::SIZE;
    uint64_t points = 0, filled = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // The first three fields, and whether a fourth exists and is empty.
        std::string_view fields[4];
        size_t count = 0, from = 0;
        for (;;) {
            const size_t comma = line.find(',', from);
            const std::string_view f = line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
            if (count < 4) fields[count] = f;
            ++count;
            if (comma == std::string_view::npos || count >= 4) break;
            from = comma + 1;
        }
        if (count < 3 || (count >= 4 && !fields[3].empty())) {
            fga_free(field);
            return {};
        }
        double v[3];
        for (int i = 0; i < 3; ++i) {
            if (!parse_number(fields[i], &v[i])) {
                fga_free(field);
                return {};
            }
        }
        switch (state) {
        case Fga_State::SIZE: {
            int64_t n[3];
            for (int i = 0; i < 3; ++i) {
                const float f = static_cast<float>(v[i]);
                if (!(std::fabs(f) < 2147483648.0f) || f != static_cast<float>(static_cast<int32_t>(f))) {
                    fga_free(field);
                    return {};
                }
                n[i] = static_cast<int32_t>(f);
                field->size[i] = n[i];
            }
            // The product of three 32-bit counts fits in 128 bits. A grid
            // beyond the budget, or one memory cannot hold, is refused: a
            // field whose size names more vectors than it holds would be read
            // past its end.
            const __int128 product = static_cast<__int128>(n[0]) * n[1] * n[2];
            if (product <= 0 || product > static_cast<__int128>(MAX_FIELD_POINTS)) {
                fga_free(field);
                return {};
            }
            points = static_cast<uint64_t>(product);
            try {
                auto* p = static_cast<float*>(
                    base::context_allocator()->allocate(points * 4 * sizeof(float), alignof(float)));
                std::memset(p, 0, points * 4 * sizeof(float));
                field->vectors = {p, points * 4};
            } catch (const std::bad_alloc&) {
                fga_free(field);
                return {};
            }
            state = Fga_State::MINIMUM;
            break;
        }
        case Fga_State::MINIMUM:
            for (int i = 0; i < 3; ++i) field->bounds_min[i] = static_cast<float>(v[i]);
            state = Fga_State::MAXIMUM;
            break;
        case Fga_State::MAXIMUM:
            for (int i = 0; i < 3; ++i) field->bounds_max[i] = static_cast<float>(v[i]);
            state = Fga_State::VECTORS;
            break;
        case Fga_State::VECTORS:
            if (filled >= field->vectors.size() / 4) {
                fga_free(field);
                return {};
            }
            for (int i = 0; i < 3; ++i) field->vectors[filled * 4 + i] = static_cast<float>(v[i]);
            field->vectors[filled * 4 + 3] = 1.0f;
            ++filled;
            break;
        }
    }
    return {field, true};
}

Read_Result fga_read_asset(Context* ctx, kio::Stream* stream, uint64_t flags) {
    Field_Result r = fga_read(ctx, stream, flags);
    return {r.field, r.ok};
}

void fga_free_asset(Context*, void* field) { fga_free(static_cast<Vector_Field*>(field)); }

}  // namespace kam
