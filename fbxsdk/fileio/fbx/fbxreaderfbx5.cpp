#include "fbxsdk/fileio/fbx/fbxreaderfbx5.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <map>
#include <set>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxcharacterio.h"
#include "fbxsdk/fileio/fbx/fbxconstraintlinks.h"
#include "fbxsdk/fileio/fbx/fbxlightsettingsio.h"
#include "fbxsdk/fileio/fbx/fbxmodelio.h"
#include "fbxsdk/fileio/fbx/fbxproducercameras.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"
#include "fbxsdk/fileio/fbx/fbxcrctrailer.h"
#include "fbxsdk/fileio/fbx/fbxencryption.h"
#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"
#include "fbxsdk/fileio/fbx/fbxsectionreading.h"
#include "fbxsdk/fileio/fbx/fbxsummaryio.h"
#include "fbxsdk/fileio/fbx/fbxtakeio.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/fileio/fbx/fbxthumbnailio.h"
#include "fbxsdk/fileio/fbxbase64.h"
#include "fbxsdk/fileio/fbxembeddedfilecallback.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/fileio/fbxlocale.h"
#include "fbxsdk/scene/animation/fbxtaketimewarps.h"
#include "fbxsdk/utils/fbxcharptrset.h"
#include "fbxsdk/utils/fbxmaterialconverter.h"
#include "fbxsdk/utils/fbxnameconflict.h"
#include "fbxsdk/utils/fbxpathutils.h"
#include "fbxsdk/utils/fbxscenechecker.h"
#include "fbxsdk/fileio/fbx/fbxioevents.h"

namespace fbxsdk {

namespace {

std::string StripPrefix(const std::string& name) {
    const size_t sep = name.find("::");
    return sep == std::string::npos ? name : name.substr(sep + 2);
}

// Links and shapes name nodes that may come later in the file: they are
// resolved when every model was read.
struct PendingLink {
    FbxCluster* cluster;
    std::string node;
    std::string associate;  // the associate model's name, or none
};

}  // namespace

int FbxSniffFileVersion(const void* data, size_t size) {
    if (!data) return 0;
    const auto* bytes = (const uint8_t*)data;
    if (size >= 27 && std::memcmp(bytes, kFbxBinaryMagic, 22) == 0) {
        uint32_t v;
        std::memcpy(&v, bytes + 23, 4);
        if (bytes[22] != 0) v = __builtin_bswap32(v);
        return v > 100000 ? 0 : (int)v;
    }
    const std::string head((const char*)bytes, size < 4096 ? size : 4096);
    if (head.find("FBXVersion") != std::string::npos) {
        const size_t at = head.find("FBXVersion");
        const size_t colon = head.find(':', at);
        if (colon != std::string::npos) return std::atoi(head.c_str() + colon + 1);
    }
    // Older text files name their version in the first comment only.
    if (head.rfind("; FBX ", 0) == 0) {
        int major = 0, minor = 0, revision = 0;
        if (std::sscanf(head.c_str() + 6, "%d.%d.%d", &major, &minor, &revision) >= 2 && major > 0 && major < 10)
            return major * 1000 + minor * 100 + revision;
    }
    return 0;
}

int FbxSniffFileVersionAt(const char* path) {
    uint8_t head[4096] = {};
    size_t got = 0;
    if (std::FILE* f = path ? std::fopen(path, "rb") : nullptr) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    return FbxSniffFileVersion(head, got);
}

int FbxReadCacheSize(const FbxIOSettings* options) {
    return options ? options->GetIntProp("Import|AdvOptGrp|Cache|CacheSize", 8) : 8;
}

std::unique_ptr<FbxIO> FbxOpenReaderIO(const char* path, const void* data, size_t size, FbxStatus* status,
                                       int cache_kib, int binary_layout) {
    status->Clear();
    const bool memory = !path;
    if (memory ? !data : !*path) {
        if (memory)
            status->SetCode(FbxStatus::eFailure, "File is corrupted: '%s'", "memory");
        else
            status->SetCode(FbxStatus::eFailure, "Unable to open file '%s'", path);
        return nullptr;
    }
    auto io = std::make_unique<FbxIO>();
    io->SetCacheSize(cache_kib);
    io->SetBinaryLayout(binary_layout);
    const bool opened = memory ? io->ProjectOpenMemory(data, size, status) : io->ProjectOpenFile(path, status);
    if (opened) return io;
    if (!status->Error()) {
        if (memory)
            status->SetCode(FbxStatus::eFailure, "File is corrupted: '%s'", "memory");
        else
            status->SetCode(FbxStatus::eFailure, "Unable to open file '%s'", path);
    }
    return nullptr;
}

struct FbxReaderFbx5Impl : FbxFieldReading {
    FbxReaderFbx5Impl(FbxManager& m, FbxImporter* imp, FbxStatus& s) : FbxFieldReading(s), manager(m), importer(imp) {}

    FbxManager& manager;
    FbxImporter* importer;
    FbxIOSettings* settings = nullptr;  // the caller's options, else the importer's
    FbxIOSettings* WritableOptions() const {
        return settings ? settings : importer ? importer->GetIOSettings() : nullptr;
    }
    const FbxIOSettings* Options() const {
        return settings ? settings : importer ? importer->GetIOSettings() : nullptr;
    }
    FbxFileHeaderInfo header;
    int version = 0;
    FbxReaderFbx5* owner = nullptr;
    // Where the file came from, for the hand-over of 5.8 files.
    std::string path;
    const void* memory = nullptr;
    size_t memory_size = 0;
    // A protected file's bytes, decrypted, while it is open (they are the
    // memory it is read from).
    std::vector<uint8_t> decrypted;
    // The caller's password for protected files.
    std::string Password() const {
        const FbxIOSettings* options = Options();
        return options ? options->GetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "") : std::string();
    }

    // Per read.
    FbxScene* scene = nullptr;
    // The take infos the caller was handed (and may have deselected).
    FbxTakeInfoList* take_list = nullptr;
    // The nodes of the models by name (the first of a name), case-sensitive.
    FbxCharPtrSet mNodeSet = NodeSet();
    static FbxCharPtrSet NodeSet() {
        FbxCharPtrSet set(20);
        set.mCaseSensitive = true;
        return set;
    }
    // "LookAtModel" and "UpVectorModel" names to the nodes that name them,
    // and camera background media names to their cameras, resolved once
    // every model is read.
    FbxCharPtrSet mLookAtSet = NodeSet();
    FbxCharPtrSet mUpVectorSet = NodeSet();
    FbxCharPtrSet mCameraBackgroundSet = NodeSet();
    // The textures of the model being read, in file order.
    std::vector<FbxFileTexture*> mTextureList;
    // Embedded clip files of the read: each name given, and each file
    // written, to the file written (empty for a name the caller's callback
    // took).
    std::map<std::string, std::string> extracted;
    // The mesh fields two steps use (a field reads once).
    std::vector<int> mPolygonGroups;
    std::vector<std::pair<FbxNode*, std::vector<std::string>>> children;
    // The "Version" of the model being read (a camera with no version of
    // its own takes it).
    int model_version = 100;
    std::vector<PendingLink> links;
    // The "Media" section's files by media name: file name, relative name.
    std::map<std::string, std::pair<std::string, std::string>> media;

    // --- fields -----------------------------------------------------------------

    bool Read3(const char* field, FbxDouble3& v) {
        std::vector<double> d;
        if (!ReadDoubles(field, d) || d.size() < 3) return false;
        v = FbxDouble3(d[0], d[1], d[2]);
        return true;
    }
    template <class Body> bool EachBlock(const char* field, Body body) { return FbxEachBlock(*io, field, body); }

    // Sets a named property of an object from a field: one double, three
    // doubles or one int, as the property holds.
    void FieldToProperty(FbxObject* o, const char* field, const char* property) {
        FbxProperty p = o->FindProperty(property);
        if (!p.IsValid()) return;
        std::vector<double> v;
        if (!ReadDoubles(field, v) || v.empty()) return;
        const EFbxType type = p.GetPropertyDataType().GetType();
        if (type == eFbxDouble3 && v.size() >= 3) {
            FbxDouble3 d(v[0], v[1], v[2]);
            p.Set(&d, eFbxDouble3, false);
        } else if (type == eFbxBool) {
            const bool b = v[0] != 0;
            p.Set(&b, eFbxBool, false);
        } else if (type == eFbxInt || type == eFbxEnum) {
            const int i = (int)v[0];
            p.Set(&i, eFbxInt, false);
        } else {
            p.Set(&v[0], eFbxDouble, false);
        }
    }

    // --- models -------------------------------------------------------------------

