#include "fbxsdk/fileio/fbx/fbxwriterfbx7.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxprogress.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxblobchunksource.h"
#include "fbxsdk/fileio/fbx/fbxcharacterio.h"
#include "fbxsdk/fileio/fbx/fbxconstraintlinks.h"
#include "fbxsdk/fileio/fbx/fbxembeddedcontent.h"
#include "fbxsdk/fileio/fbx/fbxcontainerio.h"
#include "fbxsdk/fileio/fbx/fbxcrctrailer.h"
#include "fbxsdk/fileio/fbx/fbxencryption.h"
#include "fbxsdk/fileio/fbx/fbxexternalsio.h"
#include "fbxsdk/fileio/fbx/fbxgeometryrecords.h"
#include "fbxsdk/fileio/fbx/fbxioevents.h"
#include "fbxsdk/fileio/fbx/fbxlegacyproperties.h"
#include "fbxsdk/fileio/fbx/fbxlightangles.h"
#include "fbxsdk/fileio/fbx/fbxlightsettingsio.h"
#include "fbxsdk/fileio/fbx/fbxmaterialcompat.h"
#include "fbxsdk/fileio/fbx/fbxmodelio.h"
#include "fbxsdk/fileio/fbx/fbxobjecttypetable.h"
#include "fbxsdk/fileio/fbx/fbxreferenceio.h"
#include "fbxsdk/fileio/fbx/fbxselectionio.h"
#include "fbxsdk/fileio/fbx/fbxtakeio.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/fileio/fbx/fbxwritescenestate.h"
#include "fbxsdk/fileio/fbx/fbxthumbnailio.h"
#include "fbxsdk/scene/fbxlayeruserdata.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/fileio/fbxlocale.h"
#include "fbxsdk/scene/animation/fbxtaketimewarps.h"
#include "fbxsdk/utils/fbxnameconflict.h"
#include "fbxsdk/utils/fbxpathutils.h"
#include "fbxsdk/utils/fbxusernotification.h"

namespace fbxsdk {

namespace {

// The user-notification entry of media files that could not be embedded.
constexpr int kMediaNotEmbedded = 6;

// The name a property's data type is written under.
const char* FileTypeName(const FbxDataType& type) { return type.GetIOName(); }

}  // namespace

struct FbxWriterFbx7Impl : FbxRecordWriting {
    FbxWriterFbx7Impl(FbxManager& m, FbxStatus& s) : manager(m), status(&s) {}
    ~FbxWriterFbx7Impl() { DropTemplates(); }

    FbxManager& manager;
    FbxStatus* status;
    // The writer this implementation works for (its plug-in services).
    FbxWriter* front = nullptr;
    FbxIOSettings* settings = nullptr;
    FbxIOSettings own_settings;
    // Asked for the bytes of the files the write embeds (not owned).
    FbxEmbeddedFileCallback* embedded_callback = nullptr;
    int file_mode = 1;
    int file_version = 7700;
    int format_version = 202000;

    // The open file: the target path (or memory) and the records written
    // into memory until the close, when they become binary or text.
    // The FBX 6 layout (file version 6100): objects named rather than
    // numbered, "Properties60", node attributes inside their models, plain
    // value lists for arrays, takes with animation channels.
    bool six = false;
    // FBX 6 files of the version-7 layout: "Properties70" blocks.
    bool props70 = false;
    // ... and the property templates of the definitions.
    bool templates6 = false;
    // The records go into a record writer of the caller's.
    bool into_caller = false;
    // FBX 6: the front end's writers of the sub-document blocks and of the
    // object blocks it writes itself, kind by kind in its own order.
    std::function<void(FbxDocument*)> documents6, blocks6;
    // ... and of the shadow planes and a take's time warps.
    std::function<void(FbxGlobalLightSettings&)> shadow_planes6;
    std::function<void(FbxDocument*, FbxAnimStack*)> time_warps6;
    // ... and of the bodies of skins and vertex cache deformers.
    std::function<void(FbxObject&)> deformer_body6;
    // ... and the FBX 6 writer's own geometry: the bodies of meshes, NURBS,
    // NURBS curves and surfaces and patches (true when it wrote one), and the
    // layer run of the other geometries, with the model being written (null
    // for a geometry block of its own).
    std::function<bool(FbxNodeAttribute&, FbxNode*)> geometry6;
    std::function<void(FbxLayerContainer&, FbxNode*)> layers6;
    // ... and of a pose's nodes.
    std::function<void(FbxPose&)> pose_nodes6;
    // FBX 6: the model whose attribute is being written inside it.
    FbxNode* current_node6 = nullptr;
    FbxOutputTarget target;

    FbxScene* scene = nullptr;
    FbxDocument* document = nullptr;
    bool writing_definitions = false;
    bool cancelled = false;
    FbxProgress* progress = nullptr;
    // The exporter's header record (null for a writer made without one).
    FbxFileHeaderInfo* header = nullptr;
    // Objects count as steps only while the objects section is written.
    bool progress_suppressed = true;

    // Per FBX type name the objects to write, in the order "Definitions"
    // lists them.
    using TypeRecord = FbxObjectTypeTable::Entry;
    FbxObjectTypeTable types;
    // The objects of other documents that written objects are instances of.
    FbxReferenceNameTable reference_names;
    FbxReferenceNameTable* reference_table = &reference_names;
    // FBX 6: the definitions the writer counted itself.
    bool types_given = false;
    // The foreign objects moved into the written document for one write.
    FbxWriterFbx7Externals externals;
    bool CollapseExternals(FbxDocument* doc) { return externals.CollapseExternals(doc); }
    bool RestoreExternals() { return externals.RestoreExternals(); }
    std::set<const FbxObject*> written;
    // The scene preparation's changes, undone by the restoration.
    std::vector<std::pair<FbxObject*, std::string>> hidden;
    std::vector<FbxObject*> excluded, temporary, unsaved, area_lights;
    // "HotSpot" and "Cone angle" of the lights, for versions before FBX 2013.
    FbxLegacyLightAngles light_angles;
    // The blend-shape channels' weights as geometry properties, for FBX 2011.
    FbxLegacyShapeWeights shape_weights;
    // Constrained-object links turned round for older files.
    std::vector<FbxTurnedConstraintLink> turned_links;

    bool Binary() const { return file_mode != 0; }
    // Encrypted files (file mode 2): the key of the caller's password.
    bool encrypted = false;
    FbxFileProtection protection;
    bool Option(const char* path, bool def) const { return settings->GetBoolProp(path, def); }

    void DropTemplates() {
        for (int i = 0; i < types.GetTypeCount(); i++)
            if (TypeRecord& t = types.GetType(i); t.defaults) t.defaults->Destroy();
        types.Clear();
    }

    // --- records -------------------------------------------------------------

    void Comment(const char* text) { io.WriteComment(text); }
    void Banner(const char* title) {
        Comment("");
        Comment(title);
        Comment(std::string(66, '-').c_str());
        Comment("");
    }
    // Array values of the open record; nothing for an empty array. FBX 6
    // files take plain value lists. A field the field layer opened gets its
    // array through it; records opened on the record writer directly get
    // the same array from that.
    void WriteDoubleArrayValue(const double* v, int n) {
        if (six)
            for (int i = 0; i < n; i++) w->ValueD(v[i]);
        else if (n > 0 && io.FieldWriteTakesValues())
            io.FieldWriteArrayD(n, v);
        else if (n > 0)
            w->ValueArray('d', v, n, 8, status);
    }
    void WriteIntArrayValue(const int* v, int n) {
        if (six)
            for (int i = 0; i < n; i++) w->ValueI(v[i]);
        else if (n > 0 && io.FieldWriteTakesValues())
            io.FieldWriteArrayI(n, v);
        else if (n > 0)
            w->ValueArray('i', v, n, 4, status);
    }
    void WriteBoolArrayValue(const bool* v, int n) {
        if (six) {
            for (int i = 0; i < n; i++) w->ValueI(v[i] ? 1 : 0);
            return;
        }
        if (n <= 0) return;
        if (io.FieldWriteTakesValues()) {
            io.FieldWriteArrayB(n, v);
            return;
        }
        std::vector<uint8_t> bytes((size_t)n);
        for (int i = 0; i < n; i++) bytes[(size_t)i] = v[i] ? 1 : 0;
        w->ValueArray('b', bytes.data(), n, 1, status);
    }
    void WriteByteArrayValue(const unsigned char* v, int n) {
        if (n > 0) io.FieldWriteArrayRaw(n, v);
    }
    void WriteFloatArrayValue(const float* v, int n) {
        if (n > 0) io.FieldWriteArrayF(n, v);
    }
    void WriteDoubleArrayField(const char* name, const std::vector<double>& v) {
        if (v.empty()) return;
        Begin(name);
        WriteDoubleArrayValue(v.data(), (int)v.size());
        End(false);
    }
    void WriteIntArrayField(const char* name, const std::vector<int>& v) {
        if (v.empty()) return;
        Begin(name);
        WriteIntArrayValue(v.data(), (int)v.size());
        End(false);
    }
    void FieldMatrix(const char* name, const FbxAMatrix& m) {
        std::vector<double> v(16);
        for (int k = 0; k < 16; k++) v[(size_t)k] = m.mData[k / 4][k % 4];
        WriteDoubleArrayField(name, v);
    }

    int64_t Time(FbxTime t) const { return FbxTimeToLegacyTicks(t.Get()); }

    // '1' to '9' and 'a' to 'e' for 1 to 14; no character (0) otherwise.
    static char FlagDigit(int value) {
        if (value >= 1 && value <= 9) return (char)('0' + value);
        if (value >= 10 && value <= 14) return (char)('a' + value - 10);
        return 0;
    }

    // --- objects ---------------------------------------------------------------

    int64_t GetObjectId(const FbxObject* object) const {
        if (!object) return 0;
        if (scene && object == scene->GetRootNode()) return 0;
        return (int64_t)(intptr_t)object;
    }

    static std::string FileType(const FbxObject* object) {
        const char* t = object->GetClassId().GetFbxFileTypeName(true);
        return t ? t : "";
    }

    // "Model::Cube": the class's own prefix, else its file type name.
    static std::string PrefixedName(const FbxObject* object) {
        for (FbxClassId c = object->GetClassId(); c.IsValid(); c = c.GetParent()) {
            const char* prefix = c.GetObjectTypePrefix();
            if (prefix && *prefix) return std::string(prefix) + object->GetName();
        }
        return FileType(object) + "::" + object->GetName();
    }

    bool WriteObjectHeaderWithSubType(const FbxObject* object, const char* record, const char* sub_type) {
        if (!record || !sub_type) return false;
        Begin(record);
        if (!six) w->ValueL(GetObjectId(object));
        const std::string name = PrefixedName(object);
        w->ValueS(name.c_str());
        w->ValueS(sub_type);
        // An instance names the object it was made from by its reference.
        if (const char* reference = reference_table->GetReferenceName(object->GetReferenceTo())) {
            w->ValueS("ReferenceTo");
            w->ValueS(reference);
        }
        // An object of a document inside the written one names it.
        if (FbxDocument* d = object->GetDocument(); !six && d && d != document) {
            w->ValueS("Doc");
            w->ValueL(GetObjectId(d));
        }
        return true;
    }

    // The header with the object's own type name as its sub-type.
    bool WriteObjectHeader(const FbxObject* object, const char* record) {
        return WriteObjectHeaderWithSubType(object, record, object->GetTypeName());
    }

    TypeRecord* FindType(const std::string& name) { return types.Find(name.c_str()); }

    // True when the property holds the value of the same property of the
    // template object (its class default).
    bool HoldsDefault(const FbxObject* object, const FbxProperty& p) {
        TypeRecord* type = FindType(FileType(object));
        if (writing_definitions || !type || !type->use_template || !type->defaults) return false;
        if (type->defaults->GetClassId() != object->GetClassId()) return false;
        if (p.GetFlags() & 0x7F80) return false;
        if (p.GetFlag(FbxPropertyFlags::eUserDefined)) return false;
        const FbxString name = p.GetHierarchicalName();
        FbxProperty d = type->defaults->RootProperty.FindHierarchical(name.Buffer());
        if (!d.IsValid() || d.GetPropertyDataType() != p.GetPropertyDataType()) return false;
        if (!p.RawValue() || !d.RawValue())
            return !p.RawValue() && !d.RawValue() && p.GetPropertyDataType().GetType() == eFbxUndefined;
        return p.ValueEquals(d);
    }

    void WriteProperty(FbxProperty p, bool of_attribute = false) {
        if (!p.IsValid() || p.GetFlag(FbxPropertyFlags::eNotSavable)) return;
        const FbxDataType type = p.GetPropertyDataType();
        const int flags = p.GetFlags();
        const bool animatable = (flags & FbxPropertyFlags::eAnimatable) != 0;
        const bool user = (flags & FbxPropertyFlags::eUserDefined) != 0;
        const char* own_name = type.GetName() ? type.GetName() : "";
        const std::string type_name = animatable ? own_name : FileTypeName(type);
        const std::string label = strcasecmp(own_name, type_name.c_str()) != 0 ? own_name : "";
        std::string f;
        if (animatable) f += "A";
        if (animatable && (flags & FbxPropertyFlags::eAnimated)) f += "+";
        if (user) f += "U";
        if (flags & FbxPropertyFlags::eHidden) f += "H";
        if (six) {
            // FBX 6 files, of either layout, know no lock or mute letters.
            if (of_attribute) f += "N";
        } else {
            // Lock and mute flags: the letter, then the digit of their four
            // bits unless all four are set.
            auto letter = [&](char c, int bits) {
                f += c;
                if (const char digit = FlagDigit(bits)) f += digit;
            };
            if (flags & 0x780) letter('L', (flags >> 7) & 0xF);
            if (flags & 0x7800) letter('M', (flags >> 11) & 0xF);
        }
        // FBX 6 files name the record "Property" in either block.
        Begin(six ? "Property" : "P");
        const FbxString name = p.GetHierarchicalName();
        w->ValueS(name.Buffer());
        w->ValueS(type_name.c_str());
        if (!six || props70) w->ValueS(label.c_str());
        w->ValueS(f.c_str());
        const int code = (int)type.GetType();
        const bool limited = animatable && user && ((code >= 1 && code <= 8) || code == 10 || code == 12);
        double d[16] = {};
        bool empty_block = false;
        auto limits = [&](auto emit) {
            if (!limited) return;
            const double v = d[0];
            const bool has_min = p.HasMinLimit() && !std::isinf(p.GetMinLimit());
            const bool has_max = p.HasMaxLimit() && !std::isinf(p.GetMaxLimit());
            if (!has_min && !has_max) p.SetLimits(v, v);
            emit(p.HasMinLimit() ? p.GetMinLimit() : v);
            emit(p.HasMaxLimit() ? p.GetMaxLimit() : v);
        };
        switch (code) {
        case eFbxChar: {
            p.Get(d, eFbxDouble);
            w->ValueZ((int8_t)(int)d[0]);
            limits([&](double v) { w->ValueZ((int8_t)(int)v); });
            break;
        }
        // Unsigned values are stored with the bits of their own type (the
        // record types are signed): 200 stays the byte 0xC8, not a clamp,
        // and is marked so that the text layout prints 200.
        case eFbxUChar: {
            p.Get(d, eFbxDouble);
            auto emit = [&](double v) { w->ValueZ((int8_t)(uint8_t)(unsigned)v), w->MarkUnsigned(); };
            emit(d[0]);
            limits(emit);
            break;
        }
        case eFbxShort: {
            p.Get(d, eFbxDouble);
            w->ValueY((int16_t)(int)d[0]);
            limits([&](double v) { w->ValueY((int16_t)(int)v); });
            break;
        }
        case eFbxUShort: {
            p.Get(d, eFbxDouble);
            auto emit = [&](double v) { w->ValueY((int16_t)(uint16_t)(unsigned)v), w->MarkUnsigned(); };
            emit(d[0]);
            limits(emit);
            break;
        }
        case eFbxUInt: {
            p.Get(d, eFbxDouble);
            auto emit = [&](double v) { w->ValueI((int32_t)(uint32_t)v), w->MarkUnsigned(); };
            emit(d[0]);
            limits(emit);
            break;
        }
        case eFbxULongLong: {
            uint64_t v = 0;
            p.Get(&v, eFbxULongLong);
            d[0] = (double)v;
            w->ValueL((int64_t)v);
            w->MarkUnsigned();
            limits([&](double x) { w->ValueL((int64_t)(uint64_t)x), w->MarkUnsigned(); });
            break;
        }
        case eFbxInt:
        case eFbxBool:
        case eFbxEnum:
        case eFbxEnumM: {
            int v = 0;
            if (code == eFbxBool) {
                bool b = false;
                p.Get(&b, eFbxBool);
                v = b ? 1 : 0;
            } else {
                p.Get(&v, eFbxInt);
            }
            d[0] = v;
            w->ValueI(v);
            if (code == eFbxInt) limits([&](double x) { w->ValueI((int32_t)x); });
            if ((code == eFbxEnum || code == eFbxEnumM) && user) {
                std::string items;
                for (int i = 0; i < p.GetEnumCount(); i++) {
                    if (i) items += "~";
                    items += p.GetEnumValue(i) ? p.GetEnumValue(i) : "";
                }
                w->ValueS(items.c_str());
            }
            break;
        }
        case eFbxLongLong: {
            int64_t v = 0;
            p.Get(&v, eFbxLongLong);
            d[0] = (double)v;
            w->ValueL(v);
            limits([&](double x) { w->ValueL((int64_t)x); });
            break;
        }
        case eFbxHalfFloat:
        case eFbxFloat: {
            float v = 0;
            p.Get(&v, eFbxFloat);
            d[0] = v;
            w->ValueF(v);
            if (code == eFbxHalfFloat) limits([&](double x) { w->ValueD(x); });
            break;
        }
        case eFbxDouble: {
            p.Get(d, eFbxDouble);
            w->ValueD(d[0]);
            limits([&](double x) { w->ValueD(x); });
            break;
        }
        case eFbxDouble2:
        case eFbxDouble3:
        case eFbxDouble4:
        case eFbxDouble4x4: {
            const int n = code == eFbxDouble2 ? 2 : code == eFbxDouble3 ? 3 : code == eFbxDouble4 ? 4 : 16;
            if (const FbxValue* raw = p.RawValue())
                for (int k = 0; k < n; k++) d[k] = raw->d[k];
            for (int k = 0; k < n; k++) w->ValueD(d[k]);
            break;
        }
        case eFbxString: {
            FbxString s;
            p.Get(&s, eFbxString);
            w->ValueS(s.Buffer());
            break;
        }
        case eFbxTime: {
            FbxTime t;
            p.Get(&t, eFbxTime);
            w->ValueL(Time(t));
            break;
        }
        case eFbxBlob: {
            const FbxValue* raw = p.RawValue();
            FbxBlobChunkSource source(raw ? raw->s : std::string());
            // An empty block is told by its null record alone.
            empty_block = !WriteBinaryData(source);
            break;
        }
        case eFbxDistance: {
            const FbxValue* raw = p.RawValue();
            w->ValueF(raw ? (float)raw->d[0] : 0.0f);
            w->ValueS(raw && !raw->s.empty() ? raw->s.c_str() : "cm");
            break;
        }
        case eFbxDateTime: {
            const FbxValue* raw = p.RawValue();
            w->ValueS(raw ? FbxDateTime::FromComponents(raw->d).ToString().Buffer() : "");
            break;
        }
        default: break;
        }
        End(empty_block);
    }

    // A blob as a value of the open field: its size, then a block whose
    // "BinaryData" holds its bytes in pieces as large as the file mode
    // takes; an empty blob gets its block alone. True when the block holds
    // the bytes.
    bool WriteBinaryData(FbxBlobChunkSource& source) {
        const int size = source.GetSize();
        w->ValueI(size);
        if (size <= 0) {
            Nest();
            return false;
        }
        Begin("BinaryData");
        const void* data = nullptr;
        int length = 0;
        while (source.NextChunk(data, length, io.GetMaxRawFieldSize())) w->ValueR(data, (size_t)length);
        End(false);
        return true;
    }

    // One progress step for an object written while the objects are.
    void Step(const FbxObject* object) {
        if (!progress || progress_suppressed) return;
        progress->Update(1.0f, object->GetName());
        cancelled = progress->IsCanceled();
    }

    // True when the object is an instance and the object it was made from
    // holds the same value under the property's name: the reader gets it
    // from there.
    static bool HeldByReference(const FbxObject* object, const FbxProperty& p) {
        const FbxObject* reference = object->GetReferenceTo();
        if (!reference) return false;
        const FbxString name = p.GetHierarchicalName();
        const FbxProperty r = reference->RootProperty.FindHierarchical(name.Buffer());
        return r.IsValid() && r.GetPropertyDataType().GetType() == p.GetPropertyDataType().GetType() &&
               p.ValueEquals(r);
    }

    void WriteObjectProperties(const FbxObject* object) {
        Step(object);
        WritePropertiesBlock(object);
    }

    // The properties block alone (no progress step).
    void WritePropertiesBlock(const FbxObject* object) {
        bool opened = six && !props70;
        if (opened) Begin("Properties60");
        for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
            if (p.GetFlag(FbxPropertyFlags::eNotSavable)) continue;
            if (!six && HeldByReference(object, p)) continue;
            if (HoldsDefault(object, p)) continue;
            if (!opened) {
                Begin("Properties70");
                opened = true;
            }
            WriteProperty(p);
        }
        if (opened) End(true);
    }

