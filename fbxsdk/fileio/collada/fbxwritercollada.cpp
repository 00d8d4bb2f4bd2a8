#include "fbxsdk/fileio/collada/fbxwritercollada.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/collada/fbxcolladaanimation.h"
#include "fbxsdk/fileio/collada/fbxcolladautils.h"
#include "fbxsdk/fileio/fbxformatplugin.h"
#include "fbxsdk/fileio/fbxlocale.h"
#include "fbxsdk/fileio/fbxrenaming.h"
#include "fbxsdk/fileio/fbxwritescenecopy.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxcamera.h"
#include "fbxsdk/scene/fbxdisplaylayer.h"
#include "fbxsdk/scene/shading/fbxbindingtable.h"
#include "fbxsdk/scene/fbxlight.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"
#include "fbxsdk/utils/fbxgeometryconverter.h"
#include "fbxsdk/utils/fbxpathutils.h"
#include "fbxsdk/utils/fbxusernotification.h"

namespace fbxsdk {

namespace {
const char* kNamespace = "http://www.collada.org/2005/11/COLLADASchema";

bool IsNotZero(double x) { return std::fabs(x) >= 1e-6; }
bool IsNotZeroVector(const FbxVector4& v) { return IsNotZero(v[0]) || IsNotZero(v[1]) || IsNotZero(v[2]); }
bool DiffersFromValue(const FbxVector4& v, double c) {
    return IsNotZero(v[0] - c) || IsNotZero(v[1] - c) || IsNotZero(v[2] - c);
}
FbxVector4 V(const FbxDouble3& d) { return FbxVector4(d[0], d[1], d[2]); }
std::string Text3(const FbxVector4& v) { return ColladaVector4ToText(v, 3); }
}  // namespace

void FbxWriterCollada::Error(const std::string& m) {
    messages.push_back("ERROR: " + m);
    FbxNotifyFileIO(manager, FbxString(messages.back().c_str()));
}

void FbxWriterCollada::Warning(const std::string& m) {
    messages.push_back("Warning: " + m);
    FbxNotifyFileIO(manager, FbxString(messages.back().c_str()));
}

xmlNode* FbxWriterCollada::Library(xmlNode*& library, const char* name) {
    if (!library) library = xmlNewNode(nullptr, (const xmlChar*)name);
    return library;
}

std::string FbxWriterCollada::Name(const FbxObject* object) {
    auto it = encoded.find(object);
    if (it == encoded.end()) it = encoded.emplace(object, renaming.EncodeName(object->GetName())).first;
    return it->second;
}

std::string FbxWriterCollada::NodeId(FbxNode* node) {
    FbxProperty p = node->FindProperty("COLLADA_ID");
    if (p.IsValid()) {
        const FbxString id = p.Get<FbxString>();
        if (!id.IsEmpty()) return id.Buffer();
    }
    return Name(node);
}

// ---- document ------------------------------------------------------
bool FbxWriterCollada::WriteScene(FbxScene* s) {
    FbxIOSettings* settings = GetIOSettings();
    if (settings) {
        triangulate = settings->GetBoolProp("Export|AdvOptGrp|Collada|Triangulate", true);
        single_matrix = settings->GetBoolProp("Export|AdvOptGrp|Collada|SingleMatrix", true);
        const double rate = settings->GetDoubleProp("Export|AdvOptGrp|Collada|FrameRate", 30.0);
        if (rate > 0) sampling_period = 1.0 / rate;
    }
    ok = PreprocessScene(*s);
    if (!ok) return false;
    root = xmlNewNode(nullptr, (const xmlChar*)"COLLADA");
    ColladaAddAttribute(root, "xmlns", kNamespace);
    ColladaAddAttribute(root, "version", "1.4.1");
    FbxNumericLocaleC locale;
    xmlNode* asset = ExportAsset();
    xmlNode* scene_element = ExportVisualScene();
    if (ok) ExportAnimations(scene->GetRootNode());
    InsertLibraries(asset);
    xmlAddChild(root, scene_element);
    images = materials = effects = geometries = controllers = animations = lights = cameras = visual_scenes = nullptr;
    xmlDoc* doc = xmlNewDoc((const xmlChar*)"1.0");
    xmlDocSetRootElement(doc, root);
    root = nullptr;
    bool saved = true;
    if (ok && saved && xmlSaveFormatFileEnc(StageOutput(path).c_str(), doc, "utf-8", 1) < 0) {
        status.SetCode(FbxStatus::eFailure, "out of disk space");
        saved = false;
    }
    xmlFreeDoc(doc);
    return ok && saved && !status.Error();
}

// The names, the pivots, the textures, the animation stack and the scene's
// own name the document is written with. Write runs it on its own copy of
// the scene: the pivots and textures it moves are the copy's.
bool FbxWriterCollada::PreprocessScene(FbxScene& s) {
    scene = &s;
    // Names are given in the scene's order: the first object of a name
    // keeps it. The scene's objects keep their own names.
    renaming.EncodeSceneNames(scene, encoded);
    PrepareNodePivots(scene->GetRootNode());
    // One matrix per node: offsets, pivots and pre- and post-rotations are
    // baked into the plain transforms (and their animation, sampled at the
    // export rate), so that the matrix is the node's whole local transform.
    if (single_matrix)
        scene->GetRootNode()->ResetPivotSetAndConvertAnimation(sampling_period > 0 ? 1.0 / sampling_period : 30.0,
                                                               false, true, false);
    FbxMoveTexturesToLayerElements(*scene);
    PickAnimation();
    if (FbxString(scene->GetName()).IsEmpty()) scene->SetName(SceneNameFromFile().c_str());
    return true;
}

// The write changed only its copy of the scene, so nothing is moved back.
bool FbxWriterCollada::PostprocessScene(FbxScene&) { return false; }

// FBX lights shine down -Y and FBX cameras look down +X, Collada's both
// down -Z: a quarter turn more in the post-rotation turns one into the
// other.
void FbxWriterCollada::PrepareNodePivots(FbxNode* root) {
    std::vector<FbxNode*> pending{root};
    while (!pending.empty()) {
        FbxNode* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        node->SetPivotState(FbxNode::eSourcePivot, FbxNode::ePivotActive);
        node->SetPivotState(FbxNode::eDestinationPivot, FbxNode::ePivotActive);
        FbxVector4 post = node->GetPostRotation(FbxNode::eSourcePivot);
        if (FbxLight* light = FbxCast<FbxLight>(node->GetNodeAttribute())) {
            const int type = light->LightType.Get();
            if (type == FbxLight::eSpot || type == FbxLight::eDirectional) {
                post[0] += 90;
                node->SetPostRotation(FbxNode::eSourcePivot, post);
            }
        } else if (FbxCast<FbxCamera>(node->GetNodeAttribute())) {
            post[1] += 90;
            node->SetPostRotation(FbxNode::eSourcePivot, post);
        }
        for (int i = node->GetChildCount() - 1; i >= 0; i--) pending.push_back(node->GetChild(i));
    }
}

// The stack the scene names active, else its first; a scene without any gets an empty "dummy" stack, so that every
// animation query has a layer to look at.
void FbxWriterCollada::PickAnimation() {
    FbxString active;
    FbxProperty p = scene->FindProperty("ActiveAnimStackName");
    if (p.IsValid()) p.Get(&active, eFbxString);
    FbxAnimStack* stack = nullptr;
    for (int i = 0; !active.IsEmpty() && !stack && i < scene->GetSrcObjectCount<FbxAnimStack>(); i++)
        if (active == scene->GetSrcObject<FbxAnimStack>(i)->GetName()) stack = scene->GetSrcObject<FbxAnimStack>(i);
    if (!stack && scene->GetSrcObjectCount<FbxAnimStack>() > 0) stack = scene->GetSrcObject<FbxAnimStack>(0);
    if (!stack) {
        stack = FbxAnimStack::Create(scene, "dummy");
        FbxAnimLayer::Create(stack, "dummyL");
    }
    anim_stack = stack;
    layer = stack->GetLayerCount() > 0 ? stack->GetLayer(0) : nullptr;
}

// An unnamed scene is named after the file it came from, else "dummy".
std::string FbxWriterCollada::SceneNameFromFile() {
    FbxDocumentInfo* info = scene->GetDocumentInfo();
    const FbxString file = info ? info->Original_FileName.Get() : FbxString();
    if (file.IsEmpty()) return "dummy";
    const FbxString name = FbxPathUtils::GetFileName(file.Buffer(), false);
    return name.IsEmpty() ? file.Buffer() : name.Buffer();
}

xmlNode* FbxWriterCollada::ExportAsset() {
    xmlNode* asset = xmlNewChild(root, nullptr, (const xmlChar*)"asset", nullptr);
    FbxDocumentInfo* info = scene->GetDocumentInfo();
    xmlNode* contributor = ColladaAddChildElement(asset, "contributor");
    if (info) {
        ColladaAddChildElement(contributor, "author", info->Author.Get().Buffer());
        ColladaAddChildElement(contributor, "authoring_tool", "FBX COLLADA exporter");
        ColladaAddChildElement(contributor, "comments", info->Comment.Get().Buffer());
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char when[64];
    std::snprintf(when, sizeof when, "%d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    ColladaAddChildElement(asset, "created", when);
    if (info) {
        ColladaAddChildElement(asset, "keywords", info->Keywords.Get().Buffer());
        ColladaAddChildElement(asset, "modified", when);
        ColladaAddChildElement(asset, "revision", info->Revision.Get().Buffer());
        ColladaAddChildElement(asset, "subject", info->Subject.Get().Buffer());
        ColladaAddChildElement(asset, "title", info->Title.Get().Buffer());
    } else {
        ColladaAddChildElement(asset, "modified", when);
    }
    FbxGlobalSettings& gs = scene->GetGlobalSettings();
    xmlNode* unit = ColladaAddChildElement(asset, "unit");
    ColladaAddAttribute(unit, "meter", ColladaDoubleText(gs.GetSystemUnit().GetScaleFactor() / 100.0));
    ColladaAddAttribute(unit, "name", "centimeter");
    const FbxAxisSystem axis = gs.GetAxisSystem();
    int sign = 1;
    const int up = axis.GetUpVector(sign);
    if (up < FbxAxisSystem::eXAxis || up > FbxAxisSystem::eZAxis) Warning("Invalid up-axis: default Y up is used");
    ColladaAddChildElement(asset, "up_axis",
                           up == FbxAxisSystem::eXAxis   ? "X_UP"
                           : up == FbxAxisSystem::eZAxis ? "Z_UP"
                                                         : "Y_UP");
    if (axis.GetUpSign() < 0) Warning("Invalid direction for up-axis: exporter should convert scene.");
    if (axis.GetCoorSign() < 0 ||
        axis == FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eLeftHanded))
        Warning("Axis system is Left Handed: exporter should convert scene.");
    return asset;
}

xmlNode* FbxWriterCollada::ExportVisualScene() {
    xmlNode* vs = xmlNewNode(nullptr, (const xmlChar*)"visual_scene");
    ColladaAddAttribute(vs, "id", Name(scene));
    ColladaAddAttribute(vs, "name", Name(scene));
    FbxNode* top = scene->GetRootNode();
    for (int i = 0; i < top->GetChildCount(); i++) ExportNodeRecursive(vs, top->GetChild(i), 0);
    ExportPendingGeometries();
    xmlNode* extra = ColladaAddChildElement(vs, "extra");
    ExportFrameRateExtra(extra);
    ExportTimeRangeExtra(extra);
    xmlNode* s = xmlNewNode(nullptr, (const xmlChar*)"scene");
    xmlNode* inst = ColladaAddChildElement(s, "instance_visual_scene");
    ColladaAddAttribute(inst, "url", "#" + Name(scene));
    ExportAmbientLight(vs);
    xmlAddChild(Library(visual_scenes, "library_visual_scenes"), vs);
    return s;
}

// The scene's frame rate and timeline, as the reader takes them back.
void FbxWriterCollada::ExportFrameRateExtra(xmlNode* extra) {
    const FbxGlobalSettings& gs = scene->GetGlobalSettings();
    const double rate =
        gs.GetTimeMode() == FbxTime::eCustom ? gs.CustomFrameRate.Get() : FbxTime::GetFrameRate(gs.GetTimeMode());
    ColladaAddChildElement(ColladaAddTechnique(extra, "MAX3D"), "frame_rate", ColladaDoubleText(rate));
}

void FbxWriterCollada::ExportTimeRangeExtra(xmlNode* extra) {
    FbxTimeSpan span;
    scene->GetGlobalSettings().GetTimelineDefaultTimeSpan(span);
    xmlNode* range = ColladaAddTechnique(extra, "FCOLLADA");
    ColladaAddChildElement(range, "start_time", ColladaDoubleText(span.GetStart().GetSecondDouble()));
    ColladaAddChildElement(range, "end_time", ColladaDoubleText(span.GetStop().GetSecondDouble()));
}

void FbxWriterCollada::ExportAmbientLight(xmlNode* vs) {
    const FbxDouble3 a = scene->GetGlobalSettings().AmbientColor.Get();
    if (a[0] == 0 && a[1] == 0 && a[2] == 0) return;
    xmlNode* light = ColladaAddChildElement(Library(lights, "library_lights"), "light");
    ColladaAddAttribute(light, "id", "SceneAmbient");
    ColladaAddAttribute(light, "name", "SceneAmbient");
    xmlNode* ambient = ColladaAddChildElement(ColladaAddChildElement(light, "technique_common"), "ambient");
    ColladaAddChildElement(ambient, "color", Text3(V(a)));
    xmlNode* node = ColladaAddChildElement(vs, "node");
    ColladaAddAttribute(ColladaAddChildElement(node, "instance_light"), "url", "#SceneAmbient");
}

// ---- nodes -------------------------------------------------------------
// The tree is walked with a list of its own, children in their order, so
// that a chain of any length is written without running out of stack.
void FbxWriterCollada::ExportNodeRecursive(xmlNode* parent, FbxNode* node, int) {
    std::vector<std::pair<xmlNode*, FbxNode*>> pending{{parent, node}};
    while (!pending.empty()) {
        auto [into, next] = pending.back();
        pending.pop_back();
        xmlNode* e = ExportNode(into, next);
        if (!e) {
            Error(std::string("Could not export node ") + Name(next));
            continue;
        }
        for (int i = next->GetChildCount() - 1; i >= 0; i--) pending.emplace_back(e, next->GetChild(i));
    }
}


xmlNode* FbxWriterCollada::ExportNode(xmlNode* parent, FbxNode* node) {
    xmlNode* e = ColladaAddChildElement(parent, "node");
    // The escaped form, as the id and sid: a Collada name is a plain
    // token, and the reader takes the escapes back.
    ColladaAddAttribute(e, "name", Name(node));
    ColladaAddAttribute(e, "id", NodeId(node));
    if (FbxDisplayLayer* layer = FbxDisplayLayer::Of(node)) ColladaAddAttribute(e, "layer", Name(layer));
    ColladaAddAttribute(e, "sid", Name(node));
    ExportTransform(e, node);
    const FbxVector4 gt = node->GetGeometricTranslation(FbxNode::eSourcePivot),
                     gr = node->GetGeometricRotation(FbxNode::eSourcePivot),
                     gs = node->GetGeometricScaling(FbxNode::eSourcePivot);
    xmlNode* target = e;
    if (IsNotZeroVector(gt) || IsNotZeroVector(gr) || DiffersFromValue(gs, 1)) {
        target = ColladaAddChildElement(e, "node");
        ColladaAddAttribute(target, "id", Name(node) + "-Pivot");
        ColladaAddAttribute(target, "name", Name(node) + "-Pivot");
        ColladaAddChildElement(target, "translate", Text3(gt));
        FbxAMatrix r;
        r.SetR(gr);
        const FbxQuaternion q = r.GetQ();
        const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        FbxVector4 axis_angle(0, 0, 0, 2 * std::acos(std::min(1.0, std::max(-1.0, q[3]))) * 57.29577951308232);
        // The axis is kept in single precision, as Collada readers hold it.
        // (Each component passes through a float in memory: GCC 12 at -O2
        // divides two of them as a pair and drops their narrowing.)
        if (len > 9.999999974752427e-7) {
            volatile float axis[3];
            for (int k = 0; k < 3; k++) axis[k] = (float)(q[k] / len);
            axis_angle = FbxVector4(axis[0], axis[1], axis[2], axis_angle[3]);
        }
        ColladaAddChildElement(target, "rotate", ColladaVector4ToText(axis_angle));
        if (DiffersFromValue(gs, 1)) ColladaAddChildElement(target, "scale", Text3(gs));
    }
    ok = ExportNodeAttribute(target, e, node);
    if (!ok) return e;
    // A camera or light that has no Collada form leaves its node with the
    // transform alone; the rest of the scene is still written.
    if (attribute_skipped) {
        attribute_skipped = false;
        return e;
    }
    xmlNode* extra = ColladaAddChildElement(e, "extra");
    xmlNode* fcollada = ColladaAddTechnique(extra, "FCOLLADA");
    ColladaAddChildElement(fcollada, "visibility", ColladaDoubleText(node->Visibility.Get()));
    if (FbxNode* aim = FbxNodeGetTarget(node))
        ColladaAddChildElement(ColladaAddTechnique(extra, "FBX"), "target", "#" + NodeId(aim));
    return e;
}

int FbxWriterCollada::ClusterCount(FbxGeometry* g) {
    int n = 0;
    for (int i = 0; g && i < g->GetDeformerCount(FbxDeformer::eSkin); i++)
        if (auto* skin = FbxCast<FbxSkin>(g->GetDeformer(i, FbxDeformer::eSkin))) n += skin->GetClusterCount();
    return n;
}

bool FbxWriterCollada::ExportNodeAttribute(xmlNode* target, xmlNode* node_element, FbxNode* node) {
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) return true;
    const std::string name = Name(node);
    switch (attribute->GetAttributeType()) {
    case FbxNodeAttribute::eNull:
        Warning("'Null' type not supported by COLLADA. Only the transform data of node: '" + name + "' will be saved.");
        return true;
    case FbxNodeAttribute::eMarker:
        Warning("'Marker' type not supported by COLLADA. Only the transform data of node: '" + name +
                "' will be saved.");
        return true;
    case FbxNodeAttribute::eCameraSwitcher:
        Warning("'CameraSwitcher' type not supported by COLLADA. Only the transform data of node: '" + name +
                "' will be saved.");
        return true;
    case FbxNodeAttribute::eSkeleton: ColladaAddAttribute(node_element, "type", "JOINT"); return true;
    case FbxNodeAttribute::eCamera: {
        const std::string id = CreateCameraElement(node, FbxCast<FbxCamera>(attribute));
        if (!id.empty()) ColladaAddAttribute(ColladaAddChildElement(target, "instance_camera"), "url", "#" + id);
        attribute_skipped = id.empty();
        return true;
    }
    case FbxNodeAttribute::eLight: {
        const std::string id = CreateLightElement(node, FbxCast<FbxLight>(attribute));
        if (!id.empty()) ColladaAddAttribute(ColladaAddChildElement(target, "instance_light"), "url", "#" + id);
        attribute_skipped = id.empty();
        return true;
    }
    case FbxNodeAttribute::eNurbs:
    case FbxNodeAttribute::ePatch:
    case FbxNodeAttribute::eMesh: {
        FbxMesh* mesh = FbxCast<FbxMesh>(attribute);
        if (!mesh) {
            // Surfaces go out as their tessellation.
            Warning("Nurbs and Patches not supported by COLLADA. Node '" + name + "' will be triangulated.");
            FbxGeometryConverter converter(&manager);
            mesh = FbxCast<FbxMesh>(converter.Triangulate(attribute, false));
        } else if (triangulate && !mesh->IsTriangleMesh()) {
            FbxGeometryConverter converter(&manager);
            if (auto* t = FbxCast<FbxMesh>(converter.Triangulate(mesh, true))) mesh = t;
        }
        const std::string geometry_id = ExportNodeGeometry(node, mesh);
        if (geometry_id.empty()) return false;
        xmlNode* instance;
        if (ClusterCount(mesh) > 0) {
            instance = ColladaAddChildElement(target, "instance_controller");
            ColladaAddAttribute(instance, "url", "#" + name + "Controller");
            // Where the joints are looked up: the top joint of each chain.
            std::set<std::string> roots;
            for (int i = 0; i < mesh->GetDeformerCount(FbxDeformer::eSkin); i++)
                if (auto* skin = FbxCast<FbxSkin>(mesh->GetDeformer(i, FbxDeformer::eSkin)))
                    for (int k = 0; k < skin->GetClusterCount(); k++) {
                        FbxNode* top = skin->GetCluster(k)->GetLink();
                        for (int guard = 0; top && top->GetParent() && guard < 256; guard++) {
                            FbxSkeleton* up = FbxCast<FbxSkeleton>(top->GetParent()->GetNodeAttribute());
                            if (!up) break;
                            top = top->GetParent();
                        }
                        if (top && roots.insert(NodeId(top)).second)
                            ColladaAddChildElement(instance, "skeleton", "#" + NodeId(top));
                    }
        } else if (mesh->GetShapeCount() > 0) {
            instance = ColladaAddChildElement(target, "instance_controller");
            ColladaAddAttribute(instance, "url", "#" + name + "-lib-morph");
        } else {
            instance = ColladaAddChildElement(target, "instance_geometry");
            ColladaAddAttribute(instance, "url", "#" + geometry_id);
        }
        // The materials made for textures that ignore the model's materials
        // first, then the node's own (a made one is bound once).
        const std::vector<std::string> made = DefaultMaterialNames(mesh);
        FbxLayer* layer0 = mesh->GetLayer(0);
        const int count = layer0 && layer0->GetMaterials() ? node->GetSrcObjectCount<FbxSurfaceMaterial>() : 0;
        if (!made.empty() || count > 0) {
            xmlNode* common =
                ColladaAddChildElement(ColladaAddChildElement(instance, "bind_material"), "technique_common");
            std::set<std::string> bound;
            auto bind = [&](const std::string& m) {
                if (!bound.insert(m).second) return;
                xmlNode* im = ColladaAddChildElement(common, "instance_material");
                ColladaAddAttribute(im, "symbol", m);
                ColladaAddAttribute(im, "target", "#" + m);
            };
            for (const std::string& m : made) bind(m);
            for (int i = 0; i < count; i++) bind(Name(node->GetSrcObject<FbxSurfaceMaterial>(i)));
        }
        return true;
    }
    default: Warning("Unknown type. Only the transform data of node: '" + name + "' will be saved."); return true;
    }
}

void FbxWriterCollada::ExportTransform(xmlNode* e, FbxNode* node) {
    FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
    if (mesh && ClusterCount(mesh) > 0) return;
    const FbxVector4 t = V(node->LclTranslation.Get()), r = V(node->LclRotation.Get()), s = V(node->LclScaling.Get());
    const FbxVector4 roff = node->GetRotationOffset(FbxNode::eSourcePivot),
                     rpiv = node->GetRotationPivot(FbxNode::eSourcePivot),
                     soff = node->GetScalingOffset(FbxNode::eSourcePivot),
                     spiv = node->GetScalingPivot(FbxNode::eSourcePivot);
    // Pre- and post-rotations that only frame the limits are no part of the
    // transform.
    const bool limits_only = node->RotationSpaceForLimitOnly.Get();
    const FbxVector4 pre = limits_only ? FbxVector4(0, 0, 0, 0) : node->GetPreRotation(FbxNode::eSourcePivot),
                     post = limits_only ? FbxVector4(0, 0, 0, 0) : node->GetPostRotation(FbxNode::eSourcePivot);
    EFbxRotationOrder order = eEulerXYZ;
    node->GetRotationOrder(FbxNode::eSourcePivot, order);
    if (single_matrix) {
        // The pose at time 0, as the scene evaluates it.
        xmlNode* m = ColladaAddChildElement(e, "matrix", ColladaMatrixToText(EvaluatedLocal(node, {0.0})[0]));
        ColladaAddAttribute(m, "sid", "matrix");
        return;
    }
    auto add = [&](const char* tag, const char* sid, const std::string& text) {
        ColladaAddAttribute(ColladaAddChildElement(e, tag, text), "sid", sid);
    };
    auto axis = [](int a, double angle) {
        return std::string(a == 0 ? "1 0 0 " : a == 1 ? "0 1 0 " : "0 0 1 ") + ColladaDoubleText(angle);
    };
    if (IsNotZeroVector(t) || IsTranslationAnimated(node)) add("translate", "translate", Text3(t));
    if (IsNotZeroVector(roff)) add("translate", "rotatePivotTranslation", Text3(roff));
    if (IsNotZeroVector(rpiv)) add("translate", "rotatePivot", Text3(rpiv));
    static const char* joint[] = {"jointOrientX", "jointOrientY", "jointOrientZ"};
    for (int a = 2; a >= 0; a--)
        if (IsNotZero(pre[a])) add("rotate", joint[a], axis(a, pre[a]));
    // The rotations in the reverse of the order they apply in.
    static const int sequences[6][3] = {{2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {0, 1, 2}};
    const int o = (int)order >= 0 && (int)order < 6 ? (int)order : 0;
    static const char* sids[] = {"rotateX", "rotateY", "rotateZ"};
    // Each axis is written when it turns or is animated; in any order but
    // XYZ all three are.
    for (int a : sequences[o])
        if (IsNotZero(r[a]) || IsRotationChannelAnimated(node, a) || (int)order != 0)
            add("rotate", sids[a], axis(a, r[a]));
    // FBX applies the inverse of the post-rotation: the elements hold
    // that inverse (negated angles, X first), as any Collada reader
    // composes them.
    static const char* posts[] = {"post-rotationX", "post-rotationY", "post-rotationZ"};
    for (int a = 0; a < 3; a++)
        if (IsNotZero(post[a])) add("rotate", posts[a], axis(a, -post[a]));
    if (IsNotZeroVector(rpiv)) add("translate", "rotatePivotInverse", Text3(FbxVector4(-rpiv[0], -rpiv[1], -rpiv[2])));
    if (IsNotZeroVector(soff)) add("translate", "scalePivotTranslation", Text3(soff));
    if (IsNotZeroVector(spiv)) add("translate", "scalePivot", Text3(spiv));
    if (DiffersFromValue(s, 1) || IsScalingAnimated(node)) add("scale", "scale", Text3(s));
    if (IsNotZeroVector(spiv)) add("translate", "scalePivotInverse", Text3(FbxVector4(-spiv[0], -spiv[1], -spiv[2])));
}

bool FbxWriterCollada::Animated(FbxProperty p) {
    if (!layer) return false;
    FbxAnimCurveNode* cn = p.GetCurveNode(layer);
    for (unsigned c = 0; cn && c < cn->GetChannelsCount(); c++)
        if (FbxAnimCurve* curve = cn->GetCurve(c); curve && curve->KeyGetCount() > 0) return true;
    return false;
}
bool FbxWriterCollada::IsTranslationAnimated(FbxNode* node) { return Animated(node->LclTranslation); }
bool FbxWriterCollada::IsRotationAnimated(FbxNode* node) { return Animated(node->LclRotation); }
bool FbxWriterCollada::IsRotationChannelAnimated(FbxNode* node, int channel) {
    if (!layer) return false;
    FbxAnimCurveNode* cn = node->LclRotation.GetCurveNode(layer);
    FbxAnimCurve* curve =
        cn && channel >= 0 && (unsigned)channel < cn->GetChannelsCount() ? cn->GetCurve(channel) : nullptr;
    return curve && curve->KeyGetCount() > 0;
}
bool FbxWriterCollada::IsScalingAnimated(FbxNode* node) { return Animated(node->LclScaling); }

// ---- cameras and lights -------------------------------------------------
// An unnamed camera or light is named after its node: it never goes
// through the renaming, which would make every unnamed one after the first
// a numbered duplicate of the empty name.
std::string FbxWriterCollada::CameraId(FbxNode* node, FbxCamera* camera) {
    return *camera->GetName() ? Name(camera) : Name(node) + "-camera";
}

std::string FbxWriterCollada::LightId(FbxNode* node, FbxLight* light) {
    return *light->GetName() ? Name(light) : Name(node) + "-light";
}

// The camera's element in the cameras library, one for each node: nodes
// that share a named camera write the same element, id and all, once
// each. "" when the camera cannot be written.
std::string FbxWriterCollada::CreateCameraElement(FbxNode* node, FbxCamera* camera) {
    if (!camera) {
        Error("Could not get camera for node " + Name(node));
        return "";
    }
    const std::string name = CameraId(node, camera);
    xmlNode* c = ColladaAddChildElement(Library(cameras, "library_cameras"), "camera");
    ColladaAddAttribute(c, "id", name);
    ColladaAddAttribute(c, "name", name);
    xmlNode* optics = ColladaAddChildElement(c, "optics");
    xmlNode* common = ColladaAddChildElement(optics, "technique_common");
    const bool ortho = camera->FindProperty("CameraProjectionType").Get<int>() == 1;
    xmlNode* projection = ColladaAddChildElement(common, ortho ? "orthographic" : "perspective");
    auto param = [&](const char* tag, double v) {
        ColladaAddAttribute(ColladaAddChildElement(projection, tag, ColladaDoubleText(v)), "sid", tag);
    };
    auto value = [&](const char* property) { return camera->FindProperty(property).Get<double>(); };
    if (ortho) {
        param("xmag", value("OrthoZoom"));
    } else {
        switch (camera->GetApertureMode()) {
        case FbxCamera::eHorizAndVert:
            param("xfov", value("FieldOfViewX"));
            param("yfov", value("FieldOfViewY"));
            break;
        case FbxCamera::eHorizontal: param("xfov", value("FieldOfView")); break;
        case FbxCamera::eVertical: param("yfov", value("FieldOfView")); break;
        case FbxCamera::eFocalLength: param("xfov", camera->ComputeFieldOfView(value("FocalLength"))); break;
        default: Warning("Warning: unknown camera aperture mode for camera: " + name); break;
        }
    }
    ColladaAddChildElement(projection, "aspect_ratio",
                           ColladaDoubleText(camera->GetFilmWidth() / camera->GetFilmHeight()));
    param("znear", camera->GetNearPlane());
    param("zfar", camera->GetFarPlane());
    // The film back in centimetres truncated to five decimals (2.54 as a
    // float, as the readers of these files expect it).
    auto centimetres = [](double inches) { return std::floor(inches * 2.5399999618530273 * 100000) / 100000; };
    xmlNode* film = ColladaAddTechnique(optics, "FCOLLADA");
    ColladaAddChildElement(film, "vertical_aperture", ColladaDoubleText(centimetres(camera->GetFilmHeight())));
    ColladaAddChildElement(film, "horizontal_aperture", ColladaDoubleText(centimetres(camera->GetFilmWidth())));
    ColladaAddChildElement(film, "lens_squeeze", ColladaDoubleText(camera->GetFilmSqueezeRatio()));
    return name;
}

// The light's element in the lights library, one for each node as with
// cameras; "" for a light Collada has no form for (area and volume
// lights).
std::string FbxWriterCollada::CreateLightElement(FbxNode* node, FbxLight* light) {
    if (!light) {
        Error("Could not get light for node " + Name(node));
        return "";
    }
    const int type = light->LightType.Get();
    if (type != FbxLight::ePoint && type != FbxLight::eDirectional && type != FbxLight::eSpot) {
        Error("Unknown light type: " + std::to_string(type));
        return "";
    }
    const std::string name = LightId(node, light);
    xmlNode* l = ColladaAddChildElement(Library(lights, "library_lights"), "light");
    ColladaAddAttribute(l, "id", name);
    ColladaAddAttribute(l, "name", name);
    xmlNode* common = ColladaAddChildElement(l, "technique_common");
    xmlNode* kind = ColladaAddChildElement(common, type == FbxLight::eDirectional ? "directional"
                                                   : type == FbxLight::eSpot      ? "spot"
                                                                                  : "point");
    FbxProperty colour = light->FindProperty("Color");
    ColladaAddAttribute(ColladaAddChildElement(kind, "color", Text3(V(colour.Get<FbxDouble3>()))), "sid", "color");
    if (type == FbxLight::eSpot)
        ColladaAddAttribute(ColladaAddChildElement(kind, "falloff_angle", ColladaDoubleText(light->OuterAngle.Get())),
                            "sid", "angle");
    xmlNode* maya = ColladaAddTechnique(l, "MAYA");
    ColladaAddAttribute(ColladaAddChildElement(maya, "intensity", ColladaDoubleText(light->Intensity.Get() / 100.0)),
                        "sid", "intensity");
    return name;
}

// ---- geometry ------------------------------------------------------------
// The node's mesh as a geometry of the library: its sources, vertices and
// one primitive per material, then its materials' textures, skin and
// morph. The geometry id, or "" when the mesh could not be written.
std::string FbxWriterCollada::ExportNodeGeometry(FbxNode* node, FbxMesh* mesh) {
    const std::string base = Name(node);
    if (!mesh) {
        Error("Could not get mesh for node " + base);
        return {};
    }
    const std::string id = base + "-lib";
    xmlNode* g = xmlNewNode(nullptr, (const xmlChar*)"geometry");
    ColladaAddAttribute(g, "id", id);
    ColladaAddAttribute(g, "name", base + "Mesh");
    xmlNode* m = ColladaAddChildElement(g, "mesh");
    // A mesh whose textures, skin or morph cannot be written leaves no
    // geometry behind.
    if (!ExportMesh(node, mesh, m, base)) {
        xmlFreeNode(g);
        return {};
    }
    xmlAddChild(Library(geometries, "library_geometries"), g);
    return id;
}

bool FbxWriterCollada::ExportMesh(FbxNode* node, FbxMesh* mesh, xmlNode* m, const std::string& base) {
    const std::string id = base + "-lib";
    ExportPositionSource(m, mesh, base);
    ExportLayerSources(m, mesh, base);
    ExportVertices(m, mesh, base);
    // A diffuse texture that ignores the model's materials gets a primitive
    // of its own material (made by the texture export below), holding the
    // polygons of the first material when the node has several. A
    // primitive that fails has set the status; the mesh goes on.
    const int count = node->GetSrcObjectCount<FbxSurfaceMaterial>();
    const std::vector<std::string> made = DefaultMaterialNames(mesh);
    for (const std::string& name : made) ExportPolygons(m, mesh, name, 0, base, count > 1);
    if (mesh->GetElementMaterial() && count > 0) {
        for (int i = 0; i < count; i++) {
            FbxSurfaceMaterial* material = node->GetSrcObject<FbxSurfaceMaterial>(i);
            ExportPolygons(m, mesh, Name(material), i, base, count > 1);
            ExportMaterial(material);
        }
    } else if (made.empty()) {
        // (With a texture's primitive the polygons are written already: a
        // second primitive without material would repeat every face.)
        ExportPolygons(m, mesh, "", 0, base, false);
    }
    ok = ExportMeshTextures(mesh);
    if (!ok) return false;
    if (ClusterCount(mesh) > 0) {
        ok = ExportSkin(node, mesh, id);
        if (!ok) return false;
    }
    if (mesh->GetShapeCount() > 0) {
        ok = ExportMorph(node, mesh, id);
        if (!ok) return false;
    }
    return true;
}

xmlNode* FbxWriterCollada::ExportPositionSource(xmlNode* m, FbxMesh* mesh, const std::string& base) {
    std::vector<FbxVector4> points;
    for (int i = 0; i < mesh->GetControlPointsCount(); i++) points.push_back(mesh->GetControlPointAt(i));
    return ColladaAddVector3Source(m, base + "-POSITION", points);
}

// Every layer's normals, then UVs, then colours: each element's whole
// direct array, whatever its mapping.
void FbxWriterCollada::ExportLayerSources(xmlNode* m, FbxMesh* mesh, const std::string& base) {
    const int layers = mesh->GetLayerCount();
    for (int l = 0; l < layers; l++)
        if (mesh->GetLayer(l)->GetNormals()) ExportNormalSource(m, mesh, base, l);
    for (int l = 0; l < layers; l++)
        if (mesh->GetLayer(l)->GetUVs()) ExportUVSource(m, mesh, base, l);
    for (int l = 0; l < layers; l++)
        if (mesh->GetLayer(l)->GetVertexColors()) ExportVertexColorSource(m, mesh, base, l);
    for (int l = 0; l < layers; l++)
        if (mesh->GetLayer(l)->GetPolygonGroups()) Warning("Polygon groups are not supported (node " + base + ")");
}

xmlNode* FbxWriterCollada::ExportNormalSource(xmlNode* m, FbxMesh* mesh, const std::string& base, int l) {
    FbxArray<FbxVector4> items;
    mesh->GetLayer(l)->GetNormals()->GetDirectArray().CopyTo(items);
    return ColladaAddVector3Source(m, base + "-Normal" + std::to_string(l),
                                   std::vector<FbxVector4>(items.begin(), items.end()));
}

xmlNode* FbxWriterCollada::ExportUVSource(xmlNode* m, FbxMesh* mesh, const std::string& base, int l) {
    FbxArray<FbxVector2> items;
    mesh->GetLayer(l)->GetUVs()->GetDirectArray().CopyTo(items);
    return ColladaAddVector2Source(m, base + "-UV" + std::to_string(l),
                                   std::vector<FbxVector2>(items.begin(), items.end()));
}

xmlNode* FbxWriterCollada::ExportVertexColorSource(xmlNode* m, FbxMesh* mesh, const std::string& base, int l) {
    FbxArray<FbxColor> items;
    mesh->GetLayer(l)->GetVertexColors()->GetDirectArray().CopyTo(items);
    return ColladaAddColorSource(m, base + "-VERTEX_COLOR" + std::to_string(l),
                                 std::vector<FbxColor>(items.begin(), items.end()));
}

// The positions and the elements mapped by control point.
xmlNode* FbxWriterCollada::ExportVertices(xmlNode* m, FbxMesh* mesh, const std::string& base) {
    xmlNode* vertices = ColladaAddChildElement(m, "vertices");
    ColladaAddAttribute(vertices, "id", base + "-VERTEX");
    ColladaAddInput(vertices, "POSITION", base + "-POSITION");
    for (int l = 0; l < mesh->GetLayerCount(); l++) {
        FbxLayer* layer0 = mesh->GetLayer(l);
        if (layer0->GetNormals() && layer0->GetNormals()->GetMappingMode() == FbxLayerElement::eByControlPoint)
            ColladaAddInput(vertices, "NORMAL", base + "-Normal" + std::to_string(l));
        if (layer0->GetUVs() && layer0->GetUVs()->GetMappingMode() == FbxLayerElement::eByControlPoint)
            ColladaAddInput(vertices, "TEXCOORD", base + "-UV" + std::to_string(l));
        if (layer0->GetVertexColors() &&
            layer0->GetVertexColors()->GetMappingMode() == FbxLayerElement::eByControlPoint)
            ColladaAddInput(vertices, "COLOR", base + "-VERTEX_COLOR" + std::to_string(l));
    }
    return vertices;
}

// The morph targets met while the nodes were written, each once, after the
// geometries of the nodes. The target meshes are the writer's own and go
// once written.
bool FbxWriterCollada::ExportPendingGeometries() {
    if (pending_geometries.empty()) return true;
    bool written = true;
    if (!geometries) {
        Error("Could not find geometry library");
        written = false;
    }
    for (const PendingGeometry& pending : pending_geometries) {
        if (written && !ColladaFindChildByAttribute(geometries, "id", pending.id.c_str()))
            xmlAddChild(geometries, ExportMeshGeometry(pending.mesh, pending.id, pending.name));
        pending.mesh->Destroy();
    }
    pending_geometries.clear();
    return written;
}

namespace {
// Whether a geometry of the library names its sources from the base: every
// geometry's <vertices> is the base followed by "-VERTEX".
bool GeometryBaseUsed(xmlNode* library, const std::string& base) {
    const std::string vertices = base + "-VERTEX";
    for (xmlNode* g = ColladaFindChildElement(library, "geometry"); g;
         g = ColladaFindChildElement(library, "geometry", g))
        if (ColladaFindChildByAttribute(ColladaFindChildElement(g, "mesh"), "id", vertices.c_str())) return true;
    return false;
}
}  // namespace

// A mesh as a geometry with its positions and one primitive of all its
// polygons, no material and no controller.
xmlNode* FbxWriterCollada::ExportMeshGeometry(FbxMesh* mesh, const std::string& id, const std::string& name) {
    xmlNode* g = xmlNewNode(nullptr, (const xmlChar*)"geometry");
    ColladaAddAttribute(g, "id", id);
    ColladaAddAttribute(g, "name", name);
    xmlNode* m = ColladaAddChildElement(g, "mesh");
    // The sources are named from the id up to its first "-lib". A shape
    // whose name carries a "-lib" of its own can meet another geometry's
    // base there (shape "frown-lib" and node "frown"): it keeps the whole
    // id, so that no two sources share one.
    std::string base = id.substr(0, id.find("-lib"));
    if (GeometryBaseUsed(geometries, base)) base = id;
    ExportPositionSource(m, mesh, base);
    ExportLayerSources(m, mesh, base);
    ExportVertices(m, mesh, base);
    ExportPolygons(m, mesh, "", 0, base, false);
    return g;
}

// The source's control points with their normals, its polygons and its
// layers into the destination.
void FbxWriterCollada::CopyMesh(FbxMesh* destination, FbxMesh* source) {
    const int n = source->GetControlPointsCount();
    destination->InitControlPoints(n);
    FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
    source->GetNormals(&normals);
    for (int i = 0; i < n; i++) {
        const FbxVector4 normal = normals && i < normals->GetCount() ? normals->GetAt(i) : FbxVector4();
        destination->SetControlPointWithNormalAt(source->GetControlPointAt(i), normal, i);
    }
    for (int k = 0; k < source->GetPolygonCount(); k++) {
        destination->BeginPolygon(-1, -1, -1, false);
        for (int v = 0; v < source->GetPolygonSize(k); v++) destination->AddPolygon(source->GetPolygonVertex(k, v));
        destination->EndPolygon();
    }
    for (int l = 0; l < source->GetLayerCount(); l++) {
        while (destination->GetLayerCount() <= l)
            if (destination->CreateLayer() < 0) return;
        *destination->GetLayer(l) = *source->GetLayer(l);
    }
}

// The libraries in their schema order, between the asset and the scene.
bool FbxWriterCollada::InsertLibraries(xmlNode* asset) {
    xmlNode* after = asset;
    for (xmlNode* lib :
         {images, materials, effects, geometries, controllers, animations, lights, cameras, visual_scenes})
        if (lib) after = xmlAddNextSibling(after, lib);
    return true;
}

// One value per polygon vertex of a layer element, as an index into its
// direct array; -1 when the element cannot say.
int FbxWriterCollada::ElementIndex(FbxLayerElement* e, FbxLayerElementArrayTemplate<int>& indices, int cp, int k,
                                   int polygon) {
    int direct = -1;
    switch (e->GetMappingMode()) {
    case FbxLayerElement::eByControlPoint: direct = cp; break;
    case FbxLayerElement::eByPolygonVertex: direct = k; break;
    case FbxLayerElement::eByPolygon: direct = polygon; break;
    case FbxLayerElement::eAllSame: direct = 0; break;
    default: return -1;
    }
    if (e->GetReferenceMode() == FbxLayerElement::eDirect) return direct;
    return direct >= 0 && direct < indices.GetCount() ? indices.GetAt(direct) : -1;
}

bool FbxWriterCollada::ExportPolygons(xmlNode* m, FbxMesh* mesh, const std::string& material, int material_index,
                                      const std::string& base, bool by_material) {
    std::vector<int> list;
    FbxLayerElementMaterial* me = mesh->GetElementMaterial();
    for (int p = 0; p < mesh->GetPolygonCount(); p++) {
        if (by_material && me) {
            int mi = 0;
            if (me->GetMappingMode() == FbxLayerElement::eAllSame)
                mi = me->GetIndexArray().GetCount() ? me->GetIndexArray().GetAt(0) : 0;
            else if (p < me->GetIndexArray().GetCount())
                mi = me->GetIndexArray().GetAt(p);
            if (mi != material_index) continue;
        }
        list.push_back(p);
    }
    // A material no polygon uses still gets its primitive, of count 0.
    bool all_triangles = true;
    for (int p : list) all_triangles = all_triangles && mesh->GetPolygonSize(p) == 3;
    xmlNode* prim = ColladaAddChildElement(m, all_triangles && triangulate ? "triangles" : "polylist");
    const bool polylist = !(all_triangles && triangulate);
    ColladaAddAttribute(prim, "count", std::to_string(list.size()));
    if (!material.empty()) ColladaAddAttribute(prim, "material", material);
    ColladaAddInput(prim, "VERTEX", base + "-VERTEX", 0);
    struct Input {
        FbxLayerElement* element;
        FbxLayerElementArrayTemplate<int>* indices;
        const char* what;
    };
    std::vector<Input> inputs;
    int offset = 0;
    for (int l = 0; l < mesh->GetLayerCount(); l++) {
        FbxLayer* layer0 = mesh->GetLayer(l);
        if (auto* n = layer0->GetNormals(); n && n->GetMappingMode() != FbxLayerElement::eByControlPoint) {
            ColladaAddInput(prim, "NORMAL", base + "-Normal" + std::to_string(l), ++offset);
            inputs.push_back({n, &n->GetIndexArray(), "normals"});
        }
        if (auto* uv = layer0->GetUVs(); uv && uv->GetMappingMode() != FbxLayerElement::eByControlPoint) {
            ColladaAddInput(prim, "TEXCOORD", base + "-UV" + std::to_string(l), ++offset, l);
            inputs.push_back({uv, &uv->GetIndexArray(), "UVs"});
        }
        if (auto* c = layer0->GetVertexColors(); c && c->GetMappingMode() != FbxLayerElement::eByControlPoint) {
            ColladaAddInput(prim, "COLOR", base + "-VERTEX_COLOR" + std::to_string(l), ++offset, l);
            inputs.push_back({c, &c->GetIndexArray(), "vertex colors"});
        }
    }
    std::string vcount, p_text;
    for (int p : list) {
        const int size = mesh->GetPolygonSize(p);
        if (size < 0) {
            status.SetCode(FbxStatus::eFailure, "Bad Polygon Size");
            return false;
        }
        if (polylist) vcount += std::to_string(size) + " ";
        const int first = mesh->GetPolygonVertexIndex(p);
        for (int v = 0; v < size; v++) {
            const int cp = mesh->GetPolygonVertex(p, v);
            const int k = first + v;
            p_text += " " + std::to_string(std::max(cp, 0));
            for (Input& in : inputs) {
                // Collada indexes every input by polygon vertex: an element
                // mapped another way is written through its own index.
                if (const int mapping = in.element->GetMappingMode(); mapping != FbxLayerElement::eByPolygonVertex)
                    Warning(std::string("layer element type not supported for ") + in.what + ": " +
                            std::to_string(mapping));
                p_text += " " + std::to_string(std::max(0, ElementIndex(in.element, *in.indices, cp, k, p)));
            }
        }
    }
    if (polylist) ColladaAddChildElement(prim, "vcount", vcount);
    ColladaAddChildElement(prim, "p", p_text);
    return true;
}

// ---- materials -------------------------------------------------------------
namespace {
// The <init_from> text of an image file. A name from the root, or from a
// drive ("C:/", or "C|/" as older files write it), is written as "file://"
// and the name with its first "|" made ":". Any other name is relative to
// the current folder, as a file is opened by it; "file://" would make its
// first part a host name, so it is written as a reference relative to the
// document's folder, which is where a reader of the document looks.
std::string ImageReference(std::string file, const std::string& document) {
    const bool drive = file.size() > 2 && std::isalpha((unsigned char)file[0]) && (file[1] == ':' || file[1] == '|') &&
                       (file[2] == '/' || file[2] == '\\');
    if (file.empty() || file[0] == '/' || drive || document.empty()) {
        const size_t bar = file.find('|');
        if (bar != std::string::npos) file[bar] = ':';
        return "file://" + ColladaEncodeUrl(file);
    }
    std::error_code ec;
    std::filesystem::path target = std::filesystem::absolute(file, ec);
    // A reader takes ".." off by the letters; the system goes up from where
    // a link led. A name that climbs is written as the file it reaches.
    if (std::any_of(target.begin(), target.end(), [](const std::filesystem::path& part) { return part == ".."; }))
        if (std::filesystem::path real = std::filesystem::weakly_canonical(target, ec); !ec) target = real;
    target = target.lexically_normal();
    // The document's folder as its reader sees it: by its letters.
    const std::filesystem::path folder = std::filesystem::absolute(document, ec).parent_path().lexically_normal();
    std::string relative = ec ? std::string() : target.lexically_relative(folder).generic_string();
    if (relative.empty()) return "file://" + ColladaEncodeUrl(target.generic_string());
    // A colon in the first part would read as a scheme.
    const size_t colon = relative.find(':');
    if (colon != std::string::npos && colon < relative.find('/')) relative = "./" + relative;
    return ColladaEncodeUrl(relative);
}
}  // namespace

std::string FbxWriterCollada::ExportImage(FbxFileTexture* texture) {
    const std::string id = Name(texture) + "-image";
    xmlNode* lib = Library(images, "library_images");
    if (!ColladaFindChildByAttribute(lib, "id", id.c_str())) {
        xmlNode* image = ColladaAddChildElement(lib, "image");
        ColladaAddAttribute(image, "id", id);
        ColladaAddAttribute(image, "name", Name(texture));
        ColladaAddChildElement(image, "init_from", ImageReference(texture->GetFileName(), path));
    }
    return id;
}

// The material and its effect, once per name; a CGFX material's
// instance sets the shader's parameters from the material's
// properties.
xmlNode* FbxWriterCollada::ExportMaterial(FbxSurfaceMaterial* material) {
    const std::string name = Name(material);
    xmlNode* lib = Library(materials, "library_materials");
    if (xmlNode* existing = ColladaFindChildByAttribute(lib, "id", name.c_str())) return existing;
    xmlNode* m = ColladaAddChildElement(lib, "material");
    ColladaAddAttribute(m, "id", name);
    ColladaAddAttribute(m, "name", name);
    xmlNode* instance = ColladaAddChildElement(m, "instance_effect");
    ColladaAddAttribute(instance, "url", "#" + name + "-fx");
    FbxImplementation* implementation = material->GetSrcObject<FbxImplementation>(0);
    const FbxBindingTable* table =
        implementation && implementation->Language.Get() == "CGFX" ? implementation->GetRootTable() : nullptr;
    for (int i = 0; table && i < table->GetEntryCount(); i++) {
        const FbxBindingTableEntry* entry = const_cast<FbxBindingTable*>(table)->GetEntry(i);
        xmlNode* setparam = ColladaAddChildElement(instance, "setparam");
        ColladaAddAttribute(setparam, "ref", entry->GetDestination());
        ExportParamValue(material->FindPropertyHierarchical(entry->GetSource()), setparam);
    }
    ExportEffect(material, name + "-fx");
    return m;
}

// The value element of a shader parameter: a texture's surface, or the
// property's value by its registered data type (a "Color" or any other
// type leaves the parent empty). Matrices are written both of the
// transformation type and of the plain 4x4 type this format's reader makes
// for a float4x4 parameter, so that a shader's matrix is not lost.
void FbxWriterCollada::ExportParamValue(FbxProperty property, xmlNode* parent) {
    if (!property.IsValid()) return;
    for (int i = 0; i < property.GetSrcObjectCount(); i++)
        if (auto* texture = FbxCast<FbxFileTexture>(property.GetSrcObject(i))) {
            xmlNode* surface = ColladaAddChildElement(parent, "surface");
            ColladaAddAttribute(surface, "type", "2D");
            ColladaAddChildElement(surface, "init_from", ExportImage(texture));
            return;
        }
    const FbxDataType type = property.GetPropertyDataType();
    auto is = [&type](const char* name) {
        const FbxDataType registered = FbxGetDataTypeFromName(name);
        return registered.Valid() && type == registered;
    };
    if (is("Integer"))
        ColladaAddChildElement(parent, "int", std::to_string(property.Get<int>()));
    else if (is("Vector"))
        ColladaAddChildElement(parent, "float3", Text3(V(property.Get<FbxDouble3>())));
    else if (is("Float"))
        ColladaAddChildElement(parent, "float", ColladaDoubleText(property.Get<float>()));
    else if (is("Matrix Transformation") || type == FbxDouble4x4DT())
        ColladaAddChildElement(parent, "float4x4", ColladaMatrixColumnsToText(property.Get<FbxAMatrix>()));
    else if (is("KString"))
        ColladaAddChildElement(parent, "string", property.Get<FbxString>().Buffer());
}

// A texture in an effect: its image through a surface and a sampler
// parameter (declared before the technique once), and the <texture>
// with the texture's wrapping and blending.
xmlNode* FbxWriterCollada::ExportTextureElement(xmlNode* technique, FbxFileTexture* texture, const std::string& image,
                                                int layer) {
    xmlNode* profile = technique->parent;
    if (!ColladaFindChildByAttribute(profile, "sid", (image + "-surface").c_str(), "")) {
        xmlNode* surface_param = xmlNewNode(nullptr, (const xmlChar*)"newparam");
        ColladaAddAttribute(surface_param, "sid", image + "-surface");
        xmlNode* surface = ColladaAddChildElement(surface_param, "surface");
        ColladaAddAttribute(surface, "type", "2D");
        ColladaAddChildElement(surface, "init_from", image);
        xmlNode* sampler_param = xmlNewNode(nullptr, (const xmlChar*)"newparam");
        ColladaAddAttribute(sampler_param, "sid", image + "-sampler");
        ColladaAddChildElement(ColladaAddChildElement(sampler_param, "sampler2D"), "source", image + "-surface");
        xmlAddPrevSibling(technique, surface_param);
        xmlAddPrevSibling(technique, sampler_param);
    }
    xmlNode* t = xmlNewNode(nullptr, (const xmlChar*)"texture");
    ColladaAddAttribute(t, "texture", image + "-sampler");
    ColladaAddAttribute(t, "texcoord", "CHANNEL" + std::to_string(layer));
    xmlNode* maya = ColladaAddTechnique(ColladaAddChildElement(t, "extra"), "MAYA");
    const std::string l = std::to_string(layer);
    ColladaAddAttribute(
        ColladaAddChildElement(maya, "wrapU", texture->GetWrapModeU() == FbxTexture::eClamp ? "FALSE" : "TRUE"), "sid",
        "wrapU" + l);
    ColladaAddAttribute(
        ColladaAddChildElement(maya, "wrapV", texture->GetWrapModeV() == FbxTexture::eClamp ? "FALSE" : "TRUE"), "sid",
        "wrapV" + l);
    ColladaAddChildElement(maya, "blend_mode", texture->GetBlendMode() == FbxTexture::eTranslucent ? "NONE" : "ADD");
    return t;
}

xmlNode* FbxWriterCollada::ExportEffect(FbxSurfaceMaterial* material, const std::string& id) {
    xmlNode* lib = Library(effects, "library_effects");
    if (xmlNode* existing = ColladaFindChildByAttribute(lib, "id", id.c_str())) return existing;
    xmlNode* effect = ColladaAddChildElement(lib, "effect");
    ColladaAddAttribute(effect, "id", id);
    ColladaAddAttribute(effect, "name", Name(material));
    xmlNode* profile = ColladaAddChildElement(effect, "profile_COMMON");
    xmlNode* technique = ColladaAddChildElement(profile, "technique");
    ColladaAddAttribute(technique, "sid", "standard");
    const bool phong = FbxCast<FbxSurfacePhong>(material) != nullptr;
    const bool lambert = FbxCast<FbxSurfaceLambert>(material) != nullptr;
    // Materials of no shading class are written by their shading model,
    // from the properties they hold.
    const std::string model = lambert ? "" : material->ShadingModel.Get().Buffer();
    FbxImplementation* implementation = FbxGetDefaultImplementation(material);
    if (!lambert && model != "constant" && model != "blinn" && implementation &&
        implementation->Language.Get() == "CGFX") {
        // A CGFX shader goes out as the FX Composer import of its file.
        ColladaAddChildElement(technique, "constant");
        xmlNode* extra = ColladaAddChildElement(effect, "extra");
        ColladaAddAttribute(extra, "type", "import");
        xmlNode* import = ColladaAddChildElement(ColladaAddTechnique(extra, "NVIDIA_FXCOMPOSER"), "import");
        const FbxBindingTable* table = implementation->GetRootTable();
        std::string url = table ? table->DescAbsoluteURL.Get().Buffer() : "";
        if (url.empty() && table) url = table->DescRelativeURL.Get().Buffer();
        const size_t slash = url.find_last_of("/\\"), dot = url.rfind('.');
        ColladaAddAttribute(import, "url", url);
        ColladaAddAttribute(import, "compiler_options", "");
        ColladaAddAttribute(
            import, "profile",
            dot != std::string::npos && (slash == std::string::npos || dot > slash) ? url.substr(dot + 1) : "");
        return effect;
    }
    if (!lambert) {
        ExportModelShading(technique, material, model);
        return effect;
    }
    xmlNode* shading = ColladaAddChildElement(technique, phong ? "phong" : "lambert");
    auto colour = [&](const char* tag, const char* property, const char* factor) {
        FbxProperty c = material->FindProperty(property), f = material->FindProperty(factor);
        const double k = f.IsValid() ? f.Get<double>() : 1.0;
        FbxDouble3 v = c.IsValid() ? c.Get<FbxDouble3>() : FbxDouble3(0, 0, 0);
        FbxFileTexture* texture = nullptr;
        for (int i = 0; c.IsValid() && !texture && i < c.GetSrcObjectCount(); i++)
            texture = FbxCast<FbxFileTexture>(c.GetSrcObject(i));
        if (texture) {
            xmlAddChild(ColladaAddChildElement(shading, tag),
                        ExportTextureElement(technique, texture, ExportImage(texture), 0));
            return;
        }
        ColladaAddColorParameter(shading, tag, FbxDouble3(v[0] * k, v[1] * k, v[2] * k));
    };
    colour("emission", "EmissiveColor", "EmissiveFactor");
    colour("ambient", "AmbientColor", "AmbientFactor");
    colour("diffuse", "DiffuseColor", "DiffuseFactor");
    if (phong) {
        colour("specular", "SpecularColor", "SpecularFactor");
        ColladaAddFloatParameter(shading, "shininess", material->FindProperty("ShininessExponent").Get<double>());
        colour("reflective", "ReflectionColor", "");
        ColladaAddFloatParameter(shading, "reflectivity", material->FindProperty("ReflectionFactor").Get<double>());
    }
    // Written even when clear: an opaque material says so with a black
    // transparent colour or a zero factor.
    FbxProperty tc = material->FindProperty("TransparentColor"), tf = material->FindProperty("TransparencyFactor");
    const FbxDouble3 c = tc.IsValid() ? tc.Get<FbxDouble3>() : FbxDouble3(0, 0, 0);
    xmlNode* transparent = ColladaAddChildElement(shading, "transparent");
    ColladaAddAttribute(transparent, "opaque", "RGB_ZERO");
    ColladaAddAttribute(
        ColladaAddChildElement(transparent, "color", ColladaVector4ToText(FbxVector4(c[0], c[1], c[2], 1.0))), "sid",
        "transparent");
    ColladaAddFloatParameter(shading, "transparency", tf.IsValid() ? tf.Get<double>() : 0.0);
    return effect;
}

// "constant", "blinn" or otherwise phong shading from the properties a
// material of no shading class holds: colours and numbers found by
// name and type.
void FbxWriterCollada::ExportModelShading(xmlNode* technique, FbxSurfaceMaterial* material, const std::string& model) {
    auto find = [&](const char* name, const char* type) {
        FbxProperty p = material->FindProperty(name);
        return p.IsValid() && FbxString(p.GetPropertyDataType().GetName()) == type ? p : FbxProperty();
    };
    auto colour = [&](xmlNode* shading, const char* tag, const char* property, const char* factor, bool red) {
        FbxProperty c = find(property, "Color"), f = find(factor, "Number");
        const double k = f.IsValid() ? f.Get<double>() : 1.0;
        FbxDouble3 v;
        if (c.IsValid()) {
            const FbxDouble3 d = c.Get<FbxDouble3>();
            v = FbxDouble3(d[0] * k, d[1] * k, d[2] * k);
        } else if (f.IsValid()) {
            v = red ? FbxDouble3(k, 0, 0) : FbxDouble3(k, k, k);
        } else {
            v = FbxDouble3(0, 0, 0);
        }
        ColladaAddColorParameter(shading, tag, v);
    };
    auto number = [&](xmlNode* shading, const char* tag, const char* property) {
        if (FbxProperty p = find(property, "Number"); p.IsValid())
            ColladaAddFloatParameter(shading, tag, p.Get<double>());
    };
    auto plain_colour = [&](xmlNode* shading, const char* tag, const char* property) {
        if (FbxProperty p = find(property, "Color"); p.IsValid())
            ColladaAddColorParameter(shading, tag, p.Get<FbxDouble3>());
    };
    if (model == "constant") {
        xmlNode* shading = ColladaAddChildElement(technique, "constant");
        colour(shading, "emission", "EmissiveColor", "EmissiveFactor", true);
        number(shading, "reflectivity", "ReflectionFactor");
        plain_colour(shading, "transparent", "TransparentColor");
        number(shading, "transparency", "TransparencyFactor");
        return;
    }
    xmlNode* shading = ColladaAddChildElement(technique, model == "blinn" ? "blinn" : "phong");
    colour(shading, "emission", "EmissiveColor", "EmissiveFactor", true);
    colour(shading, "ambient", "AmbientColor", "AmbientFactor", false);
    colour(shading, "diffuse", "DiffuseColor", "DiffuseFactor", false);
    colour(shading, "specular", "SpecularColor", "SpecularFactor", false);
    number(shading, "shininess", "ShininessExponent");
    plain_colour(shading, "reflective", "ReflectionColor");
    number(shading, "reflectivity", "ReflectionFactor");
    plain_colour(shading, "transparent", "TransparentColor");
    number(shading, "transparency", "TransparencyFactor");
}

// The names of the materials made for layer 0's diffuse file textures that
// use the default material rather than the model's ("UseMaterial" off).
std::vector<std::string> FbxWriterCollada::DefaultMaterialNames(FbxMesh* mesh) {
    std::vector<std::string> names;
    FbxLayer* layer0 = mesh->GetLayerCount() > 0 ? mesh->GetLayer(0) : nullptr;
    FbxLayerElementTexture* e = layer0 ? layer0->GetTextures(FbxLayerElement::eTextureDiffuse) : nullptr;
    for (int n = 0; e && n < e->GetDirectArray().GetCount(); n++)
        if (auto* texture = FbxCast<FbxFileTexture>(e->GetDirectArray().GetAt(n)))
            if (texture->GetMaterialUse() == FbxFileTexture::eDefaultMaterial)
                names.push_back(Name(texture) + "-" + GetChannelName(1) + "-Material");
    return names;
}

// The channel names of the texture layer elements, in the order a
// layer's textures are written.
const char* FbxWriterCollada::GetChannelName(int index) {
    static const char* names[] = {"ambient", "diffuse", "emission", "reflective", "specular", "transparent"};
    return index >= 0 && index < 6 ? names[index] : "INVALID";
}

// Textures the mesh's layers hold (rather than its materials' colours):
// each goes onto the channel of the materials its polygons use, or of a
// material made for it when it ignores the model's materials.
bool FbxWriterCollada::ExportMeshTextures(FbxMesh* mesh) {
    static const FbxLayerElement::EType types[6] = {
        FbxLayerElement::eTextureAmbient,    FbxLayerElement::eTextureDiffuse,  FbxLayerElement::eTextureEmissive,
        FbxLayerElement::eTextureReflection, FbxLayerElement::eTextureSpecular, FbxLayerElement::eTextureTransparency};
    FbxNode* node = mesh->GetNodeCount() > 0 ? mesh->GetNode(0) : nullptr;
    const std::string in_node = node ? " in mesh for node " + Name(node) + "." : "";
    for (int i = 0; i < mesh->GetLayerCount(); i++) {
        FbxLayer* layer_i = mesh->GetLayer(i);
        if (!layer_i) continue;
        for (int c = 0; c < 6; c++) {
            FbxLayerElementTexture* e = layer_i->GetTextures(types[c]);
            if (!e) continue;
            // Index mode numbers the scene's textures; the other modes the
            // element's own.
            std::vector<FbxObject*> textures;
            if (e->GetReferenceMode() == FbxLayerElement::eIndex) {
                for (int k = 0; k < scene->GetSrcObjectCount<FbxTexture>(); k++)
                    textures.push_back(scene->GetSrcObject<FbxTexture>(k));
            } else {
                for (int k = 0; k < e->GetDirectArray().GetCount(); k++)
                    textures.push_back(e->GetDirectArray().GetAt(k));
            }
            for (int n = 0; n < (int)textures.size(); n++) {
                auto* texture = FbxCast<FbxFileTexture>(textures[(size_t)n]);
                if (!texture) {
                    Warning("Could not find texture " + std::to_string(n) + " of layer " + std::to_string(i) + in_node);
                    continue;
                }
                if (OnNodeMaterial(node, texture)) continue;  // written with that material's colours
                const std::string name = Name(texture) + "-" + GetChannelName(c);
                const std::string image = ExportImage(texture);
                std::vector<FbxSurfaceMaterial*> list;
                // The layer's own materials, else those of the lowest
                // layer below it that has some.
                FbxLayerElementMaterial* me = mesh->GetLayer(i)->GetMaterials();
                for (int l = 0; l < i && !me; l++) me = mesh->GetLayer(l)->GetMaterials();
                if (texture->GetMaterialUse() == FbxFileTexture::eDefaultMaterial || !me || !node) {
                    list.push_back(TextureMaterial(node, name + "-Material"));
                } else if (e->GetMappingMode() == FbxLayerElement::eAllSame ||
                           me->GetMappingMode() == FbxLayerElement::eAllSame) {
                    list.push_back(NodeMaterial(node, me, 0));
                } else if (me->GetMappingMode() == FbxLayerElement::eByPolygon) {
                    for (int p = 0; p < mesh->GetPolygonCount(); p++) {
                        if (e->GetReferenceMode() != FbxLayerElement::eDirect &&
                            (p >= e->GetIndexArray().GetCount() || e->GetIndexArray().GetAt(p) != n))
                            continue;
                        list.push_back(NodeMaterial(node, me, p));
                    }
                } else {
                    Warning("Mapping mode not supported for textures: " + std::to_string(e->GetMappingMode()));
                    if (node->GetMaterialCount() == 0) {
                        Error("Could not find a material to export the texture " + std::to_string(n) + " of layer " +
                              std::to_string(i) + " in mesh " + Name(node) + ".");
                        return false;
                    }
                    list.push_back(node->GetMaterial(0));
                }
                for (FbxSurfaceMaterial* material : list) {
                    if (!material) continue;  // a polygon naming no material of the node
                    if (!ExportTexture(ExportMaterial(material), texture, image, i, c)) return false;
                }
            }
        }
    }
    return true;
}

// Whether a property of one of the node's materials holds the texture.
bool FbxWriterCollada::OnNodeMaterial(FbxNode* node, FbxFileTexture* texture) {
    for (int p = 0; node && p < texture->GetDstPropertyCount(); p++)
        for (int i = 0; i < node->GetMaterialCount(); i++)
            if (texture->RootProperty.GetDstProperty(p).GetFbxObject() == node->GetMaterial(i)) return true;
    return false;
}

// The node's material a polygon's material index names.
FbxSurfaceMaterial* FbxWriterCollada::NodeMaterial(FbxNode* node, FbxLayerElementMaterial* me, int polygon) {
    int index = polygon;
    if (me->GetReferenceMode() != FbxLayerElement::eDirect)
        index = polygon < me->GetIndexArray().GetCount() ? me->GetIndexArray().GetAt(polygon) : -1;
    return index >= 0 && index < node->GetMaterialCount() ? node->GetMaterial(index) : nullptr;
}

// The plain material made for a texture that ignores the model's
// materials, connected to the node. Its name is made of the texture's
// written one, so it is written as it stands: every node that shows the
// texture binds the one material of that name.
FbxSurfaceMaterial* FbxWriterCollada::TextureMaterial(FbxNode* node, const std::string& name) {
    for (int i = 0; node && i < node->GetMaterialCount(); i++)
        if (name == Name(node->GetMaterial(i))) return node->GetMaterial(i);
    FbxSurfaceMaterial* material = FbxSurfaceMaterial::Create(scene, name.c_str());
    encoded[material] = name;
    if (node) node->ConnectSrcObject(material);
    return material;
}

bool FbxWriterCollada::ExportTexture(xmlNode* material, FbxFileTexture* texture, const std::string& image,
                                     int layer_index, int channel) {
    const std::string s = std::string(" Could not export texture ") + Name(texture) + "-image.";
    xmlNode* instance = ColladaFindChildElement(material, "instance_effect");
    if (!instance) {
        Error("could not find instance effect in material node " + ColladaGetElementName(material) + "." + s);
        return false;
    }
    const std::string url = ColladaGetAttribute(instance, "url").Std();
    xmlNode* effect = url.empty() ? nullptr : ColladaFindChildByAttribute(effects, "id", url.substr(1).c_str(), "");
    if (!effect) {
        Error("could not find library effect " + url + "." + s);
        return false;
    }
    xmlNode* profile = ColladaFindChildElement(effect, "profile_COMMON");
    if (!profile) {
        Warning("Could not find common profile in library effect " + url + "." + s);
        return true;
    }
    xmlNode* technique = ColladaFindChildElement(profile, "technique");
    if (!technique) {
        Warning("Could not find technique in library effect " + url + "." + s);
        return true;
    }
    xmlNode* shading = ColladaFindChildElement(technique, "phong");
    if (!shading) shading = ColladaFindChildElement(technique, "lambert");
    if (!shading) shading = ColladaFindChildElement(technique, "blinn");
    if (!shading) {
        Warning("Could not find phong node in library effect " + url + "." + s);
        return true;
    }
    const char* tag = GetChannelName(channel);
    xmlNode* element = ColladaFindChildElement(shading, tag);
    if (!element) element = ColladaAddChildElement(shading, tag);
    for (xmlNode* t = ColladaFindChildElement(element, "texture"); t;
         t = ColladaFindChildElement(element, "texture", t))
        if (ColladaGetAttribute(t, "texture").Std() == image + "-sampler") return true;
    xmlAddChild(element, ExportTextureElement(technique, texture, image, layer_index));
    if (xmlNode* colour = ColladaFindChildElement(element, "color")) {
        xmlUnlinkNode(colour);
        xmlFreeNode(colour);
    }
    return true;
}

// ---- controllers -------------------------------------------------------
bool FbxWriterCollada::ExportSkin(FbxNode* node, FbxMesh* mesh, const std::string& geometry_id) {
    const std::string c = Name(node) + "Controller";
    xmlNode* controller = ColladaAddChildElement(Library(controllers, "library_controllers"), "controller");
    ColladaAddAttribute(controller, "id", c);
    xmlNode* skin = ColladaAddChildElement(controller, "skin");
    ColladaAddAttribute(skin, "source", "#" + (mesh->GetShapeCount() > 0 ? Name(node) + "-lib-morph" : geometry_id));
    std::vector<FbxCluster*> clusters;
    // One warning of either kind per mesh: a link mode Collada cannot hold
    // (weighted as if the weights add up to one), or clusters left out.
    bool warned = false;
    for (int i = 0; i < mesh->GetDeformerCount(FbxDeformer::eSkin); i++)
        if (auto* s = FbxCast<FbxSkin>(mesh->GetDeformer(i, FbxDeformer::eSkin)))
            for (int k = 0; k < s->GetClusterCount(); k++) {
                FbxCluster* cluster = s->GetCluster(k);
                if (cluster && cluster->GetLink()) {
                    const int mode = (int)cluster->GetLinkMode();
                    if (mode != FbxCluster::eNormalize && mode != FbxCluster::eTotalOne) {
                        Warning("link " + Name(cluster->GetLink()) +
                                "'s mode is not supported. It will be treated as mode eTotalOne.");
                        warned = true;
                    }
                    clusters.push_back(cluster);
                } else if (!warned) {
                    Warning("Not able to export all links for mesh " + Name(node));
                    warned = true;
                }
            }
    FbxAMatrix bind;
    if (!clusters.empty()) clusters[0]->GetTransformMatrix(bind);
    ColladaAddChildElement(skin, "bind_shape_matrix", ColladaMatrixToText(bind));
    std::vector<std::string> joints;
    std::vector<FbxAMatrix> inverses;
    for (FbxCluster* cl : clusters) {
        joints.push_back(Name(cl->GetLink()));
        FbxAMatrix link;
        inverses.push_back(cl->GetTransformLinkMatrix(link).Inverse());
    }
    ColladaAddNameSource(skin, c + "-Joints", joints, "name");
    ColladaAddMatrixSourceTransposed(skin, c + "-Matrices", inverses);
    std::vector<std::vector<std::pair<int, double>>> influences((size_t)mesh->GetControlPointsCount());
    for (size_t j = 0; j < clusters.size(); j++) {
        const int* indices = clusters[j]->GetControlPointIndices();
        const double* w = clusters[j]->GetControlPointWeights();
        if (!indices || !w) continue;
        // A point listed twice in a cluster takes its first weight, once;
        // weights go out in single precision.
        std::vector<bool> seen(influences.size(), false);
        for (int i = 0; i < clusters[j]->GetControlPointIndicesCount(); i++)
            if (indices[i] >= 0 && indices[i] < (int)influences.size() && !seen[(size_t)indices[i]]) {
                seen[(size_t)indices[i]] = true;
                influences[(size_t)indices[i]].push_back({(int)j, (double)(float)w[i]});
            }
    }
    std::vector<double> weights{1.0};
    std::string vcount, v;
    int weighted = 0;
    for (auto& list : influences) {
        if (list.empty()) continue;
        vcount += (vcount.empty() ? "" : " ") + std::to_string(list.size());
        weighted++;
        for (auto& [joint, w] : list) {
            v += (v.empty() ? "" : " ") + std::to_string(joint) + " " + std::to_string(weights.size());
            weights.push_back(w);
        }
    }
    ColladaAddFloatSource(skin, c + "-Weights", {}, weights);
    xmlNode* j = ColladaAddChildElement(skin, "joints");
    ColladaAddInput(j, "JOINT", c + "-Joints");
    ColladaAddInput(j, "INV_BIND_MATRIX", c + "-Matrices");
    xmlNode* vw = ColladaAddChildElement(skin, "vertex_weights");
    ColladaAddAttribute(vw, "count", std::to_string(weighted));
    ColladaAddInput(vw, "JOINT", c + "-Joints", 0);
    ColladaAddInput(vw, "WEIGHT", c + "-Weights", 1);
    ColladaAddChildElement(vw, "vcount", vcount);
    ColladaAddChildElement(vw, "v", v);
    return true;
}

// The shape's points into its target mesh, and its normals where it has
// them: by control point, point by point; mapped otherwise, the whole
// array when the shape holds one normal for each of the mesh's. Points the
// shape does not hold keep the base mesh's (a shape with fewer points
// leaves the rest of the mesh where it is); points past the mesh's are no
// part of it.
void FbxWriterCollada::SetTargetPoints(FbxMesh* target, FbxShape* shape) {
    FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
    shape->GetNormals(&normals);
    FbxLayerElementNormal* element = target->GetLayer(0) ? target->GetLayer(0)->GetNormals() : nullptr;
    const bool by_point = element && element->GetMappingMode() == FbxLayerElement::eByControlPoint;
    const int count = std::min(target->GetControlPointsCount(), shape->GetControlPointsCount());
    for (int i = 0; i < count; i++) {
        if (normals && by_point && i < normals->GetCount())
            target->SetControlPointWithNormalAt(shape->GetControlPointAt(i), normals->GetAt(i), i);
        else
            target->SetControlPointAt(shape->GetControlPointAt(i), i);
    }
    if (normals && element && !by_point && normals->GetCount() == element->GetDirectArray().GetCount())
        for (int i = 0; i < normals->GetCount(); i++) element->GetDirectArray().SetAt(i, normals->GetAt(i));
}

bool FbxWriterCollada::ExportMorph(FbxNode* node, FbxMesh* mesh, const std::string& geometry_id) {
    const std::string d = Name(node) + "-lib-morph";
    xmlNode* controller = ColladaAddChildElement(Library(controllers, "library_controllers"), "controller");
    ColladaAddAttribute(controller, "id", d);
    xmlNode* morph = ColladaAddChildElement(controller, "morph");
    ColladaAddAttribute(morph, "source", "#" + geometry_id);
    ColladaAddAttribute(morph, "method", "RELATIVE");
    std::vector<std::string> targets;
    std::vector<double> weights;
    for (int b = 0; b < mesh->GetDeformerCount(FbxDeformer::eBlendShape); b++) {
        auto* blend = FbxCast<FbxBlendShape>(mesh->GetDeformer(b, FbxDeformer::eBlendShape));
        for (int ch = 0; blend && ch < blend->GetBlendShapeChannelCount(); ch++) {
            FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(ch);
            FbxShape* shape = channel->GetTargetShapeCount() ? channel->GetTargetShape(0) : nullptr;
            if (!shape) continue;
            // The target as a mesh of the base's polygons, written as a
            // geometry of its own once the nodes are, named after the shape
            // (the scene's names are made unique first, so no two shapes
            // and no node share one).
            const std::string id = Name(shape) + "-lib";
            FbxMesh* target = FbxMesh::Create(&manager, "");
            CopyMesh(target, mesh);
            SetTargetPoints(target, shape);
            pending_geometries.push_back({id, Name(shape) + "Mesh", target});
            targets.push_back(id);
            weights.push_back(channel->DeformPercent.Get() / 100.0);
        }
    }
    // The targets are geometry ids: Collada readers look them up as an
    // IDREF array.
    xmlNode* target_source = ColladaAddNameSource(morph, d + "-targets", targets, "IDREF");
    if (xmlNode* names = ColladaFindChildElement(target_source, "Name_array"))
        xmlNodeSetName(names, (const xmlChar*)"IDREF_array");
    ColladaAddFloatSource(morph, d + "-weights", {"WEIGHT"}, weights);
    xmlNode* t = ColladaAddChildElement(morph, "targets");
    ColladaAddInput(t, "MORPH_TARGET", d + "-targets");
    ColladaAddInput(t, "MORPH_WEIGHT", d + "-weights");
    return true;
}

// ---- animation ---------------------------------------------------------
// True when an animatable property of the object has a keyed curve in its
// first curve node, whatever stack or layer that belongs to.
bool FbxWriterCollada::IsObjectAnimated(FbxObject* object) {
    if (!object) return false;
    const FbxCriteria curve_nodes = FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId);
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
        if (!p.GetFlag(FbxPropertyFlags::eAnimatable)) continue;
        auto* cn = FbxCast<FbxAnimCurveNode>(p.GetSrcObject(curve_nodes, 0));
        for (unsigned c = 0; cn && c < cn->GetChannelsCount(); c++)
            for (int k = 0; k < cn->GetCurveCount(c); k++)
                if (FbxAnimCurve* curve = cn->GetCurve(c, (unsigned)k); curve && curve->KeyGetCount() > 0) return true;
    }
    return false;
}

