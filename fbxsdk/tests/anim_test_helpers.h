#pragma once
// Small helpers shared by the animation tests.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxfile.h"

namespace anim_test {

inline fbxsdk::FbxTime Sec(double seconds) {
    fbxsdk::FbxTime t;
    t.SetSecondDouble(seconds);
    return t;
}

// A key store with keys (time in seconds, value) of one interpolation and
// tangent mode; the caller destroys it.
inline fbxsdk::KFCurve* Keys(const std::vector<std::pair<double, float>>& keys,
                             uint32_t interpolation = fbxsdk::KFCURVE_INTERPOLATION_CUBIC,
                             uint32_t tangent = fbxsdk::KFCURVE_TANGEANT_AUTO) {
    fbxsdk::KFCurve* c = fbxsdk::KFCurveCreate();
    for (const auto& [t, v] : keys) {
        fbxsdk::KFCurveKeyDesc d;
        d.Set(Sec(t), v, interpolation, tangent, 0, 0, 0, 1.0f / 3, 1.0f / 3, 0, 0);
        c->KeyAdd(Sec(t), d);
    }
    return c;
}

// Whether two Euler triples (the matrix's own convention) turn alike.
inline bool SameOrientation(const fbxsdk::FbxVector4& a, const fbxsdk::FbxVector4& b) {
    fbxsdk::FbxAMatrix ma, mb;
    ma.SetR(a);
    mb.SetR(b);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            if (std::fabs(ma.Get(r, c) - mb.Get(r, c)) > 1e-4) return false;
    return true;
}

// A growing memory file whose bytes the test takes at the end.
struct MemoryFile {
    fbxsdk::FbxGrowingMemoryFile file;
    MemoryFile() { file.Open(fbxsdk::FbxMalloc(1), 0); }
    std::vector<uint8_t> Take() {
        void* data = nullptr;
        size_t size = 0;
        file.GetMemoryFileInfo(&data, size);
        std::vector<uint8_t> out((uint8_t*)data, (uint8_t*)data + size);
        file.Close();
        fbxsdk::FbxFree(data);
        return out;
    }
};

// A scene with one take ("Take 001") of one layer ("Base") and a node under
// its root, as the file round-trip tests animate it.
struct TakeScene {
    fbxsdk::FbxScene* scene;
    fbxsdk::FbxAnimStack* stack;
    fbxsdk::FbxAnimLayer* layer;
    fbxsdk::FbxNode* node;
};
inline TakeScene MakeTakeScene(fbxsdk::FbxManager* manager, const char* node_name) {
    fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "out");
    fbxsdk::FbxAnimStack* stack = fbxsdk::FbxAnimStack::Create(scene, "Take 001");
    fbxsdk::FbxAnimLayer* layer = fbxsdk::FbxAnimLayer::Create(scene, "Base");
    stack->Add(layer);
    fbxsdk::FbxNode* node = fbxsdk::FbxNode::Create(scene, node_name);
    scene->GetRootNode()->AddChild(node);
    return {scene, stack, layer, node};
}

}  // namespace anim_test
