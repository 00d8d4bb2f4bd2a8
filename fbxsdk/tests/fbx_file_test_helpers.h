#pragma once
// Fixture paths, a manager for one test, scene reading through the
// manager's reader registry, dump comparison and Blender's figures of its
// mesh fixtures, shared by the FBX file tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxencryption.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbxbuiltinformats.h"
#include "fbxsdk/fileio/fbxfile.h"

namespace fbx_file_test {

inline std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/" + name; }

// The whole of a file's bytes (empty when it cannot be read).
inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the text to a file of the name in the test's temporary folder;
// its path.
inline std::string WriteTempFile(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The record types of a text file's "Objects" section with the number of
// records of each, in the order an FBX 6 writer lists them (models,
// materials, textures and videos first, constraints last, the others as
// first met).
inline std::vector<std::pair<std::string, int>> Fbx6ObjectTypes(const std::string& text) {
    std::vector<std::pair<std::string, int>> types;
    size_t at = text.find("\nObjects:");
    if (at == std::string::npos) return types;
    at = text.find('{', at);
    int depth = 0;
    bool quoted = false, line_start = false;
    for (size_t i = at; i < text.size(); i++) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '{') {
            depth++;
        } else if (c == '}') {
            if (--depth == 0) break;
        } else if (c == '\n') {
            line_start = true;
            continue;
        } else if (line_start && (c == ' ' || c == '\t')) {
            continue;
        } else if (line_start && depth == 1 && c != ';') {
            const size_t colon = text.find(':', i);
            const std::string type = text.substr(i, colon - i);
            auto it = std::find_if(types.begin(), types.end(), [&](const auto& t) { return t.first == type; });
            if (it == types.end())
                types.emplace_back(type, 1);
            else
                it->second++;
            i = colon;
        }
        line_start = false;
    }
    std::stable_sort(types.begin(), types.end(), [&](const auto& x, const auto& y) {
        static const char* const order[] = {"Model", "Material", "Texture", "Video"};
        const auto rank = [&](const std::string& type) {
            for (int k = 0; k < 4; k++)
                if (type == order[k]) return k;
            return type == "Constraint" ? 5 : 4;
        };
        return rank(x.first) < rank(y.first);
    });
    return types;
}

inline std::string Fbx6ObjectTypeEntry(const std::pair<std::string, int>& type) {
    return "\tObjectType: \"" + type.first + "\" {\n\t\tCount: " + std::to_string(type.second) + "\n\t}\n";
}

// The "Definitions" section an FBX 6 writer puts before "Objects" for the
// records of a text file's "Objects" section. A reader reads only the
// types this section lists.
inline std::string Fbx6DefinitionsOf(const std::string& text) {
    const auto types = Fbx6ObjectTypes(text);
    int total = 0;
    for (const auto& t : types) total += t.second;
    std::string out = "Definitions:  {\n\tVersion: 100\n\tCount: " + std::to_string(total) + "\n";
    for (const auto& t : types) out += Fbx6ObjectTypeEntry(t);
    return out + "}\n";
}

// The text with a "Definitions" section that lists the types of its
// objects, put before its "Objects" section. A text that has one already
// keeps it as it is, or, when told to complete it, with the types it
// leaves out added at its end.
inline std::string WithFbx6Definitions(const std::string& text, bool complete = false) {
    std::string out = text;
    const size_t had = out.find("\nDefinitions:");
    if (had != std::string::npos) {
        const size_t end = out.find("\n}\n", had);
        if (!complete || end == std::string::npos) return out;
        std::string added;
        for (const auto& t : Fbx6ObjectTypes(out))
            if (out.substr(had, end - had).find("ObjectType: \"" + t.first + "\"") == std::string::npos)
                added += Fbx6ObjectTypeEntry(t);
        return out.insert(end + 1, added);
    }
    const size_t at = out.find("\nObjects:");
    if (at == std::string::npos) return out;
    return out.substr(0, at + 1) + Fbx6DefinitionsOf(out) + out.substr(at + 1);
}