void FbxWriterCollada::ExportAnimations(FbxNode* top) {
    // Every node animated in any stack gets its <animation>, empty when
    // nothing of it is keyed in the stack written. Morph weights animate
    // the channels of the geometry's blend shapes, so those count too.
    // Depth first from the root node, on a list of its own.
    FbxWalkNodeTree(top, [&](FbxNode* node) {
        bool animated = IsObjectAnimated(node) || IsObjectAnimated(node->GetNodeAttribute());
        if (auto* geometry = FbxCast<FbxGeometry>(node->GetNodeAttribute()))
            for (int d = 0; !animated && d < geometry->GetDeformerCount(FbxDeformer::eBlendShape); d++)
                if (auto* blend = FbxCast<FbxBlendShape>(geometry->GetDeformer(d, FbxDeformer::eBlendShape)))
                    for (int c = 0; !animated && c < blend->GetBlendShapeChannelCount(); c++)
                        animated = IsObjectAnimated(blend->GetBlendShapeChannel(c));
        if (!animated) return true;
        xmlNode* animation = ColladaAddChildElement(Library(animations, "library_animations"), "animation");
        ColladaAddAttribute(animation, "id", Name(node) + "-anim");
        ColladaAddAttribute(animation, "name", Name(node));
        ExportNodeAnimation(node, animation);
        return true;
    });
}

