// Files written by Blender and assimp, read through the importer: the counts
// each reader gives are the ones those tools report for the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Data;
using fbx_file_test::Manager;

namespace {

struct Figures {
    std::string names;  // the nodes', depth first, a child in brackets after its parent
    int nodes = 0, meshes = 0, control_points = 0, polygons = 0, blend_shapes = 0;
    int layers = 0, curves = 0, keys = 0;
    double first_key = 0, last_key = 0;    // seconds
    double span_start = 0, span_stop = 0;  // the current take's span, seconds
    double frame_rate = 0;
    int textures = 0, textures_found = 0;  // file textures, and those whose file is there
};

void CountNodes(FbxNode* node, Figures& f) {
    f.nodes++;
    if (node->GetParent()) {
        if (!f.names.empty() && f.names.back() != '(') f.names += ' ';
        f.names += node->GetName();
    }
    if (auto* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute())) {
        f.meshes++;
        f.control_points += mesh->GetControlPointsCount();
        f.polygons += mesh->GetPolygonCount();
        f.blend_shapes += mesh->GetDeformerCount(FbxDeformer::eBlendShape);
    }
    if (node->GetParent() && node->GetChildCount() > 0) f.names += " (";
    for (int i = 0; i < node->GetChildCount(); i++) CountNodes(node->GetChild(i), f);
    if (node->GetParent() && node->GetChildCount() > 0) f.names += ")";
}

Figures Count(FbxScene* scene) {
    Figures f;
    CountNodes(scene->GetRootNode(), f);
    f.nodes--;  // the root is the scene's own
    bool any_key = false;
    for (int s = 0; s < scene->GetSrcObjectCount<FbxAnimStack>(); s++) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(s);
        f.layers += stack->GetSrcObjectCount<FbxAnimLayer>();
    }
    for (int c = 0; c < scene->GetSrcObjectCount<FbxAnimCurve>(); c++) {
        FbxAnimCurve* curve = scene->GetSrcObject<FbxAnimCurve>(c);
        f.curves++;
        f.keys += curve->KeyGetCount();
        for (int k = 0; k < curve->KeyGetCount(); k++) {
            const double t = curve->KeyGetTime(k).GetSecondDouble();
            if (!any_key || t < f.first_key) f.first_key = t;
            if (!any_key || t > f.last_key) f.last_key = t;
            any_key = true;
        }
    }
    if (FbxAnimStack* stack = scene->GetCurrentAnimationStack()) {
        const FbxTimeSpan span = stack->GetLocalTimeSpan();
        f.span_start = span.GetStart().GetSecondDouble();
        f.span_stop = span.GetStop().GetSecondDouble();
    }
    for (int t = 0; t < scene->GetSrcObjectCount<FbxFileTexture>(); t++) {
        f.textures++;
        if (std::filesystem::is_regular_file(scene->GetSrcObject<FbxFileTexture>(t)->GetFileName())) f.textures_found++;
    }
    const FbxTime::EMode mode = scene->GetGlobalSettings().GetTimeMode();
    f.frame_rate =
        mode == FbxTime::eCustom ? scene->GetGlobalSettings().GetCustomFrameRate() : FbxTime::GetFrameRate(mode);
    return f;
}

std::string Describe(const Figures& f) {
    char s[512];
    std::snprintf(s, sizeof s,
                  "%s: nodes %d meshes %d control points %d polygons %d blend shapes %d layers %d curves %d keys %d "
                  "keys %g..%g s span %g..%g s rate %g textures %d found %d",
                  f.names.c_str(), f.nodes, f.meshes, f.control_points, f.polygons, f.blend_shapes, f.layers, f.curves,
                  f.keys, f.first_key, f.last_key, f.span_start, f.span_stop, f.frame_rate, f.textures,
                  f.textures_found);
    return s;
}

}  // namespace

