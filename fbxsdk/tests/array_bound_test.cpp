// Compressed arrays that declare more than their file could hold: refused
// by the count they declare, before anything is inflated, with a message
// naming the array and the bound; arrays within the bound read as before.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

std::string Folder() { return std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp"; }

// A zlib stream of that many zero bytes, made a mebibyte at a time (the
// zeros are never held whole).
std::string ZlibZeros(uint64_t bytes) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    const std::vector<uint8_t> zeros(1 << 20, 0);
    std::vector<uint8_t> out(1 << 16);
    std::string stream;
    for (uint64_t left = bytes;;) {
        const uint64_t n = left < zeros.size() ? left : zeros.size();
        left -= n;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = (uInt)n;
        do {
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            deflate(&z, left ? Z_NO_FLUSH : Z_FINISH);
            stream.append((const char*)out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (!left) break;
    }
    deflateEnd(&z);
    return stream;
}

// The value list of one compressed array of `count` zero elements.
std::vector<uint8_t> ZeroArray(char code, uint32_t count, int element_size) {
    const std::string z = ZlibZeros((uint64_t)count * (uint64_t)element_size);
    std::vector<uint8_t> v(13);
    const uint32_t head[3] = {count, 1, (uint32_t)z.size()};
    v[0] = (uint8_t)code;
    std::memcpy(v.data() + 1, head, sizeof head);
    v.insert(v.end(), z.begin(), z.end());
    return v;
}

struct Arrays {
    std::vector<uint8_t> vertices, indices;
};

// A binary file of one mesh model whose geometry holds the arrays given as
// "Vertices" and "PolygonVertexIndex" (the file's path): in the FBX 7.4
// layout (the geometry an object of its own) or the FBX 6.1 one (the
// geometry inside its model).
// The file carries the process's id: test programs running at once (two
// builds' suites on one machine) never write each other's files.
std::string MeshFile(const char* name, const Arrays& arrays, int version = 7400, size_t padding = 0) {
    const std::string path = Folder() + "/" + std::to_string(::getpid()) + "_" + name;
    FbxFileLayer layer;
    EXPECT_TRUE(layer.Open(path.c_str(), FbxFile::eCreateWriteOnly));
    FbxIOBinaryWriter w(layer, version);
    auto leaf = [&](const char* field, int32_t value) {
        w.BeginRecord(field);
        w.ValueI(value);
        w.EndRecord(false);
    };
    auto geometry = [&]() {
        w.BeginRecord("Vertices");
        w.ValuesRaw(arrays.vertices.data(), arrays.vertices.size(), 1);
        w.EndRecord(false);
        w.BeginRecord("PolygonVertexIndex");
        w.ValuesRaw(arrays.indices.data(), arrays.indices.size(), 1);
        w.EndRecord(false);
        leaf("GeometryVersion", 124);
    };
    auto connect = [&](const char* record) {
        w.BeginRecord(record);
        w.ValueS("OO");
    };
    w.WriteHeader();
    if (padding) {
        // A record of bytes no reader asks for: the file only grows.
        const std::vector<uint8_t> bytes(padding, 0x5A);
        w.BeginRecord("Padding");
        w.ValueR(bytes.data(), bytes.size());
        w.EndRecord(false);
    }
    w.BeginRecord("FBXHeaderExtension");
    leaf("FBXHeaderVersion", 1003);
    leaf("FBXVersion", version);
    w.EndRecord(true);
    if (version < 7000) {
        // The one model, as an FBX 6 writer lists it.
        w.BeginRecord("Definitions");
        leaf("Version", 100);
        leaf("Count", 1);
        w.BeginRecord("ObjectType");
        w.ValueS("Model");
        leaf("Count", 1);
        w.EndRecord(true);
        w.EndRecord(true);
    }
    w.BeginRecord("Objects");
    if (version >= 7000) {
        w.BeginRecord("Geometry");
        w.ValueL(10);
        w.ValueS(std::string("Grid\0\x01Geometry", 14).c_str(), 14);
        w.ValueS("Mesh");
        geometry();
        w.EndRecord(true);
        w.BeginRecord("Model");
        w.ValueL(1);
        w.ValueS(std::string("Grid\0\x01Model", 11).c_str(), 11);
        w.ValueS("Mesh");
        leaf("Version", 232);
        w.EndRecord(true);
    } else {
        w.BeginRecord("Model");
        w.ValueS("Model::Grid");
        w.ValueS("Mesh");
        leaf("Version", 232);
        geometry();
        w.EndRecord(true);
    }
    w.EndRecord(true);
    w.BeginRecord("Connections");
    if (version >= 7000) {
        const int64_t links[2][2] = {{1, 0}, {10, 1}};
        for (const auto& link : links) {
            connect("C");
            w.ValueL(link[0]);
            w.ValueL(link[1]);
            w.EndRecord(false);
        }
    } else {
        connect("Connect");
        w.ValueS("Model::Grid");
        w.ValueS("Model::Scene");
        w.EndRecord(false);
    }
    w.EndRecord(true);
    w.NullRecord();
    EXPECT_TRUE(w.Ok());
    layer.Close();
    return path;
}

// The value list of one array stored plainly.
template <class T> std::vector<uint8_t> PlainArray(char code, const std::vector<T>& values) {
    std::vector<uint8_t> v(13);
    const uint32_t head[3] = {(uint32_t)values.size(), 0, (uint32_t)(values.size() * sizeof(T))};
    v[0] = (uint8_t)code;
    std::memcpy(v.data() + 1, head, sizeof head);
    v.insert(v.end(), (const uint8_t*)values.data(), (const uint8_t*)(values.data() + values.size()));
    return v;
}
// One triangle: its three points at the origin and its corners.
std::vector<uint8_t> TrianglePoints() { return PlainArray('d', std::vector<double>(9, 0.0)); }
std::vector<uint8_t> TriangleCorners() { return PlainArray('i', std::vector<int32_t>{0, 1, -3}); }

int64_t FileSize(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const int64_t size = std::ftell(f);
    std::fclose(f);
    return size;
}

// A file imported, its checks strict or relaxed.
struct Import {
    Manager m;
    bool ok = false;
    std::string error;
    int points = -1;
    explicit Import(const std::string& path, bool relaxed = false) {
        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", relaxed);
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        FbxScene* scene = FbxScene::Create(m.m, "imported");
        ok = importer->Initialize(path.c_str(), -1, &settings) && importer->Import(scene);
        error = importer->GetStatus().GetErrorString();
        if (FbxMesh* mesh = scene->GetSrcObject<FbxMesh>(0)) points = mesh->GetControlPointsCount();
        importer->Destroy();
    }
};

// Imports the file in a child whose data may not pass 1 GiB (no limit under
// AddressSanitizer): 100 when it was read, 101 when it was refused with
// another message than `error`, 102 for an exception, else the MiB by
// which the child's peak grew (99 at most).
int RefusalGrowthInAChild(const std::string& path, bool relaxed, const std::string& error) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // An exception must not reach the test runner of the child.
        try {
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
#ifndef UNDER_ADDRESS_SANITIZER
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = 1ull << 30;
            setrlimit(RLIMIT_DATA, &limit);
#endif
            const Import read(path, relaxed);
            getrusage(RUSAGE_SELF, &after);
            const long grown_mib = (after.ru_maxrss - before.ru_maxrss) / 1024;
            _exit(read.ok ? 100 : read.error != error ? 101 : grown_mib < 99 ? (int)grown_mib : 99);
        } catch (...) {
            _exit(102);
        }
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// The bound is 64 times the file's size, 16 MiB at least; a file of unknown
// size has none beyond what zlib can inflate.
TEST(ArrayBound, GrowsWithTheFile) {
    EXPECT_EQ(FbxArrayInflatedBound(1000), 16 << 20);
    EXPECT_EQ(FbxArrayInflatedBound(1 << 20), 64 << 20);
    EXPECT_EQ(FbxArrayInflatedBound(0), INT64_MAX);
    EXPECT_EQ(FbxArrayInflatedBound(INT64_MAX / 2), INT64_MAX);
}

// A file of a few kilobytes whose compressed array declares more than the
// bound is refused with the array and the bound named, whichever array it
// is, in either layout and however the reader checks; under the bound the
// same kind of file reads whole.
TEST(ArrayBound, AnArrayPastTheBoundIsRefusedByName) {
    struct Case {
        const char* what;
        char code;
        uint32_t count;
        int element_size;
        bool vertices;  // else the polygon's corners
        bool refused;
        int version;
    };
    const Case cases[] = {
        {"vertices of 64 MiB", 'd', (64u << 20) / 24 * 3, 8, true, true, 7400},
        {"corners of 32 MiB", 'i', (32u << 20) / 12 * 3, 4, false, true, 7400},
        {"vertices of 12 MiB", 'd', (12u << 20) / 24 * 3, 8, true, false, 7400},
        {"FBX 6.1 vertices of 64 MiB", 'd', (64u << 20) / 24 * 3, 8, true, true, 6100},
        {"FBX 6.1 vertices of 12 MiB", 'd', (12u << 20) / 24 * 3, 8, true, false, 6100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arrays arrays;
        arrays.vertices = c.vertices ? ZeroArray(c.code, c.count, c.element_size) : TrianglePoints();
        arrays.indices = c.vertices ? TriangleCorners() : ZeroArray(c.code, c.count, c.element_size);
        const std::string path = MeshFile("array_bound.fbx", arrays, c.version);
        const int64_t size = FileSize(path);
        ASSERT_LT(size, 100000);
        for (bool relaxed : {false, true}) {
            SCOPED_TRACE(relaxed ? "relaxed" : "strict");
            const Import read(path, relaxed);
            if (c.refused) {
                EXPECT_FALSE(read.ok);
                EXPECT_EQ(read.error, "The array \"" + std::string(c.vertices ? "Vertices" : "PolygonVertexIndex") +
                                          "\" declares " + std::to_string((uint64_t)c.count * c.element_size) +
                                          " bytes, more than the 16777216 bytes an array of this " +
                                          std::to_string(size) + "-byte file may hold");
            } else {
                EXPECT_TRUE(read.ok) << read.error;
                EXPECT_EQ(read.points, (int)(c.count / 3));
            }
        }
    }
}

// The bound holds for a file's arrays together: arrays each within it that
// pass it together are refused by the one that passes it, its bytes, those
// of the arrays before it and the bound named. Compressed arrays together
// inflate to no more than the file's bound; all of a file's arrays, however
// large the file, take at most 128 MiB.
TEST(ArrayBound, TheArraysOfAFileTogetherKeepToOneBound) {
    struct Case {
        const char* what;
        uint32_t points, corners;  // counts of zeros, compressed
        size_t padding;
        const char* error;  // the bound's message after the array's name, or "" when the file reads
    };
    const Case cases[] = {
        {"points and corners of 12 MiB each in a small file", (12u << 20) / 24 * 3, (12u << 20) / 12 * 3, 0,
         "\"PolygonVertexIndex\" declares 12582912 bytes, which with the 12582912 bytes the compressed arrays "
         "before it declared is more than the 16777216 bytes the arrays of this %-byte file may hold together"},
        {"points and corners of 6 MiB each in a small file", (6u << 20) / 24 * 3, (6u << 20) / 12 * 3, 0, ""},
        {"points and corners of 72 MiB each in a 3 MB file", (72u << 20) / 24 * 3, (72u << 20) / 12 * 3, 3000000,
         "\"PolygonVertexIndex\" takes 75497472 bytes, which with the 75497472 bytes of the arrays read before it "
         "is more than the 134217728 bytes the arrays of one file may take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arrays arrays;
        arrays.vertices = ZeroArray('d', c.points, 8);
        arrays.indices = ZeroArray('i', c.corners, 4);
        const std::string path = MeshFile("array_bound_together.fbx", arrays, 7400, c.padding);
        std::string error = *c.error ? std::string("The array ") + c.error : "";
        if (const size_t at = error.find('%'); at != std::string::npos)
            error.replace(at, 1, std::to_string(FileSize(path)));
        for (bool relaxed : {false, true}) {
            SCOPED_TRACE(relaxed ? "relaxed" : "strict");
            const Import read(path, relaxed);
            if (!error.empty()) {
                EXPECT_FALSE(read.ok);
                EXPECT_EQ(read.error, error);
            } else {
                EXPECT_TRUE(read.ok) << read.error;
                EXPECT_EQ(read.points, (int)(c.points / 3));
            }
        }
        std::remove(path.c_str());
    }
}

// However large the file, one array may not take more than the arrays of a
// file may: an array of 1 GiB of zeros in a file padded to 18 MB (whose own
// bound would let it inflate) is refused before it is inflated, by a child
// whose memory could not hold it.
TEST(ArrayBound, ALargeFileDoesNotRaiseTheBoundPastWhatOneFileMayTake) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's shadow memory is no measure of what the read holds";
#endif
    Arrays arrays;
    arrays.vertices = ZeroArray('d', (1u << 30) / 24 * 3, 8);
    arrays.indices = TriangleCorners();
    const std::string path = MeshFile("array_bound_padded.fbx", arrays, 7400, 18u << 20);
    arrays = Arrays();
    const int grown = RefusalGrowthInAChild(path, false,
                                            "The array \"Vertices\" takes 1073741808 bytes, more than the 134217728 "
                                            "bytes the arrays of one file may take");
    std::remove(path.c_str());
    EXPECT_GE(grown, 0) << "the child ended otherwise";
    EXPECT_NE(grown, 100) << "the file was read";
    EXPECT_NE(grown, 101) << "another message";
    EXPECT_NE(grown, 102) << "an exception";
    // The file's own 18 MB are held while it is read.
    EXPECT_LT(grown, 64) << "MiB grown";
}

// The value lists of one level are judged together before any is read: a
// file of 1.2 GB (sparse: its lists are holes) whose top level holds two
// raw values of 600 MB is refused by a child whose memory could not hold
// them, with the bound named, having grown by far less than one of them.
TEST(ArrayBound, TheValuesOfOneLevelAreRefusedTogetherBeforeTheyAreRead) {
    const std::string path = Folder() + "/" + std::to_string(::getpid()) + "_array_bound_lists.fbx";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string bytes("Kaydara FBX Binary  \0\x1a\0", 23);
    const uint32_t version = 7400;
    bytes.append((const char*)&version, 4);
    auto u32 = [&](uint32_t v) { bytes.append((const char*)&v, 4); };
    // Two "Blob" records of a raw value each, their bytes left as holes,
    // and the level's null record.
    const uint32_t blob = 600u << 20, record = 13 + 4 + 5 + blob;
    const uint32_t first_at = (uint32_t)bytes.size(), level_end = first_at + 2 * record;
    for (uint32_t at : {first_at, first_at + record}) {
        if (at != first_at) bytes.clear();
        u32(at + record), u32(1), u32(5 + blob), bytes.push_back(4), bytes.append("Blob");
        bytes.push_back('R'), u32(blob);
        std::fseek(f, at == first_at ? 0 : at, SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
    const std::string nulls(13, '\0');
    std::fseek(f, level_end, SEEK_SET);
    std::fwrite(nulls.data(), 1, nulls.size(), f);
    std::fclose(f);
    ASSERT_EQ(FileSize(path), (int64_t)level_end + 13);
    const int grown = RefusalGrowthInAChild(path, true,
                                            "The records of one level of this file hold at least 1258291210 bytes of "
                                            "values, more than the 1073741824 bytes read of one file");
    std::remove(path.c_str());
    EXPECT_GE(grown, 0) << "the child ended otherwise";
    EXPECT_NE(grown, 100) << "the file was read";
    EXPECT_NE(grown, 101) << "another message";
    EXPECT_NE(grown, 102) << "an exception";
    EXPECT_LT(grown, 32) << "MiB grown";
}

// The refusal takes no room for the array: a child importing a file whose
// array declares 256 MiB grows by far less than that.
TEST(ArrayBound, TheRefusedArrayIsNeverInflated) {
    Arrays arrays;
    arrays.vertices = ZeroArray('d', (256u << 20) / 24 * 3, 8);
    arrays.indices = TriangleCorners();
    const std::string path = MeshFile("array_bound_peak.fbx", arrays);
    arrays = Arrays();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const Import read(path);
        getrusage(RUSAGE_SELF, &after);
        const long grown_mib = (after.ru_maxrss - before.ru_maxrss) / 1024;
        _exit(read.ok ? 100 : grown_mib < 100 ? (int)grown_mib : 99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 100) << "the file was read";
    EXPECT_LT(WEXITSTATUS(status), 32) << "MiB grown";
}

// An accepted array of points takes its inflated values and the points
// made of them, no copy between: a child importing a file whose 16 MiB
// array of doubles holds 21 MiB of points grows by less than 48 MiB.
TEST(ArrayBound, AnAcceptedArrayGoesStraightIntoThePoints) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer's quarantine keeps freed blocks: the peak is not the reader's";
#endif
    Arrays arrays;
    arrays.vertices = ZeroArray('d', (16u << 20) / 24 * 3, 8);
    arrays.indices = TriangleCorners();
    const std::string path = MeshFile("array_bound_accepted.fbx", arrays);
    arrays = Arrays();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const Import read(path);
        getrusage(RUSAGE_SELF, &after);
        const long grown_mib = (after.ru_maxrss - before.ru_maxrss) / 1024;
        _exit(!read.ok || read.points != (16 << 20) / 24 ? 200 : grown_mib < 199 ? (int)grown_mib : 199);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 200) << "the file was not read whole";
    EXPECT_LT(WEXITSTATUS(status), 48) << "MiB grown";
}