// An FBX 6.1 text file up to its takes: one null model "Box" under the
// scene; the tests append their "Takes" section.
inline std::string Fbx61BoxFileHead() {
    return "; FBX 6.1.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
           "Definitions:  {\n\tVersion: 100\n\tCount: 1\n\tObjectType: \"Model\" {\n\t\tCount: 1\n\t}\n}\n"
           "Objects:  {\n\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n}\n"
           "Connections:  {\n\tConnect: \"OO\", \"Model::Box\", \"Model::Scene\"\n}\n";
}

struct Manager {
    fbxsdk::FbxManager* m = fbxsdk::FbxManager::Create();
    ~Manager() { m->Destroy(); }
    Manager() = default;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
};

// A stream over bytes held in memory.
class TextStream : public fbxsdk::FbxStream {
public:
    explicit TextStream(const std::string& text) : text_(text) {}
    EState GetState() override { return eOpen; }
    bool Open(void*) override { return true; }
    bool Close() override { return true; }
    bool Flush() override { return true; }
    size_t Write(const void*, size_t) override { return 0; }
    size_t Read(void* data, size_t size) const override {
        const size_t n = std::min(size, text_.size() - at_);
        if (n) std::memcpy(data, text_.data() + at_, n);
        at_ += n;
        return n;
    }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    void Seek(int64_t offset, int) override { at_ = (size_t)offset; }
    int64_t GetPosition() const override { return (int64_t)at_; }
    void SetPosition(int64_t p) override { at_ = std::min((size_t)p, text_.size()); }
    int GetError() const override { return 0; }
    void ClearError() override {}

private:
    const std::string& text_;
    mutable size_t at_ = 0;
};

// A file's text (or bytes) imported from memory with the settings given, by
// the FBX reader of the file's version; the scene is null when the read
// failed, and the status is the import's.
struct TextRead {
    Manager m;
    fbxsdk::FbxStatus status;
    fbxsdk::FbxScene* scene = nullptr;
    explicit TextRead(const std::string& text, fbxsdk::FbxIOSettings* settings = nullptr) {
        TextStream stream(text);
        fbxsdk::FbxImporter* importer = fbxsdk::FbxImporter::Create(m.m, "");
        fbxsdk::FbxScene* s = fbxsdk::FbxScene::Create(m.m, "text");
        if (importer->Initialize(&stream, nullptr, -1, settings) && importer->Import(s)) scene = s;
        status = importer->GetStatus();
        importer->Destroy();
    }
};

// The FBX reader an import gets for a file, or for bytes held in memory:
// the registry's FBX factory probes them by reader generation for an
// importer of them, so FBX 5, 6 and 7 files each get the reader of their
// own generation. Made with a status, it probes each file it opens and
// keeps the status given in step with the reader's; made with a file, it
// probes that one at once. Settings, the strict check and the embedded-file
// callback given go to each reader it makes. It ends before its manager.
class ProbedFbxReader {
private:
    // The calls each generation's reader has of its own.
    template <class F> auto Each(F&& f) {
        using namespace fbxsdk;
        if (auto* five = dynamic_cast<FbxReaderFbx5*>(get())) return f(*five);
        if (auto* six = dynamic_cast<FbxReaderFbx6*>(get())) return f(*six);
        return f(*dynamic_cast<FbxReaderFbx7*>(get()));
    }
    void Probe(const char* path, const void* data, size_t size) {
        reader_.reset();
        // The probe opens the file with the caller's settings (a password).
        if (settings_) importer_->SetIOSettings(settings_);
        if (path) {
            const fbxsdk::FbxImporter::ScopedFileName file(importer_, path);
            reader_.reset(fbxsdk::FbxCreateFbxReader(*manager_, importer_, 0, 0));
        } else {
            // The importer keeps the stream its probe reads, unless no
            // generation took it (the status then says why).
            bytes_.assign((const char*)data, size);
            stream_.SetPosition(0);
            importer_->Initialize(&stream_);
            stream_.SetPosition(0);
            if (importer_->GetStream()) reader_.reset(fbxsdk::FbxCreateFbxReader(*manager_, importer_, 0, 0));
            if (reader_) importer_->GetStatus().Clear();
        }
        Apply();
    }
    void Apply() {
        if (!reader_) return;
        if (settings_) Each([&](auto& r) { r.SetIOSettings(settings_); });
        if (strict_ >= 0) Each([&](auto& r) { r.SetStrictCheck(strict_ == 1); });
        if (callback_) reader_->SetEmbeddedFileCallback(callback_);
    }
    bool Sync(bool result) {
        if (out_) *out_ = importer_->GetStatus();
        return result;
    }

public:
    ProbedFbxReader(fbxsdk::FbxManager* manager, fbxsdk::FbxStatus& status)
        : manager_(manager), importer_(fbxsdk::FbxImporter::Create(manager, "")), out_(&status) {}
    ProbedFbxReader(fbxsdk::FbxManager* manager, const std::string& path)
        : manager_(manager), importer_(fbxsdk::FbxImporter::Create(manager, "")) {
        Probe(path.c_str(), nullptr, 0);
    }
    ProbedFbxReader(fbxsdk::FbxManager* manager, const void* data, size_t size)
        : manager_(manager), importer_(fbxsdk::FbxImporter::Create(manager, "")) {
        Probe(nullptr, data, size);
    }
    ~ProbedFbxReader() {
        reader_.reset();
        importer_->Destroy();
    }
    ProbedFbxReader(const ProbedFbxReader&) = delete;
    ProbedFbxReader& operator=(const ProbedFbxReader&) = delete;