// Each file read through the importer gives the counts the tool that wrote
// it reports (corpus/figures.txt; make_corpus.sh made the files).
TEST(RealFiles, CountsAreTheToolsOwn) {
    struct Case {
        const char* file;
        Figures expected;
    };
    // Fields: node names, nodes, meshes, control points, polygons, blend shapes, layers,
    // curves, keys, first and last key, the take's span, the frame rate,
    // textures and those whose file is there.
    const Case cases[] = {
        // assimp's binary FBX: its animation stack and layer records hold no
        // nested block. All 27 curves reach their nodes, the 9 that assimp
        // connects to "Lcl Scale" the node's "Lcl Scaling"; assimp writes a
        // key a second.
        {"corpus/assimp_skinned_anim.fbx", {"Body Rig (Lower (Upper))", 4, 1, 48, 10, 0, 1, 27, 810, 0, 29, 0, 1, 24}},
        // Blender's Collada: keys at every frame from 0 to 30 at 24 fps
        // (Blender's 10 curves: location, rotation and scale, and the
        // rotation's W); the take spans them. Its texture "red.png" lies
        // beside it.
        {"corpus/blender_anim_textured.dae", {"Plane", 1, 1, 4, 2, 0, 1, 9, 279, 0, 1.25, 0, 1.25, 30, 1, 1}},
        // The shape key's morph controller stands in the library, instanced
        // by no node: the cube gets it all the same.
        // Blender's BVH at 24 fps ("Frame Time: 0.041667"), 24 frames: the
        // scene keeps the rate. Three channels change (the hips' X position and
        // X rotation, the spine's Y rotation): a key a frame each; the reader
        // drops the keys of the channels that keep one value.
        {"corpus/blender_rig24.bvh",
         {"BVH:reference (Hips (Spine (Spine_End)))", 4, 0, 0, 0, 0, 1, 18, 72, 0, 0.958333, 0, 0.958333, 24}},
        // Blender's two objects, "o Box" and "o Sheet", and no group: object
        // names are not imported, so one mesh of the default group under
        // the reader's node for the file.
        {"corpus/blender_two_objects.obj",
         {"blender_two_objects_root (default)", 2, 1, 12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 30}},
        // assimp's 3DS of Blender's three-level hierarchy: names past ten
        // characters, parents named by place (no NODE_ID); assimp's tree, 3
        // meshes of 52 points and 26 faces, under the reader's "Fbx_Root".
        {"corpus/assimp_hierarchy.3ds",
         {"Fbx_Root (Scene (ParentBoxWithALongName (ChildSheet (Grandchild (Grandchild_Cube-mesh_0) "
          "ChildSheet_ChildSheetMesh-mesh_1) ParentBoxWithALongName_ParentBoxMesh-mesh_2)))",
          8, 3, 52, 26, 0, 1, 0, 0, 0, 0, 0, 5, 30}},
        {"collada/blender_morph.dae", {"Cube", 1, 1, 8, 12, 1, 1, 0, 0, 0, 0, 0, 0, 30}},
    };
    for (const Case& c : cases) {
        Manager m;
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        FbxScene* scene = FbxScene::Create(m.m, "imported");
        const bool ok = importer->Initialize(Data(c.file).c_str()) && importer->Import(scene);
        ASSERT_TRUE(ok) << c.file << ": " << importer->GetStatus().GetErrorString();
        EXPECT_EQ(Describe(Count(scene)), Describe(c.expected)) << c.file;
        importer->Destroy();
    }
}

