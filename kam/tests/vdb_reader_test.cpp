// The VDB reader: files OpenVDB writes (float, half, vec3, tiles, negative
// origins, blosc with active-value compression) read back exactly, and a
// table of crafted files that must be refused with their messages.
#include <cstring>
#include <limits>

#include "base/half.h"
#include "vdb_fixture.h"

using kam::Grid_Value_Type;
using kam_testing::Log_Capture;
using kam_testing::parse_tool;
using kam_testing::run_program;

namespace {

class Vdb_Reader : public kam_testing::Kam_Test {
protected:
    kam::Volume* read(const std::string& bytes) {
        kio::Stream* s = mem_stream("vdbr" + std::to_string(n++), bytes);
        kam::Read_Result r = kam::volume_read(&ctx, s, 0);
        kio::stream_close(s);
        return r.ok ? static_cast<kam::Volume*>(r.data) : nullptr;
    }
    bool probe(const std::string& bytes) {
        kio::Stream* s = mem_stream("vdbp" + std::to_string(n++), bytes);
        const bool ok = kam::volume_test(&ctx, s);
        EXPECT_EQ(kio::stream_cursor(s), 0u);
        kio::stream_close(s);
        return ok;
    }
    int n = 0;
};

TEST_F(Vdb_Reader, ReadsOpenVdbFilesExactly) {
    const std::string folder = host("ovdb");
    std::filesystem::create_directories(folder);
    int code = 0;
    const auto grids = parse_tool(
        run_program({"/usr/bin/python3", kam_testing::vdb_tool(), "write", folder}, host("tool.txt"), &code));
    ASSERT_EQ(code, 0);
    ASSERT_EQ(grids.size(), 5u);
    for (const auto& want : grids) {
        SCOPED_TRACE(want.file + " " + want.name);
        const std::string bytes = kam_testing::read_host_file(folder + "/" + want.file);
        EXPECT_TRUE(probe(bytes));
        kam::Volume* v = read(bytes);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->from_file);
        const kam::Grid* g = nullptr;
        for (const auto& p : v->grids) {
            if (p->name == want.name) g = p.get();
        }
        ASSERT_NE(g, nullptr);
        const bool vec = want.type == "vec3s";
        const Grid_Value_Type type = vec ? (want.half ? Grid_Value_Type::VEC3S_HALF : Grid_Value_Type::VEC3S)
                                         : (want.half ? Grid_Value_Type::FLOAT_HALF : Grid_Value_Type::FLOAT);
        EXPECT_EQ(g->value_type, type);
        EXPECT_EQ(g->tree_flags, 3);   // blosc and active-mask compression
        EXPECT_EQ(g->active_count, want.active);
        const int pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int p = 0; p < 4; ++p) {
            for (int a = 0; a < 3; ++a) {
                const double* m = g->transform;
                const double w = pts[p][0] * m[a] + pts[p][1] * m[4 + a] + pts[p][2] * m[8 + a] + m[12 + a];
                EXPECT_DOUBLE_EQ(w, want.xform[p * 3 + a]);
            }
        }
        for (const auto& vox : want.voxels) {
            bool active = false;
            const std::vector<double> got = kam_testing::voxel_value(g, vox.ijk[0], vox.ijk[1], vox.ijk[2], &active);
            EXPECT_EQ(active, vox.active) << vox.ijk[0] << "," << vox.ijk[1] << "," << vox.ijk[2];
            EXPECT_EQ(got, vox.value) << vox.ijk[0] << "," << vox.ijk[1] << "," << vox.ijk[2];
        }
        kam::volume_free_untyped(&ctx, v);
    }
}

// ---- crafted files -----------------------------------------------------------------

template <typename T>
void put(std::string& s, T v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof(v));
}
void put_text(std::string& s, std::string_view t) {
    put(s, uint32_t(t.size()));
    s.append(t);
}

std::string header(uint32_t version, uint32_t grids) {
    std::string s("\x20\x42\x44\x56\0\0\0\0", 8);
    put(s, version);
    put(s, uint32_t(8));
    put(s, uint32_t(1));
    s += '\0';
    s += "00000000-0000-4000-8000-000000000000";
    put(s, uint32_t(0));
    put(s, grids);
    return s;
}

struct Grid_Spec {
    std::string type = "Tree_float_5_4_3";
    uint32_t compression = 0;
    std::string map = "AffineMap";
    uint32_t tree_one = 1;
    uint32_t top_tiles = 0;
    double voxel_size = 1.0;  // the map's diagonal
};

