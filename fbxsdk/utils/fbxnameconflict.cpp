// Name-conflict collection over node trees and the name-clash renaming of
// scenes.
#include "fbxsdk/utils/fbxnameconflict.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>

#include "fbxsdk/fileio/fbxnames.h"
#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxpose.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxvideo.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

namespace fbxsdk {

namespace {

void AddOnce(std::vector<FbxObject*>& list, FbxObject* o) {
    if (std::find(list.begin(), list.end(), o) == list.end()) list.push_back(o);
}

bool SameName(const FbxObject* a, const FbxObject* b) { return std::strcmp(a->GetName(), b->GetName()) == 0; }

}  // namespace

void FbxNodeVisitor::Visit(FbxNode* start) {
    start_ = start;
    if (start) VisitNode(start);
}

void FbxNodeVisitor::VisitNode(FbxNode* top) {
    FbxWalkNodeTree(top, [&](FbxNode* node) {
        if (CheckNode(node)) flagged_.push_back(node);
        return true;
    });
}

void FbxNameConflictCollector::Clear() {
    for (int k = 0; k < 4; k++) {
        seen_[k].clear();
        clashing_[k].clear();
    }
    flagged_.clear();
}

void FbxNameConflictCollector::SetOption(int option, bool on) {
    if (option >= 0 && option < 4) options_[option] = on;
}

bool FbxNameConflictCollector::CheckNodeName(FbxNode* node) {
    if (!options_[eNodes]) {
        seen_[eNodes].push_back(node);
        return false;
    }
    bool clash = false;
    FbxNode* root = reference_ ? reference_->GetRootNode() : nullptr;
    if (root && root->FindChild(node->GetName(), true, false)) clash = true;
    for (size_t i = 0; !clash && i < seen_[eNodes].size(); i++) clash = SameName(seen_[eNodes][i], node);
    if (clash) clashing_[eNodes].push_back(node);
    AddOnce(seen_[eNodes], node);
    return clash;
}

bool FbxNameConflictCollector::CheckObject(int kind, FbxObject* object, bool answer) {
    if (!options_[kind]) {
        seen_[kind].push_back(object);
        return answer;
    }
    if (reference_) {
        const FbxClassId id = kind == eMaterials  ? FbxSurfaceMaterial::ClassId
                              : kind == eTextures ? FbxTexture::ClassId
                                                  : FbxVideo::ClassId;
        const FbxCriteria of_kind = FbxCriteria::ObjectType(id);
        for (int i = 0; i < reference_->GetSrcObjectCount(of_kind); i++)
            if (SameName(reference_->GetSrcObject(of_kind, i), object)) {
                clashing_[kind].push_back(object);
                answer = true;
                break;
            }
    }
    for (size_t i = 0; !answer && i < seen_[kind].size(); i++)
        if (seen_[kind][i] != object && SameName(seen_[kind][i], object)) {
            clashing_[kind].push_back(object);
            answer = true;
        }
    AddOnce(seen_[kind], object);
    return answer;
}

bool FbxNameConflictCollector::CheckMaterials(FbxGeometry* geometry, FbxNode* node) {
    bool answer = false;
    if (!geometry || !node) return false;
    for (int l = 0; l < geometry->GetLayerCount(); l++) {
        FbxLayer* layer = geometry->GetLayer(l);
        FbxLayerElementMaterial* e = layer ? layer->GetMaterials() : nullptr;
        if (!e || e->GetReferenceMode() == FbxLayerElement::eIndex) continue;
        for (int m = 0; m < node->GetSrcObjectCount<FbxSurfaceMaterial>(); m++)
            answer = CheckObject(eMaterials, node->GetSrcObject<FbxSurfaceMaterial>(m), answer);
    }
    return answer;
}

// Each texture of each texture element that lists its textures directly,
// layer by layer; the answers of one element are combined.
template <class Each> bool FbxNameConflictCollector::CheckTextureElements(FbxGeometry* geometry, Each each) {
    bool answer = false;
    if (!geometry) return false;
    for (int l = 0; l < geometry->GetLayerCount(); l++) {
        FbxLayer* layer = geometry->GetLayer(l);
        if (!layer) continue;
        for (int t = FbxLayerElement::eTextureDiffuse; t < FbxLayerElement::eTypeCount; t++) {
            FbxLayerElementTexture* e = layer->GetTextures((FbxLayerElement::EType)t);
            if (!e || e->GetReferenceMode() == FbxLayerElement::eIndex) continue;
            bool element_answer = false;
            for (int i = 0; i < e->GetDirectArray().GetCount(); i++)
                if (FbxObject* texture = e->GetDirectArray().GetAt(i)) element_answer = each(texture, element_answer);
            answer = answer || element_answer;
        }
    }
    return answer;
}

bool FbxNameConflictCollector::CheckTextures(FbxGeometry* geometry) {
    return CheckTextureElements(
        geometry, [this](FbxObject* texture, bool answer) { return CheckObject(eTextures, texture, answer); });
}

// The clip a texture shows is its first video source.
bool FbxNameConflictCollector::CheckVideos(FbxGeometry* geometry) {
    return CheckTextureElements(geometry, [this](FbxObject* texture, bool answer) {
        FbxVideo* video = texture->GetSrcObject<FbxVideo>(0);
        return video ? CheckObject(eVideos, video, answer) : answer;
    });
}

bool FbxNameConflictCollector::CheckNode(FbxNode* node) {
    const bool a = CheckNodeName(node);
    bool b = false, c = false, d = false;
    if (auto* geometry = FbxCast<FbxGeometry>(node->GetNodeAttribute())) {
        b = CheckMaterials(geometry, node);
        c = CheckTextures(geometry);
        d = CheckVideos(geometry);
    }
    return a || b || c || d;
}

std::vector<FbxString> FbxFindDuplicateNodeNames(FbxNode* root) {
    FbxNameConflictCollector collector;
    collector.SetOption(FbxNameConflictCollector::eNodes, true);
    collector.SetOption(FbxNameConflictCollector::eMaterials, false);
    collector.SetOption(FbxNameConflictCollector::eTextures, false);
    collector.Visit(root);
    std::vector<FbxString> names;
    std::set<std::string> listed;
    for (FbxObject* o : collector.GetClashingNodes())
        if (listed.insert(o->GetName()).second) names.emplace_back(o->GetName());
    return names;
}

FbxRenamingStrategyBase::~FbxRenamingStrategyBase() { FbxRenamingStrategyBase::Clear(); }

void FbxRenamingStrategyBase::Clear() {
    for (int i = 0; i < names_.GetCount(); i++) delete static_cast<Record*>(names_.GetFromIndex(i));
    names_.Clear();
}

namespace {
// Objects named "Scene" across the process: each gets the next number,
// whatever thread encodes it.
std::atomic<int> scene_name_counter{1};
}  // namespace

bool FbxRenamingStrategyFbx::EncodeName(FbxName& name, bool property_name) {
    FbxString current(name.GetCurrentName());
    if (!property_name && current.Upper() == "SCENE") {
        FbxRenamingUtils::AppendDuplicateSuffix(current, scene_name_counter.fetch_add(1));
        name.SetCurrentName(current.Buffer());
        return true;
    }
    names_.mCaseSensitive = true;
    bool changed = false;
    if (auto* r = static_cast<Record*>(names_.Find(current.Buffer()))) {
        r->mClashCount++;
        current = r->mName;
        FbxRenamingUtils::AppendDuplicateSuffix(current, r->mClashCount);
        name.SetCurrentName(current.Buffer());
        changed = true;
    }
    const std::string text = current.Std();
    const size_t at = text.rfind(separator_);
    if (at != std::string::npos) name.SetNameSpace(text.substr(0, at).c_str());
    auto* record = new Record;
    record->mName = current;
    names_.Add(record->mName.Buffer(), record);
    return changed;
}

bool FbxRenamingStrategyFbx::DecodeName(FbxName& name) {
    FbxString copy(name.GetCurrentName());
    const bool a = FbxRenamingUtils::DecodeDuplicateSuffix(copy);
    const bool b = FbxRenamingUtils::DecodeCaseSuffix(copy);
    if (a || b) name.SetCurrentName(copy.Buffer());
    return a || b;
}

namespace {

template <class Body> bool EachNamedObject(FbxScene* scene, Body body) {
    if (!scene) return false;
    const FbxClassId kinds[] = {FbxNode::ClassId,           FbxNodeAttribute::ClassId,   FbxPose::ClassId,
                                FbxGlobalSettings::ClassId, FbxSurfaceMaterial::ClassId, FbxTexture::ClassId,
                                FbxVideo::ClassId,          FbxDeformer::ClassId,        FbxSubDeformer::ClassId,
                                FbxConstraint::ClassId};
    bool changed = false;
    for (const FbxClassId& kind : kinds) {
        const FbxCriteria of_kind = FbxCriteria::ObjectType(kind);
        for (int i = 0; i < scene->GetSrcObjectCount(of_kind); i++)
            changed = body(scene->GetSrcObject(of_kind, i)) || changed;
    }
    return changed;
}

}  // namespace

// Each object takes the name space and the name of its record: decoding
// sets the name space first, encoding the name first.
bool FbxRenamingStrategyFbx::DecodeScene(FbxScene* scene) {
    return EachNamedObject(scene, [&](FbxObject* o) {
        FbxName r(o->GetName());
        const bool changed = DecodeName(r);
        o->SetNameSpace(r.GetNameSpace());
        if (changed) o->SetName(r.GetCurrentName());
        return changed;
    });
}

bool FbxRenamingStrategyFbx::EncodeScene(FbxScene* scene) {
    return EachNamedObject(scene, [&](FbxObject* o) {
        FbxName r(o->GetName());
        const bool changed = EncodeName(r);
        if (changed) o->SetName(r.GetCurrentName());
        o->SetNameSpace(r.GetNameSpace());
        return changed;
    });
}

}  // namespace fbxsdk