// The node's local matrix as the scene evaluates it in the stack written
// (every layer, the inherit type, pivots and limits): the parent's global
// transform undone from the node's, so that composing the written matrices
// down the tree gives each node its global transform. The destination set
// is the one the pivots were baked into.
std::vector<FbxAMatrix> FbxWriterCollada::EvaluatedLocal(FbxNode* node, const std::vector<double>& times) {
    FbxAnimStack* current = scene->GetCurrentAnimationStack();
    scene->SetCurrentAnimationStack(anim_stack);
    std::vector<FbxAMatrix> matrices;
    for (double seconds : times) {
        FbxTime time;
        time.SetSecondDouble(seconds);
        FbxAMatrix m = node->EvaluateGlobalTransform(time, FbxNode::eDestinationPivot, false, false);
        if (FbxNode* parent = node->GetParent())
            m = parent->EvaluateGlobalTransform(time, FbxNode::eDestinationPivot, false, false).Inverse() * m;
        matrices.push_back(m);
    }
    scene->SetCurrentAnimationStack(current);
    return matrices;
}

void FbxWriterCollada::ExportMatrixAnimation(FbxNode* node, xmlNode* animation) {
    if (!IsTranslationAnimated(node) && !IsRotationAnimated(node) && !IsScalingAnimated(node)) return;
    // Sampled over the node's animation interval in the stack written, at
    // the sampling period, and at the interval's end when the period does
    // not land on it (the last pose would be lost).
    FbxTimeSpan span;
    if (!node->GetAnimationInterval(span, anim_stack) || !(sampling_period > 0)) return;
    const double first = span.GetStart().GetSecondDouble(), last = span.GetStop().GetSecondDouble();
    if (!(last >= first)) return;
    std::vector<double> times;
    const long steps = std::min(1L << 20, (long)std::floor((last - first) / sampling_period + 1e-9));
    for (long k = 0; k <= steps + 1; k++) {
        double seconds = first + (double)k * sampling_period;
        if (k == steps + 1) {
            if (seconds - sampling_period >= last - 1e-9) break;
            seconds = last;
        }
        times.push_back(seconds);
    }
    const std::vector<FbxAMatrix> matrices = EvaluatedLocal(node, times);
    xmlNode* a = ColladaAddChildElement(animation, "animation");
    // The sources are named after the node; the channel aims at the
    // node element's id, which a "COLLADA_ID" may set apart from its name.
    const std::string name = Name(node), base = name + "-Matrix-animation";
    ColladaAddFloatSource(a, base + "-input", {"TIME"}, times);
    ColladaAddMatrixSourceTransposed(a, base + "-output-transform", matrices);
    ColladaAddNameSource(a, name + "-Interpolations", std::vector<std::string>(times.size(), "LINEAR"), "name");
    xmlNode* sampler = ColladaAddChildElement(a, "sampler");
    ColladaAddAttribute(sampler, "id", base + "-transform");
    ColladaAddInput(sampler, "INPUT", base + "-input");
    ColladaAddInput(sampler, "OUTPUT", base + "-output-transform");
    ColladaAddInput(sampler, "INTERPOLATION", name + "-Interpolations");
    xmlNode* ch = ColladaAddChildElement(a, "channel");
    ColladaAddAttribute(ch, "source", "#" + base + "-transform");
    ColladaAddAttribute(ch, "target", NodeId(node) + "/matrix");
}

