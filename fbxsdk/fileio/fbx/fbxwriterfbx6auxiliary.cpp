// The FBX 6 writer's smaller object blocks: generic nodes, containers,
// caches, collections, implementations, materials, binding tables and
// operators, layered textures, geometry weighted maps, deformers (with the
// cluster body) and the nodes of a pose. Each kind is a loop over the
// document's objects of one class; the objects section runs the loops in
// its own order.
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxcontainerio.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/scene/constraint/fbxcharacterpose.h"
#include "fbxsdk/scene/constraint/fbxcontrolset.h"

namespace fbxsdk {

namespace {

// The document's sources of the class, in source order.
template <class T> std::vector<T*> SourcesOf(FbxDocument* document) {
    std::vector<T*> objects;
    if (!document) return objects;
    for (int i = 0; i < document->GetSrcObjectCount<T>(); i++) objects.push_back(document->GetSrcObject<T>(i));
    return objects;
}

void FieldMatrix(FbxRecordWriting& out, const char* name, const FbxAMatrix& m) {
    out.Begin(name);
    for (int k = 0; k < 16; k++) out.w->ValueD(m.mData[k / 4][k % 4]);
    out.End(false);
}

// The kinds of the FBX 6 writer's loops.
enum OwnKind {
    kNoOwnKind = -1,
    kMaterials,
    kDeformers,
    kTextures,
    kVideos,
    kConstraints,
    kCharacterPoses,
    kControlSetPlugs,
    kContainers,
    kGenericNodes,
    kCaches,
    kImplementations,
    kBindingTables,
    kBindingOperators,
    kWeightedMaps,
    kCollections,
};

}  // namespace

std::vector<FbxObject*> FbxWriterFbx6::GetSourcesByReferenceDepth(FbxDocument* document, const FbxClassId& class_id) {
    std::vector<std::pair<int, FbxObject*>> ranked;
    if (document)
        for (int i = 0; i < document->GetSrcObjectCount(); i++)
            if (FbxObject* object = document->GetSrcObject(i); object && object->GetClassId().Is(class_id))
                ranked.emplace_back(GetReferenceDepth(object), object);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FbxObject*> objects;
    for (const auto& entry : ranked) objects.push_back(entry.second);
    return objects;
}

bool FbxWriterFbx6::WriteVersionBlock(FbxObject& object, const char* block) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    if (!WriteObjectHeader(&object, block)) return false;
    out.FieldI("Version", 100);
    WriteObjectProperties(&object);
    out.End(true);
    return true;
}

bool FbxWriterFbx6::GetOption(const char* path, bool default_value) {
    FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
    return settings->GetBoolProp(path, default_value);
}

void FbxWriterFbx6::WriteObjectBlocks(FbxDocument* document) {
    if (!document) return;
    auto kinds = [&](std::initializer_list<OwnKind> list) {
        for (OwnKind kind : list) WriteOwnKind((int)kind, document);
    };
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) {
        WriteSceneInfo(document->GetDocumentInfo());
        kinds({kMaterials, kVideos, kTextures, kImplementations, kBindingTables, kBindingOperators, kCollections});
        WriteThumbnails(document);
        WriteDocumentModels(document);
        WriteNodeAttributes(document);
        return;
    }
    if (scene->GetRootNode()) WriteSceneModels(*scene, false);
    if (GetOption("Export|AdvOptGrp|Fbx|Model", true)) {
        WriteNodeAttributes(document);
        kinds({kWeightedMaps});
    }
    kinds({kGenericNodes, kContainers});
    WriteSceneInfo(document->GetDocumentInfo());
    WritePoses(*scene);
    WriteSelectionNodes(document);
    WriteSelectionSets(document);
    kinds({kMaterials, kDeformers, kVideos, kTextures, kCaches, kImplementations, kBindingTables, kBindingOperators,
           kCharacterPoses, kControlSetPlugs});
    if (GetOption("Export|AdvOptGrp|Fbx|Constraint", true) || GetOption("Export|AdvOptGrp|Fbx|Character", true))
        kinds({kConstraints});
    WriteGlobalSettings(scene->GetGlobalSettings());
}