    void WritePropertyTemplate(const FbxObject* defaults) {
        FbxProperty first = defaults->GetFirstProperty();
        if (!first.IsValid() || first.GetFlag(FbxPropertyFlags::eNotSavable)) return;
        // FBX 6 files mark the records of node attributes.
        const bool attribute = six && defaults->GetClassId().Is(FbxNodeAttribute::ClassId);
        Begin("PropertyTemplate");
        w->ValueS(defaults->GetClassId().GetName());
        Begin(six && !props70 ? "Properties60" : "Properties70");
        for (FbxProperty p = first; p.IsValid(); p = defaults->GetNextProperty(p)) WriteProperty(p, attribute);
        End(true);
        End(true);
        if (six && defaults->GetClassId().Is(FbxNode::ClassId)) WriteAttributeTemplates();
    }

    // FBX 6 files keep node attributes inside their models: the templates
    // of their classes follow the model's, once, in the order the
    // document's attributes first name them (attributes written as objects
    // of their own have their own definitions).
    bool attribute_templates_done = false;
    void WriteAttributeTemplates() {
        if (attribute_templates_done || !document) return;
        attribute_templates_done = true;
        std::set<std::string> met;
        for (int i = 0; i < document->GetSrcObjectCount<FbxNodeAttribute>(); i++) {
            const FbxNodeAttribute* a = document->GetSrcObject<FbxNodeAttribute>(i);
            if (!a || IsWrittenAsObject6(a) || !met.insert(a->GetClassId().GetName()).second) continue;
            FbxObject* defaults = manager.CreateNewObjectFromClassId(a->GetClassId(), "");
            if (!defaults) continue;
            WritePropertyTemplate(defaults);
            defaults->Destroy();
        }
    }

    // --- the object list --------------------------------------------------------

    // Kinds written with a writer of their own, in the order of the section.
    static int KindRank(const FbxObject* o) {
        if (o->Is<FbxNodeAttribute>()) return 1;
        if (o->Is<FbxNode>()) return 2;
        if (o->Is<FbxPose>()) return 3;
        if (o->Is<FbxSurfaceMaterial>()) return 4;
        if (o->Is<FbxSkin>()) return 5;
        if (o->Is<FbxCluster>()) return 6;
        if (o->Is<FbxBlendShape>()) return 7;
        if (o->Is<FbxBlendShapeChannel>()) return 8;
        if (o->Is<FbxFileTexture>()) return 9;
        if (o->Is<FbxAnimStack>()) return 10;
        if (o->Is<FbxAnimCurve>()) return 11;
        if (o->Is<FbxAnimCurveNode>()) return 12;
        if (o->Is<FbxAnimLayer>()) return 13;
        if (o->Is<FbxVideo>()) return 14;
        return 0;
    }

    bool Skipped(const FbxObject* o) const {
        if (!o->GetObjectFlags(FbxObject::eSavable)) return true;
        if (scene && o == scene->GetRootNode()) return true;
        // A scene inside the written one names its root node in "Documents".
        if (const FbxScene* s = FbxCast<FbxScene>(o->GetDocument()); s && o == s->GetRootNode()) return true;
        if (o->Is<FbxDocumentInfo>() || o->Is<FbxDocument>()) return true;
        // A scene's thumbnail sits in its scene information; one without a
        // size has no record.
        if (const FbxThumbnail* t = FbxCast<FbxThumbnail>(o); t && (scene || t->GetSize() == FbxThumbnail::eNotSet))
            return true;
        // A curve without keys has no record.
        if (const FbxAnimCurve* c = FbxCast<FbxAnimCurve>(o)) return c->KeyGetCount() == 0;
        return false;
    }

    // The document's savable objects in source order, grouped by kind.
    // The written document, then the documents inside it, depth first, each
    // once (FBX 7 only: FBX 6 files hold one document).
    std::vector<FbxDocument*> DocumentList(FbxDocument* doc) const {
        std::vector<FbxDocument*> list;
        if (six)
            list.push_back(doc);
        else
            CollectDocuments(list, doc);
        return list;
    }

    // Appends the document and the documents inside it, depth first in
    // source order, each once (a document met again, or a cycle, adds
    // nothing). Without recursion, so that deep nesting cannot exhaust the
    // stack; a pathological tree stops at 4096 documents.
    static void CollectDocuments(std::vector<FbxDocument*>& list, FbxDocument* doc) {
        std::vector<FbxDocument*> pending{doc};
        while (!pending.empty() && list.size() < 4096) {
            FbxDocument* d = pending.back();
            pending.pop_back();
            if (!d || std::find(list.begin(), list.end(), d) != list.end()) continue;
            list.push_back(d);
            for (int i = d->GetSrcObjectCount() - 1; i >= 0; i--)
                if (FbxDocument* sub = FbxCast<FbxDocument>(d->GetSrcObject(i))) pending.push_back(sub);
        }
    }

    std::vector<FbxObject*> CollectObjects(FbxDocument* doc) {
        std::vector<std::vector<FbxObject*>> by_rank(15);
        std::vector<FbxObject*> generic;
        // FBX 7: every object of the document and of the documents inside
        // it, ordered by reference depth.
        std::vector<FbxObject*> sources;
        if (six) {
            for (int i = 0; i < doc->GetSrcObjectCount(); i++) sources.push_back(doc->GetSrcObject(i));
        } else {
            FbxObjectDepthList list;
            FbxCollectObjectsByDepth(FbxObject::ClassId, doc, list);
            sources = list.Objects();
        }
        // An object met twice (a source of two documents) is written once.
        std::set<const FbxObject*> seen;
        for (FbxObject* o : sources) {
            if (!o || Skipped(o) || !seen.insert(o).second) continue;
            if (o->Is<FbxGlobalSettings>()) continue;
            const int rank = KindRank(o);
            if (rank > 0)
                by_rank[(size_t)rank].push_back(o);
            else if (!FileType(o).empty() && !o->Is<FbxAnimEvaluator>())
                generic.push_back(o);
        }
        // Within a kind, an object comes after the object it is an instance
        // of, so that a reader meets the original first.
        auto by_depth = [&](const FbxObject* a, const FbxObject* b) {
            return FbxGetReferenceDepth(a) < FbxGetReferenceDepth(b);
        };
        std::vector<FbxObject*> all;
        for (auto& list : by_rank) {
            std::stable_sort(list.begin(), list.end(), by_depth);
            all.insert(all.end(), list.begin(), list.end());
        }
        std::stable_sort(generic.begin(), generic.end(), by_depth);
        all.insert(all.end(), generic.begin(), generic.end());
        return all;
    }

    // The type table of "Definitions": every object the objects section
    // writes (the scene's settings first), counted under its class's FBX
    // type name, so that each type's count is the number of its records.
    void CountObjectTypes(FbxDocument* doc) {
        DropTemplates();
        if (!six) return CountWrittenTypes(doc);
        auto add = [&](const FbxObject* o) { types.AddObject(*o); };
        if (scene) add(&scene->GetGlobalSettings());
        for (FbxObject* o : CollectObjects(doc)) {
            // FBX 6 counts only what it writes as objects of their own.
            const int rank = KindRank(o);
            if (six && ((rank == 0 && !FbxIsRigRecordClass(o) && !FbxIsSelectionRecordClass(o) &&
                         !o->Is<FbxContainer>() && !IsCacheRecordClass(o)) ||
                        (rank == 1 && !IsWrittenAsObject6(FbxCast<FbxNodeAttribute>(o))) || rank == 7 || rank == 8 ||
                        (rank >= 10 && rank <= 13)))
                continue;
            if (!FbxRigRecordIncluded(o, [&](const char* path, bool def) { return Option(path, def); })) continue;
            add(o);
        }
        if (six) {
            // Models, materials, textures and videos lead an FBX 6 list.
            int at = 0;
            for (const char* name : {"Model", "Material", "Texture", "Video"})
                if (types.Find(name)) types.MoveType(name, at++);
        }
    }

    // FBX 7: the document's savable sources in order, those of a document
    // inside it where that document is met (each document walked once), the
    // scene's root node left out; a character counts as "Character" while
    // characters are exported.
    void CountWrittenTypes(FbxDocument* doc) {
        std::set<const FbxDocument*> walked;
        CountSources(doc, walked, Option("Export|AdvOptGrp|Fbx|Character", true));
    }
    void CountSources(FbxDocument* d, std::set<const FbxDocument*>& walked, bool characters) {
        if (!d || walked.size() >= 4096 || !walked.insert(d).second) return;
        const FbxScene* s = FbxCast<FbxScene>(d);
        for (int i = 0; i < d->GetSrcObjectCount(); i++) {
            FbxObject* o = d->GetSrcObject(i);
            if (!o || (s && o == s->GetRootNode()) || !o->GetObjectFlags(FbxObject::eSavable)) continue;
            if (FbxDocument* sub = FbxCast<FbxDocument>(o)) {
                CountSources(sub, walked, characters);
            } else if (const FbxConstraint* c = FbxCast<FbxConstraint>(o);
                       c && characters && c->GetConstraintType() == FbxConstraint::eCharacter) {
                types.AddType("Character", o->GetClassId(), true);
            } else {
                types.AddObject(*o);
            }
        }
    }

    // Which types the generic writer writes and which get a property
    // template; FBX 6 files have no templates. Each template type gets an
    // object of its class holding the defaults.
    void MarkTemplateTypes() {
        types.MarkTemplateTypes();
        for (int i = 0; i < types.GetTypeCount(); i++) {
            TypeRecord& t = types.GetType(i);
            if (six) t.use_template = false;
            if (t.use_template) t.defaults = manager.CreateNewObjectFromClassId(t.class_id, "");
        }
    }

    // --- sections ---------------------------------------------------------------

    void WriteSceneInfo(FbxDocumentInfo* info) {
        FbxWriteSceneInfo(
            *w, info, true, [&](FbxObject& object) { WriteObjectProperties(&object); }, !six);
    }

    bool WriteHeader(FbxDocument* doc) {
        if (header) header->mFileVersion = file_version;
        if (!io.ProjectCreateFile()) {
            status->SetCode(FbxStatus::eFailure, "File is corrupted (or invalid)");
            return false;
        }
        Nest();
        io.WriteHeaderExtensionBegin();
        FbxIOHeaderWriting h;
        h.header_version = file_version >= 7700 ? 1004 : 1003;
        h.file_version = file_version;
        h.info = header;
        h.encryption_type = Binary();
        h.salt = encrypted ? protection.salt : nullptr;
        h.check = encrypted ? protection.check : nullptr;
        h.protection_type = protection.type;
        // The exporter's camera resolution goes into FBX 6 headers only.
        h.camera_resolution = six;
        // Files of a writer that is no built-in one say so; the others hold
        // the block (with their time-code definition) from 7700 on.
        h.io_plugin = front && !front->IsBuiltInWriter();
        h.other_flags = file_version >= 7700 || h.io_plugin;
        io.WriteHeaderInfo(h);
        const FbxLocalTime stamp = FbxHeaderTimeStamp(header);
        const char* creator = FbxHeaderCreator(header);
        if (!six) WriteSceneInfo(doc->GetDocumentInfo());
        io.WriteHeaderExtensionEnd();
        io.WriteHeaderFinish();
        if (Binary() && !six) {
            // The file's identity and creation time, as readers expect them
            // beside the header.
            Begin("FileId");
            const uint8_t id[16] = {0x28, 0xb3, 0x2a, 0xeb, 0xb6, 0x24, 0xcc, 0xc2,
                                    0xbf, 0xc8, 0xb0, 0x2a, 0xa9, 0x2b, 0xfc, 0xf1};
            w->ValueR(id, sizeof id);
            End(false);
        }
        char created[64];
        std::snprintf(created, sizeof created, "%04d-%02d-%02d %02d:%02d:%02d:%03d", stamp.mYear, stamp.mMonth,
                      stamp.mDay, stamp.mHour, stamp.mMinute, stamp.mSecond, std::max(stamp.mMillisecond, 0));
        FieldS("CreationTime", created);
        FieldS("Creator", creator);
        int major = 0, minor = 0, revision = 0;
        FbxIO::ProjectConvertVersionNumber(io.GetFileVersionEntry(0), major, minor, revision);
        if ((minor > 0 || revision > 0) && scene && !six) WriteSceneGlobalSettings(scene->GetGlobalSettings());
        if (status->Error()) {
            status->SetCode(FbxStatus::eFailure, "File is corrupted (or invalid)");
            return false;
        }
        return true;
    }

    // FBX 6: the document's name, before the definitions.
    bool WriteDocumentDescription(FbxDocument* doc) {
        Banner(" Document Description");
        Begin("Document");
        FieldS("Name", doc->GetName());
        End(true);
        if (!status->Error()) return true;
        status->SetCode(FbxStatus::eFailure, "Out of disk space");
        return false;
    }

    // The settings object: no name or type values, its version and its
    // properties.
    void WriteSceneGlobalSettings(FbxGlobalSettings& settings_object) {
        Nest();
        io.FieldWriteBegin("GlobalSettings");
        io.FieldWriteBlockBegin();
        io.FieldWriteI("Version", 1000);
        WriteObjectProperties(&settings_object);
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
    }

    bool WriteDocumentsSection(FbxDocument* doc) {
        Banner(" Documents Description");
        Nest();
        io.FieldWriteBegin("Documents");
        io.FieldWriteBlockBegin();
        const std::vector<FbxDocument*> documents = DocumentList(doc);
        io.FieldWriteI("Count", (int)documents.size());
        for (size_t i = 0; i < documents.size(); i++) WriteDocument(documents[i], i != 0);
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
        if (status->Error()) {
            status->SetCode(FbxStatus::eFailure, "out of disk space");
            return false;
        }
        return true;
    }

    // One document: id, name and type, its properties and, for a scene, its
    // root node; a document inside the written one also its scene
    // information (the written one's is in the header).
    void WriteDocument(FbxDocument* d, bool with_scene_info) {
        io.FieldWriteBegin("Document");
        io.FieldWriteLL((int64_t)(intptr_t)d);
        io.FieldWriteC(d->GetName());
        const char* type = d->GetClassId().GetFbxFileTypeName(true);
        io.FieldWriteC(type ? type : "");
        io.FieldWriteBlockBegin();
        WriteObjectProperties(d);
        if (FbxScene* s = FbxCast<FbxScene>(d)) io.FieldWriteLL("RootNode", GetObjectId(s->GetRootNode()));
        if (with_scene_info && d->GetDocumentInfo()) WriteSceneInfo(d->GetDocumentInfo());
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
    }

    bool WriteReferences() {
        Banner(" Document References");
        FbxWriteReferences(*w, document, *reference_table, target.GetPath(), six,
                           [this](const FbxObject* o) { return GetObjectId(o); });
        if (!status->Error()) return true;
        status->SetCode(FbxStatus::eFailure, "Out of disk space");
        return false;
    }

    void WriteDefinitions(FbxDocument* doc) {
        if (!types_given) {
            CountObjectTypes(doc);
            MarkTemplateTypes();
        }
        if (progress) progress->SetTotal((float)types.GetTotalCount());
        writing_definitions = true;
        Banner(" Object definitions");
        Nest();
        io.FieldWriteBegin("Definitions");
        io.FieldWriteBlockBegin();
        io.FieldWriteI("Version", 100);
        const int total = types.GetTotalCount();
        // The plug-ins' parameters count as one more kind of object.
        const int plugins = scene ? manager.GetPlugInCount() : 0;
        io.FieldWriteI("Count", total + (plugins > 0 ? 1 : 0));
        auto object_type = [&](const char* name, int count, const FbxObject* defaults) {
            io.FieldWriteBegin("ObjectType");
            io.FieldWriteC(name);
            io.FieldWriteBlockBegin();
            io.FieldWriteI("Count", count);
            if (defaults) WritePropertyTemplate(defaults);
            io.FieldWriteBlockEnd();
            io.FieldWriteEnd();
        };
        for (int i = 0; i < types.GetTypeCount(); i++) {
            const TypeRecord& t = types.GetType(i);
            object_type(t.name.c_str(), t.count, t.use_template ? t.defaults : nullptr);
        }
        if (plugins > 0) object_type("PluginParameters", plugins, nullptr);
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
        writing_definitions = false;
    }

    // --- object records -----------------------------------------------------------

    // An object without flags of its own gets the one its kind is known by.
    void WriteTypeFlags(const FbxObject* object, const char* fallback) {
        FbxStringList flags;
        if (object) flags = object->GetTypeFlags();
        if (flags.GetCount() == 0 && fallback) flags.Add(fallback);
        Begin("TypeFlags");
        for (int i = 0; i < flags.GetCount(); i++) w->ValueS(flags.GetStringAt(i).Buffer());
        End(false);
    }