// A focal-length curve as the field of view it gives the camera, key by
// key; user tangents are carried through the same mapping over the span
// the tangent covers.
void FbxWriterCollada::ConvertFocalLengthCurve(FbxAnimCurve* destination, FbxAnimCurve* source, FbxCamera* camera) {
    const int n = source->KeyGetCount();
    destination->KeyModifyBegin();
    for (int i = 0; i < n; i++) {
        const FbxTime time = source->KeyGetTime(i);
        const double f = source->KeyGetValue(i), t = time.GetSecondDouble();
        auto field = [&](double focal) { return camera->ComputeFieldOfView(focal); };
        const int k = destination->KeyAdd(time);
        destination->KeySetValue(k, (float)field(f));
        if (source->KeyGetInterpolation(i) != FbxAnimCurveDef::eInterpolationCubic ||
            !(source->KeyGetTangentMode(i) & 0x400))
            continue;
        if (i + 1 < n) {
            const double h = (source->KeyGetTime(i + 1).GetSecondDouble() - t) * source->KeyGetRightTangentWeight(i);
            if (h != 0)
                destination->KeySetRightDerivative(
                    k, (float)((field(f + h * source->KeyGetRightDerivative(i)) - field(f)) / h));
        }
        if (i > 0) {
            const double h = (t - source->KeyGetTime(i - 1).GetSecondDouble()) * source->KeyGetLeftTangentWeight(i);
            if (h != 0)
                destination->KeySetLeftDerivative(
                    k, (float)((field(f) - field(f - h * source->KeyGetLeftDerivative(i))) / h));
        }
    }
    destination->KeyModifyEnd();
}

