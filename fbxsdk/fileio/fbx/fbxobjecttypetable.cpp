#include "fbxsdk/fileio/fbx/fbxobjecttypetable.h"

#include <algorithm>
#include <set>

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

void FbxObjectTypeTable::AddEntry(const Entry& entry) {
    if (auto it = by_name_.find(entry.name); it != by_name_.end()) {
        it->second->count += entry.count;
    } else {
        auto copy = std::make_unique<Entry>(entry);
        by_name_[copy->name] = copy.get();
        entries_.push_back(std::move(copy));
    }
    total_ += entry.count;
}

bool FbxObjectTypeTable::AddType(const char* name, const FbxClassId& class_id, bool built_in) {
    if (!name || !*name) return false;
    auto it = by_name_.find(name);
    if (it != by_name_.end()) {
        it->second->count++;
    } else {
        auto entry = std::make_unique<Entry>();
        entry->class_id = class_id;
        entry->name = name;
        entry->built_in = built_in;
        entry->count = 1;
        by_name_[entry->name] = entry.get();
        entries_.push_back(std::move(entry));
    }
    total_++;
    return true;
}

bool FbxObjectTypeTable::AddObject(const FbxObject& object) {
    const FbxClassId class_id = object.GetClassId();
    return AddType(class_id.GetFbxFileTypeName(true), class_id, true);
}

FbxObjectTypeTable::Entry* FbxObjectTypeTable::Find(const char* name) {
    if (!name) return nullptr;
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

const FbxObjectTypeTable::Entry* FbxObjectTypeTable::Find(const char* name) const {
    return const_cast<FbxObjectTypeTable*>(this)->Find(name);
}

void FbxObjectTypeTable::MoveType(const char* name, int position) {
    Entry* entry = Find(name);
    if (!entry) return;
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.get() == entry; });
    std::unique_ptr<Entry> held = std::move(*it);
    entries_.erase(it);
    position = std::clamp(position, 0, (int)entries_.size());
    entries_.insert(entries_.begin() + position, std::move(held));
}

namespace {

// The classes whose objects have a writer of their own in the FBX 7 layout
// (each row), and whether the FBX 6 layout has one too.
struct OwnWriterRow {
    const FbxClassId* class_id;
    bool fbx6;
};
const OwnWriterRow kOwnWriters[] = {
    {&FbxSurfaceMaterial::ClassId, true},
    {&FbxVideo::ClassId, true},
    {&FbxTexture::ClassId, true},
    {&FbxImplementation::ClassId, true},
    {&FbxBindingTable::ClassId, true},
    {&FbxBindingOperator::ClassId, false},
    {&FbxFileTexture::ClassId, false},
    {&FbxLayeredTexture::ClassId, true},
    {&FbxProceduralTexture::ClassId, false},
    {&FbxCollection::ClassId, true},
    {&FbxSelectionNode::ClassId, true},
    {&FbxSelectionSet::ClassId, false},
    {&FbxThumbnail::ClassId, true},
    {&FbxCache::ClassId, true},
    {&FbxDocument::ClassId, true},
    {&FbxGeometry::ClassId, true},
    {&FbxMesh::ClassId, true},
    {&FbxNurbs::ClassId, true},
    {&FbxPatch::ClassId, true},
    {&FbxNurbsCurve::ClassId, true},
    {&FbxBoundary::ClassId, true},
    {&FbxNurbsSurface::ClassId, true},
    {&FbxGeometryWeightedMap::ClassId, true},
    {&FbxSkin::ClassId, true},
    {&FbxBlendShape::ClassId, false},
    {&FbxBlendShapeChannel::ClassId, false},
    {&FbxCluster::ClassId, true},
    {&FbxVertexCacheDeformer::ClassId, true},
    {&FbxConstraint::ClassId, true},
    {&FbxNode::ClassId, true},
    {&FbxCharacter::ClassId, true},
    {&FbxCharacterPose::ClassId, true},
    {&FbxControlSetPlug::ClassId, true},
    {&FbxPose::ClassId, true},
    {&FbxNodeAttribute::ClassId, true},
    {&FbxLayerContainer::ClassId, true},
    {&FbxGenericNode::ClassId, true},
    {&FbxGlobalSettings::ClassId, true},
    {&FbxDocumentInfo::ClassId, false},
    {&FbxAnimCurve::ClassId, false},
    {&FbxAnimCurveNode::ClassId, false},
    {&FbxAnimLayer::ClassId, false},
    {&FbxAnimStack::ClassId, false},
    {&FbxAudio::ClassId, false},
    {&FbxAudioLayer::ClassId, false},
    {&FbxContainer::ClassId, true},
    {&FbxSceneReference::ClassId, false},
};

}  // namespace

