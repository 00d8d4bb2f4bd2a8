// The FBX 6 writer's "Connections" section: one "Connect" record per link,
// its ends named by their prefixed names (and, for properties, by their
// hierarchical names), the root node named "Scene".
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

namespace {

bool Savable(const FbxObject* object) { return object && object->GetObjectFlags(FbxObject::eSavable); }

bool Savable(const FbxProperty& property) {
    return property.IsValid() && !property.GetFlag(FbxPropertyFlags::eNotSavable);
}

}  // namespace

std::string FbxWriterFbx6::GetConnectionName(const FbxObject* object) const {
    if (!object) return std::string();
    // The written document stands where the root does.
    if (mScene && object == mConnectionsDocument) return "Model::Scene";
    return mRecords->GetPrefixedName(*object);
}

bool FbxWriterFbx6::IsFileObject(const FbxObject* object) {
    if (!object) return false;
    if (object == mConnectionsDocument || (mScene && object == mScene->GetRootNode())) return true;
    // Only links between objects the file holds: one it does not write
    // would be a name no reader finds.
    return mRecords->IsWritten(object);
}

bool FbxWriterFbx6::IsConnectionEnd(const FbxObject* object) {
    return IsFileObject(object) || GetConnectionModel(object);
}

FbxNode* FbxWriterFbx6::GetConnectionModel(const FbxObject* object) {
    if (!IsNodeAttribute(object) || IsWrittenAsObject(object) || !Savable(object)) return nullptr;
    FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
    if (!settings->GetBoolProp("Export|AdvOptGrp|Fbx|Model", true)) return nullptr;
    return static_cast<const FbxNodeAttribute*>(object)->GetNode();
}

void FbxWriterFbx6::WriteConnectionRecord(const char* form, const FbxObject* source, const FbxObject* destination,
                                          const std::vector<std::string>& values) {
    FbxRecordWriting& rw = mRecords->RecordWriting();
    if (mFileMode == eASCII) {
        rw.io.WriteComment("");
        rw.io.WriteComment((" " + GetConnectionName(source) + ", " + GetConnectionName(destination)).c_str());
    }
    rw.Begin("Connect");
    rw.io.FieldWriteC(form);
    for (const std::string& value : values) rw.io.FieldWriteC(value.c_str());
    rw.io.FieldWriteEnd();
}

void FbxWriterFbx6::WriteConnectionsSection(FbxDocument* document) {
    FbxRecordWriting& rw = mRecords->RecordWriting();
    rw.io.WriteComment("");
    rw.io.WriteComment(" Object connections");
    rw.io.WriteComment(std::string(66, '-').c_str());
    rw.io.WriteComment("");
    rw.Begin("Connections");
    rw.Nest();
    mConnectionsDocument = document;
    FbxScene* scene = FbxCast<FbxScene>(document);
    FbxNode* root = scene ? scene->GetRootNode() : nullptr;
    const FbxString root_name = root ? root->GetName() : "";
    if (root) root->SetName("Scene");

    FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
    const bool characters = settings->GetBoolProp("Export|AdvOptGrp|Fbx|Character", true);
    const bool constraints = settings->GetBoolProp("Export|AdvOptGrp|Fbx|Constraint", true);
    // The document's objects in order; its sub-documents name the document
    // they are in.
    for (int i = 0; i < document->GetSrcObjectCount(); i++) {
        FbxObject* object = document->GetSrcObject(i);
        if (!object || object->Is<FbxControlSetPlug>() || object->Is<FbxConstraint>()) continue;
        if (FbxDocument* sub = FbxCast<FbxDocument>(object)) {
            if (IsFileObject(sub) && !IsMovedObject(sub)) WriteConnectionOO(sub, document);
            continue;
        }
        WriteObjectConnections(document, object);
    }
    if (scene && characters)
        for (int i = 0; i < scene->GetControlSetPlugCount(); i++)
            WriteObjectConnections(document, scene->GetControlSetPlug(i));
    if (scene && (characters || constraints))
        for (int i = 0; i < scene->GetSrcObjectCount<FbxConstraint>(); i++) {
            FbxConstraint* constraint = scene->GetSrcObject<FbxConstraint>(i);
            const bool character = constraint->GetConstraintType() == FbxConstraint::eCharacter;
            if (character ? characters : constraints) WriteObjectConnections(document, constraint);
        }
    if (root) root->SetName(root_name.Buffer());

    for (int i = 0; mMovedObjects && i < mMovedObjects->GetCount(); i++)
        WriteConnectionOD(document, mMovedObjects->GetObject(i), mMovedObjects->GetDocument(i));
    rw.End(true);
    mConnectionsDocument = nullptr;
}