// A grid descriptor with an identity affine map, up to the root child count.
std::string grid(const Grid_Spec& g) {
    std::string s;
    put_text(s, "d");
    put_text(s, g.type);
    put(s, uint32_t(0));
    for (int i = 0; i < 3; ++i) put(s, int64_t(0));
    put(s, g.compression);
    put(s, uint32_t(0));   // no metadata
    put_text(s, g.map);
    for (int i = 0; i < 16; ++i) put(s, i % 5 == 0 ? (i == 15 ? 1.0 : g.voxel_size) : 0.0);
    put(s, g.tree_one);
    put(s, 0.0f);
    put(s, g.top_tiles);
    return s;
}

// One top node at the origin with one middle child at index 0 holding the
// given value mask word 0 and values stored as the mask byte says.
std::string top_and_middle(int32_t origin, uint64_t top_value_bit0, uint64_t mid_tiles, uint8_t mask_byte) {
    std::string s;
    put(s, uint32_t(1));
    for (int i = 0; i < 3; ++i) put(s, origin);
    std::string child(4096, '\0'), value(4096, '\0');
    child[0] = 1;
    if (top_value_bit0) value[0] = 2;   // a tile at index 1
    s += child + value;
    s += '\6';
    std::string tops(32768 * 4, '\0');
    const float tile = 4.0f;
    std::memcpy(tops.data() + 4, &tile, 4);
    s += tops;
    std::string mchild(512, '\0'), mvalue(512, '\0');
    std::memcpy(mvalue.data(), &mid_tiles, 8);
    s += mchild + mvalue;
    s += char(mask_byte);
    if (mask_byte == 6) {
        std::string mids(4096 * 4, '\0');
        const float m = 1.5f;
        for (int b = 0; b < 64; ++b) std::memcpy(mids.data() + 4 * b, &m, 4);
        s += mids;
    } else {
        for (int b = 0; b < __builtin_popcountll(mid_tiles); ++b) put(s, 1.5f);
    }
    return s;
}

struct Crafted {
    const char* what;
    std::string bytes;
    const char* message;   // the ERROR line, or null for a refusal without one
};