    fbxsdk::FbxReader* get() const { return reader_.get(); }
    fbxsdk::FbxReader* operator->() const { return reader_.get(); }
    fbxsdk::FbxStatus& Status() { return importer_->GetStatus(); }
    // 0 for the FBX 5 reader, 1 for FBX 6, 2 for FBX 7 (-1 for none).
    int Generation() const {
        using namespace fbxsdk;
        return dynamic_cast<FbxReaderFbx5*>(get())   ? 0
               : dynamic_cast<FbxReaderFbx6*>(get()) ? 1
               : dynamic_cast<FbxReaderFbx7*>(get()) ? 2
                                                     : -1;
    }

    void SetIOSettings(fbxsdk::FbxIOSettings* settings) {
        settings_ = settings;
        Apply();
    }
    void SetStrictCheck(bool on) {
        strict_ = on ? 1 : 0;
        Apply();
    }
    void SetEmbeddedFileCallback(fbxsdk::FbxEmbeddedFileCallback* callback) {
        callback_ = callback;
        Apply();
    }
    bool FileOpen(const char* path) {
        if (out_ && !(reader_ && reader_->IsFileOpen())) Probe(path, nullptr, 0);
        return Sync(reader_ && reader_->FileOpen(path));
    }
    bool FileOpen(const std::string& path) { return FileOpen(path.c_str()); }
    bool FileOpenMemory(const void* data, size_t size) {
        if (out_ && !(reader_ && reader_->IsFileOpen())) Probe(nullptr, data, size);
        return Sync(reader_ && Each([&](auto& r) { return r.FileOpenMemory(data, size); }));
    }
    bool GetReadOptions(bool parse_file_as_needed) {
        return Sync(reader_ && reader_->GetReadOptions(parse_file_as_needed));
    }
    bool Read(fbxsdk::FbxDocument* document) { return Sync(reader_ && reader_->Read(document)); }
    bool FileClose() { return Sync(reader_ && reader_->FileClose()); }
    bool IsFileOpen() { return reader_ && reader_->IsFileOpen(); }
    void GetVersion(int& major, int& minor, int& revision) {
        major = minor = revision = 0;
        if (reader_) reader_->GetVersion(major, minor, revision);
    }
    fbxsdk::FbxArray<fbxsdk::FbxTakeInfo*>* GetTakeInfo() { return reader_ ? reader_->GetTakeInfo() : nullptr; }
    fbxsdk::FbxDocumentInfo* GetSceneInfo() { return reader_ ? reader_->GetSceneInfo() : nullptr; }
    // Opens the file, reads its options and reads it into the document.
    bool ReadFile(const std::string& path, fbxsdk::FbxDocument* document) {
        return FileOpen(path) && GetReadOptions(true) && Read(document);
    }
    bool ReadMemory(const void* data, size_t size, fbxsdk::FbxDocument* document) {
        return FileOpenMemory(data, size) && GetReadOptions(true) && Read(document);
    }

private:
    fbxsdk::FbxManager* manager_;
    fbxsdk::FbxImporter* importer_;
    fbxsdk::FbxStatus* out_ = nullptr;
    fbxsdk::FbxIOSettings* settings_ = nullptr;
    int strict_ = -1;
    fbxsdk::FbxEmbeddedFileCallback* callback_ = nullptr;
    std::string bytes_;
    TextStream stream_{bytes_};
    std::unique_ptr<fbxsdk::FbxReader> reader_;
};

