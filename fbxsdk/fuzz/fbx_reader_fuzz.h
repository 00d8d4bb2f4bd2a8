#pragma once
// The body of the FBX readers' libFuzzer targets: any bytes are read into a
// scene, in strict and in relaxed mode, and every mesh of a scene that was
// read is walked through its polygons, layer elements and shapes, the way
// an import does. A refusal is a status; nothing may crash, leak or read out
// of bounds.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxfile.h"

namespace fbx_fuzz {

inline void WalkMeshes(fbxsdk::FbxScene* scene) {
    using namespace fbxsdk;
    for (int i = 0; i < scene->GetNodeCount(); i++) {
        FbxNode* node = scene->GetNode(i);
        (void)node->EvaluateGlobalTransform();
        for (int a = 0; a < node->GetNodeAttributeCount(); a++) {
            FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttributeByIndex(a));
            if (!mesh) continue;
            FbxLayerElementUV* uv = mesh->GetElementUV(0);
            FbxLayerElementVertexColor* colors = mesh->GetElementVertexColor(0);
            int corner = 0;
            for (int p = 0; p < mesh->GetPolygonCount(); p++)
                for (int k = 0; k < mesh->GetPolygonSize(p); k++, corner++) {
                    FbxVector4 n;
                    (void)mesh->GetPolygonVertexNormal(p, k, n);
                    FbxVector2 t;
                    if (uv) (void)uv->GetValue(mesh->GetPolygonVertex(p, k), corner, p, t);
                    FbxColor c;
                    if (colors) (void)colors->GetValue(mesh->GetPolygonVertex(p, k), corner, p, c);
                }
            for (int s = 0; s < mesh->GetShapeCount(); s++) (void)mesh->GetShape(s)->GetControlPointsCount();
        }
    }
}

template <class Reader> int ReadAnyBytes(const uint8_t* data, size_t size) {
    using namespace fbxsdk;
    for (bool strict : {true, false}) {
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(manager, "fuzz");
        {
            Reader reader(*manager, nullptr, 0);
            reader.SetStrictCheck(strict);
            if (reader.FileOpenMemory(data, size) && reader.GetReadOptions(true) && reader.Read(scene))
                WalkMeshes(scene);
        }
        manager->Destroy();
    }
    return 0;
}

// Bytes held in memory as a read-only stream.
class BytesStream : public fbxsdk::FbxStream {
public:
    BytesStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    EState GetState() override { return eOpen; }
    bool Open(void*) override {
        at_ = 0;
        return true;
    }
    bool Close() override { return true; }
    bool Flush() override { return true; }
    size_t Write(const void*, size_t) override { return 0; }
    size_t Read(void* data, size_t size) const override {
        const size_t n = std::min(size, size_ - at_);
        if (n) std::memcpy(data, data_ + at_, n);
        at_ += n;
        return n;
    }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    void Seek(int64_t offset, int) override { SetPosition(offset); }
    int64_t GetPosition() const override { return (int64_t)at_; }
    void SetPosition(int64_t p) override { at_ = std::min((size_t)std::max<int64_t>(p, 0), size_); }
    int GetError() const override { return 0; }
    void ClearError() override {}

private:
    const uint8_t* data_;
    size_t size_;
    mutable size_t at_ = 0;
};

// Any bytes imported as a stream, strict and relaxed: the importer's probe
// gives them the FBX reader of the version they name.
inline int ImportAnyBytes(const uint8_t* data, size_t size) {
    using namespace fbxsdk;
    for (bool strict : {true, false}) {
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(manager, "fuzz");
        {
            FbxIOSettings settings(*manager->GetIOPluginRegistry());
            settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", !strict);
            BytesStream stream(data, size);
            FbxImporter* importer = FbxImporter::Create(manager, "");
            if (importer->Initialize(&stream, nullptr, -1, &settings) && importer->Import(scene)) WalkMeshes(scene);
            importer->Destroy();
        }
        manager->Destroy();
    }
    return 0;
}

}  // namespace fbx_fuzz
