// Vertex caches that an FBX file names are outside input: a name that leads
// to a FIFO, or a description built to grow when read, is passed over and
// the import ends with the mesh's own points.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fbxbridge/fbxbridge.h"
#include "fbxbridge/tests/bridge_test_helpers.h"
#include "fbxsdk/fbxsdk.h"

namespace {

using bridge_test::Imported;

// A triangle whose points the cache file plays, as the binary FBX 7 writer
// stores it.
std::string CachedTriangle(const std::string& cache_file, fbxsdk::FbxCache::ECacheFormat format) {
    using namespace fbxsdk;
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "cached");
    FbxNode* node = FbxNode::Create(scene, "tri");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "tri");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; i++) mesh->SetControlPointAt(FbxVector4(i, i % 2, 0), i);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; i++) mesh->AddPolygon(i);
    mesh->EndPolygon();
    FbxCache* cache = FbxCache::Create(scene, "wave");
    cache->SetCacheFileName(cache_file.c_str(), cache_file.c_str());
    cache->SetCacheFileFormat(format);
    FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(scene, "wave");
    deformer->Channel.Set(FbxString("wave"));
    deformer->SetCache(cache);
    mesh->AddDeformer(deformer);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxTime end;
    end.SetFrame(3, FbxTime::eFrames30);
    stack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(0), end));
    scene->SetCurrentAnimationStack(stack);
    std::string bytes = bridge_test::WrittenBinary(manager, scene);
    manager->Destroy();
    return bytes;
}

struct Folder {
    Folder() : path(testing::TempDir() + "cache_files_" + std::to_string(getpid())) {
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

void Fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

std::string Description(const std::string& type, const std::string& format, const std::string& doctype = "") {
    return "<?xml version=\"1.0\"?>\n" + doctype + "<Vidarove_Cache_File><cacheType Type=\"" + type + "\" Format=\"" +
           format +
           "\"/><cacheTimePerFrame TimePerFrame=\"250\"/><Channels><channel0 ChannelName=\"wave\" "
           "ChannelType=\"FloatVectorArray\" ChannelInterpretation=\"positions\" SamplingType=\"Regular\" "
           "SamplingRate=\"250\" StartTime=\"0\" EndTime=\"750\"/></Channels></Vidarove_Cache_File>\n";
}

// No FIFO is opened (with no writer its open would never return), and the
// entities of a 160 KB description are not expanded into gigabytes. Each
// import returns with the mesh and no vertex animation.
TEST(FbxBridgeCacheFiles, FifosAndGrowingDescriptionsAreRefused) {
    using fbxsdk::FbxCache;
    Folder dir;
    // The Maya cache: a description "wave.xml" and its one data file "wave.mcc".
    const std::string entity(80000, 'e');
    std::string references;
    for (int i = 0; i < 25000; i++) references += "&e;";
    struct Case {
        const char* what;
        const char* folder;
        FbxCache::ECacheFormat format;
        const char* cache_name;
    } cases[] = {
        {"a PC2 cache that is a FIFO", "pc2", FbxCache::ePointCache2, "wave.pc2"},
        {"a description that is a FIFO", "xml", FbxCache::eMayaCache, "wave.xml"},
        {"a data file that is a FIFO", "mcc", FbxCache::eMayaCache, "wave.xml"},
        {"a description whose entities grow", "entities", FbxCache::eMayaCache, "wave.xml"},
        {"an Alembic cache that is a FIFO", "abc", FbxCache::eAlembicCache, "wave.abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir / c.folder;
        std::filesystem::create_directories(folder);
        const std::string name = folder + "/" + c.cache_name;
        const std::string what = c.what;
        if (what == "a data file that is a FIFO") {
            std::ofstream(name) << Description("OneFile", "mcc");
            Fifo(folder + "/wave.mcc");
        } else if (what == "a description whose entities grow") {
            std::ofstream(name) << Description("OneFile", references,
                                               "<!DOCTYPE r [<!ENTITY e \"" + entity + "\">]>\n");
            ASSERT_GT(std::filesystem::file_size(name), 150000u);
        } else {
            Fifo(name);
        }
        const std::string fbx = CachedTriangle(name, c.format);
        ASSERT_FALSE(fbx.empty());
        Imported in(fbx);
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        ASSERT_EQ(in.r.scene->models.count, 1u);
        ASSERT_EQ(in.r.scene->models.data[0].meshes.count, 1u);
        EXPECT_EQ(in.r.scene->models.data[0].meshes.data[0].vertex_animations.count, 0u);
    }
}

}  // namespace
