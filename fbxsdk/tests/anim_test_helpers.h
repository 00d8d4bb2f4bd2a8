#pragma once
// Small helpers shared by the animation tests.
#include <cstdint>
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
    stack->AddMember(layer);
    fbxsdk::FbxNode* node = fbxsdk::FbxNode::Create(scene, node_name);
    scene->GetRootNode()->AddChild(node);
    return {scene, stack, layer, node};
}

}  // namespace anim_test