    void WriteVectorArray(const char* name, const FbxGeometryBase& g, bool with_w) {
        const int n = g.GetControlPointsCount();
        if (n <= 0) return;
        FbxAMatrix pivot;
        if (const FbxGeometry* geometry = FbxCast<FbxGeometry>(&g)) geometry->GetPivot(pivot);
        const bool identity = pivot.IsIdentity(1e-6);
        std::vector<double> v;
        v.reserve((size_t)n * (with_w ? 4 : 3));
        for (int i = 0; i < n; i++) {
            const FbxVector4 p = g.GetControlPointAt(i);
            double x = p[0], y = p[1], z = p[2];
            if (!identity) {
                const auto& m = pivot.mData;
                x = p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0];
                y = p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1];
                z = p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2];
            }
            v.push_back(x);
            v.push_back(y);
            v.push_back(z);
            if (with_w) v.push_back(p[3]);
        }
        WriteDoubleArrayField(name, v);
    }

    // Common fields of an element record: version, name, modes.
    void ElementHead(const char* record, int index, int version, FbxLayerElement* e) {
        Begin(record);
        w->ValueI(index);
        FieldI("Version", version);
        FieldS("Name", e->GetName());
        FieldS("MappingInformationType", FbxGetMappingModeName(e->GetMappingMode()));
        FieldS("ReferenceInformationType", FbxGetReferenceModeName(e->GetReferenceMode()));
    }

    template <class T> static std::vector<T> Items(FbxLayerElementArrayTemplate<T>& a) {
        std::vector<T> out;
        const int n = a.GetCount();
        out.reserve((size_t)n);
        for (int i = 0; i < n; i++) out.push_back(a.GetAt(i));
        return out;
    }

    // A layer element's index array as one int array field; nothing when
    // the array is empty.
    void WriteLayerIndexArray(const char* name, FbxLayerElementArrayTemplate<int>& indices) {
        WriteIntArrayField(name, Items(indices));
    }

    void WriteVectorElement(FbxLayerElementTemplate<FbxVector4>* e, int type, int index,
                            std::map<const void*, int>& map) {
        static const char* const values[] = {"Normals", "Binormals", "Tangents"};
        static const char* const ws[] = {"NormalsW", "BinormalsW", "TangentsW"};
        static const char* const idx[] = {"NormalsIndex", "BinormalsIndex", "TangentsIndex"};
        const int k = type - 1;
        map[e] = index;
        ElementHead(FbxLayerElementFieldName(type), index, format_version >= 201400 ? 102 : 101, e);
        const std::vector<FbxVector4> v = Items(e->GetDirectArray());
        if (!v.empty()) {
            std::vector<double> xyz, wv;
            for (const FbxVector4& x : v) {
                xyz.push_back(x[0]);
                xyz.push_back(x[1]);
                xyz.push_back(x[2]);
                wv.push_back(x[3]);
            }
            WriteDoubleArrayField(values[k], xyz);
            if (format_version >= 201400) WriteDoubleArrayField(ws[k], wv);
        }
        if (e->GetReferenceMode() != FbxLayerElement::eDirect) WriteLayerIndexArray(idx[k], e->GetIndexArray());
        End(true);
    }

    // The geometry's version, its layer elements by kind and the "Layer"
    // records that group them. Only meshes carry the per-vertex kinds. The
    // FBX 6 writer writes its own.
    void WriteLayerElements(FbxLayerContainer& g) {
        if (six) {
            if (layers6) layers6(g, current_node6);
            return;
        }
        FieldI("GeometryVersion", 124);
        std::map<const void*, int> map;
        if (g.GetAttributeType() == FbxNodeAttribute::eMesh) {
            WriteLayerElementNormals(g, map);
            WriteLayerElementBinormals(g, map);
            WriteLayerElementTangents(g, map);
            WriteLayerElementPolygonGroups(g, map);
            WriteLayerElementColors(g, map);
            WriteLayerElementUVs(g, map);
            WriteLayerElementSmoothing(g, map);
            WriteLayerElementUserData(g, map);
            WriteLayerElementVisibility(g, map);
            WriteLayerElementEdgeCrease(g, map);
            WriteLayerElementVertexCrease(g, map);
            WriteLayerElementHole(g, map);
        }
        WriteLayerElementMaterials(g, map);
        WriteLayers(g, map);
        // FBX 2011 files keep the first target of every blend-shape channel
        // inside its geometry (blend shapes and shapes are no objects there).
        if (format_version == 201100 && g.GetAttributeType() != FbxNodeAttribute::eTrimNurbsSurface)
            if (FbxGeometry* geometry = FbxCast<FbxGeometry>(&g)) WriteGeometryShapes(*geometry);
    }

    // A mesh's targets carry the normals of their changed points.
    void WriteGeometryShapes(FbxGeometry& geometry) {
        FbxMesh* mesh = FbxCast<FbxMesh>(&geometry);
        for (const auto& [channel, shape] : FbxFirstTargetShapes(geometry)) {
            std::vector<int> indices;
            std::vector<double> deltas;
            const bool changed = FbxLegacyShapeDeltas(*shape, geometry, indices, deltas);
            const std::vector<double> normals =
                mesh ? ShapeNormals(*mesh, *shape, changed ? indices : std::vector<int>()) : std::vector<double>();
            // A "Shape" block named without the name-space prefix, each of
            // its lists one array.
            Begin("Shape");
            w->ValueS(shape->GetNameWithoutNameSpacePrefix());
            Begin("Indexes");
            WriteIntArrayValue(indices.data(), (int)indices.size());
            End(false);
            WriteDoubleArrayField("Vertices", deltas);
            if (mesh) WriteDoubleArrayField("Normals", normals);
            End(true);
        }
    }

    // Normals, binormals or tangents (types 1, 2, 3), one record a layer.
    void WriteVectorElements(FbxLayerContainer& g, int type, std::map<const void*, int>& map) {
        int i = 0;
        for (int l = 0; l < g.GetLayerCount(); l++) {
            auto* e = (FbxLayerElementTemplate<FbxVector4>*)g.GetLayer(l)->GetLayerElementOfType(
                (FbxLayerElement::EType)type);
            if (e) WriteVectorElement(e, type, i++, map);
        }
    }
    void WriteLayerElementNormals(FbxLayerContainer& g, std::map<const void*, int>& map) {
        WriteVectorElements(g, FbxLayerElement::eNormal, map);
    }
    void WriteLayerElementBinormals(FbxLayerContainer& g, std::map<const void*, int>& map) {
        WriteVectorElements(g, FbxLayerElement::eBiNormal, map);
    }
    void WriteLayerElementTangents(FbxLayerContainer& g, std::map<const void*, int>& map) {
        WriteVectorElements(g, FbxLayerElement::eTangent, map);
    }

    // Polygon groups held through an index array (a direct one has none).
    void WriteLayerElementPolygonGroups(FbxLayerContainer& g, std::map<const void*, int>& map) {
        int i = 0;
        for (int l = 0; l < g.GetLayerCount(); l++) {
            auto* e =
                (FbxLayerElementPolygonGroup*)g.GetLayer(l)->GetLayerElementOfType(FbxLayerElement::ePolygonGroup);
            if (!e) continue;
            const int at = i++;
            if (e->GetReferenceMode() == FbxLayerElement::eDirect) continue;
            map[e] = at;
            ElementHead("LayerElementPolygonGroup", at, 101, e);
            WriteLayerIndexArray("PolygonGroup", e->GetIndexArray());
            End(true);
        }
    }

    void WriteLayerElementColors(FbxLayerContainer& g, std::map<const void*, int>& map) {
        int i = 0;
        for (int l = 0; l < g.GetLayerCount(); l++) {
            FbxLayerElementVertexColor* e = g.GetLayer(l)->GetVertexColors();
            if (!e) continue;
            const int at = i++;
            if (e->GetReferenceMode() == FbxLayerElement::eIndex) continue;
            map[e] = at;
            ElementHead("LayerElementColor", at, 101, e);
            std::vector<double> c;
            for (const FbxColor& x : Items(e->GetDirectArray())) {
                c.push_back(x.mRed);
                c.push_back(x.mGreen);
                c.push_back(x.mBlue);
                c.push_back(x.mAlpha);
            }
            WriteDoubleArrayField("Colors", c);
            if (e->GetReferenceMode() == FbxLayerElement::eIndexToDirect)
                WriteLayerIndexArray("ColorIndex", e->GetIndexArray());
            End(true);
        }
    }

    // The UVs of every texture channel, channel by channel.
    void WriteLayerElementUVs(FbxLayerContainer& g, std::map<const void*, int>& map) {
        for (int channel = FbxLayerElement::eTextureDiffuse; channel <= FbxLayerElement::eTextureDisplacementVector;
             channel++)
            WriteLayerElementUVChannel(g, channel, map);
    }

    void WriteLayerElementUVChannel(FbxLayerContainer& g, int channel, std::map<const void*, int>& map) {
        int c = 0;
        for (int l = 0; l < g.GetLayerCount(); l++) {
            FbxLayerElementUV* e = g.GetLayer(l)->GetUVs((FbxLayerElement::EType)channel);
            if (!e || e->GetReferenceMode() == FbxLayerElement::eIndex) continue;
            map[e] = c;
            ElementHead(FbxLayerElementFieldName(channel), c, 101, e);
            c++;
            std::vector<double> uv;
            for (const FbxVector2& x : Items(e->GetDirectArray())) {
                uv.push_back(x[0]);
                uv.push_back(x[1]);
            }
            WriteDoubleArrayField("UV", uv);
            if (e->GetReferenceMode() == FbxLayerElement::eIndexToDirect)
                WriteLayerIndexArray("UVIndex", e->GetIndexArray());
            End(true);
        }
    }

    // Smoothing by polygon or by edge, held directly; other kinds have no
    // record.
    void WriteLayerElementSmoothing(FbxLayerContainer& g, std::map<const void*, int>& map) {
        int i = 0;
        for (int l = 0; l < g.GetLayerCount(); l++) {
            FbxLayerElementSmoothing* e = g.GetLayer(l)->GetSmoothing();
            if (!e) continue;
            const int at = i++;
            const int mapping = e->GetMappingMode();
            if ((mapping != FbxLayerElement::eByPolygon && mapping != FbxLayerElement::eByEdge) ||
                e->GetReferenceMode() != FbxLayerElement::eDirect)
                continue;
            map[e] = at;
            ElementHead("LayerElementSmoothing", at, 102, e);
            WriteIntArrayField("Smoothing", Items(e->GetDirectArray()));
            End(true);
        }
    }

    void WriteLayerElementVisibility(FbxLayerContainer& g, std::map<const void*, int>& map) {
        WriteFlagElements<FbxLayerElementVisibility>(g, FbxLayerElement::eVisibility, "Visibility", map);
    }
    void WriteLayerElementEdgeCrease(FbxLayerContainer& g, std::map<const void*, int>& map) {
        WriteCreaseElements(g, FbxLayerElement::eEdgeCrease, "EdgeCrease", map);
    }
    void WriteLayerElementVertexCrease(FbxLayerContainer& g, std::map<const void*, int>& map) {
        WriteCreaseElements(g, FbxLayerElement::eVertexCrease, "VertexCrease", map);
    }
    void WriteLayerElementHole(FbxLayerContainer& g, std::map<const void*, int>& map) {
        WriteFlagElements<FbxLayerElementHole>(g, FbxLayerElement::eHole, "Hole", map);
    }

    // Materials held through an index array; all the same keeps one index.
    void WriteLayerElementMaterials(FbxLayerContainer& g, std::map<const void*, int>& map) {
        int i = 0;
        for (int l = 0; l < g.GetLayerCount(); l++) {
            FbxLayerElementMaterial* e = g.GetLayer(l)->GetMaterials();
            if (!e) continue;
            const int at = i++;
            if (e->GetReferenceMode() == FbxLayerElement::eDirect) continue;
            map[e] = at;
            ElementHead("LayerElementMaterial", at, 101, e);
            std::vector<int> indices = Items(*e->IndexArray());
            if (e->GetMappingMode() == FbxLayerElement::eAllSame && indices.size() > 1)
                indices.erase(indices.begin() + 1, indices.end());
            WriteIntArrayField("Materials", indices);
            End(true);
        }
    }

    template <class E> void WriteFlagElements(FbxLayerContainer& g, FbxLayerElement::EType type, const char* field,
                                              std::map<const void*, int>& map) {
        int i = 0;
        for (int l = 0; l < g.GetLayerCount(); l++) {
            auto* e = (E*)g.GetLayer(l)->GetLayerElementOfType(type);
            if (!e) continue;
            map[e] = i;
            ElementHead(FbxLayerElementFieldName(type), i++, 101, e);
            const std::vector<bool> v = Items(e->GetDirectArray());
            if (!v.empty()) {
                Begin(field);
                std::unique_ptr<bool[]> b(new bool[v.size()]);
                for (size_t k = 0; k < v.size(); k++) b[k] = v[k];
                WriteBoolArrayValue(b.get(), (int)v.size());
                End(false);
            }
            End(true);
        }
    }

    // User data: one "UserDataArray" block a column, with its type (by the
    // data type's own name) and name. A column of another type than bool,
    // int, float and double goes as doubles, which this reader keeps.
    void WriteLayerElementUserData(FbxLayerContainer& g, std::map<const void*, int>& map) {
        int i = 0;
        for (int l = 0; l < g.GetLayerCount(); l++) {
            auto* e = (FbxLayerElementUserData*)g.GetLayer(l)->GetLayerElementOfType(FbxLayerElement::eUserData);
            if (!e) continue;
            map[e] = i;
            ElementHead("LayerElementUserData", i++, 101, e);
            FieldI("UserDataId", e->GetId());
            for (int c = 0; c < e->GetDirectArrayCount(); c++) {
                // A column that holds no values (not a number) is not written.
                if (!e->GetDirectArray(c)) continue;
                Begin("UserDataArray");
                EFbxType t = e->GetDataType(c);
                if (t != eFbxBool && t != eFbxInt && t != eFbxFloat) t = eFbxDouble;
                FieldS("UserDataType", FbxGetDataTypeFromEnum(t).GetName());
                FieldS("UserDataName", e->GetDataName(c));
                // Each column as an array of its own type.
                const std::vector<double>& v = *e->GetDirectArray(c);
                const int n = (int)v.size();
                if (n > 0) {
                    Begin("UserData");
                    if (t == eFbxBool) {
                        const auto flags = std::make_unique<bool[]>(v.size());
                        for (int k = 0; k < n; k++) flags[(size_t)k] = v[(size_t)k] != 0;
                        WriteBoolArrayValue(flags.get(), n);
                    } else if (t == eFbxInt) {
                        const std::vector<int> ints(v.begin(), v.end());
                        WriteIntArrayValue(ints.data(), n);
                    } else if (t == eFbxFloat && !six) {
                        const std::vector<float> floats(v.begin(), v.end());
                        WriteFloatArrayValue(floats.data(), n);
                    } else {
                        WriteDoubleArrayValue(v.data(), n);
                    }
                    End(false);
                }
                End(true);
            }
            if (e->GetReferenceMode() == FbxLayerElement::eIndexToDirect)
                WriteLayerIndexArray("UserDataIndex", e->GetIndexArray());
            End(true);
        }
    }

    void WriteCreaseElements(FbxLayerContainer& g, FbxLayerElement::EType type, const char* field,
                             std::map<const void*, int>& map) {
        int i = 0;
        for (int l = 0; l < g.GetLayerCount(); l++) {
            auto* e = (FbxLayerElementCrease*)g.GetLayer(l)->GetLayerElementOfType(type);
            if (!e) continue;
            map[e] = i;
            ElementHead(FbxLayerElementFieldName(type), i++, 101, e);
            WriteDoubleArrayField(field, Items(e->GetDirectArray()));
            End(true);
        }
    }

    // Every element a layer holds is named, also one of a kind that has no
    // record of its own here (textures, which the reader takes from the
    // node) or that was not written: its index is then 0.
    void WriteLayers(FbxLayerContainer& g, const std::map<const void*, int>& map) {
        int number = 0;
        for (int l = 0; l < g.GetLayerCount(); l++) {
            FbxLayer* layer = g.GetLayer(l);
            std::vector<std::pair<const char*, const void*>> present;
            for (int type = 1; type <= 13; type++) {
                if (type == FbxLayerElement::eUV) continue;
                if (FbxLayerElement* e = layer->GetLayerElementOfType((FbxLayerElement::EType)type))
                    present.emplace_back(FbxLayerElementFieldName(type), e);
            }
            for (int channel = FbxLayerElement::eTextureDiffuse; channel <= FbxLayerElement::eTextureDisplacementVector;
                 channel++) {
                if (FbxLayerElementTexture* e = layer->GetTextures((FbxLayerElement::EType)channel))
                    present.emplace_back(FbxLayerTextureFieldName(channel), e);
                if (FbxLayerElementUV* e = layer->GetUVs((FbxLayerElement::EType)channel))
                    present.emplace_back(FbxLayerElementFieldName(channel), e);
            }
            if (present.empty()) continue;
            Begin("Layer");
            w->ValueI(number++);
            FieldI("Version", 100);
            for (const auto& [name, e] : present) {
                Begin("LayerElement");
                FieldS("Type", name);
                auto it = map.find(e);
                FieldI("TypedIndex", it == map.end() ? 0 : it->second);
                End(true);
            }
            End(true);
        }
    }

    void WriteMesh(FbxMesh& mesh) {
        if (mesh.GetControlPointsCount() <= 0) return;
        WriteMeshSmoothness(mesh);
        WriteMeshVertices(mesh);
        WriteMeshPolygonVertexIndex(mesh);
        WriteMeshEdges(mesh);
        WriteLayerElements(mesh);
    }

    // The sub-division display settings of a medium or fine mesh.
    void WriteMeshSmoothness(FbxMesh& mesh) {
        if (mesh.GetSmoothness() <= 1) return;
        FieldI("Smoothness", mesh.GetSmoothness());
        FieldI("PreviewDivisionLevels", mesh.GetPreviewDivisionLevels());
        FieldI("RenderDivisionLevels", mesh.GetRenderDivisionLevels());
        FieldI("DisplaySubdivisions", mesh.GetDisplaySubdivisions() ? 1 : 0);
        FieldI("BoundaryRule", mesh.GetBoundaryRule());
        FieldI("PreserveBorders", mesh.GetPreserveBorders() ? 1 : 0);
        FieldI("PreserveHardEdges", mesh.GetPreserveHardEdges() ? 1 : 0);
        FieldI("PropagateEdgeHardness", mesh.GetPropagateEdgeHardness() ? 1 : 0);
    }

    void WriteMeshVertices(FbxMesh& mesh) { WriteVectorArray("Vertices", mesh, false); }

    // Each polygon's control points, its last one as its complement.
    void WriteMeshPolygonVertexIndex(FbxMesh& mesh) {
        if (mesh.GetPolygonCount() <= 0 || mesh.GetPolygonVertexCount() <= 0) return;
        std::vector<int> indices;
        indices.reserve((size_t)mesh.GetPolygonVertexCount());
        for (int p = 0; p < mesh.GetPolygonCount(); p++) {
            const int n = mesh.GetPolygonSize(p);
            for (int k = 0; k < n; k++) {
                const int v = mesh.GetPolygonVertex(p, k);
                indices.push_back(k == n - 1 ? ~v : v);
            }
        }
        WriteIntArrayField("PolygonVertexIndex", indices);
    }

    void WriteMeshEdges(FbxMesh& mesh) {
        if (mesh.GetMeshEdgeCount() <= 0) return;
        WriteIntArrayField("Edges",
                           std::vector<int>(mesh.GetMeshEdges(), mesh.GetMeshEdges() + mesh.GetMeshEdgeCount()));
    }

    // A shape as the offsets of its changed control points from its base.
    // From 2019 on a shape that is not of the legacy style is written in its
    // newer form: version 101, changed points as absolute positions when the
    // shape is in absolute mode.
    void WriteShape(FbxShape& shape) {
        FbxGeometry* base = shape.GetBaseGeometry();
        if (!base) return;
        if (format_version < 201900 || shape.GetLegacyStyle())
            WriteLegacyShape(*base, shape);
        else
            WriteShapeContent(*base, shape);
    }

    void WriteLegacyShape(FbxGeometry& base, FbxShape& shape) {
        FieldI("Version", 100);
        const std::vector<int> changed = CollectChangedControlPoints(base, shape);
        WriteShapeIndexesAndVertices(base, shape, changed, false);
        WriteShapeNormals(base, shape, changed);
    }

    // The normals of the older shape form: per changed control point (one
    // zero normal when none changed) how the target's normal differs from
    // the base mesh's, through the base's pivot. Zeros unless both have a
    // normal element (on their first layer that holds one) alike in count
    // and modes, mapped by control point or by polygon vertex; by polygon
    // vertex the first one on the point stands for it.
    static std::vector<double> ShapeNormals(FbxMesh& base, FbxShape& shape, const std::vector<int>& changed) {
        std::vector<double> out(3 * std::max<size_t>(changed.size(), 1), 0.0);
        auto first = [](FbxLayerContainer& g) -> FbxLayerElementNormal* {
            for (int l = 0; l < g.GetLayerCount(); l++)
                if (FbxLayerElementNormal* e = g.GetLayer(l)->GetNormals()) return e;
            return nullptr;
        };
        FbxLayerElementNormal* b = first(base);
        FbxLayerElementNormal* t = first(shape);
        if (!b || !t || changed.empty()) return out;
        const FbxLayerElement::EMappingMode mapping = b->GetMappingMode();
        const int n = b->GetDirectArray().GetCount();
        if (t->GetDirectArray().GetCount() != n || t->GetMappingMode() != mapping ||
            t->GetReferenceMode() != b->GetReferenceMode() ||
            (mapping != FbxLayerElement::eByControlPoint && mapping != FbxLayerElement::eByPolygonVertex))
            return out;
        FbxAMatrix pivot;
        base.GetPivot(pivot);
        const int* vertices = base.GetPolygonVertices();
        const int vertex_count = base.GetPolygonVertexCount();
        for (size_t k = 0; k < changed.size(); k++) {
            int e = changed[k];
            if (mapping == FbxLayerElement::eByPolygonVertex) {
                int at = 0;
                for (int v = 0; vertices && v < vertex_count; v++)
                    if (vertices[v] == changed[k]) {
                        at = v;
                        break;
                    }
                e = at;
            }
            if (b->GetReferenceMode() != FbxLayerElement::eDirect)
                e = e < b->GetIndexArray().GetCount() ? b->GetIndexArray().GetAt(e) : -1;
            if (e < 0 || e >= n) continue;
            const FbxVector4 d = pivot.MultT(t->GetDirectArray().GetAt(e)) - pivot.MultT(b->GetDirectArray().GetAt(e));
            for (int c = 0; c < 3; c++) out[3 * k + (size_t)c] = d[c];
        }
        return out;
    }

    // "Normals" of the older shape form (meshes only).
    void WriteShapeNormals(FbxGeometry& base, FbxShape& shape, const std::vector<int>& changed) {
        if (FbxMesh* mesh = FbxCast<FbxMesh>(&base))
            WriteDoubleArrayField("Normals", ShapeNormals(*mesh, shape, changed));
    }

    // The newer form: version 101, the changed points as absolute positions
    // when the shape is in absolute mode.
    bool WriteShapeContent(FbxGeometry& base, FbxShape& shape) {
        FieldI("Version", 101);
        const bool ok = WriteShapeIndexesAndVertices(base, shape, CollectChangedControlPoints(base, shape),
                                                     shape.GetAbsoluteMode());
        if (ok) WriteShapeLayerElements(base, shape);
        return ok;
    }

    // A mesh target's normals, binormals, tangents, vertex colours and UVs,
    // sparse against the base mesh's (written from a copy; the shape stays
    // as it is), and the layers that group them. True when layers were
    // written.
    bool WriteShapeLayerElements(FbxGeometry& base, const FbxShape& shape) {
        if (!base.Is<FbxMesh>()) return false;
        FbxShape* copy = FbxCast<FbxShape>(shape.Clone(FbxObject::eDeepClone));
        if (!copy) return false;
        // Null when the FBX 6 writer writes through these records.
        FbxWriterFbx7* const writer = dynamic_cast<FbxWriterFbx7*>(front);
        for (int type : {FbxLayerElement::eNormal, FbxLayerElement::eBiNormal, FbxLayerElement::eTangent})
            FbxWriterFbx7::MakeShapeVectorDeltas(writer, type, false, &base, copy, true, false);
        FbxWriterFbx7::MakeShapeColorDeltas(writer, FbxLayerElement::eVertexColor, false, &base, copy, false, true);
        FbxWriterFbx7::MakeShapeUVDeltas(writer, FbxLayerElement::eUV, false, &base, copy, false, false);
        std::map<const void*, int> map;
        WriteLayerElementNormals(*copy, map);
        WriteLayerElementBinormals(*copy, map);
        WriteLayerElementTangents(*copy, map);
        WriteLayerElementColors(*copy, map);
        WriteLayerElementUVs(*copy, map);
        // The layers name the elements just written, those of the copy.
        const bool layers = !map.empty();
        if (layers) WriteLayers(*copy, map);
        copy->Destroy();
        return layers;
    }

    // The control points of a shape whose X, Y or Z differ from its base's;
    // none when their counts differ.
    static std::vector<int> CollectChangedControlPoints(FbxGeometry& base, FbxShape& shape) {
        std::vector<int> indices;
        if (shape.GetControlPointsCount() != base.GetControlPointsCount()) return indices;
        for (int i = 0; i < shape.GetControlPointsCount(); i++) {
            const FbxVector4 s = shape.GetControlPointAt(i);
            const FbxVector4 b = base.GetControlPointAt(i);
            if (std::fabs(s[0] - b[0]) > 1e-6 || std::fabs(s[1] - b[1]) > 1e-6 || std::fabs(s[2] - b[2]) > 1e-6)
                indices.push_back(i);
        }
        return indices;
    }

    // "Indexes" and "Vertices": the changed points' offsets from the base,
    // or their positions in absolute mode; a shape that changes nothing
    // holds the one index 0 (-1 in absolute mode) and a zero point.
    bool WriteShapeIndexesAndVertices(FbxGeometry& base, FbxShape& shape, std::vector<int> indices, bool absolute) {
        std::vector<double> values;
        FbxAMatrix pivot;
        base.GetPivot(pivot);
        for (int i : indices) {
            const FbxVector4 s = pivot.MultT(shape.GetControlPointAt(i));
            const FbxVector4 b = pivot.MultT(base.GetControlPointAt(i));
            const FbxVector4 at = shape.GetControlPointAt(i);
            for (int k = 0; k < 3; k++) values.push_back(absolute ? at[k] : s[k] - b[k]);
        }
        if (indices.empty()) {
            indices.push_back(absolute ? -1 : 0);
            values.assign(3, 0.0);
        }
        WriteIntArrayField("Indexes", indices);
        WriteDoubleArrayField("Vertices", values);
        return true;
    }

    // An attribute's content, loaded for the write when its document's
    // peripheral holds it, and given back afterwards (shapes stay loaded).
    void WriteNodeAttributeBody(FbxNodeAttribute* a) {
        if (!a) return WriteTypeFlags(nullptr, "Null");
        if (!a->GetObjectFlags(FbxObject::eSavable)) return;
        if (!a->ContentIsLoaded()) a->ContentLoad();
        WriteNodeAttributeContent(a);
        if (a->GetAttributeType() != FbxNodeAttribute::eShape) a->ContentUnload();
    }

    // Documents that are not scenes hold their geometry only with
    // "Export|AdvOptGrp|Fbx|Model": without it, what is not a null, marker,
    // skeleton, camera or light is written as a null.
    static bool KeptWithoutModels(int type) {
        switch (type) {
        case FbxNodeAttribute::eUnknown:
        case FbxNodeAttribute::eNull:
        case FbxNodeAttribute::eMarker:
        case FbxNodeAttribute::eSkeleton:
        case FbxNodeAttribute::eCamera:
        case FbxNodeAttribute::eLight:
        case FbxNodeAttribute::eLODGroup:
        case FbxNodeAttribute::eCachedEffect: return true;
        default: return false;
        }
    }

    void WriteNodeAttributeContent(FbxNodeAttribute* a) {
        // FBX 6 files: the FBX 6 writer's own surfaces.
        if (six && geometry6 && geometry6(*a, current_node6)) return;
        if (!scene && !Option("Export|AdvOptGrp|Fbx|Model", true) && !KeptWithoutModels(a->GetAttributeType()))
            return WriteTypeFlags(nullptr, "Null");
        switch (a->GetAttributeType()) {
        case FbxNodeAttribute::eNull: WriteTypeFlags(a, "Null"); break;
        case FbxNodeAttribute::eMarker:
            if (FbxNode* node = a->GetNode()) WriteTypeFlags(node, "Marker");
            break;
        case FbxNodeAttribute::eSkeleton:
            if (FbxNode* node = a->GetNode()) WriteTypeFlags(node, "Skeleton");
            break;
        case FbxNodeAttribute::eMesh: WriteMesh(*FbxCast<FbxMesh>(a)); break;
        case FbxNodeAttribute::eCamera: WriteCamera(*FbxCast<FbxCamera>(a)); break;
        case FbxNodeAttribute::eCameraStereo:
            if (auto* stereo = FbxCast<FbxCameraStereo>(a)) WriteCameraStereo(*stereo);
            break;
        case FbxNodeAttribute::eCameraSwitcher:
            if (auto* switcher = FbxCast<FbxCameraSwitcher>(a)) WriteCameraSwitcher(*switcher);
            break;
        case FbxNodeAttribute::eLight:
            FieldS("TypeFlags", "Light");
            FieldI("GeometryVersion", 124);
            break;
        case FbxNodeAttribute::eShape: WriteShape(*FbxCast<FbxShape>(a)); break;
        case FbxNodeAttribute::eNurbs:
        case FbxNodeAttribute::eNurbsSurface: WriteNurbs(*FbxCast<FbxGeometry>(a)); break;
        case FbxNodeAttribute::eLine: WriteLine(*FbxCast<FbxLine>(a)); break;
        case FbxNodeAttribute::eNurbsCurve: WriteNurbsCurve(*FbxCast<FbxNurbsCurve>(a)); break;
        case FbxNodeAttribute::eSubDiv: WriteSubdiv(*FbxCast<FbxSubDiv>(a)); break;
        case FbxNodeAttribute::eTrimNurbsSurface: WriteTrimNurbsSurface(*FbxCast<FbxTrimNurbsSurface>(a)); break;
        case FbxNodeAttribute::eBoundary: WriteBoundary(*FbxCast<FbxBoundary>(a)); break;
        case FbxNodeAttribute::ePatch: WritePatch(*FbxCast<FbxPatch>(a)); break;
        default: break;
        }
    }

    // A sub-division's levels and smoothness; its level meshes are attributes
    // of its node of their own.
    bool WriteSubdiv(const FbxSubDiv& subdiv) {
        FbxWriteSubdivFields(*w, subdiv);
        return true;
    }

    // A trimmed surface with something to trim: its flip flag and layers.
    // Its surface and boundaries are records of their own connected to it.
    bool WriteTrimNurbsSurface(FbxTrimNurbsSurface& surface) {
        if (!FbxTrimNurbsSurfaceHasTrim(surface)) return false;
        FbxWriteTrimNurbsSurfaceFields(*w, surface);
        WriteLayerElements(surface);
        return true;
    }

    // A boundary with curves (connected to it); none without.
    bool WriteBoundary(FbxBoundary& boundary) {
        if (boundary.GetCurveCount() <= 0) return false;
        WriteLayerElements(boundary);
        FbxWriteBoundaryFields(*w);
        return true;
    }

    // The attributes an FBX 6 file keeps in a record of their own rather
    // than in their node's model (the FBX 6 writer's test, which its
    // definitions count by too).
    static bool IsWrittenAsObject6(const FbxNodeAttribute* a) { return FbxWriterFbx6::IsWrittenAsObject(a); }

    // A patch type's name as a value of the open field (none for a type
    // outside the five).
    void WritePatchType(int type) {
        static const char* const types[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline", "Linear"};
        if (type >= 0 && type <= 4) w->ValueS(types[type]);
    }

    // A patch: its types, grid, steps, closed and capped flags and points.
    void WritePatch(FbxPatch& patch) {
        if (patch.GetControlPointsCount() <= 0) return;
        FieldI("PatchVersion", 100);
        Begin("SurfaceDisplay");
        w->ValueI(patch.GetSurfaceMode());
        w->ValueI(patch.GetUStep());
        w->ValueI(patch.GetVStep());
        End(false);
        Begin("PatchType");
        WritePatchType(patch.GetPatchUType());
        WritePatchType(patch.GetPatchVType());
        End(false);
        auto pair = [&](const char* name, int a, int b) {
            Begin(name);
            w->ValueI(a);
            w->ValueI(b);
            End(false);
        };
        pair("Dimensions", patch.GetUCount(), patch.GetVCount());
        pair("Step", patch.GetUStep(), patch.GetVStep());
        pair("Closed", patch.GetUClosed() ? 1 : 0, patch.GetVClosed() ? 1 : 0);
        pair("UCapped", patch.GetUCappedBottom() ? 1 : 0, patch.GetUCappedTop() ? 1 : 0);
        pair("VCapped", patch.GetVCappedBottom() ? 1 : 0, patch.GetVCappedTop() ? 1 : 0);
        WriteVectorArray("Points", patch, false);
        WriteLayerElements(patch);
    }

    // A NURBS curve: its layers, order, form, dimension, weighted points
    // and knots; nothing without points.
    void WriteNurbsCurve(FbxNurbsCurve& curve) {
        if (curve.GetControlPointsCount() <= 0) return;
        if (six) {
            FieldI("GeometryVersion", 124);
        } else {
            WriteLayerElements(curve);
            FieldS("Type", "NurbsCurve");
        }
        FieldI("NurbsCurveVersion", 100);
        FieldI("Order", curve.GetOrder());
        FieldI("Dimension", curve.GetDimension());
        FieldS("Form", curve.GetType() == FbxNurbsCurve::ePeriodic ? "Periodic"
                       : curve.GetType() == FbxNurbsCurve::eClosed ? "Closed"
                                                                   : "Open");
        FieldI("Rational", curve.GetRational() ? 1 : 0);
        WriteVectorArray("Points", curve, true);
        const double* knots = curve.GetKnotVector();
        if (knots && curve.GetKnotCount() > 0)
            WriteDoubleArrayField("KnotVector", std::vector<double>(knots, knots + curve.GetKnotCount()));
    }

    // A line: its layers, points and point indices, the index at each end
    // point written as its complement; then its properties once more, as
    // files of lines have them. Nothing without points.
    void WriteLine(FbxLine& line) {
        if (line.GetControlPointsCount() <= 0) return;
        if (!six) {
            WriteLayerElements(line);
            FieldS("Type", "Line");
        }
        FieldI("LineVersion", 100);
        WriteVectorArray("Points", line, false);
        std::vector<int> indices((size_t)line.GetIndexArraySize());
        for (int i = 0; i < line.GetIndexArraySize(); i++) indices[(size_t)i] = line.GetPointIndexAt(i);
        for (int e = 0; e < line.GetEndPointCount(); e++) {
            const int at = line.GetEndPointAt(e);
            if (at >= 0 && at < (int)indices.size() && indices[(size_t)at] >= 0)
                indices[(size_t)at] = ~indices[(size_t)at];
        }
        WriteIntArrayField("PointsIndex", indices);
        if (!six) WritePropertiesBlock(&line);
    }

    // NURBS and NURBS surfaces, written flipped when they ask for it (the
    // scene's own stays as it is).
    void WriteNurbs(FbxGeometry& g) {
        if (g.GetAttributeType() == FbxNodeAttribute::eNurbsSurface) {
            if (auto* surface = FbxCast<FbxNurbsSurface>(&g)) WriteNurbsSurface(*surface);
            return;
        }
        auto* nurbs = FbxCast<FbxNurbs>(&g);
        if (!nurbs || g.GetControlPointsCount() == 0) return;
        FbxNurbs* flipped = nullptr;
        if (nurbs->GetApplyFlipUV() || nurbs->GetApplyFlipLinks())
            flipped =
                FbxGeometryConverter(&manager).FlipNurbs(nurbs, nurbs->GetApplyFlipUV(), nurbs->GetApplyFlipLinks());
        FbxNurbs& written = flipped ? *flipped : *nurbs;
        FbxWriteNurbsFields(*w, written, written, false);
        if (!six) WriteLayerElements(written);
        if (flipped) flipped->Destroy();
    }

    // A NURBS surface as it is to be seen: a copy flipped in U/V or in its
    // links when the surface asks for it, written in its place.
    void WriteNurbsSurface(FbxNurbsSurface& surface) {
        if (surface.GetControlPointsCount() == 0) return;
        FbxNurbsSurface* flipped = nullptr;
        if (surface.GetApplyFlipUV() || surface.GetApplyFlipLinks())
            flipped = FbxGeometryConverter(&manager).FlipNurbsSurface(&surface, surface.GetApplyFlipUV(),
                                                                      surface.GetApplyFlipLinks());
        FbxNurbsSurface& written = flipped ? *flipped : surface;
        FbxWriteNurbsFields(*w, written, written, true);
        if (!six) WriteLayerElements(written);
        FieldI("FlipNormals", surface.GetFlipNormals() ? 1 : 0);
        if (flipped) flipped->Destroy();
    }

    // A stereo rig: its precomputed file (when embedding is asked for), then the blocks of its left and right cameras. Nothing
    // for a rig without a node.
    bool WriteCameraStereo(FbxCameraStereo& stereo) {
        if (!stereo.GetNode()) return false;
        WriteTypeFlags(&stereo, "CameraStereo");
        FieldI("Version", 100);
        if (Option("Export|AdvOptGrp|Fbx|EMBEDDED", false)) {
            WriteContent(stereo, {}, stereo.PrecompFileName.Get().Buffer(),
                         stereo.RelativePrecompFileName.Get().Buffer(), "PrecompFileContent");
        }
        for (FbxCamera* camera : {stereo.GetLeftCamera(), stereo.GetRightCamera()})
            if (camera) WriteCamera(*camera);
        return true;
    }

    // The camera a switcher shows and the names of those it picks from.
    bool WriteCameraSwitcher(const FbxCameraSwitcher& switcher) {
        FieldI("Version", 101);
        FieldS("Name", "Model::Camera Switcher");
        FieldI("CameraId", switcher.GetDefaultCameraIndex());
        FieldI("CameraName", 100);
        Begin("CameraIndexName");
        for (int i = 0; i < switcher.GetCameraNameCount(); i++) w->ValueS(switcher.GetCameraName(i));
        End(false);
        return true;
    }

    // A camera's older fields, from its properties; nothing for a camera
    // without a node.
    bool WriteCamera(FbxCamera& camera) {
        if (!camera.GetNode()) return false;
        WriteTypeFlags(&camera, "Camera");
        FieldI("GeometryVersion", 124);
        auto vec = [&](const char* name, const FbxDouble3& v) {
            Begin(name);
            w->ValueD(v[0]);
            w->ValueD(v[1]);
            w->ValueD(v[2]);
            End(false);
        };
        auto prop = [&](const char* name, FbxDouble3 def) {
            FbxProperty p = camera.FindProperty(name);
            if (p.IsValid()) p.Get(&def, eFbxDouble3);
            return def;
        };
        auto flag = [&](const char* name, bool def) {
            FbxProperty p = camera.FindProperty(name);
            if (p.IsValid()) p.Get(&def, eFbxBool);
            return def;
        };
        vec("Position", prop("Position", FbxDouble3(0, 0, 0)));
        vec("Up", prop("UpVector", FbxDouble3(0, 1, 0)));
        vec("LookAt", prop("InterestPosition", FbxDouble3(0, 0, 0)));
        FieldI("ShowInfoOnMoving", flag("ShowInfoOnMoving", true) ? 1 : 0);
        FieldI("ShowAudio", flag("ShowAudio", false) ? 1 : 0);
        vec("AudioColor", prop("AudioColor", FbxDouble3(0, 1, 0)));
        double zoom = 1.0;
        if (FbxProperty p = camera.FindProperty("OrthoZoom"); p.IsValid()) p.Get(&zoom, eFbxDouble);
        FieldD("CameraOrthoZoom", zoom);
        return true;
    }

    void WriteNodeAttribute(FbxNodeAttribute* a) {
        const char* record = a->Is<FbxGeometryBase>() ? "Geometry" : "NodeAttribute";
        if (a->GetAttributeType() == FbxNodeAttribute::eUnknown) {
            const char* type = a->GetClassId().GetFbxFileTypeName(false);
            if (!WriteObjectHeaderWithSubType(a, type ? type : "NodeAttribute", a->GetClassId().GetName())) return;
            WriteObjectProperties(a);
            End(true);
            return;
        }
        WriteObjectHeader(a, record);
        WriteObjectProperties(a);
        WriteNodeAttributeBody(a);
        End(true);
    }

    void WriteModel(FbxNode* node) {
        WriteModelHeader(node);
        WriteModelVersion();
        // The properties take the node's pivots and limits: pivots given
        // through the node's setters live in its pivot sets only until then.
        FbxModelPropertiesFromPivotsAndLimits(*node);
        WriteObjectProperties(node);
        WriteModelShading(node);
        WriteModelCulling(node);
        End(true);
    }

    // A model is named by the kind of its attribute ("Mesh", "LimbNode").
    void WriteModelHeader(FbxNode* node) {
        const char* kind = node->GetTypeName();
        WriteObjectHeaderWithSubType(node, "Model", kind && *kind ? kind : "Null");
    }

    void WriteModelVersion() { FieldI("Version", 232); }

    void WriteModelShading(FbxNode* node) {
        static const char shading[] = {0, 'W', 'F', 'Y', 'T', 'U'};
        const int mode = (int)node->mShadingMode;
        if (mode >= 1 && mode <= 5) FieldCh("Shading", shading[mode]);
    }

    void WriteModelCulling(FbxNode* node) {
        FieldS("Culling", node->mCullingType == FbxNode::eCullingOnCCW  ? "CullingOnCCW"
                          : node->mCullingType == FbxNode::eCullingOnCW ? "CullingOnCW"
                                                                        : "CullingOff");
    }

    void WritePose(FbxPose* pose) {
        WriteObjectHeader(pose, "Pose");
        FieldS("Type", pose->GetTypeName());
        FieldI("Version", 100);
        WriteObjectProperties(pose);
        // FBX 6: the front end writes the pose's nodes.
        if (pose_nodes6) {
            pose_nodes6(*pose);
            End(true);
            return;
        }
        FieldI("NbPoseNodes", pose->GetCount());
        for (int i = 0; i < pose->GetCount(); i++) {
            Begin("PoseNode");
            FieldL("Node", GetObjectId(pose->GetNode(i)));
            FieldMatrix("Matrix", pose->GetMatrix(i));
            // A bind pose's matrices are global; the others tell.
            if (!pose->IsBindPose()) FieldI("Local", pose->IsLocalMatrix(i) ? 1 : 0);
            End(true);
        }
        End(true);
    }

    void WriteMaterial(FbxSurfaceMaterial* m) {
        WriteObjectHeaderWithSubType(m, "Material", "");
        FieldI("Version", 102);
        // FBX 7: an instance writes the shading model and the multi-layer
        // flag only where they differ from the material it was made from.
        const FbxSurfaceMaterial* ref = six ? nullptr : FbxCast<FbxSurfaceMaterial>(m->GetReferenceTo());
        if (!ref || !FbxProperty::HasSameValue(m->ShadingModel, ref->ShadingModel))
            FieldS("ShadingModel", m->ShadingModel.Get().Lower().Buffer());
        if (!ref || !FbxProperty::HasSameValue(m->MultiLayer, ref->MultiLayer))
            FieldI("MultiLayer", m->MultiLayer.Get() ? 1 : 0);
        // FBX 7: the older colour and factor properties, for the record
        // alone; an instance leaves those whose sources equal its original's
        // to that one.
        std::vector<FbxProperty> made = FbxPutMaterialCompatibilityProperties(*m, ref);
        WriteObjectProperties(m);
        for (FbxProperty& p : made)
            if (p.IsValid()) p.Destroy();
        End(true);
    }

    void WriteTexture(FbxFileTexture* t) {
        if (!six) return (void)WriteFileTexture(*t);
        WriteObjectHeaderWithSubType(t, "Texture", "");
        FieldS("Type", t->GetTextureTypeName());
        FieldI("Version", 202);
        FieldS("TextureName", PrefixedName(t).c_str());
        WriteObjectProperties(t);
        FieldS("Media", ("Video::" + std::string(t->GetName())).c_str());
        FieldS("FileName", t->GetFileName());
        FieldS("RelativeFilename", t->GetRelativeFileName());
        End(true);
    }

    // A file texture: its names, properties, media and files, and the
    // placement, alpha source and cropping it keeps beside its properties.
    // An instance writes only what differs from the texture it was made
    // from (its version and properties always).
    bool WriteFileTexture(FbxFileTexture& t) {
        WriteObjectHeaderWithSubType(&t, "Texture", "");
        const FbxFileTexture* ref = FbxCast<FbxFileTexture>(t.GetReferenceTo());
        auto differs = [&](auto&& value) { return !ref || value(t) != value(*ref); };
        if (!ref) FieldS("Type", t.GetTextureTypeName());
        FieldI("Version", 202);
        if (differs([](const FbxFileTexture& x) { return PrefixedName(&x); }))
            FieldS("TextureName", PrefixedName(&t).c_str());
        WriteObjectProperties(&t);
        if (differs([](const FbxFileTexture& x) { return MediaFieldOf(x); })) FieldS("Media", MediaFieldOf(t).c_str());
        if (differs([](const FbxFileTexture& x) { return std::string(x.GetFileName()); }))
            FieldS("FileName", t.GetFileName());
        if (differs([](const FbxFileTexture& x) { return std::string(x.GetRelativeFileName()); }))
            FieldS("RelativeFilename", t.GetRelativeFileName());
        auto pair = [&](const char* field, const FbxVector2& v) {
            Begin(field);
            w->ValueD(v[0]);
            w->ValueD(v[1]);
            End(false);
        };
        auto same2 = [](const FbxVector2& a, const FbxVector2& b) { return a[0] == b[0] && a[1] == b[1]; };
        if (!ref || !same2(t.GetUVTranslation(), ref->GetUVTranslation()))
            pair("ModelUVTranslation", t.GetUVTranslation());
        if (!ref || !same2(t.GetUVScaling(), ref->GetUVScaling())) pair("ModelUVScaling", t.GetUVScaling());
        const FbxTexture::EAlphaSource alpha = t.GetAlphaSource();
        if (!ref || alpha != ref->GetAlphaSource())
            FieldS("Texture_Alpha_Source", alpha == FbxTexture::eRGBIntensity ? "RGB_Intensity"
                                           : alpha == FbxTexture::eBlack      ? "Alpha_Black"
                                                                              : "None");
        auto cropping = [](const FbxFileTexture& x) {
            return std::vector<int>{x.GetCropping0(), x.GetCropping1(), x.GetCropping2(), x.GetCropping3()};
        };
        if (differs(cropping)) {
            Begin("Cropping");
            for (int c : cropping(t)) w->ValueI(c);
            End(false);
        }
        End(true);
        return true;
    }

    // "Video::" and the media name without its own prefix; empty without a
    // media name.
    static std::string MediaFieldOf(const FbxFileTexture& t) {
        std::string media = t.GetMediaName();
        if (media.empty()) return media;
        const size_t colons = media.find("::");
        if (colons != std::string::npos) media = media.substr(colons + 2);
        return "Video::" + media;
    }

    // A path made relative to the folder of the file written; empty when
    // nothing is written to a path or the path has no relative form.
    std::string RelativeToOutput(const char* path) const {
        if (!path || !*path || target.GetPath().empty()) return "";
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::absolute(target.GetPath(), ec).parent_path();
        return std::filesystem::absolute(path, ec).lexically_relative(folder).generic_string();
    }

    // A media clip: its file names and, when embedding, the file's bytes
    // (those the caller's callback gives, else those the clip holds, else
    // the file's own). An instance holds what its original does. False
    // when a file to embed could not be found: the user is told, and the
    // record names the file only.
    bool WriteVideo(FbxVideo& v, const char* file_name, bool embed) {
        if (v.GetReferenceTo()) {
            WriteObjectProperties(&v);
            return true;
        }
        FieldS("Type", v.GetTypeName());
        const std::string file = file_name ? file_name : "";
        std::string relative = RelativeToOutput(file.c_str());
        // Written into memory, the clip keeps the relative name it has.
        if (relative.empty()) relative = v.GetRelativeFileName().Buffer();
        v.SetFileName(file.c_str());
        v.SetRelativeFileName(relative.c_str());
        WriteObjectProperties(&v);
        FieldI("UseMipMap", v.GetUseMipMap() ? 1 : 0);
        FieldS("Filename", file.c_str());
        FieldS("RelativeFilename", relative.c_str());
        if (!embed) return true;
        if (!MediaAtHand(v.GetContent(), file.c_str(), relative.c_str())) return false;
        WriteContent(v, v.GetContent(), file.c_str(), relative.c_str());
        return true;
    }

    // Whether the bytes of a media file to embed can be had: from the
    // caller's callback, the clip itself, the file or the relative name
    // beside the file written. When not, the user is told of the file.
    bool MediaAtHand(const std::vector<uint8_t>& held, const char* file, const char* relative) {
        if (embedded_callback || !held.empty() || (file && FbxFileUtils::Exist(file))) return true;
        if (relative && *relative) {
            const std::string beside =
                target.GetPath().empty()
                    ? std::string(relative)
                    : (std::filesystem::absolute(target.GetPath()).parent_path() / relative).generic_string();
            if (FbxFileUtils::Exist(beside.c_str())) return true;
        }
        if (FbxUserNotification* notification = manager.GetUserNotification()) {
            notification->AddEntry(kMediaNotEmbedded, "Media not embedded",
                                   "A media file to embed could not be found; the file names it only.", 1);
            notification->AddDetail(kMediaNotEmbedded, FbxString(file ? file : ""));
        }
        return false;
    }

    // A "Content" field (or one of the name given) with the bytes the
    // embedded-file callback gives for the owner, else those a clip holds,
    // else those of its file; nothing when there are none.
    void WriteContent(const FbxObject& owner, const std::vector<uint8_t>& held, const char* file,
                      const char* alternative = nullptr, const char* field = "Content") {
        FbxWriteEmbeddedContent(*this, held, file, alternative, owner.GetClassId(), field);
    }

    void WriteDeformer(FbxObject* d) {
        if (FbxSkin* skin = FbxCast<FbxSkin>(d)) {
            WriteSkin(*skin);
        } else if (FbxCluster* c = FbxCast<FbxCluster>(d)) {
            WriteCluster(*c);
        } else if (FbxBlendShape* b = FbxCast<FbxBlendShape>(d)) {
            WriteObjectHeaderWithSubType(b, "Deformer", "BlendShape");
            FieldI("Version", 100);
            WriteObjectProperties(b);
        } else if (FbxBlendShapeChannel* ch = FbxCast<FbxBlendShapeChannel>(d)) {
            WriteBlendShapeChannel(*ch);
        }
        End(true);
    }

    bool WriteSkin(FbxSkin& skin) {
        WriteObjectHeaderWithSubType(&skin, "Deformer", "Skin");
        // FBX 6: the front end's body.
        if (six && deformer_body6) {
            deformer_body6(skin);
            return true;
        }
        FieldI("Version", 101);
        WriteObjectProperties(&skin);
        FieldD("Link_DeformAcuracy", skin.GetDeformAccuracy());
        if (!six && format_version > 201100) WriteSkinningType(skin);
        return true;
    }

    // A cluster: its mode, user data, weighted control points and matrices.
    // The file holds the bind transform relative to the link's, and the
    // associate model's too.
    bool WriteCluster(FbxCluster& c) {
        WriteObjectHeaderWithSubType(&c, "Deformer", "Cluster");
        FieldI("Version", 100);
        WriteObjectProperties(&c);
        if (c.GetLinkMode() != FbxCluster::eNormalize)
            FieldS("Mode", c.GetLinkMode() == FbxCluster::eAdditive ? "Additive" : "Total1");
        Begin("UserData");
        w->ValueS(c.GetUserDataID());
        w->ValueS(c.GetUserData());
        End(false);
        const int n = c.GetControlPointIndicesCount();
        if (n > 0) {
            WriteIntArrayField("Indexes", std::vector<int>(c.GetControlPointIndices(), c.GetControlPointIndices() + n));
            WriteDoubleArrayField("Weights",
                                  std::vector<double>(c.GetControlPointWeights(), c.GetControlPointWeights() + n));
        }
        FbxAMatrix transform, link, associate;
        c.GetTransformMatrix(transform);
        c.GetTransformLinkMatrix(link);
        const FbxAMatrix to_link = link.Inverse();
        FieldMatrix("Transform", to_link * transform);
        FieldMatrix("TransformLink", link);
        if (c.SrcModelReference.IsValid() &&
            c.SrcModelReference.GetSrcObject(FbxCriteria::ObjectType(FbxNode::ClassId), 0)) {
            Begin("AssociateModel");
            FieldMatrix("Transform", to_link * c.GetTransformAssociateModelMatrix(associate));
            End(true);
        }
        if (c.IsTransformParentSet()) {
            FbxAMatrix parent;
            FieldMatrix("TransformParent", c.GetTransformParentMatrix(parent));
        }
        return true;
    }

    bool WriteBlendShapeChannel(FbxBlendShapeChannel& ch) {
        WriteObjectHeaderWithSubType(&ch, "Deformer", "BlendShapeChannel");
        FieldI("Version", 100);
        WriteObjectProperties(&ch);
        FieldD("DeformPercent", ch.DeformPercent.Get());
        const int n = ch.GetTargetShapeCount();
        if (n > 0 && ch.GetTargetShapeFullWeights())
            WriteDoubleArrayField(
                "FullWeights", std::vector<double>(ch.GetTargetShapeFullWeights(), ch.GetTargetShapeFullWeights() + n));
        return true;
    }

    // The skin's blending ("Linear", "DualQuaternion", "Blend"; nothing for
    // rigid), its blend indices, and the weights of a blend.
    void WriteSkinningType(FbxSkin& skin) {
        static const char* const types[] = {nullptr, "Linear", "DualQuaternion", "Blend"};
        const int type = skin.GetSkinningType();
        if (type >= 1 && type <= 3) FieldS("SkinningType", types[type]);
        const int n = skin.GetBlendIndexCount();
        if (n <= 0) return;
        WriteIntArrayField("Indexes", std::vector<int>(skin.GetBlendIndices(), skin.GetBlendIndices() + n));
        if (type == FbxSkin::eBlend)
            WriteDoubleArrayField("BlendWeights",
                                  std::vector<double>(skin.GetBlendWeights(), skin.GetBlendWeights() + n));
    }

    // The animation objects in the order collected (stacks, curves, curve
    // nodes, layers); a cancel stops them.
    void WriteAnimationObjects(const std::vector<FbxObject*>& list) {
        for (FbxObject* o : list) {
            if (cancelled) break;
            written.insert(o);
            WriteAnimation(o);
        }
    }

    // One animation object: stacks, layers, curve nodes and curves are each
    // a record of their own.
    void WriteAnimation(FbxObject* o) {
        if (FbxAnimCurve* curve = FbxCast<FbxAnimCurve>(o))
            WriteAnimationCurve(curve);
        else if (FbxAnimStack* stack = FbxCast<FbxAnimStack>(o))
            WriteAnimationStack(stack);
        else if (FbxAnimLayer* layer = FbxCast<FbxAnimLayer>(o))
            WriteAnimationLayer(layer);
        else
            WriteAnimationCurveNode(o);
    }
    // A record of one of these kinds: its header and properties.
    void WriteAnimationRecord(FbxObject* o, const char* record) {
        WriteObjectHeaderWithSubType(o, record, "");
        WriteObjectProperties(o);
        End(true);
    }
    // Files up to FBX 2014 also carry the scene's thumbnail in each stack:
    // its properties, then its image.
    void WriteAnimationStack(FbxAnimStack* stack) {
        WriteObjectHeaderWithSubType(stack, "AnimationStack", "");
        WriteObjectProperties(stack);
        FbxDocumentInfo* info = scene && !six ? scene->GetDocumentInfo() : nullptr;
        if (FbxThumbnail* thumbnail = info && format_version <= 201400 ? info->GetSceneThumbnail() : nullptr) {
            WritePropertiesBlock(thumbnail);
            FbxWriteThumbnailRecord(*w, thumbnail, true, [&]() { WritePropertiesBlock(thumbnail); });
        }
        End(true);
    }
    void WriteAnimationLayer(FbxAnimLayer* layer) { WriteAnimationRecord(layer, "AnimationLayer"); }
    void WriteAnimationCurveNode(FbxObject* node) { WriteAnimationRecord(node, "AnimationCurveNode"); }
    // A curve also holds its keys, in the key layout of the file version; a
    // curve without keys has no record. FBX 2011 files know no progressive
    // clamp: such keys are written as user tangents with the slopes the
    // curve has there (from a copy; the scene's curve keeps its keys).
    void WriteAnimationCurve(FbxAnimCurve* curve) {
        if (curve->KeyGetCount() <= 0) {
            written.erase(curve);
            return;
        }
        WriteObjectHeaderWithSubType(curve, "AnimationCurve", "");
        WriteObjectProperties(curve);
        const auto clamped = [](int mode) {
            return (mode & FbxAnimCurveDef::eTangentGenericTimeIndependent) &&
                   (mode & 0x4000);  // the progressive bit of the clamp
        };
        FbxAnimCurve* copy = nullptr;
        if (format_version == 201100)
            for (int i = 0; i < curve->KeyGetCount() && !copy; i++)
                if (clamped(curve->KeyGetTangentMode(i, true))) {
                    copy = FbxAnimCurveKFCurve::Create(&manager, curve->GetName());
                    copy->CopyFrom(*curve);
                }
        if (copy)
            for (int j = 0; j < copy->KeyGetCount(); j++) {
                if (!clamped(copy->KeyGetTangentMode(j, true))) continue;
                const FbxTime t = copy->KeyGetTime(j);
                copy->KeySetTangentMode(j, FbxAnimCurveDef::eTangentUser);
                copy->KeySetLeftDerivative(j, curve->EvaluateLeftDerivative(t));
                copy->KeySetRightDerivative(j, curve->EvaluateRightDerivative(t));
            }
        if (KFCurve* kf = (copy ? copy : curve)->GetKFCurve()) {
            Nest();
            kf->FbxStore(*w, false, false, format_version == 201100 ? 4007 : 4009, true);
        }
        if (copy) copy->Destroy();
        End(true);
    }

    // A constraint's type and properties; a character's also its version
    // (from the current form on) and its definition, with the links of its
    // own scene.
    bool WriteConstraint(FbxConstraint& constraint, const FbxScene* scene) {
        const char* type = constraint.GetTypeName();
        if (!WriteObjectHeaderWithSubType(&constraint, "Constraint", type)) return false;
        FieldS("Type", type);
        FieldI("MultiLayer", 0);
        if (FbxCharacter* character = FbxCast<FbxCharacter>(&constraint)) {
            if (character->GetVersion() >= FbxCharacter::eLegacyVersionBelow)
                FieldI("Version", character->GetVersion());
            WriteObjectProperties(character);
            WriteCharacterDefinition(*character, scene);
        } else {
            WriteObjectProperties(&constraint);
        }
        End(true);
        return true;
    }

    // The fields that characterise: the links outside the groups, each in a
    // block of its own, then the groups with one "LINK" per linked element.
    // FBX 6 files carry the character's own settings and know no element
    // introduced from 2016500 on.
    void WriteCharacterDefinition(FbxCharacter& character, const FbxScene* scene) {
        FieldI("CHARACTERIZE", six ? (character.Characterize.Get() ? 1 : 0) : 1);
        FieldI("LOCK_XFORM", six && character.LockXForm.Get() ? 1 : 0);
        FieldI("LOCK_PICK", six && character.LockPick.Get() ? 1 : 0);
        for (const FbxCharacterBlock& single : kFbxCharacterSingleLinks) {
            Begin(single.field);
            WriteCharacterLinkFields(character, single.number, scene);
            End(true);
        }
        for (const FbxCharacterBlock& group : kFbxCharacterGroups) {
            Begin(group.field);
            WriteCharacterGroupLinks(character, group.number, scene);
            End(true);
        }
    }

    void WriteCharacterGroupLinks(FbxCharacter& character, int group, const FbxScene* scene) {
        for (int i = 0; i < FbxCharacter::GetCharacterGroupCount(group); i++) {
            const int id = FbxCharacter::GetCharacterGroupElementByIndex(group, i);
            FbxCharacterLink link;
            if (!character.GetCharacterLink(id, &link) || !FbxCharacterLinkWritable(link, scene)) continue;
            if (six && FbxCharacter::GetCharacterGroupVersionByElement(group, i) >= 2016500) continue;
            Begin("LINK");
            io.FieldWriteC(FbxString(FbxCharacter::GetCharacterGroupNameByElement(group, i)));
            WriteCharacterLinkFields(character, id, scene);
            End(true);
        }
    }

    // The template name, the offsets and the rotation space of one node id;
    // nothing for a link that is not set or not of the scene.
    void WriteCharacterLinkFields(FbxCharacter& character, int id, const FbxScene* scene) {
        FbxCharacterLink* link = character.GetCharacterLinkRecord(id);
        if (!link || !link->IsSet() || !FbxCharacterLinkWritable(*link, scene)) return;
        FbxWriteCharacterLinkOffsets(*this, *link);
        if (link->mHasRotSpace) WriteCharacterRotationSpace(*link);
    }

    void WriteCharacterRotationSpace(const FbxCharacterLink& link) { FbxWriteCharacterRotationSpace(*this, link); }

    // Characters, constraints, control-set plugs and character poses.
    bool WriteRigRecord(FbxObject* o) {
        if (FbxConstraint* constraint = FbxCast<FbxConstraint>(o); constraint && !six) {
            if (!FbxRigRecordIncluded(o, [&](const char* path, bool def) { return Option(path, def); })) return false;
            const FbxCharacter* character = FbxCast<FbxCharacter>(constraint);
            return WriteConstraint(*constraint, character ? character->GetScene() : nullptr);
        }
        FbxRigRecordWriter rig{
            *this,
            file_version,
            [&](const FbxObject* object, const char* record, const char* sub) {
                return WriteObjectHeaderWithSubType(object, record, sub);
            },
            [&](const FbxObject* object) { WriteObjectProperties(object); },
            [&](FbxProperty p) { WriteProperty(p); },
            [&](const char* path, bool def) { return Option(path, def); },
            [&](FbxCharacter& character, const FbxScene* in) { WriteCharacterDefinition(character, in); }};
        return FbxWriteRigRecord(rig, o);
    }

    // Its version, properties, one blend mode per layer and (FBX 2012 on)
    // one alpha per layer.
    void WriteLayeredTexture(FbxLayeredTexture* t) {
        WriteObjectHeaderWithSubType(t, "LayeredTexture", "");
        const bool alphas = format_version > 201100;
        FieldI("LayeredTexture", alphas ? 101 : 100);
        WriteObjectProperties(t);
        const int n = t->GetSrcObjectCount<FbxTexture>();
        Begin("BlendModes");
        for (int i = 0; i < n; i++) {
            FbxTexture::EBlendMode mode = (FbxTexture::EBlendMode)5;  // normal
            t->GetTextureBlendMode(i, mode);
            w->ValueI((int)mode);
        }
        End(false);
        if (alphas) {
            Begin("Alphas");
            for (int i = 0; i < n; i++) {
                double alpha = 1.0;
                t->GetTextureAlpha(i, alpha);
                w->ValueD(alpha);
            }
            End(false);
        }
        End(true);
    }

    // Point caches, vertex-cache deformers and weighted maps: FBX 6 files
    // hold them as records too.
    static bool IsCacheRecordClass(const FbxObject* o) {
        return o->Is<FbxCache>() || o->Is<FbxVertexCacheDeformer>() || o->Is<FbxGeometryWeightedMap>();
    }

    // A point cache: its version and properties (the cache file's names
    // among them).
    bool WriteCache(FbxCache& cache) {
        FieldI("Version", 100);
        WriteObjectProperties(&cache);
        return true;
    }

    bool WriteVertexCacheDeformer(FbxVertexCacheDeformer& deformer) {
        FieldI("Version", 100);
        WriteObjectProperties(&deformer);
        return true;
    }

    // A weighted map's counts and links; it has no properties block.
    void WriteGeometryWeightedMapContent(const FbxGeometryWeightedMap& map) {
        FbxWriteGeometryWeightedMapContent(*w, map);
    }

    // The header of an object of a kind without a writer of its own: the
    // file type and sub-type of its class.
    bool WriteGenericHeader(const FbxObject* o) {
        const std::string type = FileType(o);
        const char* sub = o->GetClassId().GetFbxFileSubTypeName();
        return WriteObjectHeaderWithSubType(o, type.c_str(), sub ? sub : "");
    }

    bool WriteGenericNode(FbxGenericNode& node) {
        WriteGenericHeader(&node);
        FieldI("Version", 100);
        WriteObjectProperties(&node);
        End(true);
        return true;
    }

    // A thumbnail of its own (not the scene's): its image, unless it is an
    // instance showing the image of the thumbnail it was made from, and its
    // properties. A thumbnail without an image size writes nothing.
    bool WriteThumbnailObject(FbxThumbnail& thumbnail) {
        if (thumbnail.GetSize() == FbxThumbnail::eNotSet) {
            written.erase(&thumbnail);
            return false;
        }
        WriteGenericHeader(&thumbnail);
        FieldI("Version", 100);
        if (!FbxThumbnailRepeatsReference(thumbnail)) WriteThumbnail(thumbnail);
        WriteObjectProperties(&thumbnail);
        End(true);
        return true;
    }

    // The image fields of a thumbnail: FBX 7 as one byte array, FBX 6 one
    // value per byte.
    void WriteThumbnail(const FbxThumbnail& thumbnail) {
        if (six) return FbxWriteThumbnailFields(*w, thumbnail, false);
        FbxWriteThumbnailFields(*w, thumbnail, true, [&](const unsigned char* image, int n) {
            Begin("ImageData");
            WriteByteArrayValue(image, n);
            End(false);
        });
    }

    // A reference to another scene file: its path, name space and load and
    // proxy state are its properties.
    bool WriteSceneReference(FbxSceneReference& reference) {
        if (!WriteGenericHeader(&reference)) return false;
        FieldI("Version", 100);
        WriteObjectProperties(&reference);
        End(true);
        return true;
    }

    bool WriteAudioLayer(FbxAudioLayer& layer) {
        WriteGenericHeader(&layer);
        WriteObjectProperties(&layer);
        End(true);
        return true;
    }

    // An audio clip names its file relative to the file written, and holds
    // its sound when media are embedded; false when an embedding failed.
    bool WriteAudio(FbxAudio& audio) {
        const bool header = WriteGenericHeader(&audio);
        if (!target.GetPath().empty() && !audio.GetFileName().IsEmpty()) {
            std::error_code ec;
            const std::filesystem::path folder = std::filesystem::absolute(target.GetPath(), ec).parent_path();
            const std::filesystem::path file = std::filesystem::absolute(audio.GetFileName().Buffer(), ec);
            const std::filesystem::path relative = file.lexically_relative(folder);
            if (!relative.empty()) audio.SetRelativeFileName(relative.generic_string().c_str());
        }
        WriteObjectProperties(&audio);
        const bool embed = Option("Export|AdvOptGrp|Fbx|EMBEDDED", false);
        const FbxString file = audio.GetFileName(), relative = audio.GetRelativeFileName();
        const bool embedded = embed && MediaAtHand(audio.GetContent(), file.Buffer(), relative.Buffer());
        if (embedded) WriteContent(audio, audio.GetContent(), file.Buffer(), relative.Buffer());
        End(true);
        return header && (!embed || embedded);
    }

    // A shading binding table or operator: its version, properties and one
    // "Entry" a binding (source, its type, destination, its type).
    bool WriteBindingEntries(FbxBindingTableBase& table) {
        WriteGenericHeader(&table);
        FieldI("Version", 100);
        WriteObjectProperties(&table);
        for (int i = 0; i < table.GetEntryCount(); i++) {
            const FbxBindingTableEntry* entry = table.GetEntry(i);
            Begin("Entry");
            w->ValueS(entry->GetSource());
            w->ValueS(entry->GetEntryType(true));
            w->ValueS(entry->GetDestination());
            w->ValueS(entry->GetEntryType(false));
            End(false);
        }
        End(true);
        return true;
    }
    bool WriteBindingTable(FbxBindingTable& table) { return WriteBindingEntries(table); }
    bool WriteBindingOperator(FbxBindingOperator& op) { return WriteBindingEntries(op); }

    // A record of a version and properties, the version under the name
    // given.
    bool WriteVersionedRecord(FbxObject& o, const char* version_field) {
        WriteGenericHeader(&o);
        FieldI(version_field, 100);
        WriteObjectProperties(&o);
        End(true);
        return true;
    }
    bool WriteImplementation(FbxImplementation& implementation) {
        return WriteVersionedRecord(implementation, "Version");
    }
    bool WriteProceduralTexture(FbxProceduralTexture& texture) {
        return WriteVersionedRecord(texture, "ProceduralTexture");
    }
    bool WriteCollection(FbxCollection& collection) { return WriteVersionedRecord(collection, "Version"); }

    // The plain collections among the document's sources (not the classes
    // derived from them: documents, selection sets, display layers).
    bool WriteCollections(FbxDocument* doc) {
        for (int i = 0; i < doc->GetSrcObjectCount<FbxCollection>(); i++) {
            FbxCollection* c = doc->GetSrcObject<FbxCollection>(i);
            if (cancelled) break;
            if (c->GetClassId() == FbxCollection::ClassId && TakeObject(c)) WriteCollection(*c);
        }
        return true;
    }

    // A container's version and properties and, when media are embedded,
    // one "Content" per template file (its own, then each it extends); a
    // file that cannot be read, or that the file holds already, leaves its
    // field without value so that the others keep their places.
    bool WriteContainer(FbxContainer& container) {
        if (!WriteGenericHeader(&container)) return false;
        const bool embed = Option("Export|AdvOptGrp|Fbx|EMBEDDED", false);
        FieldI("Version", 100);
        WriteObjectProperties(&container);
        // FBX 6 embeds the template files in binary files only.
        if (embed && (!six || Binary())) {
            const std::vector<std::string> files = FbxContainerTemplateFiles(container);
            for (size_t i = 0; i < files.size(); i++) {
                const char* file = files[i].c_str();
                Begin("Content");
                io.FieldWriteEmbeddedFile(file, file, i == 0 ? FbxContainer::ClassId : FbxContainerTemplate::ClassId);
                End(false);
            }
        }
        End(true);
        return true;
    }

    // A selection node's body: its version field (named after the record),
    // its properties, the node it picks, whether the whole node is in the
    // set and the vertex, edge and polygon indices as plain int values.
    void WriteSelectionNode(FbxSelectionNode& node) {
        FieldI("SelectionNode", 100);
        WriteObjectProperties(&node);
        const FbxObject* picked = node.GetSelectionObject();
        FieldS("Node", FbxObject::ConnectionNamePrefix("Model::", (picked ? picked : &node)->GetName()).Buffer());
        io.FieldWriteB("IsTheNodeInSet", node.mIsTheNodeInSet);
        const struct {
            const char* field;
            const FbxArray<int>& indices;
        } lists[] = {{"VertexIndexArray", node.mVertexIndexArray},
                     {"EdgeIndexArray", node.mEdgeIndexArray},
                     {"PolygonIndexArray", node.mPolygonIndexArray}};
        for (const auto& list : lists) {
            if (list.indices.GetCount() == 0) continue;
            io.FieldWriteBegin(list.field);
            for (int i = 0; i < list.indices.GetCount(); i++) io.FieldWriteI(list.indices[i]);
            io.FieldWriteEnd();
        }
    }

    // A selection set's members after its properties: their count, then
    // the selection nodes, then the objects selected whole.
    void WriteSelectionSetContent(FbxSelectionSet& set) {
        FbxArray<FbxSelectionNode*> nodes;
        FbxArray<FbxObject*> objects;
        set.GetSelectionNodesAndDirectObjects(nodes, objects);
        FieldI("NbMembers", set.GetSrcObjectCount());
        for (int i = 0; i < nodes.GetCount(); i++)
            io.FieldWriteC("Member", FbxObject::ConnectionNamePrefix("SelectionNode::", nodes[i]->GetName()));
        for (int i = 0; i < objects.GetCount(); i++)
            io.FieldWriteC("Member", FbxObject::ConnectionNamePrefix("Model::", objects[i]->GetName()));
    }

    void WriteGeneric(FbxObject* o) {
        if (auto* layered = FbxCast<FbxLayeredTexture>(o)) return WriteLayeredTexture(layered);
        if (auto* node = FbxCast<FbxGenericNode>(o)) {
            WriteGenericNode(*node);
            return;
        }
        if (auto* thumbnail = FbxCast<FbxThumbnail>(o)) {
            WriteThumbnailObject(*thumbnail);
            return;
        }
        if (auto* reference = FbxCast<FbxSceneReference>(o)) {
            WriteSceneReference(*reference);
            return;
        }
        if (auto* layer = FbxCast<FbxAudioLayer>(o)) {
            WriteAudioLayer(*layer);
            return;
        }
        if (auto* audio = FbxCast<FbxAudio>(o)) {
            WriteAudio(*audio);
            return;
        }
        if (auto* table = FbxCast<FbxBindingTable>(o)) return (void)WriteBindingTable(*table);
        if (auto* op = FbxCast<FbxBindingOperator>(o)) return (void)WriteBindingOperator(*op);
        if (auto* implementation = FbxCast<FbxImplementation>(o)) return (void)WriteImplementation(*implementation);
        if (auto* procedural = FbxCast<FbxProceduralTexture>(o)) return (void)WriteProceduralTexture(*procedural);
        if (FbxContainer* container = FbxCast<FbxContainer>(o)) return (void)WriteContainer(*container);
        WriteGenericHeader(o);
        if (IsCacheRecordClass(o)) {
            if (FbxCache* cache = FbxCast<FbxCache>(o))
                WriteCache(*cache);
            else if (FbxVertexCacheDeformer* deformer = FbxCast<FbxVertexCacheDeformer>(o);
                     deformer && six && deformer_body6)
                deformer_body6(*deformer);
            else if (deformer)
                WriteVertexCacheDeformer(*deformer);
            else
                WriteGeometryWeightedMapContent(*FbxCast<FbxGeometryWeightedMap>(o));
            End(true);
            return;
        }
        if (FbxSelectionNode* node = FbxCast<FbxSelectionNode>(o)) {
            WriteSelectionNode(*node);
            End(true);
            return;
        }
        if (FbxSelectionSet* set = FbxCast<FbxSelectionSet>(o)) {
            FieldI("Version", 100);
            WriteObjectProperties(set);
            WriteSelectionSetContent(*set);
            End(true);
            return;
        }
        WriteObjectProperties(o);
        End(true);
    }

    void WriteObjects(FbxDocument* doc) {
        Banner(" Object properties");
        Begin("Objects");
        written.clear();
        if (scene) written.insert(scene->GetRootNode());
        progress_suppressed = false;
        // FBX 6 files hold one document: those inside it are records of
        // their own, ahead of the other objects.
        if (six && documents6) documents6(doc);
        // Then what the plug-ins keep in the file (FBX 7 numbers them).
        if (scene && front && manager.GetPlugInCount() > 0) {
            Nest();
            front->WritePluginSettings(io, !six);
        }
        if (!six) {
            WriteObjectKinds(doc);
            progress_suppressed = true;
            End(true);
            return;
        }
        // FBX 6: the front end's blocks, then the generic pass: every
        // savable object whose type has no writer of its own, in source
        // order.
        if (blocks6) blocks6(doc);
        for (FbxObject* o : CollectObjects(doc)) {
            if (cancelled) break;
            if (written.count(o) || !IsGenericType(o)) continue;
            written.insert(o);
            WriteGeneric(o);
        }
        progress_suppressed = true;
        End(true);
    }

    // Whether the front end's writer of a kind writes the object now: one
    // the objects section takes, not written yet, the export not cancelled.
    bool TakeObject6(FbxObject* o) {
        if (!o || cancelled || Skipped(o) || written.count(o)) return false;
        written.insert(o);
        return true;
    }

    // Whether the object's type is one the generic writer writes (header and
    // properties only).
    bool IsGenericType(const FbxObject* o) {
        const TypeRecord* type = FindType(FileType(o));
        return type && type->generic;
    }

    // --- the FBX 7 objects, kind by kind ---------------------------------------------

    // Whether a loop writes the object now: one the section writes (see
    // Skipped), not written yet (an object met in two documents, or of the
    // classes of two loops, is written once) and the export not cancelled.
    bool TakeObject(FbxObject* o) {
        if (!o || cancelled || Skipped(o) || o->Is<FbxGlobalSettings>() || written.count(o)) return false;
        written.insert(o);
        return true;
    }

    // The objects of the class in the document and the documents inside it,
    // by reference depth (an object after the one it is an instance of).
    static std::vector<FbxObject*> CollectObjectsOfClass(const FbxClassId& class_id, FbxDocument* doc) {
        FbxObjectDepthList list;
        FbxCollectObjectsByDepth(class_id, doc, list);
        return list.Objects();
    }

    // Every object of the class that the section writes, handed to the
    // class's writer. False at once without a document or after a cancel;
    // a cancel stops the loop at the next object.
    template <class T, class Writer> bool WriteObjectsOfClass(FbxDocument* doc, Writer&& write) {
        if (!doc || cancelled) return false;
        for (FbxObject* o : CollectObjectsOfClass(T::ClassId, doc)) {
            if (cancelled) break;
            T* object = FbxCast<T>(o);
            if (object && TakeObject(o)) write(*object);
        }
        return true;
    }

    // Stacks, curves, curve nodes, layers, then audio layers and clips.
    bool WriteAnimationObjects(FbxDocument* doc) {
        if (!doc || cancelled) return false;
        WriteObjectsOfClass<FbxAnimStack>(doc, [&](FbxAnimStack& o) { WriteAnimationStack(&o); });
        if (cancelled) return false;
        WriteObjectsOfClass<FbxAnimCurve>(doc, [&](FbxAnimCurve& o) { WriteAnimationCurve(&o); });
        if (cancelled) return false;
        WriteObjectsOfClass<FbxAnimCurveNode>(doc, [&](FbxAnimCurveNode& o) { WriteAnimationCurveNode(&o); });
        if (cancelled) return false;
        WriteObjectsOfClass<FbxAnimLayer>(doc, [&](FbxAnimLayer& o) { WriteAnimationLayer(&o); });
        if (cancelled) return false;
        WriteObjectsOfClass<FbxAudioLayer>(doc, [&](FbxAudioLayer& o) { WriteAudioLayer(o); });
        if (cancelled) return false;
        WriteObjectsOfClass<FbxAudio>(doc, [&](FbxAudio& o) { WriteAudio(o); });
        return true;
    }

    // Every weighted map of the documents, savable or not, each once.
    void WriteGeometryWeightedMaps(FbxDocument* doc) {
        if (!doc) return;
        for (FbxObject* o : CollectObjectsOfClass(FbxGeometryWeightedMap::ClassId, doc)) {
            if (cancelled) break;
            if (o && written.insert(o).second) WriteGeneric(o);
        }
    }

    // Skins, clusters, vertex-cache deformers, blend shapes, blend-shape
    // channels.
    int WriteDeformers(FbxDocument* doc) {
        if (!doc) return 0;
        for (const FbxClassId* c : {&FbxSkin::ClassId, &FbxCluster::ClassId, &FbxVertexCacheDeformer::ClassId,
                                    &FbxBlendShape::ClassId, &FbxBlendShapeChannel::ClassId}) {
            if (cancelled) break;
            for (FbxObject* o : CollectObjectsOfClass(*c, doc)) {
                if (cancelled) break;
                if (!o->GetClassId().Is(*c) || !TakeObject(o)) continue;
                if (o->Is<FbxVertexCacheDeformer>())
                    WriteGeneric(o);
                else
                    WriteDeformer(o);
            }
        }
        return 1;
    }

    bool WriteVideos(FbxDocument* doc) {
        bool embed = Option("Export|AdvOptGrp|Fbx|EMBEDDED", false);
        WriteObjectsOfClass<FbxVideo>(doc, [&](FbxVideo& o) {
            WriteObjectHeaderWithSubType(&o, "Video", o.GetTypeName());
            // An image sequence names no one file: without the caller's
            // callback nothing is embedded from it on.
            if (o.GetImageSequence() && !embedded_callback) embed = false;
            const FbxString file_name = o.GetFileName();
            WriteVideo(o, file_name.Buffer(), embed);
            End(true);
        });
        return true;
    }

    // Characters, constraints, character poses and control-set plugs: their
    // records, given back to the unwritten when their writer refused them.
    template <class T> void WriteRigRecords(FbxDocument* doc, const char* option) {
        if (!Option(option, true)) return;
        WriteObjectsOfClass<T>(doc, [&](T& o) {
            if (!WriteRigRecord(&o)) written.erase(&o);
        });
    }
    void WriteCharacterPoses(FbxDocument* doc) {
        WriteRigRecords<FbxCharacterPose>(doc, "Export|AdvOptGrp|Fbx|Character");
    }
    void WriteControlSetPlugs(FbxDocument* doc) {
        WriteRigRecords<FbxControlSetPlug>(doc, "Export|AdvOptGrp|Fbx|Character");
    }
    // Characters with "Export|AdvOptGrp|Fbx|Character", the other
    // constraints with "Export|AdvOptGrp|Fbx|Constraint".
    bool WriteConstraints(FbxDocument* doc) {
        if (!doc) return false;
        bool ok = true;
        for (FbxObject* o : CollectObjectsOfClass(FbxConstraint::ClassId, doc)) {
            if (cancelled) break;
            const FbxConstraint* c = FbxCast<FbxConstraint>(o);
            const bool character = c && c->GetConstraintType() == FbxConstraint::eCharacter;
            if (!c || !Option(character ? "Export|AdvOptGrp|Fbx|Character" : "Export|AdvOptGrp|Fbx|Constraint", true))
                continue;
            if (!TakeObject(o)) continue;
            ok = WriteRigRecord(o);
            if (!ok) written.erase(o);
        }
        return ok;
    }

    bool WriteSelectionNodes(FbxDocument* doc) {
        WriteObjectsOfClass<FbxSelectionNode>(doc, [&](FbxSelectionNode& o) { WriteGeneric(&o); });
        return true;
    }
    bool WriteSelectionSets(FbxDocument* doc) {
        WriteObjectsOfClass<FbxSelectionSet>(doc, [&](FbxSelectionSet& o) { WriteGeneric(&o); });
        return true;
    }

    // The shading objects after the file textures: implementations, binding
    // tables and operators, layered and procedural textures.
    void WriteShadingObjects(FbxDocument* doc) {
        WriteObjectsOfClass<FbxImplementation>(doc, [&](FbxImplementation& o) { WriteImplementation(o); });
        WriteObjectsOfClass<FbxBindingTable>(doc, [&](FbxBindingTable& o) { WriteBindingTable(o); });
        WriteObjectsOfClass<FbxBindingOperator>(doc, [&](FbxBindingOperator& o) { WriteBindingOperator(o); });
        WriteObjectsOfClass<FbxLayeredTexture>(doc, [&](FbxLayeredTexture& o) { WriteLayeredTexture(&o); });
        WriteObjectsOfClass<FbxProceduralTexture>(doc, [&](FbxProceduralTexture& o) { WriteProceduralTexture(o); });
    }

    // The kinds of a scene in their order. A plain document writes them
    // too, after its own list (which leaves poses, deformers, caches,
    // characters, containers, selections, scene references and constraints
    // out), so that nothing it holds is lost.
    void WriteSceneKinds(FbxDocument* doc, bool models) {
        if (models) {
            WriteObjectsOfClass<FbxNodeAttribute>(doc, [&](FbxNodeAttribute& o) { WriteNodeAttribute(&o); });
            WriteGeometryWeightedMaps(doc);
        }
        WriteNodes(doc);
        WriteObjectsOfClass<FbxGenericNode>(doc, [&](FbxGenericNode& o) { WriteGenericNode(o); });
        WriteObjectsOfClass<FbxPose>(doc, [&](FbxPose& o) { WritePose(&o); });
        WriteObjectsOfClass<FbxSurfaceMaterial>(doc, [&](FbxSurfaceMaterial& o) { WriteMaterial(&o); });
        WriteDeformers(doc);
        WriteVideos(doc);
        WriteObjectsOfClass<FbxFileTexture>(doc, [&](FbxFileTexture& o) { WriteTexture(&o); });
        WriteObjectsOfClass<FbxCache>(doc, [&](FbxCache& o) { WriteGeneric(&o); });
        WriteShadingObjects(doc);
        WriteCharacterPoses(doc);
        WriteControlSetPlugs(doc);
        WriteObjectsOfClass<FbxContainer>(doc, [&](FbxContainer& o) { WriteGeneric(&o); });
        WriteSelectionNodes(doc);
        WriteSelectionSets(doc);
        WriteObjectsOfClass<FbxSceneReference>(doc, [&](FbxSceneReference& o) { WriteSceneReference(o); });
        WriteConstraints(doc);
        WriteAnimationObjects(doc);
    }

    // The kinds of the FBX 7 "Objects" section in their order; then the
    // plain collections, the objects of other classes with a writer of
    // their own, and last the objects the generic writer writes.
    void WriteObjectKinds(FbxDocument* doc) {
        const bool models = Option("Export|AdvOptGrp|Fbx|Model", true);
        if (scene) {
            WriteSceneKinds(doc, models);
        } else {
            WriteObjectsOfClass<FbxSurfaceMaterial>(doc, [&](FbxSurfaceMaterial& o) { WriteMaterial(&o); });
            WriteVideos(doc);
            WriteObjectsOfClass<FbxFileTexture>(doc, [&](FbxFileTexture& o) { WriteTexture(&o); });
            WriteShadingObjects(doc);
            for (FbxDocument* d : DocumentList(doc)) WriteCollections(d);
            WriteObjectsOfClass<FbxThumbnail>(doc, [&](FbxThumbnail& o) { WriteThumbnailObject(o); });
            WriteObjectsOfClass<FbxNodeAttribute>(doc, [&](FbxNodeAttribute& o) { WriteNodeAttribute(&o); });
            WriteNodes(doc);
            WriteAnimationObjects(doc);
            WriteSceneKinds(doc, true);
        }
        if (scene)
            for (FbxDocument* d : DocumentList(doc)) WriteCollections(d);
        WriteOtherObjects(doc);
        WriteGenericObjects(doc);
    }

    // Objects of a class with a writer of its own that no loop above takes
    // (a texture of the base class): header and properties.
    void WriteOtherObjects(FbxDocument* doc) {
        for (FbxObject* o : CollectObjectsOfClass(FbxObject::ClassId, doc)) {
            if (cancelled) break;
            if (KindRank(o) != 0 || FbxIsRigRecordClass(o) || IsCacheRecordClass(o) || WrittenGenerically(o) ||
                o->GetClassId() == FbxCollection::ClassId || FileType(o).empty() || o->Is<FbxAnimEvaluator>())
                continue;
            if (TakeObject(o)) WriteGeneric(o);
        }
    }

    // The nodes of the document and those inside it but the scene's root
    // node, as "Model" records; a cancel stops them.
    void WriteNodes(FbxDocument* doc) {
        if (!doc || cancelled) return;
        FbxObjectDepthList list;
        FbxCollectNodesByDepth(doc, list, scene ? scene->GetRootNode() : nullptr);
        for (int i = 0; i < list.GetCount() && !cancelled; i++)
            if (TakeObject(list.GetAt(i))) WriteModel(FbxCast<FbxNode>(list.GetAt(i)));
    }

    // Whether the generic writer writes the object: by its type's entry of
    // the table.
    bool WrittenGenerically(const FbxObject* o) { return IsGenericType(o); }

    // The objects of the kinds without a writer of their own, of the
    // document and those inside it, by reference depth.
    std::vector<FbxObject*> CollectGenericObjects(FbxDocument* doc) {
        FbxObjectDepthList list;
        FbxCollectGenericObjectsByDepth(doc, list, &types);
        std::vector<FbxObject*> out;
        for (int i = 0; i < list.GetCount(); i++) {
            FbxObject* o = list.GetAt(i);
            if (KindRank(o) != 0 || FileType(o).empty() || o->Is<FbxAnimEvaluator>() || !WrittenGenerically(o) ||
                o->GetClassId() == FbxCollection::ClassId)
                continue;
            out.push_back(o);
        }
        return out;
    }

    // Their records: header and properties. False without a document.
    bool WriteGenericObjects(FbxDocument* doc) {
        if (!doc) return false;
        for (FbxObject* o : CollectGenericObjects(doc)) {
            if (cancelled) break;
            if (TakeObject(o)) WriteGeneric(o);
        }
        return true;
    }

    // --- connections and takes -------------------------------------------------------


    // FBX 6: a sub-document's block, its version and properties.
    void WriteSubDocument6(FbxDocument* sub) {
        const char* type = sub->GetClassId().GetFbxFileSubTypeName();
        WriteObjectHeaderWithSubType(sub, "Document", type ? type : "");
        FieldI("Version", 100);
        WriteObjectProperties(sub);
        End(true);
        written.insert(sub);
    }

    // FBX 6: the given poses, each after the one it is an instance of (those
    // the file leaves out skipped).
    void WritePoses6(const std::vector<FbxPose*>& poses) {
        std::vector<FbxPose*> kept;
        for (FbxPose* pose : poses)
            if (pose && !Skipped(pose)) kept.push_back(pose);
        std::stable_sort(kept.begin(), kept.end(), [&](const FbxObject* a, const FbxObject* b) {
            return FbxGetReferenceDepth(a) < FbxGetReferenceDepth(b);
        });
        for (FbxPose* pose : kept) {
            if (cancelled) break;
            written.insert(pose);
            WritePose(pose);
        }
    }

    void WriteConnectionComment(const FbxObject* a, const FbxObject* b) {
        if (Binary()) return;
        Comment("");
        const std::string text = (a ? PrefixedName(a) : std::string()) + ", " + (b ? PrefixedName(b) : std::string());
        Comment(text.c_str());
    }

    // The object a connection names: the written scene's root node is the
    // null object.
    const FbxObject* ConnectionObject(const FbxObject* o) const {
        return scene && o == scene->GetRootNode() ? nullptr : o;
    }

    void WriteConnectionId(const FbxObject* o) { io.FieldWriteLL(GetObjectId(ConnectionObject(o))); }

    // One connection record: the comment naming its two ends, the kind, then
    // the ids of the ends and the property names `values` writes.
    template <class Values>
    void WriteConnectionRecord(const char* kind, const FbxObject* a, const FbxObject* b, Values&& values) {
        WriteConnectionComment(a, b);
        Nest();
        io.FieldWriteBegin("C");
        io.FieldWriteC(kind);
        values();
        io.FieldWriteEnd();
    }

    void WriteConnectionOO(const FbxObject* src, const FbxObject* dst) {
        WriteConnectionRecord("OO", src, dst, [&] {
            WriteConnectionId(src);
            WriteConnectionId(dst);
        });
    }

    void WriteConnectionOP(const FbxObject* src, const FbxObject* dst, const FbxProperty& p) {
        WriteConnectionRecord("OP", src, dst, [&] {
            WriteConnectionId(src);
            WriteConnectionId(dst);
            io.FieldWriteC(p.GetHierarchicalName());
        });
    }

    void WriteConnectionPO(const FbxProperty& p, const FbxObject* dst) {
        const FbxObject* src = p.GetFbxObject();
        WriteConnectionRecord("PO", src, dst, [&] {
            WriteConnectionId(src);
            io.FieldWriteC(p.GetHierarchicalName());
            WriteConnectionId(dst);
        });
    }

    // A property feeding another's (owners by id or name, then the names of
    // the properties); nothing when either is not valid.
    bool WriteConnectionPP(const FbxProperty& from, const FbxProperty& to) {
        if (!from.IsValid() || !to.IsValid()) return false;
        const FbxObject* src = from.GetFbxObject();
        const FbxObject* dst = to.GetFbxObject();
        WriteConnectionRecord("PP", src, dst, [&] {
            WriteConnectionId(src);
            io.FieldWriteC(from.GetHierarchicalName());
            WriteConnectionId(dst);
            io.FieldWriteC(to.GetHierarchicalName());
        });
        return true;
    }

    // An object's link to another: none to itself, and none from a node
    // attribute to its node when models are left out; false when nothing
    // could be written.
    bool WriteConnectionObjectObject(const FbxObject* src, const FbxObject* dst) {
        if (!src || !dst || src == dst) return false;
        if (!Option("Export|AdvOptGrp|Fbx|Model", true) && src->Is<FbxNodeAttribute>() && dst->Is<FbxNode>())
            return true;
        WriteConnectionOO(src, dst);
        return true;
    }

    // An object feeding another's property: "EP" when the source is the
    // document whose connections are written, which the record leaves
    // unnamed.
    bool WriteConnectionToProperty(const FbxDocument* document, const FbxObject* src, const FbxObject* dst,
                                   const FbxProperty& p) {
        if (!src || !dst || src == dst || !p.IsValid()) return false;
        if (src != document) {
            WriteConnectionOP(src, dst, p);
            return true;
        }
        WriteConnectionRecord("EP", nullptr, dst, [&] {
            WriteConnectionId(dst);
            io.FieldWriteC(p.GetHierarchicalName());
        });
        return true;
    }

    void WriteObjectConnections(FbxObject* s, const FbxDocument* document) {
        if (!written.count(s)) return;
        for (int i = 0; i < s->GetSrcObjectCount(); i++) {
            FbxObject* x = s->GetSrcObject(i);
            if (!x || x == s || !written.count(x)) continue;
            WriteConnectionObjectObject(x, s);
        }
        // Poses keep their nodes in their own records.
        if (!s->Is<FbxPose>()) WritePropertyConnections(s, document);
    }

    // What feeds the object's properties, and the properties that feed the
    // object itself (older files' links).
    void WritePropertyConnections(FbxObject* s, const FbxDocument* document) {
        for (FbxProperty p = s->GetFirstProperty(); p.IsValid(); p = s->GetNextProperty(p)) {
            if (p.GetFlag(FbxPropertyFlags::eNotSavable)) continue;
            // Properties of written objects feeding this one, then objects.
            for (int i = 0; i < p.GetSrcPropertyCount(); i++) {
                const FbxProperty q = p.GetSrcProperty(i);
                const FbxObject* owner = q.GetFbxObject();
                if (!q.GetFlag(FbxPropertyFlags::eNotSavable) && owner && written.count(owner)) WriteConnectionPP(q, p);
            }
            for (int i = 0; i < p.GetSrcObjectCount(); i++) {
                FbxObject* x = p.GetSrcObject(i);
                if (x && (written.count(x) || x == document)) WriteConnectionToProperty(document, x, s, p);
            }
        }
        for (int i = 0; i < s->RootProperty.GetSrcPropertyCount(); i++) {
            const FbxProperty q = s->RootProperty.GetSrcProperty(i);
            const FbxObject* owner = q.GetFbxObject();
            if (!q.GetFlag(FbxPropertyFlags::eNotSavable) && owner && owner != s && written.count(owner))
                WriteConnectionPO(q, s);
        }
    }

    // The FBX 6 writer names its sections so.
    void WriteDefinitionsSection(FbxDocument* doc) { WriteDefinitions(doc); }
    void WriteObjectsSection(FbxDocument* doc) { WriteObjects(doc); }

    void WriteConnections(FbxDocument* doc) {
        Banner(" Object connections");
        Nest();
        io.FieldWriteBegin("Connections");
        io.FieldWriteBlockBegin();
        // Scenes with characters: the control-set plugs first, then the
        // characters, then the rest.
        std::vector<FbxObject*> leading;
        if (scene && Option("Export|AdvOptGrp|Fbx|Character", true)) {
            for (int i = 0; i < scene->GetControlSetPlugCount(); i++) leading.push_back(scene->GetControlSetPlug(i));
            for (int i = 0; i < scene->GetSrcObjectCount<FbxConstraint>(); i++)
                if (FbxConstraint* c = scene->GetSrcObject<FbxConstraint>(i);
                    c->GetConstraintType() == FbxConstraint::eCharacter)
                    leading.push_back(c);
        }
        const std::set<const FbxObject*> first(leading.begin(), leading.end());
        for (FbxObject* o : leading) WriteObjectConnections(o, scene);
        if (scene) WriteObjectConnections(scene->GetRootNode(), scene);
        for (FbxDocument* d : DocumentList(doc))
            for (int i = 0; i < d->GetSrcObjectCount(); i++) {
                FbxObject* s = d->GetSrcObject(i);
                if (d == scene && first.count(s)) continue;
                if (FbxDocument* sub = FbxCast<FbxDocument>(s)) {
                    if (!sub->GetObjectFlags(FbxObject::eSavable)) continue;
                    WriteConnectionOO(sub, d);
                    WritePropertyConnections(sub, d);
                } else if (s && (!scene || s != scene->GetRootNode())) {
                    WriteObjectConnections(s, d);
                }
            }
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
    }

    void WriteTakes(FbxDocument* doc) {
        if (!scene) return;
        Comment("Takes section");
        Comment(std::string(52, '-').c_str());
        Comment("");
        Nest();
        io.FieldWriteBegin("Takes");
        io.FieldWriteBlockBegin();
        FbxString active;
        FbxProperty p = doc->FindProperty("ActiveAnimStackName");
        if (p.IsValid()) p.Get(&active, eFbxString);
        if (active.IsEmpty() && scene->GetCurrentAnimationStack())
            active = scene->GetCurrentAnimationStack()->GetName();
        io.FieldWriteC("Current", active);
        FbxTimeSpan timeline;
        scene->GetGlobalSettings().GetTimelineDefaultTimeSpan(timeline);
        for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++) {
            FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
            if (!std::strcmp(stack->GetName(), "Default")) continue;
            // Every stack written as an object is listed, with the stack's
            // own spans and description.
            int64_t start = INT64_MAX, stop = -INT64_MAX;
            bool any = false;
            for (int l = 0; l < stack->GetLayerCount(); l++) {
                FbxAnimLayer* layer = stack->GetLayer(l);
                for (int n = 0; n < layer->GetSrcObjectCount<FbxAnimCurveNode>(); n++) {
                    any = true;
                    // The interval widens the span it is given.
                    FbxTimeSpan span(FBXSDK_TIME_INFINITE, FBXSDK_TIME_MINUS_INFINITE);
                    if (layer->GetSrcObject<FbxAnimCurveNode>(n)->GetAnimationInterval(span)) {
                        start = std::min(start, span.GetStart().Get());
                        stop = std::max(stop, span.GetStop().Get());
                    }
                }
            }
            if (!any) {
                start = timeline.GetStart().Get();
                stop = timeline.GetStop().Get();
            }
            io.FieldWriteBegin("Take");
            io.FieldWriteC(stack->GetName());
            io.FieldWriteBlockBegin();
            std::string file = std::string(stack->GetName()) + ".tak";
            for (char& c : file)
                if (c == ' ' || c == '\t') c = '_';
            io.FieldWriteC("FileName", file.c_str());
            if (start > stop) {
                start = 0;
                stop = FbxTime::kTicksPerSecond;
            }
            // A span whose ends both keep their defaults was never set: the
            // keys' is written.
            const FbxTimeSpan keyed{FbxTime(start), FbxTime(stop)};
            const auto set = [](const FbxProperty& from, const FbxProperty& to) {
                return from.GetValueInheritType() == FbxPropertyFlags::eOverride ||
                       to.GetValueInheritType() == FbxPropertyFlags::eOverride;
            };
            io.FieldWriteTS("LocalTime", set(stack->LocalStart, stack->LocalStop) ? stack->GetLocalTimeSpan() : keyed);
            io.FieldWriteTS("ReferenceTime",
                            set(stack->ReferenceStart, stack->ReferenceStop) ? stack->GetReferenceTimeSpan() : keyed);
            const FbxString description = stack->Description.Get();
            if (!description.IsEmpty()) io.FieldWriteC("Comments", description);
            if (FbxThumbnail* thumbnail =
                    scene->GetDocumentInfo() ? scene->GetDocumentInfo()->GetSceneThumbnail() : nullptr)
                FbxWriteThumbnailRecord(*w, thumbnail, true, [&]() { WriteObjectProperties(thumbnail); });
            io.FieldWriteBlockEnd();
            io.FieldWriteEnd();
        }
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
    }

    void ApplyCompressionOptions(FbxIOBinaryWriter& writer) {
        writer.SetCompression(Option("Export|AdvOptGrp|Fbx|Compress_Arrays", true),
                              settings->GetIntProp("Export|AdvOptGrp|Fbx|Compress_Level", 1),
                              settings->GetIntProp("Export|AdvOptGrp|Fbx|Compress_Minsize", 1024));
    }
};