bool FbxWriterFbx6::IsMovedObject(const FbxObject* object) const {
    for (int i = 0; mMovedObjects && i < mMovedObjects->GetCount(); i++)
        if (mMovedObjects->GetObject(i) == object) return true;
    return false;
}

void FbxWriterFbx6::WriteObjectConnections(FbxDocument* document, FbxObject* object) {
    if (!Savable(object) || !IsConnectionEnd(object)) return;
    for (int i = 0; i < object->GetSrcObjectCount(); i++) {
        FbxObject* source = object->GetSrcObject(i);
        if (!Savable(source)) continue;
        // A weighted map of a geometry written inside its model names the
        // model.
        if (FbxNode* model = GetConnectionModel(source); model && object->Is<FbxGeometryWeightedMap>()) {
            WriteConnectionOO(model, object);
            continue;
        }
        if (IsFileObject(source)) WriteConnectionOO(source, object);
    }
    // Poses keep their nodes in their own records.
    if (object->Is<FbxPose>()) return;
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
        if (!Savable(p)) continue;
        for (int i = 0; i < p.GetSrcPropertyCount(); i++) {
            const FbxProperty source = p.GetSrcProperty(i);
            if (Savable(source) && Savable(source.GetFbxObject()) && IsFileObject(source.GetFbxObject()))
                WriteConnectionPP(source, p);
        }
        for (int i = 0; i < p.GetSrcObjectCount(); i++) {
            FbxObject* source = p.GetSrcObject(i);
            if (Savable(source) && (source == document || IsFileObject(source))) WriteConnectionOP(document, source, p);
        }
    }
    for (int i = 0; i < object->RootProperty.GetSrcPropertyCount(); i++) {
        const FbxProperty source = object->RootProperty.GetSrcProperty(i);
        const FbxObject* owner = source.GetFbxObject();
        if (Savable(source) && owner != object && IsFileObject(owner)) WriteConnectionPO(source, object);
    }
}

bool FbxWriterFbx6::WriteConnectionOO(FbxObject* source, FbxObject* destination) {
    if (!source || !destination || source == destination) return false;
    if (IsNodeAttribute(source) && destination->Is<FbxNode>()) {
        auto* attribute = static_cast<FbxNodeAttribute*>(source);
        FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
        // The attribute sits in its model's block, but separate geometry and
        // the geometry of a node that shows a subdivision surface.
        if (attribute->GetNode() && !attribute->GetNode()->GetSubdiv() &&
            (!settings->GetBoolProp("Export|AdvOptGrp|Fbx|Model", true) || !IsSeparateGeometry(attribute)))
            return true;
    }
    if (FbxNode* model = GetConnectionModel(destination)) destination = model;
    if (source == destination) return false;
    WriteConnectionRecord("OO", source, destination, {GetConnectionName(source), GetConnectionName(destination)});
    return true;
}

bool FbxWriterFbx6::WriteConnectionPP(const FbxProperty& source, const FbxProperty& destination) {
    if (!source.IsValid() || !destination.IsValid()) return false;
    const FbxObject* from = source.GetFbxObject();
    const FbxObject* to = destination.GetFbxObject();
    if (FbxNode* model = GetConnectionModel(to)) to = model;
    WriteConnectionRecord("PP", from, to,
                          {GetConnectionName(from), source.GetHierarchicalName().Buffer(), GetConnectionName(to),
                           destination.GetHierarchicalName().Buffer()});
    return true;
}

bool FbxWriterFbx6::WriteConnectionPO(const FbxProperty& source, FbxObject* destination) {
    if (!source.IsValid() || !destination) return false;
    if (FbxNode* model = GetConnectionModel(destination)) destination = model;
    const FbxObject* from = source.GetFbxObject();
    WriteConnectionRecord(
        "PO", from, destination,
        {GetConnectionName(from), source.GetHierarchicalName().Buffer(), GetConnectionName(destination)});
    return true;
}

bool FbxWriterFbx6::WriteConnectionOP(FbxDocument* document, FbxObject* source, const FbxProperty& destination) {
    if (!source || !destination.IsValid()) return false;
    // The written document feeding a property is an "EP" record.
    const FbxObject* to = destination.GetFbxObject();
    if (FbxNode* model = GetConnectionModel(to)) to = model;
    WriteConnectionRecord(
        source == document ? "EP" : "OP", source, to,
        {GetConnectionName(source), GetConnectionName(to), destination.GetHierarchicalName().Buffer()});
    return true;
}

bool FbxWriterFbx6::WriteConnectionOD(FbxDocument* document, FbxObject* object, FbxDocument* owner) {
    if (!object || !owner) return false;
    if (owner == document || !IsFileObject(object)) return true;
    // An object moved in from a sub-document goes back to it.
    WriteConnectionRecord("OD", object, owner, {GetConnectionName(object), GetConnectionName(owner)});
    return true;
}

}  // namespace fbxsdk