// The first reason a failed read gave; a broader message ("File is
// corrupted") may have followed it.
inline std::string FirstFault(const fbxsdk::FbxStatus& status) {
    const std::vector<fbxsdk::FbxString>& history = status.GetHistory();
    return history.empty() ? status.GetErrorString() : history.front().Buffer();
}

// Imports a file by the FBX reader of its version (relaxing the checks
// unless strict), with the import's status whether or not the read stands
// (a read that stands may name in it what it left out).
inline fbxsdk::FbxScene* ReadScene(fbxsdk::FbxManager* manager, const std::string& path, fbxsdk::FbxStatus& status,
                                   bool strict = true) {
    using namespace fbxsdk;
    FbxIOSettings settings(*manager->GetIOPluginRegistry());
    settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", !strict);
    FbxImporter* importer = FbxImporter::Create(manager, "");
    FbxScene* scene = FbxScene::Create(manager, "read");
    const bool read = importer->Initialize(path.c_str(), -1, &settings) && importer->Import(scene);
    status = importer->GetStatus();
    if (!read) {
        scene->Destroy();
        scene = nullptr;
    }
    importer->Destroy();
    return scene;
}

// The same; the error is the reader's first reason of a read that failed.
inline fbxsdk::FbxScene* ReadScene(fbxsdk::FbxManager* manager, const std::string& path, std::string* error = nullptr,
                                   bool strict = true) {
    fbxsdk::FbxStatus status;
    fbxsdk::FbxScene* scene = ReadScene(manager, path, status, strict);
    if (!scene && error) *error = FirstFault(status);
    return scene;
}

// Whether a status names the message among what it said.
inline bool Said(const fbxsdk::FbxStatus& status, const std::string& message) {
    for (const fbxsdk::FbxString& said : status.GetHistory())
        if (message == said.Buffer()) return true;
    return message == status.GetErrorString();
}

// A layout of an FBX file for the round-trip tests: binary (0) or ASCII (1),
// the version string, and whether through the FBX 6 writer.
struct File_Layout {
    const char* name;
    int format;
    const char* version;
    bool six;
};

// Writes the scene to the path in the layout and reads it back through the
// manager's reader registry; null with the writer's or reader's error.
inline fbxsdk::FbxScene* WriteAndReadBack(fbxsdk::FbxManager* manager, fbxsdk::FbxScene* scene, const File_Layout& l,
                                          const std::string& path, std::string* error) {
    using namespace fbxsdk;
    FbxStatus status;
    const int mode = l.format ? FbxWriterFbx7::eASCII : FbxWriterFbx7::eBINARY;
    std::unique_ptr<FbxWriter> writer(
        l.six ? static_cast<FbxWriter*>(new FbxWriterFbx6(*manager, nullptr, mode, 0, status))
              : new FbxWriterFbx7(*manager, nullptr, mode, 0, status));
    writer->SetExportVersionString(l.version);
    if (!(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())) {
        if (error) *error = std::string("writing: ") + status.GetErrorString();
        return nullptr;
    }
    return ReadScene(manager, path, error);
}