// ---------------------------------------------------------------------------

FbxWriterFbx7::FbxWriterFbx7(FbxManager& manager, FbxExporter* exporter, int mode, int id, FbxStatus& status)
    : FbxWriter(manager, id, status), impl_(std::make_unique<FbxWriterFbx7Impl>(manager, status)), mode_(mode) {
    impl_->file_mode = mode;
    impl_->front = this;
    impl_->header = exporter ? exporter->GetFileHeaderInfo() : nullptr;
    impl_->settings = &impl_->own_settings;
    SetIOSettings(impl_->settings);
}

FbxWriterFbx7::FbxWriterFbx7(FbxManager& manager, FbxExporter* exporter, int mode, int id)
    : FbxWriter(manager, id), impl_(std::make_unique<FbxWriterFbx7Impl>(manager, GetStatus())), mode_(mode) {
    impl_->file_mode = mode;
    impl_->front = this;
    impl_->header = exporter ? exporter->GetFileHeaderInfo() : nullptr;
    impl_->settings = &impl_->own_settings;
    SetIOSettings(impl_->settings);
}

FbxWriterFbx7::~FbxWriterFbx7() {
    if (impl_->target.IsOpen()) FileClose();
}

int FbxWriterFbx7::GetFileFormatVersion(const char* v) { return FbxIO::GetVersionNumber(v); }

