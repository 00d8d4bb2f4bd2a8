// The Ogawa archive reader and writer and the Alembic point caches: caches
// read back by our reader with their layout, and crafted archives refused.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "kam/abc/alembic.h"
#include "kam/abc/particles.h"
#include "kam/tests/kam_fixture.h"

using alembic::Error;

namespace {

template <typename T>
T at(const std::string& s, size_t o) {
    T v{};
    std::memcpy(&v, s.data() + o, sizeof(T));
    return v;
}

std::span<const uint8_t> span_of(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

const alembic::Property* prop(const alembic::Compound_Property_Data& c, std::string_view name) {
    auto it = c.property_map.find(name);
    return it == c.property_map.end() ? nullptr : &c.properties[it->second];
}
const alembic::Compound_Property_Data* compound(const alembic::Property* p) {
    return p ? std::get_if<alembic::Compound_Property_Data>(&p->data) : nullptr;
}
const alembic::Array_Property_Data* array(const alembic::Property* p) {
    return p ? std::get_if<alembic::Array_Property_Data>(&p->data) : nullptr;
}
const alembic::Scalar_Property_Data* scalar(const alembic::Property* p) {
    return p ? std::get_if<alembic::Scalar_Property_Data>(&p->data) : nullptr;
}
std::string meta(const alembic::Archive_Metadata* m, std::string_view key) {
    if (!m) return "<none>";
    auto it = m->find(key);
    return it == m->end() ? "<absent>" : std::string(it->second);
}

class Particles : public kam_testing::Kam_Test {
protected:
    alembic::Particles_Sample frame(size_t n, float base) {
        alembic::Particles_Sample s;
        s.properties = alembic::particles_bit(alembic::Particles_Property::COLORS) |
                       alembic::particles_bit(alembic::Particles_Property::SIZES);
        alembic::particles_resize_sample(&s, n);
        for (size_t i = 0; i < n; ++i) {
            s.ids[i] = 100 + i;
            s.positions[i] = {base + float(i), -float(i), 2.0f * float(i)};
            s.velocities[i] = {1.0f, 0.0f, float(i)};
            s.colors[i] = {0.5f, 0.25f, 1.0f};
            s.sizes[i] = 0.1f * float(i + 1);
        }
        return s;
    }
    bool open(alembic::Particles_Writer* w, const std::string& path, uint64_t count, double rate = 24.0) {
        alembic::Particles_Writer_Info info;
        info.name = "Smoke";
        info.properties = alembic::particles_bit(alembic::Particles_Property::COLORS) |
                          alembic::particles_bit(alembic::Particles_Property::SIZES);
        return alembic::particles_open_writer(w, &files, path, rate, count, {&info, 1});
    }
};

TEST_F(Particles, SingleArchiveReadsBackWithItsLayout) {
    const std::string path = host("cache.abc");
    alembic::Particles_Writer w;
    ASSERT_TRUE(open(&w, path, 3));
    alembic::Particles_Sample f0 = frame(4, 1.0f), f1 = frame(0, 0.0f), f2 = frame(2, -3.0f);
    f2.positions[1][0] = std::nanf("");
    ASSERT_TRUE(alembic::particles_write_sample(&w, "Smoke", &f0, 0));
    ASSERT_TRUE(alembic::particles_write_sample(&w, "Smoke", &f1, 1));
    ASSERT_TRUE(alembic::particles_write_sample(&w, "Smoke", &f2, 2));
    EXPECT_FALSE(alembic::particles_write_sample(&w, "Smoke", &f2, 3));   // no slot 3
    alembic::particles_close_writer(&w);
    EXPECT_EQ(w.stream, nullptr);
    EXPECT_TRUE(w.particles.empty());
    alembic::particles_close_writer(&w);   // twice: nothing happens

    const std::string bytes = kam_testing::read_host_file(path);
    ASSERT_GT(bytes.size(), 64u);
    EXPECT_EQ(bytes.substr(0, 5), "Ogawa");
    EXPECT_EQ(uint8_t(bytes[5]), 0xFF);
    EXPECT_EQ(bytes.substr(6, 2), std::string("\x00\x01", 2));
    EXPECT_EQ(at<uint64_t>(bytes, 8), 16u);
    EXPECT_EQ(at<uint64_t>(bytes, 16), 6u);

    alembic::Archive a;
    ASSERT_EQ(alembic::load_ogawa_archive_from_data(span_of(bytes), &a), Error::None);
    EXPECT_EQ(a.archive_version, 0);
    EXPECT_EQ(a.file_version, 10716);
    EXPECT_EQ(meta(a.metadata, "FramesPerTimeUnit"), "24.000000");
    // The archive names its own writer, not the Alembic library, and the frame rate.
    EXPECT_EQ(meta(a.metadata, "_ai_AlembicVersion"), "Cindrova Ogawa writer (Alembic 1.7 file layout)");
    EXPECT_EQ(meta(a.metadata, "_ai_AlembicVersion").find("Alembic 1.7.16"), std::string::npos);
    EXPECT_EQ(meta(a.metadata, "_ai_DCC_FPS"), "24");
    ASSERT_EQ(a.time_samplings.size(), 2u);
    EXPECT_EQ(a.max_samples, (std::vector<uint64_t>{1, 3}));
    // Time sampling 0 is the identity: one sample a second, at 0.
    EXPECT_EQ(a.time_samplings[0].type.time_per_cycle, 1.0);
    EXPECT_EQ(a.time_samplings[0].sample_times, (std::vector<double>{0.0}));
    EXPECT_EQ(a.time_samplings[1].type.time_per_cycle, 1.0 / 24.0);
    EXPECT_EQ(a.time_samplings[1].sample_times, (std::vector<double>{1.0 / 24.0}));
    ASSERT_EQ(a.indexed_metadata.size(), 1u);

    ASSERT_NE(a.root, nullptr);
    ASSERT_EQ(a.root->children.size(), 1u);
    EXPECT_EQ(a.root->children[0].name, "Smoke");
    EXPECT_EQ(meta(a.root->children[0].metadata, "schema"), "AbcGeom_Xform_v3");
    const alembic::Object* xform = a.root->children[0].object;
    const alembic::Property* xc = prop(xform->properties, ".xform");
    ASSERT_NE(compound(xc), nullptr);
    const alembic::Scalar_Property_Data* vals = scalar(prop(*compound(xc), ".vals"));
    ASSERT_NE(vals, nullptr);
    ASSERT_EQ(vals->samples.size(), 1u);
    EXPECT_EQ(at<double>(std::string(vals->samples[0].data.begin(), vals->samples[0].data.end()), 40), 1.0);
    const alembic::Scalar_Property_Data* ops = scalar(prop(*compound(xc), ".ops"));
    ASSERT_EQ(ops->samples.size(), 1u);
    EXPECT_EQ(ops->samples[0].data[0], 0x30);

    ASSERT_EQ(xform->children.size(), 1u);
    EXPECT_EQ(xform->children[0].name, "Smoke");
    EXPECT_EQ(meta(xform->children[0].metadata, "schemaObjTitle"), "AbcGeom_Points_v1:.geom");
    const alembic::Object* points = xform->children[0].object;
    const alembic::Compound_Property_Data* geom = compound(prop(points->properties, ".geom"));
    ASSERT_NE(geom, nullptr);
    std::vector<std::string> names;
    for (const auto& p : geom->properties) names.emplace_back(p.header.name);
    // With sizes, the points' widths (twice the sizes) stand beside the velocities.
    EXPECT_EQ(names,
              (std::vector<std::string>{".selfBnds", ".pointIds", "P", ".velocities", ".widths", ".arbGeomParams"}));
    const alembic::Property* wp = prop(*geom, ".widths");
    EXPECT_EQ(wp->header.time_sampling, &a.time_samplings[1]);
    EXPECT_EQ(meta(wp->header.metadata, "geoScope"), "var");
    EXPECT_EQ(meta(wp->header.metadata, "podName"), "float32_t");
    const alembic::Array_Property_Data* widths = array(wp);
    ASSERT_EQ(widths->samples.size(), 3u);
    EXPECT_EQ(widths->samples[0].dims, (std::vector<uint64_t>{4}));
    float w4[4];
    std::memcpy(w4, widths->samples[0].data.data(), 16);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(w4[i], 2 * f0.sizes[size_t(i)]) << i;
    const alembic::Compound_Property_Data* arb = compound(prop(*geom, ".arbGeomParams"));
    ASSERT_NE(arb, nullptr);
    ASSERT_EQ(arb->properties.size(), 2u);
    EXPECT_EQ(arb->properties[0].header.name, "texture");
    EXPECT_EQ(arb->properties[0].header.data_type.extent, 3);
    EXPECT_EQ(meta(arb->properties[0].header.metadata, "podName"), "float32_t");
    EXPECT_EQ(meta(arb->properties[0].header.metadata, "interpretation"), "vector");
    EXPECT_EQ(arb->properties[1].header.name, "size");
    EXPECT_EQ(meta(arb->properties[1].header.metadata, "interpretation"), "<absent>");

    const alembic::Property* pp = prop(*geom, "P");
    EXPECT_EQ(pp->header.data_type.pod, alembic::Plain_Old_Data_Type::Float32);
    EXPECT_EQ(pp->header.time_sampling, &a.time_samplings[1]);
    EXPECT_EQ(meta(pp->header.metadata, "interpretation"), "point");
    const alembic::Array_Property_Data* P = array(pp);
    ASSERT_EQ(P->samples.size(), 3u);
    EXPECT_EQ(P->samples[0].dims, (std::vector<uint64_t>{4}));
    EXPECT_EQ(P->samples[1].dims, (std::vector<uint64_t>{0}));
    EXPECT_EQ(P->samples[1].data.size(), 0u);
    EXPECT_EQ(P->samples[2].dims, (std::vector<uint64_t>{2}));
    EXPECT_EQ(std::memcmp(P->samples[0].data.data(), f0.positions.data(), 48), 0);
    const alembic::Array_Property_Data* ids = array(prop(*geom, ".pointIds"));
    EXPECT_EQ(at<uint64_t>(std::string(ids->samples[0].data.begin(), ids->samples[0].data.end()), 24), 103u);
    const alembic::Scalar_Property_Data* bnds = scalar(prop(*geom, ".selfBnds"));
    ASSERT_EQ(bnds->samples.size(), 3u);
    double b[6];
    std::memcpy(b, bnds->samples[2].data.data(), 48);
    EXPECT_EQ(b[0], -3.0);   // the NaN x of particle 1 is left out
    EXPECT_EQ(b[3], -3.0);
    EXPECT_EQ(b[1], -1.0);
    std::memcpy(b, bnds->samples[1].data.data(), 48);
    for (double v : b) EXPECT_EQ(v, 0.0);
    const alembic::Array_Property_Data* size = array(&arb->properties[1]);
    EXPECT_EQ(size->samples[0].dims, (std::vector<uint64_t>{4}));

    // Every group and data block starts at a multiple of 8.
    for (const alembic::Property& p : geom->properties) {
        if (const auto* d = array(&p)) {
            EXPECT_EQ(uint64_t(d->samples[0].data.data() - span_of(bytes).data() - 24) % 8, 0u) << p.header.name;
        }
    }
}

TEST_F(Particles, PerFrameArchiveHasOneSampleAndAFailedOpenLeavesNothing) {
    const std::string path = host("f0001.abc");
    alembic::Particles_Writer w;
    ASSERT_TRUE(open(&w, path, 1));
    alembic::Particles_Sample f = frame(3, 0.0f);
    ASSERT_TRUE(alembic::particles_write_sample(&w, "Smoke", &f, 0));
    EXPECT_TRUE(alembic::particles_write_sample(&w, "Other", &f, 0));   // no such system: nothing written
    alembic::particles_close_writer(&w);
    const std::string bytes = kam_testing::read_host_file(path);
    alembic::Archive a;
    ASSERT_EQ(alembic::load_ogawa_archive_from_data(span_of(bytes), &a), Error::None);
    const alembic::Compound_Property_Data* geom = compound(prop(a.root->children[0].object->children[0].object->properties, ".geom"));
    for (const auto& p : geom->properties) {
        if (const auto* d = array(&p)) {
            EXPECT_EQ(d->samples.size(), 1u);
        }
    }

    alembic::Particles_Writer bad;
    EXPECT_FALSE(open(&bad, host("rate.abc"), 1, 0.0));
    EXPECT_FALSE(std::filesystem::exists(host("rate.abc")));
    EXPECT_EQ(bad.stream, nullptr);
    alembic::particles_close_writer(&bad);

    // A cancelled single archive is not frozen as complete: it is removed.
    alembic::Particles_Writer cancelled;
    ASSERT_TRUE(open(&cancelled, host("cancel.abc"), 10));
    ASSERT_TRUE(alembic::particles_write_sample(&cancelled, "Smoke", &f, 0));
    alembic::particles_close_writer(&cancelled, false);
    EXPECT_FALSE(std::filesystem::exists(host("cancel.abc")));
}

TEST(Ogawa, StoredSampleIndexAndMetadataText) {
    alembic::Property_Features f;
    f.first_changed_index = 2;
    f.last_changed_index = 5;
    f.next_sample_index = 8;
    const uint32_t want[8] = {0, 0, 1, 2, 3, 4, 4, 4};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(alembic::stored_sample_index(f, i), want[i]) << i;
    alembic::Archive_Metadata m;
    alembic::deserialize_metadata("a=1;a=2;b;", &m);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m["a"], "1");
    EXPECT_EQ(m["b"], "");
}

// ---- crafted archives -------------------------------------------------------------

struct Builder {
    std::string s = std::string("Ogawa\xff\x00\x01", 8) + std::string(8, '\0');
    void pad() {
        while (s.size() % 8) s += '\0';
    }
    uint64_t data(const std::string& bytes) {
        pad();
        const uint64_t o = s.size();
        const uint64_t n = bytes.size();
        s.append(reinterpret_cast<const char*>(&n), 8);
        s += bytes;
        return o | alembic::DATA_BIT;
    }
    uint64_t group(const std::vector<uint64_t>& children) {
        pad();
        const uint64_t o = s.size();
        const uint64_t n = children.size();
        s.append(reinterpret_cast<const char*>(&n), 8);
        for (uint64_t c : children) s.append(reinterpret_cast<const char*>(&c), 8);
        return o;
    }
    void set(uint64_t offset, uint64_t v) { std::memcpy(s.data() + offset, &v, 8); }
};

std::string i32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string f64(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

// An archive whose top object is `top` (a group offset), with a root of the usual six children.
std::string archive(Builder& b, uint64_t top, int32_t version = 0, int32_t library = 10716,
                    const std::string& samplings = "", const std::string& indexed = "") {
    const uint64_t root = b.group({b.data(i32(version)), b.data(i32(library)), top, b.data(""), b.data(samplings),
                                   b.data(indexed)});
    b.set(8, root);
    return b.s;
}

std::string header_entry(const std::string& name) { return u32(uint32_t(name.size())) + name + '\xFF' + u32(0); }

// An object group with one property (an array of Float32 x 3, one stored sample) whose data and
// dimensions are given; a constant property claims `samples` samples that all repeat the stored one.
uint64_t object_with_array(Builder& b, const std::string& values, const std::string& dims, bool constant = false,
                           uint32_t sample_count = 1) {
    const uint32_t info = 2u | 8u | (0xFFu << 20) | (10u << 4) | (3u << 12) | 0x100u | (constant ? 0x800u : 0u);
    const std::string headers = u32(info) + u32(sample_count) + u32(0) + u32(1) + "P" + u32(0);
    const uint64_t samples = b.group({b.data(std::string(16, '\0') + values), b.data(dims)});
    const uint64_t props = b.group({samples, b.data(headers)});
    return b.group({props, b.data(std::string(32, '\0'))});
}

TEST(Ogawa, CraftedArchives) {
    struct Case {
        const char* what;
        std::string bytes;
        Error want;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, std::string bytes, Error want) { cases.push_back({what, std::move(bytes), want}); };
    add("16 bytes", std::string("Ogawa", 5) + std::string(11, '\0'), Error::Invalid_File);
    add("bad magic", std::string("Ogawb", 5) + std::string(12, '\0'), Error::Unsupported_Format);
    add("17 bytes, root 0", std::string("Ogawa", 5) + std::string(12, '\0'), Error::Invalid_Version);
    {
        std::string s = std::string("Ogawa", 5) + std::string(12, '\0');
        s[8] = 18;
        add("root past the end", s, Error::Corrupted_Data);
        s = std::string("Ogawa", 5) + std::string(3, '\0') + std::string("\x10\0\0\0\0\0\0\0", 8) +
            std::string("\xff\xff\xff\xff\xff\xff\xff\x1f", 8);
        add("child count overflows", s, Error::Corrupted_Data);
    }
    {
        Builder b;
        const uint64_t top = b.group({});
        const uint64_t root = b.group({b.data(i32(0)), b.data(i32(10716)), top, b.data(""), b.data("")});
        b.set(8, root);
        add("five root children", b.s, Error::Invalid_Version);
    }
    {
        Builder b;
        add("version 1", archive(b, b.group({}), 1), Error::Invalid_Version);
        Builder c;
        add("library 9998", archive(c, c.group({}), 0, 9998), Error::Invalid_Version);
        Builder d;
        std::string s = archive(d, d.group({}));
        add("a good empty archive", s, Error::None);
        // A data block whose size runs far past the file.
        Builder e;
        s = archive(e, e.group({}));
        const uint64_t lib = e.s.find(i32(10716)) - 8;
        e.set(lib, UINT64_MAX - 4);
        add("data size overflows", e.s, Error::Corrupted_Data);
    }
    {
        const std::string acyclic = u32(1) + f64(alembic::ACYCLIC_TIME_PER_CYCLE) + u32(1) + f64(0.5);
        Builder a;
        add("acyclic sampling", archive(a, a.group({}), 0, 10716, acyclic), Error::None);
        Builder b;
        add("time per cycle negative", archive(b, b.group({}), 0, 10716, u32(1) + f64(-1.0) + u32(0)),
            Error::Corrupted_Data);
        Builder c;
        add("time per cycle too large", archive(c, c.group({}), 0, 10716, u32(1) + f64(1e307) + u32(0)),
            Error::Corrupted_Data);
        Builder d;
        add("sample times past the block", archive(d, d.group({}), 0, 10716, u32(1) + f64(1.0) + u32(3) + f64(1.0)),
            Error::Corrupted_Data);
        Builder e;
        add("indexed metadata past the block", archive(e, e.group({}), 0, 10716, "", "\x05" "ab"), Error::Invalid_Metadata);
    }
    {
        // An object header naming a child the group does not hold.
        Builder b;
        const uint64_t top = b.group({0, b.data(header_entry("child") + std::string(32, '\0'))});
        add("missing child object", archive(b, top), Error::Corrupted_Data);
        // A child object that is its own parent: the groups the file holds stop it.
        Builder c;
        const uint64_t self = c.group({0, 0, 0});
        c.set(self + 16, self);
        c.set(self + 24, c.data(header_entry("loop") + std::string(32, '\0')));
        add("object cycle", archive(c, self), Error::Corrupted_Data);
        // A chain of 2,000 child objects is a valid file (nested transforms):
        // objects nest as deep as the file's groups go.
        Builder g;
        uint64_t chain = g.group({0, g.data(std::string(32, '\0'))});
        for (int i = 0; i < 2000; ++i) chain = g.group({0, chain, g.data(header_entry("c") + std::string(32, '\0'))});
        add("2,000 nested objects", archive(g, chain), Error::None);
        Builder d;
        const uint64_t trunc = d.group({0, d.data(u32(100) + "ab" + std::string(32, '\0'))});
        add("object header truncated", archive(d, trunc), Error::Corrupted_Data);
        Builder e;
        const uint64_t idx = e.group({0, e.data(u32(1) + "x" + '\x01' + std::string(32, '\0'))});
        add("metadata index 1 of an empty list", archive(e, idx), Error::Corrupted_Data);
        Builder f;
        const uint64_t exact = f.group({0, f.data(std::string(32, '\0'))});
        add("a header block of 32 bytes", archive(f, exact), Error::None);
    }
    {
        Builder a;
        std::string values(24, '\0'), dims2;
        const uint64_t two = 2;
        dims2.append(reinterpret_cast<const char*>(&two), 8);
        add("array dims agree", archive(a, object_with_array(a, values, dims2)), Error::None);
        Builder b;
        const uint64_t lie = uint64_t(1) << 61;
        std::string dims_lie(reinterpret_cast<const char*>(&lie), 8);
        add("array dims beyond the data", archive(b, object_with_array(b, values, dims_lie)), Error::Corrupted_Data);
        Builder c;
        add("array with no dims block", archive(c, object_with_array(c, std::string(36, '\0'), "")), Error::None);
        Builder d;
        add("constant array over 1000 samples", archive(d, object_with_array(d, values, dims2, true, 1000)),
            Error::None);
        Builder e;
        add("constant array claiming 2^32-1 samples", archive(e, object_with_array(e, values, dims2, true, 0xFFFFFFFFu)),
            Error::Corrupted_Data);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alembic::Archive a;
        EXPECT_EQ(alembic::load_ogawa_archive_from_data(span_of(c.bytes), &a), c.want);
    }
    // The acyclic sampling keeps 0xFFFFFFFF samples per cycle.
    alembic::Archive acyclic;
    ASSERT_EQ(alembic::load_ogawa_archive_from_data(span_of(cases[10].bytes), &acyclic), Error::None);
    EXPECT_EQ(acyclic.time_samplings.at(0).type.num_samples_per_cycle, 0xFFFFFFFFu);
    // A Float32 x 3 array with an empty dimensions block and 36 value bytes gets [3].
    alembic::Archive arr;
    ASSERT_EQ(alembic::load_ogawa_archive_from_data(span_of(cases[cases.size() - 3].bytes), &arr), Error::None);
    EXPECT_EQ(array(&arr.root->properties.properties.at(0))->samples.at(0).dims, (std::vector<uint64_t>{3}));
    // Every sample of the constant property reads as the one stored sample.
    alembic::Archive constant;
    ASSERT_EQ(alembic::load_ogawa_archive_from_data(span_of(cases[cases.size() - 2].bytes), &constant), Error::None);
    const auto& samples = array(&constant.root->properties.properties.at(0))->samples;
    ASSERT_EQ(samples.size(), 1000u);
    EXPECT_EQ(samples.back().dims, (std::vector<uint64_t>{2}));
    EXPECT_EQ(samples.back().data.data(), samples.front().data.data());
}

}  // namespace
