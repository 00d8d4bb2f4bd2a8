// The FBX 6 reader's "Objects" section: each record made into the object
// its type and sub-type call for and read by the reader of its kind.
#include <algorithm>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxsectionreading.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

bool FbxReaderFbx6::ReadObjects(FbxDocument& document, const std::vector<std::string>& definitions) {
    // The connections and what follows them take about a sixth more.
    if (mProgress) mProgress->SetTotal(mProgress->GetTotal() * 1.15f);
    PauseProgress(false);
    // Only the types the definitions list are read, in their order: a
    // record of a type they leave out is not visited.
    const std::vector<std::string>& types = definitions;
    // A record its reader refuses is left out and the walk goes on: the
    // fault stays in the status, which decides the read once it is over.
    // Only a cancelled import stops it.
    bool ok = true;
    if (mSections->BeginObjects()) {
        for (const std::string& name : types) {
            const char* type = name.c_str();
            const int n = mSections->ObjectCount(type);
            ObjectRecord record;
            bool valid = true;
            // An instance whose original comes later in the file waits for
            // a later walk over the type's records; once a walk reads none,
            // the last one reads the rest as they are.
            std::vector<bool> read((size_t)std::max(n, 0), false);
            int left = n;
            for (bool last = false; ok && left > 0;) {
                int walked = 0;
                for (int i = 0; ok && i < n && mSections->NextObject(type, record, valid); i++) {
                    const bool waits = !last && !record.reference_name.empty() && !record.referenced;
                    if (read[(size_t)i] || waits) {
                        mSections->PassObject();
                        continue;
                    }
                    read[(size_t)i] = true;
                    left--;
                    walked++;
                    if (valid && mSections->Wanted(record) && mSections->EnterObjectBlock()) {
                        ReadObject(document, record);
                        mSections->LeaveObjectBlock();
                    }
                    if (!mSections->EndObject(record)) ok = false;
                }
                if (!ok || left <= 0) break;
                if (walked == 0) {
                    if (last) break;
                    last = true;
                }
                mSections->RestartObjects();
            }
            if (!ok) break;
        }
        mSections->EndObjects();
    }
    for (const PendingPoseEntry& entry : mPendingPoseEntries)
        if (auto* node = FbxCast<FbxNode>(FindObject(entry.node.c_str())))
            entry.pose->Add(node, entry.matrix, entry.local, true);
    mPendingPoseEntries.clear();
    PauseProgress(true);
    return ok;
}

// An instance record reads into a copy of the object it names (or into
// that object itself when its content cannot be loaded); any other record
// makes a new object of its class. The class template of the definitions
// comes first.
FbxObject* FbxReaderFbx6::CreateOrCloneObject(const ObjectRecord& record) {
    return mSections->CreateOrCloneObject(record);
}

void FbxReaderFbx6::KeepObject(const ObjectRecord& record, FbxObject* object) {
    if (object) mObjectMap.emplace(record.full_name, object);
}

template <class T> bool FbxReaderFbx6::MakeAndRead(const ObjectRecord& record, bool (FbxReaderFbx6::*read)(T&)) {
    T* object = FbxCast<T>(CreateOrCloneObject(record));
    if (!object) return true;
    const bool ok = (this->*read)(*object);
    KeepObject(record, object);
    return ok;
}

