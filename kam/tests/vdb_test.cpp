// The sparse volume model and the VDB writer: index arithmetic, insertion,
// the byte layout of written files, and OpenVDB's own tools reading them.
#include <cstring>

#include "base/half.h"
#include "vdb_fixture.h"

using kam::Grid_Value_Type;
using kam_testing::parse_tool;
using kam_testing::run_program;

namespace {

const double IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const int32_t RES[3] = {64, 32, 16};

std::unique_ptr<kam::Leaf> leaf_with(kam::Grid* g, std::initializer_list<std::array<uint32_t, 3>> voxels, float value) {
    std::unique_ptr<kam::Leaf> leaf = kam::grid_make_leaf(g);
    uint8_t bytes[12];
    for (int c = 0; c < 3; ++c) {
        if (kam::grid_value_type_is_half(g->value_type)) {
            const uint16_t h = base::half_from_float(value + float(c));
            std::memcpy(bytes + 2 * c, &h, 2);
        } else {
            const float f = value + float(c);
            std::memcpy(bytes + 4 * c, &f, 4);
        }
    }
    for (const auto& v : voxels) kam::leaf_set_voxel(leaf.get(), g->value_type, v[0], v[1], v[2], bytes);
    return leaf;
}

TEST(Vdb_Model, GridNamesAreExactAndNewGridsEmpty) {
    kam::Volume* v = kam::volume_new(3, 0.5f, "1.2.3");
    kam::Grid* a = kam::volume_add_grid(v, "density", Grid_Value_Type::FLOAT, 2, RES, IDENTITY);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(kam::volume_add_grid(v, "density", Grid_Value_Type::VEC3S, 0, RES, IDENTITY), nullptr);
    EXPECT_NE(kam::volume_add_grid(v, "Density", Grid_Value_Type::FLOAT, 0, RES, IDENTITY), nullptr);
    EXPECT_EQ(v->grids.size(), 2u);
    EXPECT_EQ(a->active_count, 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a->bbox_min[i], 2147483647);
        EXPECT_EQ(a->bbox_max[i], -2147483647 - 1);
    }
    EXPECT_TRUE(a->top_nodes.empty());
    EXPECT_EQ(v->cindrova_version, "1.2.3");
    kam::volume_free(v);
}

TEST(Vdb_Model, LeafInsertion) {
    kam::Volume* v = kam::volume_new(0, 0, "");
    kam::Grid* g = kam::volume_add_grid(v, "d", Grid_Value_Type::FLOAT, 0, RES, IDENTITY);
    const int32_t at[3] = {8, 16, 24};
    EXPECT_TRUE(kam::grid_insert_leaf(g, at, leaf_with(g, {{7, 0, 3}}, 2.0f)));
    EXPECT_EQ(g->active_count, 1u);
    EXPECT_EQ(g->bbox_min[0], 15);
    EXPECT_EQ(g->bbox_min[1], 16);
    EXPECT_EQ(g->bbox_min[2], 27);
    EXPECT_EQ(g->bbox_max[0], 15);
    EXPECT_EQ(g->bbox_max[2], 27);
    // An occupied position changes nothing.
    EXPECT_FALSE(kam::grid_insert_leaf(g, at, leaf_with(g, {{0, 0, 0}, {1, 1, 1}}, 5.0f)));
    EXPECT_EQ(g->active_count, 1u);
    bool active = false;
    const uint8_t* p = kam::grid_voxel(g, 15, 16, 27, &active);
    ASSERT_NE(p, nullptr);
    float f;
    std::memcpy(&f, p, 4);
    EXPECT_TRUE(active);
    EXPECT_EQ(f, 2.0f);
    // An empty leaf joins the tree and leaves the bounds alone.
    const int32_t at2[3] = {800, 0, 0};
    EXPECT_TRUE(kam::grid_insert_leaf(g, at2, kam::grid_make_leaf(g)));
    EXPECT_EQ(g->active_count, 1u);
    EXPECT_EQ(g->bbox_max[0], 15);
    EXPECT_NE(kam::grid_voxel(g, 801, 0, 0, &active), nullptr);
    EXPECT_FALSE(active);
    kam::volume_free(v);
}