// The first line where two scene dumps differ, with the object (the last
// line that starts in the first column) it belongs to; empty when equal.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb, header;
    int line = 0;
    while (true) {
        const bool ga = (bool)std::getline(sa, la), gb = (bool)std::getline(sb, lb);
        line++;
        if (!ga && !gb) return "";
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(line) + " in [" + header +
                   "]:\n  first:  " + (ga ? la : "<end>").substr(0, 400) +
                   "\n  second: " + (gb ? lb : "<end>").substr(0, 400);
        if (!la.empty() && la[0] != ' ') header = la;
    }
}

// A node "Box" below the scene's root holding a one-triangle mesh "BoxMesh".
inline fbxsdk::FbxNode* AddTriangleBox(fbxsdk::FbxScene* scene) {
    using namespace fbxsdk;
    FbxNode* node = FbxNode::Create(scene, "Box");
    FbxMesh* mesh = FbxMesh::Create(scene, "BoxMesh");
    mesh->InitControlPoints(3);
    mesh->SetControlPointAt(FbxVector4(0, 0, 0), 0);
    mesh->SetControlPointAt(FbxVector4(1, 0, 0), 1);
    mesh->SetControlPointAt(FbxVector4(0, 1, 0), 2);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; i++) mesh->AddPolygon(i);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    return node;
}

// A node "Switch" under the root holding a camera switcher that picks from
// "Front", "Side view" and "Top" and shows the third.
inline fbxsdk::FbxCameraSwitcher* AddCameraSwitcher(fbxsdk::FbxScene* scene) {
    using namespace fbxsdk;
    FbxNode* node = FbxNode::Create(scene, "Switch");
    scene->GetRootNode()->AddChild(node);
    FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(scene, "Switcher");
    for (const char* name : {"Front", "Side view", "Top"}) switcher->AddCameraName(name);
    switcher->SetDefaultCameraIndex(2);
    node->SetNodeAttribute(switcher);
    return switcher;
}

// AddTriangleBox with a Lambert material "Paint" on the box.
inline fbxsdk::FbxSurfaceLambert* AddPaintedBox(fbxsdk::FbxScene* scene) {
    fbxsdk::FbxSurfaceLambert* paint = fbxsdk::FbxSurfaceLambert::Create(scene, "Paint");
    AddTriangleBox(scene)->AddMaterial(paint);
    return paint;
}

inline fbxsdk::FbxMesh* FirstMesh(fbxsdk::FbxScene* scene, fbxsdk::FbxNode** owner = nullptr) {
    using namespace fbxsdk;
    for (int i = 0; i < scene->GetNodeCount(); i++) {
        FbxNode* n = scene->GetNode(i);
        for (int a = 0; a < n->GetNodeAttributeCount(); a++)
            if (FbxMesh* mesh = FbxCast<FbxMesh>(n->GetNodeAttributeByIndex(a))) {
                if (owner) *owner = n;
                return mesh;
            }
    }
    return nullptr;
}

struct Group {
    std::string name;
    int members = 0;
    double weight = 0;
};

struct Expected {
    std::string file;
    int vertices = 0, polygons = 0, corners = 0, uvsets = 0, groups = 0;
    double lo[3] = {}, hi[3] = {};
    std::vector<Group> group_list;
};

// Blender's own figures of its mesh fixtures.
inline std::vector<Expected> ReadExpected() {
    std::vector<Expected> out;
    std::ifstream f(Data("blender_meshes_expected.txt"));
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        Expected e;
        std::string key;
        s >> e.file;
        if (line.find(" group ") != std::string::npos) {
            Group g;
            s >> key >> g.name >> key >> g.members >> key >> g.weight;
            if (!out.empty()) out.back().group_list.push_back(g);
            continue;
        }
        while (s >> key) {
            if (key == "vertices")
                s >> e.vertices;
            else if (key == "polygons")
                s >> e.polygons;
            else if (key == "corners")
                s >> e.corners;
            else if (key == "uvsets")
                s >> e.uvsets;
            else if (key == "groups")
                s >> e.groups;
            else if (key == "bbox")
                s >> e.lo[0] >> e.lo[1] >> e.lo[2] >> e.hi[0] >> e.hi[1] >> e.hi[2];
        }
        out.push_back(e);
    }
    return out;
}

