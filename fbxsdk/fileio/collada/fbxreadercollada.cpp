#include "fbxsdk/fileio/collada/fbxreadercollada.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/collada/fbxcolladaanimation.h"
#include "fbxsdk/fileio/collada/fbxcolladautils.h"
#include "fbxsdk/fileio/common/fbxentryview.h"
#include "fbxsdk/fileio/fbxformatplugin.h"
#include "fbxsdk/fileio/fbxrenaming.h"
#include "fbxsdk/fileio/fbxlocale.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxcamera.h"
#include "fbxsdk/scene/fbxdisplaylayer.h"
#include "fbxsdk/scene/fbxlight.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxpose.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/geometry/fbxnurbs.h"
#include "fbxsdk/scene/shading/fbxbindingtable.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"
#include "fbxsdk/utils/fbxpathutils.h"
#include "fbxsdk/utils/fbxusernotification.h"

namespace fbxsdk {

namespace {
constexpr double kDegToRad = 0.017453292519943295;
// A document whose libraries hold more values than this is refused before
// its arrays are allocated.
constexpr long kMaxArrayValues = 1L << 27;
constexpr long kMaxLibraryNodeCopies = 1L << 12;

// An index read as a number: -1 for a value no int holds (a fraction is
// cut off).
int Index(double d) { return d >= -2147483648.0 && d < 2147483648.0 ? (int)d : -1; }

int Kind(const std::string& tag, const std::string& sid) {
    static const char* translations[] = {"origin", "translate", "translation", "location", ""};
    static const char* rotations[] = {
        "rotateX",    "rotateY",    "rotateZ",   "RotX",      "RotY",      "RotZ", "rotation_x",
        "rotation_y", "rotation_z", "rotationX", "rotationY", "rotationZ", ""};
    auto in = [&](const char* const* list, size_t n) {
        for (size_t i = 0; i < n; i++)
            if (sid == list[i]) return true;
        return false;
    };
    if (tag == "scale") return 9;
    if (tag == "translate") {
        if (in(translations, std::size(translations))) return 0;
        if (sid == "rotatePivotTranslation") return 1;
        if (sid == "rotatePivot") return 2;
        if (sid == "rotatePivotInverse") return 6;
        if (sid == "scalePivotTranslation") return 7;
        if (sid == "scalePivot") return 8;
        if (sid == "scalePivotInverse") return 10;
        return -1;
    }
    if (tag == "rotate") {
        if (sid == "jointOrientX" || sid == "jointOrientY" || sid == "jointOrientZ") return 3;
        if (in(rotations, std::size(rotations))) return 4;
        if (sid == "post-rotationX" || sid == "post-rotationY" || sid == "post-rotationZ" || sid == "rotateAxisX" ||
            sid == "rotateAxisY" || sid == "rotateAxisZ")
            return 5;
        return -1;
    }
    return -2;
}
}  // namespace

void ColladaOffsetTranslationCurves(FbxNode* node, const double offset[3]) {
    FbxScene* scene = node ? node->GetScene() : nullptr;
    if (!scene) return;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
        for (int k = 0; k < stack->GetSrcObjectCount<FbxAnimLayer>(); k++) {
            FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(stack->GetSrcObject<FbxAnimLayer>(k));
            for (unsigned c = 0; cn && c < 3; c++)
                if (FbxAnimCurve* curve = cn->GetCurve(c))
                    for (int key = 0; key < curve->KeyGetCount(); key++) curve->KeyIncValue(key, (float)offset[c]);
        }
    }
}

bool ColladaCheckTransformStack(const xmlNode* node) {
    static const int limits[11] = {2, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1};
    int counts[11] = {};
    for (const xmlNode* n = node ? node->children : nullptr; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const std::string tag = ColladaGetElementName(n);
        if (tag == "matrix") return false;
        const int k = Kind(tag, ColladaGetAttribute(n, "sid").Std());
        if (k == -1) return false;
        if (k >= 0) counts[k]++;
    }
    for (int i = 0; i < 11; i++)
        if (counts[i] > limits[i]) return false;
    return true;
}

void FbxReaderCollada::FreeDocument() {
    if (doc) xmlFreeDoc(doc);
    doc = nullptr;
    root = nullptr;
}

void FbxReaderCollada::Error(const std::string& m) {
    messages.push_back("ERROR: " + m);
    FbxNotifyFileIO(GetManager(), FbxString(messages.back().c_str()));
}

void FbxReaderCollada::Warning(const std::string& m) {
    messages.push_back("Warning: " + m);
    FbxNotifyFileIO(GetManager(), FbxString(messages.back().c_str()));
}

void FbxReaderCollada::Corrupted(const char* m) {
    if (!status.Error()) status.SetCode(FbxStatus::eFailure, m);
}

// ---- open ---------------------------------------------------------
bool FbxReaderCollada::Parse(const char* data, size_t size) {
    FreeDocument();
    std::string reason;  // the read fails with its own message only
    doc = ColladaParseDocument(data, size, reason);
    if (!doc) {
        status.SetCode(FbxStatus::eFailure, "Unable to parse xml/dae file");
        Error("Unable to parse xml/dae file\n");
        return false;
    }
    root = xmlDocGetRootElement(doc);
    have_asset = true;
    axis = FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded);
    unit = FbxSystemUnit(100.0);
    if (xmlNode* asset = ColladaFindChildElement(root, "asset")) ImportAsset(asset);
    if (xmlNode* lib = ColladaFindChildElement(root, "library_animation_clips")) {
        for (xmlNode* c = ColladaFindChildElement(lib, "animation_clip"); c;
             c = ColladaFindChildElement(lib, "animation_clip", c)) {
            AnimationClip clip;
            clip.id = ColladaGetAttribute(c, "id").Std();
            for (xmlNode* i = ColladaFindChildElement(c, "instance_animation"); i;
                 i = ColladaFindChildElement(c, "instance_animation", i)) {
                FbxString document;
                clip.animations.insert(ColladaGetUrlId(i, document).Std());
            }
            auto* info = new FbxTakeInfo;
            info->mName = clip.id.c_str();
            take_infos.Add(info);
            clips.push_back(std::move(clip));
        }
    }
    return !status.Error();
}

void FbxReaderCollada::ImportAsset(xmlNode* asset) {
    for (xmlNode* c = asset->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const std::string tag = ColladaGetElementName(c);
        if (tag == "up_axis") {
            const std::string v = ColladaReadToken(c).Std();
            if (v == "X_UP")
                axis = FbxAxisSystem(FbxAxisSystem::eXAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded);
            else if (v == "Z_UP")
                // The core's axis system keeps no sign for the front
                // vector: Z up, odd parity, right-handed.
                axis = FbxAxisSystem(FbxAxisSystem::eZAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded);
            else {
                if (v != "Y_UP") Warning("Unrecognized up_axis value: " + v);
                axis = FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded);
            }
        } else if (tag == "unit") {
            unit = ColladaGetUnit(c);
        } else if (tag == "contributor") {
            for (xmlNode* k = c->children; k; k = k->next) {
                if (ColladaIsElement(k, "author")) Word(k, author);
                if (ColladaIsElement(k, "comments")) Word(k, comment);
            }
        } else if (tag == "title") {
            Word(c, title);
        } else if (tag == "subject") {
            Word(c, subject);
        } else if (tag == "keywords") {
            Word(c, keywords);
        } else if (tag == "revision") {
            Word(c, revision);
        }
    }
}

void FbxReaderCollada::Word(xmlNode* n, std::string& out) {
    const std::string w = ColladaReadToken(n).Std();
    if (!w.empty()) out = w;
}

// ---- read ---------------------------------------------------------
bool FbxReaderCollada::ImportDocument(FbxScene* s) {
    scene = s;
    if (!default_layer) {
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
        default_layer = FbxAnimLayer::Create(stack, "Layer0");
        scene->SetCurrentAnimationStack(stack);
    }
    FbxString root_name;
    ColladaGetElementName(root, root_name);
    if (root_name != "COLLADA") return false;
    CheckVersion(ColladaGetAttribute(root, "version").Std());
    FbxGlobalSettings& gs = scene->GetGlobalSettings();
    gs.AmbientColor.Set(FbxDouble3(0, 0, 0));
    gs.SetSystemUnit(unit);
    gs.SetAxisSystem(axis);
    if (ColladaFindChildElement(root, "asset")) {
        // The file's information replaces what the scene held.
        FbxDocumentInfo* info = FbxDocumentInfo::Create(&manager, "");
        scene->SetDocumentInfo(info);
        info->Title.Set(FbxString(title.c_str()));
        info->Subject.Set(FbxString(subject.c_str()));
        info->Author.Set(FbxString(author.c_str()));
        info->Keywords.Set(FbxString(keywords.c_str()));
        info->Revision.Set(FbxString(revision.c_str()));
        info->Comment.Set(FbxString(comment.c_str()));
    }
    IndexSourcesAndChannels();
    static const char* libraries[][2] = {{"library_effects", "effect"},         {"library_materials", "material"},
                                         {"library_images", "image"},           {"library_geometries", "geometry"},
                                         {"library_controllers", "controller"}, {"library_lights", "light"},
                                         {"library_cameras", "camera"},         {"library_nodes", "node"},
                                         {"library_animations", "animation"}};
    for (const auto& lib : libraries)
        if (xmlNode* l = ColladaFindChildElement(root, lib[0])) IndexElements(l, lib[1], 0);
    ImportScene();
    SetStackSpansFromKeys();
    return !status.Error();
}

// A stack whose span the file does not give (the reader's own stack, a
// clip's) spans the keys of its curves: a take of no length would give a
// writer of frames one frame.
void FbxReaderCollada::SetStackSpansFromKeys() {
    for (int s = 0; s < scene->GetSrcObjectCount<FbxAnimStack>(); s++) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(s);
        if (stack->GetLocalTimeSpan().GetDuration() != FbxTime(0)) continue;
        FbxTime start, stop;
        bool any = false;
        for (int l = 0; l < stack->GetSrcObjectCount<FbxAnimLayer>(); l++) {
            FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(l);
            for (int n = 0; n < layer->GetSrcObjectCount<FbxAnimCurveNode>(); n++) {
                FbxTimeSpan span;
                if (!layer->GetSrcObject<FbxAnimCurveNode>(n)->GetAnimationInterval(span)) continue;
                if (!any || span.GetStart() < start) start = span.GetStart();
                if (!any || span.GetStop() > stop) stop = span.GetStop();
                any = true;
            }
        }
        if (!any || !(start < stop)) continue;
        stack->SetLocalTimeSpan(FbxTimeSpan(start, stop));
        stack->SetReferenceTimeSpan(FbxTimeSpan(start, stop));
    }
}

void FbxReaderCollada::CheckVersion(const std::string& v) {
    const char* s = v.c_str();
    if (std::strncmp(s, "1.4", 4) < 0)
        Warning("Old Collada format (" + v + "). " + "This format is weakly supported and could cause read errors. " +
                "There is strong support for Collada format 1.4.*.");
    else if (std::strncmp(s, "1.5", 4) >= 0)
        Warning("Collada format (" + v + ") " + " newer than supported format 1.4.*. Might be weakly supported.");
}

void FbxReaderCollada::IndexElements(xmlNode* parent, const char* name, int depth) {
    for (xmlNode* c = ColladaFindChildElement(parent, name); c; c = ColladaFindChildElement(parent, name, c)) {
        ElementEntry& e = elements[ColladaGetAttribute(c, "id").Std()];
        e = ElementEntry();
        e.element = c;
        if (depth < 512) IndexElements(c, name, depth + 1);
    }
}

// Sources of the animation, geometry and controller libraries by id,
// and the <animation> elements of every channel target. As for the
// element index, only the first library of each kind counts.
void FbxReaderCollada::IndexSourcesAndChannels() {
    static const char* libs[] = {"library_animations", "library_geometries", "library_controllers"};
    for (const char* lib : libs)
        if (xmlNode* l = ColladaFindChildElement(root, lib)) IndexSources(l);
    if (xmlNode* l = ColladaFindChildElement(root, "library_animations")) IndexChannels(l, 0);
}

void FbxReaderCollada::IndexSources(xmlNode* n) {
    std::vector<xmlNode*> found;
    ColladaCollectDescendants(n, "source", found);
    for (xmlNode* c : found)
        if (c->type == XML_ELEMENT_NODE) sources[ColladaGetAttribute(c, "id")] = c;
}