// One record whose block is entered. A reader that clears the status
// leaves a fault said before the record standing.
bool FbxReaderFbx6::ReadObject(FbxDocument& document, const ObjectRecord& record) {
    const FbxStatus before = *status_;
    const bool in_scene = FbxCast<FbxScene>(&document) != nullptr;
    const std::string& type = record.type;
    bool ok = true, handled = true;
    if (type == "PluginParameters") {
        ok = mSections->ReadOtherRecord(record);
    } else if (type == "SceneInfo") {
        // Of the kind the record's sub-type names.
        ReadSceneInfo(record.sub_type.c_str());
    } else if (type == "GlobalSettings" && in_scene) {
        // The scene's own settings; in another document the record is an
        // object like any other.
        ReadGlobalSettings(static_cast<FbxScene&>(document).GetGlobalSettings());
    } else if (type == "Model") {
        ok = ReadModel(record);
    } else if (type == "NodeAttribute") {
        // A record of a type of no attribute kind makes nothing.
        bool made = true;
        FbxNodeAttribute* attribute =
            CreateNodeAttribute(record.sub_type, record.name, record.full_name, record.referenced, made);
        ok = made && (!attribute || ReadNodeAttribute(*attribute));
    } else if (type == "Geometry") {
        ok = ReadGeometry(record);
    } else if (type == "Material") {
        // A material whose name was read before is not read again.
        if (!mObjectMap.count(record.full_name)) ok = ReadSurfaceMaterial(record);
    } else if (type == "Texture") {
        ok = MakeAndRead(record, &FbxReaderFbx6::ReadFileTexture);
    } else if (type == "Thumbnail") {
        ok = MakeAndRead(record, &FbxReaderFbx6::ReadThumbnailObject);
    } else if (type == "Video") {
        ok = MakeAndRead(record, &FbxReaderFbx6::ReadVideo);
    } else {
        handled = false;
    }
    if (!handled && in_scene) ok = ReadObjectOfScene(record, handled);
    // Deformers and poses need a scene; the other kinds of one are plain
    // objects of their own class in any other document.
    if (!handled && !in_scene && (type == "Deformer" || type == "Pose")) handled = true;
    if (!handled && !in_scene &&
        (type == "Container" || type == "GenericNode" || type == "Constraint" || type == "ControlSetPlug" ||
         type == "Cache" || type == "GlobalSettings")) {
        handled = true;
        FbxObject* object = mSections->CreateGenericObject(record);
        if (object) ok = ReadProperties(*object);
        KeepObject(record, object);
    }
    if (!handled) {
        if (type == "Implementation" || type == "Document") {
            ok = MakeAndRead(record, &FbxReaderFbx6::ReadPlainObject);
        } else if (type == "BindingTable") {
            ok = MakeAndRead(record, &FbxReaderFbx6::ReadBindingTable);
        } else if (type == "BindingOperator") {
            ok = MakeAndRead(record, &FbxReaderFbx6::ReadBindingOperator);
        } else if (type == "SelectionNode") {
            ok = MakeAndRead(record, &FbxReaderFbx6::ReadSelectionNode);
        } else if (type == "Collection" && record.sub_type == "SelectionSet") {
            ok = MakeAndRead(record, &FbxReaderFbx6::ReadSelectionSet);
        } else if (type == "Collection") {
            // A collection of any other sub-type is a plain collection.
            ObjectRecord plain = record;
            plain.sub_type.clear();
            ok = MakeAndRead(plain, &FbxReaderFbx6::ReadPlainObject);
        } else if (type == "LayeredTexture") {
            ok = MakeAndRead(record, &FbxReaderFbx6::ReadLayeredTextureBlendModes);
        } else if (type == "AnimationStack" || type == "AnimationLayer") {
            ok = MakeAndRead(record, &FbxReaderFbx6::ReadProperties);
        } else {
            ok = mSections->ReadOtherRecord(record);
        }
    }
    if (status_->GetCode() == FbxStatus::eSuccess && before.GetCode() != FbxStatus::eSuccess) *status_ = before;
    return ok;
}

// The kinds only a scene holds.
bool FbxReaderFbx6::ReadObjectOfScene(const ObjectRecord& record, bool& handled) {
    const std::string& type = record.type;
    const std::string& sub = record.sub_type;
    handled = true;
    bool ok = true;
    if (type == "Deformer" && (sub == "Skin" || sub == "Cluster" || sub == "VertexCacheDeformer")) {
        FbxObject* object = CreateOrCloneObject(record);
        if (auto* skin = FbxCast<FbxSkin>(object))
            ok = ReadSkin(*skin);
        else if (auto* cluster = FbxCast<FbxCluster>(object))
            ok = ReadCluster(*cluster);
        else if (object)
            ok = ReadGenericNode(*object);
        KeepObject(record, object);
    } else if (type == "Deformer") {
        // Blend shapes and their channels, or an object of the class the
        // sub-type registers.
        ok = mSections->ReadOtherRecord(record);
    } else if (type == "Pose" && sub == "CharacterPose") {
        auto* pose = FbxCast<FbxCharacterPose>(CreateOrCloneObject(record));
        if (pose) ok = ReadCharacterPose(record, *pose);
    } else if (type == "Pose" && (sub == "BindPose" || sub == "RestPose")) {
        // Poses are found by their nodes, never by name.
        if (auto* pose = FbxCast<FbxPose>(CreateOrCloneObject(record)))
            ok = ReadPose(*pose, sub == "BindPose") && mSections->ReadObjectProperties(*pose);
    } else if (type == "Pose") {
        // No other kind of pose is read.
    } else if (type == "Container") {
        ok = MakeAndRead(record, &FbxReaderFbx6::ReadContainer);
    } else if (type == "GenericNode") {
        ok = MakeAndRead(record, &FbxReaderFbx6::ReadGenericNode);
    } else if (type == "Constraint") {
        // Characters are stored as constraints; the import options may
        // leave constraints out, which makes no object.
        FbxObject* object = CreateOrCloneObject(record);
        if (auto* character = FbxCast<FbxCharacter>(object)) {
            ReadCharacter(*character);
            if (mSections->Holds(record)) KeepObject(record, character);
        } else if (auto* constraint = FbxCast<FbxConstraint>(object)) {
            // One its block does not complete is left out.
            ok = ReadConstraint(*constraint);
            if (ok && mSections->Holds(record)) KeepObject(record, constraint);
        } else if (object) {
            ok = ReadProperties(*object);
            KeepObject(record, object);
        }
    } else if (type == "ControlSetPlug") {
        if (sub != "ControlSetPlug") return true;
        FbxObject* plug = CreateOrCloneObject(record);
        if (plug) ok = ReadProperties(*plug);
        if (plug && mSections->Holds(record)) KeepObject(record, plug);
    } else if (type == "Cache") {
        ok = MakeAndRead(record, &FbxReaderFbx6::ReadCache);
    } else {
        handled = false;
    }
    return ok;
}