TEST_F(Vdb_Reader, CraftedFilesAreRefused) {
    std::string bad_magic = header(224, 0);
    bad_magic[3] = 'W';
    Grid_Spec zip, seven, scale_map, upper, doubles, tree2, tiles, nan_size, infinite_size;
    nan_size.voxel_size = std::numeric_limits<double>::quiet_NaN();
    infinite_size.voxel_size = std::numeric_limits<double>::infinity();
    zip.compression = 1;
    seven.compression = 7;
    scale_map.map = "ScaleMap";
    upper.type = "Tree_Float_5_4_3";
    doubles.type = "Tree_double_5_4_3";
    tree2.tree_one = 2;
    tiles.top_tiles = 1;
    auto one = [](const Grid_Spec& g, const std::string& tail) { return header(224, 1) + grid(g) + tail; };
    std::string huge_name = header(224, 1);
    put(huge_name, uint32_t(0xFFFFFFFF));
    std::string huge_meta = header(224, 0);
    huge_meta.resize(57);
    put(huge_meta, uint32_t(1));
    put_text(huge_meta, "a");
    put_text(huge_meta, "string");
    put(huge_meta, uint32_t(0x7FFFFFFF));
    const Grid_Spec plain;
    std::string unaligned, twice;
    put(unaligned, uint32_t(1));
    put(unaligned, int32_t(-8));
    put(unaligned, int32_t(0));
    put(unaligned, int32_t(0));
    unaligned += std::string(8193, '\0');
    put(twice, uint32_t(2));
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 3; ++i) put(twice, int32_t(-4096));
        twice += std::string(8192, '\0') + '\6' + std::string(32768 * 4, '\0');
    }
    Grid_Spec blosc;
    blosc.compression = 4;
    // A blosc block whose stored sizes run past the file, or are garbage.
    auto blosc_top = [&](int64_t size, const std::string& payload) {
        std::string s;
        put(s, uint32_t(1));
        for (int i = 0; i < 3; ++i) put(s, int32_t(0));
        s += std::string(8192, '\0') + '\6';
        put(s, size);
        return s + payload;
    };
    const Crafted cases[] = {
        {"bad magic", bad_magic, "Invalid magic number, is this really a VDB file?"},
        {"version 223", header(223, 0), "Unsupported file version 223"},
        {"version 225", header(225, 0), "Unsupported file version 225"},
        {"truncated header", header(224, 0).substr(0, 40), nullptr},
        {"zip", one(zip, ""), "Grid has compression (1), which is not supported"},
        {"zip and more", one(seven, ""), "Grid has compression (1), which is not supported"},
        {"scale map", one(scale_map, ""), "Unsupported transform: ScaleMap"},
        {"NaN voxel size", one(nan_size, ""), "Grid d has a transform that is not finite"},
        {"infinite voxel size", one(infinite_size, ""), "Grid d has a transform that is not finite"},
        {"letter case", one(upper, ""), "Unknown grid type: Tree_Float_5_4_3"},
        {"doubles", one(doubles, ""), "Unknown grid type: Tree_double_5_4_3"},
        {"tree start", one(tree2, ""), "Expected to read a 1 at the start of a tree"},
        {"top tiles", one(tiles, ""), "File has top-level tiles, which are not supported"},
        {"mask byte 7", one(plain, top_and_middle(0, 0, 0, 7).substr(0, 4 + 12 + 8192 + 1)), nullptr},
        {"mask byte 3", one(plain, top_and_middle(0, 0, 0, 3)),
         "Unsupported mask compression flag: MASK_AND_NO_INACTIVE_VALS"},
        {"name longer than the file", huge_name, nullptr},
        {"metadata longer than the file", huge_meta, nullptr},
        {"unaligned root origin", one(plain, unaligned), "Root child origin (-8, 0, 0) is not a multiple of 4096"},
        {"root origin twice", one(plain, twice), "Root child origin (-4096, -4096, -4096) appears twice"},
        {"blosc size past the end", one(blosc, blosc_top(1 << 20, "abc")), nullptr},
        {"blosc raw size past the end", one(blosc, blosc_top(-(1 << 20), "abc")), nullptr},
        {"blosc most negative size", one(blosc, blosc_top(INT64_MIN, "abc")), nullptr},
        {"blosc garbage", one(blosc, blosc_top(64, std::string(64, '\x5A'))),
         "BLOSC decompression failed, expected 131072, got -1"},
    };
    for (const Crafted& c : cases) {
        SCOPED_TRACE(c.what);
        Log_Capture log;
        EXPECT_EQ(read(c.bytes), nullptr);
        std::vector<std::string> errors;
        for (const auto& l : log.lines) {
            if (l.level == base::Log_Level::Error) errors.push_back(l.message);
        }
        if (c.message) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.message);
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
    {
        Log_Capture log;
        EXPECT_EQ(read(one(plain, top_and_middle(0, 0, 0, 7))), nullptr);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back().message, "Unknown mask compression flag: 7");
    }
    EXPECT_FALSE(probe(bad_magic));
    EXPECT_FALSE(probe(std::string("\x20\x42\x44\x56\0\0\0", 7)));
}

TEST_F(Vdb_Reader, AcceptedVariants) {
    // No grids.
    kam::Volume* v = read(header(224, 0));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->grids.empty());
    kam::volume_free(v);
    // Compression 0x6 on an empty tree; no root children.
    Grid_Spec six;
    six.compression = 6;
    std::string none;
    put(none, uint32_t(0));
    v = read(header(224, 1) + grid(six) + none);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->grids.size(), 1u);
    EXPECT_EQ(v->grids[0]->tree_flags, 3);
    EXPECT_EQ(v->grids[0]->active_count, 0u);
    EXPECT_EQ(v->grids[0]->bbox_min[0], 2147483647);
    kam::volume_free(v);
    // Middle-level tiles with all values stored, and with only active ones;
    // a top-level tile below the origin.
    for (uint8_t mask_byte : {uint8_t(6), uint8_t(0)}) {
        SCOPED_TRACE(int(mask_byte));
        v = read(header(224, 1) + grid(Grid_Spec{}) + top_and_middle(-4096, 1, 0x5, mask_byte));
        ASSERT_NE(v, nullptr);
        const kam::Grid* g = v->grids[0].get();
        EXPECT_EQ(g->active_count, 2u * 512 + 4096u * 512);
        bool active = false;
        EXPECT_EQ(kam_testing::voxel_value(g, -4096 + 7, -4096 + 7, -4096 + 7, &active)[0], 1.5);
        EXPECT_TRUE(active);
        EXPECT_EQ(kam_testing::voxel_value(g, -4096 + 2, -4096, -4096 + 16, &active)[0], 1.5);   // tile 2
        EXPECT_EQ(kam_testing::voxel_value(g, -4096 + 3, -4096, -4096 + 8, &active)[0], 0.0);    // tile 1 is off
        EXPECT_FALSE(active);
        // Top tile 1: the middle node of z 128..255.
        EXPECT_EQ(kam_testing::voxel_value(g, -4096 + 127, -4096 + 50, -4096 + 255, &active)[0], 4.0);
        EXPECT_TRUE(active);
        EXPECT_EQ(g->bbox_min[2], -4096);
        EXPECT_EQ(g->bbox_max[2], -4096 + 255);
        kam::volume_free(v);
    }
}