    // Every top-level "Model" field is a node, read whole even when a part
    // of it is refused; only a fault of the file itself (said while its
    // blocks were entered) fails the models.
    bool ReadModels() {
        const int count = io->FieldCount("Model");
        for (int i = 0; i < count; i++) {
            if (!io->FieldReadBegin("Model")) continue;
            const std::string name = StripPrefix(io->FieldValueCount() > 0 ? io->FieldReadC() : "");
            FbxNode* node = FbxNode::Create(scene, name.c_str());
            if (!mNodeSet.Find(name.c_str())) mNodeSet.Add(name.c_str(), node);
            if (io->FieldReadBlockBegin()) {
                ReadModel(*node);
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
        return status->GetCode() != FbxStatus::eInvalidFile;
    }

    // Each step of the record runs, whatever an earlier one found.
    void ReadModel(FbxNode& node) {
        // Models older than version 232 get the inherit-type fix-up.
        model_version = io->FieldReadI("Version", 100);
        node.mCorrectInheritType = model_version < 232;
        ReadModelVisibility(node);
        ReadModelShading(node);
        ReadModelCulling(node);
        ReadModelTargets(node);
        ReadModelChildren(node);
        ReadAttribute(node);
        // The limits and pivots come after the attribute and its user
        // properties, and have the last word on the node's own values.
        ReadModelLimits(node);
        if (Flag("Pivot")) ReadModelPivots(node);
        // A "Visibility" channel's default goes over "Hidden".
        ReadModelChannelDefaults(node);
    }

    void ReadModelShading(FbxNode& node) { FbxReadModelShading(*io, node); }
    void ReadModelCulling(FbxNode& node) { FbxReadModelCulling(*io, node); }

    // The look-at and up-vector targets by name (resolved once every model
    // is read) and the target rotations.
    void ReadModelTargets(FbxNode& node) {
        std::vector<FbxPendingTarget> named;
        FbxReadModelTargets(*io, node, named);
        for (const FbxPendingTarget& t : named) (t.up ? mUpVectorSet : mLookAtSet).Add(t.name.c_str(), t.node);
    }

    // Visible and shown, unless "Hidden" says "True" (in any case).
    void ReadModelVisibility(FbxNode& node) {
        const bool hidden = strcasecmp(ReadString("Hidden", "").c_str(), "True") == 0;
        node.SetVisibility(!hidden);
        node.Show.Set(!hidden);
    }

    // The names of the model's children, parented once every model is read.
    // An empty name ends the list.
    void ReadModelChildren(FbxNode& node) {
        std::vector<std::string> names;
        if (io->FieldReadBegin("Children")) {
            for (const char* name = io->FieldReadC(); *name; name = io->FieldReadC())
                names.push_back(StripPrefix(name));
            io->FieldReadEnd();
        }
        if (!names.empty()) children.emplace_back(&node, std::move(names));
    }

    // The "Pivots" block: the source pivot set from its "Package" block,
    // the destination set from its "File" block.
    void ReadModelPivots(FbxNode& node) {
        if (!io->FieldReadBegin("Pivots")) return;
        if (io->FieldReadBlockBegin()) {
            io->FieldReadI("Version", 0);
            for (const auto& [block, set] :
                 {std::pair{"Package", FbxNode::eSourcePivot}, std::pair{"File", FbxNode::eDestinationPivot}}) {
                if (!io->FieldReadBegin(block)) continue;
                if (io->FieldReadBlockBegin()) {
                    if (io->FieldReadBegin("PivotEnabled")) {
                        const bool enabled = io->FieldValueCount() > 0 && io->FieldReadI() != 0;
                        node.SetPivotState(set, enabled ? FbxNode::ePivotActive : FbxNode::ePivotReference);
                        io->FieldReadEnd();
                    }
                    using Set = void (FbxNode::*)(FbxNode::EPivotSet, const FbxVector4&);
                    const std::pair<const char*, Set> vectors[] = {{"TranslationOffset", &FbxNode::SetRotationOffset},
                                                                   {"RotationPivot", &FbxNode::SetRotationPivot},
                                                                   {"PreRotation", &FbxNode::SetPreRotation},
                                                                   {"PostRotation", &FbxNode::SetPostRotation},
                                                                   {"ScalingPivot", &FbxNode::SetScalingPivot}};
                    for (const auto& [field, put] : vectors) {
                        std::vector<double> v;
                        if (ReadDoubles(field, v) && v.size() >= 3) (node.*put)(set, FbxVector4(v[0], v[1], v[2], 0));
                    }
                    io->FieldReadBlockEnd();
                }
                io->FieldReadEnd();
            }
            FbxModelPropertiesFromPivotsAndLimits(node);
            io->FieldReadBlockEnd();
        }
        io->FieldReadEnd();
    }

    // The "Limits" block: whether each of translation, rotation and scaling
    // is limited and its limits switched on, the translation and scaling
    // defaults (both ends of their limits), the rotation's pre-rotation,
    // order and post-rotation; each field with its default when absent.
    // Bounds of their own ("TXMin", "RXMin" and the like, as the writer
    // gives them) follow the defaults; the rotation default is the
    // pre-rotation and leaves the rotation bounds alone.
    void ReadModelLimits(FbxNode& node) {
        if (!io->FieldReadBegin("Limits")) return;
        if (io->FieldReadBlockBegin()) {
            using E = FbxNodeLimitsEditor;
            FbxNodeLimitsEditor limits(&node);
            limits.SetAxisLength(1.0);
            static const char kKinds[] = "TRS";
            static const char kAxes[] = "XYZ";
            auto field = [](int kind, int axis, const char* suffix) {
                return std::string(1, kKinds[kind]) + (axis >= 0 ? std::string(1, kAxes[axis]) : "") + suffix;
            };
            auto vector = [&](int kind, const char* suffix, double def) {
                FbxVector4 v(def, def, def, 0);
                for (int c = 0; c < 3; c++) v[c] = io->FieldReadD(field(kind, c, suffix).c_str(), def);
                return v;
            };
            for (int k = 0; k < 3; k++) limits.SetAuto(k, io->FieldReadI(field(k, -1, "Auto").c_str(), 1) != 0);
            for (int k = 0; k < 3; k++) limits.SetEnable(k, io->FieldReadI(field(k, -1, "Enable").c_str(), 0) != 0);
            limits.SetDefault(E::eTranslation, vector(E::eTranslation, "Default", 0.0));
            limits.SetDefault(E::eRotation, vector(E::eRotation, "Default", 0.0));
            const FbxVector4 scaling = vector(E::eScaling, "Default", 1.0);
            limits.SetDefault(E::eScaling, scaling);
            limits.SetMax(E::eScaling, scaling);
            // A writer that gives bounds leaves out the components at the
            // neutral value (0, for scaling 1): once any bound of a kind is
            // there, the ones left out are neutral, not the default.
            for (int k : {E::eTranslation, E::eRotation, E::eScaling}) {
                bool given = false;
                for (const char* suffix : {"Min", "Max"})
                    for (int c = 0; c < 3; c++) given |= io->FieldCount(field(k, c, suffix).c_str()) > 0;
                if (!given) continue;
                const double neutral = k == E::eScaling ? 1.0 : 0.0;
                limits.SetMin(k, vector(k, "Min", neutral));
                limits.SetMax(k, vector(k, "Max", neutral));
            }
            // 0: the spheric order; any other value Euler XYZ.
            limits.SetRotationType(io->FieldReadI("RType", 1) == 0 ? 0 : 1);
            io->FieldReadI("RClampType", 0);
            limits.SetRotationAxis(vector(E::eRotation, "Axis", 0.0));
            limits.SetAxisLength(io->FieldReadD("AxisLen", 1.0));
            node.UpdatePropertiesFromPivotsAndLimits();
            io->FieldReadBlockEnd();
        }
        io->FieldReadEnd();
    }

    // "UserProperty" blocks: the model's user-defined properties, each named
    // after its type as the old layout names them ("Power (Number)"; a
    // vector keeps its name), with its label, value and bounds.
    void ReadUserProperties(FbxNode& node) {
        EachBlock("UserProperty", [&](const std::string&) {
            std::string name = ReadString("Name", "UserProp");
            const std::string type_name = ReadString("Type", "");
            const std::string label = ReadString("Label", "");
            if (strcasecmp(type_name.c_str(), "Vector") != 0) name += " (" + type_name + ")";
            const FbxDataType type = FbxGetDataTypeFromName(type_name.c_str());
            FbxProperty p = node.FindProperty(name.c_str());
            if (!p.IsValid() && type.Valid()) p = FbxProperty::Create(&node, type, name.c_str(), label.c_str());
            if (!p.IsValid()) return true;
            p.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
            p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
            p.ModifyFlag(FbxPropertyFlags::eImported, true);
            std::vector<double> v;
            const bool has_value = ReadDoubles("Value", v);
            const std::string data_type = p.GetPropertyDataType().GetName();
            const EFbxType code = p.GetPropertyDataType().GetType();
            if (data_type == "Color" || data_type == "ColorAndAlpha") {
                v.resize(3, 0.0);
                if (has_value && code == eFbxDouble4) {
                    const FbxVector4 color(v[0], v[1], v[2], 1.0);
                    p.Set(&color, eFbxDouble4, false);
                } else if (has_value) {
                    const FbxDouble3 color(v[0], v[1], v[2]);
                    p.Set(&color, eFbxDouble3, false);
                }
            } else if (code == eFbxBool) {
                const bool b = !v.empty() && v[0] != 0;
                p.Set(&b, eFbxBool, false);
            } else if (code == eFbxInt) {
                const int i = v.empty() ? 0 : (int)v[0];
                p.Set(&i, eFbxInt, false);
            } else if (code == eFbxFloat || code == eFbxDouble) {
                const double d = v.empty() ? 0.0 : v[0];
                p.Set(&d, eFbxDouble, false);
            } else if ((code == eFbxDouble3 || code == eFbxDouble4) && has_value) {
                v.resize(3, 0.0);
                const FbxDouble3 d(v[0], v[1], v[2]);
                p.Set(&d, eFbxDouble3, false);
            }
            // Numbers have bounds; other types have none.
            if ((code >= eFbxChar && code <= eFbxHalfFloat) || (code >= eFbxInt && code <= eFbxDouble)) {
                p.SetMinLimit(io->FieldReadD("Min", -HUGE_VAL));
                p.SetMaxLimit(io->FieldReadD("Max", HUGE_VAL));
            }
            return true;
        });
    }

    // The record's first "Type" field: the attribute's kind (a camera's
    // next one is its projection, which the camera reads); false when the
    // record has none.
    bool AttributeType(std::string& type) {
        type.clear();
        if (!io->FieldReadBegin("Type")) return false;
        if (io->FieldValueCount() > 0) type = io->FieldReadC();
        io->FieldReadEnd();
        return true;
    }

    // A marker's look, size, colour, IK pivot and label, its colour from
    // its channel's defaults where the record has no properties, and an IK
    // effector's reach.
    bool ReadMarker(FbxMarker& marker) {
        FbxReadMarkerFields(*io, marker, false);
        return true;
    }

    // The attribute of the record's "Type", then, once one is the model's
    // (a camera switcher's aside), the model's user properties.
    void ReadAttribute(FbxNode& node) {
        if (ReadTypedAttribute(node) && node.GetNodeAttribute() && io->IsBeforeLayout58()) ReadUserProperties(node);
    }

    // True when an attribute was attached and the model's user properties
    // follow it.
    bool ReadTypedAttribute(FbxNode& node) {
        std::string type;
        bool typed = AttributeType(type);
        // The camera switcher's body carries no type: its reserved name
        // tells it from a mesh.
        if (!typed && std::strcmp(node.GetName(), "Camera Switcher") == 0) {
            type = "CameraSwitcher";
            typed = true;
        }
        // Attributes are made without a name.
        const char* name = "";
        if (type == "Null") {
            FbxNull* null = FbxNull::Create(scene, name);
            FbxReadNullLegacyFields(*io, *null);
            node.SetNodeAttribute(null);
        } else if (type == "Marker" || type == "OpticalMarker" || type == "FKEffector" || type == "IKEffector") {
            FbxMarker* marker = FbxMarker::Create(scene, name);
            marker->SetType(type == "OpticalMarker" ? FbxMarker::eOptical
                            : type == "FKEffector"  ? FbxMarker::eEffectorFK
                            : type == "IKEffector"  ? FbxMarker::eEffectorIK
                                                    : FbxMarker::eStandard);
            node.SetNodeAttribute(marker);
            ReadMarker(*marker);
        } else if (type == "CameraSwitcher") {
            FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(scene, name);
            node.SetNodeAttribute(switcher);
            ReadCameraSwitcher(*switcher);
            return false;
        } else if (type == "Optical") {
            node.SetNodeAttribute(FbxOpticalReference::Create(scene, name));
        } else if (type == "Root" || type == "Limb" || type == "LimbNode" || type == "Effector") {
            // The fields of each kind (an effector's none).
            FbxSkeleton* s = FbxSkeleton::Create(scene, name);
            s->SetSkeletonType(type == "Root"       ? FbxSkeleton::eRoot
                               : type == "Limb"     ? FbxSkeleton::eLimb
                               : type == "Effector" ? FbxSkeleton::eEffector
                                                    : FbxSkeleton::eLimbNode);
            FbxReadSkeletonLegacyFields(*io, *s);
            node.SetNodeAttribute(s);
        } else if (type == "Camera") {
            FbxCamera* c = FbxCamera::Create(scene, name);
            ReadCamera(*c);
            node.SetNodeAttribute(c);
        } else if (type == "Light") {
            FbxLight* l = FbxLight::Create(scene, name);
            node.SetNodeAttribute(l);
            owner->ReadLight(*l);
        } else if (type == "Patch") {
            // A grid the file does not give whole is still the model's, as
            // a NURBS is; only its parts (materials and textures find the
            // node through it) wait for a grid.
            FbxPatch* patch = FbxPatch::Create(scene, name);
            const bool grid = ReadPatch(*patch);
            node.SetNodeAttribute(patch);
            if (grid) (void)ReadSurfaceParts(*patch);
        } else if (type == "Nurb") {
            // A grid that does not hold together is kept as read, its faults
            // said.
            std::vector<std::pair<FbxStatus::EStatusCode, std::string>> faults;
            FbxGeometry* nurbs = FbxReadNurbsFields(*io, *scene, name, false, FbxNurbsRules::Fbx5, faults);
            for (const auto& [code, message] : faults) status->SetCode(code, "%s", message.c_str());
            node.SetNodeAttribute(nurbs);
            (void)ReadSurfaceParts(*nurbs);
        } else if (!typed) {
            // A record of no type is a mesh. A mesh stays the model's only once it is read whole (its
            // materials and textures find the node through it while it is
            // read); one that is not is left out, and the read goes on.
            FbxMesh* mesh = FbxMesh::Create(scene, name);
            node.SetNodeAttribute(mesh);
            if (!ReadMesh(node, *mesh)) {
                mesh->Destroy();
                return false;
            }
        }
        return true;
    }

    // Which camera a switcher shows, and the names of those it picks from
    // (without their class prefix).
    void ReadCameraSwitcher(FbxCameraSwitcher& switcher) {
        switcher.SetDefaultCameraIndex(io->FieldReadI("CameraId", 0));
        switcher.ClearCameraNames();
        if (!io->FieldReadBegin("CameraIndexName")) return;
        for (int k = 0; k < io->FieldValueCount(); k++) {
            const std::string name = io->FieldReadC();
            const size_t colons = name.find("::");
            switcher.AddCameraName(colons == std::string::npos ? name.c_str() : name.c_str() + colons + 2);
        }
        io->FieldReadEnd();
    }

    // The scene's "Switcher" block: into the scene's camera switcher, made
    // (with its node) when the scene has none and the block holds one (a
    // block with the camera names alone has no switcher to keep them).
    void ReadSceneCameraSwitcher() {
        EachBlock("Switcher", [&](const std::string&) {
            FbxGlobalCameraSettings& cameras = scene->GetGlobalCameraSettings();
            if (!cameras.GetCameraSwitcher()) {
                if (io->FieldCount("CameraId") == 0) return true;
                FbxCameraSwitcher* made = FbxCameraSwitcher::Create(scene, "Camera Switcher");
                FbxNode* node = FbxNode::Create(scene, "Camera Switcher");
                node->SetNodeAttribute(made);
                cameras.SetCameraSwitcher(made);
            }
            ReadCameraSwitcher(*cameras.GetCameraSwitcher());
            return true;
        });
    }

    // The switcher model is the scene's camera switcher: it takes the place
    // of the one the "Switcher" block was read into (the settings destroy
    // that one and its node), with the camera names that block gave when its
    // own record has none.
    void AdoptModelCameraSwitcher() {
        FbxNode* node = NodeNamed("Camera Switcher");
        auto* model = node ? FbxCast<FbxCameraSwitcher>(node->GetNodeAttribute()) : nullptr;
        FbxGlobalCameraSettings& cameras = scene->GetGlobalCameraSettings();
        FbxCameraSwitcher* held = cameras.GetCameraSwitcher();
        if (!model || model == held) return;
        if (held && model->GetCameraNameCount() == 0)
            for (int i = 0; i < held->GetCameraNameCount(); i++) model->AddCameraName(held->GetCameraName(i));
        cameras.SetCameraSwitcher(model);
    }

    // A number put into a property of the object as the property holds it.
    static void SetNumber(FbxObject& o, const char* property, double value) {
        FbxProperty p = o.FindProperty(property);
        if (!p.IsValid()) return;
        const EFbxType type = p.GetPropertyDataType().GetType();
        if (type == eFbxBool) {
            const bool b = value != 0;
            p.Set(&b, eFbxBool, false);
        } else if (type == eFbxInt || type == eFbxEnum) {
            const int i = (int)value;
            p.Set(&i, eFbxInt, false);
        } else {
            p.Set(&value, eFbxDouble, false);
        }
    }
    static void Set3(FbxObject& o, const char* property, const FbxDouble3& v) {
        FbxProperty p = o.FindProperty(property);
        if (p.IsValid()) p.Set(&v, eFbxDouble3, false);
    }

    // A camera's fields in the old layout's record. Its own version (the
    // last "Version" of the record, after the model's) decides how the
    // aspect sizes, the lens and the background are given. From layout 5.8
    // on, the settings are properties: only the view's vectors, the
    // information, audio and zoom fields remain.
    void ReadCamera(FbxCamera& c) {
        int v = model_version;
        for (int n = io->FieldCount("Version"); n > 0; n--) v = io->FieldReadI("Version", v);
        const bool old = io->IsBeforeLayout58();
        FbxDouble3 vec;
        if (Read3("Position", vec)) Set3(c, "Position", vec);
        if (Read3("Up", vec)) Set3(c, "UpVector", vec);
        if (Read3("LookAt", vec)) Set3(c, "InterestPosition", vec);
        if (old) {
            SetNumber(c, "Roll", io->FieldReadD("Roll", 0.0));
            // The record's first "Type" named the attribute; the next one is
            // the projection.
            SetNumber(c, "CameraProjectionType", io->FieldReadI("Type", 0));
            double width = 0, height = 0;
            if (v < 117) {
                width = io->FieldReadI("AspectW", 0);
                height = io->FieldReadI("AspectH", 0);
            } else {
                width = io->FieldReadD("AspectW", 0.0);
                height = io->FieldReadD("AspectH", 0.0);
            }
            c.SetAspect(io->FieldReadI("AspectType", 0), width, height);
            c.SetPixelRatio(io->FieldReadD("PixelRatio", 1.0));
            c.SetFormat(CameraFormat(ReadString("FormatName", "")));
            SetNumber(c, "LockMode", io->FieldReadI("CameraLock", 0) != 0);
            c.SetApertureMode(io->FieldReadI("ApertureMode", 0));
            std::vector<double> film;
            if (ReadDoubles("CameraAperture", film) && film.size() >= 2) {
                c.SetApertureWidth(film[0]);
                c.SetApertureHeight(film[1]);
            }
            c.SetSqueezeRatio(io->FieldReadD("SqueezeRatio", 0.0));
            c.SetApertureFormat(ApertureFormat(StripPrefix(ReadString("ApertureFormat", ""))));
            c.SetNearPlane(io->FieldReadD("NearPlane", 10.0));
            c.SetFarPlane(io->FieldReadD("FarPlane", 4000.0));
            // Cameras of version 210 on give the lens by its focal length;
            // earlier ones by their angle. Files our writer makes carry the
            // angle as well, which is kept.
            if (v >= 210) {
                SetNumber(c, "FocalLength", io->FieldReadD("FocalLength", 35.0));
                if (io->FieldCount("Aperture") > 0) SetNumber(c, "FieldOfView", io->FieldReadD("Aperture", 0.0));
            } else {
                SetNumber(c, "FieldOfView", io->FieldReadD("Aperture", 0.0));
            }
            for (const auto& [field, property] :
                 {std::pair{"FieldOfViewXProperty", "FieldOfViewX"}, std::pair{"FieldOfViewYProperty", "FieldOfViewY"},
                  std::pair{"OpticalCenterXProperty", "OpticalCenterX"},
                  std::pair{"OpticalCenterYProperty", "OpticalCenterY"}, std::pair{"TurnTable", "TurnTable"}})
                if (io->FieldCount(field) > 0) SetNumber(c, property, io->FieldReadD(field, 0.0));
            if (v >= 200) {
                // Later cameras name the medium their background shows.
                const std::string media_name = ReadString("Media", "");
                c.SetBackgroundMediaName(media_name.c_str());
                if (!media_name.empty()) mCameraBackgroundSet.Add(media_name.c_str(), &c);
            } else {
                // Earlier ones name its file: the clip's, given last, over
                // the texture's; the file texture of that name becomes the
                // background.
                std::string file;
                bool named = false;
                for (const char* field : {"BackgroundTexture", "VideoClipTexture"})
                    if (io->FieldCount(field)) {
                        file = ReadString(field, "");
                        named = true;
                    }
                if (named) c.SetBackgroundFileName(file.c_str());
                if (!file.empty()) mCameraBackgroundSet.Add(file.c_str(), &c);
            }
        }
        // The view's planes, overlays and colours, each with the value an
        // absent field gives; most belong to the old layout only.
        struct ViewField {
            const char* field;
            const char* property;
            double value;
            bool old_only;
        };
        static const ViewField kView[] = {{"ViewFrustumPlane", "ViewFrustumBackPlaneMode", 2, true},
                                          {"ForegroundTransparent", "ShowFrontplate", 1, true},
                                          {"BackgroundTreshold", "BackgroundAlphaTreshold", 0.5, true},
                                          {"ViewFrustumPlaneDistance", "BackPlaneDistance", 100.0, true},
                                          {"ViewFrustumPlaneDistanceMode", "BackPlaneDistanceMode", 0, true},
                                          {"ViewLookAt", "ViewCameraToLookAt", 1, true},
                                          {"ViewFrustum", "ViewFrustumNearFarPlane", 0, true},
                                          {"ShowGrid", "ShowGrid", 1, true},
                                          {"ShowAzimut", "ShowAzimut", 1, true},
                                          {"ShowName", "ShowName", 1, true},
                                          {"ShowTimeCode", "ShowTimeCode", 0, true},
                                          {"DisplaySafeArea", "DisplaySafeArea", 0, true},
                                          {"SafeAreaStyle", "SafeAreaDisplayStyle", 1, true},
                                          {"DisplaySafeAreaOnRender", "DisplaySafeAreaOnRender", 0, true},
                                          {"ShowInfoOnMoving", "ShowInfoOnMoving", 1, false},
                                          {"ShowAudio", "ShowAudio", 0, false},
                                          {"CameraOrthoZoom", "OrthoZoom", 1.0, false},
                                          {"UseFrameColor", "UseFrameColor", 0, true}};
        for (const ViewField& f : kView)
            if (old || !f.old_only) SetNumber(c, f.property, io->FieldReadD(f.field, f.value));
        if (old) {
            const int flags = io->FieldReadI("DisplayMode", 6);
            for (int bit = 0; bit < 4; bit++) SetNumber(c, kBackPlateFlags[bit], flags >> bit & 1);
        }
        struct ColorField {
            const char* field;
            const char* property;
            FbxDouble3 value;
            bool old_only;
        };
        static const ColorField kColors[] = {{"BackGroundColor", "BackgroundColor", FbxDouble3(0, 0, 0), true},
                                             {"AudioColor", "AudioColor", FbxDouble3(0, 1, 0), false},
                                             {"FrameColor", "FrameColor", FbxDouble3(0.3, 0.3, 0.3), true}};
        for (const ColorField& f : kColors) {
            if (!old && f.old_only) continue;
            FbxDouble3 color = f.value;
            Read3(f.field, color);
            Set3(c, f.property, color);
        }
        if (!old) return;
        EachBlock("CameraAndLens", [&](const std::string&) {
            auto values = [&](const char* field, std::initializer_list<const char*> properties) {
                std::vector<double> read;
                if (!ReadDoubles(field, read)) return;
                size_t k = 0;
                for (const char* name : properties)
                    if (k < read.size()) SetNumber(c, name, read[k++]);
            };
            values("DepthOfField", {"UseDepthOfField", "FocusSource", "FocusAngle", "FocusDistance"});
            values("Antialiasing", {"UseAntialiasing", "AntialiasingMethod", "AntialiasingIntensity"});
            values("OverSampling", {"FrameSamplingCount", "FrameSamplingType", "UseAccumulationBuffer"});
            values("UseOverSamplingTime", {"UseRealTimeDOFAndAA"});
            return true;
        });
    }

    // The camera format a "FormatName" names; 0 (custom) for any other text.
    static int CameraFormat(const std::string& name) {
        static const char* const kFormats[] = {"D1 NTSC", "NTSC",    "PAL",     "D1 PAL",  "HD",
                                               "640x480", "320x200", "320x240", "128x128", "Full Screen"};
        for (int i = 0; i < 10; i++)
            if (name == kFormats[i]) return i + 1;
        return 0;
    }

    // The film back an "ApertureFormat" names; an empty one is the 35 mm
    // TV projection, any other text the custom back (0).
    static int ApertureFormat(const std::string& name) {
        if (name.empty()) return 4;
        for (int i = 1; i < 12; i++)
            if (name == kApertureFormats[i]) return i;
        return 0;
    }

    // "Channel" "Transform" > "T", "R", "S" > "X", "Y", "Z" > "Default", and
    // "Visibility" > "Default": the node's values. A model's own channels
    // hold its values, not its animation (that is the takes'): their keys
    // are passed over.
    bool ReadModelChannelDefaults(FbxNode& node) {
        return EachBlock("Channel", [&](const std::string& name) {
            if (name == "Visibility") {
                node.Visibility.Set(io->FieldReadD("Default", 1.0));
                return true;
            }
            return name != "Transform" ||
                   FbxEachTransformChannelAxis(*io, node, [&](FbxProperty& p, int c, const std::string&) {
                       FbxDouble3 value;
                       p.Get(&value, eFbxDouble3);
                       value[c] = io->FieldReadD("Default", value[c]);
                       p.Set(&value, eFbxDouble3, false);
                       return true;
                   });
        });
    }

    // --- geometry -----------------------------------------------------------------

    // A material of the old layout, the "Material" field's block current:
    // its shading model (lower-cased), and each of its colours, shininess
    // (in hundredths of 1.28 in files before version 3000), reflectivity and
    // alpha the block gives, a colour with its factor at 1.
    void ReadSurfaceMaterial(FbxSurfacePhong& m) {
        m.ShadingModel.Set(FbxString(ReadString("ShadingModel", "phong").c_str()).Lower());
        FbxDouble3 c;
        const std::pair<FbxPropertyDouble3*, FbxPropertyDouble*> colours[] = {{&m.Ambient, &m.AmbientFactor},
                                                                              {&m.Diffuse, &m.DiffuseFactor},
                                                                              {&m.Specular, &m.SpecularFactor},
                                                                              {&m.Emissive, &m.EmissiveFactor}};
        const char* const fields[] = {"Ambient", "Diffuse", "Specular", "Emissive"};
        for (int i = 0; i < 4; i++)
            if (Read3(fields[i], c)) {
                colours[i].first->Set(c);
                colours[i].second->Set(1.0);
            }
        if (io->FieldCount("Shininess") > 0) {
            const double shininess = io->FieldReadD("Shininess", 0.0);
            m.Shininess.Set(io->GetCurrentVersion() < 3000 ? shininess / 1.28 : shininess);
        }
        if (io->FieldCount("Reflectivity") > 0) {
            m.ReflectionFactor.Set(io->FieldReadD("Reflectivity", 0.0));
            m.Reflection.Set(FbxDouble3(1, 1, 1));
        }
        if (io->FieldCount("Alpha") > 0) {
            m.TransparentColor.Set(FbxDouble3(1, 1, 1));
            m.TransparencyFactor.Set(1.0 - io->FieldReadD("Alpha", 1.0));
        }
    }

    bool ReadLink(FbxGeometry& mesh, FbxSkin*& skin, const std::string& value) {
        if (!skin) {
            skin = FbxSkin::Create(scene, "");
            mesh.AddDeformer(skin);
        }
        const std::string link = StripPrefix(value);
        FbxCluster* cluster = FbxCluster::Create(scene, link.c_str());
        if (!ReadLinkCluster(*cluster, mesh.GetControlPointsCount())) return false;
        skin->AddCluster(cluster);
        // The associate model's name without its prefix: the node is found
        // by it once every model is read.
        const std::string associate = StripPrefix(cluster->GetAssociateModelName());
        cluster->SetAssociateModelName(associate.c_str());
        links.push_back({cluster, link, associate});
        return true;
    }

    // The points and polygons, then the rest of the record; a part that
    // leaves the file found faulty (code 7) ends the mesh there.
    bool ReadMesh(FbxNode& node, FbxMesh& mesh) {
        if (!ReadMeshVertices(mesh) || !ReadMeshPolygonVertexIndex(mesh)) return false;
        auto faulty = [&]() { return status->GetCode() == FbxStatus::eInvalidFile; };
        if (mesh.GetLayerCount() == 0) mesh.CreateLayer();
        (void)ReadMeshNormals(mesh);
        if (faulty()) return false;
        ReadMeshPolygonGroups(mesh);
        if (faulty()) return false;
        // Colours that do not fit are dropped; the mesh reads on.
        (void)ReadMeshVertexColors(mesh);
        if (faulty()) return false;
        // A part or layer whose modes or indices do not fit keeps what was
        // built.
        (void)ReadGeometryParts(mesh);
        (void)ReadGeometryLayers(mesh);
        if (faulty()) return false;
        // Without the material option the node has no material, and layer 0
        // keeps no element of the materials the file lists.
        // The textures stay on layer 0: after the read each polygon's
        // texture goes onto a copy of the material it wears.
        ReadMeshMaterialAssignation(mesh);
        if (faulty()) return false;
        (void)ReadMeshMaterials(node, mesh);
        if (faulty()) return false;
        (void)ReadMeshTextureIndices(mesh);
        if (faulty()) return false;
        (void)ReadUVs(mesh);
        if (io->FieldReadI("GeometryVersion", 0) <= 123) CompleteTextureDirectArrays(mesh);
        DropDanglingTextureIds(mesh);
        return true;
    }

    // Geometries of version 123 and before list no textures of their own in
    // layers beyond the first: each id counts in the model's textures.
    void CompleteTextureDirectArrays(FbxMesh& mesh) {
        std::vector<FbxLayerElementTexture*> elements;
        for (int l = 0; l < mesh.GetLayerCount(); l++)
            if (FbxLayerElementTexture* e = mesh.GetLayer(l)->GetTextures(FbxLayerElement::eTextureDiffuse))
                elements.push_back(e);
        if (elements.size() < 2 || mTextureList.empty()) return;
        for (FbxLayerElementTexture* e : elements) {
            if (e->GetReferenceMode() != FbxLayerElement::eIndexToDirect) continue;
            auto& direct = e->GetDirectArray();
            for (int i = 0; i < e->GetIndexArray().GetCount(); i++)
                for (int v = e->GetIndexArray().GetAt(i); direct.GetCount() <= v;) {
                    const size_t p = (size_t)direct.GetCount();
                    direct.Add(p < mTextureList.size() ? mTextureList[p] : mTextureList[0]);
                }
        }
    }

    // A negative id is a polygon without a texture, and so is an id of no
    // texture (repaired silently, as the layout does).
    void DropDanglingTextureIds(FbxMesh& mesh) {
        FbxLayerElementTexture* e = mesh.GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse);
        if (!e) return;
        const int textures = e->GetDirectArray().GetCount();
        for (int i = 0; i < e->GetIndexArray().GetCount(); i++) {
            const int id = e->GetIndexArray().GetAt(i);
            if (id < 0 || id >= textures) e->GetIndexArray().SetAt(i, -1);
        }
    }

    bool ReadMeshVertices(FbxMesh& mesh) {
        if (const int bad = ReadControlPoints(mesh))
            status->SetCode(FbxStatus::eFailure, "Mesh '%s': %d coordinates are not finite numbers: they are read as 0",
                            mesh.GetName(), bad);
        return true;
    }

    // The polygons, each in its group: groups of another count than the
    // polygons' leave every polygon in group 0. An index of no control point
    // ends the field there: the polygons before it stay.
    bool ReadMeshPolygonVertexIndex(FbxMesh& mesh) {
        std::vector<int> values;
        ReadInts("PolygonVertexIndex", values);
        // A field is read once: the groups are kept for their element.
        mPolygonGroups.clear();
        ReadInts("PolygonGroup", mPolygonGroups);
        const size_t polygons = (size_t)std::count_if(values.begin(), values.end(), [](int v) { return v < 0; }) +
                                (!values.empty() && values.back() >= 0);
        std::vector<int> groups = mPolygonGroups;
        if (groups.size() != polygons) groups.assign(polygons, 0);
        const int points = mesh.GetControlPointsCount();
        size_t polygon = 0;
        bool open = false;
        for (int v : values) {
            const int index = v < 0 ? ~v : v;
            if (index >= points) {
                if (open) mesh.EndPolygon();
                status->SetCode(FbxStatus::eIndexOutOfRange,
                                "Bad value in array (PolygonVertexIndex) would cause an out of bounds access");
                return false;
            }
            if (!open) mesh.BeginPolygon(-1, -1, groups[polygon]);
            open = true;
            mesh.AddPolygon(index);
            if (v < 0) {
                mesh.EndPolygon();
                open = false;
                polygon++;
            }
        }
        if (open) mesh.EndPolygon();
        return true;
    }

    // Groups that fit the polygons are kept in a polygon-group element of
    // layer 0 too (the polygons took their numbers when they were built).
    void ReadMeshPolygonGroups(FbxMesh& mesh) {
        const int polygons = mesh.GetPolygonCount();
        if (polygons == 0 || (int)mPolygonGroups.size() != polygons) return;
        FbxLayer* layer = mesh.GetLayer(0);
        FbxLayerElementPolygonGroup* e = layer->GetPolygonGroups();
        if (!e) {
            e = FbxLayerElementPolygonGroup::Create(&mesh, "");
            layer->SetPolygonGroups(e);
        }
        e->SetReferenceMode(FbxLayerElement::eIndex);
        e->SetMappingMode(FbxLayerElement::eByPolygon);
        e->GetIndexArray().Clear();
        for (int p = 0; p < polygons; p++) e->GetIndexArray().Add(mesh.GetPolygonGroup(p));
    }

    // The objects that hang off the geometry, in place: materials, textures
    // (given back), skin links and shapes; the import settings may leave
    // any of them out.
    bool ReadGeometryParts(FbxGeometry& mesh) {
        return owner->ReadGeometryMaterials(mesh) && owner->ReadGeometryTextures(mesh) && ReadLinks(mesh) &&
               ReadShapes(mesh);
    }

    // A NURBS's or patch's parts and layers; its layer 0 then shows one
    // material and one texture for all of it.
    bool ReadSurfaceParts(FbxGeometry& geometry) {
        if (!ReadGeometryParts(geometry)) return false;
        (void)ReadGeometryLayers(geometry);
        geometry.CreateLayer();
        FbxLayer* layer = geometry.GetLayer(0);
        if (FbxLayerElementMaterial* e = layer->GetMaterials()) e->SetMappingMode(FbxLayerElement::eAllSame);
        if (FbxLayerElementTexture* e = layer->GetTextures(FbxLayerElement::eTextureDiffuse))
            e->SetMappingMode(FbxLayerElement::eAllSame);
        return true;
    }

    // The "Link" blocks: one skin for the geometry, a cluster per link.
    bool ReadLinks(FbxGeometry& mesh) {
        if (!Flag("Link")) return true;
        FbxSkin* skin = nullptr;
        return EachBlock("Link", [&](const std::string& value) { return ReadLink(mesh, skin, value); });
    }

    // The "Shape" blocks: their faults are said and the geometry reads on.
    bool ReadShapes(FbxGeometry& geometry) {
        return !Flag("Shape") || FbxReadFbx5Shapes(*io, *scene, geometry, Flag("LayerElementNormal"),
                                                   [&](FbxStatus::EStatusCode code, const char* message) {
                                                       status->SetCode(code, "%s", message);
                                                   });
    }

    // Each "GeometryLayer" block with texture information is a further
    // layer: its diffuse textures (ids counting in the model's "Texture"
    // blocks) and their UVs. Without such blocks the model's textures are
    // the diffuse textures of layer 0.
    bool ReadGeometryLayers(FbxGeometry& mesh) {
        bool ok = true;
        const bool found = io->FieldCount("GeometryLayer") > 0;
        EachBlock("GeometryLayer", [&](const std::string&) {
            if (!io->FieldReadBegin("LayerTextureInfo")) return true;
            if (io->FieldReadBlockBegin()) {
                ok = ReadLayerTextureInfo(mesh, *mesh.GetLayer(mesh.CreateLayer()), mTextureList) && ok;
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
            return true;
        });
        if (found) return ok;
        if (mTextureList.empty() || !FbxCast<FbxMesh>(&mesh)) return true;
        if (mesh.GetLayerCount() == 0) mesh.CreateLayer();
        FbxLayer* layer = mesh.GetLayer(0);
        FbxLayerElementTexture* e = layer->GetTextures(FbxLayerElement::eTextureDiffuse);
        if (!e) {
            e = FbxLayerElementTexture::Create(&mesh, "");
            e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            e->SetMappingMode(FbxLayerElement::eAllSame);
            layer->SetTextures(FbxLayerElement::eTextureDiffuse, e);
        }
        for (FbxFileTexture* t : mTextureList) e->GetDirectArray().Add(t);
        return true;
    }

    // One layer's "LayerTextureInfo": its diffuse texture element (the
    // layer's own, else a new one) maps no texture, one for all ("TextureMode"
    // 2) or one per polygon (6, meshes only); its direct array holds the
    // textures the ids name, each once, in the order first named, and its
    // index array their places there. Then its UVs ("UVMode" 3 and 4 by
    // control point, 7 and 8 by polygon vertex on meshes; 4 and 8 indexed).
    // False for a mode not listed and for an index out of range (read as 0);
    // the layer keeps what was built, without a word.
    bool ReadLayerTextureInfo(FbxGeometry& geometry, FbxLayer& layer, const std::vector<FbxFileTexture*>& textures) {
        FbxMesh* mesh = FbxCast<FbxMesh>(&geometry);
        FbxLayerElementTexture* e = layer.GetTextures(FbxLayerElement::eTextureDiffuse);
        if (!e) {
            e = FbxLayerElementTexture::Create(&geometry, "");
            layer.SetTextures(FbxLayerElement::eTextureDiffuse, e);
        }
        e->SetMappingMode(FbxLayerElement::eNone);
        e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        bool ok = true;
        const int mode = io->FieldReadI("TextureMode", 0);
        if (mode == 2)
            e->SetMappingMode(FbxLayerElement::eAllSame);
        else if (mode == 6 && mesh)
            e->SetMappingMode(FbxLayerElement::eByPolygon);
        else if (mode != 0)
            ok = false;
        e->SetBlendMode((FbxLayerElementTexture::EBlendMode)io->FieldReadI("TextureBlendMode", 2));
        if (mode == 6 && mesh) {
            const int polygons = mesh->GetPolygonCount();
            std::map<int, int> places;
            if (polygons > 0 && io->FieldReadBegin("TextureId")) {
                for (int i = 0; i < polygons; i++) {
                    const int id = io->FieldValueCount() > i ? io->FieldReadI() : 0;
                    // An id naming no texture of the list leaves the polygon
                    // without one.
                    if (id < 0 || id >= (int)textures.size()) {
                        e->GetIndexArray().Add(-1);
                        continue;
                    }
                    auto [at, fresh] = places.emplace(id, e->GetDirectArray().GetCount());
                    if (fresh) e->GetDirectArray().Add(textures[(size_t)id]);
                    e->GetIndexArray().Add(at->second);
                }
                io->FieldReadEnd();
            }
        } else {
            const int id = io->FieldReadI("TextureId", 0);
            if (id >= 0 && id < (int)textures.size()) {
                e->GetIndexArray().Add(e->GetDirectArray().GetCount());
                e->GetDirectArray().Add(textures[(size_t)id]);
            }
        }
        const int uv_mode = io->FieldReadI("UVMode", 0);
        if (uv_mode == 0) return ok;
        FbxLayerElementUV* uv = FbxLayerElementUV::Create(&geometry, "");
        layer.SetUVs(uv, FbxLayerElement::eTextureDiffuse);
        uv->SetMappingMode(FbxLayerElement::eNone);
        uv->SetReferenceMode(FbxLayerElement::eDirect);
        const bool by_point = uv_mode == 3 || uv_mode == 4, by_corner = uv_mode == 7 || uv_mode == 8;
        if (!by_point && !by_corner) return false;
        if (by_corner && !mesh) return false;
        const bool indexed = uv_mode == 4 || uv_mode == 8;
        uv->SetMappingMode(by_point ? FbxLayerElement::eByControlPoint : FbxLayerElement::eByPolygonVertex);
        uv->SetReferenceMode(indexed ? FbxLayerElement::eIndexToDirect : FbxLayerElement::eDirect);
        const int pairs = io->FieldReadI("UVCount", 0);
        if (pairs > 0 && io->FieldReadBegin("UV")) {
            for (int i = 0; i < pairs && 2 * i + 1 < io->FieldValueCount(); i++) {
                const double u = io->FieldReadD();
                uv->GetDirectArray().Add(FbxVector2(u, io->FieldReadD()));
            }
            io->FieldReadEnd();
        }
        if (!indexed) return ok;
        const int count = by_point ? geometry.GetControlPointsCount() : mesh->GetPolygonVertexCount();
        if (count <= 0 || !io->FieldReadBegin("UVId")) return ok;
        for (int i = 0; i < count && i < io->FieldValueCount(); i++) {
            const int k = io->FieldReadI();
            const bool inside = k >= 0 && k < uv->GetDirectArray().GetCount();
            ok = inside && ok;
            uv->GetIndexArray().Add(inside ? k : 0);
        }
        io->FieldReadEnd();
        return ok;
    }

    // The settings may leave the normals out. One normal per control point, else one per polygon vertex (no
    // normals: a zero one per point). A count that fits neither is kept
    // with zero normals for the corners it lacks, so that every corner
    // finds one.
    bool ReadMeshNormals(FbxMesh& mesh) {
        std::vector<double> values;
        if (!Flag("LayerElementNormal") || !ReadDoubles("Normals", values)) return true;
        const int n = (int)(values.size() / 3);
        mesh.InitNormals(n);
        FbxLayerElementNormal* e = mesh.GetLayer(0)->GetNormals();
        e->GetIndexArray().Clear();
        FbxLayerElementArrayTemplate<FbxVector4>& items = e->GetDirectArray();
        for (int i = 0; i < n; i++) items.SetAt(i, FbxVector4(values[i * 3], values[i * 3 + 1], values[i * 3 + 2], 0));
        if (e->GetMappingMode() == FbxLayerElement::eByPolygonVertex && n < mesh.GetPolygonVertexCount())
            items.Resize(mesh.GetPolygonVertexCount());
        return true;
    }

    // How the materials (and, with textures, the diffuse textures) of layer
    // 0 are mapped; a text of no known mapping leaves the element as it is.
    void ReadMeshMaterialAssignation(FbxMesh& mesh) {
        const std::string assignation = ReadString("MaterialAssignation", "");
        if (assignation == "ByVertice")
            mesh.InitMaterialIndices(FbxLayerElement::eByControlPoint);
        else if (assignation == "ByPolygon")
            mesh.InitMaterialIndices(FbxLayerElement::eByPolygon);
        else if (assignation == "AllSame")
            mesh.InitMaterialIndices(FbxLayerElement::eAllSame);
        if (mTextureList.empty()) return;
        const bool by_polygon = ReadString("TextureMode", "") == "ByPolygon";
        mesh.InitTextureIndices(by_polygon ? FbxLayerElement::eByPolygon : FbxLayerElement::eAllSame);
    }

    // The material of each point, polygon or of all, counting in the
    // model's "Material" blocks, as the file gives them. An element with no
    // material to point at leaves layer 0.
    bool ReadMeshMaterials(FbxNode& node, FbxMesh& mesh) {
        if (!io->FieldReadBegin("Materials")) return true;
        FbxLayer* layer = mesh.GetLayer(0);
        FbxLayerElementMaterial* e = layer->GetMaterials();
        if (!e) {
            e = FbxLayerElementMaterial::Create(&mesh, "");
            layer->SetMaterials(e);
        }
        const FbxLayerElement::EReferenceMode reference = e->GetReferenceMode();
        if (reference == FbxLayerElement::eIndex || reference == FbxLayerElement::eIndexToDirect) {
            const int n = io->FieldValueCount();
            e->GetIndexArray().Resize(n);
            for (int i = 0; i < n; i++) e->GetIndexArray().SetAt(i, io->FieldReadI());
        }
        // The materials of this layout hang off the node.
        if (reference == FbxLayerElement::eIndexToDirect && node.GetSrcObjectCount<FbxSurfaceMaterial>() == 0) {
            layer->SetMaterials(nullptr);
            e->Release();
        }
        io->FieldReadEnd();
        return true;
    }

    // The texture of each polygon (or of all) among layer 0's diffuse
    // textures; without ids, the last of them.
    bool ReadMeshTextureIndices(FbxMesh& mesh) {
        std::vector<int> ids;
        const bool listed = ReadInts("TextureId", ids);
        FbxLayer* layer = mesh.GetLayer(0);
        FbxLayerElementTexture* e = layer->GetTextures(FbxLayerElement::eTextureDiffuse);
        if (listed) {
            if (!e) {
                e = FbxLayerElementTexture::Create(&mesh, "");
                layer->SetTextures(FbxLayerElement::eTextureDiffuse, e);
            }
            e->GetIndexArray().Clear();
            for (int id : ids) e->GetIndexArray().Add(id);
        } else if (e) {
            const int k = mesh.GetLayerTextureCount(0, FbxLayerElement::eTextureDiffuse);
            if (k >= 1) e->GetIndexArray().Add(k - 1);
        }
        return true;
    }

    // "GeometryUVInfo" (or the model block itself in older files): the
    // diffuse UVs of layer 0.
    bool ReadUVs(FbxMesh& mesh) {
        const bool block = io->FieldReadBegin("GeometryUVInfo");
        if (block && !io->FieldReadBlockBegin()) {
            io->FieldReadEnd();
            return true;
        }
        bool ok = true;
        // UVs are kept even where the model lost its textures: they belong
        // to the geometry.
        if (!mTextureList.empty() || io->FieldCount("TextureUV") > 0 || io->FieldCount("TexturePUV") > 0) {
            ReadMeshTextureMappingMode(mesh);
            ReadMeshTextureUV(mesh);
            ok = ReadMeshTextureVertexIndex(mesh);
        }
        if (block) {
            io->FieldReadBlockEnd();
            io->FieldReadEnd();
        }
        return ok;
    }

    // The UV mapping: "MappingInformationType", else (no such text at all)
    // the older "UVType" and "TextureType" pair.
    void ReadMeshTextureMappingMode(FbxMesh& mesh) {
        FbxLayerElement::EMappingMode mode;
        if (io->FieldCount("MappingInformationType") > 0) {
            // The names later files give the same mappings ("ByVertex",
            // "ByPolygonVertex") are read as those mappings: as all same,
            // the UVs of every polygon vertex would be lost.
            const std::string mapping = ReadString("MappingInformationType", "");
            mode = mapping == "ByVertice" || mapping == "ByVertex"          ? FbxLayerElement::eByControlPoint
                   : mapping == "ByPolygon" || mapping == "ByPolygonVertex" ? FbxLayerElement::eByPolygonVertex
                                                                            : FbxLayerElement::eAllSame;
        } else {
            const int uv_type = io->FieldReadI("UVType", 0);
            const std::string texture_type = ReadString("TextureType", "");
            mode = uv_type == 1                               ? FbxLayerElement::eByPolygonVertex
                   : uv_type == 2 || texture_type == "ByFace" ? FbxLayerElement::eByPolygon
                                                              : FbxLayerElement::eByPolygonVertex;
        }
        // A by-polygon mode has no UV mapping of its own: none.
        mesh.InitTextureUVIndices(mode);
    }

    FbxLayerElementUV* LayerUV(FbxMesh& mesh) { return mesh.GetLayer(0)->GetUVs(FbxLayerElement::eTextureDiffuse); }

    // The UVs: one per point, or as many as the field holds per polygon
    // vertex; values past the end of the field are 0.
    void ReadMeshTextureUV(FbxMesh& mesh) {
        std::vector<double> values;
        if (!ReadDoubles("TextureUV", values) && !ReadDoubles("TexturePUV", values)) return;
        FbxLayerElementUV* e = LayerUV(mesh);
        if (!e) return;
        const bool by_corner = e->GetMappingMode() == FbxLayerElement::eByPolygonVertex;
        const int n = by_corner ? (int)(values.size() / 2) : mesh.GetControlPointsCount();
        values.resize((size_t)n * 2, 0.0);
        mesh.InitTextureUV(n);
        for (int i = 0; i < n; i++) e->GetDirectArray().SetAt(i, FbxVector2(values[i * 2], values[i * 2 + 1]));
    }

    // Which UV each polygon vertex takes (UVs in order without a list).
    bool ReadMeshTextureVertexIndex(FbxMesh& mesh) {
        FbxLayerElementUV* e = LayerUV(mesh);
        if (!e || e->GetMappingMode() != FbxLayerElement::eByPolygonVertex) return true;
        std::vector<int> indices;
        if (!ReadInts("TextureVertexIndex", indices) || indices.empty()) ReadInts("TextureUVVerticeIndex", indices);
        const int count = e->GetDirectArray().GetCount();
        if (indices.empty())
            for (int i = 0; i < count; i++) indices.push_back(i);
        e->GetIndexArray().Clear();
        // Without UVs no index finds one: the element stays empty.
        if (count == 0) return true;
        // Indices are what corners are looked up by: each must find a UV,
        // and every corner needs one. The layout repairs silently: an index
        // of no UV takes the first, a corner without one too.
        for (int i : indices) e->GetIndexArray().Add(i >= 0 && i < count ? i : 0);
        while (e->GetIndexArray().GetCount() < mesh.GetPolygonVertexCount()) e->GetIndexArray().Add(0);
        return true;
    }

    // "VertexColorInfo": layer 0's colours, by control point or by polygon
    // vertex, indexed when the block lists indices. Colours that do not fit
    // the mapping, or indices of no colour, are emptied (false); the
    // element stays.
    bool ReadMeshVertexColors(FbxMesh& mesh) {
        if (io->FieldCount("VertexColorInfo") == 0) return true;
        FbxLayer* layer = mesh.GetLayer(0);
        FbxLayerElementVertexColor* e = layer->GetVertexColors();
        if (!e) {
            e = FbxLayerElementVertexColor::Create(&mesh, "");
            layer->SetVertexColors(e);
        }
        std::string mapping;
        if (io->FieldReadBegin("VertexColorInfo")) {
            if (io->FieldReadBlockBegin()) {
                (void)io->FieldReadI("Version", 0);
                mapping = ReadString("MappingInformationType", "");
                e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
                std::vector<double> colors;
                if (ReadDoubles("Colors", colors)) {
                    const int n = (int)(colors.size() / 4);
                    e->GetDirectArray().Resize(n);
                    for (int i = 0; i < n; i++)
                        e->GetDirectArray().SetAt(i, FbxColor(colors[(size_t)i * 4], colors[(size_t)i * 4 + 1],
                                                              colors[(size_t)i * 4 + 2], colors[(size_t)i * 4 + 3]));
                }
                std::vector<int> indices;
                if (ReadInts("ColorIndex", indices)) {
                    e->GetIndexArray().Resize((int)indices.size());
                    for (size_t i = 0; i < indices.size(); i++) e->GetIndexArray().SetAt((int)i, indices[i]);
                }
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
        const int direct = e->GetDirectArray().GetCount(), indexed = e->GetIndexArray().GetCount();
        auto drop = [&]() {
            e->GetDirectArray().Clear();
            e->GetIndexArray().Clear();
            return false;
        };
        if (direct == 0) return drop();
        e->SetReferenceMode(indexed > 0 ? FbxLayerElement::eIndexToDirect : FbxLayerElement::eDirect);
        int expected = 0;
        if (mapping == "ByVertice") {
            e->SetMappingMode(FbxLayerElement::eByControlPoint);
            expected = mesh.GetControlPointsCount();
        } else if (mapping == "ByPolygonVertex") {
            e->SetMappingMode(FbxLayerElement::eByPolygonVertex);
            expected = mesh.GetPolygonVertexCount();
        } else {
            return drop();
        }
        if ((indexed > 0 ? indexed : direct) != expected) return drop();
        for (int i = 0; i < indexed; i++)
            if (e->GetIndexArray().GetAt(i) < 0 || e->GetIndexArray().GetAt(i) >= direct) return drop();
        return true;
    }

    // The clips of the "Media" section by name: the first clip of a name
    // counts, and only clips of type "Clip" that end with a file name.
    void ReadMedia() {
        EachBlock("Media", [&](const std::string&) {
            return EachBlock("Video", [&](const std::string&) {
                return EachBlock("Video", [&](const std::string& value) {
                    const std::string name = StripPrefix(value);
                    if (name.empty() || media.count(name) || ReadString("Type", "") != "Clip") return true;
                    FbxString file, relative;
                    owner->ReadClipFileName(file, relative);
                    if (!file.IsEmpty()) media[name] = {file.Buffer(), relative.Buffer()};
                    return true;
                });
            });
        });
        Rewind();
    }

    // How a texture is placed, blended, wrapped and used.
    void ReadTextureSettings(FbxFileTexture& t) {
        std::vector<double> v;
        auto pair = [&](const char* field, FbxDouble3 value) {
            if (ReadDoubles(field, v) && v.size() >= 2) value = FbxDouble3(v[0], v[1], value[2]);
            return value;
        };
        t.Translation.Set(pair("Translation", t.Translation.Get()));
        t.Scaling.Set(pair("Scaling", t.Scaling.Get()));
        if (ReadDoubles("ModelUVTranslation", v) && v.size() >= 2) t.SetUVTranslation(FbxVector2(v[0], v[1]));
        if (ReadDoubles("ModelUVScaling", v) && v.size() >= 2) t.SetUVScaling(FbxVector2(v[0], v[1]));
        FieldToProperty(&t, "Rotation", "Rotation");
        // An alpha outside 0 to 1 is taken at the nearer end.
        if (io->FieldCount("TextureAlpha"))
            t.SetDefaultAlpha(std::clamp(io->FieldReadD("TextureAlpha", 1.0), 0.0, 1.0));
        t.SetAlphaSource(
            (FbxTexture::EAlphaSource)FbxTextureAlphaSourceOfName(ReadString("Texture_Alpha_Source", "None").c_str()));
        std::vector<int> crop;
        if (ReadInts("Cropping", crop) && crop.size() >= 4) t.SetCropping(crop[0], crop[1], crop[2], crop[3]);
        t.SetMappingType(
            (FbxTexture::EMappingType)FbxTextureMappingTypeOfName(ReadString("Texture_Mapping_Type", "").c_str()));
        t.SetPlanarMappingNormal((FbxTexture::EPlanarMappingNormal)FbxTexturePlanarNormalOfName(
            ReadString("Texture_Planar_Mapping_Normal", "X").c_str()));
        t.SetSwapUV(io->FieldReadI("SwapUV", 0) != 0);
        t.SetMaterialUse((FbxFileTexture::EMaterialUse)io->FieldReadI("MaterialMode", 0));
        t.SetTextureUse((FbxTexture::ETextureUse)FbxTextureUseOfName(ReadString("TextureUse", "Standard").c_str()));
        t.WrapModeU.Set(io->FieldReadI("WrapU", 0));
        t.WrapModeV.Set(io->FieldReadI("WrapV", 0));
        t.CurrentTextureBlendMode.Set(io->FieldReadI("BlendMode", 0));
    }

    // A texture whose media name is a clip of the "Media" section shows the
    // clip's file, and names it from the FBX file's folder too. When that
    // file is gone (and no callback takes embedded files), the relative
    // name finds it beside the FBX file.
    void PointAtClip(FbxFileTexture& t) {
        auto clip = media.find(t.GetMediaName());
        if (clip == media.end()) return;
        const std::string& file = clip->second.first;
        t.SetFileName(file.c_str());
        if (!*t.GetRelativeFileName()) {
            const FbxString folder = *io->GetFilename() ? FbxPathUtils::GetFolderName(io->GetFilename()) : FbxString();
            t.SetRelativeFileName(folder.IsEmpty() ? FbxString(file.c_str())
                                                   : FbxPathUtils::MakeRelative(folder, file.c_str()));
        }
        const FbxIOSettings* options = Options();
        const bool extract =
            !options || options->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData", true);
        if (!extract || io->HasEmbeddedFileCallback() || FbxFileUtils::Exist(file.c_str())) return;
        const FbxString beside = io->ResolveFilePath(t.GetRelativeFileName());
        std::error_code ec;
        if (!beside.IsEmpty() && std::filesystem::is_regular_file(beside.Buffer(), ec)) t.SetFileName(beside);
    }

    // --- after the models --------------------------------------------------------

    FbxNode* NodeNamed(const std::string& name) { return (FbxNode*)mNodeSet.Find(name.c_str()); }

    // "Camera Switcher" is the node of the scene's camera switcher (none
    // without one); any other name a node of the models.
    FbxNode* AnimatedNodeNamed(const std::string& name) {
        if (name == "Camera Switcher") {
            FbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings().GetCameraSwitcher();
            return switcher ? switcher->GetNode() : nullptr;
        }
        return NodeNamed(name);
    }

    // Each camera read since the last pass takes the file of the media its
    // background names.
    void ReadCameraBackgrounds() {
        for (int i = 0; i < mCameraBackgroundSet.GetCount(); i++) {
            const char* name = nullptr;
            auto* camera = (FbxCamera*)mCameraBackgroundSet.GetFromIndex(i, &name);
            auto file = media.find(name);
            if (file != media.end()) camera->SetBackgroundFileName(file->second.first.c_str());
        }
        mCameraBackgroundSet.Clear();
    }

    // A light whose file names a clip of the "Media" section shows the
    // clip's file.
    void PointLightsAtTheirClips() {
        for (int i = 0; i < scene->GetSrcObjectCount<FbxLight>(); i++) {
            FbxLight* light = scene->GetSrcObject<FbxLight>(i);
            auto file = media.find(light->FileName.Get().Buffer());
            if (file != media.end()) light->FileName.Set(FbxString(file->second.first.c_str()));
        }
    }

    // The name sets of one read.
    void ClearNameSets() {
        mNodeSet.Clear();
        mLookAtSet.Clear();
        mUpVectorSet.Clear();
        mCameraBackgroundSet.Clear();
    }

    bool ReadTakes() {
        if (!io->FieldReadBegin("Takes")) return true;
        bool ok = true;
        if (io->FieldReadBlockBegin()) {
            io->SetCurrentSectionVersion(io->FieldReadI("Version", 0));
            // Only the takes of the list the caller was handed, and of those
            // the ones still selected, are read; a take that fails fails the
            // takes, and the others are read all the same.
            EachBlock("Take", [&](const std::string& name) {
                FbxTakeInfo* listed = name.empty() ? nullptr : FbxFindListedTake(*take_list, name.c_str());
                if (listed && listed->mSelect && !ReadTake(name, *listed)) ok = false;
                return true;
            });
            io->SetCurrentSectionVersion(0);
            io->FieldReadBlockEnd();
        }
        io->FieldReadEnd();
        // The current take of the options, when read, is the scene's active one.
        const FbxIOSettings* options = Options();
        const FbxString chosen =
            options ? options->GetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "").c_str() : "";
        if (!chosen.IsEmpty() && scene->GetTakeInfo(chosen)) {
            FbxProperty active = scene->FindProperty("ActiveAnimStackName");
            if (!active.IsValid()) active = FbxProperty::Create(scene, FbxStringDT(), "ActiveAnimStackName");
            active.Set(chosen);
        }
        return ok;
    }

    // One take of the list: its stack and layer, then its content, from its
    // take file when it has one. Records of objects that are not in the
    // scene, and channels refused on the way, do not fail it.
    bool ReadTake(const std::string& name, const FbxTakeInfo& listed) {
        // A fault of the file found before the take outlasts what the take
        // leaves in the status.
        const FbxStatus before = *status;
        const bool ok = ReadTakeContent(name, listed);
        if (before.GetCode() == FbxStatus::eInvalidFile) *status = before;
        return ok;
    }

    bool ReadTakeContent(const std::string& name, const FbxTakeInfo& listed) {
        FbxAnimStack* stack = FbxAnimStack::Create(scene, name.c_str());
        if (!stack) return false;
        // The stack takes its description and spans from the take as the
        // caller left it.
        stack->Reset(&listed);
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Layer0");
        stack->Add(layer);
        // A take kept in a take file is read from it; one whose file
        // is missing from the take's block.
        const FbxTakeFileScope take_file(io);
        if (take_file.Refused()) {
            *status = take_file.OpenStatus();
            return false;
        }
        ReadTakeThumbnail();
        const FbxTakeTimeWarps warps(*io, scene, name.c_str());
        EachBlock("Model", [&](const std::string& model) {
            FbxNode* node = AnimatedNodeNamed(StripPrefix(model));
            if (!node) return true;
            ReadTakeChannels(*node, *layer);
            if (FbxGeometry* geometry = node->GetGeometry()) geometry->ConvertLegacyShapeAnimation(layer);
            return true;
        });
        // Generic nodes, file textures, materials and constraints go
        // by name; the first two kinds have no layers to merge.
        const struct {
            const char* field;
            FbxClassId id;
            bool merge;
        } kinds[] = {{"GenericNode", FbxGenericNode::ClassId, false},
                     {"Texture", FbxFileTexture::ClassId, true},
                     {"Material", FbxSurfaceMaterial::ClassId, true},
                     {"Constraint", FbxConstraint::ClassId, false}};
        for (const auto& kind : kinds)
            EachBlock(kind.field, [&](const std::string& value) {
                if (FbxObject* object = ObjectNamed(kind.id, StripPrefix(value)))
                    ReadObjectChannels(*object, *layer, kind.merge);
                return true;
            });
        // The document learns the take once its content was read; the import
        // offset then moves the recorded span along with the keys.
        FbxRecordReadTake(*scene, *stack, &listed);
        return ApplyTakeImportOffset(*scene, listed);
    }

    // Moves the take's animation so that it starts at the take's import
    // offset (or by the offset itself, as the take says).
    static bool ApplyTakeImportOffset(FbxScene& target, const FbxTakeInfo& take) {
        FbxApplyTakeImportOffset(target, take);
        return true;
    }

    // The first object of the class with that name.
    FbxObject* ObjectNamed(const FbxClassId& id, const std::string& name) {
        for (int i = 0; i < scene->GetSrcObjectCount(FbxCriteria::ObjectType(id)); i++)
            if (name == scene->GetSrcObject(FbxCriteria::ObjectType(id), i)->GetName())
                return scene->GetSrcObject(FbxCriteria::ObjectType(id), i);
        return nullptr;
    }

    bool ReadObjectChannels(FbxObject& object, FbxAnimLayer& layer, bool may_merge) {
        const FbxIOSettings* options = Options();
        const bool merge = may_merge && options &&
                           options->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp", false);
        return FbxReadObjectTakeChannels(
            *io, *scene, object, layer, [&](const char* message) { return Check(false, message); }, merge, nullptr,
            true);
    }

    // A take's thumbnail stands for the scene's where the scene has none.
    void ReadTakeThumbnail() {
        FbxDocumentInfo* info = scene->GetDocumentInfo();
        if (!info || info->GetSceneThumbnail() || !io->FieldCount("Thumbnail")) return;
        info->SetSceneThumbnail(FbxReadThumbnailRecord(*io, *scene, nullptr));
    }

    bool ReadTakeChannels(FbxNode& node, FbxAnimLayer& layer) {
        const FbxIOSettings* options = Options();
        const bool merge =
            options && options->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp", false);
        return FbxReadTakeModelChannels(
            *io, *scene, node, layer, [&](const char* message) { return Check(false, message); }, merge, nullptr, true);
    }

    // A pose's entries ("NbPoseNodes" of "PoseNode"): the node by name and
    // its matrix (the identity when absent); rest poses say whether a matrix
    // is local, bind poses hold global ones only. Entries of no node are
    // dropped.
    void ReadPose(FbxPose& pose) {
        const int count = io->FieldReadI("NbPoseNodes", 0);
        for (int i = 0; i < count && io->FieldReadBegin("PoseNode"); i++) {
            if (io->FieldReadBlockBegin()) {
                FbxNode* node = NodeNamed(StripPrefix(ReadString("Node", "")));
                FbxAMatrix m;
                ReadMatrix("Matrix", m);
                const bool local = !pose.IsBindPose() && io->FieldReadI("Local", 0) != 0;
                if (node) pose.Add(node, m, local, true);
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
    }

    // The scene information the read options found, in a scene of its own.
    FbxScene* info_scene = nullptr;
    bool has_scene_info = false;

    void ReadGlobalSettings() {
        FbxReaderFbx5::ReadGlobalLightSettings(*io, *scene);
        ReadGlobalCameraAndTimeSettings();
    }

    // A camera name as the old layout stores it ("Model::" and a producer
    // camera's name) becomes the bare name; any other name stays as it is.
    // The bottom view is not one the layout names so.
    static std::string ConvertCameraName(const std::string& name) {
        static const char* const kNames[] = {"Producer Perspective", "Producer Top",  "Producer Front", "Producer Back",
                                             "Producer Right",       "Producer Left", "Camera Switcher"};
        for (const char* known : kNames)
            if (name == std::string("Model::") + known) return known;
        return name;
    }

    // "RendererSetting": the default camera (its name without a class
    // prefix) and viewing mode.
    void ReadGlobalCameraSettings() {
        FbxGlobalCameraSettings& cameras = scene->GetGlobalCameraSettings();
        EachBlock("RendererSetting", [&](const std::string&) {
            const std::string camera = ConvertCameraName(StripPrefix(ReadString("DefaultCamera", "")));
            if (!camera.empty()) {
                scene->GetGlobalSettings().DefaultCamera.Set(FbxString(camera.c_str()));
                cameras.SetDefaultCamera(camera.c_str());
            }
            cameras.SetDefaultViewingMode(io->FieldReadI("DefaultViewingMode", cameras.GetDefaultViewingMode()));
            return true;
        });
    }

    // The producer cameras from their defaults, the renderer settings, then
    // "Settings": the views of the producer cameras and the time settings.
    void ReadGlobalCameraAndTimeSettings() {
        FbxGlobalCameraSettings& cameras = scene->GetGlobalCameraSettings();
        cameras.RestoreDefaultSettings();
        ReadGlobalCameraSettings();
        EachBlock("Settings", [&](const std::string&) {
            const bool ok = EachBlock("Camera", [&](const std::string& value) {
                const std::string name = ConvertCameraName(StripPrefix(value));
                for (int p = 0; p < FbxGlobalCameraSettings::eProducerCount; p++) {
                    const auto which = (FbxGlobalCameraSettings::EProducer)p;
                    FbxCamera* camera = cameras.GetCameraProducer(which);
                    if (camera && name == FbxGlobalCameraSettings::ProducerName(which)) ReadCamera(*camera);
                }
                return true;
            });
            FbxReadTimeSettings(*io, scene->GetGlobalSettings(), false);
            return ok;
        });
    }

    bool embedded = false;
    void Rewind() {
        if (FbxIOBlock* top = io->GetTopBlock(); top && !embedded) top->Rewind();
    }

    // What the importer may show before the read: the counts of models,
    // devices, characters, actors, constraints and media clips, and whether
    // the file is a template (a model named "~fbxexport~").
    void ScanReadOptions() {
        FbxIOSettings* options = settings ? settings : importer ? importer->GetIOSettings() : nullptr;
        if (!options || !io) return;
        const int models = io->FieldCount("Model");
        bool is_template = false;
        for (int i = 0; !is_template && i < models && io->FieldReadBegin("Model"); i++) {
            if (io->FieldGetCurrentInstance() && io->FieldGetCurrentInstance()->GetValueCount() > 0) {
                const std::string name = StripPrefix(io->FieldReadC());
                const size_t colon = name.rfind(':');
                is_template =
                    name.compare(colon == std::string::npos ? 0 : colon + 1, std::string::npos, "~fbxexport~") == 0;
            }
            io->FieldReadEnd();
        }
        int constraints = 0, clips = 0;
        EachBlock("Constraints", [&](const std::string&) {
            return EachBlock("Group", [&](const std::string&) {
                constraints += io->FieldCount("Constraint");
                return true;
            });
        });
        EachBlock("Media", [&](const std::string&) {
            return EachBlock("Video", [&](const std::string&) {
                return EachBlock("Video", [&](const std::string&) {
                    clips += ReadString("Type", "") == "Clip";
                    return true;
                });
            });
        });
        const int devices = io->FieldCount("Device");
        const int characters = io->FieldCount("CHARACTER"), actors = io->FieldCount("ACTOR");
        Rewind();
        auto path = [](const char* name) { return std::string("Import|AdvOptGrp|FileFormat|Fbx|") + name; };
        uint8_t salt[16], check[16];
        options->SetBoolProp(path("Password_Enable").c_str(), owner->ReadProtection(salt, check));
        options->SetBoolProp(path("Template").c_str(), is_template);
        options->SetIntProp(path("Model_Count").c_str(), models);
        options->SetIntProp(path("Device_Count").c_str(), devices);
        options->SetIntProp(path("Character_Count").c_str(), characters);
        options->SetIntProp(path("Actor_Count").c_str(), actors);
        options->SetIntProp(path("Constraint_Count").c_str(), constraints);
        options->SetIntProp(path("Media_Count").c_str(), clips);
    }

    // An import option of this format, on unless the settings turn it off.
    bool Flag(const char* name) const {
        const FbxIOSettings* options = Options();
        return !options || options->GetBoolProp((std::string("Import|AdvOptGrp|FileFormat|Fbx|") + name).c_str(), true);
    }

    // Unless relaxed, a scene whose node graph loops is refused; the skins,
    // clusters, shapes and selections it holds are checked and repaired.
    bool CheckScene() {
        if (!Strict()) return true;
        FbxSceneChecker check(scene, status);
        if (!check.Validate(FbxSceneChecker::eSceneGraphCycles, false)) return false;
        check.Validate(FbxSceneChecker::eSkins | FbxSceneChecker::eSkinClusters | FbxSceneChecker::eShapes |
                           FbxSceneChecker::eSelectionNodes,
                       true);
        return true;
    }

    // The textures move onto the materials of the polygons that show them,
    // names made unique by the writer get theirs back, the switcher's
    // animated index comes to count the scene's cameras and older spot
    // cones become the lights' angles. The names come back first: a
    // switcher lists its cameras by their own names, while their records
    // may carry the marks that kept them apart from their nodes'.
    void FixUps() {
        FbxMaterialConverter(manager).ConnectTexturesToMaterials(scene);
        FbxRenamingStrategyFbx().DecodeScene(scene);
        // The cameras a switcher picks from are named as the file names them.
        for (int i = 0; i < scene->GetSrcObjectCount<FbxCameraSwitcher>(); i++) {
            FbxCameraSwitcher* switcher = scene->GetSrcObject<FbxCameraSwitcher>(i);
            std::vector<std::string> names;
            for (int k = 0; k < switcher->GetCameraNameCount(); k++) {
                FbxName name(switcher->GetCameraName(k));
                FbxRenamingStrategyFbx().DecodeName(name);
                names.push_back(name.GetCurrentName());
            }
            switcher->ClearCameraNames();
            for (const std::string& name : names) switcher->AddCameraName(name.c_str());
        }
        FbxReaderFbx5::RemapCameraSwitcherIndices(*scene);
        FbxReaderFbx6::ConvertSpotLightCones(*scene);
        // Characters come to the current version once their takes are
        // read (the inverted rolls' curves turn with them), constraints
        // hold what they constrain the current way, and producer cameras
        // not animated stand where their settings place them.
        for (int i = 0; i < scene->GetCharacterCount(); i++) scene->GetCharacter(i)->UpgradeToCurrentVersion();
        FbxReadConstraintLinksOfOlderFile(*scene);
        FbxPlaceProducerCameraNodes(*scene);
    }

    // Checks are strict unless the reader or the options relax them.
    bool Strict() const {
        const FbxIOSettings* options = Options();
        return strict && !(options && options->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", false));
    }

    // The old layout's read, in the order of its sections' dependencies.
    // The clips of the "Media" section come first, so that each texture
    // knows its file before twin textures are merged (textures of two
    // images with equal settings would otherwise become one).
    bool ReadDocument(FbxScene* target) {
        scene = target;
        ClearNameSets();
        children.clear();
        links.clear();
        media.clear();
        extracted.clear();
        if (Flag("Texture")) ReadMedia();
        ReadSceneCameraSwitcher();
        bool ok = ReadModels();
        AdoptModelCameraSwitcher();
        if (ok) ok = owner->ResolveOldLayoutReferences(*scene->GetRootNode());
        if (ok) ok = owner->ConnectCameraBackgroundTextures(*scene);
        if (ok) {
            ReadCameraBackgrounds();
            owner->MergeDuplicateTextures(*scene);
            owner->MergeDuplicateMaterials(*scene);
            if (Flag("Gobo")) owner->ReadGoboSection(*scene);
            PointLightsAtTheirClips();
            if (Flag("Character")) owner->ReadCharacterSection(*scene);
            owner->ReadSceneGenericPersistence(*scene);
            if (Flag("Global_Settings")) ReadGlobalSettings();
            // The producer cameras of the settings too.
            ReadCameraBackgrounds();
            // Files of this age take the general animation switch, not the
            // format's own.
            const FbxIOSettings* options = Options();
            // The takes are read when the list holds at least one.
            if (take_list && (!options || options->GetBoolProp("Import|IncludeGrp|Animation", true))) ok = ReadTakes();
        }
        // A pose scene is checked and completed with the document it is in.
        if (ok && !embedded) ok = CheckScene();
        if (ok && !embedded) FixUps();
        Rewind();
        scene = nullptr;
        ClearNameSets();
        children.clear();
        links.clear();
        return ok;
    }
};

void FbxReaderFbx5::RemapCameraSwitcherIndices(FbxScene& scene) { FbxRemapCameraSwitcherIndices(scene, true); }

FbxReaderFbx5::FbxReaderFbx5(FbxManager& manager, FbxImporter* importer, int id, FbxStatus& status)
    : FbxReader(manager, id, status), impl_(std::make_unique<FbxReaderFbx5Impl>(manager, importer, status)) {
    impl_->owner = this;
}

FbxReaderFbx5::FbxReaderFbx5(FbxManager& manager, FbxImporter* importer, int id)
    : FbxReader(manager, id), impl_(std::make_unique<FbxReaderFbx5Impl>(manager, importer, GetStatus())) {
    impl_->owner = this;
}

FbxReaderFbx5::~FbxReaderFbx5() {
    if (impl_->io) FileClose();
    if (impl_->info_scene) impl_->info_scene->Destroy();
}

void FbxReaderFbx5::GetVersion(int& major, int& minor, int& revision) {
    const int v = impl_->io ? impl_->version : 0;
    major = v / 1000;
    minor = v % 1000 / 100;
    revision = v % 100;
}

bool FbxReaderFbx5::FileOpen(const char* given) {
    if (impl_->io) FileClose();
    ClearCurrentCameraResolution();
    // The file is known by its absolute path from here on: a file of the
    // newer layout is opened again when it is read, maybe from another
    // working folder.
    std::string absolute;
    if (given && *given) {
        std::error_code ec;
        const std::string folder = std::filesystem::current_path(ec).generic_string();
        absolute = ec ? given : FbxPathUtils::JoinPath(folder.c_str(), given, true).Buffer();
    }
    const char* path = given ? absolute.c_str() : nullptr;
    // A protected file is read from its bytes decrypted with the caller's
    // password.
    const int unprotected =
        path ? FbxUnprotectFile(path, nullptr, 0, impl_->Password(), impl_->decrypted, *status_) : 0;
    if (unprotected < 0) return false;
    if (unprotected > 0) {
        const std::vector<uint8_t>& bytes = impl_->decrypted;
        impl_->io = FbxOpenReaderIO(nullptr, bytes.data(), bytes.size(), status_);
        if (!impl_->io) return false;
        impl_->path = path;
        impl_->memory = bytes.data();
        impl_->memory_size = bytes.size();
        return AfterOpen(FbxSniffFileVersion(bytes.data(), bytes.size()));
    }
    impl_->io = FbxOpenReaderIO(path ? path : "", nullptr, 0, status_, FbxReadCacheSize(impl_->Options()));
    if (!impl_->io) return false;
    impl_->path = path;
    impl_->memory = nullptr;
    return AfterOpen(FbxSniffFileVersionAt(path));
}

bool FbxReaderFbx5::FileOpenMemory(const void* data, size_t size) {
    if (impl_->io) FileClose();
    ClearCurrentCameraResolution();
    // Bytes of a protected file as written (its CRC trailer whole) are
    // decrypted with the caller's password. Without the trailer they are
    // the records already decrypted under the header as written: the
    // password is checked when they are read.
    uint8_t salt[16], check[16];
    const bool sealed = data && FbxReadFileProtection((const uint8_t*)data, size, salt, check) &&
                        FbxCheckCrcTrailer((const uint8_t*)data, size);
    std::vector<uint8_t> plain;
    const int unprotected = sealed ? FbxUnprotectFile(nullptr, data, size, impl_->Password(), plain, *status_) : 0;
    if (unprotected < 0) return false;
    if (unprotected > 0) {
        impl_->decrypted = std::move(plain);
        data = impl_->decrypted.data();
        size = impl_->decrypted.size();
    }
    impl_->io = FbxOpenReaderIO(nullptr, data, size, status_);
    if (!impl_->io) return false;
    impl_->path.clear();
    impl_->memory = data;
    impl_->memory_size = size;
    return AfterOpen(FbxSniffFileVersion(data, size));
}

bool FbxReaderFbx5::AfterOpen(int sniffed_version) {
    int version = impl_->io->GetFileVersionNumber();
    if (version <= 0) version = sniffed_version;
    if (version <= 0) {
        impl_->io.reset();
        status_->SetCode(FbxStatus::eInvalidFile, "File is corrupted %s", "(no FBX header)");
        return false;
    }
    if (version >= 6000) {
        impl_->io.reset();
        status_->SetCode(FbxStatus::eInvalidFileVersion, "FBX file version %d.%d.%d is not an FBX 5 file",
                         version / 1000, version % 1000 / 100, version % 100);
        return false;
    }
    impl_->version = version;
    impl_->io->SetCurrentVersion(version);
    // The takes of this file are still to be listed.
    take_list_.Clear();
    take_list_read_ = false;
    FbxReadFileHeaderInfo(*impl_->io, impl_->header);
    if (impl_->header.mFileVersion <= 0) impl_->header.mFileVersion = version;
    if (impl_->importer) *impl_->importer->GetFileHeaderInfo() = impl_->header;
    // The header's camera resolution, when it names one whole.
    const FbxFileHeaderInfo::RenderResolution& r = impl_->header.mDefaultRenderResolution;
    if (r.mIsOK && r.mResolutionW != 0 && r.mResolutionH != 0 && !r.mResolutionMode.IsEmpty())
        SetCurrentCameraResolution(r.mCameraName.Buffer(), r.mResolutionMode.Buffer(), r.mResolutionW, r.mResolutionH);
    DetectLayout58(true);
    return true;
}

const FbxFileHeaderInfo& FbxReaderFbx5::GetFileHeaderInfo() const { return impl_->header; }

bool FbxReaderFbx5::FileClose() {
    if (!impl_->io) {
        status_->SetCode(FbxStatus::eFailure, "Unknown error");
        return false;
    }
    impl_->io->ProjectClose();
    impl_->io.reset();
    impl_->decrypted.clear();
    impl_->memory = nullptr;
    return true;
}

bool FbxReaderFbx5::IsFileOpen() { return impl_->io != nullptr; }

bool FbxReaderFbx5::GetReadOptions(bool parse_file_as_needed) {
    if (!impl_->io) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    FbxIO& io = *impl_->io;
    if (io.GetCurrentSection() != -1) {
        // The section open is scanned, when that is allowed.
        if (!parse_file_as_needed) return false;
        impl_->ScanReadOptions();
        ReadMainSectionTakesAndSceneInfo();
        return true;
    }
    if (ReadSummarySection()) {
        DetectLayout58(true);
        FbxFillCurrentTakeOption(io, take_list_, impl_->WritableOptions());
        return true;
    }
    if (!parse_file_as_needed || !io.ProjectOpenMainSection()) return false;
    DetectLayout58(false);
    impl_->ScanReadOptions();
    ReadMainSectionTakesAndSceneInfo();
    io.ProjectCloseSection();
    // The next open finds a summary, where the file can take one.
    WriteSummarySection(false);
    return true;
}

bool FbxReaderFbx5::ReadSummarySection() {
    FbxIOSettings* options = impl_->settings   ? impl_->settings
                             : impl_->importer ? impl_->importer->GetIOSettings()
                                               : nullptr;
    FbxIO& io = *impl_->io;
    // The takes section names the takes' layers, which the summary's list
    // keeps.
    if (!take_list_read_) FbxReadTakeInfoList(io, take_list_);
    const bool found = FbxReadSummarySection(io, options, take_list_, [&]() {
        // Scene information already handed out stays valid until the file closes.
        if (impl_->has_scene_info) return;
        if (impl_->info_scene) impl_->info_scene->Destroy();
        impl_->info_scene = FbxScene::Create(&impl_->manager, "SceneInfo");
        impl_->has_scene_info = FbxReadSceneInfo(io, *impl_->info_scene, nullptr);
    });
    if (!found) return false;
    take_list_read_ = true;
    // A protected file says so whatever its summary holds.
    uint8_t salt[16], check[16];
    if (options && ReadProtection(salt, check))
        options->SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Password_Enable", true);
    impl_->Rewind();
    return true;
}

void FbxReaderFbx5::ReadMainSectionTakesAndSceneInfo() {
    // A list handed out already came from there, and the caller may have
    // chosen in it.
    if (!take_list_read_) FbxReadTakeInfoList(*impl_->io, take_list_);
    take_list_read_ = true;
    FbxFillCurrentTakeOption(*impl_->io, take_list_, impl_->WritableOptions());
    ReadGenericPersistenceSceneInfo();
    impl_->Rewind();
}

bool FbxReaderFbx5::WriteSummarySection(bool overwrite) {
    if (!impl_->io) return false;
    const FbxSummary summary = FbxSummaryFromOptions(impl_->Options(), take_list_);
    return FbxWriteSummarySection(*impl_->io, overwrite, summary, *status_, nullptr);
}

// Whether the file is protected: its header names a salt and a key check.
bool FbxReaderFbx5::ReadProtection(uint8_t salt[16], uint8_t check[16]) const {
    std::vector<uint8_t> head;
    const uint8_t* bytes = static_cast<const uint8_t*>(impl_->memory);
    size_t size = impl_->memory_size;
    if (!bytes) {
        // The header record is all it takes: it lies in the first few
        // kilobytes.
        std::ifstream in(impl_->path, std::ios::binary);
        head.resize(1 << 16);
        in.read(reinterpret_cast<char*>(head.data()), (std::streamsize)head.size());
        head.resize((size_t)std::max<std::streamsize>(in.gcount(), 0));
        bytes = head.data();
        size = head.size();
    }
    return size > 0 && FbxReadFileProtection(bytes, size, salt, check);
}

// Whether the file is protected and the password of the options does not
// open it.
bool FbxReaderFbx5::PasswordRefused() const {
    uint8_t salt[16], check[16];
    if (!ReadProtection(salt, check)) return false;
    const FbxIOSettings* options = impl_->Options();
    const std::string password =
        options ? options->GetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "") : std::string();
    FbxFileProtection protection;
    return !FbxOpenFileProtection(password, salt, check, protection);
}

FbxArray<FbxTakeInfo*>* FbxReaderFbx5::GetTakeInfo() {
    if (!impl_->io) return nullptr;
    // The list the read options found; without them, the takes section's.
    if (!take_list_read_) {
        FbxReadTakeInfoList(*impl_->io, take_list_);
        take_list_read_ = true;
    }
    return &take_list_.Takes();
}

bool FbxReaderFbx5::ReadGeometryMaterials(FbxGeometry& geometry) {
    if (!impl_->Flag("Material")) return true;
    FbxIO& io = *impl_->io;
    FbxNode* node = geometry.GetNode();
    while (io.FieldReadBegin("Material")) {
        // Every material of the layout is a Phong one, named after the
        // field; one whose block does not open keeps its defaults.
        const std::string name = StripPrefix(io.FieldReadC());
        FbxSurfacePhong* m = FbxSurfacePhong::Create(impl_->scene, name.c_str());
        if (io.FieldReadBlockBegin()) {
            impl_->ReadSurfaceMaterial(*m);
            io.FieldReadBlockEnd();
        }
        if (node) node->ConnectSrcObject(m);
        io.FieldReadEnd();
    }
    return true;
}

bool FbxReaderFbx5::ReadGeometryTextures(FbxGeometry&) {
    std::vector<FbxFileTexture*>& textures = impl_->mTextureList;
    textures.clear();
    if (!impl_->Flag("Texture")) return true;
    FbxIO& io = *impl_->io;
    // A record whose block does not open is a texture of its name only: it
    // keeps its place, so that the "TextureId"s after it still count right.
    while (io.FieldReadBegin("Texture")) {
        const std::string value = io.FieldGetCurrentInstance()->GetValueCount() > 0 ? io.FieldReadC() : "";
        FbxFileTexture* t = FbxFileTexture::Create(impl_->scene, StripPrefix(value).c_str());
        if (io.FieldReadBlockBegin()) {
            const std::string media = StripPrefix(impl_->ReadString("Media"));
            t->SetMediaName(media.c_str());
            impl_->ReadTextureSettings(*t);
            io.FieldReadBlockEnd();
            impl_->PointAtClip(*t);
        }
        textures.push_back(t);
        io.FieldReadEnd();
    }
    return true;
}

bool FbxReaderFbx5::ConnectCameraBackgroundTextures(FbxScene& scene) {
    FbxCharPtrSet& backgrounds = impl_->mCameraBackgroundSet;
    backgrounds.Sort();
    for (int i = 0; i < backgrounds.GetCount(); i++) {
        const char* media_name = nullptr;
        auto* camera = static_cast<FbxCamera*>(backgrounds.GetFromIndex(i, &media_name));
        if (!camera || !media_name) continue;
        FbxFileTexture* texture = nullptr;
        for (int t = 0; t < scene.GetTextureCount() && !texture; t++) {
            auto* file = FbxCast<FbxFileTexture>(scene.GetTexture(t));
            if (file && std::strcmp(file->GetName(), media_name) == 0) texture = file;
        }
        if (!texture) continue;
        FbxProperty background = camera->FindProperty("Background Texture");
        if (!background.IsValid() || background.GetSrcObject(0) == texture || !background.NotifySetRequest()) continue;
        background.DisconnectAllSrcObject();
        background.ConnectSrcObject(texture);
        background.SetValueInheritType(0);
        background.NotifySet();
    }
    return true;
}

namespace {

// The merged twins' places in the geometries' layer elements (the one
// `element` gives of each layer) go to the objects kept.
template <class Kept, class Element>
void ReplaceInLayerArrays(FbxScene& scene, const std::map<const FbxObject*, Kept*>& kept_for, Element element) {
    if (kept_for.empty()) return;
    for (int g = 0; g < scene.GetSrcObjectCount<FbxGeometry>(); g++) {
        FbxGeometry* geometry = scene.GetSrcObject<FbxGeometry>(g);
        for (int l = 0; l < geometry->GetLayerCount(); l++) {
            auto* e = element(geometry->GetLayer(l));
            if (!e) continue;
            for (int k = 0; k < e->GetDirectArray().GetCount(); k++) {
                auto found = kept_for.find(e->GetDirectArray().GetAt(k));
                if (found != kept_for.end()) e->GetDirectArray().SetAt(k, found->second);
            }
        }
    }
}

}  // namespace

// Twin textures: equal settings, material use and file names, whatever
// media they name.
static bool SameFileTexture(const FbxFileTexture& a, const FbxFileTexture& b) {
    return static_cast<const FbxTexture&>(a) == static_cast<const FbxTexture&>(b) &&
           a.UseMaterial.Get() == b.UseMaterial.Get() && std::strcmp(a.GetFileName(), b.GetFileName()) == 0 &&
           std::strcmp(a.GetRelativeFileName(), b.GetRelativeFileName()) == 0;
}

void FbxReaderFbx5::MergeDuplicateTextures(FbxScene& scene, const std::function<void(FbxObject*, FbxObject*)>& merged) {
    std::map<const FbxObject*, FbxTexture*> kept_for;
    for (int j = 0; j < scene.GetTextureCount(); j++) {
        auto* kept = FbxCast<FbxFileTexture>(scene.GetTexture(j));
        for (int i = scene.GetTextureCount() - 1; kept && i > j; i--) {
            auto* twin = FbxCast<FbxFileTexture>(scene.GetTexture(i));
            if (!twin || !SameFileTexture(*twin, *kept)) continue;
            // The material channels it fed take the kept texture.
            for (int d = twin->GetDstPropertyCount() - 1; d >= 0; d--) {
                FbxProperty p = twin->RootProperty.GetDstProperty(d);
                if (p.GetFbxObject() != &scene && !p.IsConnectedSrcObject(kept)) p.ConnectSrcObject(kept);
            }
            if (merged) merged(twin, kept);
            kept_for[twin] = kept;
            twin->Destroy();
        }
    }
    ReplaceInLayerArrays(scene, kept_for,
                         [](FbxLayer* layer) { return layer->GetTextures(FbxLayerElement::eTextureDiffuse); });
}

// A material gives way only where no node holds both: each node keeps its
// materials in their order (the polygons count in it).
void FbxReaderFbx5::MergeDuplicateMaterials(FbxScene& scene,
                                            const std::function<void(FbxObject*, FbxObject*)>& merged) {
    auto holders = [](FbxSurfaceMaterial* m) {
        std::vector<FbxNode*> nodes;
        for (int d = 0; d < m->GetDstObjectCount<FbxNode>(); d++) nodes.push_back(m->GetDstObject<FbxNode>(d));
        return nodes;
    };
    std::map<const FbxObject*, FbxSurfaceMaterial*> kept_for;
    for (int j = 0; j < scene.GetSrcObjectCount<FbxSurfaceMaterial>(); j++) {
        FbxSurfaceMaterial* kept = scene.GetSrcObject<FbxSurfaceMaterial>(j);
        for (int i = scene.GetSrcObjectCount<FbxSurfaceMaterial>() - 1; i > j; i--) {
            FbxSurfaceMaterial* twin = scene.GetSrcObject<FbxSurfaceMaterial>(i);
            if (!twin->Compare(kept)) continue;
            const std::vector<FbxNode*> nodes = holders(twin);
            if (std::any_of(nodes.begin(), nodes.end(), [&](FbxNode* n) { return n->IsConnectedSrcObject(kept); }))
                continue;
            for (FbxNode* node : nodes) {
                std::vector<FbxSurfaceMaterial*> order;
                for (int k = 0; k < node->GetMaterialCount(); k++) order.push_back(node->GetMaterial(k));
                for (FbxSurfaceMaterial* m : order) node->DisconnectSrcObject(m);
                for (FbxSurfaceMaterial* m : order) node->ConnectSrcObject(m == twin ? kept : m);
            }
            if (merged) merged(twin, kept);
            kept_for[twin] = kept;
            twin->Destroy();
        }
    }
    ReplaceInLayerArrays(scene, kept_for, [](FbxLayer* layer) { return layer->GetMaterials(); });
}

// Children lists become the hierarchy; a list that would make a node its
// own ancestor, or give a node a second parent, is passed over. Then the
// skin links, their associate models and the targets the models name.
bool FbxReaderFbx5::ResolveOldLayoutReferences(FbxNode& root_node) {
    if (!impl_->io->IsBeforeLayout58()) return true;
    FbxReaderFbx5Impl& r = *impl_;
    FbxScene& scene = *root_node.GetScene();
    // The first list that names a node is its parent's.
    std::map<FbxNode*, FbxNode*> parent_of;
    std::vector<FbxNode*> order;
    for (auto& [parent, names] : r.children)
        for (const std::string& name : names) {
            FbxNode* child = r.NodeNamed(name);
            // A model that lists itself among its children makes no tree.
            if (child == parent) {
                r.status->SetCode(FbxStatus::eInvalidFile, "Malformed scene graph");
                return false;
            }
            if (!child || parent_of.count(child)) continue;
            parent_of[child] = parent;
            order.push_back(child);
        }
    // Each loop loses the link that closes it; every node is walked once.
    std::map<FbxNode*, int> state;  // 1 on the walk in progress, 2 done
    for (FbxNode* start : order) {
        std::vector<FbxNode*> path;
        FbxNode* at = start;
        while (at && state[at] == 0) {
            state[at] = 1;
            path.push_back(at);
            auto up = parent_of.find(at);
            at = up == parent_of.end() ? nullptr : up->second;
        }
        if (at && state[at] == 1) parent_of.erase(path.back());
        for (FbxNode* n : path) state[n] = 2;
    }
    for (FbxNode* child : order)
        if (parent_of.count(child)) parent_of[child]->AddChild(child);
    // A file without models (a scene of settings, media or takes alone, as
    // an empty scene is written) is an empty tree, not a broken one.
    FbxNode* root = &root_node;
    for (int i = 0; i < r.mNodeSet.GetCount(); i++)
        if (auto* node = (FbxNode*)r.mNodeSet.GetFromIndex(i); !node->GetParent()) root->AddChild(node);
    // The camera switcher's node belongs to the camera settings.
    const FbxCameraSwitcher* switcher = scene.GetGlobalCameraSettings().GetCameraSwitcher();
    for (int i = 0; i < scene.GetNodeCount(); i++) {
        FbxNode* node = scene.GetNode(i);
        if (node != root && !node->GetParent() && !(switcher && node == switcher->GetNode())) root->AddChild(node);
    }
    for (const PendingLink& l : r.links) {
        if (FbxNode* node = r.NodeNamed(l.node)) l.cluster->SetLink(node);
        // An associate model counts for additive links only (the scene
        // check takes one on any other link for a fault and drops the
        // link's skin); the others keep its name.
        if (l.associate.empty() || l.cluster->GetLinkMode() != FbxCluster::eAdditive) continue;
        if (FbxNode* node = r.NodeNamed(l.associate)) l.cluster->SetAssociateModel(node);
    }
    // The targets the models name.
    for (FbxCharPtrSet* set : {&r.mLookAtSet, &r.mUpVectorSet})
        for (int i = 0; i < set->GetCount(); i++) {
            const char* name = nullptr;
            auto* node = (FbxNode*)set->GetFromIndex(i, &name);
            FbxNode* target = r.NodeNamed(name);
            if (!target) continue;
            if (set == &r.mUpVectorSet)
                node->SetTargetUp(target);
            else
                node->SetTarget(target);
        }
    return true;
}

// A clip that carries its bytes ("Content") names the file they are
// written to, unless extraction is off; one that does not, the first of its
// names that finds a file.
void FbxReaderFbx5::ReadClipFileName(FbxString& file_name, FbxString& relative_name) {
    FbxIO& io = *impl_->io;
    file_name = io.FieldReadC("Filename", "");
    relative_name = io.FieldReadC("RelativeFilename", "");
    const FbxIOSettings* options = impl_->Options();
    const bool extract = !options || options->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData", true);
    if (io.FieldCount("Content") == 0) {
        if (extract) file_name = ChooseMediaFileName(file_name.Buffer(), relative_name.Buffer());
        return;
    }
    if (!extract || !io.FieldReadBegin("Content")) return;
    std::vector<uint8_t> bytes;
    std::string text;
    FbxIOFieldInstance* content = io.FieldGetCurrentInstance();
    for (int k = 0; content && k < content->GetValueCount(); k++) {
        if (!io.IsBinary()) {
            if (const char* part = content->GetString(k)) text += part;
        } else if (content->GetValueType(k) == 'R') {
            int size = 0;
            bool complete = false;
            if (const uint8_t* at = content->GetBlob(k, io.GetSwap(), size, complete); at && size > 0)
                bytes.insert(bytes.end(), at, at + size);
        }
    }
    io.FieldReadEnd();
    if (!text.empty()) {
        bytes.resize(text.size());
        const int n = FbxBase64Decode(text.c_str(), (int)text.size(), bytes.data(), (int)bytes.size());
        bytes.resize(n > 0 ? (size_t)n : 0);
    }
    const std::string target = ExtractClip(file_name.Buffer(), bytes);
    if (target.empty()) return;
    file_name = target.c_str();
    const char* fbx = io.GetFilename();
    relative_name =
        *fbx ? FbxPathUtils::MakeRelative(FbxPathUtils::GetFolderName(fbx), target.c_str()) : FbxString(target.c_str());
}

// Writes a clip's bytes into the media folder of the file (the system's
// temporary folder for a file read from memory) under the last part of its
// name, in a numbered sub-folder ("1", "2", ...) when another clip of the
// read took that place; a name met before gives the file written for it.
// The caller's callback may take the bytes instead: the name then stays.
// Empty when nothing names a file.
std::string FbxReaderFbx5::ExtractClip(const std::string& file_name, const std::vector<uint8_t>& bytes) {
    namespace fs = std::filesystem;
    auto& extracted = impl_->extracted;
    if (auto earlier = extracted.find(file_name); earlier != extracted.end()) return earlier->second;
    FbxIO& io = *impl_->io;
    if (FbxEmbeddedFileCallback* callback = io.GetEmbeddedFileCallback()) {
        switch (callback->OnEmbeddedFileRead(FbxVideo::ClassId, file_name.c_str(), bytes.data(), bytes.size())) {
        case FbxEmbeddedFileCallback::eHandled: extracted[file_name] = ""; return std::string();
        case FbxEmbeddedFileCallback::eWriteFile: break;
        default: return std::string();
        }
    }
    std::string name = file_name;
    for (char& c : name)
        if (c == '\\') c = '/';
    const fs::path base = fs::path(name).filename();
    if (base.empty() || base == "." || base == "..") return std::string();
    std::error_code ec;
    const FbxString media_folder = io.GetMediaFolder();
    const fs::path folder = media_folder.IsEmpty() ? fs::temp_directory_path(ec) : fs::path(media_folder.Buffer());
    if (folder.empty()) return std::string();
    auto taken = [&](const fs::path& at) {
        for (const auto& [given, written] : extracted)
            if (written == at.string()) return true;
        return false;
    };
    fs::path target = folder / base;
    for (int n = 1; taken(target); n++) target = folder / std::to_string(n) / base;
    fs::create_directories(target.parent_path(), ec);
    std::FILE* out = std::fopen(target.string().c_str(), "wb");
    if (!out) return std::string();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        fs::remove(target, ec);
        return std::string();
    }
    extracted[file_name] = target.string();
    return target.string();
}

FbxString FbxReaderFbx5::ChooseMediaFileName(const char* file_name, const char* relative_name) {
    FbxIO& io = *impl_->io;
    const FbxString file = *file_name ? io.ResolveFilePath(file_name) : FbxString();
    const FbxString relative = *relative_name ? io.ResolveFilePath(relative_name) : FbxString();
    // The file as named when it is there, else the one the relative name
    // finds beside the FBX file; with neither, the names as resolved.
    if (!file.IsEmpty() && FbxFileUtils::Exist(file.Buffer())) return file;
    if (!relative.IsEmpty() && FbxFileUtils::Exist(relative.Buffer())) return relative;
    return file.IsEmpty() ? relative : file;
}

FbxIO& FbxReaderFbx5::FieldLayer() { return *impl_->io; }

FbxNode* FbxReaderFbx5::NodeNamed(const std::string& name) { return impl_->NodeNamed(name); }

FbxDocumentInfo* FbxReaderFbx5::GetSceneInfo() {
    return impl_->has_scene_info ? impl_->info_scene->GetDocumentInfo() : nullptr;
}

void FbxReaderFbx5::ReadSceneGenericPersistence(FbxScene& scene) {
    FbxIO& io = *impl_->io;
    if (!io.FieldReadBegin("SceneGenericPersistence")) return;
    if (io.FieldReadBlockBegin()) {
        // Each "Pose" field is read by the reader of its type: the character
        // poses first, then (from the first field again) the others.
        if (impl_->Flag("Character")) {
            while (io.FieldReadBegin("Pose")) {
                const std::string name = StripPrefix(io.FieldReadC());
                if (io.FieldReadBlockBegin()) {
                    if (std::string(io.FieldReadC("Type", "")) == "CharacterPose")
                        FbxReadFbx5CharacterPose(io, scene, name, impl_->WritableOptions());
                    io.FieldReadBlockEnd();
                }
                io.FieldReadEnd();
            }
            io.FieldReadResetPosition();
        }
        ReadBindAndRestPoses(scene);
        FbxReadSceneInfo(io, scene, nullptr);
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
}

void FbxReaderFbx5::ReadBindAndRestPoses(FbxScene& scene) {
    FbxIO& io = *impl_->io;
    while (io.FieldReadBegin("Pose")) {
        const std::string name = StripPrefix(io.FieldReadC());
        if (io.FieldReadBlockBegin()) {
            const std::string type = io.FieldReadC("Type", "");
            if (type == "BindPose" || type == "RestPose") {
                FbxPose* pose = FbxPose::Create(&scene, name.c_str());
                pose->SetIsBindPose(type == "BindPose");
                impl_->ReadPose(*pose);
            }
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    }
}

void FbxReaderFbx5::ReadGenericPersistenceSceneInfo() {
    FbxIO& io = *impl_->io;
    if (!io.FieldReadBegin("SceneGenericPersistence")) return;
    if (io.FieldReadBlockBegin()) {
        if (impl_->info_scene) impl_->info_scene->Destroy();
        impl_->info_scene = FbxScene::Create(&impl_->manager, "SceneInfo");
        impl_->has_scene_info = FbxReadSceneInfo(io, *impl_->info_scene, nullptr);
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
}

bool FbxReaderFbx5::IsBeforeLayout58() const { return !impl_->io || impl_->io->IsBeforeLayout58(); }

FbxLayerElement::EReferenceMode FbxReaderFbx5::ConvertReferenceMode(const char* name) {
    if (!name) return FbxLayerElement::eDirect;
    if (std::strcmp(name, "Index") == 0) return FbxLayerElement::eIndex;
    return std::strcmp(name, "IndexToDirect") == 0 ? FbxLayerElement::eIndexToDirect : FbxLayerElement::eDirect;
}

FbxLayerElement::EMappingMode FbxReaderFbx5::ConvertMappingMode(const char* name) {
    const int mapping = ParseMappingMode(name);
    return mapping == FbxLayerElement::eByEdge ? FbxLayerElement::eNone : (FbxLayerElement::EMappingMode)mapping;
}

int FbxReaderFbx5::BlendModeFromName(const char* name) {
    static const std::pair<const char*, int> names[] = {
        {"Add", 1}, {"Modulate", 2}, {"Modulate2", 3}, {"Over", 4}, {"MaxBlend", 31}};
    for (const auto& [known, mode] : names)
        if (name && std::strcmp(name, known) == 0) return mode;
    return 0;
}

namespace {

// Every element field of the name in the record, each made by make() and
// filled by read() inside its block (the head already read), then listed.
template <class Make, class Read>
void EachFbx5Element(FbxIO& io, const char* field, std::vector<FbxLayerElement*>& list, Make make, Read read) {
    const int n = io.FieldGetInstanceCount(field);
    for (int i = 0; i < n && io.FieldReadBegin(field); i++) {
        FbxLayerElement* e = make();
        bool listed = true;
        if (io.FieldReadBlockBegin()) {
            if (io.FieldReadI("Version", 0) > 100) {
                const std::string name = io.FieldReadC("Name", "");
                const size_t colons = name.find("::");
                e->SetName(colons == std::string::npos ? name.c_str() : name.c_str() + colons + 2);
            }
            e->SetMappingMode(FbxReaderFbx5::ConvertMappingMode(io.FieldReadC("MappingInformationType", "")));
            e->SetReferenceMode(FbxReaderFbx5::ConvertReferenceMode(io.FieldReadC("ReferenceInformationType", "")));
            listed = read(*e);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
        if (listed) list.push_back(e);
    }
}

int ReadFbx5Indices(FbxIO& io, const char* field, FbxLayerElementArrayTemplate<int>& out) {
    std::vector<int> values;
    if (!FbxReadFieldInts(io, field, values)) return 0;
    for (int v : values) out.Add(v);
    return (int)values.size();
}

template <class T, class Item>
void ReadFbx5Items(FbxIO& io, const char* field, int width, FbxLayerElementArrayTemplate<T>& out, Item item) {
    std::vector<double> values;
    if (!FbxReadFieldDoubles(io, field, values)) return;
    for (size_t i = 0; i + (size_t)width <= values.size(); i += (size_t)width) out.Add(item(&values[i]));
}

}  // namespace

void FbxReaderFbx5::ReadLayerElements(FbxIO& io, const FbxIOSettings* options, FbxLayerContainer& g,
                                      FbxLayerElementLists& lists) {
    using E = FbxLayerElement;
    auto option = [options](const char* name) {
        return !options || options->GetBoolProp((std::string("Import|AdvOptGrp|FileFormat|Fbx|") + name).c_str(), true);
    };
    // An empty material list stands for no material on every polygon.
    EachFbx5Element(
        io, "LayerElementMaterial", lists.kinds[E::eMaterial], [&] { return FbxLayerElementMaterial::Create(&g, ""); },
        [&](FbxLayerElement& element) {
            auto& e = static_cast<FbxLayerElementMaterial&>(element);
            if (ReadFbx5Indices(io, "Materials", e.GetIndexArray()) > 0) return true;
            e.SetMappingMode(E::eAllSame);
            e.SetReferenceMode(E::eIndexToDirect);
            e.GetIndexArray().Add(-1);
            return true;
        });
    if (option("LayerElementNormal"))
        EachFbx5Element(
            io, "LayerElementNormal", lists.kinds[E::eNormal], [&] { return FbxLayerElementNormal::Create(&g, ""); },
            [&](FbxLayerElement& element) {
                auto& e = static_cast<FbxLayerElementNormal&>(element);
                ReadFbx5Items(io, "Normals", 3, e.GetDirectArray(),
                              [](const double* v) { return FbxVector4(v[0], v[1], v[2], 0.0); });
                return true;
            });
    if (option("LayerElementVertexColor"))
        EachFbx5Element(
            io, "LayerElementColor", lists.kinds[E::eVertexColor],
            [&] { return FbxLayerElementVertexColor::Create(&g, ""); },
            [&](FbxLayerElement& element) {
                auto& e = static_cast<FbxLayerElementVertexColor&>(element);
                ReadFbx5Items(io, "Colors", 4, e.GetDirectArray(),
                              [](const double* v) { return FbxColor(v[0], v[1], v[2], v[3]); });
                if (e.GetReferenceMode() == E::eIndexToDirect) ReadFbx5Indices(io, "ColorIndex", e.GetIndexArray());
                return true;
            });
    if (option("LayerElementPolygroup"))
        EachFbx5Element(
            io, "LayerElementPolygonGroup", lists.kinds[E::ePolygonGroup],
            [&] { return FbxLayerElementPolygonGroup::Create(&g, ""); },
            [&](FbxLayerElement& element) {
                ReadFbx5Indices(io, "PolygonGroup", static_cast<FbxLayerElementPolygonGroup&>(element).GetIndexArray());
                return true;
            });
    // A texture element is listed only when it names textures.
    EachFbx5Element(
        io, "LayerElementTexture", lists.textures[0], [&] { return FbxLayerElementTexture::Create(&g, ""); },
        [&](FbxLayerElement& element) {
            auto& e = static_cast<FbxLayerElementTexture&>(element);
            e.SetBlendMode((FbxLayerElementTexture::EBlendMode)BlendModeFromName(io.FieldReadC("BlendMode", "")));
            e.SetAlpha(io.FieldReadD("TextureAlpha", 0.0));
            return e.GetReferenceMode() != E::eDirect && ReadFbx5Indices(io, "TextureId", e.GetIndexArray()) > 0;
        });
    EachFbx5Element(
        io, "LayerElementUV", lists.uvs[0], [&] { return FbxLayerElementUV::Create(&g, ""); },
        [&](FbxLayerElement& element) {
            auto& e = static_cast<FbxLayerElementUV&>(element);
            ReadFbx5Items(io, "UV", 2, e.GetDirectArray(), [](const double* v) { return FbxVector2(v[0], v[1]); });
            if (e.GetReferenceMode() == E::eIndexToDirect) ReadFbx5Indices(io, "UVIndex", e.GetIndexArray());
            return true;
        });
}

void FbxReaderFbx5::ReadGlobalLightSettings(FbxIO& io, FbxScene& scene) {
    scene.GetGlobalLightSettings().RestoreDefaultSettings();
    ReadAmbientColor(io, scene);
    ReadFogOption(io, scene);
    ReadShadowPlane(io, scene);
}

// A block without the colour gives a black one.
void FbxReaderFbx5::ReadAmbientColor(FbxIO& io, FbxScene& scene) {
    if (!io.FieldReadBegin("AmbientRenderSettings")) return;
    double c[4] = {0, 0, 0, 0};
    if (io.FieldReadBlockBegin()) {
        if (io.FieldReadBegin("AmbientLightColor")) {
            io.FieldRead4D(c);
            io.FieldReadEnd();
        }
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
    scene.GetGlobalLightSettings().SetAmbientColor(FbxColor(c[0], c[1], c[2], c[3]));
    scene.GetGlobalSettings().AmbientColor.Set(FbxDouble3(c[0], c[1], c[2]));
}

// The start is set before the end, each held within the other's value at
// the time; the colour's alpha is 1.
void FbxReaderFbx5::ReadFogOption(FbxIO& io, FbxScene& scene) {
    if (!io.FieldReadBegin("FogOptions")) return;
    if (io.FieldReadBlockBegin()) {
        FbxGlobalLightSettings& light = scene.GetGlobalLightSettings();
        light.SetFogEnable(io.FieldReadI("FlogEnable", 0) != 0);
        light.SetFogMode(io.FieldReadI("FogMode", 0));
        light.SetFogDensity(io.FieldReadD("FogDensity", 0.0));
        light.SetFogStart(io.FieldReadD("FogStart", 0.0));
        light.SetFogEnd(io.FieldReadD("FogEnd", 0.0));
        double c[3];
        io.FieldReadDn("FogColor", c, nullptr, 3);
        light.SetFogColor(FbxColor(c[0], c[1], c[2], 1.0));
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
}

// The planes go first, block or not; a count that is not positive leaves
// the shadow switch and intensity unread.
void FbxReaderFbx5::ReadShadowPlane(FbxIO& io, FbxScene& scene) {
    FbxGlobalLightSettings& light = scene.GetGlobalLightSettings();
    light.RemoveAllShadowPlanes();
    if (!io.FieldReadBegin("ShadowPlanes")) return;
    if (io.FieldReadBlockBegin()) {
        const int count = io.FieldReadI("Count", 0);
        for (int i = 0; i < count && io.FieldReadBegin("Plane"); i++) {
            double origin[3], normal[3];
            io.FieldRead3D(origin);
            io.FieldRead3D(normal);
            FbxGlobalLightSettings::ShadowPlane plane;
            plane.mOrigin = FbxVector4(origin[0], origin[1], origin[2], 0);
            plane.mNormal = FbxVector4(normal[0], normal[1], normal[2], 0);
            plane.mEnable = io.FieldReadI() != 0;
            io.FieldReadEnd();
            light.AddShadowPlane(plane);
        }
        if (count > 0) {
            light.SetShadowEnable(io.FieldReadI("UseShadow", 0) != 0);
            light.SetShadowIntensity(io.FieldReadD("ShadowIntensity", 0.0));
        }
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
}

void FbxReaderFbx5::DetectLayout58(bool open_main_section) {
    FbxIO& io = *impl_->io;
    int major = 0, minor = 0, revision = 0;
    GetVersion(major, minor, revision);
    if (major == 5 && minor == 8 && revision == 0) {
        const bool open_here = open_main_section && io.GetCurrentSection() < 0;
        if (open_here && !io.ProjectOpenMainSection()) return;
        io.SetIsBeforeLayout58(io.FieldCount("Definitions") == 0);
        if (open_here) io.ProjectCloseSection();
    } else if (major == 5) {
        io.SetIsBeforeLayout58(minor < 8);
    } else {
        io.SetIsBeforeLayout58(major < 5);
    }
}

bool FbxReaderFbx5::ReadLight(FbxLight& light) {
    FbxReadLightFields(*impl_->io, light);
    return true;
}

void FbxReaderFbx5::ReadGoboSection(FbxScene& scene) {
    FbxIO& io = *impl_->io;
    if (!io.FieldReadBegin("GoboManager")) return;
    if (io.FieldReadBlockBegin()) {
        ReadGobos(scene);
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
}

void FbxReaderFbx5::ReadGobos(FbxScene& scene) {
    FbxIO& io = *impl_->io;
    std::vector<Gobo> gobos;
    while (io.FieldReadBegin("Gobo")) {
        if (io.FieldReadBlockBegin()) {
            Gobo gobo;
            ReadGobo(gobo);
            gobos.push_back(gobo);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    }
    // An assignment naming no light or no gobo is left out; of two gobos
    // of a name the first is used.
    while (io.FieldReadBegin("LightGobo")) {
        const std::string node_name = StripPrefix(io.FieldReadC());
        const std::string gobo_name = StripPrefix(io.FieldReadC());
        io.FieldReadEnd();
        FbxNode* node = scene.GetRootNode()->FindChild(node_name.c_str(), true);
        FbxLight* light = node ? node->GetLight() : nullptr;
        auto gobo =
            std::find_if(gobos.begin(), gobos.end(), [&](const Gobo& g) { return gobo_name == g.mName.Buffer(); });
        if (!light || gobo == gobos.end()) continue;
        light->FileName.Set(gobo->mPath);
        light->DrawGroundProjection.Set(gobo->mDrawGroundProjection);
        light->DrawVolumetricLight.Set(gobo->mDrawVolumetricLight);
        light->DrawFrontFacingVolumetricLight.Set(gobo->mDrawFrontFacingVolumetricLight);
    }
}

bool FbxReaderFbx5::ReadGobo(Gobo& gobo) {
    FbxIO& io = *impl_->io;
    gobo.mName = StripPrefix(io.FieldReadC("GoboName", "")).c_str();
    gobo.mPath = io.FieldReadC("GoboPath", "");
    if (io.FieldReadBegin("DrawComponent")) {
        gobo.mDrawGroundProjection = io.FieldReadI() != 0;
        gobo.mDrawVolumetricLight = io.FieldReadI() != 0;
        gobo.mDrawFrontFacingVolumetricLight = io.FieldReadI() != 0;
        io.FieldReadEnd();
    }
    return true;
}

void FbxReaderFbx5::SetStrictCheck(bool on) { impl_->strict = on; }

void FbxReaderFbx5::SetIOSettings(FbxIOSettings* settings) { impl_->settings = settings; }

bool FbxReaderFbx5::FileOpen(FbxStream* stream, void* stream_data) {
    if (impl_->io) FileClose();
    return ReadWholeStream(stream, stream_data) && FileOpenMemory(StreamBytes().data(), StreamBytes().size());
}

// An FBX 5 read sends no import events; the scene is checked once, by the
// read of its layout.
bool FbxReaderFbx5::Read(FbxDocument* document) { return ReadScene(document); }

bool FbxReaderFbx5::ReadScene(FbxDocument* document) {
    if (!document) {
        status_->SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) {
        status_->SetCode(FbxStatus::eFailure, "Document not supported");
        return false;
    }
    // The scene holds what the file holds, nothing from before: it is
    // cleared whether or not the file can be read.
    if (!impl_->io) {
        scene->Clear();
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    // The read is of the main section; one the caller opened stays open.
    FbxIO& io = *impl_->io;
    const bool open_here = io.GetCurrentSection() < 0;
    if (open_here && !io.OpenMainSection()) {
        status_->SetCode(FbxStatus::eInvalidFile, "File is corrupted %s", impl_->path.c_str());
        return false;
    }
    struct SectionScope {
        FbxIO& io;
        bool close;
        ~SectionScope() {
            if (close) io.CloseSection();
        }
    } section{io, open_here};
    if (PasswordRefused()) {
        scene->Clear();
        status_->SetCode(FbxStatus::ePasswordError, "Wrong password");
        return false;
    }
    FbxNumericLocaleC locale;
    scene->Clear();
    DetectLayout58(false);
    if (!impl_->io->IsBeforeLayout58()) {
        // Objects, connections and takes as FBX 6 lays them out.
        FbxReaderFbx7 reader(manager_, impl_->importer, id_, *status_);
        reader.AcceptLayout58(true);
        // Twin textures, then twin materials, give way before the
        // connections name them.
        reader.SetLayout58ObjectPasses([this](FbxScene& read, const FbxReaderFbx7::MergedObject& merged) {
            MergeDuplicateTextures(read, merged);
            MergeDuplicateMaterials(read, merged);
        });
        FbxIOSettings* options = impl_->settings   ? impl_->settings
                                 : impl_->importer ? impl_->importer->GetIOSettings()
                                                   : nullptr;
        reader.SetLayout58LayerElements([options](FbxIO& io, FbxLayerContainer& geometry, FbxLayerElementLists& lists) {
            ReadLayerElements(io, options, geometry, lists);
        });
        reader.SetStrictCheck(impl_->strict);
        if (impl_->settings) reader.SetIOSettings(impl_->settings);
        const bool opened = impl_->memory ? reader.FileOpenMemory(impl_->memory, impl_->memory_size)
                                          : reader.FileOpen(impl_->path.c_str());
        // The options already say what this reader found of the file: the
        // inner read leaves them as they are.
        if (!opened) return false;
        // The caller's choices on the takes go with them.
        FbxArray<FbxTakeInfo*>* theirs = take_list_.Takes().GetCount() > 0 ? reader.GetTakeInfo() : nullptr;
        for (int i = 0; theirs && i < theirs->GetCount(); i++)
            if (const FbxTakeInfo* t = FbxFindTakeInfo(&take_list_.Takes(), theirs->GetAt(i)->mName.Buffer()))
                *theirs->GetAt(i) = *t;
        const bool ok = reader.Read(scene);
        // The blocks this layout keeps as the older one does: the gobos,
        // the characters and the scene's generic persistence. Then its
        // fix-ups: textures onto the materials of the polygons that show
        // them, the switcher's index counting the scene's cameras, older
        // spot cones as the lights' angles.
        if (ok) {
            impl_->scene = scene;
            impl_->Rewind();
            if (impl_->Flag("Gobo")) ReadGoboSection(*scene);
            if (impl_->Flag("Character")) ReadCharacterSection(*scene);
            ReadSceneGenericPersistence(*scene);
            impl_->Rewind();
            impl_->scene = nullptr;
            FbxMaterialConverter(manager_).ConnectTexturesToMaterials(scene);
            RemapCameraSwitcherIndices(*scene);
            FbxReaderFbx6::ConvertSpotLightCones(*scene);
        }
        return FinishRead(ok);
    }
    impl_->Rewind();
    impl_->take_list = take_list_.Takes().GetCount() > 0 ? &take_list_ : nullptr;
    const bool ok = impl_->ReadDocument(scene);
    impl_->take_list = nullptr;
    return FinishRead(ok);
}

// A fault of the file that a strict read found on the way fails it, even
// when the read went on; other codes left in the status do not.
bool FbxReaderFbx5::FinishRead(bool ok) const {
    return ok && !(impl_->Strict() && status_->GetCode() == FbxStatus::eInvalidFile);
}

bool FbxReaderFbx5::ReadEmbedded(FbxIO& io, FbxScene* scene) {
    if (!scene) return false;
    std::unique_ptr<FbxIO> own = std::move(impl_->io);
    impl_->io.reset(&io);
    impl_->embedded = true;
    // The embedded document has the old layout, whatever the file around it.
    const bool old_layout = io.IsBeforeLayout58();
    io.SetIsBeforeLayout58(true);
    const bool ok = impl_->ReadDocument(scene);
    io.SetIsBeforeLayout58(old_layout);
    impl_->embedded = false;
    (void)impl_->io.release();
    impl_->io = std::move(own);
    return ok && !status_->Error();
}

}  // namespace fbxsdk