bool FbxWriterFbx7::IsKnownExportVersion(const std::string& version) const {
    if (version.empty()) return true;
    const int number = FbxIO::GetVersionNumber(version.c_str());
    return number >= 201100 && number <= 202000;
}

int FbxWriterFbx7::GetFileVersion() const { return impl_->file_version; }

bool FbxWriterFbx7::ChooseVersion() {
    const int number = GetFileFormatVersion(version_.c_str());
    int file = 7700;
    switch (number) {
    case 202000:
    case 201900: file = 7700; break;
    case 201800:
    case 201600: file = 7500; break;
    case 201400: file = 7400; break;
    case 201300: file = 7300; break;
    case 201200: file = 7200; break;
    case 201100: file = 7100; break;
    case -1: version_ = "FBX202000"; break;
    default: break;
    }
    impl_->file_version = file;
    impl_->format_version = GetFileFormatVersion(version_.c_str());
    return true;
}

bool FbxWriterFbx7::CreateFile(const char* path) {
    if (impl_->target.IsOpen()) CloseFile();
    const FbxString full = FbxPathUtils::JoinPath(FbxGetCurrentWorkPath(), path, true);
    return ChooseVersion() && impl_->io.CreateProjectWithHeader(impl_->target, full.Buffer(), impl_->Binary(),
                                                                mode_ == eENCRYPTED, impl_->header, status_);
}

