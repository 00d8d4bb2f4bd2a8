#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "fbxsdk/core/fbxprogress.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxioevents.h"
#include "fbxsdk/fileio/fbx/fbxlightsettingsio.h"
#include "fbxsdk/fileio/fbx/fbxobjecttypetable.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxsummaryio.h"
#include "fbxsdk/fileio/fbx/fbxtakeio.h"
#include "fbxsdk/fileio/fbx/fbxthumbnailio.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/fileio/fbx/fbxwritescenestate.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/fileio/fbxlocale.h"
#include "fbxsdk/utils/fbxnameconflict.h"
#include "fbxsdk/utils/fbxpathutils.h"

namespace fbxsdk {

// --- the definitions list ---------------------------------------------------

FbxWriterFbx6::DefinitionsList::~DefinitionsList() {
    for (DefinitionsEntry* e : mEntries) delete e;
}

void FbxWriterFbx6::DefinitionsList::AddObject(const FbxObject& object) {
    const FbxClassId id = object.GetClassId();
    AddType(id.GetFbxFileTypeName(true), id);
}

void FbxWriterFbx6::DefinitionsList::AddType(const char* name, const FbxClassId& class_id) {
    if (!name || !*name) return;
    mTotalCount++;
    for (DefinitionsEntry* e : mEntries)
        if (!std::strcmp(e->mName.Buffer(), name)) {
            e->mCount++;
            return;
        }
    auto* e = new DefinitionsEntry;
    e->mName = name;
    e->mClassId = class_id;
    e->mCount = 1;
    mEntries.push_back(e);
}

void FbxWriterFbx6::DefinitionsList::MoveEntry(const char* name, int index) {
    for (size_t i = 0; i < mEntries.size(); i++) {
        if (std::strcmp(mEntries[i]->mName.Buffer(), name)) continue;
        DefinitionsEntry* e = mEntries[i];
        mEntries.erase(mEntries.begin() + (long)i);
        if (index < 0 || (size_t)index >= mEntries.size())
            mEntries.push_back(e);
        else
            mEntries.insert(mEntries.begin() + index, e);
        return;
    }
}

// --- the moved-object list --------------------------------------------------

FbxWriterFbx6::MovedObjectList::~MovedObjectList() {
    for (Record* r : mRecords) delete r;
}

void FbxWriterFbx6::MovedObjectList::Add(FbxObject* object, FbxDocument* document, const FbxString& own_name,
                                         const FbxString& file_name) {
    mRecords.push_back(new Record{object, document, own_name, file_name});
}

void FbxWriterFbx6::MovedObjectList::Append(MovedObjectList& other) {
    mRecords.insert(mRecords.end(), other.mRecords.begin(), other.mRecords.end());
    other.mRecords.clear();
}

// --- construction and files ---------------------------------------------------

FbxWriterFbx6::FbxWriterFbx6(FbxManager& manager, FbxExporter* exporter, int id, FbxStatus& status)
    : FbxWriter(manager, id, status),
      mRecords(std::make_unique<FbxWriterSections>(manager, status, *this,
                                                   exporter ? exporter->GetFileHeaderInfo() : nullptr)),
      mExporter(exporter) {
    SetIOSettings(&mOwnSettings);
}

FbxWriterFbx6::FbxWriterFbx6(FbxManager& manager, FbxExporter* exporter, int mode, int id, FbxStatus& status)
    : FbxWriterFbx6(manager, exporter, id, status) {
    SetFileMode(mode);
}

FbxWriterFbx6::FbxWriterFbx6(FbxManager& manager, FbxExporter* exporter, int mode, int id)
    : FbxWriter(manager, id),
      mRecords(std::make_unique<FbxWriterSections>(manager, GetStatus(), *this,
                                                   exporter ? exporter->GetFileHeaderInfo() : nullptr)),
      mExporter(exporter) {
    SetIOSettings(&mOwnSettings);
    SetFileMode(mode);
}

FbxWriterFbx6::~FbxWriterFbx6() {
    if (IsFileOpen()) CloseFile();
}

bool FbxWriterFbx6::CreateFileHeader() {
    if (IsFileOpen()) CloseFile();
    if (mExporter) mExporter->GetFileHeaderInfo()->mFileVersion = 6100;
    mRecords->SetFileMode(mFileMode);
    // The file goes out through a buffer of the size the options give.
    FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
    mRecords->Target().SetCacheSize(settings->GetIntProp("Export|AdvOptGrp|Cache|CacheSize", 8));
    return true;
}

bool FbxWriterFbx6::CreateFile(const char* path) {
    CreateFileHeader();
    const FbxString full = FbxPathUtils::JoinPath(FbxGetCurrentWorkPath(), path ? path : "", true);
    return mRecords->IO().CreateProjectWithHeader(mRecords->Target(), full.Buffer(), mFileMode != 0, mFileMode == 2,
                                                  mExporter ? mExporter->GetFileHeaderInfo() : nullptr, status_);
}

bool FbxWriterFbx6::CreateFileOnStream(FbxStream* stream, void* stream_data) {
    CreateFileHeader();
    return mRecords->IO().CreateProjectOnStreamWithHeader(
        mRecords->Target(), stream, stream_data, mFileMode != 0, mFileMode == 2,
        mExporter ? mExporter->GetFileHeaderInfo() : nullptr, status_);
}

bool FbxWriterFbx6::FileCreateInMemory() {
    CreateFileHeader();
    mRecords->IO().CreateProjectInMemory(mRecords->Target(), mFileMode != 0, mFileMode == 2,
                                         mExporter ? mExporter->GetFileHeaderInfo() : nullptr);
    return true;
}

std::vector<uint8_t> FbxWriterFbx6::TakeMemoryFile() { return mRecords->Target().TakeMemory(); }

bool FbxWriterFbx6::CloseFile() { return mRecords->IO().CloseProject(status_); }

bool FbxWriterFbx6::IsFileOpen() { return mRecords->Target().IsOpen(); }

void FbxWriterFbx6::SetProgressHandler(FbxProgress* progress) {
    mProgress = progress;
    mRecords->SetProgress(progress);
}

// The callback goes to the open file's field layer; without an open file
// there is nothing to give it to. Letting go of one always holds: the
// writer keeps no callback its owner has given up.
void FbxWriterFbx6::SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) {
    if (callback && !IsFileOpen()) return;
    mRecords->SetEmbeddedFileCallback(callback);
    mRecords->IO().SetEmbeddedFileCallback(callback);
}