namespace {

// Where a record of a binary FBX file lies: its head, its value list and
// its end.
struct RecordAt {
    size_t head = 0, values = 0, end = 0, count = 0;
    bool found = false;
};

// The first record of a binary file along a path of names ("Objects",
// "Geometry", "Vertices"), each searched for in the block of the one before.
RecordAt FindRecord(const std::string& bytes, std::initializer_list<const char*> path) {
    uint32_t version = 0;
    std::memcpy(&version, bytes.data() + 23, 4);
    const size_t width = version >= 7500 ? 8 : 4;
    auto integer = [&](size_t at) {
        uint64_t v = 0;
        std::memcpy(&v, bytes.data() + at, width);
        return (size_t)v;
    };
    RecordAt r;
    size_t pos = 27, stop = bytes.size();
    for (const char* name : path) {
        bool found = false;
        while (pos + 3 * width + 1 <= stop) {
            const size_t end = integer(pos), length = integer(pos + 2 * width);
            const size_t name_length = (uint8_t)bytes[pos + 3 * width];
            if (end == 0) break;
            if (bytes.compare(pos + 3 * width + 1, name_length, name) == 0 && std::strlen(name) == name_length) {
                r = {pos, pos + 3 * width + 1 + name_length, end, integer(pos + width), true};
                pos = r.values + length;
                stop = end;
                found = true;
                break;
            }
            pos = end;
        }
        if (!found) return RecordAt{};
    }
    return r;
}

// A copy of a file's bytes, changed by a case of the table below.
using Damage = std::string (*)(const std::string&);

void PutInt(std::string& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

}  // namespace

// Damaged binary files: each is refused, with a message that says the file
// is corrupted (not an empty or partial scene read as a success).
TEST(RealFiles, DamagedBinaryFilesAreRefused) {
    struct Case {
        const char* what;
        const char* fixture;
        Damage damage;
    };
    static const Case cases[] = {
        {"cut in half", "blender_skinned.fbx", [](const std::string& b) { return b.substr(0, b.size() / 2); }},
        {"cut inside the header records", "blender_skinned.fbx", [](const std::string& b) { return b.substr(0, 200); }},
        {"cut before the last top-level record's end", "corpus/assimp_skinned_anim.fbx",
         [](const std::string& b) { return b.substr(0, FindRecord(b, {"Connections"}).end - 1); }},
        {"zero-filled", "blender_skinned.fbx", [](const std::string& b) { return std::string(b.size(), '\0'); }},
        {"a valid header followed by zeros", "blender_skinned.fbx",
         [](const std::string& b) { return b.substr(0, 27) + std::string(b.size() - 27, '\0'); }},
        {"an object's block zeroed", "blender_skinned.fbx",
         [](const std::string& b) {
             std::string d = b;
             const RecordAt geometry = FindRecord(b, {"Objects", "Geometry"});
             std::fill(d.begin() + (long)geometry.values, d.begin() + (long)geometry.end, '\0');
             return d;
         }},
        {"a record ending past the file", "blender_skinned.fbx",
         [](const std::string& b) {
             std::string d = b;
             PutInt(d, FindRecord(b, {"Objects", "Geometry"}).head, (uint32_t)b.size() + 1000);
             return d;
         }},
        {"a broken property count", "blender_skinned.fbx",
         [](const std::string& b) {
             std::string d = b;
             const RecordAt vertices = FindRecord(b, {"Objects", "Geometry", "Vertices"});
             PutInt(d, vertices.head + 4, 7);
             return d;
         }},
        {"a broken property count in an object record of 64-bit heads", "corpus/assimp_skinned_anim.fbx",
         [](const std::string& b) {
             std::string d = b;
             PutInt(d, FindRecord(b, {"Objects", "Model"}).head + 8, 0x10000);
             return d;
         }},
        {"an array count out of range", "blender_skinned.fbx",
         [](const std::string& b) {
             std::string d = b;
             const RecordAt vertices = FindRecord(b, {"Objects", "Geometry", "Vertices"});
             PutInt(d, vertices.values + 1, 0x7fffffff);
             return d;
         }},
        {"a curve's key times damaged", "corpus/assimp_skinned_anim.fbx",
         [](const std::string& b) {
             std::string d = b;
             const RecordAt times = FindRecord(b, {"Objects", "AnimationCurve", "KeyTime"});
             PutInt(d, times.values + 1, 7);
             return d;
         }},
        {"a property's value code unknown", "blender_skinned.fbx",
         [](const std::string& b) {
             std::string d = b;
             const RecordAt p = FindRecord(b, {"Objects", "Model", "Properties70", "P"});
             d[p.values] = 'Q';
             return d;
         }},
        {"a record's name length past its record", "blender_skinned.fbx",
         [](const std::string& b) {
             std::string d = b;
             d[FindRecord(b, {"Objects", "Model", "Version"}).head + 12] = char(200);
             return d;
         }},
        {"an array's compressed bytes damaged", "blender_skinned.fbx",
         [](const std::string& b) {
             std::string d = b;
             const RecordAt index = FindRecord(b, {"Objects", "Geometry", "PolygonVertexIndex"});
             for (size_t i = index.values + 13 + 2; i < index.end; i++) d[i] = char(0x5a);
             return d;
         }},
    };
    const std::string folder = std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp";
    for (const Case& c : cases) {
        const std::string original = fbx_file_test::FileText(Data(c.fixture));
        ASSERT_FALSE(original.empty()) << c.fixture;
        const std::string path = folder + "/damaged.fbx";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            const std::string bytes = c.damage(original);
            out.write(bytes.data(), (std::streamsize)bytes.size());
        }
        Manager m;
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        FbxScene* scene = FbxScene::Create(m.m, "imported");
        const bool ok = importer->Initialize(path.c_str()) && importer->Import(scene);
        const std::string error = importer->GetStatus().GetErrorString();
        EXPECT_FALSE(ok) << c.what << ": " << Describe(Count(scene));
        EXPECT_EQ(error.rfind("File is corrupted", 0), 0u) << c.what << ": " << error;
        importer->Destroy();
    }
}