TEST(Vdb_Model, TopSlotsAndNegativeOrigins) {
    EXPECT_EQ(kam::top_slot(4095, 0, 0), 0u);
    EXPECT_EQ(kam::top_slot(4096, 0, 0), 4u);
    EXPECT_EQ(kam::top_slot(0, 4096, 4096), 3u);
    kam::Volume* v = kam::volume_new(0, 0, "");
    kam::Grid* g = kam::volume_add_grid(v, "d", Grid_Value_Type::FLOAT, 0, RES, IDENTITY);
    const int32_t c1[3] = {4096, 0, 0}, c2[3] = {-1, -4097, 5};
    EXPECT_EQ(kam::grid_find_node(g, c1)->origin[0], 4096);
    kam::Top_Node* n = kam::grid_find_node(g, c2);
    EXPECT_EQ(n->origin[0], -4096);
    EXPECT_EQ(n->origin[1], -8192);
    EXPECT_EQ(n->origin[2], 0);
    // The root map keeps ascending origin order.
    EXPECT_EQ(g->top_nodes.begin()->second.get(), n);
    const int32_t at[3] = {-8, -8, -8};
    EXPECT_TRUE(kam::grid_insert_leaf(g, at, leaf_with(g, {{7, 7, 7}}, 1.0f)));
    bool active = false;
    EXPECT_NE(kam::grid_voxel(g, -1, -1, -1, &active), nullptr);
    EXPECT_TRUE(active);
    EXPECT_EQ(g->bbox_min[0], -1);
    kam::volume_free(v);
}

class Vdb_Writer : public kam_testing::Kam_Test {
protected:
    std::string write(kam::Volume* v) {
        const std::string name = "vdb" + std::to_string(n++);
        kio::Stream* s = mem_writer(name);
        EXPECT_TRUE(kam::volume_write(&ctx, s, v, 0));
        kio::stream_close(s);
        return mem_bytes(name);
    }
    kam::Volume* read(const std::string& bytes) {
        kio::Stream* s = mem_stream("vdbr" + std::to_string(n++), bytes);
        kam::Read_Result r = kam::volume_read(&ctx, s, 0);
        kio::stream_close(s);
        return r.ok ? static_cast<kam::Volume*>(r.data) : nullptr;
    }
    int n = 0;
};