bool FbxWriterFbx7::CreateFileOnStream(FbxStream* stream, void* stream_data) {
    if (impl_->target.IsOpen()) CloseFile();
    return ChooseVersion() &&
           impl_->io.CreateProjectOnStreamWithHeader(impl_->target, stream, stream_data, impl_->Binary(),
                                                     mode_ == eENCRYPTED, impl_->header, status_);
}

bool FbxWriterFbx7::FileCreateInMemory() {
    if (impl_->target.IsOpen()) FileClose();
    if (!ChooseVersion()) return false;
    impl_->io.CreateProjectInMemory(impl_->target, impl_->Binary(), mode_ == eENCRYPTED, impl_->header);
    return true;
}

std::vector<uint8_t> FbxWriterFbx7::TakeMemoryFile() { return impl_->target.TakeMemory(); }

bool FbxWriterFbx7::CloseFile() { return impl_->io.CloseProject(status_); }

bool FbxWriterFbx7::IsFileOpen() { return impl_->target.IsOpen(); }

void FbxWriterFbx7::InitWriteOptions() {
    FbxIOSettings* s = impl_->settings;
    s->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    s->SetBoolProp("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", true);
    s->SetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", true);
    s->SetStringList("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties",
                     {"thumbnail", "DescAbsoluteURL", "DescRelativeURL"});
}