void FbxWriterFbx6::WriteOwnKind(int kind, FbxDocument* document) {
    if (std::find(mOwnKindsWritten.begin(), mOwnKindsWritten.end(), kind) != mOwnKindsWritten.end()) return;
    mOwnKindsWritten.push_back(kind);
    const bool scene = FbxCast<FbxScene>(document) != nullptr;
    const bool characters = GetOption("Export|AdvOptGrp|Fbx|Character", true);
    switch ((OwnKind)kind) {
    case kMaterials: WriteMaterials(document); break;
    case kDeformers: WriteDeformers(document); break;
    // The videos come before the textures that show them: writing a video
    // names its file on its texture too.
    case kTextures:
        WriteOwnKind((int)kVideos, document);
        WriteTextures(document);
        break;
    case kVideos: WriteVideos(document); break;
    case kConstraints: WriteConstraints(document); break;
    case kCharacterPoses:
        if (characters) WriteCharacterPoses(document);
        break;
    case kControlSetPlugs:
        if (characters) WriteControlSetPlugs(document);
        break;
    case kContainers: WriteContainers(document); break;
    case kGenericNodes: WriteGenericNodes(document); break;
    case kCaches: WriteCaches(document); break;
    case kImplementations: WriteImplementations(document); break;
    case kBindingTables: WriteBindingTables(document); break;
    case kBindingOperators: WriteBindingOperators(document); break;
    case kWeightedMaps:
        if (GetOption("Export|AdvOptGrp|Fbx|Model", true)) WriteGeometryWeightedMaps(document);
        break;
    // A scene keeps its plain collections to itself.
    case kCollections:
        if (!scene) WriteCollections(document);
        break;
    case kNoOwnKind: break;
    }
}

bool FbxWriterFbx6::WriteGenericNodes(FbxDocument* document) {
    for (FbxGenericNode* node : SourcesOf<FbxGenericNode>(document))
        if (mRecords->TakeObject(*node)) WriteVersionBlock(*node, "GenericNode");
    return true;
}

bool FbxWriterFbx6::WriteContainers(FbxDocument* document) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    // Template files are embedded in binary files only.
    const bool embed = GetOption("Export|AdvOptGrp|Fbx|EMBEDDED", false) && mFileMode != eASCII;
    for (FbxContainer* container : SourcesOf<FbxContainer>(document)) {
        if (!mRecords->TakeObject(*container) || !WriteObjectHeader(container, "Container")) continue;
        out.FieldI("Version", 100);
        WriteObjectProperties(container);
        if (embed) {
            // The container's own template file, then the files it names.
            const std::vector<std::string> files = FbxContainerTemplateFiles(*container);
            for (size_t i = 0; i < files.size(); i++) {
                out.Begin("Content");
                out.io.FieldWriteEmbeddedFile(files[i].c_str(), files[i].c_str(),
                                              i == 0 ? FbxContainer::ClassId : FbxContainerTemplate::ClassId);
                out.End(false);
            }
        }
        out.End(true);
    }
    return true;
}

bool FbxWriterFbx6::WriteCaches(FbxDocument* document) {
    for (FbxCache* cache : SourcesOf<FbxCache>(document))
        if (mRecords->TakeObject(*cache)) WriteCache(*cache);
    return true;
}

bool FbxWriterFbx6::WriteCache(FbxCache& cache) { return WriteVersionBlock(cache, "Cache"); }

bool FbxWriterFbx6::WriteCollections(FbxDocument* document) {
    for (FbxCollection* collection : SourcesOf<FbxCollection>(document))
        if (collection->GetClassId() == FbxCollection::ClassId && mRecords->TakeObject(*collection))
            WriteCollection(*collection);
    return true;
}

bool FbxWriterFbx6::WriteCollection(FbxCollection& collection) { return WriteVersionBlock(collection, "Collection"); }

bool FbxWriterFbx6::WriteImplementations(FbxDocument* document) {
    for (FbxImplementation* implementation : GetSourcesByReferenceDepth<FbxImplementation>(document))
        if (mRecords->TakeObject(*implementation)) WriteImplementation(*implementation);
    return true;
}

bool FbxWriterFbx6::WriteImplementation(FbxImplementation& implementation) {
    return WriteVersionBlock(implementation, "Implementation");
}

bool FbxWriterFbx6::WriteMaterials(FbxDocument* document) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    for (FbxSurfaceMaterial* material : GetSourcesByReferenceDepth<FbxSurfaceMaterial>(document)) {
        if (!mRecords->TakeObject(*material) || !WriteObjectHeader(material, "Material")) continue;
        WriteMaterial(*material);
        out.End(true);
    }
    return true;
}