// The figures Blender printed of a mesh fixture, checked on a scene read
// from it (or from a copy of it): counts, unit normals, bounds, skin groups.
inline void CheckBlenderFigures(fbxsdk::FbxScene* scene, const Expected& e) {
    using namespace fbxsdk;
    FbxNode* node = nullptr;
    FbxMesh* mesh = FirstMesh(scene, &node);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), e.vertices);
    EXPECT_EQ(mesh->GetPolygonCount(), e.polygons);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), e.corners);
    EXPECT_EQ(mesh->GetElementUVCount(), e.uvsets);
    ASSERT_GE(mesh->GetElementUVCount(), 1);
    FbxLayerElementUV* uv = mesh->GetElementUV(0);
    // Blender writes one UV index per polygon corner.
    EXPECT_EQ(uv->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    EXPECT_EQ(uv->GetIndexArray().GetCount(), e.corners);
    ASSERT_GE(mesh->GetElementNormalCount(), 1);
    FbxLayerElementNormal* normals = mesh->GetElementNormal(0);
    EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    EXPECT_EQ(normals->GetDirectArray().GetCount(), e.corners);
    // Every normal is of unit length and every corner has a UV.
    for (int p = 0; p < mesh->GetPolygonCount(); p++)
        for (int k = 0; k < mesh->GetPolygonSize(p); k++) {
            FbxVector4 n;
            ASSERT_TRUE(mesh->GetPolygonVertexNormal(p, k, n));
            EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-4);
        }
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (int i = 0; i < mesh->GetControlPointsCount(); i++) {
        const FbxVector4 p = mesh->GetControlPointAt(i);
        for (int a = 0; a < 3; a++) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    for (int a = 0; a < 3; a++) {
        EXPECT_NEAR(lo[a], e.lo[a], 1e-5);
        EXPECT_NEAR(hi[a], e.hi[a], 1e-5);
    }
    if (e.groups > 0) {
        ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
        auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
        ASSERT_EQ(skin->GetClusterCount(), e.groups);
        ASSERT_EQ((int)e.group_list.size(), e.groups);
        for (const Group& g : e.group_list) {
            FbxCluster* cluster = nullptr;
            for (int c = 0; c < skin->GetClusterCount(); c++)
                if (skin->GetCluster(c)->GetLink() && g.name == skin->GetCluster(c)->GetLink()->GetName())
                    cluster = skin->GetCluster(c);
            ASSERT_NE(cluster, nullptr) << g.name;
            EXPECT_EQ(cluster->GetControlPointIndicesCount(), g.members);
            double sum = 0;
            for (int k = 0; k < cluster->GetControlPointIndicesCount(); k++) {
                EXPECT_LT(cluster->GetControlPointIndices()[k], mesh->GetControlPointsCount());
                sum += cluster->GetControlPointWeights()[k];
            }
            EXPECT_NEAR(sum, g.weight, 1e-4);
        }
        EXPECT_GE(scene->GetPoseCount(), 1);
        ASSERT_NE(scene->GetCurrentAnimationStack(), nullptr);
    }
}