void FbxReaderCollada::IndexChannels(xmlNode* n, int depth) {
    if (depth > 512) return;
    for (xmlNode* a = ColladaFindChildElement(n, "animation"); a; a = ColladaFindChildElement(n, "animation", a)) {
        for (xmlNode* ch = ColladaFindChildElement(a, "channel"); ch; ch = ColladaFindChildElement(a, "channel", ch))
            channels[ColladaGetTargetId(ch).Std()].push_back(a);
        IndexChannels(a, depth + 1);
    }
}

FbxReaderCollada::ElementEntry* FbxReaderCollada::FindElementEntry(const std::string& id) {
    auto it = elements.find(id);
    return it == elements.end() ? nullptr : &it->second;
}

FbxObject* FbxReaderCollada::LookupElementById(const char* library, const char* element_name, const std::string& id) {
    ElementEntry* e = FindElementEntry(id);
    if (!e) {
        Error(std::string("No <") + element_name + "> element with ID \"" + id + "\" exists.");
        return nullptr;
    }
    if (e->object) return e->object;
    // A library element that instances itself (directly or through
    // others) is refused rather than followed for ever.
    if (e->imported && std::strcmp(library, "library_nodes") != 0) return nullptr;
    e->imported = true;
    FbxObject* o = ImportLibraryElement(library, e->element);
    if (std::strcmp(library, "library_nodes") != 0) e->object = o;
    return o;
}

// The object of a library's element, made by the import of its kind.
FbxObject* FbxReaderCollada::ImportLibraryElement(const char* library, xmlNode* element) {
    const std::string lib = library;
    if (lib == "library_effects") return ImportEffect(element);
    if (lib == "library_materials") return ImportMaterial(element);
    if (lib == "library_images") return ImportImage(element);
    if (lib == "library_lights") return ImportLight(element);
    if (lib == "library_cameras") return ImportCamera(element);
    if (lib == "library_nodes") {
        // Each instance of a library node is a copy of its subtree: a
        // chain of nodes that instance the next twice would double the
        // scene at every link.
        if (++library_node_copies > kMaxLibraryNodeCopies) {
            if (library_node_copies == kMaxLibraryNodeCopies + 1)
                Error("More than " + std::to_string(kMaxLibraryNodeCopies) +
                      " copies of library nodes are instanced; the rest are not imported.");
            Corrupted();
            return nullptr;
        }
        return ImportNode(element);
    }
    return nullptr;
}

// ---- visual scene and nodes ----------------------------------------
bool FbxReaderCollada::ImportScene() {
    xmlNode* s = ColladaFindChildElement(root, "scene");
    if (!s) {
        Error("There is no <scene> element in this COLLADA file.");
        return false;
    }
    xmlNode* inst = ColladaFindChildElement(s, "instance_visual_scene");
    if (!inst) {
        Error("There is no <instance_visual_scene> element in the <scene> element.");
        return false;
    }
    FbxString document;
    const std::string id = ColladaGetUrlId(inst, document).Std();
    xmlNode* lib = ColladaFindChildElement(root, "library_visual_scenes");
    if (!lib) {
        Error("There is no <library_visual_scene> element in this COLLADA file.");
        return false;
    }
    xmlNode* vs = ColladaFindChildByAttribute(lib, "id", id.c_str(), "");
    if (!vs) {
        Error("There is no <visual_scene> element with ID \"" + id + "\".");
        return false;
    }
    return ImportVisualScene(vs);
}

bool FbxReaderCollada::ImportVisualScene(xmlNode* vs) {
    ColladaSetObjectNameAndId(scene, ColladaGetAttribute(vs, "name").Std(), ColladaGetAttribute(vs, "id").Std());
    const std::string id = ColladaGetAttribute(vs, "id").Std();
    FbxSystemUnit u = unit;
    for (xmlNode* c = vs->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const std::string tag = ColladaGetElementName(c);
        if (tag == "node") {
            if (FbxNode* n = ImportNode(c)) scene->GetRootNode()->AddChild(n);
        } else if (tag == "extra") {
            for (xmlNode* t = ColladaFindChildElement(c, "technique"); t;
                 t = ColladaFindChildElement(c, "technique", t))
                ImportVisualSceneExtension(t, id);
        } else if (tag == "asset") {
            if (xmlNode* un = ColladaFindChildElement(c, "unit")) u = ColladaGetUnit(un);
        } else {
            Error("Structure " + tag + " unknown");
        }
    }
    ImportUninstancedMorphs();
    for (auto& [controller, skin] : pending_skins) ImportSkin(controller, skin);
    pending_skins.clear();
    for (const auto& [node, target_id] : look_at_targets) {
        FbxNode* target = nodes_by_id[target_id];
        if (node && target) FbxNodeSetTarget(node, target);
    }
    look_at_targets.clear();
    // A visual scene in a unit of its own: its nodes are given the
    // document's unit.
    if (have_asset && (std::fabs(u.GetScaleFactor() - unit.GetScaleFactor()) > 1e-6 ||
                       std::fabs(u.GetMultiplier() - unit.GetMultiplier()) > 1e-6))
        unit.ConvertHierarchy(scene->GetRootNode(), u);
    return true;
}

void FbxReaderCollada::ImportVisualSceneExtension(xmlNode* t, const std::string& id) {
    const std::string profile = ColladaGetAttribute(t, "profile").Std();
    if (profile == "FCOLLADA")
        ImportVisualSceneFColladaExtension(t);
    else if (profile == "MAX3D")
        ImportVisualSceneMax3dExtension(t);
    else if (profile == "MAYA")
        ImportVisualSceneMayaExtension(t);
    else
        Warning("The unsupported technique element with profile \"" + profile + "\" in visual_scene element \"" + id +
                "\"");
}

void FbxReaderCollada::ImportVisualSceneFColladaExtension(xmlNode* t) {
    for (xmlNode* c = t->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const std::string tag = ColladaGetElementName(c);
        if (tag == "start_time" || tag == "end_time") {
            FbxTime time;
            time.SetSecondDouble(ColladaReadDouble(c));
            FbxTimeSpan span;
            scene->GetGlobalSettings().GetTimelineDefaultTimeSpan(span);
            if (tag == "start_time")
                span.Set(time, span.GetStop());
            else
                span.Set(span.GetStart(), time);
            scene->GetGlobalSettings().SetTimelineDefaultTimeSpan(span);
        } else {
            Warning("The unsupported element in visual_scene FCOLLADA extension: \"" + tag + "\"");
        }
    }
}

void FbxReaderCollada::ImportVisualSceneMax3dExtension(xmlNode* t) {
    for (xmlNode* c = t->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (!ColladaIsElement(c, "frame_rate")) {
            Warning("The unsupported element in visual_scene MAX3D extension: \"" + ColladaGetElementName(c) + "\"");
            continue;
        }
        // The first time mode whose rate is within 1e-8, else a
        // custom rate.
        const double rate = ColladaReadDouble(c);
        FbxTime::EMode mode = FbxTime::FindTimeModeForFrameRate(rate, 1e-8);
        if (mode == FbxTime::eDefaultMode || mode == FbxTime::eCustom) {
            scene->GetGlobalSettings().CustomFrameRate.Set(rate);
            mode = FbxTime::eCustom;
        }
        scene->GetGlobalSettings().SetTimeMode(mode);
    }
}

void FbxReaderCollada::ImportVisualSceneMayaExtension(xmlNode* t) {
    // Display layers naming the nodes they hold by id. A node belongs to one
    // display layer: one already in a layer stays where it is.
    for (xmlNode* c = t->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (!ColladaIsElement(c, "layer")) {
            Warning("The unsupported element in visual_scene MAYA extension: \"" + ColladaGetElementName(c) + "\"");
            continue;
        }
        const std::string name = ColladaGetAttribute(c, "name").Std();
        if (name.empty()) continue;
        FbxDisplayLayer* layer = FbxDisplayLayer::FindOrCreate(scene, name.c_str());
        std::istringstream words(ColladaGetText(c).Std());
        for (std::string word; words >> word;) {
            const auto it = nodes_by_id.find(word);
            if (layer && it != nodes_by_id.end() && it->second) layer->Add(it->second);
        }
    }
}

bool FbxReaderCollada::IsImportableNodeId(const std::string& id) {
    static const char* cameras[] = {"persp", "top", "bottom", "left", "right", "side", "front", "back"};
    for (const char* c : cameras)
        if (id == c) return false;
    return true;
}

