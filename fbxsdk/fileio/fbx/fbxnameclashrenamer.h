#pragma once
// The renaming the FBX files ask for. Their objects are found by name, so
// the writer makes every name unique ("_ncl1_" and a clash count) and the
// reader takes those marks (and the "_ncl2_" case marks) off again. Both
// passes visit the same classes in the same order. The FBX 6 layout adds
// two rules: an object named "Scene" in any letter case, the root's name in
// the file, takes a counter of its own that runs for the whole process, and
// the writer's pass leaves shapes alone.
#include <functional>

#include "fbxsdk/utils/fbxnameconflict.h"

namespace fbxsdk {

class FbxNameClashRenamer : public FbxRenamingStrategyFbx {
public:
    // Names are told apart regardless of letter case until the first is
    // encoded.
    FbxNameClashRenamer() { names_.mCaseSensitive = false; }
    ~FbxNameClashRenamer() override { Clear(); }
    // True when any name changed.
    virtual bool DecodeScene(FbxScene* scene);
    virtual bool EncodeScene(FbxScene* scene);
    // True when the name changed.
    virtual bool DecodeName(FbxName& name);
    virtual bool EncodeName(FbxName& name, bool flag = false);
    // As EncodeScene, the objects for which `visit` answers false left out;
    // `renamed` hears each object renamed with its name before.
    bool EncodeScene(FbxScene* scene, const std::function<bool(FbxObject*)>& visit,
                     const std::function<void(FbxObject*, const char*)>& renamed);

protected:
    // The encoding pass, shapes among the node attributes left out or not.
    bool EncodeEach(FbxScene* scene, bool skip_shapes, const std::function<bool(FbxObject*)>& visit,
                    const std::function<void(FbxObject*, const char*)>& renamed);
    // Each object of the renamed classes, in their order; the count of a
    // class is taken again after each object. True when `body` answered true
    // for any.
    static bool EachRenamedObject(FbxScene* scene, const std::function<bool(const FbxClassId&, FbxObject*)>& body);
    // Each of them named as `rename` changes its name.
    static bool RenameEach(FbxScene* scene, const std::function<bool(FbxName&)>& rename);
};

class FbxNameClashRenamerFbx6 : public FbxNameClashRenamer {
public:
    FbxNameClashRenamerFbx6() = default;
    ~FbxNameClashRenamerFbx6() override { Clear(); }
    bool EncodeScene(FbxScene* scene) override;
    // As EncodeScene, the objects for which `visit` answers false left out;
    // `renamed` hears each object renamed with its name before.
    bool EncodeScene(FbxScene* scene, const std::function<bool(FbxObject*)>& visit,
                     const std::function<void(FbxObject*, const char*)>& renamed);
    // The "Scene" rule first, unless skipped.
    bool EncodeName(FbxName& name, bool skip_scene_rule = false) override;
};

}  // namespace fbxsdk