namespace {

// One "Entry" per binding: source, its type, destination, its type.
void WriteBindingEntries(FbxRecordWriting& out, FbxBindingTableBase& table) {
    for (int i = 0; i < table.GetEntryCount(); i++) {
        const FbxBindingTableEntry* entry = table.GetEntry(i);
        out.Begin("Entry");
        out.w->ValueS(entry->GetSource());
        out.w->ValueS(entry->GetEntryType(true));
        out.w->ValueS(entry->GetDestination());
        out.w->ValueS(entry->GetEntryType(false));
        out.End(false);
    }
}

}  // namespace

bool FbxWriterFbx6::WriteBindingTables(FbxDocument* document) {
    bool ok = true;
    for (FbxBindingTable* table : SourcesOf<FbxBindingTable>(document))
        if (mRecords->TakeObject(*table)) ok = WriteBindingTable(*table) && ok;
    return ok;
}

bool FbxWriterFbx6::WriteBindingTable(FbxBindingTable& table) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    if (!WriteObjectHeader(&table, "BindingTable")) return false;
    out.FieldI("Version", 100);
    // A table known by its absolute address alone is found again beside
    // the file.
    const FbxString absolute = table.DescAbsoluteURL.Get();
    const FbxString beside = GetRelativeFilePath(absolute.Buffer());
    if (table.DescRelativeURL.Get().IsEmpty() && !beside.IsEmpty()) table.DescRelativeURL.Set(beside);
    WriteObjectProperties(&table);
    WriteBindingEntries(out, table);
    bool ok = true;
    if (GetOption("Export|AdvOptGrp|Fbx|EMBEDDED", false) && mFileMode != eASCII) {
        // Properties the caller asked to keep out of the embedding.
        FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
        const std::vector<std::string> names =
            settings->GetStringList("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties");
        const std::string relative_name = table.DescRelativeURL.GetHierarchicalName().Buffer();
        const std::string absolute_name = table.DescAbsoluteURL.GetHierarchicalName().Buffer();
        const bool skipped = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return name == relative_name || name == absolute_name;
        });
        if (!skipped) {
            std::vector<FbxString> urls;
            if (!absolute.IsEmpty())
                urls.push_back(absolute);
            else if (!table.DescRelativeURL.Get().IsEmpty())
                urls.push_back(GetFullFilePath(table.DescRelativeURL.Get().Buffer()));
            out.FieldI("Version", 100);
            for (const FbxString& url : urls) {
                out.Begin("File");
                out.FieldS("Filename", url.Buffer());
                out.FieldS("RelativeFilename", GetRelativeFilePath(url.Buffer()).Buffer());
                ok = mRecords->WriteEmbeddedContent(table, {}, url.Buffer(), "Content") && ok;
                out.End(true);
            }
        }
    }
    out.End(true);
    return ok;
}

bool FbxWriterFbx6::WriteBindingOperators(FbxDocument* document) {
    for (FbxBindingOperator* binding_operator : SourcesOf<FbxBindingOperator>(document))
        if (mRecords->TakeObject(*binding_operator)) WriteBindingOperator(*binding_operator);
    return true;
}

bool FbxWriterFbx6::WriteBindingOperator(FbxBindingOperator& binding_operator) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    if (!WriteObjectHeader(&binding_operator, "BindingOperator")) return false;
    out.FieldI("Version", 100);
    WriteObjectProperties(&binding_operator);
    WriteBindingEntries(out, binding_operator);
    out.End(true);
    return true;
}

bool FbxWriterFbx6::WriteLayeredTexture(FbxLayeredTexture& texture) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    if (!WriteObjectHeader(&texture, "LayeredTexture")) return false;
    // The version field carries the block's name.
    out.FieldI("LayeredTexture", 100);
    WriteObjectProperties(&texture);
    out.Begin("BlendModes");
    for (int i = 0; i < texture.GetSrcObjectCount<FbxTexture>(); i++) {
        FbxTexture::EBlendMode mode = (FbxTexture::EBlendMode)5;  // normal
        texture.GetTextureBlendMode(i, mode);
        out.w->ValueI((int)mode);
    }
    out.End(false);
    out.End(true);
    return true;
}

bool FbxWriterFbx6::WriteGeometryWeightedMaps(FbxDocument* document) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    for (FbxGeometryWeightedMap* map : SourcesOf<FbxGeometryWeightedMap>(document)) {
        if (!mRecords->TakeObject(*map) || !WriteObjectHeader(map, "GeometryWeightedMap")) continue;
        WriteGeometryWeightedMap(*map);
        out.End(true);
    }
    return true;
}