FbxNode* FbxReaderCollada::ImportNode(xmlNode* element) {
    const std::string name = ColladaGetAttribute(element, "name").Std(), id = ColladaGetAttribute(element, "id").Std(),
                      sid = ColladaGetAttribute(element, "sid").Std();
    if (!IsImportableNodeId(id)) {
        Warning("Camera " + id + " will not be imported.");
        return nullptr;
    }
    // Nested as deep as a document can be (or by library nodes instancing
    // each other): deeper, the recursion is refused.
    if (node_depth > kColladaMaxElementDepth) {
        Error("The node hierarchy is nested too deeply at node \"" + id + "\"");
        Corrupted();
        return nullptr;
    }
    node_depth++;
    const std::string layer_name = ColladaGetAttribute(element, "layer").Std();
    FbxDisplayLayer* layer = layer_name.empty() ? nullptr : FbxDisplayLayer::FindOrCreate(scene, layer_name.c_str());
    FbxNode* node = FbxNode::Create(scene, "");
    if (layer) layer->Add(node);
    ReadTransforms(element, node);
    // Each instance after the first that gives an attribute goes to a child
    // node of its own, made when that instance comes (most nodes have one).
    FbxNode* current = node;
    bool taken = false;
    for (xmlNode* c = element->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const std::string tag = ColladaGetElementName(c);
        FbxString document;
        if (taken && tag.rfind("instance_", 0) == 0 && tag != "instance_node") {
            current = FbxNode::Create(scene, "");
            if (layer) layer->Add(current);
            taken = false;
        }
        if (tag == "instance_geometry") {
            std::vector<std::string> symbols;
            BindMaterials(current, c, symbols);
            const std::string fragment = ColladaGetUrlId(c, document).Std();
            if (FbxGeometry* g = ImportGeometry(fragment, symbols)) {
                current->SetName(g->GetName());
                ElementEntry* e = FindElementEntry(fragment);
                bool first = true;
                for (FbxObject* o : e ? e->geometries : std::vector<FbxObject*>{g})
                    if (auto* geometry = FbxCast<FbxGeometry>(o)) {
                        if (first)
                            current->SetNodeAttribute(geometry);
                        else
                            current->AddNodeAttribute(geometry);
                        first = false;
                    }
            }
        } else if (tag == "instance_controller") {
            std::vector<std::string> symbols;
            BindMaterials(current, c, symbols);
            const std::string fragment = ColladaGetUrlId(c, document).Std();
            if (FbxGeometry* g = ImportController(fragment, symbols)) {
                current->SetName(g->GetName());
                current->SetNodeAttribute(g);
            }
        } else if (tag == "instance_light") {
            FbxLight* light =
                FbxCast<FbxLight>(LookupElementById("library_lights", "light", ColladaGetUrlId(c, document).Std()));
            if (light) {
                current->SetName(light->GetName());
                const int type = light->LightType.Get();
                if (type == FbxLight::eSpot || type == FbxLight::eDirectional) {
                    // Collada lights shine down -Z, FBX lights down -Y; a
                    // post-rotation the file gave (as this writer writes
                    // for FBX lights) is kept on top.
                    const FbxVector4 post = current->GetPostRotation(FbxNode::eSourcePivot);
                    current->SetPostRotation(FbxNode::eSourcePivot, FbxVector4(post[0] - 90, post[1], post[2]));
                    current->SetRotationActive(true);
                }
                current->SetNodeAttribute(light);
            }
        } else if (tag == "instance_camera") {
            FbxCamera* camera =
                FbxCast<FbxCamera>(LookupElementById("library_cameras", "camera", ColladaGetUrlId(c, document).Std()));
            if (camera) {
                current->SetName(camera->GetName());
                FbxVector4 eye(0, 0, 0), interest(0, -1, 0), up(0, 1, 0);
                FbxAMatrix m;
                if (ReadLookAt(element, eye, interest, up, m)) {
                    camera->FindProperty("Position").Set(FbxDouble3(eye[0], eye[1], eye[2]));
                    camera->FindProperty("InterestPosition").Set(FbxDouble3(interest[0], interest[1], interest[2]));
                    camera->FindProperty("UpVector").Set(FbxDouble3(up[0], up[1], up[2]));
                    const FbxVector4 r = m.GetR();
                    current->LclRotation.Set(FbxDouble3(r[0], r[1], r[2]));
                    camera->FindProperty("FocusSource").Set(0);
                    const FbxVector4 d = interest - eye;
                    camera->FindProperty("FocusDistance").Set(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
                }
                // Collada cameras look down -Z, FBX cameras down +X.
                const FbxVector4 post = current->GetPostRotation(FbxNode::eSourcePivot);
                current->SetPostRotation(FbxNode::eSourcePivot, FbxVector4(post[0], post[1] - 90, post[2]));
                current->SetRotationActive(true);
                current->SetNodeAttribute(camera);
            }
        } else if (tag == "node") {
            if (FbxNode* child = ImportNode(c)) node->AddChild(child);
            continue;
        } else if (tag == "instance_node") {
            const std::string fragment = ColladaGetUrlId(c, document).Std();
            if (document.IsEmpty()) {
                if (FbxNode* target = FbxCast<FbxNode>(LookupElementById("library_nodes", "node", fragment)))
                    node->AddChild(target);
            } else {
                Warning("External file reference is not supported: \"" + document.Std() + "#" + fragment + "\"");
            }
            continue;
        } else if (tag == "extra") {
            for (xmlNode* t = ColladaFindChildElement(c, "technique"); t;
                 t = ColladaFindChildElement(c, "technique", t))
                ImportNodeExtension(t, node, id);
        } else if (tag == "lookat" || tag == "matrix" || tag == "rotate" || tag == "scale" || tag == "skew" ||
                   tag == "translate") {
            continue;
        } else {
            Error("Structure " + tag + " unknown");
        }
        if (!taken && current->GetNodeAttribute()) {
            if (current != node) node->AddChild(current);
            taken = true;
        }
    }
    if (!current->GetNodeAttribute() && current != node) current->Destroy();
    ColladaSetObjectNameAndId(node, name, id);
    if (!node->GetNodeAttribute()) {
        if (ColladaGetAttribute(element, "type").Std() == "JOINT") {
            FbxSkeleton* skeleton = FbxSkeleton::Create(scene, "");
            ColladaSetObjectNameAndId(skeleton, name, id);
            skeleton->SetSkeletonType(FbxSkeleton::eLimbNode);
            node->SetNodeAttribute(skeleton);
        } else if (node->GetChildCount() == 0) {
            node->SetNodeAttribute(FbxNull::Create(scene, ""));
        }
    }
    if (!id.empty()) nodes_by_id[id] = node;
    if (!sid.empty()) nodes_by_sid[sid] = node;
    node_depth--;
    return node;
}

void FbxReaderCollada::ImportNodeExtension(xmlNode* t, FbxNode* node, const std::string& id) {
    const std::string profile = ColladaGetAttribute(t, "profile").Std();
    if (profile == "FCOLLADA")
        ImportNodeFColladaExtension(t, node);
    else if (profile == "XSI")
        ImportNodeXsiExtension(t, node);
    else if (profile == "FBX")
        ImportNodeFbxExtension(t, node);
    else
        Warning("The unsupported technique element with profile \"" + profile + "\" in node element \"" + id + "\"");
}

void FbxReaderCollada::ImportNodeFColladaExtension(xmlNode* t, FbxNode* node) {
    for (xmlNode* c = t->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (ColladaIsElement(c, "visibility"))
            node->Visibility.Set(ColladaReadDouble(c));
        else
            Warning("The unsupported element in node FCOLLADA extension: \"" + ColladaGetElementName(c) + "\"");
    }
}

void FbxReaderCollada::ImportNodeXsiExtension(xmlNode* t, FbxNode* node) {
    for (xmlNode* c = t->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (ColladaIsElement(c, "SI_Visibility")) {
            if (xmlNode* p = ColladaFindChildByAttribute(c, "sid", "visibility")) {
                const std::string w = ColladaReadToken(p).Std();
                if (w == "TRUE") node->Visibility.Set(1.0);
                if (w == "FALSE") node->Visibility.Set(0.0);
            }
        } else {
            Warning("The unsupported element in node XSI extension: \"" + ColladaGetElementName(c) + "\"");
        }
    }
}

void FbxReaderCollada::ImportNodeFbxExtension(xmlNode* t, FbxNode* node) {
    // The node's look-at target, by the fragment of a URL.
    for (xmlNode* c = t->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (ColladaIsElement(c, "target")) {
            const std::string value = ColladaReadToken(c).Std();
            if (!value.empty()) look_at_targets[node] = value.substr(1);
        } else {
            Warning("The unsupported element in node FBX extension: \"" + ColladaGetElementName(c) + "\"");
        }
    }
}

void FbxReaderCollada::BindMaterials(FbxNode* node, xmlNode* instance, std::vector<std::string>& symbols) {
    xmlNode* bind = ColladaFindChildElement(instance, "bind_material");
    xmlNode* technique = ColladaFindChildElement(bind, "technique_common");
    if (!technique) technique = ColladaFindChildElement(bind, "technique");
    if (!technique) return;
    while (node->GetSrcObjectCount<FbxSurfaceMaterial>() > 0)
        node->DisconnectSrcObject(node->GetSrcObject<FbxSurfaceMaterial>(0));
    for (xmlNode* m = ColladaFindChildElement(technique, "instance_material"); m;
         m = ColladaFindChildElement(technique, "instance_material", m)) {
        std::string target = ColladaGetAttribute(m, "target").Std();
        const size_t hash = target.find('#');
        if (hash != std::string::npos) target = target.substr(hash + 1);
        auto* material = FbxCast<FbxSurfaceMaterial>(LookupElementById("library_materials", "material", target));
        if (material) {
            node->ConnectSrcObject(material);
            symbols.push_back(ColladaGetAttribute(m, "symbol").Std());
        }
    }
}

// ---- transforms ----------------------------------------------------
int FbxReaderCollada::ReadRotateAxis(xmlNode* rotate, FbxVector4& v) {
    double d[4] = {0, 0, 0, 0};
    ColladaReadDouble4(rotate, d);
    if (d[0] == 1 && d[1] == 0 && d[2] == 0) {
        v[0] = d[3];
        return 0;
    }
    if (d[0] == 0 && d[1] == 1 && d[2] == 0) {
        v[1] = d[3];
        return 1;
    }
    if (d[0] == 0 && d[1] == 0 && d[2] == 1) {
        v[2] = d[3];
        return 2;
    }
    const double h = d[3] * 0.5 * kDegToRad;
    FbxAMatrix m;
    m.SetQ(FbxQuaternion(d[0] * std::sin(h), d[1] * std::sin(h), d[2] * std::sin(h), std::cos(h)));
    m.RotationToEulerXYZ(v);
    return 0;
}

FbxVector4 FbxReaderCollada::Vector3(xmlNode* n) {
    FbxVector4 v(0, 0, 0);
    ColladaReadVector3(n, v);
    return v;
}

bool FbxReaderCollada::ReadTransforms(xmlNode* element, FbxNode* node) {
    node->SetTransformationInheritType(FbxTransform::eInheritRSrs);
    const std::string id = ColladaGetAttribute(element, "id").Std();
    const bool fits = ColladaCheckTransformStack(element);
    FbxAMatrix M;
    std::vector<int> axes;
    std::vector<xmlNode*> children;
    for (xmlNode* c = element->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) children.push_back(c);
    auto add3 = [](FbxPropertyDouble3& p, const FbxVector4& v) {
        FbxDouble3 d = p.Get();
        p.Set(FbxDouble3(d[0] + v[0], d[1] + v[1], d[2] + v[2]));
    };
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        xmlNode* c = *it;
        const std::string tag = ColladaGetElementName(c), sid = ColladaGetAttribute(c, "sid").Std();
        if (tag == "perspective" || tag == "skew") {
            Warning("<" + tag + "> is not supported.");
        } else if (tag == "matrix") {
            M = ColladaReadMatrix(c) * M;
            // A matrix's channels target it as "matrix" or as "transform".
            if (!ImportNodeAnimation(node, id + "/matrix")) Corrupted();
            if (!ImportNodeAnimation(node, id + "/transform")) Corrupted();
        } else if (tag == "rotate") {
            if (fits) {
                if (sid.rfind("jointOrient", 0) == 0) {
                    FbxVector4 v = node->GetPreRotation(FbxNode::eSourcePivot);
                    ReadRotateAxis(c, v);
                    node->SetPreRotation(FbxNode::eSourcePivot, v);
                } else if (sid.rfind("post-rotation", 0) == 0) {
                    // The element holds the rotation FBX applies, the
                    // inverse of the post-rotation.
                    FbxVector4 v = node->GetPostRotation(FbxNode::eSourcePivot);
                    const int a = ReadRotateAxis(c, v);
                    v[a] = -v[a];
                    node->SetPostRotation(FbxNode::eSourcePivot, v);
                } else if (sid.rfind("rotateAxis", 0) == 0) {
                    FbxVector4 v = node->GetPostRotation(FbxNode::eSourcePivot);
                    const int a = ReadRotateAxis(c, v);
                    v[a] = -v[a];
                    node->SetPostRotation(FbxNode::eSourcePivot, v);
                } else {
                    const FbxDouble3 r = node->LclRotation.Get();
                    FbxVector4 v(r[0], r[1], r[2]);
                    const int a = ReadRotateAxis(c, v);
                    axes.push_back(a);
                    node->LclRotation.Set(FbxDouble3(v[0], v[1], v[2]));
                    ImportPropertyAnimation(node->LclRotation, id + "/" + sid + ".ANGLE", a);
                }
                node->SetRotationActive(true);
            } else {
                double d[4] = {0, 0, 0, 0};
                ColladaReadDouble4(c, d);
                if (d[3] != 0) {
                    const double h = d[3] * kDegToRad * 0.5;
                    FbxAMatrix R;
                    R.SetQ(FbxQuaternion(d[0] * std::sin(h), d[1] * std::sin(h), d[2] * std::sin(h), std::cos(h)));
                    M = R * M;
                }
            }
        } else if (tag == "scale") {
            const FbxVector4 v = Vector3(c);
            if (fits) {
                if (!sid.empty() && sid != "scale") {
                    Warning("Unknown <scale> element with SID \"" + sid + "\"");
                } else {
                    node->LclScaling.Set(FbxDouble3(v[0], v[1], v[2]));
                    BindVectorAnimation(node->LclScaling, id + "/" + sid);
                }
            } else if (!(v[0] == 1 && v[1] == 1 && v[2] == 1)) {
                FbxAMatrix S;
                S.SetS(v);
                M = S * M;
            }
        } else if (tag == "translate") {
            const FbxVector4 v = Vector3(c);
            if (fits) {
                if (sid == "rotatePivot")
                    node->SetRotationPivot(FbxNode::eSourcePivot, v);
                else if (sid == "scalePivot")
                    node->SetScalingPivot(FbxNode::eSourcePivot, v);
                else if (sid == "rotatePivotTranslation")
                    node->SetRotationOffset(FbxNode::eSourcePivot, v);
                else if (sid == "scalePivotTranslation")
                    node->SetScalingOffset(FbxNode::eSourcePivot, v);
                else if (sid == "rotatePivotInverse" || sid == "scalePivotInverse") {
                } else if (sid == "origin") {
                    // The origin moves the translation and the keys
                    // bound so far with it.
                    add3(node->LclTranslation, v);
                    const double offset[3] = {v[0], v[1], v[2]};
                    ColladaOffsetTranslationCurves(node, offset);
                } else {
                    add3(node->LclTranslation, v);
                    BindVectorAnimation(node->LclTranslation, id + "/" + sid, true);
                }
            } else if (!(v[0] == 0 && v[1] == 0 && v[2] == 0)) {
                FbxAMatrix T;
                T.SetT(v);
                M = T * M;
            }
        } else if (tag == "instance_geometry" || tag == "extra" || tag == "instance_camera" ||
                   tag == "instance_light" || tag == "instance_controller" || tag == "boundingbox" || tag == "node" ||
                   tag == "lookat" || tag == "instance_node") {
        } else {
            Error("Structure " + tag + " unknown\n");
            return false;
        }
    }
    if (!fits) {
        const FbxVector4 t = M.GetT(), r = M.GetR(), s = M.GetS();
        node->LclTranslation.Set(FbxDouble3(t[0], t[1], t[2]));
        node->LclRotation.Set(FbxDouble3(r[0], r[1], r[2]));
        node->SetRotationActive(true);
        node->LclScaling.Set(FbxDouble3(s[0], s[1], s[2]));
        Warning("The transform of node \"" + id + "\" is not compatible with FBX, so it is baked into TRS.");
    }
    ImportPropertyAnimation(node->Visibility, id + "/visibility", 0);
    SetRotationOrderFromAxes(node, axes);
    node->UpdatePropertiesFromPivotsAndLimits();
    return true;
}