void FbxWriterFbx6::WritePluginParameters(FbxObject& parameters) {
    // One progress step, with the object's name, as for any object.
    mRecords->SetProgressPaused(mProgressPaused);
    mRecords->WriteObjectProperties(parameters);
}

bool FbxWriterFbx6::IsKnownExportVersion(const std::string& version) const {
    static const char* const known[] = {"FBX201000",  "FBX200900",      "FBX200611",      "FBX200608",
                                        "FBX60_MB60", "FBX200602_MB75", "FBX200508_MB70", "FBX200900v7"};
    if (version.empty()) return true;
    for (const char* v : known)
        if (version == v) return true;
    return false;
}

// --- the write ------------------------------------------------------------------

bool FbxWriterFbx6::Write(FbxDocument* document) {
    if (!document) {
        status_->SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    if (RefusesPassword(mFileMode == eENCRYPTED, "FBX 6.0 encrypted (*.fbx)")) return false;
    FbxNumericLocaleC locale;
    mScene = FbxCast<FbxScene>(document);
    if (version_.empty()) version_ = "FBX201000";
    mTemplates = mVersion7Layout = version_ == "FBX200900v7";
    FbxEmitDocumentEvent<FbxEventPreExport>(document);
    bool ok;
    if (mScene) {
        FbxSceneWriteState state;
        state.Take(*mScene);
        PrepareScene(*mScene);
        NotifyPluginsBeforeWrite(*mScene);
        ok = WriteSections(document);
        NotifyPluginsAfterWrite(*mScene);
        RestoreScene(*mScene);
        state.GiveBack();
    } else {
        ok = WriteSections(document);
    }
    FbxEmitDocumentEvent<FbxEventPostExport>(document);
    return ok;
}

bool FbxWriterFbx6::CheckSection() {
    if (!status_->Error()) return true;
    status_->SetCode(FbxStatus::eFailure, "Out of disk space");
    return false;
}

bool FbxWriterFbx6::WriteSections(FbxDocument* document, FbxIOBinaryWriter* writer) {
    if (!document) {
        status_->SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    if (!writer && !IsFileOpen()) {
        status_->SetCode(FbxStatus::eFailure, "File not created");
        return false;
    }
    FbxScene* scene = FbxCast<FbxScene>(document);
    FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
    auto option = [&](const char* path, bool def) { return settings->GetBoolProp(path, def); };

    mMovedObjects = std::make_unique<MovedObjectList>();
    FlattenDocuments(document, *mMovedObjects, true);
    if (scene) {
        // Nodes hold the materials and textures their geometry's elements
        // name, and every media file has its video.
        scene->ConnectMaterials();
        scene->ConnectTextures();
    }
    document->ConnectVideos();

    mRecords->SetFileMode(mFileMode);
    mRecords->SetLayout(mTemplates, mVersion7Layout);
    mReferenceNames = std::make_unique<FbxReferenceNameTable>();
    mRecords->SetReferenceNames(mReferenceNames.get());

    const bool opened = mRecords->Open(document, settings, version_, writer);
    bool ok = opened;
    if (ok) ok = WriteDocumentDescription(document);
    if (ok) ok = WriteDocumentReferences(document);
    DefinitionsList definitions;
    if (ok) {
        BuildDefinitionsList(document, definitions);
        if (mProgress) mProgress->SetTotal((float)definitions.GetTotalCount());
        MarkGenericTypes(definitions);
        WriteDefinitionsSection(document, definitions);
        ok = CheckSection();
        if (ok) {
            WriteObjectsSection(document, definitions);
            ok = CheckSection();
            // A cancel stops the write after the objects, as the FBX 7
            // writer's does; it is no error, so the status is left as it is.
            if (ok && mRecords->Cancelled()) ok = false;
        }
        if (ok) {
            WritePassword();
            ok = CheckSection();
        }
        if (ok) {
            WriteConnectionsSection(document);
            ok = CheckSection();
        }
    }
    if (ok && option("Export|AdvOptGrp|Fbx|Animation", true)) {
        WriteTakes(document);
        ok = CheckSection();
    }
    if (ok && scene && option("Export|AdvOptGrp|Fbx|Global_Settings", true)) {
        mRecords->WriteComments("Version 5 settings");
        mRecords->WriteComments(std::string(66, '-').c_str());
        mRecords->WriteComments("");
        mRecords->BeginField("Version5");
        WriteSceneRenderSettings(*scene);
        WriteTimeSettings(*scene);
        WriteRendererSetting(*scene);
        mRecords->EndField();
        if (status_->Error()) status_->SetCode(FbxStatus::eFailure, "Out of disk space");
    }
    // Binary files of their own sum themselves up after the sections, also
    // when one of them failed.
    if (opened && scene) WriteSummary(document, 0);
    if (opened) ok = mRecords->Close(ok);
    RestoreFlattenedDocuments(document, *mMovedObjects);
    return ok;
}

// --- definitions --------------------------------------------------------------

bool FbxWriterFbx6::IsNodeAttribute(const FbxObject* object) { return object && object->Is<FbxNodeAttribute>(); }

// Geometry but meshes, patches and NURBS: written beside its model.
bool FbxWriterFbx6::IsSeparateGeometry(const FbxObject* object) {
    return object && object->Is<FbxGeometry>() && !object->Is<FbxMesh>() && !object->Is<FbxPatch>() &&
           !object->Is<FbxNurbs>();
}

bool FbxWriterFbx6::IsWrittenAsObject(const FbxObject* object) {
    if (!IsNodeAttribute(object)) return true;
    const auto* attribute = static_cast<const FbxNodeAttribute*>(object);
    // Shapes sit in their geometry's block.
    if (attribute->GetAttributeType() == FbxNodeAttribute::eShape) return false;
    // An attribute without a node is a block of its own whatever its kind,
    // as is separate geometry and every attribute of a node that shows a
    // subdivision surface.
    const FbxNode* node = attribute->GetNode();
    if (!node || IsSeparateGeometry(attribute)) return true;
    const FbxNodeAttribute* shown = node->GetNodeAttribute();
    return shown && shown->GetAttributeType() == FbxNodeAttribute::eSubDiv;
}

int FbxWriterFbx6::GetReferenceDepth(const FbxObject* object) {
    int depth = 0;
    // A chain that loops back counts each object once.
    for (const FbxObject* r = object ? object->GetReferenceTo() : nullptr; r && r != object && depth < 1 << 20;
         r = r->GetReferenceTo())
        depth++;
    return depth;
}

bool FbxWriterFbx6::HasKeys(FbxAnimCurveNode* curve_node) {
    for (unsigned c = 0; curve_node && c < curve_node->GetChannelsCount(); c++)
        if (FbxAnimCurve* curve = curve_node->GetCurve(c, 0u); curve && curve->KeyGetCount() > 0) return true;
    return false;
}

bool FbxWriterFbx6::IsAnimatedInLayer(FbxObject* object, FbxAnimLayer* layer) {
    if (!object) return false;
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
        if (HasKeys(p.GetCurveNode(layer, false))) return true;
    return false;
}

void FbxWriterFbx6::BuildDefinitionsList(FbxDocument* document, DefinitionsList& list) {
    FbxScene* scene = FbxCast<FbxScene>(document);
    const FbxObject* root = scene ? scene->GetRootNode() : nullptr;
    FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
    const bool characters = settings->GetBoolProp("Export|AdvOptGrp|Fbx|Character", true);
    FbxDocumentInfo* info = document->GetDocumentInfo();
    if (info) list.AddObject(*info);
    for (int i = 0; i < document->GetSrcObjectCount(); i++) {
        FbxObject* o = document->GetSrcObject(i);
        // The document information, a source of its document too, counts once.
        if (!o || o == root || o == info || !o->GetObjectFlags(FbxObject::eSavable) || !IsWrittenAsObject(o)) continue;
        // A scene's thumbnail sits in its scene information; one without an
        // image is not written.
        if (const FbxThumbnail* t = FbxCast<FbxThumbnail>(o); t && (scene || t->GetSize() == FbxThumbnail::eNotSet))
            continue;
        const FbxConstraint* constraint = FbxCast<FbxConstraint>(o);
        if (constraint && constraint->GetConstraintType() == FbxConstraint::eCharacter && characters)
            list.AddType("Character", o->GetClassId());
        else
            list.AddObject(*o);
    }
    list.MoveEntry("Model", 0);
    list.MoveEntry("Material", 1);
    list.MoveEntry("Texture", 2);
    list.MoveEntry("Video", 3);
    for (const char* name : {"Constraint", "TimelineX", "TimelineXTrack", "Clip", "Folder"}) list.MoveEntry(name, -1);
}

void FbxWriterFbx6::MarkGenericTypes(DefinitionsList& list) {
    for (int i = 0; i < list.GetCount(); i++) {
        DefinitionsEntry& e = list.GetEntry(i);
        e.mGeneric = !FbxHasOwnObjectWriter(e.mClassId, FbxWriterLayout::eFbx6);
    }
}

// --- sub-documents ----------------------------------------------------------------

void FbxWriterFbx6::FlattenDocuments(FbxDocument* document, MovedObjectList& list, bool top_level) {
    std::vector<FbxDocument*> path;
    FlattenDocuments(document, list, top_level, path);
}

void FbxWriterFbx6::FlattenDocuments(FbxDocument* document, MovedObjectList& list, bool top_level,
                                     std::vector<FbxDocument*>& path) {
    if (top_level) {
        list.Clear();
        mSharedObjects.clear();
    }
    path.push_back(document);
    std::vector<FbxDocument*> subs;
    for (int i = 0; i < document->GetSrcObjectCount<FbxDocument>(); i++)
        subs.push_back(document->GetSrcObject<FbxDocument>(i));
    for (FbxDocument* sub : subs) {
        // A document that holds one of those around it (a cycle) is not
        // entered again; a pathological nesting stops deep down.
        if (std::find(path.begin(), path.end(), sub) != path.end() || path.size() > 256) continue;
        MovedObjectList inner;
        FlattenDocuments(sub, inner, false, path);
        list.Append(inner);
    }
    path.pop_back();
    if (top_level) {
        for (int i = 0; i < list.GetCount(); i++) {
            FbxObject* o = list.GetObject(i);
            o->SetInitialName(list.GetFileName(i).Buffer());
            o->SetName(list.GetFileName(i).Buffer());
            // An object the written document holds already stays its own.
            if (document->IsConnectedSrcObject(o))
                mSharedObjects.push_back(o);
            else
                document->ConnectSrcObject(o);
        }
        return;
    }
    // The path below the written document: the root's name and its "::" cut.
    std::string below = document->GetPathToRoot().Buffer();
    const size_t cut = below.find("::");
    below = cut == std::string::npos ? std::string() : below.substr(cut + 2);
    std::vector<FbxObject*> objects;
    for (int i = 0; i < document->GetSrcObjectCount(); i++) objects.push_back(document->GetSrcObject(i));
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        FbxObject* o = *it;
        const FbxString own = o->GetNameWithoutNameSpacePrefix();
        const FbxString file_name = FbxString(below.c_str()) + "::" + own;
        document->DisconnectSrcObject(o);
        list.Add(o, document, own, file_name);
    }
}

void FbxWriterFbx6::RestoreFlattenedDocuments(FbxDocument* document, MovedObjectList& list) {
    for (int i = 0; i < list.GetCount(); i++) {
        FbxObject* o = list.GetObject(i);
        o->SetInitialName(list.GetOwnName(i).Buffer());
        o->SetName(list.GetOwnName(i).Buffer());
        if (std::find(mSharedObjects.begin(), mSharedObjects.end(), o) == mSharedObjects.end())
            document->DisconnectSrcObject(o);
        if (FbxDocument* d = list.GetDocument(i)) d->ConnectSrcObject(o);
    }
}

// --- sections ---------------------------------------------------------------------

bool FbxWriterFbx6::WriteDocumentDescription(FbxDocument* document) {
    return mRecords->WriteDocumentDescription(document);
}

bool FbxWriterFbx6::WriteDocumentReferences(FbxDocument*) { return mRecords->WriteReferences(); }

void FbxWriterFbx6::WriteDefinitionsSection(FbxDocument* document, DefinitionsList& list) {
    std::vector<FbxWriterSectionType> types;
    for (int i = 0; i < list.GetCount(); i++) {
        const DefinitionsEntry& e = list.GetEntry(i);
        types.push_back({e.mName.Buffer(), e.mClassId, e.mCount, e.mGeneric});
    }
    mRecords->WriteDefinitions(document, types);
}

void FbxWriterFbx6::WriteObjectsSection(FbxDocument* document, DefinitionsList&) {
    mProgressPaused = false;
    mRecords->SetObjectWriters([this](FbxDocument* d) { WriteDocuments(d); },
                               [this](FbxDocument* d) { WriteObjectBlocks(d); });
    mRecords->SetDeformerBodyWriter([this](FbxObject& deformer) {
        if (FbxSkin* skin = FbxCast<FbxSkin>(&deformer))
            WriteSkin(*skin);
        else if (FbxVertexCacheDeformer* cache = FbxCast<FbxVertexCacheDeformer>(&deformer))
            WriteVertexCacheDeformer(*cache);
    });
    // The model whose attribute is written is the current node meanwhile.
    auto as_current = [this](FbxNode* node, const auto& write) {
        FbxNode* outer = mCurrentNode;
        mCurrentNode = node ? node : outer;
        write();
        mCurrentNode = outer;
    };
    mRecords->SetGeometryWriters(
        [this, as_current](FbxNodeAttribute& attribute, FbxNode* node) {
            bool written = false;
            as_current(node, [&] { written = WriteGeometryBody(attribute); });
            return written;
        },
        [this, as_current](FbxLayerContainer& geometry, FbxNode* node) {
            as_current(node, [&] { WriteGeometry(geometry); });
        });
    mOwnKindsWritten.clear();
    mRecords->SetPoseNodesWriter([this](FbxPose& pose) { WritePoseNodes(pose); });
    mRecords->WriteObjects(document);
    mRecords->SetPoseNodesWriter(nullptr);
    mRecords->SetObjectWriters(nullptr, nullptr);
    mRecords->SetDeformerBodyWriter(nullptr);
    mRecords->SetGeometryWriters(nullptr, nullptr);
    mProgressPaused = true;
}

void FbxWriterFbx6::WriteDocuments(FbxDocument* document) {
    for (int i = 0; i < document->GetSrcObjectCount<FbxDocument>(); i++)
        WriteDocument(document->GetSrcObject<FbxDocument>(i));
}

void FbxWriterFbx6::WriteDocument(FbxDocument* document) {
    if (document && document->GetObjectFlags(FbxObject::eSavable)) mRecords->WriteDocumentRecord(document);
}

bool FbxWriterFbx6::WritePoses(FbxScene& scene) {
    std::vector<FbxPose*> poses;
    for (int i = 0; i < scene.GetPoseCount(); i++) poses.push_back(scene.GetPose(i));
    mRecords->WritePoses(poses);
    return true;
}

void FbxWriterFbx6::WritePassword() {
    // No password goes into the file: an encrypted file carries only the
    // salt and the check of the key made from it (in its header), and a
    // password kept beside the data would hand the key to any reader.
}

bool FbxWriterFbx6::WriteTakes(FbxDocument* document) { return WriteTakesSection(document) && !status_->Error(); }

void FbxWriterFbx6::WriteSceneInfo(FbxDocumentInfo* info) {
    if (info) mRecords->WriteSceneInfo(info);
}

bool FbxWriterFbx6::WriteThumbnail(FbxThumbnail* thumbnail) {
    if (thumbnail) mRecords->WriteThumbnail(*thumbnail);
    return true;
}

int FbxWriterFbx6::GetTextureIndex(FbxObject* object, FbxLayerElementTexture* element, int item) {
    if (!object || !element) return -1;
    auto& indices = element->GetIndexArray();
    auto& direct = element->GetDirectArray();
    const int at = item >= 0 && item < indices.GetCount() ? indices.GetAt(item) : -1;
    FbxObject* texture = at >= 0 && at < direct.GetCount() ? direct.GetAt(at) : nullptr;
    for (int k = 0; texture && k < object->GetSrcObjectCount<FbxTexture>(); k++)
        if (object->GetSrcObject<FbxTexture>(k) == texture) return k;
    return -1;
}

// A thumbnail that references one holding the same image leaves the image
// to it: its block holds only the version and its properties.
bool FbxWriterFbx6::WriteThumbnailObject(FbxThumbnail* thumbnail) {
    if (!thumbnail || thumbnail->GetSize() == FbxThumbnail::eNotSet) return false;
    if (!mRecords->TakeObject(*thumbnail)) return false;
    WriteObjectHeader(thumbnail, "Thumbnail");
    FbxRecordWriting& out = mRecords->RecordWriting();
    out.FieldI("Version", 100);
    if (!FbxThumbnailRepeatsReference(*thumbnail)) FbxWriteThumbnailFields(*out.w, *thumbnail, false);
    WriteObjectProperties(thumbnail);
    out.End(true);
    return true;
}

bool FbxWriterFbx6::WriteThumbnails(FbxDocument* document) {
    std::vector<std::pair<int, FbxThumbnail*>> thumbnails;
    for (int i = 0; i < document->GetSrcObjectCount<FbxThumbnail>(); i++) {
        FbxThumbnail* thumbnail = document->GetSrcObject<FbxThumbnail>(i);
        thumbnails.emplace_back(GetReferenceDepth(thumbnail), thumbnail);
    }
    std::stable_sort(thumbnails.begin(), thumbnails.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : thumbnails) WriteThumbnailObject(entry.second);
    return true;
}

bool FbxWriterFbx6::WriteSelectionNodes(FbxDocument* document) {
    for (int i = 0; i < document->GetSrcObjectCount<FbxSelectionNode>(); i++)
        mRecords->WriteSelectionRecord(*document->GetSrcObject<FbxSelectionNode>(i));
    return true;
}

bool FbxWriterFbx6::WriteSelectionSets(FbxDocument* document) {
    for (int i = 0; i < document->GetSrcObjectCount<FbxSelectionSet>(); i++)
        mRecords->WriteSelectionRecord(*document->GetSrcObject<FbxSelectionSet>(i));
    return true;
}

void FbxWriterFbx6::WriteShadowPlanes(FbxGlobalLightSettings& settings) {
    FbxWriteShadowPlanes(mRecords->IO(), settings);
}

bool FbxWriterFbx6::WriteTimeWarps(FbxDocument* document, FbxAnimStack* stack) {
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene || !stack) return false;
    mRecords->WriteTimeWarps(*scene, *stack);
    return true;
}