template <typename T>
T at(const std::string& bytes, size_t offset) {
    T v{};
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

TEST_F(Vdb_Writer, EmptyVolumeIsTheHeader) {
    kam::Volume* v = kam::volume_new(0, 0, "1.0.0");
    const std::string bytes = write(v);
    ASSERT_EQ(bytes.size(), 65u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x20\x42\x44\x56\0\0\0\0", 8));
    EXPECT_EQ(at<uint32_t>(bytes, 8), 224u);
    EXPECT_EQ(at<uint32_t>(bytes, 12), 8u);
    EXPECT_EQ(at<uint32_t>(bytes, 16), 1u);
    EXPECT_EQ(bytes[20], 0);
    const std::string uuid = bytes.substr(21, 36);
    EXPECT_EQ(uuid[14], '4');
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
    for (int i : {8, 13, 18, 23}) EXPECT_EQ(uuid[size_t(i)], '-');
    EXPECT_EQ(at<uint32_t>(bytes, 57), 0u);
    EXPECT_EQ(at<uint32_t>(bytes, 61), 0u);
    kam::volume_free(v);
}

TEST_F(Vdb_Writer, HalfLeafLayoutAndGridEnd) {
    kam::Volume* v = kam::volume_new(7, 1.5f, "1.0.0");
    kam::Grid* g = kam::volume_add_grid(v, "density", Grid_Value_Type::FLOAT_HALF, 2, RES, IDENTITY);
    const int32_t origin[3] = {0, 0, 0};
    // Active voxels in one plane (z = 3): ten metadata entries.
    kam::grid_insert_leaf(g, origin, leaf_with(g, {{1, 2, 3}, {4, 5, 3}}, 0.5f));
    const std::string bytes = write(v);
    size_t p = 65;
    EXPECT_EQ(at<uint32_t>(bytes, p), 7u);
    EXPECT_EQ(bytes.substr(p + 4, 7), "density");
    p += 11;
    EXPECT_EQ(bytes.substr(p + 4, 26), "Tree_float_5_4_3_HalfFloat");
    p += 30;
    EXPECT_EQ(at<uint32_t>(bytes, p), 0u);
    p += 4;
    EXPECT_EQ(at<int64_t>(bytes, p), int64_t(p + 24));
    EXPECT_EQ(at<int64_t>(bytes, p + 16), int64_t(bytes.size()));
    p += 24;
    EXPECT_EQ(at<uint32_t>(bytes, p), 6u);       // compression: blosc and active-value masks
    EXPECT_EQ(at<uint32_t>(bytes, p + 4), 10u);  // no time step given: no "timestep" entry
    const size_t tree = bytes.find("AffineMap") + 9 + 128;
    EXPECT_EQ(at<double>(bytes, tree - 8), 1.0);
    EXPECT_EQ(at<uint32_t>(bytes, tree), 1u);
    EXPECT_EQ(at<float>(bytes, tree + 4), 0.0f);
    EXPECT_EQ(at<uint32_t>(bytes, tree + 8), 0u);
    EXPECT_EQ(at<uint32_t>(bytes, tree + 12), 1u);
    // The internal nodes hold no active values: the byte that says so, and
    // nothing after it in a half grid.
    const size_t top = tree + 16;
    EXPECT_EQ(at<uint64_t>(bytes, top + 12), 1u);              // child mask bit 0
    EXPECT_EQ(bytes[top + 12 + 8192], 0);
    const size_t mid = top + 12 + 8192 + 1;
    EXPECT_EQ(at<uint64_t>(bytes, mid), 1u);
    EXPECT_EQ(bytes[mid + 1024], 0);
    const size_t leaf_mask = mid + 1024 + 1;
    const uint32_t s1 = 1 * 64 + 2 * 8 + 3, s2 = 4 * 64 + 5 * 8 + 3;
    EXPECT_EQ(at<uint64_t>(bytes, leaf_mask + 8), uint64_t(1) << (s1 - 64));
    EXPECT_EQ(at<uint64_t>(bytes, leaf_mask + 32), uint64_t(1) << (s2 - 256));
    // The leaf: its mask, then only its two active values, too few to
    // compress (a negative size: stored as they are).
    const size_t buffers = leaf_mask + 64;
    EXPECT_EQ(bytes.substr(buffers, 64), bytes.substr(leaf_mask, 64));
    EXPECT_EQ(bytes[buffers + 64], 0);
    EXPECT_EQ(at<int64_t>(bytes, buffers + 65), -4);
    EXPECT_EQ(at<uint16_t>(bytes, buffers + 73), base::half_from_float(0.5f));
    EXPECT_EQ(at<uint16_t>(bytes, buffers + 75), base::half_from_float(0.5f));
    EXPECT_EQ(buffers + 77, bytes.size());
    kam::Volume* back = read(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->grids.size(), 1u);
    const kam::Grid* r = back->grids[0].get();
    EXPECT_EQ(r->name, "density");
    EXPECT_EQ(r->value_type, Grid_Value_Type::FLOAT_HALF);
    EXPECT_EQ(r->active_count, 2u);
    EXPECT_EQ(r->bbox_min[0], 1);
    EXPECT_EQ(r->bbox_max[1], 5);
    bool active = false;
    EXPECT_EQ(kam_testing::voxel_value(r, 4, 5, 3, &active)[0], 0.5);
    EXPECT_TRUE(active);
    kam::volume_free(back);
    kam::volume_free(v);
}

// Full leaves are stored blosc-compressed: a file far smaller than its
// values, which OpenVDB and our reader read back exactly, as vdb_print does.
TEST_F(Vdb_Writer, DenseLeavesAreCompressedAndReadBackExactly) {
    kam::Volume* v = kam::volume_new(3, 0.05f, "1.0.0");
    struct Case {
        const char* name;
        Grid_Value_Type type;
    } cases[] = {{"density", Grid_Value_Type::FLOAT_HALF}, {"velocity", Grid_Value_Type::VEC3S}};
    const int32_t origins[2][3] = {{0, 0, 0}, {8, 0, 16}};
    // A smooth field, as a simulation makes: value i / 64 at voxel i of a leaf.
    auto value_at = [](uint32_t i) { return float(i % 64) / 64.0f; };
    for (const Case& c : cases) {
        kam::Grid* g = kam::volume_add_grid(v, c.name, c.type, 2, RES, IDENTITY);
        const uint32_t size = kam::grid_value_size(c.type);
        for (const auto& o : origins) {
            std::unique_ptr<kam::Leaf> leaf = kam::grid_make_leaf(g);
            for (uint32_t i = 0; i < 512; ++i) {
                uint8_t bytes[12] = {};
                for (uint32_t k = 0; k * (size == 2 || size == 6 ? 2 : 4) < size; ++k) {
                    if (kam::grid_value_type_is_half(c.type)) {
                        const uint16_t h = base::half_from_float(value_at(i) + float(k));
                        std::memcpy(bytes + 2 * k, &h, 2);
                    } else {
                        const float f = value_at(i) + float(k);
                        std::memcpy(bytes + 4 * k, &f, 4);
                    }
                }
                kam::leaf_set_voxel(leaf.get(), c.type, i / 64, (i / 8) % 8, i % 8, bytes);
            }
            ASSERT_TRUE(kam::grid_insert_leaf(g, o, std::move(leaf)));
        }
    }
    const std::string bytes = write(v);
    // Two grids' node masks take about 19 KB, the header and metadata under
    // 1.5 KB; the 14 KB of values stored as they are would make it 34 KB.
    const uint64_t values = 2 * 512 * (2 + 12);
    EXPECT_LT(bytes.size(), 19200 + 1500 + values / 2) << bytes.size();
    kam::Volume* back = read(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->grids.size(), 2u);
    for (size_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(cases[g].name);
        EXPECT_EQ(back->grids[g]->active_count, 1024u);
        for (const auto& o : origins)
            for (uint32_t i : {0u, 1u, 63u, 200u, 511u}) {
                bool active = false;
                const std::vector<double> got = kam_testing::voxel_value(
                    back->grids[g].get(), o[0] + int(i / 64), o[1] + int((i / 8) % 8), o[2] + int(i % 8), &active);
                EXPECT_TRUE(active);
                EXPECT_EQ(got[0], double(value_at(i))) << i;
            }
    }
    kam::volume_free(back);
    const std::string file = host("dense.vdb");
    kam_testing::write_host_file(file, bytes);
    int code = 0;
    const auto grids =
        parse_tool(run_program({"/usr/bin/python3", kam_testing::vdb_tool(), "read", file, "0,0,0", "1,7,7", "15,7,23"},
                               host("dense.txt"), &code));
    ASSERT_EQ(code, 0);
    ASSERT_EQ(grids.size(), 2u);
    for (size_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(cases[g].name);
        EXPECT_EQ(grids[g].active, 1024u);
        ASSERT_EQ(grids[g].voxels.size(), 3u);
        const uint32_t index[3] = {0, 1 * 64 + 7 * 8 + 7, 7 * 64 + 7 * 8 + 7};
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_TRUE(grids[g].voxels[k].active);
            EXPECT_EQ(grids[g].voxels[k].value[0], double(value_at(index[k])));
        }
    }
    const std::string listing = run_program({"vdb_print", "-l", file}, host("dense_print.txt"), &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(listing.find("file_compression: blosc + active values"), std::string::npos) << listing;
    kam::volume_free(v);
}

// A device that refuses every byte: the writer reports the failure.
TEST_F(Vdb_Writer, FailedWritesAreReported) {
    kam::Volume* v = kam::volume_new(0, 0, "1.0.0");
    kam::volume_add_grid(v, "d", Grid_Value_Type::FLOAT, 0, RES, IDENTITY);
    kio::Stream_Result s = kio::open_path(&files, "/dev/full", kio::File_Flag::WRITE);
    ASSERT_TRUE(s.ok);
    EXPECT_FALSE(kam::volume_write(&ctx, s.stream, v, 0));
    kio::stream_close(s.stream);
    kam::volume_free(v);
}

TEST_F(Vdb_Writer, BoundingBoxEntriesOnlyForASolidBox) {
    kam::Volume* v = kam::volume_new(0, 0, "1.0.0");
    kam::Grid* g = kam::volume_add_grid(v, "d", Grid_Value_Type::FLOAT, 0, RES, IDENTITY);
    const int32_t origin[3] = {0, 0, 0};
    kam::grid_insert_leaf(g, origin, leaf_with(g, {{1, 2, 3}, {4, 5, 6}}, 1.0f));
    const std::string bytes = write(v);
    const size_t p = 65 + 5 + 20 + 4 + 24 + 4;
    EXPECT_EQ(at<uint32_t>(bytes, p), 12u);
    EXPECT_NE(bytes.find("file_bbox_max"), std::string::npos);
    kam::volume_free(v);
}

// Every value type, a mirrored and rotated transform, voxels across several
// top nodes: OpenVDB reads back the names, types, counts, values and
// index-to-world positions, and vdb_print lists the grids.
TEST_F(Vdb_Writer, OpenVdbReadsOurFiles) {
    kam::Volume* v = kam::volume_new(12, 0.2f, "1.0.0");
    // Rows are the images of the index axes: x -> world -z, y -> world x, z -> world -y, scaled 0.5.
    const double rotated[16] = {0, 0, -0.5, 0, 0.5, 0, 0, 0, 0, -0.5, 0, 0, 3.0, -1.0, 2.0, 1};
    const double scaled[16] = {0.25, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 1};
    struct Case {
        const char* name;
        Grid_Value_Type type;
        const double* m;
        const char* tool_type;
    } cases[] = {{"density", Grid_Value_Type::FLOAT_HALF, scaled, "float"},
                 {"temperature", Grid_Value_Type::FLOAT, rotated, "float"},
                 {"velocity", Grid_Value_Type::VEC3S_HALF, IDENTITY, "vec3s"},
                 {"color", Grid_Value_Type::VEC3S, rotated, "vec3s"}};
    const int32_t origins[3][3] = {{0, 0, 0}, {4096, 8, 4104}, {-4096, 8184, -64}};
    for (const Case& c : cases) {
        kam::Grid* g = kam::volume_add_grid(v, c.name, c.type, 2, RES, c.m);
        float value = 1.0f;
        for (const auto& o : origins) {
            kam::grid_insert_leaf(g, o, leaf_with(g, {{0, 0, 0}, {7, 1, 2}, {3, 7, 7}}, value));
            value += 0.5f;
        }
    }
    const std::string file = host("ours.vdb");
    kam_testing::write_host_file(file, write(v));
    std::vector<std::string> args{"/usr/bin/python3", kam_testing::vdb_tool(), "read", file};
    for (const auto& o : origins) {
        for (const auto& d : {std::array<int, 3>{0, 0, 0}, {7, 1, 2}, {3, 7, 7}, {1, 1, 1}}) {
            args.push_back(std::to_string(o[0] + d[0]) + "," + std::to_string(o[1] + d[1]) + "," +
                           std::to_string(o[2] + d[2]));
        }
    }
    int code = 0;
    const auto grids = parse_tool(run_program(args, host("tool.txt"), &code));
    ASSERT_EQ(code, 0);
    ASSERT_EQ(grids.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grids[i].name, c.name);
        EXPECT_EQ(grids[i].type, c.tool_type);
        EXPECT_EQ(grids[i].half, kam::grid_value_type_is_half(c.type));
        EXPECT_EQ(grids[i].active, 9u);
        // index (i, j, k) sits at (i, j, k, 1) x matrix.
        const int pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int p = 0; p < 4; ++p) {
            for (int a = 0; a < 3; ++a) {
                const double want = pts[p][0] * c.m[a] + pts[p][1] * c.m[4 + a] + pts[p][2] * c.m[8 + a] + c.m[12 + a];
                EXPECT_DOUBLE_EQ(grids[i].xform[p * 3 + a], want);
            }
        }
        ASSERT_EQ(grids[i].voxels.size(), 12u);
        for (size_t k = 0; k < 12; ++k) {
            const auto& vox = grids[i].voxels[k];
            const bool on = k % 4 != 3;
            EXPECT_EQ(vox.active, on);
            const double base = on ? 1.0 + 0.5 * double(k / 4) : 0.0;
            EXPECT_EQ(vox.value[0], base);
            if (vox.value.size() == 3 && on) {
                EXPECT_EQ(vox.value[2], base + 2.0);
            }
        }
    }
    const std::string listing = run_program({"vdb_print", "-l", file}, host("print.txt"), &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(listing.find("Name: temperature"), std::string::npos);
    EXPECT_NE(listing.find("Tree_vec3s_5_4_3"), std::string::npos);
    EXPECT_NE(listing.find("Number of active voxels:       9"), std::string::npos);
    EXPECT_NE(listing.find("creator: Cindrova"), std::string::npos);
    kam::volume_free(v);
}

}  // namespace