// The axes of the plain rotations in the order they were read, the last of
// the document first; anything but three distinct axes is Euler XYZ.
void FbxReaderCollada::SetRotationOrderFromAxes(FbxNode* node, const std::vector<int>& axes) {
    static const int orders[6][4] = {{0, 1, 2, 0}, {0, 2, 1, 1}, {1, 2, 0, 2},
                                     {1, 0, 2, 3}, {2, 0, 1, 4}, {2, 1, 0, 5}};
    int order = 0;
    if (axes.size() == 3)
        for (const auto& o : orders)
            if (axes[0] == o[0] && axes[1] == o[1] && axes[2] == o[2]) order = o[3];
    node->SetRotationOrder(FbxNode::eSourcePivot, (EFbxRotationOrder)order);
}

bool FbxReaderCollada::ReadLookAt(xmlNode* element, FbxVector4& eye, FbxVector4& interest, FbxVector4& up,
                                  FbxAMatrix& M) {
    xmlNode* l = ColladaFindChildElement(element, "lookat");
    if (!l) return false;
    std::vector<double> d = ColladaReadDoubles(l, 9);
    d.resize(9, 0.0);
    eye = FbxVector4(d[0], d[1], d[2], 1);
    interest = FbxVector4(d[3], d[4], d[5], 1);
    up = FbxVector4(d[6], d[7], d[8], 1);
    auto norm = [](FbxVector4 v) {
        const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (n > 0) v = FbxVector4(v[0] / n, v[1] / n, v[2] / n, 0);
        return v;
    };
    const FbxVector4 u = norm(up), back = norm(eye - interest);
    const FbxVector4 side = norm(
        FbxVector4(u[1] * back[2] - u[2] * back[1], u[2] * back[0] - u[0] * back[2], u[0] * back[1] - u[1] * back[0]));
    M.SetIdentity();
    for (int i = 0; i < 3; i++) {
        M.mData[0][i] = side[i];
        M.mData[1][i] = u[i];
        M.mData[2][i] = back[i];
        M.mData[3][i] = interest[i];
    }
    return true;
}

// ---- sources ---------------------------------------------------------
// A float source, else a name source: its values bounded by what the
// array declares and holds.
bool FbxReaderCollada::ReadSource(xmlNode* source, SourceView& view) {
    ColladaSourceView s = ColladaReadFloatSource(source);
    const bool names = !s.array;
    if (names) s = ColladaReadNameSource(source);
    if (!s.array) return false;
    const long declared = s.array_count;
    if (declared < 0 || declared > kMaxArrayValues) return false;
    // An array holding more values than it declares is taken as
    // holding none.
    long available = 0;
    if (names) {
        view.names = ColladaStringArray((size_t)declared);
        available = ColladaParseTokens(s.GetPosition(), view.names.data(), (int)declared);
        view.names.Truncate((size_t)available);
    } else {
        available = ColladaParseDoubles(s.GetPosition(), view.values, (int)declared);
    }
    view.count = s.count;
    view.stride = s.stride;
    view.corrupted = s.corrupted;
    if (view.count < 0 || view.stride < 1 || view.count > kMaxArrayValues) return false;
    // Values the array does not hold are never read.
    if (view.count * view.stride > available) view.corrupted = true;
    return true;
}

// ---- geometry ------------------------------------------------------
FbxGeometry* FbxReaderCollada::ImportGeometry(const std::string& id, const std::vector<std::string>& symbols) {
    ElementEntry* e = FindElementEntry(id);
    if (!e || !ColladaIsElement(e->element, "geometry")) return nullptr;
    if (e->object) return FbxCast<FbxGeometry>(e->object);
    if (e->imported) return nullptr;
    double s = 1.0;
    FbxGeometry* result = nullptr;
    e->geometries.clear();
    for (xmlNode* c = e->element->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const std::string tag = ColladaGetElementName(c);
        if (tag == "mesh") {
            e->geometries.clear();
            result = ImportMesh(c, e->element, symbols, e->geometries);
        } else if (tag == "asset") {
            if (xmlNode* un = ColladaFindChildElement(c, "unit")) s = ColladaGetUnit(un).GetConversionFactorTo(unit);
        } else {
            Warning("Unrecognized <geometry> element: " + tag);
        }
    }
    if (s != 1.0 && result) {
        for (int i = 0; i < result->GetControlPointsCount(); i++) {
            FbxVector4 p = result->GetControlPointAt(i);
            result->SetControlPointAt(FbxVector4(p[0] * s, p[1] * s, p[2] * s, p[3]), i);
        }
    }
    e->object = result;
    return result;
}

template <class T> FbxLayerElementTemplate<T>* FbxReaderCollada::Element(FbxLayer* layer, FbxLayerElement::EType type) {
    auto* e = (FbxLayerElementTemplate<T>*)layer->GetLayerElementOfType(type);
    if (!e) e = (FbxLayerElementTemplate<T>*)layer->CreateLayerElementOfType(type);
    return e;
}

FbxGeometry* FbxReaderCollada::ImportMesh(xmlNode* mesh_element, xmlNode* geometry,
                                          const std::vector<std::string>& symbols, std::vector<FbxObject*>& list) {
    const std::string name = ColladaGetAttribute(geometry, "name").Std(),
                      id = ColladaGetAttribute(geometry, "id").Std();
    xmlNode* vertices = ColladaFindChildElement(mesh_element, "vertices");
    FbxLine* last_line = nullptr;
    std::vector<xmlNode*> lines, strips;
    ColladaCollectChildren(mesh_element, "lines", lines);
    ColladaCollectChildren(mesh_element, "linestrips", strips);
    for (int pass = 0; pass < 2; pass++) {
        const std::vector<xmlNode*>& prims = pass == 0 ? lines : strips;
        if (prims.empty()) continue;
        FbxLine* line = FbxLine::Create(scene, "");
        ColladaSetObjectNameAndId(line, name, id);
        if (!ImportVertices(vertices, line)) continue;
        for (xmlNode* prim : prims) {
            int vertex_offset = 0, largest = 0;
            for (xmlNode* in = ColladaFindChildElement(prim, "input"); in;
                 in = ColladaFindChildElement(prim, "input", in)) {
                const int o = ColladaGetIntAttribute(in, "offset", 0);
                if (ColladaGetAttribute(in, "semantic").Std() == "VERTEX") vertex_offset = o;
                largest = std::max(largest, o);
            }
            if (vertex_offset < 0 || largest > 64) continue;
            for (xmlNode* p = ColladaFindChildElement(prim, "p"); p; p = ColladaFindChildElement(prim, "p", p)) {
                const std::vector<double> v = ColladaReadDoubles(p);
                int previous = -1, counter = 0;
                for (size_t k = (size_t)vertex_offset; k < v.size(); k += (size_t)largest + 1) {
                    const int index = Index(v[k]);
                    if (index < 0 || index >= line->GetControlPointsCount()) continue;
                    if (pass == 1 || counter % 2 == 1) {
                        line->SetPointIndexAt(index, line->GetIndexArraySize());
                        previous = index;
                    } else if (index != previous) {
                        line->AddEndPoint(line->GetIndexArraySize() - 1);
                        line->SetPointIndexAt(index, line->GetIndexArraySize());
                        previous = index;
                    }
                    counter++;
                }
                if (pass == 1) line->AddEndPoint(line->GetIndexArraySize() - 1);
            }
        }
        if (pass == 0) line->AddEndPoint(line->GetIndexArraySize() - 1);
        list.push_back(line);
        last_line = line;
    }
    FbxMesh* mesh = FbxMesh::Create(scene, "");
    ColladaSetObjectNameAndId(mesh, name, id);
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    if (ImportVertices(vertices, mesh) && ImportPolygons(mesh_element, mesh, symbols) &&
        (!last_line || mesh->GetPolygonCount() > 0)) {
        PadUVIndexArrays(mesh);
        list.insert(list.begin(), mesh);
        return mesh;
    }
    mesh->Destroy();
    return last_line;
}

bool FbxReaderCollada::ImportVertices(xmlNode* vertices, FbxGeometry* geometry) {
    for (xmlNode* in = ColladaFindChildElement(vertices, "input"); in;
         in = ColladaFindChildElement(vertices, "input", in)) {
        const std::string semantic = ColladaGetAttribute(in, "semantic").Std();
        auto it = sources.find(ColladaGetSourceId(in).Std());
        if (it == sources.end()) {
            status.SetCode(FbxStatus::eInvalidParameter);
            return false;
        }
        SourceView view;
        if (!ReadSource(it->second, view) || view.corrupted) {
            Corrupted();
            return false;
        }
        const long n = view.count, k = view.stride;
        auto at = [&](long item, long comp) { return view.values[(size_t)(item * k + comp)]; };
        if (semantic == "POSITION") {
            if (k < 3 && n > 0) {
                Corrupted();
                return false;
            }
            geometry->InitControlPoints((int)n);
            for (long i = 0; i < n; i++)
                geometry->SetControlPointAt(FbxVector4(at(i, 0), at(i, 1), at(i, 2), 1.0), (int)i);
        } else if (semantic == "NORMAL" || semantic == "COLOR" || semantic == "TEXCOORD") {
            FbxLayer* layer =
                geometry->GetLayer(0) ? geometry->GetLayer(0) : geometry->GetLayer(geometry->CreateLayer());
            const int need = semantic == "TEXCOORD" ? 2 : 3;
            if (k < need || (semantic == "COLOR" && k > 4)) {
                Corrupted();
                return false;
            }
            if (semantic == "NORMAL") {
                auto* e = Element<FbxVector4>(layer, FbxLayerElement::eNormal);
                // One per control point, or one per polygon vertex when
                // their count is not the points'.
                e->SetMappingMode(n == geometry->GetControlPointsCount() ? FbxLayerElement::eByControlPoint
                                                                         : FbxLayerElement::eByPolygonVertex);
                e->SetReferenceMode(FbxLayerElement::eDirect);
                e->GetDirectArray().Clear();
                for (long i = 0; i < n; i++) e->GetDirectArray().Add(FbxVector4(at(i, 0), at(i, 1), at(i, 2), 1.0));
            } else if (semantic == "COLOR") {
                auto* e = Element<FbxColor>(layer, FbxLayerElement::eVertexColor);
                e->SetMappingMode(FbxLayerElement::eByControlPoint);
                e->SetReferenceMode(FbxLayerElement::eDirect);
                e->GetDirectArray().Clear();
                for (long i = 0; i < n; i++)
                    e->GetDirectArray().Add(FbxColor(at(i, 0), at(i, 1), at(i, 2), k == 4 ? at(i, 3) : 1.0));
            } else {
                auto* e = Element<FbxVector2>(layer, FbxLayerElement::eUV);
                e->SetMappingMode(FbxLayerElement::eByControlPoint);
                e->SetReferenceMode(FbxLayerElement::eDirect);
                e->GetDirectArray().Clear();
                for (long i = 0; i < n; i++) e->GetDirectArray().Add(FbxVector2(at(i, 0), at(i, 1)));
            }
        } else {
            Error(semantic + " not supported in vertices element");
        }
    }
    return true;
}

// Primitives that share a source share its values; another source's values
// follow them, its indices shifted past them.
bool FbxReaderCollada::BeginPolygonSource(FbxLayerElement* element, int items, const std::string& source_id,
                                          int& base) {
    element->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    auto it = polygon_sources.find(element);
    if (it != polygon_sources.end() && it->second.first == source_id) {
        base = it->second.second;
        return false;
    }
    base = items;
    polygon_sources[element] = {source_id, items};
    return true;
}

namespace {
// The items of a source, each made of the first numbers of its stride.
template <class T, class Make> void AppendSourceItems(FbxLayerElementTemplate<T>* element,
                                                      const std::vector<double>& values, long count, long stride,
                                                      Make make) {
    for (long i = 0; i < count; i++) element->GetDirectArray().Add(make(&values[(size_t)(i * stride)]));
}
}  // namespace

FbxLayerElementArrayTemplate<int>* FbxReaderCollada::ReadPolygonVectorSource(
    FbxLayerElementTemplate<FbxVector4>* element, const SourceView& view, const std::string& source_id, int& base) {
    if (BeginPolygonSource(element, element->GetDirectArray().GetCount(), source_id, base))
        AppendSourceItems(element, view.values, view.count, view.stride,
                          [](const double* v) { return FbxVector4(v[0], v[1], v[2], 1.0); });
    return &element->GetIndexArray();
}

