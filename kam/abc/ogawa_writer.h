#pragma once
// The Ogawa archive writer: opens an archive on a stream, writes a declared
// object and property hierarchy once with every animated property's sample
// slots reserved, then appends samples and patches their slots.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kam/abc/alembic.h"
#include "kio/kio.h"

namespace alembic {

struct Writer_Metadata_Entry {
    std::string key;
    std::string value;
};

struct Writer;

struct Writer_Property {
    Writer* writer = nullptr;
    std::string name;
    Property_Type type = Property_Type::Compound;
    Data_Type data_type;
    std::vector<Writer_Metadata_Entry> metadata;
    std::vector<Writer_Property*> properties;
    uint32_t time_sampling_index = 0;
    uint32_t next_sample_index = 0;
    std::vector<std::vector<uint8_t>> samples;
    uint64_t group_offset = 0;
};

struct Writer_Object {
    Writer* writer = nullptr;
    std::string name;
    std::vector<Writer_Metadata_Entry> metadata;
    std::vector<Writer_Property*> properties;
    std::vector<Writer_Object*> children;
};

struct Writer_Property_Desc {
    std::string_view name;
    Property_Type type = Property_Type::Compound;
    Data_Type data_type;
    std::span<const Writer_Metadata_Entry> metadata;
    uint32_t time_sampling_index = 0;
    uint32_t next_sample_index = 0;
    std::span<const std::span<const uint8_t>> samples;
};

struct Writer {
    kio::Stream* stream = nullptr;
    std::vector<uint8_t> object_header_buffer;
    std::vector<std::unique_ptr<Writer_Object>> objects;
    std::vector<std::unique_ptr<Writer_Property>> properties;
    uint64_t current_offset = 0;
    uint64_t root_group_offset = 0;
    uint64_t section_length_offset = 0;
    uint64_t section_after_length_offset = 0;
    double frame_rate = 0;
    Chrono time_per_frame = 0;
};

bool writer_write(Writer* w, const void* bytes, uint64_t length, uint64_t offset);
uint64_t writer_add_group(Writer* w, int64_t n);
bool writer_begin_section(Writer* w);
uint64_t writer_end_section(Writer* w, bool* ok);
uint64_t writer_add_int_data(Writer* w, int32_t value, bool* ok);
uint64_t writer_add_metadata_data(Writer* w, std::span<const Writer_Metadata_Entry> entries, bool* ok);
bool writer_write_hash(Writer* w, std::span<const uint8_t> bytes);
std::string metadata_text(std::span<const Writer_Metadata_Entry> entries);

// When the animated properties' samples lie: the first one's time and the
// time from one sample to the next, in seconds. Unset, the first sample lies
// at one frame (1 / frame rate); a step not above 0 stands for one frame.
struct Sample_Times {
    bool set = false;
    Chrono first = 0;
    Chrono step = 0;
};
// Who wrote the archive and when, shown by the Alembic tools
// ("_ai_Application", "_ai_DateWritten"); empty values are left out. The
// archive also names its writer ("_ai_AlembicVersion", where the Alembic
// library names itself: this writer is not that library) and the frame
// rate it was made at ("_ai_DCC_FPS").
struct Archive_Info {
    std::string application;
    std::string date_written;
};
// What "_ai_AlembicVersion" says of this writer.
std::string archive_writer_name();
// The date as the Alembic tools write it ("Mon Dec 28 00:05:54 2026"), local time.
std::string archive_date_now();
bool writer_init(Writer* w, kio::Stream* stream, double frame_rate, uint64_t sample_count, Sample_Times times = {},
                 const Archive_Info* info = nullptr);
Writer_Object* writer_add_obj(Writer* w, std::string_view name, std::span<const Writer_Metadata_Entry> metadata);
Writer_Object* writer_obj_add_child(Writer_Object* parent, std::string_view name,
                                    std::span<const Writer_Metadata_Entry> metadata);
Writer_Property* writer_add_prop(Writer* w, const Writer_Property_Desc& desc);
Writer_Property* writer_obj_add_prop(Writer_Object* obj, const Writer_Property_Desc& desc);
Writer_Property* writer_prop_add_prop(Writer_Property* compound, const Writer_Property_Desc& desc);
// The group offset of the object; *ok false on a failed write.
uint64_t write_object_headers(Writer* w, Writer_Object* obj, bool* ok);
// Writes sample `index` of a scalar or array property. An index at or beyond
// the property's sample count has no slot and is refused.
bool writer_write_sample(Writer* w, Writer_Property* prop, std::span<const uint8_t> bytes, uint64_t index);
void writer_destroy(Writer* w);

// SpookyHash V2, 128 bits, seeds (0, 0).
void spooky_hash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);

}  // namespace alembic