// Each geometry record makes one object of its sub-type's class, read by
// that class's reader; one that fails is not kept. Other sub-types make an
// object of a class of their own.
bool FbxReaderFbx6::ReadGeometry(const ObjectRecord& record) {
    const std::string& sub = record.sub_type;
    // A NURBS record's grid makes its geometry.
    if (sub == "Nurb") return ReadNurbs(record);
    if (sub == "NurbsSurface") return ReadNurbsSurface(record);
    FbxObject* object = CreateOrCloneObject(record);
    if (!object) return true;
    bool ok = true;
    if (auto* mesh = FbxCast<FbxMesh>(object); mesh && sub == "Mesh")
        ok = ReadMesh(*mesh) && mSections->ReadObjectProperties(*mesh);
    else if (auto* subdiv = FbxCast<FbxSubDiv>(object); subdiv && sub == "Subdiv")
        ok = ReadSubdiv(*subdiv);
    else if (auto* patch = FbxCast<FbxPatch>(object); patch && sub == "Patch")
        ok = ReadPatch(*patch) && mSections->ReadObjectProperties(*patch);
    else if (auto* curve = FbxCast<FbxNurbsCurve>(object); curve && sub == "NurbsCurve")
        ok = ReadNurbsCurve(*curve);
    else if (auto* trim = FbxCast<FbxTrimNurbsSurface>(object); trim && sub == "TrimNurbsSurface")
        ok = ReadTrimNurbsSurface(*trim);
    else if (auto* boundary = FbxCast<FbxBoundary>(object); boundary && sub == "Boundary")
        ok = ReadBoundary(*boundary);
    else
        ok = mSections->ReadObjectBody(*object);
    // A geometry refused is left out; only a corrupted file stops the read.
    if (!ok) {
        mSections->DiscardObject(*object);
        return status_->GetCode() != FbxStatus::eInvalidFile;
    }
    KeepObject(record, object);
    return true;
}

bool FbxReaderFbx6::ReadNurbs(const ObjectRecord& record) { return mSections->ReadNurbsRecord(record); }
bool FbxReaderFbx6::ReadNurbsSurface(const ObjectRecord& record) { return mSections->ReadNurbsRecord(record); }

bool FbxReaderFbx6::ReadSurfaceMaterial(const ObjectRecord& record) {
    // The shading model picks the class; an instance record still reads
    // its own values.
    auto* material = FbxCast<FbxSurfaceMaterial>(CreateOrCloneObject(record));
    if (!material) return true;
    KeepObject(record, material);
    return mSections->ReadObjectBody(*material);
}

bool FbxReaderFbx6::ReadCharacterPose(const ObjectRecord& record, FbxCharacterPose& pose) {
    const bool ok = mSections->ReadObjectBody(pose);
    // A pose without its pose scene is left out.
    if (mSections->Holds(record)) KeepObject(record, &pose);
    return ok;
}

bool FbxReaderFbx6::ReadConstraint(FbxConstraint& constraint) {
    if (mSections->ReadObjectBody(constraint)) return true;
    mSections->DiscardObject(constraint);
    return false;
}

// An attribute record's properties, once its fields are read; a stereo
// camera's precomputed file after them.
bool FbxReaderFbx6::ReadNodeAttribute(FbxNodeAttribute& attribute) {
    const bool ok = mSections->ReadObjectProperties(attribute);
    if (auto* stereo = FbxCast<FbxCameraStereo>(&attribute)) ReadStereoCameraPrecompContent(*stereo);
    return ok;
}