FbxLayerElementArrayTemplate<int>* FbxReaderCollada::ReadPolygonUVSource(FbxLayerElementTemplate<FbxVector2>* element,
                                                                         const SourceView& view,
                                                                         const std::string& source_id, int& base) {
    if (BeginPolygonSource(element, element->GetDirectArray().GetCount(), source_id, base))
        AppendSourceItems(element, view.values, view.count, view.stride,
                          [](const double* v) { return FbxVector2(v[0], v[1]); });
    return &element->GetIndexArray();
}

FbxLayerElementArrayTemplate<int>* FbxReaderCollada::ReadPolygonColorSource(FbxLayerElementTemplate<FbxColor>* element,
                                                                            const SourceView& view,
                                                                            const std::string& source_id, int& base) {
    if (BeginPolygonSource(element, element->GetDirectArray().GetCount(), source_id, base))
        AppendSourceItems(element, view.values, view.count, view.stride,
                          [](const double* v) { return FbxColor(v[0], v[1], v[2], 1.0); });
    return &element->GetIndexArray();
}

bool FbxReaderCollada::ImportPolygons(xmlNode* mesh_element, FbxMesh* mesh, const std::vector<std::string>& symbols) {
    polygon_sources.clear();
    std::vector<xmlNode*> prims;
    ColladaCollectChildrenInSet(mesh_element, {"polygons", "polylist", "triangles"}, prims);
    if (prims.empty()) return true;
    long total = 0;
    for (xmlNode* p : prims) total += std::max(0, ColladaGetIntAttribute(p, "count", 0));
    if (total == 0 || total > kMaxArrayValues) return false;
    long running = 0;
    FbxLayer* layer0 = mesh->GetLayer(0);
    const int points = mesh->GetControlPointsCount();
    for (xmlNode* prim : prims) {
        int mi = -1;
        const int count = std::max(0, ColladaGetIntAttribute(prim, "count", 0));
        if (!symbols.empty()) {
            FbxLayerElementMaterial* m = layer0->GetMaterials();
            if (!m) {
                m = (FbxLayerElementMaterial*)layer0->CreateLayerElementOfType(FbxLayerElement::eMaterial);
                m->SetReferenceMode(FbxLayerElement::eIndexToDirect);
                if (prims.size() < 2 || symbols.size() == 1) {
                    m->SetMappingMode(FbxLayerElement::eAllSame);
                    m->GetIndexArray().Add(0);
                } else {
                    m->SetMappingMode(FbxLayerElement::eByPolygon);
                }
            }
            if (symbols.size() > 1) {
                const std::string material = ColladaGetAttribute(prim, "material").Std();
                for (size_t i = 0; i < symbols.size(); i++)
                    if (symbols[i] == material) {
                        mi = (int)i;
                        break;
                    }
            }
            if (mi != -1 && m->GetMappingMode() == FbxLayerElement::eAllSame && m->GetIndexArray().GetCount() > 0)
                m->GetIndexArray().SetAt(0, mi);
            running += count;
        }
        std::vector<OffsetEntry> table;
        int vertex_offset = -1, largest = 0;
        for (xmlNode* in = ColladaFindChildElement(prim, "input"); in;
             in = ColladaFindChildElement(prim, "input", in)) {
            const int offset = ColladaGetIntAttribute(in, "offset", 0);
            const std::string semantic = ColladaGetAttribute(in, "semantic").Std();
            if (offset < 0 || offset > 64) {
                Error("input \"" + semantic + "\" has a bad offset.");
                Corrupted();
                return false;
            }
            largest = std::max(largest, offset);
            if (semantic == "VERTEX") {
                vertex_offset = offset;
                continue;
            }
            const std::string source_id = ColladaGetSourceId(in).Std();
            const int set = ColladaGetIntAttribute(in, "set", 0);
            if (set < 0 || set > 64) {
                Error("source \"" + source_id + "\" contains bad index value.");
                Corrupted();
                return false;
            }
            while (mesh->GetLayerCount() <= set) mesh->CreateLayer();
            xmlNode* source = ColladaFindChildByAttribute(mesh_element, "id", source_id.c_str(), "");
            if (!source || !ColladaIsElement(source, "source")) {
                Error("source \"" + source_id + "\" not found as <source> for <input>");
                return false;
            }
            FbxLayer* layer = mesh->GetLayer(set);
            OffsetEntry entry{offset, nullptr, 0, 0};
            SourceView view;
            if (!ReadSource(source, view) || view.corrupted) {
                Error("source \"" + source_id + "\" is corrupted.");
                Corrupted();
                return false;
            }
            const std::pair<int, int> kind = ColladaSemanticToLayerElement(semantic.c_str());
            if (kind.first != 0 && view.stride < kind.second) {
                Error("source \"" + source_id + "\" has too few values per item.");
                Corrupted();
                return false;
            }
            if (kind.first == 1 || kind.first == 2 || kind.first == 3) {
                const auto type = kind.first == 1   ? FbxLayerElement::eNormal
                                  : kind.first == 2 ? FbxLayerElement::eBiNormal
                                                    : FbxLayerElement::eTangent;
                entry.indices = ReadPolygonVectorSource(Element<FbxVector4>(layer, type), view, source_id, entry.base);
            } else if (kind.first == 6) {
                entry.indices =
                    ReadPolygonUVSource(Element<FbxVector2>(layer, FbxLayerElement::eUV), view, source_id, entry.base);
            } else if (kind.first == 7) {
                entry.indices = ReadPolygonColorSource(Element<FbxColor>(layer, FbxLayerElement::eVertexColor), view,
                                                       source_id, entry.base);
            }
            entry.limit = (int)view.count;
            table.push_back(entry);
        }
        std::stable_sort(table.begin(), table.end());
        if (vertex_offset == -1) {
            Error("No vertices defined in mesh ");
            return false;
        }
        const std::string tag = ColladaGetElementName(prim);
        const int stride = largest + 1;
        std::vector<int> vcount;
        if (tag == "polylist") {
            for (double d : ColladaReadDoubles(ColladaFindChildElement(prim, "vcount"), count))
                vcount.push_back(Index(d));
        }
        bool bad = false;
        for (xmlNode* p = ColladaFindChildElement(prim, "p"); p; p = ColladaFindChildElement(prim, "p", p)) {
            const std::vector<double> values = ColladaReadDoubles(p);
            const size_t vertices_in_p = values.size() / (size_t)stride;
            size_t cursor = 0;  // vertex number within <p>
            // One vertex: its control point and every input's index.
            auto vertex = [&](size_t k) -> int {
                const double* v = &values[k * (size_t)stride];
                const int cp = Index(v[vertex_offset]);
                if (cp < 0 || cp >= points) {
                    bad = true;
                    return -1;
                }
                for (const OffsetEntry& e : table) {
                    if (!e.indices) continue;
                    const int index = Index(v[e.offset]);
                    if (index < 0 || index >= e.limit) {
                        bad = true;
                        return -1;
                    }
                    e.indices->Add(e.base + index);
                }
                return cp;
            };
            auto polygon = [&](size_t size, bool empty_too = false) {
                if (size == 0 && !empty_too) return;
                mesh->BeginPolygon(mi, -1, -1, false);
                for (size_t i = 0; i < size && cursor < vertices_in_p && !bad; i++) {
                    const int cp = vertex(cursor++);
                    if (cp >= 0) mesh->AddPolygon(cp);
                }
                mesh->EndPolygon();
            };
            if (tag == "triangles") {
                while (cursor + 3 <= vertices_in_p && !bad) polygon(3);
            } else if (tag == "polylist") {
                // Every count opens its polygon: those past the end of the
                // <p> stay empty.
                for (int c : vcount) {
                    if (c < 0) Corrupted("Bad polygon size detected.");
                    if (c < 0 || bad) break;
                    polygon((size_t)c, true);
                }
            } else {
                polygon(vertices_in_p);
            }
            if (bad) break;
        }
        if (bad) {
            Error("A <" + tag + "> of mesh \"" + ColladaGetAttribute(mesh_element->parent, "id").Std() +
                  "\" refers to a vertex or value beyond its sources.");
            Corrupted();
            return false;
        }
    }
    (void)running;
    return true;
}

void FbxReaderCollada::PadUVIndexArrays(FbxMesh* mesh) {
    const int total = mesh->GetPolygonVertexCount();
    for (int l = 0; l < mesh->GetLayerCount(); l++) {
        FbxLayerElementUV* uv = mesh->GetLayer(l)->GetUVs();
        if (!uv || uv->GetMappingMode() != FbxLayerElement::eByPolygonVertex) continue;
        while (uv->GetIndexArray().GetCount() < total) uv->GetIndexArray().Add(0);
    }
}

// ---- cameras and lights ---------------------------------------------
FbxObject* FbxReaderCollada::ImportCamera(xmlNode* element) {
    const std::string id = ColladaGetAttribute(element, "id").Std();
    FbxCamera* camera = FbxCamera::Create(scene, "");
    ColladaSetObjectNameAndId(camera, ColladaGetAttribute(element, "name").Std(), id);
    xmlNode* optics = ColladaFindChildElement(element, "optics");
    if (!optics) {
        Error("No <optics> element found for camera element with ID \"" + id + "\".");
        return nullptr;
    }
    xmlNode* common = ColladaFindChildElement(optics, "technique_common");
    if (!common) {
        Error("No <technique_common> element found for camera element with ID \"" + id + "\".");
        return nullptr;
    }
    for (xmlNode* P = common->children; P; P = P->next) {
        if (P->type != XML_ELEMENT_NODE) continue;
        const std::string type = ColladaGetElementName(P);
        if (type == "orthographic")
            camera->FindProperty("CameraProjectionType").Set(1);
        else {
            if (type != "perspective")
                Warning("Unknown camera type: " + type + "." + " Camera type will be set to Perspective.");
            camera->FindProperty("CameraProjectionType").Set(0);
        }
        double xfov = -1, yfov = -1, horizontal = 0, vertical = 0;
        for (xmlNode* Q = P->children; Q; Q = Q->next) {
            if (Q->type != XML_ELEMENT_NODE) continue;
            const std::string q = ColladaGetElementName(Q);
            const double v = ColladaReadDouble(Q);
            if (q == "xfov" || q == "yfov") {
                (q == "xfov" ? xfov : yfov) = v;
                ImportPropertyAnimation(camera->FindProperty("FieldOfView"),
                                        id + "/" + ColladaGetAttribute(Q, "sid").Std(), 0);
            } else if (q == "znear")
                camera->SetNearPlane(v);
            else if (q == "zfar")
                camera->SetFarPlane(v);
            else if (q == "xmag" || q == "ymag")
                camera->FindProperty("OrthoZoom").Set(v);
            else if (q == "aspect_ratio") {
                if (v > 0) {
                    const double w = camera->FindProperty("AspectWidth").Get<double>();
                    camera->SetAspect(0, w, w / v);
                    camera->SetFilmWidth(camera->GetFilmHeight() * v);
                }
            } else if (q == "BOTTOM")
                vertical += v;
            else if (q == "TOP")
                vertical -= v;
            else if (q == "LEFT")
                horizontal -= v;
            else if (q == "RIGHT")
                horizontal += v;
            else
                Warning("Unrecognized camera parameter: " + q);
        }
        if (horizontal != 0 && vertical != 0) camera->SetAspect(0, horizontal, vertical);
        if (xfov >= 0 && yfov >= 0)
            camera->FindProperty("ApertureMode").Set(0);
        else if (xfov >= 0) {
            camera->FindProperty("FieldOfView").Set(xfov);
            camera->FindProperty("ApertureMode").Set(1);
        } else if (yfov >= 0) {
            camera->FindProperty("FieldOfView").Set(yfov);
            camera->FindProperty("ApertureMode").Set(2);
        }
    }
    camera->FindProperty("InterestPosition").Set(FbxDouble3(0, 0, -1));
    camera->FindProperty("FocusDistance").Set(5.0);
    // The film back that Maya and FCollada keep in a technique of the
    // optics, whatever its profile. The apertures are centimetres (the
    // writer's own form), the camera's film back inches: read straight,
    // every round trip would grow the film by 2.54.
    for (xmlNode* t = ColladaFindChildElement(optics, "technique"); t;
         t = ColladaFindChildElement(optics, "technique", t)) {
        for (xmlNode* c = t->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            const std::string tag = ColladaGetElementName(c);
            const double v = ColladaReadDouble(c);
            if (tag == "vertical_aperture")
                camera->SetFilmHeight(v / 2.54);
            else if (tag == "horizontal_aperture")
                camera->SetFilmWidth(v / 2.54);
            else if (tag == "lens_squeeze")
                camera->SetFilmSqueezeRatio(v);
            else
                Warning("Unrecognized camera technique parameter: " + tag);
        }
    }
    return camera;
}

