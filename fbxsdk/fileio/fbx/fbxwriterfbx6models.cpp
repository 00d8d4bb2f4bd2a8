// The FBX 6 writer's models and node attributes: a node's "Model" block
// with the attribute it holds written inside it, the attributes that are
// blocks of their own, and the small attribute bodies (null, marker,
// light, camera, stereo camera, camera switcher, boundary).
#include <algorithm>
#include <system_error>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxgeometryrecords.h"
#include "fbxsdk/fileio/fbx/fbxmodelio.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/scene/geometry/fbxsubdiv.h"

namespace fbxsdk {

namespace {

// Three doubles as the values of one field.
void FieldTriple(FbxRecordWriting& r, const char* name, const FbxDouble3& v) {
    r.Begin(name);
    for (int k = 0; k < 3; k++) r.w->ValueD(v[k]);
    r.End(false);
}

// A camera property's value, or the fallback when the camera lacks it.
template <class T> T CameraValue(const FbxCamera& camera, const char* name, T fallback) {
    const FbxProperty p = camera.FindProperty(name);
    return p.IsValid() ? p.Get<T>() : fallback;
}

// The type flags an object is written with: a node's are those of the
// attribute it shows, and an attribute of a kind without flags of its own
// is known by the kind's name.
FbxStringList TypeFlagsOf(const FbxObject& object) {
    FbxStringList flags = object.GetTypeFlags();
    const FbxNode* node = FbxCast<FbxNode>(&object);
    const FbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : FbxCast<FbxNodeAttribute>(&object);
    if (flags.GetCount() > 0 || !attribute) return flags;
    flags = attribute->GetTypeFlags();
    if (flags.GetCount() > 0) return flags;
    switch (attribute->GetAttributeType()) {
    case FbxNodeAttribute::eNull: flags.Add("Null"); break;
    case FbxNodeAttribute::eMarker: flags.Add("Marker"); break;
    case FbxNodeAttribute::eSkeleton: flags.Add("Skeleton"); break;
    default: break;
    }
    return flags;
}

// The nodes as models, in the document's order (the reader takes an
// instance's original from anywhere in the section); true when every one
// was written.
template <class Write> bool WriteModels(std::vector<FbxNode*>& nodes, Write&& write) {
    bool ok = true;
    for (FbxNode* node : nodes) ok = write(*node) && ok;
    return ok;
}

}  // namespace

// --- models ----------------------------------------------------------------------

bool FbxWriterFbx6::WriteSceneModels(FbxScene& scene, bool include_root) {
    std::vector<FbxNode*> nodes;
    for (int i = 0; i < scene.GetSrcObjectCount<FbxNode>(); i++) {
        FbxNode* node = scene.GetSrcObject<FbxNode>(i);
        if (include_root || node != scene.GetRootNode()) nodes.push_back(node);
    }
    return WriteModels(nodes, [this](FbxNode& node) { return WriteModel(node); });
}

bool FbxWriterFbx6::WriteDocumentModels(FbxDocument* document) {
    if (!document) return false;
    std::vector<FbxNode*> nodes;
    for (int i = 0; i < document->GetSrcObjectCount<FbxNode>(); i++)
        nodes.push_back(document->GetSrcObject<FbxNode>(i));
    return WriteModels(nodes, [this](FbxNode& node) { return WriteModel(node); });
}

bool FbxWriterFbx6::WriteModel(FbxNode& node) {
    if (!node.GetObjectFlags(FbxObject::eSavable)) return true;
    // The root node of the written scene is taken as it is asked for; any
    // other node once, as the objects section takes its objects.
    const bool root = mScene && &node == mScene->GetRootNode();
    if (!(root ? mRecords->MarkWritten(node) : mRecords->TakeObject(node))) return !mRecords->Cancelled();
    WriteModelHeader(node);
    WriteModelBody(node);
    WriteModelEnd();
    return true;
}

// A model's sub-type is the node's type name: the kind of its attribute
// ("Mesh", "LimbNode"), "Null" without one.
void FbxWriterFbx6::WriteModelHeader(FbxNode& node) {
    const char* kind = node.GetTypeName();
    mRecords->WriteObjectHeader(node, "Model", kind ? kind : "");
}

void FbxWriterFbx6::WriteModelBody(FbxNode& node) {
    WriteModelVersion();
    WriteModelProperties(node);
    WriteModelTakeFlags();
    WriteModelShading(node);
    WriteModelCulling(node);
    FbxNodeAttribute* attribute = node.GetNodeAttribute();
    if (!attribute || IsSeparateGeometry(attribute)) return;
    // The layer writers find the model through the current node.
    mCurrentNode = &node;
    WriteNodeAttribute(attribute);
    mCurrentNode = nullptr;
}

void FbxWriterFbx6::WriteModelVersion() { mRecords->RecordWriting().FieldI("Version", 232); }

// The properties take the node's pivots and limits first: pivots given
// through the node's setters live in its pivot sets only until then.
void FbxWriterFbx6::WriteModelProperties(FbxNode& node) {
    FbxModelPropertiesFromPivotsAndLimits(node);
    WriteObjectProperties(&node);
}

void FbxWriterFbx6::WriteModelTakeFlags() {
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.Nest();
    r.io.FieldWriteB("MultiLayer", false);
    r.FieldI("MultiTake", 0);
}

void FbxWriterFbx6::WriteModelShading(FbxNode& node) {
    // Hard shading has no letter.
    static const char kLetters[] = {0, 'W', 'F', 'Y', 'T', 'U'};
    const int mode = (int)node.GetShadingMode();
    if (mode >= 1 && mode <= 5) mRecords->RecordWriting().FieldCh("Shading", kLetters[mode]);
}

void FbxWriterFbx6::WriteModelCulling(FbxNode& node) {
    const char* culling = node.mCullingType == FbxNode::eCullingOnCCW  ? "CullingOnCCW"
                          : node.mCullingType == FbxNode::eCullingOnCW ? "CullingOnCW"
                                                                       : "CullingOff";
    mRecords->RecordWriting().FieldS("Culling", culling);
}

void FbxWriterFbx6::WriteModelEnd() { mRecords->RecordWriting().End(true); }

// --- node attributes ---------------------------------------------------------------

bool FbxWriterFbx6::WriteNodeAttribute(FbxNodeAttribute* attribute) {
    if (!attribute) {
        WriteNull(nullptr);
        return true;
    }
    if (!attribute->GetObjectFlags(FbxObject::eSavable)) return true;
    // Content loaded for the write goes again afterwards; content the
    // scene holds loaded stays.
    const bool loaded_here = !attribute->ContentIsLoaded() && attribute->ContentLoad() == 1;
    FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
    const bool models = settings->GetBoolProp("Export|AdvOptGrp|Fbx|Model", true);
    const int type = attribute->GetAttributeType();
    // Without the attribute bodies only the simple kinds keep theirs; the
    // others are written as nulls without a name.
    const bool kept = models || type == FbxNodeAttribute::eNull || type == FbxNodeAttribute::eMarker ||
                      type == FbxNodeAttribute::eSkeleton || type == FbxNodeAttribute::eCamera ||
                      type == FbxNodeAttribute::eLight || type == FbxNodeAttribute::eLODGroup;
    bool named = true;
    if (!kept) {
        WriteNull(nullptr);
        named = false;
    } else {
        switch (type) {
        case FbxNodeAttribute::eNull: WriteNull(attribute); break;
        case FbxNodeAttribute::eMarker:
            if (FbxNode* node = attribute->GetNode()) WriteMarker(node);
            break;
        case FbxNodeAttribute::eSkeleton: WriteSkeleton(*FbxCast<FbxSkeleton>(attribute)); break;
        case FbxNodeAttribute::eMesh:
        case FbxNodeAttribute::eNurbs:
        case FbxNodeAttribute::ePatch:
        case FbxNodeAttribute::eNurbsCurve:
        case FbxNodeAttribute::eNurbsSurface: {
            WriteGeometryBody(*attribute);
            break;
        }
        case FbxNodeAttribute::eCamera: WriteCamera(*FbxCast<FbxCamera>(attribute)); break;
        case FbxNodeAttribute::eCameraStereo: WriteCameraStereo(*FbxCast<FbxCameraStereo>(attribute)); break;
        case FbxNodeAttribute::eCameraSwitcher: WriteCameraSwitcher(*FbxCast<FbxCameraSwitcher>(attribute)); break;
        case FbxNodeAttribute::eLight: WriteLight(*FbxCast<FbxLight>(attribute)); break;
        case FbxNodeAttribute::eTrimNurbsSurface:
            WriteTrimNurbsSurface(*FbxCast<FbxTrimNurbsSurface>(attribute));
            break;
        case FbxNodeAttribute::eBoundary: WriteBoundary(*FbxCast<FbxBoundary>(attribute)); break;
        case FbxNodeAttribute::eSubDiv: WriteSubdiv(*FbxCast<FbxSubDiv>(attribute)); break;
        case FbxNodeAttribute::eShape:
        case FbxNodeAttribute::eLODGroup: break;
        // Optical set-ups and kinds of no FBX 6 meaning: not even a name.
        default: named = false; break;
        }
    }
    if (named) {
        FbxRecordWriting& r = mRecords->RecordWriting();
        r.FieldS("NodeAttributeName", mRecords->GetPrefixedName(*attribute).c_str());
        if (const char* reference = mRecords->GetReferenceName(attribute->GetReferenceTo()))
            r.FieldS("NodeAttributeRefTo", reference);
    }
    if (loaded_here && type != FbxNodeAttribute::eShape) attribute->ContentUnload();
    return true;
}

void FbxWriterFbx6::WriteNodeAttributes(FbxDocument* document) {
    if (!document) return;
    std::vector<FbxNodeAttribute*> attributes;
    for (int i = 0; i < document->GetSrcObjectCount<FbxNodeAttribute>(); i++) {
        FbxNodeAttribute* attribute = document->GetSrcObject<FbxNodeAttribute>(i);
        if (IsWrittenAsObject(attribute)) attributes.push_back(attribute);
    }
    FbxRecordWriting& r = mRecords->RecordWriting();
    for (FbxNodeAttribute* attribute : attributes) {
        if (!mRecords->TakeObject(*attribute)) continue;
        WriteObjectHeader(attribute, attribute->Is<FbxGeometryBase>() ? "Geometry" : "NodeAttribute");
        WriteObjectProperties(attribute);
        WriteNodeAttribute(attribute);
        r.End(true);
    }
}

// --- attribute bodies ----------------------------------------------------------------

void FbxWriterFbx6::WriteTypeFlags(FbxObject* object) {
    if (!object) return;
    const FbxStringList flags = TypeFlagsOf(*object);
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.Begin("TypeFlags");
    for (int i = 0; i < flags.GetCount(); i++) r.w->ValueS(flags.GetStringAt(i).Buffer());
    r.End(false);
}

void FbxWriterFbx6::WriteNull(FbxNodeAttribute* attribute) {
    if (attribute) {
        WriteTypeFlags(attribute);
        return;
    }
    mRecords->RecordWriting().FieldS("TypeFlags", "Null");
}

void FbxWriterFbx6::WriteMarker(FbxNode* node) { WriteTypeFlags(node); }

void FbxWriterFbx6::WriteLight(FbxLight&) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.FieldS("TypeFlags", "Light");
    r.FieldI("GeometryVersion", 124);
}

