#pragma once
// Shared by the writer and the reader of the package (and the project
// writer): the payload form of metadata values.
#include <cstring>
#include <string>

#include "cindrova2/serialize/serialize.h"

namespace serialize::detail {

// Stores the value's payload (texts and bytes through the writer) and
// answers its tag; an entry without a value answers 0.
u64 encode_entry_value(Writer& writer, const graph::Metadata_Entry_Value& value, u8 payload[32]);
// The value of a stored payload; texts and bytes are copied (empty when they
// lie outside the buffer); tag 0 and tags above 14 give no value.
graph::Metadata_Entry_Value decode_entry_value(const Reader& reader, const u8 payload[32], u64 tag);

// The records of an array in the buffer (records need not be aligned there,
// so they are copied out one by one). Empty when the array does not lie
// inside the buffer. Record 0 is included.
template <class T> struct Records {
    const u8* base = nullptr;
    size_t count = 0;
    size_t size() const { return count; }
    T operator[](size_t i) const {
        T r;
        std::memcpy(&r, base + i * sizeof(T), sizeof(T));
        return r;
    }
};
template <class T> Records<T> records(const Reader& reader, Array a) {
    if (a.length == 0) return {};
    if (!reader_range_ok(reader, a.offset, a.length, sizeof(T))) {
        note_read_loss(std::to_string(a.length) + " records of " + std::to_string(sizeof(T)) + " bytes at " +
                       std::to_string(a.offset) + " lie outside the file");
        return {};
    }
    return {reader.base + a.offset, a.length};
}

}  // namespace serialize::detail
