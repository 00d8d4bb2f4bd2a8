// Stored kinds of parameter values and the payloads of metadata values.
#include <cstring>

#include "cindrova2/serialize/internal.h"
#include "cindrova2/serialize/value_kind.h"

namespace serialize {

Stored_Kind classify_value_type(graph::Type_Id value_type) {
    Stored_Kind k;
    const base::Type_Info* u = base::unwrap_named(value_type);
    if (!u) return k;
    auto is_f64 = [](const base::Type_Info* t) {
        t = base::unwrap_named(t);
        return t && t->kind == base::Type_Kind::Float && t->size == 8;
    };
    switch (u->kind) {
        case base::Type_Kind::Enum: k = {Stored_Kind::Enum, 1, Value_Tag::String}; break;
        case base::Type_Kind::String: k = {Stored_Kind::Text, 1, Value_Tag::String}; break;
        case base::Type_Kind::Bool: k = {Stored_Kind::Bool, 1, Value_Tag::Bool}; break;
        case base::Type_Kind::Int: k = {Stored_Kind::Int, 1, Value_Tag::Int}; break;
        case base::Type_Kind::Float:
            if (is_f64(u)) k = {Stored_Kind::Float, 1, Value_Tag::Float};
            break;
        case base::Type_Kind::Array: {
            const base::Type_Info* e = base::unwrap_named(u->elem);
            if (u->count < 1 || u->count > 4 || !e) break;
            if (e->kind == base::Type_Kind::Bool && u->count >= 2)
                k = {Stored_Kind::Bool, u->count, Value_Tag(u64(Value_Tag::Bool) + u64(u->count - 1))};
            else if (is_f64(e))
                k = {Stored_Kind::Float, u->count, Value_Tag(u64(Value_Tag::Float) + u64(u->count - 1))};
            break;
        }
        default: break;
    }
    return k;
}

namespace detail {

u64 encode_entry_value(Writer& writer, const graph::Metadata_Entry_Value& value, u8 payload[32]) {
    std::memset(payload, 0, 32);
    const size_t tag = value.index();
    switch (tag) {
        case 1: payload[0] = std::get<1>(value) ? 1 : 0; break;
        case 2: for (int i = 0; i < 2; ++i) payload[i] = std::get<2>(value)[i] ? 1 : 0; break;
        case 3: for (int i = 0; i < 3; ++i) payload[i] = std::get<3>(value)[i] ? 1 : 0; break;
        case 4: for (int i = 0; i < 4; ++i) payload[i] = std::get<4>(value)[i] ? 1 : 0; break;
        case 5: std::memcpy(payload, &std::get<5>(value), 8); break;
        case 6: std::memcpy(payload, std::get<6>(value).data(), 16); break;
        case 7: std::memcpy(payload, std::get<7>(value).data(), 24); break;
        case 8: std::memcpy(payload, std::get<8>(value).data(), 32); break;
        case 9: std::memcpy(payload, &std::get<9>(value), 8); break;
        case 10: std::memcpy(payload, std::get<10>(value).data(), 16); break;
        case 11: std::memcpy(payload, std::get<11>(value).data(), 24); break;
        case 12: std::memcpy(payload, std::get<12>(value).data(), 32); break;
        case 13: {
            const String s = write_string(writer, std::get<13>(value));
            std::memcpy(payload, &s, 8);
            break;
        }
        case 14: {
            const std::vector<u8>& b = std::get<14>(value);
            Array a{};
            if (!b.empty()) {
                const u32 at = append_bytes(writer, b.data(), b.size(), 1);
                if (writer.state == Writer_State::Writing) a = Array{at, u32(b.size())};
            }
            std::memcpy(payload, &a, 8);
            break;
        }
        default: return 0;
    }
    return tag;
}

graph::Metadata_Entry_Value decode_entry_value(const Reader& reader, const u8 payload[32], u64 tag) {
    auto bools = [&](auto& out) {
        for (size_t i = 0; i < out.size(); ++i) out[i] = payload[i] != 0;
    };
    auto plain = [&](auto& out) { std::memcpy(&out, payload, sizeof out); };
    switch (tag) {
        case 1: return payload[0] != 0;
        case 2: { std::array<bool, 2> v; bools(v); return v; }
        case 3: { std::array<bool, 3> v; bools(v); return v; }
        case 4: { std::array<bool, 4> v; bools(v); return v; }
        case 5: { i64 v; plain(v); return v; }
        case 6: { std::array<i64, 2> v; plain(v); return v; }
        case 7: { std::array<i64, 3> v; plain(v); return v; }
        case 8: { std::array<i64, 4> v; plain(v); return v; }
        case 9: { f64 v; plain(v); return v; }
        case 10: { std::array<f64, 2> v; plain(v); return v; }
        case 11: { std::array<f64, 3> v; plain(v); return v; }
        case 12: { std::array<f64, 4> v; plain(v); return v; }
        case 13: {
            String s;
            plain(s);
            return std::string(reader_string(reader, s));
        }
        case 14: {
            Array a;
            plain(a);
            std::span<const u8> b = reader_bytes(reader, a);
            return std::vector<u8>(b.begin(), b.end());
        }
        default: return std::monostate{};
    }
}

}  // namespace detail
}  // namespace serialize