bool FbxWriterFbx6::WriteGeometryWeightedMap(FbxGeometryWeightedMap& map) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    const FbxWeightedMapping* values = map.GetValues();
    const int sources = values ? values->GetElementCount(FbxWeightedMapping::eSource) : 0;
    out.FieldI("Version", 100);
    out.FieldI("SourceCount", sources);
    out.FieldI("DestinationCount", values ? values->GetElementCount(FbxWeightedMapping::eDestination) : 0);
    for (int i = 0; i < sources; i++) {
        const int links = values->GetRelationCount(FbxWeightedMapping::eSource, i);
        if (links <= 0) continue;
        out.Begin("IndexMapping");
        out.w->ValueI(i);
        out.w->ValueI(links);
        for (int k = 0; k < links; k++) {
            const FbxWeightedMapping::Element& e = values->GetRelation(FbxWeightedMapping::eSource, i, k);
            out.w->ValueI(e.index);
            out.w->ValueD(e.weight);
        }
        out.End(false);
    }
    return true;
}

bool FbxWriterFbx6::WriteDeformers(FbxDocument* document) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    for (FbxSkin* skin : SourcesOf<FbxSkin>(document))
        if (mRecords->TakeObject(*skin)) mRecords->WriteSharedDeformer(*skin);
    for (FbxCluster* cluster : SourcesOf<FbxCluster>(document)) {
        if (!mRecords->TakeObject(*cluster) || !WriteObjectHeader(cluster, "Deformer")) continue;
        WriteCluster(*cluster);
        out.End(true);
    }
    for (FbxVertexCacheDeformer* deformer : SourcesOf<FbxVertexCacheDeformer>(document))
        if (mRecords->TakeObject(*deformer)) mRecords->WriteSharedDeformer(*deformer);
    return true;
}

bool FbxWriterFbx6::WriteCluster(FbxCluster& cluster) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    out.FieldI("Version", 100);
    WriteObjectProperties(&cluster);
    if (cluster.GetLinkMode() == FbxCluster::eAdditive)
        out.FieldS("Mode", "Additive");
    else if (cluster.GetLinkMode() == FbxCluster::eTotalOne)
        out.FieldS("Mode", "Total1");
    out.Begin("UserData");
    out.w->ValueS(cluster.GetUserDataID());
    out.w->ValueS(cluster.GetUserData());
    out.End(false);
    const int n = cluster.GetControlPointIndicesCount();
    if (n > 0) {
        out.Begin("Indexes");
        for (int i = 0; i < n; i++) out.w->ValueI(cluster.GetControlPointIndices()[i]);
        out.End(false);
        out.Begin("Weights");
        for (int i = 0; i < n; i++) out.w->ValueD(cluster.GetControlPointWeights()[i]);
        out.End(false);
    }
    // The bind transform is held relative to the link's, the associate
    // model's too.
    FbxAMatrix transform, link, associate;
    cluster.GetTransformMatrix(transform);
    cluster.GetTransformLinkMatrix(link);
    const FbxAMatrix to_link = link.Inverse();
    FieldMatrix(out, "Transform", to_link * transform);
    FieldMatrix(out, "TransformLink", link);
    if (cluster.SrcModelReference.IsValid() &&
        cluster.SrcModelReference.GetSrcObject(FbxCriteria::ObjectType(FbxNode::ClassId), 0)) {
        out.Begin("AssociateModel");
        FieldMatrix(out, "Transform", to_link * cluster.GetTransformAssociateModelMatrix(associate));
        out.End(true);
    }
    if (cluster.IsTransformParentSet()) {
        FbxAMatrix parent;
        FieldMatrix(out, "TransformParent", cluster.GetTransformParentMatrix(parent));
    }
    return true;
}

void FbxWriterFbx6::WritePoseNodes(FbxPose& pose) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    out.FieldI("NbPoseNodes", pose.GetCount());
    for (int i = 0; i < pose.GetCount(); i++) {
        out.Begin("PoseNode");
        FbxNode* node = pose.GetNode(i);
        out.FieldS("Node", (std::string("Model::") + (node ? node->GetName() : "")).c_str());
        FieldMatrix(out, "Matrix", pose.GetMatrix(i));
        if (!pose.IsBindPose()) out.FieldI("Local", pose.IsLocalMatrix(i) ? 1 : 0);
        out.End(true);
    }
}

}  // namespace fbxsdk