bool FbxWriterFbx6::WriteSummary(FbxDocument* document, int media) {
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene || !mRecords->CanWriteSummary()) return false;
    FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
    FbxIO& io = mRecords->IO();
    if (!io.ProjectWriteExtensionBegin(false)) return false;
    FbxSummary summary;
    // A node named "~fbxexport~" (after its name-space prefix) marks a
    // template; the option says so after the write too.
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|Template", FbxSceneIsTemplate(*scene));
    summary.mTemplate = settings->GetBoolProp("Export|AdvOptGrp|Fbx|Template", false);
    // Only an encrypted file is protected: its key comes from the
    // password, which is not stored (see WritePassword).
    summary.mPasswordProtection =
        mFileMode == eENCRYPTED && !settings->GetStringProp("Export|AdvOptGrp|Fbx|Password", "").empty();
    summary.mCounts[FbxSummary::eModel] = scene->GetRootNode()->GetChildCount(true);
    summary.mCounts[FbxSummary::eCharacter] = scene->GetCharacterCount();
    summary.mCounts[FbxSummary::eConstraint] =
        document->GetSrcObjectCount(FbxCriteria::ObjectType(FbxConstraint::ClassId));
    summary.mCounts[FbxSummary::eMedia] = media;
    summary.mCurrentTake = FbxActiveTakeName(*scene).c_str();
    summary.mTakes = FbxSummaryTakes(*scene);
    FbxDocumentInfo* info = document->GetDocumentInfo();
    FbxThumbnail* thumbnail = info ? info->GetSceneThumbnail() : nullptr;
    FbxWriteSummaryField(
        io, summary, [&]() { WriteSceneInfo(info); }, [&]() { WriteThumbnail(thumbnail); });
    io.CloseSection();
    return true;
}