// One property's curve as an animation of its own in the node's: times,
// values, slope tangents and interpolations. Morph weights and
// percentages are written as fractions; a morph weight's target is the
// entry of the weights source.
void FbxWriterCollada::ExportPropertyAnimation(xmlNode* parent, FbxAnimCurve* c, const std::string& target,
                                               const std::string& component, bool morph, bool percent, bool attribute,
                                               const std::string& element, int morph_index) {
    xmlNode* a = ColladaAddChildElement(parent, "animation");
    // Named after the node, as its animation element is.
    std::string base = ColladaGetAttribute(parent, "name").Std();
    if (morph || attribute) base += "-lib";
    const std::string prefix = base + "-" + target;
    const double scale = morph || percent ? 0.01 : 1.0;
    std::vector<double> times, values, in, out;
    std::vector<std::string> names;
    const int n = c->KeyGetCount();
    for (int i = 0; i < n; i++) times.push_back(c->KeyGetTime(i).GetSecondDouble());
    // Tangents are Bezier control points, (time, value) pairs a weight of
    // the span away from the key along its slope: one number per key is
    // not read by importers such as Blender's. The first key's in-tangent
    // and the last key's out-tangent are the key itself.
    for (int i = 0; i < n; i++) {
        const double t = times[(size_t)i], v = c->KeyGetValue(i) * scale;
        values.push_back(v);
        const double before = i == 0 ? 0.0 : c->KeyGetLeftTangentWeight(i) * (t - times[(size_t)i - 1]),
                     after = i + 1 == n ? 0.0 : c->KeyGetRightTangentWeight(i) * (times[(size_t)i + 1] - t);
        in.push_back(t - before);
        in.push_back(i == 0 ? v : v - c->KeyGetLeftDerivative(i) * before * scale);
        out.push_back(t + after);
        out.push_back(i + 1 == n ? v : v + c->KeyGetRightDerivative(i) * after * scale);
        const auto mode = c->KeyGetInterpolation(i);
        names.push_back(mode == FbxAnimCurveDef::eInterpolationConstant ? "STEP"
                        : mode == FbxAnimCurveDef::eInterpolationLinear ? "LINEAR"
                        : mode == FbxAnimCurveDef::eInterpolationCubic  ? "BEZIER"
                                                                        : "");
    }
    const std::string input = prefix + "-animation-input" + component,
                      output = prefix + "-animation-output" + component,
                      intan = prefix + "-animation-intan" + component,
                      outtan = prefix + "-animation-outtan" + component,
                      interpolation = prefix + "-animation-interpolation" + component,
                      sampler_id = prefix + "-animation" + component;
    const std::vector<std::string> param =
        component.empty() ? std::vector<std::string>{""} : std::vector<std::string>{component};
    ColladaAddFloatSource(a, input, {"TIME"}, times);
    ColladaAddFloatSource(a, output, param, values);
    ColladaAddFloatSource(a, intan, {"X", "Y"}, in);
    ColladaAddFloatSource(a, outtan, {"X", "Y"}, out);
    ColladaAddNameSource(a, interpolation, names, "name");
    xmlNode* sampler = ColladaAddChildElement(a, "sampler");
    ColladaAddAttribute(sampler, "id", sampler_id);
    ColladaAddInput(sampler, "INPUT", input);
    ColladaAddInput(sampler, "OUTPUT", output);
    ColladaAddInput(sampler, "IN_TANGENT", intan);
    ColladaAddInput(sampler, "OUT_TANGENT", outtan);
    ColladaAddInput(sampler, "INTERPOLATION", interpolation);
    xmlNode* ch = ColladaAddChildElement(a, "channel");
    ColladaAddAttribute(ch, "source", "#" + sampler_id);
    // An attribute's channel names the element the attribute was written as.
    const std::string owner = element.empty() ? base : element;
    // A morph weight is an entry of the weights source, by its index: the
    // address Collada readers resolve (assimp's ends in a crash on the
    // entry named "Weight_<blend shape>_<channel>" instead).
    ColladaAddAttribute(ch, "target",
                        morph ? base + "-morph/" + prefix + "(" + std::to_string(morph_index) + ")"
                              : owner + "/" + target + (component.empty() ? "" : "." + component));
}

