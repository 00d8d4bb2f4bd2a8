// The FBX 6 reader's "Model" records: the node, how it is shown, the
// attribute it holds in place (a mesh with its links and shapes, a camera
// with its view) and the property block the two share.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxmodelio.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxsectionreading.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

namespace {

// The first three values of a field, when it has them.
bool ReadTriple(FbxIO& io, const char* field, FbxDouble3& out) {
    if (!io.FieldReadBegin(field)) return false;
    const bool whole = io.FieldReadGetCount() >= 3;
    if (whole)
        for (int i = 0; i < 3; i++) out[i] = io.FieldReadD();
    io.FieldReadEnd();
    return whole;
}

bool IsProducerCamera(const char* name) {
    for (const char* camera : {"Producer Perspective", "Producer Top", "Producer Front", "Producer Back",
                               "Producer Right", "Producer Left", "Producer Bottom"})
        if (!std::strcmp(name, camera)) return true;
    return false;
}

std::string WithoutPrefix(const std::string& name) {
    const size_t at = name.find("::");
    return at == std::string::npos ? name : name.substr(at + 2);
}

}  // namespace

// A model record names its node; a model without a sub-type is a camera
// switcher when it is named so, else a node without an attribute.
bool FbxReaderFbx6::ReadModel(const ObjectRecord& record) {
    ObjectRecord model = record;
    if (model.sub_type.empty() && model.name == "Camera Switcher") model.sub_type = "CameraSwitcher";
    FbxNode* node = mSections->MakeModelNode(model);
    if (!node) return true;
    mNodeSet.Add(node->GetName(), node);
    KeepObject(record, node);
    mCameraViewRead = false;
    // Models older than version 232 get the inherit-type fix-up.
    node->mCorrectInheritType = mFbx->FieldReadI("Version", 100) < 232;
    ReadModelShading(*node);
    FbxReadModelCulling(*mFbx, *node);
    ReadModelTargetRotations(*node);
    // A name of no attribute leaves the node without one; a fault a strict
    // read stops at is said by the status.
    bool accept_attribute_properties = true;
    ReadModelNodeAttribute(*node, model, accept_attribute_properties);
    ReadModelProperties(*node, accept_attribute_properties);
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (auto* stereo = FbxCast<FbxCameraStereo>(attribute); stereo && mFbx->IsBinary())
        ReadStereoCameraPrecompContent(*stereo);
    // A producer camera's view is the one its fields give, whatever its
    // properties say (one without the fields keeps what they say).
    if (auto* camera = FbxCast<FbxCamera>(attribute); camera && mCameraViewRead && IsProducerCamera(node->GetName())) {
        if (!(camera->FindProperty("Position").Get<FbxDouble3>() == mCameraPosition)) {
            camera->FindProperty("Position").Set(mCameraPosition);
            camera->FindProperty("UpVector").Set(mCameraUpVector);
            camera->FindProperty("InterestPosition").Set(mCameraInterestPosition);
        }
    }
    return true;
}

bool FbxReaderFbx6::ReadModelShading(FbxNode& node) {
    FbxReadModelShading(*mFbx, node);
    return true;
}

bool FbxReaderFbx6::ReadModelTargetRotations(FbxNode& node) {
    for (const char* field : {"PostTargetRotation", "UpTargetRotation"}) {
        FbxDouble3 v(0, 0, 0);
        ReadTriple(*mFbx, field, v);
        const FbxVector4 rotation(v[0], v[1], v[2], 0);
        if (field[0] == 'P')
            node.SetPostTargetRotation(rotation);
        else
            node.SetUpTargetRotation(rotation);
    }
    return true;
}

// The attribute a model holds: one read before under the name the model
// gives it, else one made of the model's sub-type (an instance of the
// object its reference names). The attribute's properties in the model's
// block go to a new one only. False when the name is of no attribute.
bool FbxReaderFbx6::ReadModelNodeAttribute(FbxNode& node, const ObjectRecord& model, bool& accept_properties) {
    accept_properties = true;
    const std::string reference = mFbx->FieldReadC("NodeAttributeRefTo", "");
    const std::string full_name = mFbx->FieldReadC("NodeAttributeName", "");
    FbxObject* referenced = nullptr;
    if (full_name.empty()) {
        // Without a name the attribute is made unnamed.
    } else if (reference.empty()) {
        if (FbxObject* read = FindObject(full_name.c_str())) {
            accept_properties = false;
            auto* attribute = FbxCast<FbxNodeAttribute>(read);
            if (!attribute) return false;
            node.SetNodeAttribute(attribute);
            return true;
        }
    } else {
        referenced = mSections->ReferencedObject(reference.c_str());
    }
    bool ok = true;
    const std::string name = WithoutPrefix(full_name);
    FbxNodeAttribute* attribute = CreateNodeAttribute(model.sub_type, name, full_name, referenced, ok);
    if (!ok) return false;
    if (attribute)
        node.SetNodeAttribute(attribute);
    else
        accept_properties = false;
    return true;
}