// Marks a property not to be written, remembering it for the restoration
// (one already left out is not remembered).
void FbxWriterFbx7::HideProperty(FbxObject* o, const char* name) {
    FbxProperty p = o ? o->FindProperty(name) : FbxProperty();
    if (!p.IsValid() || p.GetFlag(FbxPropertyFlags::eNotSavable)) return;
    p.ModifyFlag(FbxPropertyFlags::eNotSavable, true);
    impl_->hidden.emplace_back(o, name);
}

// Leaves a savable object out of the file until the restoration.
void FbxWriterFbx7::ExcludeObject(FbxObject* o) {
    if (!o || !o->GetObjectFlags(FbxObject::eSavable)) return;
    o->SetObjectFlags(FbxObject::eSavable, false);
    impl_->excluded.push_back(o);
}

namespace {

// The character properties files before FBX 2013 do not have.
const std::vector<std::string>& OlderCharacterHiddenNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const char* limb :
             {"LeftUpLeg", "LeftLeg", "RightUpLeg", "RightLeg", "LeftArm", "LeftForeArm", "RightArm", "RightForeArm"}) {
            const std::string roll = std::string(limb) + "RollEx";
            out.push_back(roll);
            out.push_back("\"" + roll + "\"Link");
            out.push_back(roll + "Mode");
        }
        for (const std::string& name : FbxNewerCharacterSettingNames()) out.push_back(name);
        return out;
    }();
    return names;
}

template <class T> std::vector<T*> ObjectsOf(FbxScene& scene) {
    std::vector<T*> out;
    for (int i = 0; i < scene.GetSrcObjectCount<T>(); i++) out.push_back(scene.GetSrcObject<T>(i));
    return out;
}

}  // namespace

// Older versions than the one the scene was made for lose what they cannot
// hold (hidden properties, objects left out), and every take gets a first
// layer; the restoration puts the scene back.
bool FbxWriterFbx7::PrepareScene(FbxScene& scene) {
    FbxWriterFbx7Impl& m = *impl_;
    const int u = GetFileFormatVersion(version_.c_str());
    if (u > 0 && u <= 201400) m.turned_links = FbxTurnConstraintLinks(scene);
    if (u > 0 && u <= 201100) {
        // The channels are left out below: their weights go with the
        // geometries.
        m.shape_weights.Make(scene, [this](FbxObject* o) { ExcludeObject(o); });
        for (int i = 0; i < scene.GetSrcObjectCount(); i++) {
            FbxObject* o = scene.GetSrcObject(i);
            if (o->Is<FbxBlendShape>() || o->Is<FbxBlendShapeChannel>() || o->Is<FbxShape>() || o->Is<FbxLine>() ||
                o->Is<FbxProceduralTexture>()) {
                if (o->GetObjectFlags(FbxObject::eSavable)) m.unsaved.push_back(o);
                o->SetObjectFlags(FbxObject::eSavable, false);
            }
            if (o->Is<FbxNode>()) HideProperty(o, "Visibility Inheritance");
            if (o->Is<FbxVideo>())
                for (const char* name : {"ImageSequence", "ImageSequenceOffset"}) HideProperty(o, name);
            if (FbxLight* light = FbxCast<FbxLight>(o)) {
                if (light->LightType.Get() == FbxLight::eArea) {
                    light->LightType.Set(FbxLight::ePoint);
                    m.area_lights.push_back(light);
                }
                for (const char* name : {"AreaLightShape", "LeftBarnDoor", "RightBarnDoor", "TopBarnDoor",
                                         "BottomBarnDoor", "EnableBarnDoor"})
                    HideProperty(light, name);
            }
        }
    }
    if (u > 0 && u <= 201200) {
        // Older files name the spot angles "HotSpot" and "Cone angle".
        m.light_angles.Make(scene);
        for (FbxLight* light : ObjectsOf<FbxLight>(scene))
            for (const char* name : {"InnerAngle", "OuterAngle"}) HideProperty(light, name);
        // Characters of those versions lack the newer solver settings and
        // keep their rolls in the older form.
        for (FbxCharacter* character : ObjectsOf<FbxCharacter>(scene)) {
            for (const std::string& name : OlderCharacterHiddenNames()) HideProperty(character, name.c_str());
            character->SetLegacyVersion(0);
        }
    }
    // Sound came with FBX 2018.
    if (u > 0 && u <= 201600)
        for (int i = 0; i < scene.GetSrcObjectCount(); i++) {
            FbxObject* o = scene.GetSrcObject(i);
            if ((o->Is<FbxAudio>() || o->Is<FbxAudioLayer>()) && o->GetObjectFlags(FbxObject::eSavable)) {
                o->SetObjectFlags(FbxObject::eSavable, false);
                m.unsaved.push_back(o);
            }
        }
    if (u > 0 && u <= 201800)
        for (FbxShape* shape : ObjectsOf<FbxShape>(scene)) {
            HideProperty(shape, "AbsoluteMode");
            HideProperty(shape, "LegacyStyle");
        }
    const bool audio = m.Option("Export|AdvOptGrp|Fbx|Audio", true);
    if (!audio) {
        for (FbxAudioLayer* o : ObjectsOf<FbxAudioLayer>(scene)) ExcludeObject(o);
        for (FbxAudio* o : ObjectsOf<FbxAudio>(scene)) ExcludeObject(o);
    }
    if (!m.Option("Export|AdvOptGrp|Fbx|Animation", true)) {
        for (FbxAnimStack* o : ObjectsOf<FbxAnimStack>(scene)) ExcludeObject(o);
        for (FbxAnimLayer* o : ObjectsOf<FbxAnimLayer>(scene)) ExcludeObject(o);
        for (FbxAnimCurveNode* o : ObjectsOf<FbxAnimCurveNode>(scene)) ExcludeObject(o);
        for (FbxAnimCurve* o : ObjectsOf<FbxAnimCurve>(scene)) ExcludeObject(o);
    }
    auto keep = [&](FbxObject* o) {
        auto it = std::find(m.excluded.begin(), m.excluded.end(), o);
        if (it == m.excluded.end()) return false;
        o->SetObjectFlags(FbxObject::eSavable, true);
        m.excluded.erase(it);
        return true;
    };
    // Every written take starts with a layer of its own. A take that carries
    // sound stays, with its first layer, when only animation is left out.
    for (FbxAnimStack* stack : ObjectsOf<FbxAnimStack>(scene)) {
        if (audio && stack->GetSrcObjectCount<FbxAudioLayer>() > 0) keep(stack);
        if (!stack->GetObjectFlags(FbxObject::eSavable)) continue;
        FbxAnimLayer* first = stack->GetLayerCount() > 0 ? stack->GetLayer(0) : nullptr;
        if (first && keep(first)) continue;
        if (first && first->GetObjectFlags(FbxObject::eSavable)) continue;
        auto* base = FbxAnimLayer::Create(&scene, "Base Layer");
        m.temporary.push_back(base);
        std::vector<FbxAnimLayer*> layers;
        for (int l = 0; l < stack->GetLayerCount(); l++) layers.push_back(stack->GetLayer(l));
        for (FbxAnimLayer* l : layers) stack->DisconnectSrcObject(l);
        stack->Add(base);
        for (FbxAnimLayer* l : layers) stack->Add(l);
    }
    return true;
}