void FbxWriterCollada::ExportNodeAnimation(FbxNode* node, xmlNode* animation) {
    const std::string id = NodeId(node);
    static const char* axes[] = {"X", "Y", "Z"};
    auto curve = [&](FbxProperty p, unsigned channel) -> FbxAnimCurve* {
        FbxAnimCurveNode* cn = layer ? p.GetCurveNode(layer) : nullptr;
        FbxAnimCurve* c = cn ? cn->GetCurve(channel) : nullptr;
        return c && c->KeyGetCount() > 0 ? c : nullptr;
    };
    // A property's curve with more than one key, as an animation of its
    // own in the node's.
    auto property = [&](FbxAnimCurve* c, const std::string& target, const std::string& component, bool percent,
                        bool attribute, const std::string& element) {
        if (c && c->KeyGetCount() > 1)
            ExportPropertyAnimation(animation, c, target, component, false, percent, attribute, element);
    };
    // A single matrix's sampled animation comes first.
    if (single_matrix) ExportMatrixAnimation(node, animation);
    // The attribute's animated properties, on the elements the camera
    // and light writers give sids.
    // The node's visibility, on the target the reader binds it from.
    property(curve(node->Visibility, 0u), "visibility", "", false, false, "");
    // Only a perspective camera has a field of view, on the elements its
    // aperture mode writes.
    FbxCamera* camera = FbxCast<FbxCamera>(node->GetNodeAttribute());
    if (camera && camera->FindProperty("CameraProjectionType").Get<int>() == 0) {
        const std::string cid = CameraId(node, camera);
        auto fov = [&](const char* name, const char* sid) {
            property(curve(camera->FindProperty(name), 0u), sid, "", false, true, cid);
        };
        switch (camera->GetApertureMode()) {
        case FbxCamera::eHorizAndVert:
            fov("FieldOfViewX", "xfov");
            fov("FieldOfViewY", "yfov");
            break;
        case FbxCamera::eHorizontal: fov("FieldOfView", "xfov"); break;
        case FbxCamera::eVertical: fov("FieldOfView", "yfov"); break;
        case FbxCamera::eFocalLength:
            if (FbxAnimCurve* focal = curve(camera->FindProperty("FocalLength"), 0u);
                focal && focal->KeyGetCount() > 1) {
                FbxAnimCurve* converted = FbxAnimCurve::Create(scene, "tmpFOV");
                ConvertFocalLengthCurve(converted, focal, camera);
                Warning("Camera Focal Length converted to Field Of View");
                property(converted, "xfov", "", false, true, cid);
                converted->Destroy();
            }
            break;
        default: break;
        }
    }
    if (FbxLight* light = FbxCast<FbxLight>(node->GetNodeAttribute())) {
        const std::string lid = LightId(node, light);
        static const char* rgb[] = {"R", "G", "B"};
        for (unsigned i = 0; i < 3; i++)
            property(curve(light->FindProperty("Color"), i), "color", rgb[i], false, true, lid);
        property(curve(light->Intensity, 0u), "intensity", "", true, true, lid);
        property(curve(light->OuterAngle, 0u), "angle", "", false, true, lid);
    }
    // The weights of the blend shapes' channels, on the entries of the
    // morph controller's weights source: one for each channel whose shape
    // the controller holds as a target, in its order.
    if (FbxGeometry* geometry = FbxCast<FbxGeometry>(node->GetNodeAttribute())) {
        int entry = 0;
        for (int i = 0; i < geometry->GetDeformerCount(FbxDeformer::eBlendShape); i++) {
            auto* blend = FbxCast<FbxBlendShape>(geometry->GetDeformer(i, FbxDeformer::eBlendShape));
            for (int j = 0; blend && j < blend->GetBlendShapeChannelCount(); j++) {
                FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(j);
                FbxShape* shape = channel->GetTargetShapeCount() ? channel->GetTargetShape(0) : nullptr;
                if (!shape) continue;
                FbxAnimCurve* c = curve(channel->DeformPercent, 0u);
                if (c && c->KeyGetCount() > 1)
                    ExportPropertyAnimation(animation, c, "morph-weights",
                                            "Weight_" + std::to_string(i) + "_" + std::to_string(j), true, false, false,
                                            "", entry);
                entry++;
            }
        }
    }
    if (single_matrix) return;
    // Each keyed channel of the transform stack as an animation of its
    // own, on the sid'ed element it animates.
    auto transform = [&](FbxProperty p, unsigned i, const std::string& path) {
        FbxAnimCurve* c = curve(p, i);
        ColladaAnimationCurveData data;
        if (c && c->KeyGetCount() > 1 && data.LoadFromCurve(c, 1.0))
            data.Write(Library(animations, "library_animations"), id, path);
    };
    for (unsigned i = 0; i < 3; i++) transform(node->LclTranslation, i, std::string("translate.") + axes[i]);
    for (unsigned i = 0; i < 3; i++) transform(node->LclRotation, i, std::string("rotate") + axes[i] + ".ANGLE");
    for (unsigned i = 0; i < 3; i++) transform(node->LclScaling, i, std::string("scale.") + axes[i]);
}

