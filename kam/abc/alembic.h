#pragma once
// Alembic archives in the Ogawa container: the reader builds the archive's
// tree (time samplings, metadata, objects, property compounds with their
// samples as views into the file buffer) and interprets no schema.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace alembic {

enum class Error : int64_t {
    None = 0,
    Invalid_File = 1,
    Unsupported_Format = 2,
    Invalid_Version = 3,
    Corrupted_Data = 4,
    Invalid_Metadata = 5,
};

enum class Plain_Old_Data_Type : uint8_t {
    Boolean = 0, Uint8 = 1, Int8 = 2, Uint16 = 3, Int16 = 4, Uint32 = 5, Int32 = 6, Uint64 = 7, Int64 = 8,
    Float16 = 9, Float32 = 10, Float64 = 11, String = 12, Wstring = 13, Num_Types = 14, Unknown = 127,
};
// Bytes of one value; 0 for the string types and the rest.
uint32_t pod_size(Plain_Old_Data_Type pod);

enum class Property_Type : uint16_t { Compound = 0, Scalar = 1, Array = 2 };

struct Data_Type {
    Plain_Old_Data_Type pod = Plain_Old_Data_Type::Boolean;
    uint8_t extent = 0;
};

using Chrono = double;
using Archive_Metadata = std::unordered_map<std::string_view, std::string_view>;

constexpr uint64_t DATA_BIT = uint64_t(1) << 63;
constexpr double ACYCLIC_TIME_PER_CYCLE = 5.6177910464447366e306;

// The child values of one group, read from the buffer on demand.
struct Group {
    const uint8_t* values = nullptr;
    uint64_t count = 0;
    uint64_t child(uint64_t i) const;
};

struct Time_Sampling_Type {
    uint32_t num_samples_per_cycle = 0;
    Chrono time_per_cycle = 0;
};
struct Time_Sampling {
    Time_Sampling_Type type;
    std::vector<Chrono> sample_times;
};

struct Sample_Key {
    uint64_t num_bytes = 0;
    uint8_t digest[16] = {};
};
struct Scalar_Sample {
    Sample_Key key;
    std::span<const uint8_t> data;
};
struct Array_Sample {
    Sample_Key key;
    std::span<const uint8_t> data;
    std::vector<uint64_t> dims;
};

struct Property;

struct Scalar_Property_Data {
    Group group;
    std::vector<Scalar_Sample> samples;
    const Property* header = nullptr;
    uint64_t num_samples = 0;
    bool is_constant = false;
};
struct Array_Property_Data {
    Group group;
    std::vector<Array_Sample> samples;
    const Property* header = nullptr;
    uint64_t num_samples = 0;
    bool is_constant = false;
};
struct Compound_Property_Data {
    Group group;
    std::unordered_map<std::string_view, size_t> property_map;
    std::vector<Property> properties;
};

struct Property_Header {
    std::string_view name;
    Property_Type type = Property_Type::Compound;
    Data_Type data_type;
    const Archive_Metadata* metadata = nullptr;
    const Time_Sampling* time_sampling = nullptr;
};
struct Property_Features {
    bool is_scalar_like = false;
    bool is_homogenous = false;
    uint32_t next_sample_index = 0;
    uint32_t first_changed_index = 0;
    uint32_t last_changed_index = 0;
    uint32_t time_sampling_index = 0;
};
struct Property {
    Property_Header header;
    Property_Features features;
    std::variant<std::monostate, Scalar_Property_Data, Array_Property_Data, Compound_Property_Data> data;
};

struct Object;
struct Object_Header {
    std::string_view name;
    const Archive_Metadata* metadata = nullptr;
    Object* object = nullptr;
};
struct Object {
    Object* parent = nullptr;
    Group group;
    std::unordered_map<std::string_view, size_t> child_map;
    std::vector<Object_Header> children;
    Compound_Property_Data properties;
};

struct Archive {
    int32_t archive_version = -1;
    int32_t file_version = 0;
    std::vector<const Archive_Metadata*> indexed_metadata;
    const Archive_Metadata* metadata = nullptr;
    std::vector<Time_Sampling> time_samplings;
    std::vector<uint64_t> max_samples;
    Object* root = nullptr;
    // Everything the reader made; names, metadata and samples are views into data.
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<std::unique_ptr<Archive_Metadata>> metadata_storage;
    std::span<const uint8_t> data;
    uint64_t groups_left = 0;   // visits of object and compound groups the buffer can justify
    uint64_t samples_left = 0;  // sample records the reader may still make (a constant property
                                // repeats its one stored sample, so this is not bound by size)
};

// Deepest nesting of compound properties the reader follows (objects nest
// as deep as the groups of the file allow).
constexpr int MAX_DEPTH = 256;

const char* error_name(Error e);
// Where the diagnostic lines of refused files go (standard error; null: nowhere).
void set_diagnostic_stream(std::FILE* stream);
// The buffer must outlive the archive.
Error load_ogawa_archive_from_data(std::span<const uint8_t> data, Archive* archive);
Error get_group_from_offset(std::span<const uint8_t> data, uint64_t offset, Group* out);
Error get_data_from_offset(std::span<const uint8_t> data, uint64_t value, std::span<const uint8_t>* out);
Archive_Metadata* create_metadata(Archive* archive, std::string_view text);
void deserialize_metadata(std::string_view text, Archive_Metadata* out);
Error read_indexed_metadata(Archive* archive, std::span<const uint8_t> block);
Error read_time_samples_and_max(std::span<const uint8_t> block, std::vector<Time_Sampling>* samplings,
                                std::vector<uint64_t>* max_samples);
// The stored sample of sample index i.
uint32_t stored_sample_index(const Property_Features& f, uint32_t i);

}  // namespace alembic