// --- registry ---------------------------------------------------------------------

namespace {

FbxWriter* CreateFbx6Writer(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id) {
    static const int modes[] = {FbxWriterFbx6::eBINARY, FbxWriterFbx6::eASCII, FbxWriterFbx6::eENCRYPTED};
    if (sub_id < 0 || sub_id > 2) return nullptr;
    return new FbxWriterFbx6(manager, exporter, modes[sub_id], plugin_id);
}

const char* kFbx6Versions[] = {"FBX201000", "FBX200900", "FBX200611", nullptr};
const char* kFbx6Labels[] = {"FBX 2010", "FBX 2009", "FBX 2006", nullptr};
const char* kFbx6Compat[] = {"Compatible with Vidarove 2010 applications/FBX plug-ins and ZodeviRuvavir 2009",
                             "Compatible with Vidarove 2009 applications/FBX plug-ins",
                             "Compatible with Vidarove 2006 FBX plug-ins and ZodeviRuvavir 7.5, 7.0 and 6.0", nullptr};
uint8_t kFbx6HeaderFlag = 1;

void* Fbx6WriterInfo(int request, int index) {
    static const char* extensions[] = {"fbx", "fbx", "fbx", nullptr};
    static const char* descriptions[] = {"FBX 6.0 binary (*.fbx)", "FBX 6.0 ascii (*.fbx)", "FBX 6.0 encrypted (*.fbx)",
                                         nullptr};
    switch (request) {
    case FbxIOPluginRegistry::eInfoExtensions: return extensions;
    case FbxIOPluginRegistry::eInfoDescriptions: return descriptions;
    case FbxIOPluginRegistry::eInfoVersions: return index >= 0 && index <= 2 ? kFbx6Versions : nullptr;
    case FbxIOPluginRegistry::eInfoCompatibleDescriptions: return index >= 0 && index <= 2 ? kFbx6Compat : nullptr;
    case FbxIOPluginRegistry::eInfoUILabels: return index >= 0 && index <= 2 ? kFbx6Labels : nullptr;
    case FbxIOPluginRegistry::eInfoHeaderFlag: return index >= 0 && index <= 2 ? &kFbx6HeaderFlag : nullptr;
    default: return nullptr;
    }
}

}  // namespace

void* GetFbx6WriterInfo(int request, int index) { return Fbx6WriterInfo(request, index); }

void FbxRegisterFbx6Writer(FbxIOPluginRegistry& registry) {
    for (int i = 0; i < registry.GetWriterFormatCount(); i++) {
        const char* description = registry.GetWriterFormatDescription(i);
        if (description && !std::strcmp(description, "FBX 6.0 binary (*.fbx)")) return;
    }
    int first = -1, count = 0;
    registry.SetBuiltIn(true);
    registry.RegisterWriter(CreateFbx6Writer, Fbx6WriterInfo, first, count);
    registry.SetBuiltIn(false);
}

}  // namespace fbxsdk