bool FbxWriterFbx6::WriteCamera(FbxCamera& camera) {
    FbxNode* node = camera.GetNode();
    if (!node) return true;
    WriteTypeFlags(node);
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.FieldI("GeometryVersion", 124);
    FieldTriple(r, "Position", CameraValue(camera, "Position", FbxDouble3(0, 0, 0)));
    FieldTriple(r, "Up", CameraValue(camera, "UpVector", FbxDouble3(0, 1, 0)));
    FieldTriple(r, "LookAt", CameraValue(camera, "InterestPosition", FbxDouble3(0, 0, 0)));
    r.Nest();
    r.io.FieldWriteB("ShowInfoOnMoving", CameraValue(camera, "ShowInfoOnMoving", true));
    r.io.FieldWriteB("ShowAudio", CameraValue(camera, "ShowAudio", false));
    FieldTriple(r, "AudioColor", CameraValue(camera, "AudioColor", FbxDouble3(0, 1, 0)));
    r.FieldD("CameraOrthoZoom", CameraValue(camera, "OrthoZoom", 1.0));
    return true;
}

bool FbxWriterFbx6::WriteCameraStereo(FbxCameraStereo& stereo) {
    FbxNode* node = stereo.GetNode();
    if (!node) return true;
    WriteTypeFlags(node);
    mRecords->RecordWriting().FieldI("Version", 100);
    FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
    if (mFileMode != eASCII && settings->GetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", false)) {
        // The precomputed file under its own name, else its relative one.
        mRecords->WriteEmbeddedFile(stereo, stereo.PrecompFileName.Get().Buffer(),
                                    stereo.RelativePrecompFileName.Get().Buffer(), "PrecompFileContent");
    }
    if (FbxCamera* left = stereo.GetLeftCamera()) WriteCamera(*left);
    if (FbxCamera* right = stereo.GetRightCamera()) WriteCamera(*right);
    return true;
}

bool FbxWriterFbx6::WriteCameraSwitcher(FbxCameraSwitcher& switcher) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.FieldI("Version", 101);
    r.FieldS("Name", "Model::Camera Switcher");
    r.FieldI("CameraId", switcher.GetCameraIndex());
    r.FieldI("CameraName", 100);
    r.Begin("CameraIndexName");
    for (int i = 0; i < switcher.GetCameraNameCount(); i++) r.w->ValueS(switcher.GetCameraName(i));
    r.End(false);
    return true;
}

bool FbxWriterFbx6::WriteBoundary(FbxBoundary& boundary) {
    if (boundary.GetCurveCount() <= 0) return false;
    WriteGeometry(boundary);
    FbxWriteBoundaryFields(*mRecords->RecordWriting().w);
    // The boundary's properties close its fields (its outer-boundary flag
    // among them).
    WriteObjectProperties(&boundary);
    return true;
}

}  // namespace fbxsdk
