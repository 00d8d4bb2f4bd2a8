#pragma once
// The renaming the FBX 6 layout asks for. Its files find objects by name,
// so the writer makes every name unique ("_ncl1_" and a clash count; an
// object named "Scene" in any letter case, the root's name in the file,
// takes a counter of its own that runs for the whole process) and the
// reader takes those marks (and the "_ncl2_" case marks) off again. Both
// passes visit the same classes in the same order; the writer's pass leaves
// shapes alone.
#include <functional>

#include "fbxsdk/utils/fbxnameconflict.h"

namespace fbxsdk {

class FbxNameClashRenamerFbx6 : public FbxRenamingStrategyFbx {
public:
    FbxNameClashRenamerFbx6() = default;
    ~FbxNameClashRenamerFbx6() override { Clear(); }
    // True when any name changed.
    bool DecodeScene(FbxScene* scene);
    bool EncodeScene(FbxScene* scene);
    // As EncodeScene, the objects for which `visit` answers false left out;
    // `renamed` hears each object renamed with its name before.
    bool EncodeScene(FbxScene* scene, const std::function<bool(FbxObject*)>& visit,
                     const std::function<void(FbxObject*, const char*)>& renamed);
};

}  // namespace fbxsdk