// The grid of a NURBS or NURBS surface as text: orders, counts, forms,
// steps, weighted points, knots and multiplicities.
inline std::string DumpGrid(fbxsdk::FbxGeometry* g) {
    using namespace fbxsdk;
    auto Num = [](double v) {
        char b[40];
        std::snprintf(b, sizeof b, "%.9g", v == 0 ? 0.0 : v);
        return std::string(b);
    };
    FbxNurbsParameters* p = FbxCast<FbxNurbs>(g) ? (FbxNurbsParameters*)FbxCast<FbxNurbs>(g)
                                                 : (FbxNurbsParameters*)FbxCast<FbxNurbsSurface>(g);
    if (!p) return "-";
    std::ostringstream out;
    out << g->GetClassId().GetName() << " order " << p->GetUOrder() << "," << p->GetVOrder() << " count "
        << p->GetUCount() << "," << p->GetVCount() << " form " << p->GetNurbsUType() << "," << p->GetNurbsVType()
        << " step " << p->GetUStep() << "," << p->GetVStep() << "\n points";
    for (int i = 0; i < g->GetControlPointsCount(); i++) {
        const FbxVector4 v = g->GetControlPointAt(i);
        out << " " << Num(v[0]) << "," << Num(v[1]) << "," << Num(v[2]) << "," << Num(v[3]);
    }
    out << "\n knots";
    for (int i = 0; i < p->GetUKnotCount(); i++) out << " " << Num(p->GetUKnotVector()[i]);
    out << " /";
    for (int i = 0; i < p->GetVKnotCount(); i++) out << " " << Num(p->GetVKnotVector()[i]);
    if (p->GetUMultiplicityVector()) {
        out << "\n multiplicities";
        for (int i = 0; i < p->GetUCount(); i++) out << " " << p->GetUMultiplicityVector()[i];
    }
    if (auto* s = FbxCast<FbxNurbsSurface>(g)) out << "\n flip " << s->GetFlipNormals();
    return out.str();
}

// A 4 x 3 grid (cubic in U, open; quadratic in V, as asked), knots rising.
template <class T> T* MakeGrid(fbxsdk::FbxScene* scene, const char* name, fbxsdk::FbxNurbsParameters::EType v_type) {
    using namespace fbxsdk;
    T* g = T::Create(scene, name);
    g->SetOrder(4, 3);
    g->InitControlPoints(4, FbxNurbsParameters::eOpen, 3, v_type);
    g->SetStep(8, 6);
    for (int i = 0; i < 12; i++) g->SetControlPointAt(FbxVector4(i % 4, i / 4, 0.25 * i, 1 + 0.5 * (i % 2)), i);
    for (int i = 0; i < g->GetUKnotCount(); i++) g->GetUKnotVector()[i] = i < 4 ? 0 : 1;
    for (int i = 0; i < g->GetVKnotCount(); i++) g->GetVKnotVector()[i] = 0.5 * i;
    FbxNode* node = FbxNode::Create(scene, name);
    node->SetNodeAttribute(g);
    scene->GetRootNode()->AddChild(node);
    return g;
}

// Checks a camera's global position, frame by frame at 24 frames a second,
// against the positions Blender printed for its camera fixture, one
// "frame x y z" line each: all 24 frames must be there.
inline void ExpectBlenderCameraPositions(fbxsdk::FbxAnimEvaluator* eval, fbxsdk::FbxNode* camera) {
    using namespace fbxsdk;
    FILE* f = std::fopen(Data("blender_camera_anim_positions.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    int frame = 0, frames = 0;
    double x, y, z;
    while (std::fscanf(f, "%d %lf %lf %lf", &frame, &x, &y, &z) == 4) {
        FbxTime t;
        t.SetFrame(frame, FbxTime::eFrames24);
        const FbxVector4 at = eval->GetNodeGlobalTransform(camera, t).GetT();
        EXPECT_NEAR(at[0], x, 1e-4) << "frame " << frame;
        EXPECT_NEAR(at[1], y, 1e-4) << "frame " << frame;
        EXPECT_NEAR(at[2], z, 1e-4) << "frame " << frame;
        frames++;
    }
    std::fclose(f);
    EXPECT_EQ(frames, 24);
}

// The records of an encrypted binary file as the FBX readers hand them over
// once they have taken the protection off with the password (the header
// stays as written, the check sum after the body goes); false when the
// file is not protected or the password does not open it.
inline bool TakeProtectionOff(std::vector<uint8_t>& bytes, const char* password) {
    using namespace fbxsdk;
    uint8_t salt[16], check[16];
    int type = 0;
    FbxFileProtection key;
    if (!FbxReadFileProtection(bytes.data(), bytes.size(), salt, check, &type) ||
        !FbxOpenFileProtection(password, salt, check, key) || bytes.size() < 4)
        return false;
    key.type = type;
    bytes.resize(bytes.size() - 4);
    return FbxDecryptFileBody(bytes, key);
}

}  // namespace fbx_file_test