bool FbxReaderFbx6::ReadModelProperties(FbxNode& node, bool accept_attribute_properties) {
    mSections->ReadModelProperties(node, accept_attribute_properties ? node.GetNodeAttribute() : nullptr);
    return true;
}

// An attribute of the type, read from the fields of the block being read;
// null for the types whose geometry has a record of its own, for a type of
// no attribute kind, and for one whose fields fail (discarded). `ok` is
// false for a fault a strict read stops at.
FbxNodeAttribute* FbxReaderFbx6::CreateNodeAttribute(const std::string& type, const std::string& name,
                                                     const std::string& full_name, FbxObject* referenced, bool& ok) {
    ok = true;
    static const char* const kAttributeTypes[] = {
        "LodGroup", "Null",  "Marker",   "OpticalMarker", "IKEffector",     "FKEffector",
        "Root",     "Limb",  "LimbNode", "Effector",      "Nurb",           "Patch",
        "Mesh",     "Light", "Camera",   "CameraStereo",  "CameraSwitcher", "Optical"};
    if (std::none_of(std::begin(kAttributeTypes), std::end(kAttributeTypes),
                     [&](const char* known) { return type == known; }))
        return nullptr;
    // An effector is a skeleton made as a limb node is.
    const bool effector = type == "Effector";
    FbxObject* object = mSections->MakeModelAttribute(effector ? "LimbNode" : type, name, referenced, ok);
    auto* attribute = FbxCast<FbxNodeAttribute>(object);
    if (ok && object && !attribute) mSections->DiscardObject(*object);
    if (!ok || !attribute) return nullptr;
    bool read = true;
    if (auto* skeleton = FbxCast<FbxSkeleton>(attribute)) {
        if (effector) skeleton->SetSkeletonType(FbxSkeleton::eEffector);
        ReadSkeletonFields(*skeleton);
    } else if (auto* null = FbxCast<FbxNull>(attribute)) {
        ReadNullFields(*null);
    } else if (auto* mesh = FbxCast<FbxMesh>(attribute))
        read = ReadMesh(*mesh);
    else if (auto* patch = FbxCast<FbxPatch>(attribute))
        read = ReadPatch(*patch);
    else if (auto* light = FbxCast<FbxLight>(attribute))
        FbxReadLightFields(*mFbx, *light);
    else if (auto* stereo = FbxCast<FbxCameraStereo>(attribute))
        read = ReadCameraStereo(*stereo);
    else if (auto* camera = FbxCast<FbxCamera>(attribute))
        read = ReadCamera(*camera);
    else if (auto* switcher = FbxCast<FbxCameraSwitcher>(attribute))
        mSections->ReadCameraSwitcher(*switcher);
    if (!read) {
        mSections->DiscardObject(*attribute);
        return nullptr;
    }
    if (!full_name.empty()) {
        mSections->RegisterObject(full_name, *attribute);
        mObjectMap.emplace(full_name, attribute);
    }
    return attribute;
}