FbxObject* FbxReaderCollada::ImportLight(xmlNode* element) {
    const std::string id = ColladaGetAttribute(element, "id").Std(), name = ColladaGetAttribute(element, "name").Std();
    xmlNode* common = ColladaFindChildElement(element, "technique_common");
    if (!common) {
        Error("No <technique_common> element found for light element \"" + id + "\".");
        return nullptr;
    }
    FbxLight* light = nullptr;
    for (xmlNode* T = common->children; T; T = T->next) {
        if (T->type != XML_ELEMENT_NODE) continue;
        const std::string type = ColladaGetElementName(T);
        if (type == "ambient")
            light = nullptr;
        else if (type == "directional" || type == "point" || type == "spot") {
            light = FbxLight::Create(scene, "");
            light->LightType.Set(type == "directional" ? 1 : type == "point" ? 0 : 2);
            ColladaSetObjectNameAndId(light, name, id);
        } else {
            Warning("Unknown light type: " + type);
            return nullptr;
        }
        for (xmlNode* Q = T->children; Q; Q = Q->next) {
            if (Q->type != XML_ELEMENT_NODE) continue;
            const std::string q = ColladaGetElementName(Q);
            if (q == "color") {
                const FbxVector4 c = Vector3(Q);
                const std::string target = id + "/" + ColladaGetAttribute(Q, "sid").Std();
                if (light) {
                    light->FindProperty("Color").Set(FbxDouble3(c[0], c[1], c[2]));
                    ImportPropertyAnimation(light->FindProperty("Color"), target, -1);
                    ImportPropertyAnimation(light->FindProperty("Color"), target + ".R", 0);
                    ImportPropertyAnimation(light->FindProperty("Color"), target + ".G", 1);
                    ImportPropertyAnimation(light->FindProperty("Color"), target + ".B", 2);
                } else {
                    const FbxDouble3 a = scene->GetGlobalSettings().AmbientColor.Get();
                    scene->GetGlobalSettings().AmbientColor.Set(FbxDouble3(a[0] + c[0], a[1] + c[1], a[2] + c[2]));
                }
            } else if (q == "falloff_angle") {
                if (light) {
                    light->OuterAngle.Set(ColladaReadDouble(Q));
                    ImportPropertyAnimation(light->OuterAngle, id + "/" + ColladaGetAttribute(Q, "sid").Std(), 0);
                }
            } else {
                Warning("Unsupported light attribute <" + q + "> on light \"" + id + "\"");
            }
        }
    }
    if (xmlNode* m = ColladaFindTechnique(element, "MAYA")) {
        for (xmlNode* c = m->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            if (ColladaIsElement(c, "intensity")) {
                if (light) {
                    light->Intensity.Set(ColladaReadDouble(c) * 100.0);
                    ImportPropertyAnimation(light->Intensity, id + "/" + ColladaGetAttribute(c, "sid").Std(), 0, 100.0);
                }
            } else {
                Warning("Unsupported light parameter (MAYA technique): <" + ColladaGetElementName(c) +
                        "> on light element \"" + id + "\"");
            }
        }
    }
    return light;
}

// ---- effects and materials ----------------------------------------------
xmlNode* FbxReaderCollada::FindNewParam(const std::string& sid) { return effect_parameters.FindNewParam(sid); }

xmlNode* FbxReaderCollada::FindSetParam(const std::string& ref) { return effect_parameters.FindSetParam(ref); }

// An effect made in NVIDIA FX Composer: a material drawn by a CGFX shader
// whose parameters the material's <setparam> elements give.
FbxSurfaceMaterial* FbxReaderCollada::ImportFxComposerEffect(xmlNode* technique) {
    xmlNode* import = ColladaFindChildElement(technique, "import");
    if (!import) return nullptr;
    FbxSurfaceMaterial* material = FbxSurfaceMaterial::Create(scene, "");
    FbxImplementation* implementation = FbxImplementation::Create(scene, "");
    FbxSetDefaultImplementation(material, implementation);
    implementation->Language.Set(FbxString("CGFX"));
    implementation->LanguageVersion.Set(FbxString("1.5"));
    implementation->RenderAPI.Set(FbxString("OpenGL"));
    implementation->RenderAPIVersion.Set(FbxString("1.5"));
    implementation->RootBindingName.Set(FbxString("root"));
    FbxBindingTable* table = implementation->AddNewTable("root", "shader");
    const std::string url = ColladaGetAttribute(import, "url").Std();
    const bool absolute = url.find(':') != std::string::npos || url.rfind("//", 0) == 0 || url.rfind("\\\\", 0) == 0;
    if (table) {
        if (absolute)
            table->DescAbsoluteURL.Set(FbxString(url.c_str()));
        else
            table->DescRelativeURL.Set(folder.empty() ? FbxPathUtils::Clean(url.c_str())
                                                      : FbxPathUtils::Clean((folder + "/" + url).c_str()));
    }
    for (int i = 0; i < effect_parameters.GetSetParamCount(); i++) {
        xmlNode* setparam = effect_parameters.GetSetParam(i);
        const std::string ref = ColladaGetAttribute(setparam, "ref").Std();
        for (xmlNode* v = setparam->children; v; v = v->next)
            if (v->type == XML_ELEMENT_NODE) ImportEffectParameter(material, ref, v);
        if (!table) continue;
        FbxBindingTableEntry& entry = table->AddNewEntry();
        FbxPropertyEntryView(&entry, true, true).SetProperty(ref.c_str());
        FbxSemanticEntryView(&entry, false, true).SetSemantic(ref.c_str());
    }
    return material;
}

// A shader parameter as a property of the material named after it.
void FbxReaderCollada::ImportEffectParameter(FbxObject* object, const std::string& name, xmlNode* value) {
    const std::string tag = ColladaGetElementName(value);
    auto property = [&](const FbxDataType& type) {
        FbxProperty p = object->FindProperty(name.c_str());
        if (!p.IsValid()) p = FbxProperty::Create(object, type, name.c_str(), name.c_str());
        return p;
    };
    if (tag == "int") {
        int v = 0;
        ColladaReadInt(value, v);
        property(FbxIntDT()).Set(v);
    } else if (tag == "float") {
        property(FbxFloatDT()).Set(float(ColladaReadDouble(value)));
    } else if (tag == "float3") {
        double v[3] = {0, 0, 0};
        ColladaReadDouble3(value, v);
        property(FbxDouble3DT()).Set(FbxDouble3(v[0], v[1], v[2]));
    } else if (tag == "float4x4") {
        property(FbxDouble4x4DT()).Set(ColladaReadMatrix(value));
    } else if (tag == "string") {
        property(FbxStringDT()).Set(FbxString(ColladaReadToken(value).Std().c_str()));
    } else if (tag == "surface") {
        FbxProperty p = property(FbxDouble3DT());
        const std::string image = ColladaReadToken(ColladaFindChildElement(value, "init_from")).Std();
        if (auto* texture = FbxCast<FbxFileTexture>(LookupElementById("library_images", "image", image)))
            p.ConnectSrcObject(texture);
    }
}

FbxObject* FbxReaderCollada::ImportEffect(xmlNode* effect) {
    xmlNode* extra = ColladaFindChildElement(effect, "extra");
    if (extra && ColladaGetAttribute(extra, "type").Std() == "import")
        for (xmlNode* t = ColladaFindChildElement(extra, "technique"); t;
             t = ColladaFindChildElement(extra, "technique", t))
            if (ColladaGetAttribute(t, "profile").Std() == "NVIDIA_FXCOMPOSER") return ImportFxComposerEffect(t);
    xmlNode* profile = ColladaFindChildElement(effect, "profile_COMMON");
    if (!profile) return nullptr;
    effect_parameters.PushScope(profile);
    FbxSurfaceMaterial* result = nullptr;
    xmlNode* technique = ColladaFindChildElement(profile, "technique");
    xmlNode* shading = nullptr;
    for (xmlNode* c = technique ? technique->children : nullptr; c && !shading; c = c->next)
        if (c->type == XML_ELEMENT_NODE) shading = c;
    if (shading) {
        const std::string tag = ColladaGetElementName(shading);
        const std::string name = ColladaGetAttribute(effect, "name").Std();
        const bool lambert = strcasecmp(tag.c_str(), "lambert") == 0;
        if (lambert)
            result = FbxSurfaceLambert::Create(scene, name.c_str());
        else {
            result = FbxSurfacePhong::Create(scene, name.c_str());
            if (strcasecmp(tag.c_str(), "phong") != 0)
                Warning("A <material> element with type \"" + tag + "\" is converted to Phong material.");
        }
        ImportTransparency(shading, result);
        for (xmlNode* c = shading->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            const std::string p = ColladaGetElementName(c);
            auto colour = [&](const char* property, const char* factor) {
                ImportShadingParameter(c, result->FindProperty(property), true);
                if (factor) result->FindProperty(factor).Set(1.0);
            };
            if (p == "emission")
                colour("EmissiveColor", "EmissiveFactor");
            else if (p == "ambient")
                colour("AmbientColor", "AmbientFactor");
            else if (p == "diffuse")
                colour("DiffuseColor", "DiffuseFactor");
            else if (p == "specular" && !lambert)
                colour("SpecularColor", "SpecularFactor");
            else if (p == "shininess" && !lambert)
                ImportShadingParameter(c, result->FindProperty("ShininessExponent"), false);
            else if (p == "reflective") {
                if (!lambert) colour("ReflectionColor", "ReflectionFactor");
            } else if (p == "reflectivity") {
                if (!lambert) ImportShadingParameter(c, result->FindProperty("ReflectionFactor"), false);
            } else if (p == "transparent") {
                if (xmlNode* t = ColladaFindChildElement(c, "texture"))
                    if (FbxObject* texture = ImportTexture(t))
                        result->FindProperty("TransparentColor").ConnectSrcObject(texture);
            } else if (p == "transparency" || p == "index_of_refraction") {
            } else {
                Warning("Material parameter not supported: " + p);
            }
        }
    }
    effect_parameters.PopScope();
    return result;
}

void FbxReaderCollada::ImportShadingParameter(xmlNode* element, FbxProperty property, bool colour) {
    if (!property.IsValid()) return;
    xmlNode* value = nullptr;
    if (xmlNode* param = ColladaFindChildElement(element, "param")) {
        const std::string ref = ColladaGetAttribute(param, "ref").Std();
        xmlNode* np = FindNewParam(ref);
        if (!np) return;
        xmlNode* sp = FindSetParam(ref);
        value = ColladaFindChildElement(sp ? sp : np, colour ? "float4" : "float");
    } else if (xmlNode* texture = ColladaFindChildElement(element, "texture")) {
        if (FbxObject* t = ImportTexture(texture)) property.ConnectSrcObject(t);
        return;
    } else {
        value = ColladaFindChildElement(element, colour ? "color" : "float");
    }
    if (colour) {
        double d[3] = {0, 0, 0};
        ColladaReadDouble3(value, d);
        property.Set(FbxDouble3(d[0], d[1], d[2]));
    } else {
        // A parameter without a number sets 0, as one without a colour sets
        // black.
        double v = 0.0;
        ColladaReadDouble(value, v);
        property.Set(v);
    }
}