FbxWriterCollada::FbxWriterCollada(FbxManager& manager, int id, FbxStatus& status)
    : FbxWriter(manager, id, status), FbxWriterColladaState(manager, status) {}

FbxWriterCollada::FbxWriterCollada(FbxManager& manager, int id)
    : FbxWriter(manager, id), FbxWriterColladaState(manager, GetStatus()) {}

FbxWriterCollada::~FbxWriterCollada() = default;

bool FbxWriterCollada::FileCreate(const char* path) {
    if (open) FileClose();
    // The file is written under a temporary name at the end of the write;
    // here only that it can be made there, in its folder made first.
    const FbxString clean = FbxPathUtils::Clean(path ? path : "");
    std::FILE* f = nullptr;
    if (!clean.IsEmpty()) {
        const FbxString folder = FbxPathUtils::GetFolderName(clean.Buffer());
        if (!folder.IsEmpty()) FbxPathUtils::Create(folder.Buffer());
        f = std::fopen(StageOutput(clean.Buffer()).c_str(), "wb");
    }
    if (!f) {
        DiscardOutputs();
        this->path.clear();
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    std::fclose(f);
    this->path = clean.Buffer();
    open = true;
    return true;
}

bool FbxWriterCollada::FileClose() {
    if (!open) return true;
    open = false;
    // A document that could not be put in place is no success.
    return CommitOutputs();
}

bool FbxWriterCollada::IsFileOpen() { return open; }

bool FbxWriterCollada::Write(FbxDocument* document) {
    FbxScene* scene = FbxFormatPluginScene(document, *status_);
    if (!scene) return false;
    if (!open) {
        status_->SetCode(FbxStatus::eFailure, "File not created");
        return false;
    }
    ok = true;
    // The write prepares pivots and textures for Collada, names an unnamed
    // scene and may add a stack: all of it happens to a copy, and the
    // caller's scene is left exactly as it was.
    FbxWriteSceneCopy copy(scene);
    if (!copy.GetScene()) {
        status_->SetCode(FbxStatus::eFailure, "Could not copy the scene to write");
        return false;
    }
    const bool written = WriteScene(copy.GetScene());
    FbxWriterColladaState::scene = nullptr;
    anim_stack = nullptr;
    layer = nullptr;
    pending_geometries.clear();
    encoded.clear();
    return written;
}

const std::vector<std::string>& FbxWriterCollada::GetMessages() const { return messages; }


void FbxRegisterColladaWriter(FbxIOPluginRegistry& registry) {
    FbxRegisterFormatWriter<FbxWriterCollada>(registry, ColladaPluginInfo);
}

}  // namespace fbxsdk