bool FbxHasOwnObjectWriter(const FbxClassId& class_id, FbxWriterLayout layout) {
    // Exclusive collections (display layers) derive from a class that has
    // a writer of its own, yet the generic writer writes them.
    if (class_id.Is(FbxCollectionExclusive::ClassId)) return false;
    for (const OwnWriterRow& row : kOwnWriters)
        if ((layout == FbxWriterLayout::eFbx7 || row.fbx6) && class_id.Is(*row.class_id)) return true;
    return false;
}

void FbxObjectTypeTable::MarkTemplateTypes() {
    // Every type without a writer of its own is written by the generic
    // writer.
    for (auto& entry : entries_) {
        const FbxClassId& c = entry->class_id;
        entry->generic = !FbxHasOwnObjectWriter(c, FbxWriterLayout::eFbx7);
        if (c.Is(FbxDocumentInfo::ClassId) || c.Is(FbxGlobalSettings::ClassId) || c.Is(FbxDocument::ClassId))
            entry->use_template = false;
    }
}

void FbxObjectTypeTable::Clear() {
    entries_.clear();
    by_name_.clear();
    total_ = 0;
}

int FbxGetReferenceDepth(const FbxObject* object) {
    int depth = 0;
    std::set<const FbxObject*> seen;
    for (const FbxObject* o = object; o && o->GetReferenceTo() && seen.insert(o).second; o = o->GetReferenceTo())
        depth++;
    return depth;
}

namespace {

// Nesting deeper than this is not followed (it cannot exhaust the stack).
constexpr size_t kDeepestDocument = 4096;

// Adds the document's objects that pass the test, then those of the
// documents inside it (a document already on the way down is not entered
// again).
template <class Test>
void Collect(FbxDocument* document, FbxObjectDepthList& list, const Test& take, std::set<const FbxDocument*>& path) {
    if (!document || path.size() >= kDeepestDocument || !path.insert(document).second) return;
    const int n = document->GetSrcObjectCount();
    for (int i = 0; i < n; i++) {
        FbxObject* o = document->GetSrcObject(i);
        if (o && take(o)) list.Insert(o, FbxGetReferenceDepth(o));
    }
    for (int i = 0; i < document->GetSrcObjectCount<FbxDocument>(); i++)
        Collect(document->GetSrcObject<FbxDocument>(i), list, take, path);
    path.erase(document);
}

}  // namespace

void FbxObjectDepthList::Insert(FbxObject* object, int depth) {
    // Behind the last record of the same depth or less.
    size_t at = records_.size();
    while (at > 0 && records_[at - 1].depth > depth) at--;
    records_.insert(records_.begin() + (long)at, FbxObjectDepthRecord{object, depth});
}

std::vector<FbxObject*> FbxObjectDepthList::Objects() const {
    std::vector<FbxObject*> out;
    out.reserve(records_.size());
    for (const FbxObjectDepthRecord& r : records_) out.push_back(r.object);
    return out;
}

void FbxCollectObjectsByDepth(const FbxClassId& class_id, FbxDocument* document, FbxObjectDepthList& list) {
    std::set<const FbxDocument*> path;
    Collect(
        document, list, [&](const FbxObject* o) { return o->GetClassId().Is(class_id); }, path);
}

void FbxCollectNodesByDepth(FbxDocument* document, FbxObjectDepthList& list, const FbxNode* excluded) {
    std::set<const FbxDocument*> path;
    Collect(
        document, list, [&](const FbxObject* o) { return o != excluded && o->Is<FbxNode>(); }, path);
}

void FbxCollectGenericObjectsByDepth(FbxDocument* document, FbxObjectDepthList& list, const FbxObjectTypeTable* table) {
    if (!table) return;
    std::set<const FbxDocument*> path;
    Collect(
        document, list,
        [&](const FbxObject* o) {
            if (!o->GetObjectFlags(FbxObject::eSavable)) return false;
            const FbxObjectTypeTable::Entry* entry = table->Find(o->GetClassId().GetFbxFileTypeName(true));
            return entry && entry->generic;
        },
        path);
}

}  // namespace fbxsdk
