#include "fbxsdk/fileio/fbx/fbxnameclashrenamer.h"

#include <string>

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

bool FbxNameClashRenamer::EachRenamedObject(FbxScene* scene,
                                            const std::function<bool(const FbxClassId&, FbxObject*)>& body) {
    if (!scene) return false;
    const FbxClassId classes[] = {FbxNode::ClassId,           FbxNodeAttribute::ClassId,   FbxPose::ClassId,
                                  FbxGlobalSettings::ClassId, FbxSurfaceMaterial::ClassId, FbxTexture::ClassId,
                                  FbxVideo::ClassId,          FbxDeformer::ClassId,        FbxSubDeformer::ClassId,
                                  FbxConstraint::ClassId};
    bool changed = false;
    for (const FbxClassId& c : classes) {
        const FbxCriteria of_class = FbxCriteria::ObjectType(c);
        for (int i = 0; i < scene->GetSrcObjectCount(of_class); i++)
            changed = body(c, scene->GetSrcObject(of_class, i)) || changed;
    }
    return changed;
}

bool FbxNameClashRenamer::DecodeName(FbxName& name) { return FbxRenamingStrategyFbx::DecodeName(name); }

// The clash rule alone: a name given before gets "_ncl1_" and its count.
bool FbxNameClashRenamer::EncodeName(FbxName& name, bool) { return FbxRenamingStrategyFbx::EncodeName(name, true); }

bool FbxNameClashRenamer::DecodeScene(FbxScene* scene) {
    return RenameEach(scene, [&](FbxName& name) { return DecodeName(name); });
}

bool FbxNameClashRenamer::EncodeScene(FbxScene* scene) {
    return RenameEach(scene, [&](FbxName& name) { return EncodeName(name); });
}

bool FbxNameClashRenamer::RenameEach(FbxScene* scene, const std::function<bool(FbxName&)>& rename) {
    return EachRenamedObject(scene, [&](const FbxClassId&, FbxObject* o) {
        FbxName name(o->GetName());
        if (!rename(name)) return false;
        o->SetName(name.GetCurrentName());
        return true;
    });
}

bool FbxNameClashRenamerFbx6::EncodeName(FbxName& name, bool skip_scene_rule) {
    bool changed = false;
    // The FBX file strategy appends the process-wide count to such a name
    // and does nothing else with it.
    if (!skip_scene_rule && FbxString(name.GetCurrentName()).Upper() == "SCENE")
        changed = FbxRenamingStrategyFbx::EncodeName(name);
    return FbxNameClashRenamer::EncodeName(name) || changed;
}

bool FbxNameClashRenamerFbx6::EncodeScene(FbxScene* scene) { return EncodeScene(scene, nullptr, nullptr); }

bool FbxNameClashRenamerFbx6::EncodeScene(FbxScene* scene, const std::function<bool(FbxObject*)>& visit,
                                          const std::function<void(FbxObject*, const char*)>& renamed) {
    return EncodeEach(scene, true, visit, renamed);
}

bool FbxNameClashRenamer::EncodeScene(FbxScene* scene, const std::function<bool(FbxObject*)>& visit,
                                      const std::function<void(FbxObject*, const char*)>& renamed) {
    return EncodeEach(scene, false, visit, renamed);
}

bool FbxNameClashRenamer::EncodeEach(FbxScene* scene, bool skip_shapes, const std::function<bool(FbxObject*)>& visit,
                                     const std::function<void(FbxObject*, const char*)>& renamed) {
    return EachRenamedObject(scene, [&](const FbxClassId& c, FbxObject* o) {
        if (skip_shapes && c == FbxNodeAttribute::ClassId && o->Is<FbxShape>()) return false;
        if (visit && !visit(o)) return false;
        const std::string before = o->GetName();
        FbxName name(before.c_str());
        if (!EncodeName(name)) return false;
        if (renamed) renamed(o, before.c_str());
        o->SetName(name.GetCurrentName());
        return true;
    });
}

}  // namespace fbxsdk