bool FbxWriterFbx7::RestoreScene(FbxScene& scene) {
    FbxWriterFbx7Impl& m = *impl_;
    const int u = GetFileFormatVersion(version_.c_str());
    if (u > 0 && u < 201300)
        for (FbxCharacter* character : ObjectsOf<FbxCharacter>(scene)) character->UpgradeToCurrentVersion();
    FbxRestoreConstraintLinks(m.turned_links);
    for (FbxObject* o : m.unsaved) o->SetObjectFlags(FbxObject::eSavable, true);
    for (FbxObject* o : m.area_lights) FbxCast<FbxLight>(o)->LightType.Set(FbxLight::eArea);
    m.light_angles.GiveBack();
    m.shape_weights.GiveBack();
    for (FbxObject* o : m.excluded) o->SetObjectFlags(FbxObject::eSavable, true);
    for (FbxObject* o : m.temporary) o->Destroy();
    for (auto& [o, name] : m.hidden) {
        FbxProperty p = o->FindProperty(name.c_str());
        if (p.IsValid()) p.ModifyFlag(FbxPropertyFlags::eNotSavable, false);
    }
    m.unsaved.clear();
    m.area_lights.clear();
    m.excluded.clear();
    m.temporary.clear();
    m.hidden.clear();
    return true;
}

bool FbxWriterFbx7::Write(FbxDocument* document) {
    if (!document) {
        status_->SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    if (status_->Error()) return false;
    if (settings_) impl_->settings = settings_;
    if (RefusesPassword(impl_->file_mode == eENCRYPTED, "FBX encrypted (*.fbx)")) return false;
    FbxNumericLocaleC locale;
    FbxScene* scene = FbxCast<FbxScene>(document);
    FbxEmitDocumentEvent<FbxEventPreExport>(document);
    if (scene) {
        PrepareScene(*scene);
        NotifyPluginsBeforeWrite(*scene);
    }
    const bool ok = WriteSections(document);
    if (scene) {
        NotifyPluginsAfterWrite(*scene);
        RestoreScene(*scene);
    }
    // Listeners of the end of the export see the scene given back.
    FbxEmitDocumentEvent<FbxEventPostExport>(document);
    impl_->scene = nullptr;
    impl_->document = nullptr;
    return ok;
}

void FbxWriterFbx7::SetProgressHandler(FbxProgress* progress) { impl_->progress = progress; }

void FbxWriterFbx7::SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) { impl_->embedded_callback = callback; }

void FbxWriterFbx7::WritePluginParameters(FbxObject& parameters) {
    // One progress step, with the object's name, as for any object.
    impl_->WriteObjectProperties(&parameters);
}

namespace {

// Starts the records of a write: into the given record writer, or into
// memory for the target. An encrypted file takes its key from the caller's
// password, never from anything built in.
bool OpenRecords(FbxWriterFbx7Impl& m, FbxIOBinaryWriter* writer, std::unique_ptr<FbxRecordFile>& out,
                 FbxStatus* status) {
    if (writer) {
        m.Attach(writer, m.Binary(), status);
    } else {
        out = std::make_unique<FbxRecordFile>(m.file_version);
        m.Attach(&out->Writer(), m.Binary(), status);
    }
    m.ApplyCompressionOptions(*m.w);
    m.cancelled = false;
    m.io.SetEmbeddedFileCallback(m.embedded_callback);
    m.encrypted = !writer && m.file_mode == FbxWriterFbx7::eENCRYPTED;
    if (!m.encrypted) return true;
    // The encrypted format asks for protection itself: the password is used
    // whether or not "Password_Enable" is set.
    const std::string password = m.settings->GetStringProp("Export|AdvOptGrp|Fbx|Password", "");
    if (password.empty()) {
        status->SetCode(FbxStatus::ePasswordError,
                        "An encrypted FBX file needs a password (Export|AdvOptGrp|Fbx|Password)");
        m.Detach();
        return false;
    }
    if (!FbxMakeFileProtection(password, m.protection)) {
        status->SetCode(FbxStatus::eFailure, "No random bytes for the encryption of the file");
        m.Detach();
        return false;
    }
    return true;
}

// Ends the records of a write; those in memory are laid out and delivered
// to the target.
bool CloseRecords(FbxWriterFbx7Impl& m, FbxIOBinaryWriter* writer, std::unique_ptr<FbxRecordFile>& out, bool ok,
                  FbxStatus* status) {
    m.DropTemplates();
    m.written.clear();
    m.Detach();
    if (writer) return ok;
    std::vector<uint8_t> bytes;
    if (!out->Finish(m.Binary(), bytes, status)) {
        if (!status->Error()) status->SetCode(FbxStatus::eFailure, "out of disk space");
        ok = false;
    }
    if (ok && m.encrypted && !FbxEncryptFileBody(bytes, m.protection, (uint64_t)m.io.GetHeaderEnd())) {
        status->SetCode(FbxStatus::eFailure, "out of disk space");
        ok = false;
    }
    if (ok && m.encrypted) FbxAppendCrcTrailer(bytes);
    m.protection = FbxFileProtection();
    // The file goes out through a buffer of the size the options give.
    m.target.SetCacheSize(m.settings->GetIntProp("Export|AdvOptGrp|Cache|CacheSize", 8));
    return m.target.Deliver(bytes, ok, status);
}

}  // namespace

bool FbxWriterFbx7::WriteSections(FbxDocument* document, FbxIOBinaryWriter* writer) {
    FbxWriterFbx7Impl& m = *impl_;
    if (!document) {
        status_->SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    m.scene = FbxCast<FbxScene>(document);
    m.document = document;
    if (!writer && !m.target.IsOpen()) {
        status_->SetCode(FbxStatus::eFailure, "File not created");
        return false;
    }
    if (settings_) m.settings = settings_;
    std::unique_ptr<FbxRecordFile> out;
    if (!OpenRecords(m, writer, out, status_)) return false;
    bool ok = m.WriteHeader(document);
    // Objects of other documents that this one's instances point at are
    // written with it, and go back to their documents afterwards.
    struct Restore {
        FbxWriterFbx7Impl* impl;
        ~Restore() {
            if (impl) impl->RestoreExternals();
        }
    } restore{m.Option("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", true) ? &m : nullptr};
    if (ok && restore.impl) ok = m.CollapseExternals(document);
    // Nodes hold the materials their geometry's elements name; the textures
    // of the texture elements go onto the channels of those materials, and
    // texture elements are made from the materials' textures where a
    // geometry has none, their textures held by the node. Every media file
    // has its video. All this whatever the result so far; the caller's
    // scene gets its own back after the write.
    FbxSceneWriteState state;
    if (m.scene) {
        state.Take(*m.scene);
        m.scene->ConnectMaterials();
        m.scene->ConvertTextureLayersToConnections();
        m.scene->RebuildTextureLayerElements();
        m.scene->ConnectTextures();
    }
    document->ConnectVideos();
    if (ok) ok = m.WriteDocumentsSection(document);
    if (ok) ok = m.WriteReferences();
    if (ok) {
        m.WriteDefinitions(document);
        if (status_->Error()) {
            status_->SetCode(FbxStatus::eFailure, "out of disk space");
            ok = false;
        } else {
            m.WriteObjects(document);
            if (status_->Error()) {
                status_->SetCode(FbxStatus::eFailure, "out of disk space");
                ok = false;
            }
            // A cancel stops the write after the objects; it is no error,
            // so the status is left as it is.
            if (m.cancelled) ok = false;
        }
    }
    if (ok) {
        m.WriteConnections(document);
        if (status_->Error()) {
            status_->SetCode(FbxStatus::eFailure, "out of disk space");
            ok = false;
        }
    }
    if (ok && m.Option("Export|AdvOptGrp|Fbx|Animation", true)) {
        m.WriteTakes(document);
        if (status_->Error()) {
            status_->SetCode(FbxStatus::eFailure, "out of disk space");
            ok = false;
        }
    }
    ok = CloseRecords(m, writer, out, ok, status_);
    // Before the external objects go back to their documents.
    state.GiveBack();
    return ok;
}

// --- the sections opened to the FBX 6 writer ---------------------------------

struct FbxWriterSections::Records {
    std::unique_ptr<FbxRecordFile> out;
    FbxIOBinaryWriter* writer = nullptr;
};

FbxWriterSections::FbxWriterSections(FbxManager& manager, FbxStatus& status, FbxWriter& front,
                                     FbxFileHeaderInfo* header)
    : impl_(std::make_unique<FbxWriterFbx7Impl>(manager, status)), records_(std::make_unique<Records>()) {
    impl_->six = true;
    impl_->file_version = 6100;
    impl_->front = &front;
    impl_->header = header;
    impl_->settings = &impl_->own_settings;
}

FbxWriterSections::~FbxWriterSections() = default;

FbxOutputTarget& FbxWriterSections::Target() { return impl_->target; }
void FbxWriterSections::SetFileMode(int mode) { impl_->file_mode = mode; }
void FbxWriterSections::SetLayout(bool templates, bool properties70) {
    impl_->props70 = properties70;
    impl_->templates6 = templates;
}
void FbxWriterSections::SetProgress(FbxProgress* progress) { impl_->progress = progress; }
void FbxWriterSections::SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) {
    impl_->embedded_callback = callback;
}
void FbxWriterSections::SetProgressPaused(bool paused) { impl_->progress_suppressed = paused; }
void FbxWriterSections::SetReferenceNames(FbxReferenceNameTable* table) {
    impl_->reference_table = table ? table : &impl_->reference_names;
}
bool FbxWriterSections::CanWriteSummary() const { return impl_->Binary() && !impl_->into_caller && impl_->scene; }
FbxIO& FbxWriterSections::IO() { return impl_->io; }
void FbxWriterSections::WriteSceneInfo(FbxDocumentInfo* info) { impl_->WriteSceneInfo(info); }
void FbxWriterSections::WriteThumbnail(FbxThumbnail& thumbnail) {
    FbxWriteThumbnailRecord(*impl_->w, &thumbnail, false, [&]() { impl_->WriteObjectProperties(&thumbnail); });
}
void FbxWriterSections::SetObjectWriters(std::function<void(FbxDocument*)> documents,
                                         std::function<void(FbxDocument*)> blocks) {
    impl_->documents6 = std::move(documents);
    impl_->blocks6 = std::move(blocks);
}
void FbxWriterSections::SetGeometryWriters(std::function<bool(FbxNodeAttribute&, FbxNode*)> bodies,
                                           std::function<void(FbxLayerContainer&, FbxNode*)> layers) {
    impl_->geometry6 = std::move(bodies);
    impl_->layers6 = std::move(layers);
}
void FbxWriterSections::WritePoses(const std::vector<FbxPose*>& poses) { impl_->WritePoses6(poses); }
bool FbxWriterSections::WriteSelectionRecord(FbxObject& selection) {
    if (!FbxIsSelectionRecordClass(&selection) || !impl_->TakeObject6(&selection)) return false;
    impl_->WriteGeneric(&selection);
    return true;
}
void FbxWriterSections::WriteTimeWarps(FbxScene& scene, FbxAnimStack& stack) {
    FbxWriteTakeTimeWarps(*impl_->w, scene, stack);
}
void FbxWriterSections::WriteDocumentRecord(FbxDocument* document) { impl_->WriteSubDocument6(document); }
void FbxWriterSections::SetPoseNodesWriter(std::function<void(FbxPose&)> write) {
    impl_->pose_nodes6 = std::move(write);
}
void FbxWriterSections::WriteSharedDeformer(FbxObject& deformer) {
    if (deformer.Is<FbxVertexCacheDeformer>())
        impl_->WriteGeneric(&deformer);
    else
        impl_->WriteDeformer(&deformer);
}
bool FbxWriterSections::WriteEmbeddedContent(const FbxObject& owner, const std::vector<uint8_t>& held, const char* file,
                                             const char* field) {
    return FbxWriteEmbeddedContent(*impl_, held, file, nullptr, owner.GetClassId(), field);
}
bool FbxWriterSections::HasEmbeddedFileCallback() const { return impl_->embedded_callback != nullptr; }

bool FbxWriterSections::Open(FbxDocument* document, FbxIOSettings* settings, const std::string& version,
                             FbxIOBinaryWriter* writer) {
    FbxWriterFbx7Impl& m = *impl_;
    m.settings = settings ? settings : &m.own_settings;
    m.scene = FbxCast<FbxScene>(document);
    m.document = document;
    m.file_version = 6100;
    m.format_version = FbxWriterFbx7::GetFileFormatVersion(version.c_str());
    records_->writer = writer;
    m.into_caller = writer != nullptr;
    if (!OpenRecords(m, writer, records_->out, m.status)) return false;
    return m.WriteHeader(document);
}

bool FbxWriterSections::Close(bool ok) {
    FbxWriterFbx7Impl& m = *impl_;
    m.types_given = false;
    const bool delivered = CloseRecords(m, records_->writer, records_->out, ok, m.status);
    records_->out.reset();
    records_->writer = nullptr;
    m.scene = nullptr;
    m.document = nullptr;
    return delivered;
}

bool FbxWriterSections::WriteDocumentDescription(FbxDocument* document) {
    return impl_->WriteDocumentDescription(document);
}
bool FbxWriterSections::WriteReferences() { return impl_->WriteReferences(); }

void FbxWriterSections::WriteDefinitions(FbxDocument* document, const std::vector<FbxWriterSectionType>& types) {
    FbxWriterFbx7Impl& m = *impl_;
    m.DropTemplates();
    for (const FbxWriterSectionType& t : types) {
        FbxWriterFbx7Impl::TypeRecord r;
        r.class_id = t.class_id;
        r.name = t.name;
        r.count = t.count;
        r.generic = t.generic;
        r.use_template = m.templates6;
        if (r.use_template) r.defaults = m.manager.CreateNewObjectFromClassId(r.class_id, "");
        m.types.AddEntry(r);
    }
    m.types_given = true;
    m.attribute_templates_done = false;
    m.WriteDefinitionsSection(document);
}

void FbxWriterSections::WriteObjects(FbxDocument* document) { impl_->WriteObjectsSection(document); }
void FbxWriterSections::WriteComments(const char* text) { impl_->Comment(text); }
void FbxWriterSections::BeginField(const char* name) {
    impl_->Nest();
    impl_->io.FieldWriteBegin(name);
    impl_->io.FieldWriteBlockBegin();
}
void FbxWriterSections::EndField() {
    impl_->io.FieldWriteBlockEnd();
    impl_->io.FieldWriteEnd();
}
void FbxWriterSections::WriteObjectProperties(FbxObject& object) { impl_->WriteObjectProperties(&object); }
bool FbxWriterSections::Cancelled() const { return impl_->cancelled; }
FbxRecordWriting& FbxWriterSections::RecordWriting() { return *impl_; }
bool FbxWriterSections::WriteObjectHeader(const FbxObject& object, const char* record, const char* sub_type) {
    return impl_->WriteObjectHeaderWithSubType(&object, record, sub_type);
}
void FbxWriterSections::WritePropertyRecord(FbxProperty property, bool of_attribute) {
    impl_->WriteProperty(property, of_attribute);
}
bool FbxWriterSections::IsWritten(const FbxObject* object) const { return impl_->written.count(object) > 0; }
const char* FbxWriterSections::GetReferenceName(const FbxObject* object) {
    return impl_->reference_table->GetReferenceName(object);
}
bool FbxWriterSections::MarkWritten(FbxObject& object) {
    if (impl_->cancelled) return false;
    impl_->written.insert(&object);
    return true;
}
bool FbxWriterSections::TakeObject(FbxObject& object) { return impl_->TakeObject6(&object); }
void FbxWriterSections::AdvanceProgress(const FbxObject& object) { impl_->Step(&object); }
bool FbxWriterSections::HoldsTemplateValue(const FbxObject& object, const FbxProperty& property) {
    return impl_->HoldsDefault(&object, property);
}
std::string FbxWriterSections::GetPrefixedName(const FbxObject& object) {
    return FbxWriterFbx7Impl::PrefixedName(&object);
}
void FbxWriterSections::WriteEmbeddedFile(const FbxObject& owner, const char* file, const char* alternative,
                                          const char* field) {
    impl_->WriteContent(owner, {}, file, alternative, field);
}
void FbxWriterSections::SetDeformerBodyWriter(std::function<void(FbxObject&)> body) {
    impl_->deformer_body6 = std::move(body);
}

namespace {
FbxWriter* CreateFbx7Writer(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id) {
    if (sub_id == 0) return new FbxWriterFbx7(manager, exporter, FbxWriterFbx7::eBINARY, plugin_id);
    if (sub_id == 1) return new FbxWriterFbx7(manager, exporter, FbxWriterFbx7::eASCII, plugin_id);
    if (sub_id == 2) return new FbxWriterFbx7(manager, exporter, FbxWriterFbx7::eENCRYPTED, plugin_id);
    return nullptr;
}

const char* kWritableVersions[] = {"FBX202000", "FBX201900", "FBX201800", "FBX201600", "FBX201400",
                                   "FBX201300", "FBX201200", "FBX201100", nullptr};
const char* kFbx7Labels[] = {"FBX 2020", "FBX 2019", "FBX 2018", "FBX 2016/2017", "FBX 2014/2015",
                             "FBX 2013", "FBX 2012", "FBX 2011", nullptr};
const char* kFbx7Compat[] = {"Compatible with Vidarove 2020 applications/FBX plug-ins",
                             "Compatible with Vidarove 2019 applications/FBX plug-ins",
                             "Compatible with Vidarove 2018 applications/FBX plug-ins",
                             "Compatible with Vidarove 2016/2017 applications/FBX plug-ins",
                             "Compatible with Vidarove 2014/2015 applications/FBX plug-ins",
                             "Compatible with Vidarove 2013 applications/FBX plug-ins",
                             "Compatible with Vidarove 2012 applications/FBX plug-ins",
                             "Compatible with Vidarove 2011 applications/FBX plug-ins",
                             nullptr};
uint8_t kFbxHeaderFlag = 1;

// The three sub-formats (binary, ASCII, encrypted) share one version list.
void* Fbx7WriterInfo(int request, int index) {
    static const char* extensions[] = {"fbx", "fbx", "fbx", nullptr};
    static const char* descriptions[] = {"FBX binary (*.fbx)", "FBX ascii (*.fbx)", "FBX encrypted (*.fbx)", nullptr};
    switch (request) {
    case FbxIOPluginRegistry::eInfoExtensions: return extensions;
    case FbxIOPluginRegistry::eInfoDescriptions: return descriptions;
    case FbxIOPluginRegistry::eInfoVersions: return index >= 0 && index <= 2 ? kWritableVersions : nullptr;
    case FbxIOPluginRegistry::eInfoCompatibleDescriptions: return index >= 0 && index <= 2 ? kFbx7Compat : nullptr;
    case FbxIOPluginRegistry::eInfoUILabels: return index >= 0 && index <= 2 ? kFbx7Labels : nullptr;
    case FbxIOPluginRegistry::eInfoHeaderFlag: return index >= 0 && index <= 2 ? &kFbxHeaderFlag : nullptr;
    default: return nullptr;
    }
}
}  // namespace

void* GetFbx7WriterInfo(int request, int index) { return Fbx7WriterInfo(request, index); }

void FbxRegisterFbx7Writer(FbxIOPluginRegistry& registry) {
    int first = -1, count = 0;
    if (registry.FindWriterByExtension("fbx") >= 0) return;
    registry.SetBuiltIn(true);
    registry.RegisterWriter(CreateFbx7Writer, Fbx7WriterInfo, first, count);
    registry.SetBuiltIn(false);
    if (first >= 0 && registry.GetNativeWriterFormat() < 0) registry.SetNativeWriterFormat(first);
}

}  // namespace fbxsdk