bool FbxReaderCollada::ImportTransparency(xmlNode* shading, FbxSurfaceMaterial* material) {
    std::string mode = "A_ONE";
    double r = 1, g = 1, b = 1, a = 1, t = 1;
    xmlNode* transparency = ColladaFindChildElement(shading, "transparency");
    if (transparency) {
        const std::vector<double> d = ColladaReadDoubles(transparency, 1);
        t = d.empty() ? 0.0 : d[0];
    }
    xmlNode* transparent = ColladaFindChildElement(shading, "transparent");
    xmlNode* colour = ColladaFindChildElement(transparent, "color");
    if (transparent) {
        const std::string opaque = ColladaGetAttribute(transparent, "opaque").Std();
        if (!opaque.empty()) mode = opaque;
        if (colour) {
            double d[4] = {0, 0, 0, 0};
            ColladaReadDouble4(colour, d);
            r = d[0], g = d[1], b = d[2], a = d[3];
        }
        if (ColladaFindChildElement(transparent, "texture") && mode != "RGB_ZERO")
            Warning("Unsupported opaque mode for transparent texture: \"" + mode + "\"");
    }
    if (!transparency && !colour) return false;
    FbxDouble3 c;
    if (mode == "A_ZERO")
        c = FbxDouble3(a * t, a * t, a * t);
    else if (mode == "RGB_ZERO")
        c = FbxDouble3(r * t, g * t, b * t);
    else if (mode == "A_ONE")
        c = colour ? FbxDouble3((1 - a) * (1 - t), (1 - a) * (1 - t), (1 - a) * (1 - t))
                   : FbxDouble3(1 - t, 1 - t, 1 - t);
    else if (mode == "RGB_ONE")
        c = colour ? FbxDouble3((1 - r) * (1 - t), (1 - g) * (1 - t), (1 - b) * (1 - t))
                   : FbxDouble3(1 - t, 1 - t, 1 - t);
    else {
        Warning("Invalid opaque mode \"" + mode + "\"");
        return true;
    }
    material->FindProperty("TransparentColor").Set(c);
    material->FindProperty("TransparencyFactor").Set(1.0);
    return true;
}

FbxObject* FbxReaderCollada::ImportTexture(xmlNode* texture) {
    // The texture names its sampler, whose source names the surface that
    // holds the image; short of that image, the texture's name is taken as
    // the image's.
    std::string id = ColladaGetAttribute(texture, "texture").Std();
    if (xmlNode* np = FindNewParam(id)) {
        const std::string surface =
            ColladaReadToken(ColladaFindChildElement(ColladaFindChildElement(np, "sampler2D"), "source")).Std();
        if (xmlNode* np2 = surface.empty() ? nullptr : FindNewParam(surface)) {
            const std::string image =
                ColladaReadToken(ColladaFindChildElement(ColladaFindChildElement(np2, "surface"), "init_from")).Std();
            if (!image.empty()) id = image;
        }
    }
    auto* t = FbxCast<FbxFileTexture>(LookupElementById("library_images", "image", id));
    if (t) ImportTextureSettings(texture, t);
    return t;
}

// Wrapping and blending from the MAYA technique of the texture's first
// <extra>; without it the texture keeps its settings.
void FbxReaderCollada::ImportTextureSettings(xmlNode* texture, FbxFileTexture* t) {
    xmlNode* technique = ColladaFindTechnique(ColladaFindChildElement(texture, "extra"), "MAYA");
    if (!technique) return;
    FbxTexture::EWrapMode u = FbxTexture::eRepeat, v = FbxTexture::eRepeat;
    FbxTexture::EBlendMode blend = t->GetBlendMode();
    auto upper = [](std::string word) {
        for (char& c : word) c = (char)std::toupper((unsigned char)c);
        return word;
    };
    for (xmlNode* c = technique->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const std::string tag = ColladaGetElementName(c);
        if (tag == "wrapU" || tag == "wrapV") {
            (tag == "wrapU" ? u : v) =
                upper(ColladaReadToken(c).Std()) == "FALSE" ? FbxTexture::eClamp : FbxTexture::eRepeat;
        } else if (tag == "blend_mode") {
            const std::string mode = ColladaReadToken(c).Std();
            blend = mode == "NONE" ? FbxTexture::eTranslucent : FbxTexture::eAdditive;
            if (mode != "NONE" && mode != "ADD") Warning("Texture blend mode not recognized: " + mode);
        } else {
            Warning("This texture parameter not supported: " + tag);
        }
    }
    t->SetWrapMode(u, v);
    t->SetBlendMode(blend);
    t->SetMaterialUse(FbxFileTexture::eModelMaterial);
}

FbxObject* FbxReaderCollada::ImportImage(xmlNode* image) {
    xmlNode* init = ColladaFindChildElement(image, "init_from");
    if (!init) {
        Error("Image " + ColladaGetAttribute(image, "id").Std() + " has no input file.");
        return nullptr;
    }
    std::string path = ColladaDecodeUrl(ColladaReadToken(init).Std());
    // "file:///C:/..." (or "C|") names a drive, "file:///home/..." an
    // absolute path whose slash stays.
    size_t at = path.find("file:///");
    if (at != std::string::npos && at + 9 < path.size() && std::isalpha((unsigned char)path[at + 8]) &&
        (path[at + 9] == ':' || path[at + 9] == '|'))
        path.erase(at, 8);
    else if ((at = path.find("file://")) != std::string::npos)
        path.erase(at, 7);
    FbxFileTexture* t = FbxFileTexture::Create(scene, "");
    ColladaSetObjectNameAndId(t, ColladaGetAttribute(image, "name").Std(), ColladaGetAttribute(image, "id").Std());
    const size_t bar = path.find('|');
    if (bar != std::string::npos) path[bar] = ':';
    const bool absolute = !path.empty() && (path[0] == '/' || (path.size() > 1 && path[1] == ':'));
    // Bound to the document's folder unless absolute (a name whose first
    // part holds a colon is a relative one here).
    t->SetFileName(absolute || folder.empty() ? FbxPathUtils::Clean(path.c_str()).Buffer()
                                              : FbxPathUtils::Clean((folder + "/" + path).c_str()).Buffer());
    t->SetRelativeFileName(FbxPathUtils::Clean(path.c_str()).Buffer());
    return t;
}

FbxObject* FbxReaderCollada::ImportMaterial(xmlNode* material) {
    xmlNode* instance = ColladaFindChildElement(material, "instance_effect");
    if (!instance) {
        Error("No <instance_effect> element found for the <material> element with ID \"" +
              ColladaGetAttribute(material, "id").Std() + "\"");
        return nullptr;
    }
    effect_parameters.PushScope(instance);
    FbxString document;
    auto* result = FbxCast<FbxSurfaceMaterial>(
        LookupElementById("library_effects", "effect", ColladaGetUrlId(instance, document).Std()));
    if (result) {
        ColladaSetObjectNameAndId(result, ColladaGetAttribute(material, "name").Std(),
                                  ColladaGetAttribute(material, "id").Std());
        if (FbxImplementation* implementation = FbxGetDefaultImplementation(result))
            implementation->SetName((std::string(result->GetName()) + "_Implementation").c_str());
    }
    effect_parameters.PopScope();
    return result;
}

// ---- controllers ---------------------------------------------------------
FbxGeometry* FbxReaderCollada::ImportController(const std::string& id, const std::vector<std::string>& symbols) {
    // An id that names no controller gives nothing, without a word: the
    // callers try a geometry next.
    ElementEntry* e = FindElementEntry(id);
    if (!e || !ColladaIsElement(e->element, "controller")) return nullptr;
    if (e->object) return FbxCast<FbxGeometry>(e->object);
    if (e->imported) return nullptr;
    e->imported = true;
    FbxGeometry* g = nullptr;
    if (xmlNode* morph = ColladaFindChildElement(e->element, "morph")) {
        g = ImportMorph(morph, symbols);
    } else if (xmlNode* skin = ColladaFindChildElement(e->element, "skin")) {
        std::string source = ColladaGetAttribute(skin, "source").Std();
        if (!source.empty() && source[0] == '#') source.erase(0, 1);
        g = ImportController(source, symbols);
        if (!g) g = ImportGeometry(source, symbols);
        if (g) {
            pending_skins[id] = skin;
            skin_geometry[id] = g;
        }
    }
    e->object = g;
    return g;
}

namespace {
std::string TargetShapeName(const std::string& target) {
    const std::string suffix = "-lib";
    if (target.size() > suffix.size() && target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0)
        return target.substr(0, target.size() - suffix.size());
    return target;
}
}  // namespace

FbxGeometry* FbxReaderCollada::ImportMorph(xmlNode* morph, const std::vector<std::string>& symbols) {
    std::string source = ColladaGetAttribute(morph, "source").Std();
    if (!source.empty() && source[0] == '#') source.erase(0, 1);
    // A morph over another controller gets its blend shape on that
    // controller's geometry, so that its targets are kept.
    FbxGeometry* base = ImportController(source, symbols);
    if (!base) base = ImportGeometry(source, symbols);
    if (!base) return nullptr;
    xmlNode* targets = ColladaFindChildElement(morph, "targets");
    xmlNode* target_source = ColladaFindInputSource(targets, "MORPH_TARGET", sources);
    xmlNode* weight_source = ColladaFindInputSource(targets, "MORPH_WEIGHT", sources);
    SourceView names, weights;
    if (!target_source || !ReadSource(target_source, names)) return base;
    if (weight_source) ReadSource(weight_source, weights);
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "");
    base->AddDeformer(blend);
    // Targets and weights go in pairs: a target without a weight is left.
    for (size_t i = 0; i < names.names.size() && i < weights.values.size(); i++) {
        const std::string& name = names.names[i].Std();
        ElementEntry* te = FindElementEntry(name);
        if (!te || !ColladaIsElement(te->element, "geometry")) continue;
        FbxGeometry* target = ImportGeometry(name, {});
        if (!target || target->GetControlPointsCount() != base->GetControlPointsCount()) {
            Warning("The morph target \"" + name + "\" does not match its base geometry.");
            continue;
        }
        // The shape is named after its target without the "-lib" that
        // writers of this format put after a target's name, and the channel
        // is unnamed, so that a shape keeps its name through a write and a
        // read (a channel of the same name would take it first).
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "");
        FbxShape* shape = FbxShape::Create(scene, TargetShapeName(name).c_str());
        shape->InitControlPoints(target->GetControlPointsCount());
        for (int p = 0; p < target->GetControlPointsCount(); p++)
            shape->SetControlPointAt(target->GetControlPointAt(p), p);
        channel->AddTargetShape(shape);
        channel->DeformPercent.Set(weights.values[i] * 100.0);
        blend->AddBlendShapeChannel(channel);
        // A weight is animated by the entry of the weights source, by
        // its index (through the controller or not) or by blend shape and
        // channel ("Weight_i_j", as files of this SDK had it).
        const std::string weights_id = ColladaGetAttribute(weight_source, "id").Std();
        if (!weights_id.empty()) {
            const int shape_index = base->GetDeformerCount(FbxDeformer::eBlendShape) - 1;
            const int channel_index = blend->GetBlendShapeChannelCount() - 1;
            const std::string entry = "(" + std::to_string(i) + ")";
            ImportPropertyAnimation(channel->DeformPercent, weights_id + entry, 0, 100.0);
            const std::string controller_id = ColladaGetAttribute(morph->parent, "id").Std();
            if (!controller_id.empty())
                ImportPropertyAnimation(channel->DeformPercent, controller_id + "/" + weights_id + entry, 0, 100.0);
            ImportPropertyAnimation(
                channel->DeformPercent,
                weights_id + "(Weight_" + std::to_string(shape_index) + "_" + std::to_string(channel_index) + ")", 0,
                100.0);
        }
    }
    return base;
}

// A morph controller that no node instances, over a geometry that a node
// does (Blender instances the base geometry and leaves its shape keys'
// controller in the library): the geometry gets its blend shape all the
// same.
void FbxReaderCollada::ImportUninstancedMorphs() {
    xmlNode* library = ColladaFindChildElement(root, "library_controllers");
    if (!library) return;
    for (xmlNode* c = ColladaFindChildElement(library, "controller"); c;
         c = ColladaFindChildElement(library, "controller", c)) {
        xmlNode* morph = ColladaFindChildElement(c, "morph");
        const std::string id = ColladaGetAttribute(c, "id").Std();
        ElementEntry* e = FindElementEntry(id);
        if (!morph || !e || e->element != c || e->imported) continue;
        std::string source = ColladaGetAttribute(morph, "source").Std();
        if (!source.empty() && source[0] == '#') source.erase(0, 1);
        ElementEntry* base = FindElementEntry(source);
        if (base && base->object && ColladaIsElement(base->element, "geometry")) ImportController(id, {});
    }
}