TEST_F(Vdb_Reader, TileExpansionIsCapped) {
    kam::volume_read_set_tile_voxel_limit(4096 * 512 - 1);
    Log_Capture log;
    EXPECT_EQ(read(header(224, 1) + grid(Grid_Spec{}) + top_and_middle(0, 1, 0, 6)), nullptr);
    kam::volume_read_set_tile_voxel_limit(uint64_t(1) << 27);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().message, "Active tiles expand to more than 2097151 voxels, which is not supported");
}

// Every prefix of a real file ends the read cleanly.
TEST_F(Vdb_Reader, TruncatedFilesFail) {
    kam::Volume* v = kam::volume_new(0, 0, "1.0.0");
    const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int32_t res[3] = {8, 8, 8};
    kam::Grid* g = kam::volume_add_grid(v, "d", Grid_Value_Type::FLOAT_HALF, 2, res, id);
    const int32_t o[3] = {0, 0, 0};
    kam::grid_insert_leaf(g, o, kam::grid_make_leaf(g));
    kio::Stream* s = mem_writer("whole");
    ASSERT_TRUE(kam::volume_write(&ctx, s, v, 0));
    kio::stream_close(s);
    const std::string bytes = mem_bytes("whole");
    Log_Capture quiet;
    for (size_t len = 0; len < bytes.size(); len += (len < 400 || len + 2000 > bytes.size()) ? 1 : 997) {
        kam::Volume* r = read(bytes.substr(0, len));
        EXPECT_EQ(r, nullptr) << len;
        if (r) kam::volume_free(r);
    }
    kam::Volume* whole = read(bytes);
    EXPECT_NE(whole, nullptr);
    kam::volume_free(whole);
    kam::volume_free(v);
}

}  // namespace

namespace {

// The registry rows: a volume lent to a "VDB" write request is written, found
// by probing and read back through a read request.
TEST_F(Vdb_Reader, RegistryRowsWriteAndProbe) {
    kam::Volume* v = kam::volume_new(0, 0, "1.0.0");
    const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int32_t res[3] = {8, 8, 8};
    kam::Grid* g = kam::volume_add_grid(v, "flames", Grid_Value_Type::FLOAT, 2, res, id);
    const int32_t o[3] = {-8, 0, 8};
    std::unique_ptr<kam::Leaf> leaf = kam::grid_make_leaf(g);
    const float value = 0.75f;
    kam::leaf_set_voxel(leaf.get(), g->value_type, 7, 0, 1, &value);
    kam::grid_insert_leaf(g, o, std::move(leaf));
    const kio::Cache_Policy policy{4096, 256};
    const std::string path = host("reg.vdb");
    // Without flags bit 0 the writer takes nothing and writes nothing.
    kam::Resource* refused = kam::write_file(&ctx, host("refused.vdb"), "VDB", v, 0, policy);
    EXPECT_EQ(kam::wait(refused), kam::Status::UNSUPPORTED);
    kam::dispose(refused);
    // Lent with bit 0, read back from a file: the volume stays the caller's.
    v->from_file = true;
    kam::Resource* w = kam::write_file(&ctx, path, "VDB", v, 1, policy);
    ASSERT_EQ(kam::wait(w), kam::Status::COMPLETED);
    kam::dispose(w);
    drain();
    EXPECT_FALSE(v->from_file);
    ASSERT_EQ(v->grids.size(), 1u);
    kam::Resource* r = kam::read_file(&ctx, path, 0, "", policy);
    ASSERT_EQ(kam::wait(r), kam::Status::COMPLETED);
    auto* back = static_cast<kam::Volume*>(kam::result(r));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->grids.size(), 1u);
    bool active = false;
    EXPECT_EQ(kam_testing::voxel_value(back->grids[0].get(), -1, 0, 9, &active)[0], 0.75);
    EXPECT_TRUE(active);
    kam::dispose(r);
    drain();
    kam::volume_free(v);
}

}  // namespace