namespace {

// The older "Properties" block of an attribute's record: its "Size", and
// with `color` a skeleton's "Color". False without the block.
bool ReadOlderAttributeProperties(FbxIO& io, FbxNodeAttribute& attribute, bool color) {
    if (!io.FieldReadBegin("Properties")) return false;
    if (io.FieldReadBlockBegin()) {
        if (FbxProperty size = attribute.FindProperty("Size"); size.IsValid() && io.FieldReadBegin("Size")) {
            size.Set(io.FieldReadD());
            io.FieldReadEnd();
        }
        auto* skeleton = FbxCast<FbxSkeleton>(&attribute);
        FbxDouble3 rgb(0, 0, 0);
        if (color && skeleton && ReadTriple(io, "Color", rgb))
            skeleton->SetLimbNodeColor(FbxColor(rgb[0], rgb[1], rgb[2], 1.0));
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
    return true;
}

}  // namespace

void FbxReadSkeletonLegacyFields(FbxIO& io, FbxSkeleton& skeleton) {
    switch (skeleton.GetSkeletonType()) {
    case FbxSkeleton::eRoot: ReadOlderAttributeProperties(io, skeleton, false); break;
    case FbxSkeleton::eLimb:
        if (io.FieldReadBegin("LimbLength")) {
            skeleton.LimbLength.Set(io.FieldReadD());
            io.FieldReadEnd();
        }
        ReadOlderAttributeProperties(io, skeleton, true);
        break;
    case FbxSkeleton::eLimbNode:
        if (!ReadOlderAttributeProperties(io, skeleton, true) && io.FieldReadBegin("Size")) {
            skeleton.Size.Set(io.FieldReadD() * 100.0);
            io.FieldReadEnd();
        }
        break;
    case FbxSkeleton::eEffector: break;
    }
}

void FbxReadNullLegacyFields(FbxIO& io, FbxNull& null) { ReadOlderAttributeProperties(io, null, false); }

void FbxReaderFbx6::ReadSkeletonFields(FbxSkeleton& skeleton) { FbxReadSkeletonLegacyFields(*mFbx, skeleton); }

// A null's size of the older "Properties" block.
void FbxReaderFbx6::ReadNullFields(FbxNull& null) { FbxReadNullLegacyFields(*mFbx, null); }

// The view fields beside the camera's properties, which are read after
// them; the view read is kept for a producer camera.
bool FbxReaderFbx6::ReadCamera(FbxCamera& camera) {
    (void)mFbx->FieldReadI("Version", 0);
    for (auto [field, property] :
         {std::pair{"Position", "Position"}, std::pair{"Up", "UpVector"}, std::pair{"LookAt", "InterestPosition"}}) {
        FbxDouble3 v;
        if (!ReadTriple(*mFbx, field, v)) continue;
        camera.FindProperty(property).Set(v);
        if (field[0] == 'P') mCameraViewRead = true;
    }
    mCameraPosition = camera.FindProperty("Position").Get<FbxDouble3>();
    mCameraUpVector = camera.FindProperty("UpVector").Get<FbxDouble3>();
    mCameraInterestPosition = camera.FindProperty("InterestPosition").Get<FbxDouble3>();
    camera.FindProperty("ShowInfoOnMoving").Set(mFbx->FieldReadI("ShowInfoOnMoving", 1) != 0);
    camera.FindProperty("ShowAudio").Set(mFbx->FieldReadI("ShowAudio", 0) != 0);
    FbxDouble3 audio(0, 1, 0);
    ReadTriple(*mFbx, "AudioColor", audio);
    camera.FindProperty("AudioColor").Set(audio);
    camera.FindProperty("OrthoZoom").Set(mFbx->FieldReadD("CameraOrthoZoom", 1.0));
    return true;
}

bool FbxReaderFbx6::ReadCameraStereo(FbxCameraStereo& stereo) {
    (void)stereo;
    (void)mFbx->FieldReadI("Version", 0);
    return true;
}

bool FbxReaderFbx6::ReadStereoCameraPrecompContent(FbxCameraStereo& stereo) {
    mSections->ReadStereoPrecompContent(stereo);
    return true;
}

// A mesh's fields, then its layers, inline skin links and blend-shape
// targets; false only when its polygons fail. A layer, link or shape that
// does not read is said and left out; the mesh stays.
bool FbxReaderFbx6::ReadMesh(FbxMesh& mesh) {
    (void)mFbx->FieldReadI("GeometryVersion", 0);
    ReadMeshSmoothness(mesh);
    ReadMeshVertices(mesh);
    if (!ReadMeshPolygonVertexIndex(mesh)) return false;
    // Edges past the corners are said and left out; the mesh reads on.
    ReadMeshEdges(mesh);
    ReadLayers(mesh);
    ReadLinks(mesh);
    ReadShapes(mesh);
    return true;
}

bool FbxReaderFbx6::ReadMeshSmoothness(FbxMesh& mesh) {
    mSections->ReadMeshSmoothness(mesh);
    return true;
}

bool FbxReaderFbx6::ReadMeshVertices(FbxMesh& mesh) { return mSections->ReadMeshVertices(mesh); }

// Indices past the control points fail a strict read; a relaxed one leaves
// them out rather than keep an index no point answers.
bool FbxReaderFbx6::ReadMeshPolygonVertexIndex(FbxMesh& mesh) { return mSections->ReadMeshPolygons(mesh); }

bool FbxReaderFbx6::ReadMeshEdges(FbxMesh& mesh) { return mSections->ReadMeshEdges(mesh); }

// A patch's fields and layers, in a "Model" record or a geometry record of
// its own (whose properties are the patch's, read after).
bool FbxReaderFbx6::ReadPatch(FbxPatch& patch) { return mSections->ReadPatchFields(patch); }

bool FbxReaderFbx6::ReadLayers(FbxLayerContainer& geometry) { return mSections->ReadLayers(geometry); }

// Each "Link" block is a cluster of one new skin of the geometry (unless it
// has one), unless the import options leave links out.
bool FbxReaderFbx6::ReadLinks(FbxGeometry& geometry) {
    if (!mImportFlags.links) return true;
    FbxSkin* skin = nullptr;
    const bool had_skin = geometry.GetDeformerCount(FbxDeformer::eSkin) > 0;
    FbxScene* scene = geometry.GetScene();
    return FbxEachBlock(*mFbx, "Link", [&](const std::string& link_name) {
        FbxCluster* cluster = scene ? FbxCluster::Create(scene, "") : FbxCluster::Create(&GetManager(), "");
        if (!ReadLink(*cluster, geometry, link_name)) {
            cluster->Destroy();
            return false;
        }
        if (!skin && !had_skin) {
            skin = scene ? FbxSkin::Create(scene, "") : FbxSkin::Create(&GetManager(), "");
            geometry.AddDeformer(skin);
        }
        if (skin) skin->AddCluster(cluster);
        return true;
    });
}

bool FbxReaderFbx6::ReadLink(FbxCluster& cluster, FbxGeometry& geometry, const std::string& link_name) {
    return mSections->ReadLink(cluster, geometry.GetControlPointsCount(), link_name);
}

}  // namespace fbxsdk