// The kinds whose whole block the shared body reader takes: their fields
// first (geometry arrays, links, pose nodes, media), then their properties.
bool FbxReaderFbx6::ReadSubdiv(FbxSubDiv& subdiv) { return mSections->ReadObjectBody(subdiv); }
bool FbxReaderFbx6::ReadNurbsCurve(FbxNurbsCurve& curve) { return mSections->ReadObjectBody(curve); }
bool FbxReaderFbx6::ReadTrimNurbsSurface(FbxTrimNurbsSurface& surface) { return mSections->ReadObjectBody(surface); }
bool FbxReaderFbx6::ReadBoundary(FbxBoundary& boundary) { return mSections->ReadObjectBody(boundary); }
bool FbxReaderFbx6::ReadFileTexture(FbxFileTexture& texture) {
    // The media the texture shows (which cameras and lights name) came
    // with its file names when it was made.
    const bool ok = mSections->ReadObjectBody(texture);
    FindTextureBesideTheFile(texture);
    return ok;
}
bool FbxReaderFbx6::ReadThumbnailObject(FbxThumbnail& thumbnail) { return mSections->ReadObjectBody(thumbnail); }
bool FbxReaderFbx6::ReadVideo(FbxVideo& video) { return mSections->ReadObjectBody(video); }
bool FbxReaderFbx6::ReadSkin(FbxSkin& skin) { return mSections->ReadObjectBody(skin); }
bool FbxReaderFbx6::ReadCluster(FbxCluster& cluster) { return mSections->ReadObjectBody(cluster); }
bool FbxReaderFbx6::ReadContainer(FbxContainer& container) { return mSections->ReadObjectBody(container); }
bool FbxReaderFbx6::ReadGenericNode(FbxObject& node) { return mSections->ReadObjectBody(node); }
bool FbxReaderFbx6::ReadCache(FbxCache& cache) { return mSections->ReadObjectBody(cache); }
bool FbxReaderFbx6::ReadPlainObject(FbxObject& object) { return mSections->ReadObjectBody(object); }
bool FbxReaderFbx6::ReadBindingTable(FbxBindingTable& table) { return mSections->ReadObjectBody(table); }
bool FbxReaderFbx6::ReadBindingOperator(FbxBindingOperator& op) { return mSections->ReadObjectBody(op); }
bool FbxReaderFbx6::ReadSelectionNode(FbxSelectionNode& selection) { return mSections->ReadObjectBody(selection); }
bool FbxReaderFbx6::ReadSelectionSet(FbxSelectionSet& set) { return mSections->ReadObjectBody(set); }
bool FbxReaderFbx6::ReadLayeredTextureBlendModes(FbxLayeredTexture& texture) {
    return mSections->ReadObjectBody(texture);
}
bool FbxReaderFbx6::ReadProperties(FbxObject& object) { return mSections->ReadObjectBody(object); }

// The "PoseNode" entries "NbPoseNodes" counts, each a node read before (by
// the name the file gives it) and its matrix (the identity without one);
// only a rest pose's entries may be local. An entry naming no node of the
// file is dropped; the pose is kept whatever its entries.
bool FbxReaderFbx6::ReadPose(FbxPose& pose, bool is_bind_pose) {
    pose.SetIsBindPose(is_bind_pose);
    const int n = mFbx->FieldReadI("NbPoseNodes", 0);
    for (int i = 0; i < n; i++) {
        if (!mFbx->FieldReadBegin("PoseNode")) continue;
        if (mFbx->FieldReadBlockBegin()) {
            const char* name = mFbx->FieldReadC("Node", "");
            const std::string node_name = name ? name : "";
            FbxAMatrix matrix;
            std::vector<double> values;
            if (FbxReadFieldDoubles(*mFbx, "Matrix", values)) {
                values.resize(16, 0.0);
                for (int k = 0; k < 16; k++) matrix.mData[k / 4][k % 4] = values[(size_t)k];
            }
            const bool local = !is_bind_pose && mFbx->FieldReadI("Local", 0) != 0;
            // A node whose record comes later is looked for once every
            // record is read.
            if (auto* node = FbxCast<FbxNode>(FindObject(node_name.c_str())))
                pose.Add(node, matrix, local, true);
            else
                mPendingPoseEntries.push_back({&pose, node_name, matrix, local});
            mFbx->FieldReadBlockEnd();
        }
        mFbx->FieldReadEnd();
    }
    return true;
}

}  // namespace fbxsdk