void FbxReaderCollada::ImportSkin(const std::string& controller, xmlNode* skin) {
    FbxGeometry* geometry = skin_geometry[controller];
    if (!geometry) return;
    FbxSkin* fskin = FbxSkin::Create(scene, "");
    ColladaSetObjectNameAndId(fskin, ColladaGetAttribute(skin->parent, "name").Std(), controller);
    FbxAMatrix bind_shape;
    if (xmlNode* b = ColladaFindChildElement(skin, "bind_shape_matrix")) bind_shape = ColladaReadMatrix(b);
    xmlNode* joints = ColladaFindChildElement(skin, "joints");
    xmlNode* joint_source = ColladaFindInputSource(joints, "JOINT", sources);
    xmlNode* inverse_source = ColladaFindInputSource(joints, "INV_BIND_MATRIX", sources);
    SourceView joint_names;
    if (joint_source) ReadSource(joint_source, joint_names);
    // Joints name nodes by id (IDREF_array) or by sid (Name_array); with
    // both, a joint links only when both find a node, to the one its sid
    // names. A joint source of neither kind names no joints. A joint that
    // names no node gets a cluster without a link (its weights stay on it).
    const bool by_id = joint_source && ColladaFindChildElement(joint_source, "IDREF_array") != nullptr;
    const bool by_sid = joint_source && ColladaFindChildElement(joint_source, "Name_array") != nullptr;
    std::vector<FbxCluster*> clusters;
    for (size_t j = 0; (by_id || by_sid) && j < joint_names.names.size(); j++) {
        const std::string& n = joint_names.names[j].Std();
        FbxNode* link = nullptr;
        bool found = true;
        if (by_id) {
            auto id = nodes_by_id.find(n);
            if (id == nodes_by_id.end()) {
                Error("There is no joint element with ID \"" + n + "\"");
                found = false;
            } else {
                link = id->second;
            }
        }
        if (by_sid) {
            auto sid = nodes_by_sid.find(n);
            if (sid == nodes_by_sid.end()) {
                Error("There is no joint element with SID \"" + n + "\"");
                found = false;
            } else {
                link = sid->second;
            }
        }
        FbxCluster* cluster = FbxCluster::Create(scene, n.c_str());
        cluster->SetLinkMode(FbxCluster::eNormalize);
        if (found && link) cluster->SetLink(link);
        fskin->AddCluster(cluster);
        clusters.push_back(cluster);
    }
    geometry->AddDeformer(fskin);
    // With inverse bind matrices, a bind pose for every node that shows the
    // skinned geometry, named after it: the node at the bind shape times
    // its global transform, the linked joints at the inverses of their
    // inverse bind matrices, which the clusters take as their link
    // matrices (the bind shape their transform).
    SourceView inverse;
    if (!clusters.empty() && inverse_source && ReadSource(inverse_source, inverse))
        for (int i = 0; i < geometry->GetNodeCount(); i++) {
            FbxNode* owner = geometry->GetNode(i);
            if (!owner) continue;
            FbxPose* pose = FbxPose::Create(scene, owner->GetName());
            pose->SetIsBindPose(true);
            pose->Add(owner, bind_shape * owner->EvaluateGlobalTransform(), false, true);
            for (size_t j = 0; j < clusters.size() && (j + 1) * 16 <= inverse.values.size(); j++) {
                const FbxAMatrix link = ColladaMatrixFromRowMajor(&inverse.values[j * 16]).Inverse();
                clusters[j]->SetTransformMatrix(bind_shape);
                clusters[j]->SetTransformLinkMatrix(link);
                if (clusters[j]->GetLink()) pose->Add(clusters[j]->GetLink(), link, false, true);
            }
        }
    xmlNode* vw = ColladaFindChildElement(skin, "vertex_weights");
    if (!vw) return;
    int joint_offset = -1, weight_offset = -1, largest = 0;
    SourceView weights;
    for (xmlNode* in = ColladaFindChildElement(vw, "input"); in; in = ColladaFindChildElement(vw, "input", in)) {
        const int o = ColladaGetIntAttribute(in, "offset", 0);
        if (o < 0 || o > 64) return;
        largest = std::max(largest, o);
        const std::string semantic = ColladaGetAttribute(in, "semantic").Std();
        if (semantic == "JOINT") joint_offset = o;
        if (semantic == "WEIGHT") {
            weight_offset = o;
            auto it = sources.find(ColladaGetSourceId(in).Std());
            if (it != sources.end()) ReadSource(it->second, weights);
        }
    }
    if (joint_offset < 0 || weight_offset < 0) return;
    const int count = ColladaGetIntAttribute(vw, "count", 0);
    const std::vector<double> vcount = ColladaReadDoubles(ColladaFindChildElement(vw, "vcount"), std::max(0, count));
    const std::vector<double> v = ColladaReadDoubles(ColladaFindChildElement(vw, "v"));
    const size_t stride = (size_t)largest + 1;
    size_t k = 0;
    for (size_t point = 0; point < vcount.size(); point++) {
        const long n = Index(vcount[point]);
        for (long i = 0; i < n && (k + 1) * stride <= v.size(); i++, k++) {
            const long joint = Index(v[k * stride + joint_offset]);
            const long weight = Index(v[k * stride + weight_offset]);
            double w = 0.0;
            if (weight < 0 || weight >= (long)weights.values.size())
                Corrupted("Bad weight index detected");
            else
                w = weights.values[(size_t)weight];
            if (joint < 0 || joint >= (long)clusters.size()) continue;
            if ((int)point >= geometry->GetControlPointsCount()) continue;
            clusters[joint]->AddControlPointIndex((int)point, w);
        }
    }
}

// ---- animation -------------------------------------------------------
FbxAnimLayer* FbxReaderCollada::GetAnimLayerForAnimation(const std::string& animation) {
    for (AnimationClip& clip : clips)
        if (clip.animations.count(animation)) {
            if (!clip.layer) {
                FbxAnimStack* stack = FbxAnimStack::Create(scene, clip.id.c_str());
                clip.layer = FbxAnimLayer::Create(stack, "Layer0");
            }
            return clip.layer;
        }
    return default_layer;
}

// The sampler behind the animation's channel to a target, read into
// its key arrays, and the layer its curves go on.
bool FbxReaderCollada::ReadSampler(xmlNode* animation, const std::string& target, ColladaAnimationCurveData& data,
                                   FbxAnimLayer*& layer, bool* corrupted) {
    for (xmlNode* ch = ColladaFindChildElement(animation, "channel"); ch;
         ch = ColladaFindChildElement(animation, "channel", ch)) {
        // The channel table keys a target without a leading '#'.
        if (ColladaGetTargetId(ch).Std() != target) continue;
        const std::string sampler_id = ColladaGetSourceId(ch).Std();
        xmlNode* sampler = ColladaFindChildByAttribute(animation, "id", sampler_id.c_str(), "");
        data.SetElement(animation);
        if (!sampler) return false;
        if (!data.ReadSampler(sampler, sources)) {
            if (corrupted) *corrupted = true;
            return false;
        }
        if (data.GetKeyCount() <= 0) return false;
        layer = GetAnimLayerForAnimation(ColladaGetAttribute(animation, "id").Std());
        return true;
    }
    return false;
}

FbxAnimCurve* FbxReaderCollada::Curve(FbxProperty& p, FbxAnimLayer* layer, unsigned channel) {
    FbxAnimCurveNode* cn = p.GetCurveNode(layer, true);
    if (!cn) return nullptr;
    FbxAnimCurve* c = cn->GetCurve(channel);
    if (!c) c = cn->CreateCurve(cn->GetName(), channel);
    return c;
}

void FbxReaderCollada::FillCurve(ColladaAnimationCurveData& data, FbxAnimCurve* curve, int component, double factor) {
    if (data.FillCurve(curve, component, factor)) return;
    for (const std::string& name : data.Unsupported())
        if (reported_interpolations.insert(name).second)
            Warning("This interpolation type is not supported: " + name + " It will be interpreted as BEZIER.");
}

// Curves of one property channel (or all three for a vector target).
// Lengths of an animation in a unit of its own (its <asset>) come in the
// document's unit.
double FbxReaderCollada::LengthFactor(ColladaAnimationCurveData& data) {
    const FbxSystemUnit* own = data.GetUnit();
    return own ? own->GetConversionFactorTo(unit) : 1.0;
}

void FbxReaderCollada::ImportPropertyAnimation(FbxProperty property, const std::string& target, int component,
                                               double scale, bool length) {
    auto it = channels.find(target);
    if (it == channels.end()) return;
    for (xmlNode* animation : it->second) {
        ColladaAnimationCurveData data;
        FbxAnimLayer* layer = nullptr;
        if (!ReadSampler(animation, target, data, layer)) continue;
        // One value a key is the named component (the only one of a
        // property without components); three are X, Y and Z. Keys of any
        // other width make no curve.
        const double factor = length ? scale * LengthFactor(data) : scale;
        if (data.GetOutputStride() == 1) {
            if (FbxAnimCurve* curve = Curve(property, layer, component < 0 ? 0u : (unsigned)component))
                FillCurve(data, curve, 0, factor);
        } else if (data.GetOutputStride() == 3) {
            for (int c = 0; c < 3; c++)
                if (FbxAnimCurve* curve = Curve(property, layer, (unsigned)c)) FillCurve(data, curve, c, factor);
        }
    }
}

void FbxReaderCollada::BindVectorAnimation(FbxProperty property, const std::string& target, bool length) {
    ImportPropertyAnimation(property, target, -1, 1.0, length);
    ImportPropertyAnimation(property, target + ".X", 0, 1.0, length);
    ImportPropertyAnimation(property, target + ".Y", 1, 1.0, length);
    ImportPropertyAnimation(property, target + ".Z", 2, 1.0, length);
}

// A matrix channel: each key decomposed into translation, rotation and
// scaling keys. False when the channel's values are not matrices.
bool FbxReaderCollada::ImportNodeAnimation(FbxNode* node, const std::string& target) {
    auto it = channels.find(target);
    if (it == channels.end()) return true;
    for (xmlNode* animation : it->second) {
        ColladaAnimationCurveData data;
        FbxAnimLayer* layer = nullptr;
        // Sources that do not hold the keys they declare fail the node's
        // animation, and the read; a channel without keys adds none.
        bool corrupted = false;
        if (!ReadSampler(animation, target, data, layer, &corrupted)) {
            if (corrupted) return false;
            continue;
        }
        if (!data.FillNodeMatrixCurves(node, layer, LengthFactor(data))) return false;
    }
    return true;
}

FbxReaderCollada::FbxReaderCollada(FbxManager& manager, int id, FbxStatus& status)
    : FbxReader(manager, id, status), FbxReaderColladaState(manager, status) {}

FbxReaderCollada::FbxReaderCollada(FbxManager& manager, int id)
    : FbxReader(manager, id), FbxReaderColladaState(manager, GetStatus()) {}

FbxReaderCollada::~FbxReaderCollada() = default;

void FbxReaderCollada::GetVersion(int& major, int& minor, int& revision) { major = minor = revision = 0; }

bool FbxReaderCollada::FileOpen(const char* path) {
    if (open) FileClose();
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!path || !in) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    open = true;
    file_name = path;
    // The folder that relative image paths are joined to, made absolute so
    // that the texture file names stay right wherever the scene is written.
    std::string p = path;
    if (p.empty() || p[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
    }
    const size_t slash = p.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : p.substr(0, slash);
    return Parse(data.data(), data.size());
}

bool FbxReaderCollada::FileOpenMemory(const void* data, size_t size) {
    if (open) FileClose();
    open = true;
    file_name.clear();
    folder.clear();
    return Parse((const char*)data, size);
}

bool FbxReaderCollada::FileClose() {
    if (!open) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    open = false;
    file_name.clear();
    have_asset = false;
    return true;
}

bool FbxReaderCollada::IsFileOpen() { return open; }

bool FbxReaderCollada::GetReadOptions(bool) { return true; }

bool FbxReaderCollada::Read(FbxDocument* document) {
    FbxScene* scene = FbxFormatPluginScene(document, *status_);
    if (!scene) return false;
    FbxNumericLocaleC locale;
    if (!ImportDocument(scene)) {
        if (!status_->Error()) status_->SetCode(FbxStatus::eFailure, "Unable to parse xml/dae file");
        Error("Unable to parse xml/dae file\n");
    }
    // The names Collada could not hold as they were come back.
    FbxRenamingStrategyCollada().DecodeSceneNames(scene);
    FreeDocument();
    return !status_->Error();
}

bool FbxReaderCollada::GetAxisInfo(FbxAxisSystem* axis, FbxSystemUnit* unit) {
    if (!have_asset || !axis || !unit) return false;
    *axis = this->axis;
    *unit = this->unit;
    return true;
}

FbxArray<FbxTakeInfo*>* FbxReaderCollada::GetTakeInfo() { return &take_infos; }
const std::vector<std::string>& FbxReaderCollada::GetMessages() const { return messages; }


void FbxRegisterColladaReader(FbxIOPluginRegistry& registry) {
    FbxRegisterFormatReader<FbxReaderCollada>(registry, ColladaPluginInfo);
}

}  // namespace fbxsdk
