#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"

#include "fbxsdk/core/fbxobject_internal.h"
#include "fbxsdk/scene/shading/fbxblob.h"

#include <algorithm>
#include <deque>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unistd.h>

#include "base/math.h"
#include "fbxsdk/core/fbxprogress.h"
#include "fbxsdk/core/fbxpropertyhandle.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxbinarysink.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxcharacterio.h"
#include "fbxsdk/fileio/fbx/fbxconstraintlinks.h"
#include "fbxsdk/fileio/fbx/fbxcontainerio.h"
#include "fbxsdk/fileio/fbx/fbxcrctrailer.h"
#include "fbxsdk/fileio/fbx/fbxencryption.h"
#include "fbxsdk/fileio/fbx/fbxgeometryrecords.h"
#include "fbxsdk/fileio/fbx/fbxobjectfactory.h"
#include "fbxsdk/fileio/fbx/fbxproducercameras.h"
#include "fbxsdk/fileio/fbx/fbxioevents.h"
#include "fbxsdk/fileio/fbx/fbxlightsettingsio.h"
#include "fbxsdk/fileio/fbx/fbxmaterialcompat.h"
#include "fbxsdk/fileio/fbx/fbxmodelio.h"
#include "fbxsdk/fileio/fbx/fbxnameclashrenamer.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"
#include "fbxsdk/fileio/fbx/fbxreferenceio.h"
#include "fbxsdk/fileio/fbx/fbxsectionreading.h"
#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"
#include "fbxsdk/fileio/fbx/fbxselectionio.h"
#include "fbxsdk/fileio/fbx/fbxshapecompletion.h"
#include "fbxsdk/fileio/fbx/fbxtakeio.h"
#include "fbxsdk/fileio/fbx/fbxthumbnailio.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/fileio/fbxembeddedfilecallback.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/fileio/fbxlocale.h"
#include "fbxsdk/scene/animation/fbxtaketimewarps.h"
#include "fbxsdk/scene/fbxlayeruserdata.h"
#include "fbxsdk/utils/fbxnameconflict.h"
#include "fbxsdk/utils/fbxscenechecker.h"

namespace fbxsdk {

namespace {

// The field layer of an FBX 7 file. Files from 7500 on lay their records out
// with 64-bit offsets, earlier ones with 32-bit offsets: the first attempt
// takes only the former, and any failure of it (an earlier file refused
// without a message among them) is followed by a second attempt that takes
// the file in whatever layout its records have. The second attempt's status
// stands; a file that neither makes is reported as corrupted (the field
// layer's own reason stays in the status's history).
std::unique_ptr<FbxIO> OpenFbx7FieldLayer(const char* path, const void* data, size_t size, FbxStatus* status,
                                          int cache_kib = 0) {
    if (auto io = FbxOpenReaderIO(path, data, size, status, cache_kib, FbxIOBlock::eHeader64)) return io;
    auto io = FbxOpenReaderIO(path, data, size, status, cache_kib);
    if (!io && status->GetCode() == FbxStatus::eInvalidFile)
        status->SetCode(FbxStatus::eFailure, "File is corrupted: '%s'", path ? path : "memory");
    return io;
}

// One "P" record of a "Properties70" block.
struct PropertyRecord {
    // The data type name (the third value) is "" in the layouts without it.
    std::string name, type, data_type, flags;
    std::vector<double> numbers;
    std::vector<int64_t> integers;  // the same values, exact, where they were integers
    std::vector<bool> is_integer;
    std::vector<std::string> strings;
    // A "Blob" property's bytes.
    bool has_blob = false;
    std::string blob;
};
using PropertyList = std::vector<PropertyRecord>;

struct Link {
    std::string kind;  // "OO" ("OD" reads as it), "OP", "PO", "PP" or "EP"
    int64_t src = 0, dst = 0;
    // The destination's property; for "PO" the source's.
    std::string property;
    // "PP": the source's property.
    std::string src_property;
};

// Geometry data that is completed after the connections are known.
struct ShapeDeltas {
    std::vector<int> indices;
    std::vector<double> deltas;
};

// The group of the reader's import options.
const char* const kImportOptions = "Import|AdvOptGrp|FileFormat|Fbx|";

std::string StripClassPrefix(const char* name) {
    if (!name) return std::string();
    const char* sep = std::strstr(name, "::");
    return sep ? std::string(sep + 2) : std::string(name);
}

const char* const kExtractOption = "Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData";
const char* const kExtractFolderOption = "Import|IncludeGrp|EmbedTexture|ExtractFolder";

// The record kinds the reader has readers for, referenced kinds first (FBX 6
// files are read by these alone, in this order, so later kinds find them by
// id).
const char* const kKnownKinds[] = {"Model",
                                   "NodeAttribute",
                                   "Geometry",
                                   "Material",
                                   "Texture",
                                   "Video",
                                   "Deformer",
                                   "Pose",
                                   "AnimationStack",
                                   "AnimationLayer",
                                   "AnimationCurveNode",
                                   "AnimationCurve",
                                   "Cache",
                                   "Container",
                                   "SceneReference",
                                   "SelectionNode",
                                   "Collection",
                                   "CollectionExclusive",
                                   "GenericNode",
                                   "Audio",
                                   "AudioLayer",
                                   "Constraint",
                                   "ControlSetPlug",
                                   "PluginParameters",
                                   "Thumbnail",
                                   "Document",
                                   "LayeredTexture",
                                   "ProceduralTexture",
                                   "GeometryWeightedMap",
                                   "Implementation",
                                   "BindingTable",
                                   "BindingOperator"};

bool IsOneOf(const std::string& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

bool IsProducerCameraName(const std::string& name) {
    for (int i = 0; i < FbxGlobalCameraSettings::eProducerCount; i++)
        if (name == FbxGlobalCameraSettings::ProducerName((FbxGlobalCameraSettings::EProducer)i)) return true;
    return false;
}

// The objects read, by their ids in the file: found through a table of open
// addressing on the id (every connection looks up both of its ends) and
// walked in id order, the order list sorted once at the first walk after ids
// were added (ids are random numbers: a tree kept in order as they come
// costs far more).
class ObjectIds {
public:
    using value_type = std::pair<const int64_t, FbxObject*>;
    // A place in the order list: it stays good when ids are added or the
    // one it stands on is erased through it.
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ObjectIds::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = value_type*;
        using reference = value_type&;
        iterator(const ObjectIds* ids, size_t at) : ids_(ids), at_(at) {}
        value_type& operator*() const { return *ids_->order_[at_]; }
        value_type* operator->() const { return ids_->order_[at_]; }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const iterator& b) const { return at_ == b.at_; }

    private:
        friend class ObjectIds;
        const ObjectIds* ids_;
        size_t at_;
    };
    iterator begin() const {
        if (!sorted_) {
            std::sort(order_.begin(), order_.end(),
                      [](const value_type* a, const value_type* b) { return a->first < b->first; });
            sorted_ = true;
        }
        return iterator(this, 0);
    }
    iterator end() const { return iterator(this, order_.size()); }
    // The object of an id; null for an id not read.
    FbxObject* Get(int64_t id) const {
        const size_t at = SlotOf(id);
        return at == kNone ? nullptr : slots_[at]->second;
    }
    size_t count(int64_t id) const { return SlotOf(id) == kNone ? 0 : 1; }
    FbxObject*& operator[](int64_t id) { return Insert(id, nullptr)->second; }
    void emplace(int64_t id, FbxObject* object) { Insert(id, object); }
    iterator erase(iterator at) {
        value_type* gone = order_[at.at_];
        order_.erase(order_.begin() + (std::ptrdiff_t)at.at_);
        slots_[SlotOf(gone->first)] = Tombstone();
        tombstones_++;
        return at;
    }
    void clear() {
        order_.clear();
        slots_.clear();
        entries_.clear();
        tombstones_ = 0;
        sorted_ = true;
    }

private:
    static constexpr size_t kNone = ~size_t(0);
    // Marks the slot of an erased id: searches go on past it.
    static value_type* Tombstone() {
        static value_type erased{0, nullptr};
        return &erased;
    }
    static size_t Mix(int64_t id) {
        uint64_t x = (uint64_t)id;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return (size_t)x;
    }
    size_t SlotOf(int64_t id) const {
        if (slots_.empty()) return kNone;
        const size_t mask = slots_.size() - 1;
        for (size_t i = Mix(id) & mask;; i = (i + 1) & mask) {
            const value_type* e = slots_[i];
            if (!e) return kNone;
            if (e != Tombstone() && e->first == id) return i;
        }
    }
    void Place(value_type* e) {
        const size_t mask = slots_.size() - 1;
        size_t i = Mix(e->first) & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = e;
    }
    value_type* Insert(int64_t id, FbxObject* object) {
        if (const size_t at = SlotOf(id); at != kNone) return slots_[at];
        if ((order_.size() + tombstones_ + 1) * 2 > slots_.size()) {
            // At most a quarter full after growing; erased slots are dropped.
            size_t size = 64;
            while (size < (order_.size() + 1) * 4) size *= 2;
            slots_.assign(size, nullptr);
            tombstones_ = 0;
            for (value_type* e : order_) Place(e);
        }
        value_type* e = &entries_.emplace_back(id, object);
        Place(e);
        if (!order_.empty() && order_.back()->first > id) sorted_ = false;
        order_.push_back(e);
        return e;
    }
    // The entries where they were made (a deque keeps their places).
    std::deque<value_type> entries_;
    std::vector<value_type*> slots_;
    size_t tombstones_ = 0;
    mutable std::vector<value_type*> order_;
    mutable bool sorted_ = true;
};

}  // namespace

struct FbxReaderFbx7Impl : FbxFieldReading {
    FbxReaderFbx7Impl(FbxManager& m, FbxImporter* imp, FbxStatus& s) : FbxFieldReading(s), manager(m), importer(imp) {}
    // The reader, which hands plug-in parameter records to their extensions.
    FbxReader* reader = nullptr;
    // The take infos the caller was handed (and may have deselected).
    FbxTakeInfoList* take_list = nullptr;
    PropertyList plugin_properties;
    const FbxIOSettings* IOSettings() const { return importer ? importer->GetIOSettings() : nullptr; }
    ~FbxReaderFbx7Impl() {
        if (temp_settings) temp_settings->Destroy();
        if (info_scene) info_scene->Destroy();
    }
    // The scene the header's scene information is read into ahead of the
    // document, and whether the file had any.
    FbxScene* info_scene = nullptr;
    bool has_scene_info = false;

    FbxManager& manager;
    FbxImporter* importer;
    FbxGlobalSettings* temp_settings = nullptr;
    std::unique_ptr<FbxStatistics> statistics;
    bool parse_global_settings_at_open = false;
    bool parse_statistics_at_open = true;
    bool options_read = false;
    // The file read (empty when read from memory) and the caller's options.
    std::string path;
    FbxIOSettings* settings = nullptr;
    // The caller's callback told of embedded files (given to each field
    // layer opened), and the names it took in the read.
    FbxEmbeddedFileCallback* embedded_callback = nullptr;
    std::set<std::string> handed_over;
    // The clips' files extracted in the read, by the name the file gave:
    // where each went (its path and relative name).
    std::map<std::string, std::pair<std::string, std::string>> extracted_files;
    // The paths embedded files of the read were written to.
    std::set<std::string> written_targets;
    // The folder the caller chose for the embedded files ("" for none).
    std::string extraction_folder;
    // Import options a reader took at the start of its read, which the
    // sections then follow instead of the settings.
    std::map<std::string, bool> import_flags;
    // Which layer element kinds the options want (bit per kind, of kinds
    // below 32), worked out at the first geometry of each objects section:
    // every mesh asks them all.
    mutable int64_t wanted_element_kinds = -1;
    // An encrypted file's bytes, decrypted, while it is open.
    std::vector<uint8_t> decrypted;

    // Encrypted files are decrypted into memory with the key of the
    // caller's password ("Import|AdvOptGrp|FileFormat|Fbx|Password"): 1
    // when the file was encrypted and its bytes are in `decrypted`, 0 for a
    // file that is not, -1 (the status set) for a wrong password or an
    // unreadable file.
    int Unprotect(const char* file, const void* data, size_t size) {
        const std::string password =
            Options() ? Options()->GetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "") : std::string();
        return FbxUnprotectFile(file, data, size, password, decrypted, *status);
    }
    // The file open is a protected one that the options' password no
    // longer opens.
    bool WrongPassword() const {
        uint8_t salt[16], check[16];
        FbxFileProtection protection;
        const std::string password =
            Options() ? Options()->GetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "") : std::string();
        return !decrypted.empty() && FbxReadFileProtection(decrypted.data(), decrypted.size(), salt, check) &&
               !FbxOpenFileProtection(password, salt, check, protection);
    }
    bool accept_layout58 = false;
    FbxReaderFbx7::Layout58ObjectPasses layout58_object_passes;
    // The file read is of the FBX 5 layout 5.8 (handed over by the FBX 5
    // reader): its connections, producer cameras and animation switch
    // follow that format's rules.
    bool layout58_rules = false;
    FbxProgress* progress = nullptr;
    FbxReaderFbx7HeaderInfo header{this};
    // Steps are counted only while objects and connections are read.
    bool progress_paused = true;
    int steps = 0;
    void Step(const char* text) {
        if (progress && !progress_paused) progress->Update(1.0f, text);
        steps++;
    }
    bool Cancelled() const { return progress && progress->IsCanceled(); }

    // Per read.
    bool fbx6 = false;
    // FBX 6 names objects by their prefixed names; they get ids here.
    std::map<std::string, int64_t> id_of_name;
    int64_t IdOfName(const std::string& name) {
        if (name == "Model::Scene") return 0;
        auto it = id_of_name.find(name);
        if (it != id_of_name.end()) return it->second;
        const int64_t id = (int64_t)id_of_name.size() + 1;
        id_of_name[name] = id;
        return id;
    }
    FbxScene* scene = nullptr;
    // A document that is no scene is read through a scene of the reader's
    // own (`scene`), whose objects go to it once the read stands; the
    // records and steps that only scenes have are passed over.
    FbxDocument* plain_document = nullptr;
    // The class templates of the read: this object's own, or the store of
    // the reader that fills them (which then applies them too).
    FbxTemplateMap own_templates;
    FbxTemplateMap* templates = &own_templates;
    std::function<bool(FbxObject*)> class_template_applier;
    // Templates of classes not known when "Definitions" was read (classes
    // made for record types no class claims), by class name: each becomes
    // a template object once its class is registered.
    std::map<std::string, PropertyList> pending_templates;
    std::set<std::pair<std::string, std::string>> file_classes;  // record types no class is made for
    ObjectIds objects;
    int64_t record_id = 0;  // the id of the record being read
    // The layers of each layered texture read, given to it once its
    // textures are connected.
    struct TextureLayers {
        std::vector<int> modes;
        std::vector<double> alphas;
        bool has_alphas = false;
    };
    std::map<FbxLayeredTexture*, TextureLayers> layered_textures;
    std::map<FbxShape*, ShapeDeltas> shape_deltas;
    // Meshes whose shapes the file keeps in place (their weights in
    // properties of the mesh named after them).
    std::vector<FbxGeometry*> legacy_shaped;
    std::vector<std::pair<FbxCluster*, std::string>> linked_by_name;
    std::map<FbxBlendShapeChannel*, std::vector<double>> full_weights;
    struct PoseEntry {
        int64_t node;
        FbxAMatrix matrix;
        bool local;
    };
    std::vector<std::pair<FbxPose*, std::vector<PoseEntry>>> pose_nodes;
    // The "References" of the file, and the object the record being read
    // is an instance of (taken by the first object made for it).
    std::unique_ptr<FbxExternalReferenceList> references;
    FbxObject* pending_reference = nullptr;
    bool unresolved_references = false;
    // The id of every object record of the file, read or passed over, in
    // file order (sorted once the objects are read): a connection to an id
    // outside it names an object the file lost.
    std::vector<int64_t> record_ids;
    bool record_ids_sorted = false;
    bool HoldsRecord(int64_t id) {
        if (!record_ids_sorted) std::sort(record_ids.begin(), record_ids.end());
        record_ids_sorted = true;
        return std::binary_search(record_ids.begin(), record_ids.end(), id);
    }
    // Models connected to an object the file does not hold, with its id.
    std::vector<std::pair<FbxNode*, int64_t>> lost_parents;
    // The highest material index each geometry's layers read.
    std::map<FbxLayerContainer*, int> highest_material_index;
    // What a damaged file lost, or had mended, in the read, with the status
    // code each is told with: said in the status once the read stands.
    std::vector<std::pair<FbxStatus::EStatusCode, std::string>> notes;
    void Note(const std::string& text, FbxStatus::EStatusCode code = FbxStatus::eFailure) {
        notes.emplace_back(code, text);
    }
    // Said once a read ends whose text file spelt a number oddly.
    // Coordinates that are no finite number are read as 0 and said so:
    // the note on odd spellings does not say otherwise of them.
    bool coordinates_read_as_zero = false;
    void NoteOddNumbers() {
        if (io && io->HasUnterminatedLists())
            Note(
                "The file's nested record lists end without their null records (its writer left them out): they "
                "are read as they stand, but readers that hold to the format refuse the file");
        if (io && io->HasOddNumbers())
            Note(std::string("The file holds numbers spelt as no decimal number is (nan, inf, hexadecimal) or past "
                             "the range of a double: they are read as they stand") +
                 (coordinates_read_as_zero ? ", but for the mesh coordinates said to be read as 0" : ""));
    }
    // A layer element's count (code 3) or index (code 4) fault of a strict
    // read: the element is emptied by the caller and the read goes on.
    bool ElementFault(FbxStatus::EStatusCode code, const std::string& text) {
        Note(text, code);
        return true;
    }

    void ClearRead() {
        record_ids.clear();
        lost_parents.clear();
        highest_material_index.clear();
        references.reset();
        pending_reference = nullptr;
        layered_textures.clear();
        templates->Clear();
        pending_templates.clear();
        file_classes.clear();
        objects.clear();
        shape_deltas.clear();
        legacy_shaped.clear();
        linked_by_name.clear();
        full_weights.clear();
        pose_nodes.clear();
        id_of_name.clear();
        handed_over.clear();
        extracted_files.clear();
        written_targets.clear();
        scene = nullptr;
    }

    // --- fields -------------------------------------------------------------

    // "P" records (name, type, label, flags, values) of "Properties70", or
    // FBX 6 "Property" records (name, type, flags, values) of "Properties60".
    PropertyList ReadP(const char* field = "P", bool with_label = true) {
        PropertyList list;
        ReadP(field, with_label, [&](PropertyRecord& p) { list.push_back(std::move(p)); });
        return list;
    }
    // The same, each record handed to `take` as it is read.
    void ReadP(const char* field, bool with_label, const std::function<void(PropertyRecord&)>& take) {
        const int n = io->FieldGetInstanceCount(field);
        for (int i = 0; i < n && io->FieldReadBegin(field); i++) {
            PropertyRecord p;
            FbxIOFieldInstance* inst = io->FieldGetCurrentInstance();
            if (inst && inst->GetValueCount() >= (with_label ? 4 : 3)) {
                ReadRecordNames(p, with_label);
                ReadRecordValues(*inst, p);
                if (!p.name.empty()) take(p);
            }
            io->FieldReadEnd();
        }
    }
    // The name, type name, data type name (with a label) and flag letters
    // of the open record. Names and type names are kept to their first
    // 1,022 characters.
    void ReadRecordNames(PropertyRecord& p, bool with_label) {
        constexpr size_t kMaxName = 1022;
        p.name = io->FieldReadC();
        p.type = io->FieldReadC();
        if (p.name.size() > kMaxName) p.name.resize(kMaxName);
        if (p.type.size() > kMaxName) p.type.resize(kMaxName);
        if (with_label) p.data_type = io->FieldReadC();
        p.flags = io->FieldReadC();
    }
    // The values left in the open record, by their own form (typed in
    // binary files, by token shape in ASCII ones).
    void ReadRecordValues(FbxIOFieldInstance& inst, PropertyRecord& p) {
        const bool text_type = IsOneOf(p.type, {"KString", "charptr", "Url", "XRefUrl", "object", "DateTime"});
        while (inst.value_cursor < inst.GetValueCount()) {
            const char t = inst.GetValueType(inst.value_cursor);
            if (!io->IsBinary()) {
                // ASCII values are untyped tokens: numbers unless the
                // property holds text.
                const char* token = io->FieldReadC();
                char* end = nullptr;
                const double v = token && *token ? std::strtod(token, &end) : 0;
                if (text_type || !end || *end) {
                    p.strings.push_back(token ? token : "");
                } else {
                    const bool integral = std::strpbrk(token, ".eE") == nullptr;
                    const int64_t whole = std::isfinite(v) ? base::truncate_to_i64(v) : 0;
                    p.integers.push_back(integral ? std::strtoll(token, nullptr, 10) : whole);
                    p.numbers.push_back(v);
                    p.is_integer.push_back(integral);
                }
            } else if (t == 'S' || t == 'R') {
                p.strings.push_back(io->FieldReadC());
            } else if (t == 'L') {
                const int64_t v = io->FieldReadLL();
                p.integers.push_back(v);
                p.numbers.push_back((double)v);
                p.is_integer.push_back(true);
            } else if (t == 'I' || t == 'Y' || t == 'C' || t == 'Z') {
                const int v = io->FieldReadI();
                p.integers.push_back(v);
                p.numbers.push_back(v);
                p.is_integer.push_back(true);
            } else {
                const double v = io->FieldReadD();
                p.integers.push_back(std::isfinite(v) ? base::truncate_to_i64(v) : 0);
                p.numbers.push_back(v);
                p.is_integer.push_back(false);
            }
        }
        if (p.type == "Blob" && !p.integers.empty()) {
            std::vector<uint8_t> bytes;
            p.has_blob = ReadBinaryData(p.integers[0], bytes);
            p.blob.assign(bytes.begin(), bytes.end());
        }
    }

    // Binary data of the open field: `total` bytes in the "BinaryData"
    // fields of its block, raw values in binary files, base64 text in ASCII
    // ones, taken in order up to the total. False (the status set) when the
    // chunks are empty or short.
    bool ReadBinaryData(int64_t total, std::vector<uint8_t>& out) {
        FbxBinaryMemorySink sink;
        const bool ok = ReadBinaryData(sink, total);
        const auto* bytes = static_cast<const uint8_t*>(sink.GetBlob().Access());
        out.assign(bytes, bytes + (ok && bytes ? sink.GetBlob().Size() : 0));
        return ok;
    }
    // The same for a field whose next value is the total.
    bool ReadBinaryData(FbxBinarySink& sink) { return ReadBinaryData(sink, io->FieldReadLL()); }
    // The chunks of the current field's block ("BinaryData" values: raw
    // values in binary files, base-64 text in ASCII ones), written to the
    // sink in order up to the total; false, the status set, when the sink
    // cannot take them or the chunks fall short (what they hold is not the
    // data the total announces), and false alone without a block.
    bool ReadBinaryData(FbxBinarySink& sink, int64_t total) {
        if (total < 0 || !sink.Reserve(total)) {
            status->SetCode(FbxStatus::eFailure, "Error decoding binary data chunk. Cannot write data.");
            return false;
        }
        if (!io->FieldReadBlockBegin()) return false;
        bool ok = true;
        int64_t written = 0;
        const int n = io->FieldGetInstanceCount("BinaryData");
        for (int i = 0; ok && written < total && i < n && io->FieldReadBegin("BinaryData"); i++) {
            FbxIOFieldInstance* inst = io->FieldGetCurrentInstance();
            for (int k = 0; ok && inst && written < total && k < inst->GetValueCount(); k++) {
                std::vector<uint8_t> chunk;
                if (io->IsBinary()) {
                    int size = 0;
                    bool complete = false;
                    const uint8_t* bytes =
                        inst->GetValueType(k) == 'R' ? inst->GetBlob(k, io->GetSwap(), size, complete) : nullptr;
                    if (bytes && size > 0) chunk.assign(bytes, bytes + size);
                } else if (const char* text = inst->GetString(k)) {
                    chunk.resize(std::strlen(text));
                    const int decoded = FbxBase64Decode(text, (int)chunk.size(), chunk.data(), (int)chunk.size());
                    chunk.resize(decoded > 0 ? (size_t)decoded : 0);
                }
                const int64_t take = std::min<int64_t>((int64_t)chunk.size(), total - written);
                ok = !chunk.empty() && sink.Write(chunk.data(), take);
                written += ok ? take : 0;
            }
            io->FieldReadEnd();
        }
        io->FieldReadBlockEnd();
        if (ok && written < total) ok = false;
        if (!ok) status->SetCode(FbxStatus::eFailure, "Error decoding binary data chunk. The file may be corrupted.");
        return ok;
    }

    // The property block of the current field's block ("Properties70", or
    // "Properties60" in FBX 6 files), each record handed to `take`.
    void ReadPropertyBlock(const std::function<void(PropertyRecord&)>& take) {
        const bool six = fbx6;
        // FBX 6 files of the version-7 layout hold "Properties70" blocks:
        // records with a label, named "Property" or "P".
        const bool seventy = !six || io->FieldGetInstanceCount("Properties70") > 0;
        if (io->FieldReadBegin(seventy ? "Properties70" : "Properties60")) {
            if (io->FieldReadBlockBegin()) {
                if (!seventy)
                    ReadP("Property", false, take);
                else
                    ReadP(six && io->FieldGetInstanceCount("Property") > 0 ? "Property" : "P", true, take);
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
    }
    // The block's records, kept for later.
    PropertyList ReadObjectProperties() {
        PropertyList list;
        ReadPropertyBlock([&](PropertyRecord& p) { list.push_back(std::move(p)); });
        return list;
    }
    PropertyList ReadProperties70() { return ReadObjectProperties(); }

    // The block read into the object's properties, each record found or
    // made on the object as it is read, in one create-or-find pass of the
    // object's properties over the whole block.
    void ReadProperties70(FbxObject* object) {
        FbxPropertyHandle root(object->RootProperty);
        root.BeginCreateOrFindProperty();
        if (fbx6) {
            ReadPropertyBlock([&](PropertyRecord& p) { ApplyProperty(object, p); });
        } else if (io->FieldReadBegin("Properties70")) {
            if (io->FieldReadBlockBegin()) {
                const int n = io->FieldGetInstanceCount("P");
                for (int i = 0; i < n && io->FieldReadBegin("P"); i++) {
                    ReadPropertyRecord(object);
                    io->FieldReadEnd();
                }
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
        root.EndCreateOrFindProperty();
    }

    // One "P" record (its field open) into the object: the property found
    // by its name, or made with the data type the record names; its flags
    // from the letters; its value read in the form of the property's own
    // data type, whatever the record declares; a user property's limits
    // or enumeration items after it.
    void ReadPropertyRecord(FbxObject* object) {
        // Values the record lacks read as 0 or empty.
        PropertyRecord p;
        ReadRecordNames(p, true);
        if (p.name.empty()) return;
        FbxDataType declared = p.data_type.empty() ? FbxDataType() : FbxGetDataTypeFromName(p.data_type.c_str());
        if (!declared.Valid()) declared = FbxGetDataTypeFromName(p.type.c_str());
        // A data type no one registered: the record is passed over.
        if (!declared.Valid()) return;
        FbxProperty prop = object->FindProperty(p.name.c_str());
        if (!prop.IsValid() && p.name.find('|') != std::string::npos)
            prop = object->FindPropertyHierarchical(p.name.c_str());
        if (!prop.IsValid()) {
            prop = CreateReadProperty(object, declared, p.name);
            if (!prop.IsValid()) return;
            prop.ModifyFlag(FbxPropertyFlags::eImported, true);
        }
        // A vector takes as many values as it holds, those missing as 0.
        ApplyFlagLetters(prop, p.flags);
        if (!IsOneOf(declared.GetName(), {"Action", "event", "Compound"})) ReadPropertyValue(prop);
        if (p.flags.find('U') != std::string::npos) ReadUserValues(prop);
    }

    // The values of a record for a property of a vector or matrix type:
    // as many as it holds, those the record lacks as 0.
    static std::vector<double> VectorValues(const FbxProperty& prop, const std::vector<double>& numbers) {
        size_t components = 0;
        switch (prop.GetPropertyDataType().GetType()) {
        case eFbxDouble2: components = 2; break;
        case eFbxDouble3: components = 3; break;
        case eFbxDouble4: components = 4; break;
        case eFbxDouble4x4: components = 16; break;
        default: return numbers;
        }
        std::vector<double> values(numbers.begin(), numbers.begin() + (long)std::min(components, numbers.size()));
        values.resize(components, 0.0);
        return values;
    }

    // A user limit as the reader of the property's value takes it (a bool
    // as 0 or 1, a float at float precision, a whole number cut to its
    // width); 0 when the record ends before it.
    static double LimitValue(EFbxType type, const PropertyRecord& r, size_t k) {
        if (k >= r.numbers.size()) return 0;
        const double d = r.numbers[k];
        if (type == eFbxBool) return d != 0 ? 1 : 0;
        if (type == eFbxHalfFloat || type == eFbxFloat) return (float)d;
        if (type == eFbxDouble) return d;
        const int64_t whole = k < r.is_integer.size() && r.is_integer[k] ? r.integers[k]
                              : std::isfinite(d)                         ? base::truncate_to_i64(d)
                                                                         : 0;
        return type == eFbxULongLong ? (double)(uint64_t)whole : (double)InRange(type, whole);
    }

    // A property the object lacks: at the top for a plain name; a
    // hierarchical name's goes below its parent, and without the parent the
    // record makes nothing.
    static FbxProperty CreateReadProperty(FbxObject* object, const FbxDataType& type, const std::string& name) {
        const size_t bar = name.rfind('|');
        if (bar == std::string::npos) return FbxProperty::Create(object, type, name.c_str(), "", false);
        const FbxProperty parent = object->FindPropertyHierarchical(name.substr(0, bar).c_str());
        if (!parent.IsValid() || bar + 1 == name.size()) return FbxProperty();
        return FbxProperty::Create(parent, type, name.substr(bar + 1).c_str(), "", false);
    }

    // The next value of the open record, as a whole number, a real or an
    // unsigned whole number, whatever form it is stored in; 0 when the
    // record holds no more values (the cursor then stays).
    bool NextValue(char& form) {
        FbxIOFieldInstance* inst = io->FieldGetCurrentInstance();
        if (!inst || inst->value_cursor >= inst->GetValueCount()) return false;
        form = io->IsBinary() ? inst->GetValueType(inst->value_cursor) : 'A';
        return true;
    }
    int64_t NextWhole() {
        char form = 0;
        if (!NextValue(form)) return 0;
        if (form == 'L') return io->FieldReadLL();
        if (form == 'I' || form == 'Y' || form == 'Z' || form == 'C') return io->FieldReadI();
        // Reals, and ASCII tokens of either form, are cut to their whole part.
        const char* token = form == 'A' || form == 'S' ? io->FieldReadC() : nullptr;
        if (token && !std::strpbrk(token, ".eEnN")) return std::strtoll(token, nullptr, 10);
        const double v = token ? std::strtod(token, nullptr) : io->FieldReadD();
        return std::isfinite(v) ? base::truncate_to_i64(v) : 0;
    }
    uint64_t NextUnsigned() {
        char form = 0;
        if (!NextValue(form)) return 0;
        if (form != 'A') return (uint64_t)NextWhole();
        const char* token = io->FieldReadC();
        return token[0] == '-' ? (uint64_t)std::strtoll(token, nullptr, 10) : std::strtoull(token, nullptr, 10);
    }
    double NextReal() {
        char form = 0;
        if (!NextValue(form)) return 0;
        if (form == 'Z' || form == 'C') return io->FieldReadI();
        if (form == 'S') return std::strtod(io->FieldReadC(), nullptr);
        return io->FieldReadD();
    }
    std::string NextText() {
        char form = 0;
        return NextValue(form) ? io->FieldReadC() : "";
    }

    // The whole-number value types but the unsigned 64-bit one.
    static bool IsSignedOrNarrow(EFbxType type) {
        return type == eFbxChar || type == eFbxUChar || type == eFbxShort || type == eFbxUShort || type == eFbxUInt ||
               type == eFbxLongLong || type == eFbxInt;
    }
    // A whole number as the value type holds it: files store 8-, 16- and
    // 32-bit values signed, whether the type is signed or not.
    static int64_t InRange(EFbxType type, int64_t v) {
        switch (type) {
        case eFbxChar: return (int8_t)v;
        case eFbxUChar: return (uint8_t)v;
        case eFbxShort: return (int16_t)v;
        case eFbxUShort: return (uint16_t)v;
        case eFbxUInt: return (uint32_t)v;
        case eFbxInt:
        case eFbxEnum:
        case eFbxEnumM: return (int32_t)v;
        default: return v;
        }
    }

    // The value of the open record, in the form of the property's data type.
    void ReadPropertyValue(FbxProperty& prop) {
        const EFbxType type = prop.GetPropertyDataType().GetType();
        if (IsSignedOrNarrow(type) || type == eFbxEnum || type == eFbxEnumM) {
            const int64_t v = InRange(type, NextWhole());
            prop.Set(&v, eFbxLongLong, false);
            return;
        }
        switch (type) {
        case eFbxULongLong: {
            const uint64_t v = NextUnsigned();
            prop.Set(&v, eFbxULongLong, false);
            break;
        }
        case eFbxBool: {
            const bool v = NextWhole() != 0;
            prop.Set(&v, eFbxBool, false);
            break;
        }
        case eFbxHalfFloat:
        case eFbxFloat: {
            const float v = (float)NextReal();
            prop.Set(&v, eFbxFloat, false);
            break;
        }
        case eFbxDouble:
        case eFbxDouble2:
        case eFbxDouble3:
        case eFbxDouble4:
        case eFbxDouble4x4: {
            // Matrices come row by row.
            double v[16] = {};
            const int n = type == eFbxDouble    ? 1
                          : type == eFbxDouble2 ? 2
                          : type == eFbxDouble3 ? 3
                          : type == eFbxDouble4 ? 4
                                                : 16;
            for (int k = 0; k < n; k++) v[k] = NextReal();
            prop.Set(v, type, false);
            break;
        }
        case eFbxString: {
            const FbxString v(NextText());
            prop.Set(&v, eFbxString, false);
            break;
        }
        case eFbxTime: {
            const FbxTime v = FileTime(NextWhole());
            prop.Set(&v, eFbxTime, false);
            break;
        }
        case eFbxBlob: {
            std::vector<uint8_t> bytes;
            if (!ReadBinaryData(NextWhole(), bytes)) break;
            const FbxBlob v(bytes.data(), bytes.size());
            prop.Set(&v, eFbxBlob, false);
            break;
        }
        case eFbxDistance: {
            // The length, then its unit.
            const float length = (float)NextReal();
            const FbxDistance v(length, NextText().c_str());
            prop.Set(&v, eFbxDistance, false);
            break;
        }
        case eFbxDateTime: {
            // A text that reads as no date leaves the property as it was.
            const FbxString v(NextText());
            if (!v.IsEmpty()) prop.Set(&v, eFbxString, false);
            break;
        }
        default: break;
        }
    }

    // A user property's values after its value: its minimum and maximum
    // (those the record lacks as 0; a signed 64-bit value has none), or its
    // enumeration items.
    void ReadUserValues(FbxProperty& prop) {
        const EFbxType type = prop.GetPropertyDataType().GetType();
        if (type == eFbxEnum || type == eFbxEnumM) {
            char form = 0;
            // The items are added to those the property holds.
            if (NextValue(form)) ReadEnumItems(prop, NextText(), false, false);
            return;
        }
        double min = 0, max = 0;
        if (type == eFbxULongLong) {
            min = (double)NextUnsigned();
            max = (double)NextUnsigned();
        } else if (type != eFbxLongLong && IsSignedOrNarrow(type)) {
            min = (double)InRange(type, NextWhole());
            max = (double)InRange(type, NextWhole());
        } else if (type == eFbxHalfFloat || type == eFbxBool || type == eFbxFloat || type == eFbxDouble) {
            min = NextReal();
            max = NextReal();
        } else {
            return;
        }
        prop.SetMinLimit(min);
        prop.SetMaxLimit(max);
    }
    // The entry of the object readers: a step of the progress, named after
    // the object, then its properties. (FBX 6 sections count their steps
    // by record.)
    void ReadObjectProperties(FbxObject* object) {
        if (!fbx6) Step(object->GetName());
        ReadProperties70(object);
    }

    FbxTime FileTime(int64_t raw) const { return FbxTime(io->UsesLegacyTicks() ? FbxTimeFromLegacyTicks(raw) : raw); }

    void ApplyProperty(FbxObject* object, const PropertyRecord& record) {
        FbxProperty prop = object->FindProperty(record.name.c_str());
        if (!prop.IsValid() && record.name.find('|') != std::string::npos)
            prop = object->FindPropertyHierarchical(record.name.c_str());
        // A user property of one number (by the value type of the property,
        // or of the one the record makes) carries its minimum and maximum
        // after its value, those the record lacks as 0; in FBX 7 files a
        // signed 64-bit value carries none.
        const FbxDataType named = FbxGetDataTypeFromName(record.type.c_str());
        const EFbxType limit_type = prop.IsValid()  ? prop.GetPropertyDataType().GetType()
                                    : named.Valid() ? named.GetType()
                                                    : eFbxUndefined;
        const bool limited = record.flags.find('U') != std::string::npos && !record.has_blob &&
                             limit_type >= eFbxChar && limit_type <= eFbxDouble && (fbx6 || limit_type != eFbxLongLong);
        PropertyRecord trimmed;
        if (limited) {
            trimmed = record;
            trimmed.numbers.resize(std::min<size_t>(record.numbers.size(), 1));
            trimmed.integers.resize(trimmed.numbers.size());
            trimmed.is_integer.resize(trimmed.numbers.size());
        }
        const PropertyRecord& p = limited ? trimmed : record;
        const size_t n = p.numbers.size();
        const bool is_time = p.type == "KTime";
        if (p.has_blob) {
            if (!prop.IsValid()) {
                prop = FbxProperty::Create(object, FbxGetDataTypeFromName("Blob"), p.name.c_str(), "");
                if (!prop.IsValid()) return;
                prop.ModifyFlag(FbxPropertyFlags::eImported, true);
                if (p.flags.find('U') != std::string::npos) prop.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
            }
            const FbxBlob bytes(p.blob.data(), p.blob.size());
            prop.Set(&bytes, eFbxBlob, false);
            return;
        }
        if (!prop.IsValid()) {
            const FbxDataType* type = nullptr;
            if (!p.strings.empty() && n == 0)
                type = &FbxStringDT();
            else if (n == 1 && is_time)
                type = &FbxTimeDT();
            else if (n == 1 && IsOneOf(p.type, {"bool", "Bool"}))
                type = &FbxBoolDT();
            else if (n == 1 && IsOneOf(p.type, {"enum", "Enum"}))
                type = &FbxEnumDT();
            else if (n == 1 && IsOneOf(p.type, {"int", "Integer"}))
                type = &FbxIntDT();
            else if (n == 1 && IsOneOf(p.type, {"ULongLong", "LongLong"}))
                type = &FbxLongLongDT();
            else if (n == 1)
                type = &FbxDoubleDT();
            else if (n == 3 && IsOneOf(p.type, {"Color", "ColorRGB"}))
                type = &FbxColor3DT();
            else if (n == 3)
                type = &FbxDouble3DT();
            else if (n == 4)
                type = &FbxDouble4DT();
            else if (n == 16)
                type = &FbxDouble4x4DT();
            // The type the record declares, where the values alone would
            // make a property of another kind of value (or none).
            const FbxDataType declared = DeclaredDataType(p);
            if (declared.Valid() && (!type || type->GetType() != declared.GetType())) type = &declared;
            if (!type) return;
            // A child of a compound the object holds ("TimeMarker|0") goes
            // below it; other names are taken whole.
            const size_t bar = p.name.rfind('|');
            const FbxProperty parent = bar == std::string::npos
                                           ? FbxProperty()
                                           : object->FindPropertyHierarchical(p.name.substr(0, bar).c_str());
            prop = parent.IsValid() ? FbxProperty::Create(parent, *type, p.name.substr(bar + 1).c_str(), "")
                                    : FbxProperty::Create(object, *type, p.name.c_str(), "");
            if (!prop.IsValid()) return;
            prop.ModifyFlag(FbxPropertyFlags::eImported, true);
            if (p.flags.find('U') != std::string::npos) prop.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
        }
        // A vector or matrix takes as many values as it holds.
        const std::vector<double> vector = VectorValues(prop, p.numbers);
        if (p.flags.find('A') != std::string::npos) prop.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        if (!fbx6) ApplyFlagLetters(prop, p.flags);
        // FBX 6 records know four of the letters; each flag follows its own.
        if (fbx6)
            for (const auto& [letter, flag] :
                 {std::pair{'A', FbxPropertyFlags::eAnimatable}, std::pair{'+', FbxPropertyFlags::eAnimated},
                  std::pair{'U', FbxPropertyFlags::eUserDefined}, std::pair{'H', FbxPropertyFlags::eHidden}})
                if (prop.GetFlag(flag) != (p.flags.find(letter) != std::string::npos))
                    prop.ModifyFlag(flag, p.flags.find(letter) != std::string::npos);
        if (vector.size() != n) {
            prop.Set(vector.data(), prop.GetPropertyDataType().GetType(), false);
        } else if (!p.strings.empty() && n == 0) {
            FbxString s(p.strings[0].c_str());
            prop.Set(&s, eFbxString, false);
        } else if (n == 1 && is_time) {
            FbxTime t = FileTime(p.integers[0]);
            prop.Set(&t, eFbxTime, false);
        } else if (n == 1 && p.is_integer[0]) {
            const int64_t v = p.integers[0];
            if (v >= INT32_MIN && v <= INT32_MAX) {
                const int i = (int)v;
                if (!prop.Set(&i, eFbxInt, false)) prop.Set(&p.numbers[0], eFbxDouble, false);
            } else {
                prop.Set(&v, eFbxLongLong, false);
            }
        } else if (n == 1) {
            prop.Set(&p.numbers[0], eFbxDouble, false);
        } else if (n == 2) {
            const double v[2] = {p.numbers[0], p.numbers[1]};
            prop.Set(v, eFbxDouble2, false);
        } else if (n == 3) {
            FbxDouble3 v(p.numbers[0], p.numbers[1], p.numbers[2]);
            prop.Set(&v, eFbxDouble3, false);
        } else if (n == 4) {
            FbxVector4 v(p.numbers[0], p.numbers[1], p.numbers[2], p.numbers[3]);
            prop.Set(&v, eFbxDouble4, false);
        } else if (n == 16) {
            FbxAMatrix m;
            for (int k = 0; k < 16; k++) m.mData[k / 4][k % 4] = p.numbers[k];
            prop.Set(&m, eFbxDouble4x4, false);
        }
        if (limited) prop.SetLimits(LimitValue(limit_type, record, 1), LimitValue(limit_type, record, 2));
        if (n == 1 && !p.strings.empty() && p.flags.find('U') != std::string::npos)
            ReadEnumItems(prop, p.strings[0], fbx6);
    }

    // The data type a record declares for a property it makes: the one
    // registered under its data type name, else under its type name, when
    // the values read fit it (a compound holds none); invalid otherwise.
    static FbxDataType DeclaredDataType(const PropertyRecord& p) {
        FbxDataType declared = p.data_type.empty() ? FbxDataType() : FbxGetDataTypeFromName(p.data_type.c_str());
        if (!declared.Valid()) declared = FbxGetDataTypeFromName(p.type.c_str());
        if (!declared.Valid()) return FbxDataType();
        const size_t n = p.numbers.size(), strings = p.strings.size();
        bool fits = false;
        switch (declared.GetType()) {
        case eFbxUndefined: fits = n == 0 && strings == 0; break;
        case eFbxLongLong:
        case eFbxULongLong:
        case eFbxBool:
        case eFbxInt:
        case eFbxFloat:
        case eFbxDouble: fits = n == 1 && strings == 0; break;
        case eFbxEnum:
        case eFbxEnumM: fits = n == 1 && strings <= 1; break;
        case eFbxTime: fits = n == 1 && strings == 0 && p.type == "KTime"; break;
        case eFbxDouble2: fits = n == 2 && strings == 0; break;
        case eFbxDouble3: fits = n == 3 && strings == 0; break;
        case eFbxDouble4: fits = n == 4 && strings == 0; break;
        case eFbxDouble4x4: fits = n == 16 && strings == 0; break;
        case eFbxString: fits = n == 0 && strings == 1; break;
        // A text that is no date stays a text.
        case eFbxDateTime: fits = n == 0 && strings == 1 && FbxDateTime().FromString(p.strings[0].c_str()); break;
        default: break;
        }
        return fits ? declared : FbxDataType();
    }

    // A user enumeration's item names follow its value, cut at every "~"
    // (empty pieces are no items, except between two "~" of an FBX 6
    // record); the value is stored again after them. Unless `replace` is off,
    // the list the file gives replaces one a template or the class gave
    // the property.
    static void ReadEnumItems(FbxProperty& prop, const std::string& items, bool empty_names = false,
                              bool replace = true) {
        const EFbxType type = prop.GetPropertyDataType().GetType();
        if (type != eFbxEnum && type != eFbxEnumM) return;
        int value = 0;
        prop.Get(&value, eFbxInt);
        if (replace) prop.ClearEnumList();
        for (size_t at = 0; at < items.size();) {
            const size_t end = std::min(items.find('~', at), items.size());
            if (end > at || empty_names) prop.AddEnumValue(items.substr(at, end - at).c_str());
            at = end + 1;
        }
        prop.Set(&value, eFbxInt, false);
    }

    void ApplyProperties(FbxObject* object, const PropertyList& list) {
        // One pass of finds and creations among the object's properties.
        FbxPropertyHandle root(object->RootProperty);
        root.BeginCreateOrFindProperty();
        for (const PropertyRecord& p : list) ApplyProperty(object, p);
        root.EndCreateOrFindProperty();
    }
    // A plug-in's parameters; in FBX 6 files the records meant for a
    // model's node attribute ("N") are none of them.
    void ApplyPluginParameters(FbxObject* parameters) {
        PropertyList list;
        for (const PropertyRecord& p : plugin_properties)
            if (!fbx6 || p.flags.find('N') == std::string::npos) list.push_back(p);
        ApplyProperties(parameters, list);
    }

    // The template object of a class: an object of it named after the class
    // and "_TemplateObject", out of the manager's lists; null when the class
    // cannot make one.
    FbxObject* MakeTemplateObject(const FbxClassId& cls) {
        const std::string name = std::string(cls.GetName()) + "_TemplateObject";
        FbxObject* object = manager.CreateNewObjectFromClassId(cls, name.c_str());
        if (object) manager.UnregisterObject(object);
        return object;
    }

    template <class T> T* WithTemplate(T* object) {
        ApplyPropertyTemplate(object);
        return object;
    }
    // The template of the object's runtime class, onto it (a template kept
    // by name becomes its class's template object first).
    void ApplyPropertyTemplate(FbxObject* object) {
        if (!object) return;
        const FbxClassId cls = object->GetClassId();
        if (!pending_templates.empty())
            if (auto it = pending_templates.find(cls.GetName()); it != pending_templates.end()) {
                if (FbxObject* held = templates->Find(cls) ? nullptr : MakeTemplateObject(cls)) {
                    ApplyProperties(held, it->second);
                    templates->Add(cls, held);
                }
                pending_templates.erase(it);
            }
        if (class_template_applier)
            class_template_applier(object);
        else
            fbxsdk::ApplyPropertyTemplate(object, templates);
    }

    // FBX 6 writes arrays as plain value lists: not as "*N" blocks in ASCII
    // files, not as typed arrays in binary ones.

    // --- sections -------------------------------------------------------------

    // The object counts of "Definitions", read ahead of the document: the
    // main section is opened for it and closed after, its field search
    // rewound.
    void ReadStatistics() {
        if (!statistics) statistics = std::make_unique<FbxFileStatistics>();
        statistics->Reset();
        if (!io->OpenMainSection()) return;
        if (io->FieldReadBegin("Definitions")) {
            if (io->FieldReadBlockBegin()) {
                const int n = io->FieldGetInstanceCount("ObjectType");
                for (int i = 0; i < n && io->FieldReadBegin("ObjectType"); i++) {
                    const std::string name = io->FieldReadC();
                    int count = 0;
                    if (io->FieldReadBlockBegin()) {
                        count = io->FieldReadI("Count", 0);
                        io->FieldReadBlockEnd();
                    }
                    statistics->AddItem(name.c_str(), count);
                    io->FieldReadEnd();
                }
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
        io->FieldReadResetPosition();
        io->CloseSection();
    }

    // The block of "GlobalSettings": its version (not kept) and properties.
    bool ReadGlobalSettings(FbxGlobalSettings& settings) {
        (void)io->FieldReadI("Version", 1000);
        ReadObjectProperties(&settings);
        return true;
    }
    // The "GlobalSettings" field of the current block. Read ahead of the
    // document (pre_parse), the main section is opened for it and closed
    // after: files of version 7.0 keep the settings inside "Objects", later
    // ones at the top level.
    void ReadGlobalSettingsSection(FbxGlobalSettings& settings, bool pre_parse = false) {
        bool in_objects = false, look = true;
        if (pre_parse) {
            if (!io->OpenMainSection()) return;
            int major = 0, minor = 0, revision = 0;
            FbxIO::ProjectConvertVersionNumber(io->GetSectionVersion(0), major, minor, revision);
            if (minor == 0) {
                in_objects = io->FieldReadBegin("Objects");
                if (in_objects && !io->FieldReadBlockBegin()) {
                    io->FieldReadEnd();
                    in_objects = false;
                }
                look = in_objects;
            }
        }
        if (look && io->FieldReadBegin("GlobalSettings")) {
            if (io->FieldReadBlockBegin()) {
                ReadGlobalSettings(settings);
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
        if (!pre_parse) return;
        if (in_objects) {
            io->FieldReadBlockEnd();
            io->FieldReadEnd();
        }
        io->FieldReadResetPosition();
        io->CloseSection();
    }

    // The object types of "Definitions", in the file's order, into `types`
    // ("Character" is "Constraint"; a type listed again is passed over) and
    // their property templates.
    void ReadDefinitions(std::vector<std::string>& types) {
        types.clear();
        if (!io->FieldReadBegin("Definitions")) return;
        if (io->FieldReadBlockBegin()) {
            (void)io->FieldReadI("Version", 0);
            const int n = io->FieldGetInstanceCount("ObjectType");
            for (int i = 0; i < n && io->FieldReadBegin("ObjectType"); i++) {
                std::string type = io->FieldReadGetCount() > 0 ? io->FieldReadC() : "";
                if (type == "Character") type = "Constraint";
                const bool listed = type.empty() || std::find(types.begin(), types.end(), type) != types.end();
                if (!listed) types.push_back(type);
                if (!listed && io->FieldReadBlockBegin()) {
                    const int t = io->FieldGetInstanceCount("PropertyTemplate");
                    for (int k = 0; k < t && io->FieldReadBegin("PropertyTemplate"); k++) {
                        const std::string name = io->FieldReadC();
                        if (io->FieldReadBlockBegin()) {
                            ReadPropertyTemplate(name);
                            io->FieldReadBlockEnd();
                        }
                        io->FieldReadEnd();
                    }
                    io->FieldReadBlockEnd();
                }
                io->FieldReadEnd();
            }
            io->FieldReadBlockEnd();
        }
        io->FieldReadEnd();
    }

    // A template of "Definitions" for the class of that name (its block
    // open): the first of a class stays. A class not registered yet keeps
    // its template by name until an object of it is made.
    void ReadPropertyTemplate(const std::string& class_name) {
        if (class_name.empty()) return;
        const FbxClassId cls = manager.FindClass(class_name.c_str());
        if (!cls.IsValid()) {
            pending_templates.emplace(class_name, ReadProperties70());
            return;
        }
        if (templates->Find(cls)) return;
        if (FbxObject* object = MakeTemplateObject(cls)) {
            ReadProperties70(object);
            templates->Add(cls, object);
        }
    }

    // The flag letters of a "P" record beyond "U": "A" animatable, "+"
    // animated and "H" hidden (each off without its letter), "L" and "M"
    // the four component lock and mute bits from the digit after the letter
    // (0 without the letter).
    static void ApplyFlagLetters(FbxProperty& prop, const std::string& letters) {
        auto set = [&](FbxPropertyFlags::EFlags flag, bool on) {
            if (prop.GetFlag(flag) != on) prop.ModifyFlag(flag, on);
        };
        bool animatable = false, animated = false, user = false, hidden = false;
        int lock = 0, mute = 0;
        for (size_t i = 0; i < letters.size(); i++) {
            const char c = letters[i];
            animatable = animatable || c == 'A';
            animated = animated || c == '+';
            user = user || c == 'U';
            hidden = hidden || c == 'H';
            if (c != 'L' && c != 'M') continue;
            // The character after the letter is its digit, and is then read
            // as a letter in its turn ("LM3": all four locked, mute 3).
            (c == 'L' ? lock : mute) = HexDigitValue(i + 1 < letters.size() ? letters[i + 1] : '\0');
        }
        set(FbxPropertyFlags::eAnimatable, animatable);
        set(FbxPropertyFlags::eAnimated, animated);
        set(FbxPropertyFlags::eUserDefined, user);
        set(FbxPropertyFlags::eHidden, hidden);
        for (int k = 0; k < 4; k++) {
            set((FbxPropertyFlags::EFlags)(FbxPropertyFlags::eLockedMember0 << k), (lock >> k & 1) != 0);
            set((FbxPropertyFlags::EFlags)(1 << (11 + k)), (mute >> k & 1) != 0);
        }
    }

    // Expected count of a layer element's values for its mapping.
    // --- layer elements -----------------------------------------------------

    // The items a mapping mode asks of the geometry; -1 when it cannot say.
    static int MappedCount(FbxLayerElement::EMappingMode mode, const FbxLayerContainer& g) {
        const FbxMesh* mesh = FbxCast<FbxMesh>(&g);
        switch (mode) {
        case FbxLayerElement::eByControlPoint: return g.GetControlPointsCount();
        case FbxLayerElement::eByPolygonVertex: return mesh ? mesh->GetPolygonVertexCount() : -1;
        case FbxLayerElement::eByPolygon: return mesh ? mesh->GetPolygonCount() : -1;
        // Edge data of a mesh read without its edge array cannot be checked.
        case FbxLayerElement::eByEdge: return mesh && mesh->GetMeshEdgeCount() > 0 ? mesh->GetMeshEdgeCount() : -1;
        case FbxLayerElement::eAllSame: return 1;
        default: return -1;
        }
    }

    // The elements of one geometry record, per kind in file order, before
    // the "Layer" fields place them; a reader of its own may read them.
    using ElementLists = FbxLayerElementLists;
    FbxLayerElementReader layer_element_reader;

    // Version, name and modes of the current element block.
    int ReadElementHead(FbxLayerElement& e, bool name_always) {
        const int version = io->FieldReadI("Version", 0);
        if (name_always || version > 100) e.SetName(StripClassPrefix(ReadString("Name", "").c_str()).c_str());
        int mapping = ParseMappingMode(ReadString("MappingInformationType", "").c_str());
        // The FBX 5 layout knows no mapping by edge.
        if (layout58_rules && mapping == FbxLayerElement::eByEdge) mapping = FbxLayerElement::eNone;
        e.SetMappingMode((FbxLayerElement::EMappingMode)mapping);
        e.SetReferenceMode(
            (FbxLayerElement::EReferenceMode)ParseReferenceMode(ReadString("ReferenceInformationType", "").c_str()));
        return version;
    }

    // The count check of an element's direct items: in strict mode a count
    // other than the mapping asks empties the element (code 3) and the read
    // goes on; false when the element was emptied.
    bool CheckItemCount(FbxLayerContainer& g, FbxLayerElement& e, int items, const char* what) {
        if (!strict || !CheckedOwner(g)) return true;
        const int expected =
            e.GetReferenceMode() == FbxLayerElement::eIndexToDirect ? items : MappedCount(e.GetMappingMode(), g);
        if (expected < 0 || expected == items) return true;
        e.Clear();
        ElementFault(FbxStatus::eInvalidParameter,
                     std::string("[LayerElement] Bad number of elements in array (") + what + ")");
        return false;
    }
    // Only geometries and shapes have the counts the checks compare with.
    static bool CheckedOwner(const FbxLayerContainer& g) {
        return FbxCast<FbxGeometry>(&g) != nullptr || FbxCast<FbxShape>(&g) != nullptr;
    }

    // The index array of an element: in strict mode it holds as many indices
    // as the mapping asks (code 3), each inside the direct array (code 4; -1,
    // no item, only for polygon-vertex, polygon and edge mappings). A fault
    // empties the element and the read goes on; the count of indices kept.
    int ReadLayerElementIndexArray(FbxLayerContainer& g, FbxLayerElement& e, int direct, const char* field,
                                   const char* what) {
        std::vector<int> indices;
        if (!ReadInts(field, indices)) return 0;
        FbxLayerElementArrayTemplate<int>* out = e.IndexArray();
        if (!out) return 0;
        if (strict && !CheckedOwner(g)) return 0;
        if (strict) {
            const FbxLayerElement::EMappingMode mode = e.GetMappingMode();
            const int expected = MappedCount(mode, g);
            int lower = mode == FbxLayerElement::eByPolygonVertex || mode == FbxLayerElement::eByPolygon ||
                                mode == FbxLayerElement::eByEdge
                            ? -2
                            : -1;
            const int upper = e.GetReferenceMode() != FbxLayerElement::eDirect ? direct : expected;
            // A shape lists one entry per item of its base's element, -1 for
            // the items it leaves alone; it holds fewer points than its base
            // while it is read.
            const bool shape = FbxCast<FbxShape>(&g) != nullptr;
            if (shape) lower = -2;
            if (expected >= 0 && (shape ? (int)indices.size() < expected : (int)indices.size() != expected)) {
                e.Clear();
                ElementFault(FbxStatus::eInvalidParameter,
                             std::string("[LayerElement] Bad number of elements in array (") + what + ")");
                return 0;
            }
            for (int i : indices)
                if (i <= lower || (upper >= 0 && i >= upper)) {
                    e.Clear();
                    ElementFault(FbxStatus::eIndexOutOfRange, std::string("[LayerElement] Bad value in array (") +
                                                                  what + ") would cause an out of bounds access");
                    return 0;
                }
        }
        out->Resize((int)indices.size());
        for (int k = 0; k < (int)indices.size(); k++) out->SetAt(k, indices[(size_t)k]);
        return (int)indices.size();
    }

    // Normals, binormals and tangents: x, y, z per item, and w from version
    // 102 on.
    void ReadVectorElement(FbxLayerContainer& g, FbxLayerElementTemplate<FbxVector4>& e, int k) {
        static const char* const values[] = {"Normals", "Binormals", "Tangents"};
        static const char* const ws[] = {"NormalsW", "BinormalsW", "TangentsW"};
        static const char* const idx[] = {"NormalsIndex", "BinormalsIndex", "TangentsIndex"};
        const int version = ReadElementHead(e, false);
        std::vector<double> v;
        ReadDoubles(values[k], v);
        int items = (int)(v.size() / 3);
        for (int i = 0; i < items; i++) e.GetDirectArray().Add(FbxVector4(v[i * 3], v[i * 3 + 1], v[i * 3 + 2], 1));
        const bool kept = CheckItemCount(g, e, items, values[k]);
        if (!kept) items = 0;
        std::vector<double> w;
        if (version > 101 && ReadDoubles(ws[k], w)) {
            if ((int)w.size() != items && strict)
                ElementFault(FbxStatus::eInvalidParameter,
                             std::string("[LayerElement] Bad number of elements in array (") + ws[k] + ")");
            for (int i = 0; i < items && i < (int)w.size(); i++) {
                FbxVector4 x = e.GetDirectArray().GetAt(i);
                x[3] = w[(size_t)i];
                e.GetDirectArray().SetAt(i, x);
            }
        }
        if (kept && e.GetReferenceMode() != FbxLayerElement::eDirect)
            ReadLayerElementIndexArray(g, e, e.GetDirectArray().GetCount(), idx[k], idx[k]);
    }

    // The named array field of the current block into an element array,
    // resized to the values read; the count read (0 without the field).
    // Integers, doubles ("wide" items) and flags (stored 0 or 1 in an int
    // array).
    template <class T> int ReadIntArray(const char* field, FbxLayerElementArrayTemplate<T>& out) {
        std::vector<int> v;
        ReadInts(field, v);
        return CopyIntoArray(v, out);
    }
    template <class T> int ReadWideArray(const char* field, FbxLayerElementArrayTemplate<T>& out) {
        std::vector<double> v;
        ReadDoubles(field, v);
        return CopyIntoArray(v, out);
    }
    template <class T> int ReadByteArray(const char* field, FbxLayerElementArrayTemplate<T>& out) {
        std::vector<bool> v;
        FbxReadFieldBools(*io, field, v);
        out.Resize((int)v.size());
        for (int k = 0; k < (int)v.size(); k++) out.SetAt(k, (T)(v[(size_t)k] ? 1 : 0));
        return (int)v.size();
    }
    // A user-data column of integers: the field's values as 32-bit integers
    // (a value stored with a fraction keeps its whole part), into the
    // column's values.
    int ReadIntArray2(const char* field, std::vector<double>& column) {
        std::vector<int> v;
        ReadInts(field, v);
        column.assign(v.begin(), v.end());
        return (int)column.size();
    }
    template <class V, class T> static int CopyIntoArray(const V& v, FbxLayerElementArrayTemplate<T>& out) {
        out.Resize((int)v.size());
        for (int k = 0; k < (int)v.size(); k++) out.SetAt(k, (T)v[(size_t)k]);
        return (int)v.size();
    }

    // One element of a kind from its open block; null for kinds not kept.
    FbxLayerElement* ReadElement(FbxLayerContainer& g, int kind) {
        using E = FbxLayerElement;
        switch (kind) {
        case E::eMaterial: return ReadLayerElementMaterial(g);
        case E::eNormal: return ReadLayerElementNormal(g);
        case E::eBiNormal: return ReadLayerElementBinormal(g);
        case E::eTangent: return ReadLayerElementTangent(g);
        case E::eVertexColor: return ReadLayerElementColor(g);
        case E::ePolygonGroup: return ReadLayerElementPolygonGroup(g);
        case E::eSmoothing: return ReadLayerElementSmoothing(g);
        case E::eVisibility: return ReadLayerElementVisibility(g);
        case E::eHole: return ReadLayerElementHole(g);
        case E::eUserData: return ReadLayerElementUserData(g);
        case E::eEdgeCrease: return ReadLayerElementEdgeCrease(g);
        case E::eVertexCrease: return ReadLayerElementVertexCrease(g);
        default: return nullptr;
        }
    }

    // "Materials": the index array, unchecked; without any, one "no
    // material" entry for all.
    FbxLayerElement* ReadLayerElementMaterial(FbxLayerContainer& g) {
        using E = FbxLayerElement;
        auto* e = FbxLayerElementMaterial::Create(&g, "");
        ReadElementHead(*e, false);
        const int read = ReadIntArray("Materials", e->GetIndexArray());
        int& highest = highest_material_index[&g];
        for (int i = 0; i < read; i++) highest = std::max(highest, e->GetIndexArray().GetAt(i));
        if (read == 0) {
            e->SetMappingMode(E::eAllSame);
            e->SetReferenceMode(E::eIndexToDirect);
            e->GetIndexArray().Add(-1);
            // Said in relaxed reads too: the element names no material.
            ElementFault(FbxStatus::eInvalidParameter,
                         "[LayerElement] Bad value in array (Materials) would cause an out of bounds access");
        }
        return e;
    }
    FbxLayerElement* ReadLayerElementNormal(FbxLayerContainer& g) {
        return ReadVectorKind<FbxLayerElementNormal>(g, 0);
    }
    FbxLayerElement* ReadLayerElementBinormal(FbxLayerContainer& g) {
        return ReadVectorKind<FbxLayerElementBinormal>(g, 1);
    }
    FbxLayerElement* ReadLayerElementTangent(FbxLayerContainer& g) {
        return ReadVectorKind<FbxLayerElementTangent>(g, 2);
    }
    template <class T> FbxLayerElement* ReadVectorKind(FbxLayerContainer& g, int k) {
        T* e = T::Create(&g, "");
        ReadVectorElement(g, *e, k);
        return e;
    }
    FbxLayerElement* ReadLayerElementColor(FbxLayerContainer& g) {
        auto* e = FbxLayerElementVertexColor::Create(&g, "");
        ReadElementHead(*e, false);
        std::vector<double> v;
        ReadDoubles("Colors", v);
        const int items = (int)(v.size() / 4);
        for (int i = 0; i < items; i++)
            e->GetDirectArray().Add(FbxColor(v[i * 4], v[i * 4 + 1], v[i * 4 + 2], v[i * 4 + 3]));
        if (CheckItemCount(g, *e, items, "VertexColor") && e->GetReferenceMode() == FbxLayerElement::eIndexToDirect)
            ReadLayerElementIndexArray(g, *e, items, "ColorIndex", "VertexColorsIndex");
        return e;
    }
    FbxLayerElement* ReadLayerElementPolygonGroup(FbxLayerContainer& g) {
        auto* e = FbxLayerElementPolygonGroup::Create(&g, "");
        ReadElementHead(*e, false);
        ReadLayerElementIndexArray(g, *e, -1, "PolygonGroup", "PolygonGroup");
        return e;
    }
    // Up to version 101 the values are flags.
    FbxLayerElement* ReadLayerElementSmoothing(FbxLayerContainer& g) {
        auto* e = FbxLayerElementSmoothing::Create(&g, "");
        const int version = ReadElementHead(*e, false);
        e->SetReferenceMode(FbxLayerElement::eDirect);
        const int items = version > 101 ? ReadIntArray("Smoothing", e->GetDirectArray())
                                        : ReadByteArray("Smoothing", e->GetDirectArray());
        CheckItemCount(g, *e, items, "Smoothing");
        return e;
    }
    FbxLayerElement* ReadLayerElementVisibility(FbxLayerContainer& g) {
        auto* e = FbxLayerElementVisibility::Create(&g, "");
        ReadElementHead(*e, false);
        CheckItemCount(g, *e, ReadByteArray("Visibility", e->GetDirectArray()), "Visibility");
        return e;
    }
    FbxLayerElement* ReadLayerElementHole(FbxLayerContainer& g) {
        auto* e = FbxLayerElementHole::Create(&g, "");
        ReadElementHead(*e, true);
        e->SetReferenceMode(FbxLayerElement::eDirect);
        CheckItemCount(g, *e, ReadByteArray("Hole", e->GetDirectArray()), "Hole");
        return e;
    }
    FbxLayerElement* ReadLayerElementEdgeCrease(FbxLayerContainer& g) { return ReadCreaseElement(g, "EdgeCrease"); }
    FbxLayerElement* ReadLayerElementVertexCrease(FbxLayerContainer& g) { return ReadCreaseElement(g, "VertexCrease"); }
    FbxLayerElement* ReadCreaseElement(FbxLayerContainer& g, const char* field) {
        auto* e = FbxLayerElementCrease::Create(&g, "");
        ReadElementHead(*e, true);
        e->SetReferenceMode(FbxLayerElement::eDirect);
        CheckItemCount(g, *e, ReadWideArray(field, e->GetDirectArray()), "Crease");
        return e;
    }

    // A user data element: one "UserDataArray" block a column (its type,
    // name and values). Elements with a column of another type than bool,
    // int, float or double are passed over (null).
    FbxLayerElement* ReadLayerElementUserData(FbxLayerContainer& g) {
        const int id = io->FieldReadI("UserDataId", 0);
        std::vector<EFbxType> types;
        std::vector<std::string> names;
        std::vector<std::vector<double>> columns;
        bool kept = true;
        EachBlock("UserDataArray", [&](const std::string&) {
            const std::string type = ReadString("UserDataType", "");
            EFbxType t = eFbxUndefined;
            if (strcasecmp(type.c_str(), "Bool") == 0) t = eFbxBool;
            if (strcasecmp(type.c_str(), "Integer") == 0 || strcasecmp(type.c_str(), "Int") == 0) t = eFbxInt;
            if (strcasecmp(type.c_str(), "Float") == 0) t = eFbxFloat;
            if (strcasecmp(type.c_str(), "Double") == 0 || strcasecmp(type.c_str(), "Number") == 0) t = eFbxDouble;
            kept = kept && t != eFbxUndefined;
            types.push_back(t);
            names.push_back(ReadString("UserDataName", ""));
            columns.emplace_back();
            if (t == eFbxInt)
                ReadIntArray2("UserData", columns.back());
            else
                ReadDoubles("UserData", columns.back());
            return true;
        });
        if (!kept) return nullptr;
        FbxLayerElementUserData* e = FbxLayerElementUserData::Create(&g, "", id, types, names);
        if (!e) return nullptr;
        ReadElementHead(*e, false);
        const bool own_count = e->GetReferenceMode() == FbxLayerElement::eIndexToDirect ||
                               e->GetMappingMode() == FbxLayerElement::eNone ||
                               e->GetMappingMode() == FbxLayerElement::eAllSame;
        const int expected = own_count ? -1 : MappedCount(e->GetMappingMode(), g);
        int count = 0;
        for (size_t c = 0; c < columns.size(); c++) {
            count = (int)columns[c].size();
            if (strict && CheckedOwner(g) && expected >= 0 && count != expected) {
                count = 0;
                ElementFault(FbxStatus::eInvalidParameter, "[LayerElement] Bad number of elements in array (UserData)");
            }
            *e->GetDirectArray((int)c) = std::move(columns[c]);
        }
        // Every column has the length of the last one read.
        e->ResizeAllDirectArrays(count);
        if (e->GetReferenceMode() == FbxLayerElement::eIndexToDirect)
            ReadLayerElementIndexArray(g, *e, count, "UserDataIndex", "UserData");
        return e;
    }

    FbxLayerElementUV* ReadLayerElementUV(FbxLayerContainer& g) {
        auto* e = FbxLayerElementUV::Create(&g, "");
        ReadElementHead(*e, false);
        std::vector<double> v;
        ReadDoubles("UV", v);
        const int items = (int)(v.size() / 2);
        for (int i = 0; i < items; i++) e->GetDirectArray().Add(FbxVector2(v[i * 2], v[i * 2 + 1]));
        if (CheckItemCount(g, *e, items, "UV") && e->GetReferenceMode() == FbxLayerElement::eIndexToDirect)
            ReadLayerElementIndexArray(g, *e, items, "UVIndex", "UVIndex");
        return e;
    }

    // Whether the settings want the layer elements of a kind; materials are
    // always read.
    bool ElementKindWanted(int kind) const {
        if (kind < 0 || kind >= 32) return ElementKindOption(kind);
        if (wanted_element_kinds < 0) {
            wanted_element_kinds = 0;
            for (int k = 0; k < 32; k++)
                if (ElementKindOption(k)) wanted_element_kinds |= int64_t(1) << k;
        }
        return (wanted_element_kinds >> kind) & 1;
    }
    bool ElementKindOption(int kind) const {
        using E = FbxLayerElement;
        switch (kind) {
        case E::eNormal: return Flag("LayerElementNormal");
        case E::eBiNormal: return Flag("LayerElementBinormal");
        case E::eTangent: return Flag("LayerElementTangent");
        case E::eVertexColor: return Flag("LayerElementVertexColor");
        case E::ePolygonGroup: return Flag("LayerElementPolygroup");
        case E::eSmoothing: return Flag("LayerElementSmoothing");
        case E::eUserData: return Flag("LayerElementUserData");
        case E::eVisibility: return Flag("LayerElementVisibility");
        case E::eEdgeCrease: return Flag("LayerElementEdgeCrease");
        case E::eVertexCrease: return Flag("LayerElementVertexCrease");
        case E::eHole: return Flag("LayerElementHole");
        default: return true;
        }
    }

    // Every element field of the current geometry record, then the "Layer"
    // fields that place them in layers. Records without "Layer" fields (some
    // hand-written and older files) have the i-th element of each kind in
    // layer i.
    bool ReadLayers(FbxLayerContainer& g) {
        using E = FbxLayerElement;
        static const int kinds[] = {E::eMaterial,    E::eNormal,       E::eBiNormal,     E::eTangent,
                                    E::eVertexColor, E::ePolygonGroup, E::eSmoothing,    E::eUserData,
                                    E::eVisibility,  E::eEdgeCrease,   E::eVertexCrease, E::eHole};
        ElementLists lists;
        if (layer_element_reader && !FbxCast<FbxShape>(&g)) {
            layer_element_reader(g, lists);
            return PlaceLayerElements(g, lists);
        }
        for (int kind : kinds) {
            // A kind the settings leave out is not read: its "Layer" entries
            // then find nothing.
            if (!ElementKindWanted(kind)) continue;
            const char* field = FbxLayerElementFieldName(kind);
            const int n = io->FieldGetInstanceCount(field);
            for (int i = 0; i < n && io->FieldReadBegin(field); i++) {
                FbxLayerElement* e = nullptr;
                if (io->FieldReadBlockBegin()) {
                    e = ReadElement(g, kind);
                    io->FieldReadBlockEnd();
                }
                io->FieldReadEnd();
                // Passed-over user data takes no place in the kind's list.
                if (e || kind != E::eUserData) lists.kinds[kind].push_back(e);
            }
        }
        for (int t = 0; t < 17; t++) {
            const char* field = FbxLayerElementFieldName(FbxLayerElement::eTextureDiffuse + t);
            const int n = io->FieldGetInstanceCount(field);
            for (int i = 0; i < n && io->FieldReadBegin(field); i++) {
                FbxLayerElementUV* e = nullptr;
                if (io->FieldReadBlockBegin()) {
                    e = ReadLayerElementUV(g);
                    io->FieldReadBlockEnd();
                }
                io->FieldReadEnd();
                lists.uvs[t].push_back(e);
            }
        }
        return PlaceLayerElements(g, lists);
    }

    bool PlaceLayerElements(FbxLayerContainer& g, ElementLists& lists) {
        const int layers = io->FieldGetInstanceCount("Layer");
        if (layers == 0) {
            PlaceByIndex(g, lists);
            return true;
        }
        for (int i = 0; i < layers && io->FieldReadBegin("Layer"); i++) {
            const int index = io->FieldReadGetCount() > 0 ? io->FieldReadI() : 0;
            if (io->FieldReadBlockBegin()) {
                const int entries = io->FieldGetInstanceCount("LayerElement");
                for (int k = 0; k < entries && io->FieldReadBegin("LayerElement"); k++) {
                    if (io->FieldReadBlockBegin()) {
                        if (index >= 0 && index < 64 && g.GetLayerCount() <= index) g.CreateLayer();
                        const std::string type = ReadString("Type", "");
                        const int typed = io->FieldReadI("TypedIndex", 0);
                        if (FbxLayer* layer = index >= 0 ? g.GetLayer(index) : nullptr)
                            if (typed >= 0) Place(g, *layer, lists, type, typed);
                        io->FieldReadBlockEnd();
                    }
                    io->FieldReadEnd();
                }
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
        return true;
    }

    void Place(FbxLayerContainer& g, FbxLayer& layer, ElementLists& lists, const std::string& type, int typed) {
        using E = FbxLayerElement;
        for (int kind = E::eNormal; kind <= E::eVisibility; kind++) {
            if (kind == E::eUV || type != FbxLayerElementFieldName(kind)) continue;
            auto& list = lists.kinds[kind];
            if ((int)list.size() > typed && list[(size_t)typed]) {
                layer.SetLayerElementOfType(list[(size_t)typed], (E::EType)kind);
            } else if (kind == E::eMaterial && typed == 0) {
                auto* m = FbxLayerElementMaterial::Create(&g, "");
                m->SetMappingMode(E::eAllSame);
                layer.SetMaterials(m);
            }
            return;
        }
        for (int t = 0; t < 17; t++) {
            const E::EType channel = (E::EType)(E::eTextureDiffuse + t);
            if (type == FbxLayerTextureFieldName(FbxLayerElement::eTextureDiffuse + t)) {
                auto& list = lists.textures[t];
                if ((int)list.size() > typed && list[(size_t)typed]) {
                    layer.SetTextures(channel, (FbxLayerElementTexture*)list[(size_t)typed]);
                } else if (typed == 0) {
                    auto* texture = FbxLayerElementTexture::Create(&g, "");
                    texture->SetMappingMode(E::eAllSame);
                    texture->SetReferenceMode(E::eDirect);
                    layer.SetTextures(channel, texture);
                }
                return;
            }
            if (type == FbxLayerElementFieldName(FbxLayerElement::eTextureDiffuse + t)) {
                if ((int)lists.uvs[t].size() > typed && lists.uvs[t][(size_t)typed])
                    layer.SetUVs((FbxLayerElementUV*)lists.uvs[t][(size_t)typed], channel);
                return;
            }
        }
    }

    void PlaceByIndex(FbxLayerContainer& g, ElementLists& lists) {
        auto layer_at = [&](size_t i) -> FbxLayer* {
            if (i >= 64) return nullptr;
            while (g.GetLayerCount() <= (int)i) g.CreateLayer();
            return g.GetLayer((int)i);
        };
        for (int kind = FbxLayerElement::eNormal; kind <= FbxLayerElement::eVisibility; kind++)
            for (size_t i = 0; i < lists.kinds[kind].size(); i++)
                if (FbxLayer* layer = lists.kinds[kind][i] ? layer_at(i) : nullptr)
                    layer->SetLayerElementOfType(lists.kinds[kind][i], (FbxLayerElement::EType)kind);
        for (int t = 0; t < 17; t++)
            for (size_t i = 0; i < lists.uvs[t].size(); i++)
                if (FbxLayer* layer = lists.uvs[t][i] ? layer_at(i) : nullptr)
                    layer->SetUVs((FbxLayerElementUV*)lists.uvs[t][i],
                                  (FbxLayerElement::EType)(FbxLayerElement::eTextureDiffuse + t));
    }

    // The subdivision settings, looked at only when "Smoothness" is there.
    void ReadMeshSmoothness(FbxMesh& mesh) {
        if (!io->FieldReadBegin("Smoothness")) return;
        mesh.SetSmoothness(io->FieldReadGetCount() > 0 ? io->FieldReadI() : 0);
        io->FieldReadEnd();
        const struct {
            const char* field;
            void (FbxMesh::*set)(int);
        } fields[] = {{"PreviewDivisionLevels", &FbxMesh::SetPreviewDivisionLevels},
                      {"RenderDivisionLevels", &FbxMesh::SetRenderDivisionLevels},
                      {"DisplaySubdivisions", &FbxMesh::SetDisplaySubdivisions},
                      {"BoundaryRule", &FbxMesh::SetBoundaryRule},
                      {"PreserveBorders", &FbxMesh::SetPreserveBorders},
                      {"PreserveHardEdges", &FbxMesh::SetPreserveHardEdges},
                      {"PropagateEdgeHardness", &FbxMesh::SetPropagateEdgeHardness}};
        for (const auto& f : fields) {
            if (!io->FieldReadBegin(f.field)) continue;
            if (io->FieldReadGetCount() > 0) (mesh.*f.set)(io->FieldReadI());
            io->FieldReadEnd();
        }
    }

    // The edge array: positions in the polygon-vertex array. Values outside
    // it are left out (in relaxed reads too) and reported.
    bool ReadMeshEdges(FbxMesh& mesh) {
        std::vector<int> edges;
        if (!ReadInts("Edges", edges)) return true;
        mesh.SetMeshEdgeCount((int)edges.size());
        int* out = mesh.GetMeshEdges();
        const int corners = mesh.GetPolygonVertexCount();
        bool ok = true;
        for (size_t i = 0; out && i < edges.size(); i++) {
            if (edges[i] >= 0 && edges[i] < corners)
                out[i] = edges[i];
            else
                ok = false;
        }
        if (!ok)
            ElementFault(FbxStatus::eIndexOutOfRange,
                         "[Mesh] Bad value in array (Edges) would cause an out of bounds access");
        return ok;
    }

    // A 5.8 file's mesh has no smoothness and no edges of its own.
    bool ReadMesh(FbxMesh& mesh) {
        if (!layout58_rules) ReadMeshSmoothness(mesh);
        if (!ReadMeshVertices(mesh) || !ReadMeshPolygons(mesh)) return false;
        // Edges past the polygon vertices are left out and the mesh stands.
        if (!layout58_rules) ReadMeshEdges(mesh);
        return ReadLayers(mesh);
    }

    bool ReadMeshVertices(FbxMesh& mesh) {
        if (const int bad = ReadControlPoints(mesh)) {
            coordinates_read_as_zero = true;
            Note(std::string("Mesh '") + mesh.GetName() + "': " + std::to_string(bad) +
                 (bad == 1 ? " coordinate is" : " coordinates are") + " not a finite number: read as 0");
        }
        return true;
    }

    // "PolygonVertexIndex" into the mesh's polygons. A strict read refuses
    // the mesh at an index of no control point (the polygons before it
    // stay); a relaxed one keeps such indices as the file has them. A 5.8
    // file's mesh is refused so in a relaxed read too.
    bool ReadMeshPolygons(FbxMesh& mesh) {
        std::vector<std::vector<int>> polygons;
        PolygonsRead read;
        const bool whole = ReadPolygons(mesh.GetControlPointsCount(), polygons,
                                        strict || layout58_rules ? BadIndex::Stop : BadIndex::Keep, &read);
        for (const std::vector<int>& polygon : polygons) {
            mesh.BeginPolygon();
            for (int index : polygon) mesh.AddPolygon(index);
            mesh.EndPolygon();
        }
        if (!whole) {
            ElementFault(FbxStatus::eIndexOutOfRange,
                         layout58_rules
                             ? "Bad value in array (PolygonVertexIndex) would cause an out of bounds access"
                             : "[Mesh] Bad value in array (PolygonVertexIndex) would cause an out of bounds access");
            Note(std::string("Mesh '") + mesh.GetName() +
                     "': a polygon vertex index names no control point: the mesh is left out",
                 FbxStatus::eIndexOutOfRange);
            return false;
        }
        if (read.outside > 0)
            Note(std::string("Mesh '") + mesh.GetName() + "': " + std::to_string(read.outside) +
                 " polygon vertex indices name no control point: they are kept as the file has them");
        if (read.open_end)
            Note(std::string("Mesh '") + mesh.GetName() +
                 "': its last polygon has no closing index: it ends with the array");
        return true;
    }

    // A shape object: its stored points, then its layer elements (version
    // 101 on) or, in older shapes, the normals of its points.
    bool ReadShape(FbxShape& shape) {
        const int version = io->FieldReadI("Version", 100);
        return version > 100 ? ReadShapeLayers(shape) : ReadShapeLegacyNormals(shape);
    }

    // Newer shapes keep the layer-element items that differ from their
    // base's, completed once the base is known.
    bool ReadShapeLayers(FbxShape& shape) { return ReadShapeData(shape) && ReadLayers(shape); }

    // Shapes up to version 100 keep the normals of their points in a plain
    // field; a shape without them stands.
    bool ReadShapeLegacyNormals(FbxShape& shape) {
        if (NormalsOption()) ReadShapeNormals(shape);
        return ReadShapeData(shape);
    }

    // "Indexes" and "Vertices": the points a shape changes and their
    // offsets (or positions), kept until the shape is completed. Points
    // past the last triple stored stay zero, as do values within 1e-6 of
    // it; more triples than points fail the shape.
    bool ReadShapeData(FbxShape& shape) {
        ShapeDeltas d;
        ReadInts("Indexes", d.indices);
        ReadDoubles("Vertices", d.deltas);
        if (d.deltas.size() / 3 > d.indices.size()) {
            status->SetCode(FbxStatus::eInvalidParameter, "Invalid parameter while reading shape vertices");
            return false;
        }
        d.deltas.resize(d.indices.size() * 3, 0.0);
        for (double& x : d.deltas)
            if (std::fabs(x) <= 1e-6) x = 0;
        // An absolute shape that changes nothing holds the index -1.
        if (d.indices.size() == 1 && d.indices[0] == -1) {
            d.indices.clear();
            d.deltas.clear();
        }
        for (int i : d.indices)
            if (!Check(i >= 0, "[Shape] Bad value in array (Indexes) would cause an out of bounds access"))
                return false;
        for (int i : d.indices) shape.AddControlPointIndex(i);
        shape_deltas[&shape] = std::move(d);
        return true;
    }

    bool AudioOption() const { return Flag("Audio"); }

    // An import option of this format, on unless the settings turn it off.
    bool Flag(const char* name) const {
        if (auto it = import_flags.find(name); it != import_flags.end()) return it->second;
        return !Options() || Options()->GetBoolProp((std::string(kImportOptions) + name).c_str(), true);
    }

    // Whether the settings want the objects of a record kind at all:
    // animation, shapes and audio can be left out whole.
    bool Wanted(const char* kind, const std::string& sub) const {
        auto is = [&](const char* k) { return !std::strcmp(kind, k); };
        if (plain_document && (is("Container") || is("Deformer") || is("Pose") || is("ControlSetPlug") || is("Cache") ||
                               is("GlobalSettings")))
            return false;
        if (is("Audio") || is("AudioLayer")) return AudioOption();
        if (is("AnimationStack")) return Flag("Animation") || AudioOption();
        if (is("AnimationLayer") || is("AnimationCurveNode") || is("AnimationCurve")) return Flag("Animation");
        if (is("Deformer") && (sub == "BlendShape" || sub == "BlendShapeChannel")) return Flag("Shape");
        // Models (the scene's nodes), materials and textures go as their
        // options say; what the file connects to one left out stays unlinked.
        if (is("Model")) return Flag("Model");
        if (is("Material")) return Flag("Material");
        if (is("Texture") || is("LayeredTexture")) return Flag("Texture");
        return true;
    }

    // What the importer may show before the read: whether the file was
    // protected, its model and device counts, and whether it is a template
    // (a model named "~fbxexport~" after its name-space).
    void ReadImportOptions() {
        FbxIOSettings* options = Options();
        if (!options || !io) return;
        io->FieldReadResetPosition();
        const bool six = io->GetFileVersionNumber() < 7000;
        int models = 0, devices = 0;
        bool is_template = false;
        if (io->FieldReadBegin("Objects")) {
            if (io->FieldReadBlockBegin()) {
                models = io->FieldGetInstanceCount("Model");
                devices = io->FieldGetInstanceCount("Device");
                for (int i = 0; !is_template && i < models && io->FieldReadBegin("Model"); i++) {
                    FbxIOFieldInstance* inst = io->FieldGetCurrentInstance();
                    if (inst && inst->GetValueCount() > (six ? 0 : 1)) {
                        if (!six) io->FieldReadLL();
                        const std::string name = StripClassPrefix(io->FieldReadC());
                        const size_t colon = name.rfind(':');
                        is_template = name.compare(colon == std::string::npos ? 0 : colon + 1, std::string::npos,
                                                   "~fbxexport~") == 0;
                    }
                    io->FieldReadEnd();
                }
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
        Rewind();
        auto path = [](const char* name) { return std::string(kImportOptions) + name; };
        options->SetBoolProp(path("Password_Enable").c_str(), !decrypted.empty());
        options->SetBoolProp(path("Template").c_str(), is_template);
        options->SetIntProp(path("Model_Count").c_str(), models);
        options->SetIntProp(path("Device_Count").c_str(), devices);
    }

    bool NormalsOption() const { return Flag("LayerElementNormal"); }

    // The "Normals" of a shape: one normal (x, y, z) per point the shape
    // lists, by control point on its layer 0; values within 1e-6 of zero
    // are zero.
    bool ReadShapeNormals(FbxShape& shape) {
        std::vector<double> v;
        if (!ReadDoubles("Normals", v)) return false;
        FbxLayerElementNormal* normals = FbxShapeNormalElement(shape);
        normals->SetMappingMode(FbxLayerElement::eByControlPoint);
        normals->SetReferenceMode(FbxLayerElement::eDirect);
        auto snap = [](double x) { return std::fabs(x) <= 1e-6 ? 0.0 : x; };
        for (size_t k = 0; k + 2 < v.size(); k += 3)
            normals->GetDirectArray().Add(FbxVector4(snap(v[k]), snap(v[k + 1]), snap(v[k + 2]), 0));
        return true;
    }

    // One blend mode per layer (0..30, anything else is normal) and, in
    // newer files, one alpha per layer (clamped to 0..1).
    void ReadLayeredTexture(FbxLayeredTexture& texture) {
        TextureLayers& layers = layered_textures[&texture];
        if (io->FieldReadBegin("BlendModes")) {
            const int n = io->FieldReadGetCount();
            for (int i = 0; i < n; i++) {
                const int mode = io->FieldReadI();
                layers.modes.push_back(mode >= 0 && mode <= 30 ? mode : 5);  // 5: normal
            }
            io->FieldReadEnd();
        }
        if (io->FieldReadBegin("Alphas")) {
            // Alphas beyond the layers are left out and said; the read goes on.
            const int given = io->FieldReadGetCount();
            if (given > (int)layers.modes.size())
                Note("Invalid parameter while reading layered texture Alphas", FbxStatus::eInvalidParameter);
            const int m = std::min(given, (int)layers.modes.size());
            for (int i = 0; i < m; i++) layers.alphas.push_back(std::clamp(io->FieldReadD(), 0.0, 1.0));
            layers.has_alphas = true;
            io->FieldReadEnd();
        }
    }

    // The layers read go to the textures connected, in order; files before
    // 7.2 keep a layer's alpha in its texture's "Texture alpha".
    void ApplyLayeredTextureAlphas() {
        const int version = io->GetFileVersionNumber();
        const bool alpha_in_textures = version < 7200;
        for (auto& [layered, layers] : layered_textures) {
            const int n = layered->GetSrcObjectCount<FbxTexture>();
            for (int i = 0; i < n; i++) {
                if (i < (int)layers.modes.size())
                    layered->SetTextureBlendMode(i, (FbxTexture::EBlendMode)layers.modes[(size_t)i]);
                double alpha = 1.0;
                if (i < (int)layers.alphas.size()) alpha = layers.alphas[(size_t)i];
                if (alpha_in_textures) {
                    const double own = layered->GetSrcObject<FbxTexture>(i)->Alpha.Get();
                    if (own >= 0.0 && own <= 1.0) alpha = own;
                }
                layered->SetTextureAlpha(i, alpha);
            }
        }
    }

    // Skins and clusters of FBX 5 files say whether they are multi-layered.
    bool IsFbx5File() const { return io->GetFileVersionNumber() < 6000; }

    // A skin's accuracy and, in skins of FBX 7 files after version 100, how
    // it blends.
    void ReadSkin(FbxSkin& skin) {
        if (IsFbx5File()) skin.SetMultiLayer(io->FieldReadI("MultiLayer", 0) != 0);
        skin.SetDeformAccuracy(io->FieldReadD("Link_DeformAcuracy", 50.0));
        // A skin without a version is of version 100, which says nothing of
        // how it blends.
        if (!fbx6 && io->FieldReadI("Version", 100) > 100) ReadSkinningType(skin);
    }

    // How a skin of version 101 on blends its clusters, and for the blend
    // type the weight of the dual-quaternion part per control point.
    void ReadSkinningType(FbxSkin& skin) {
        std::string type = ReadString("SkinningType", "");
        for (char& c : type) c = (char)std::tolower((unsigned char)c);
        skin.SetSkinningType(type == "linear"           ? FbxSkin::eLinear
                             : type == "dualquaternion" ? FbxSkin::eDualQuaternion
                             : type == "blend"          ? FbxSkin::eBlend
                                                        : FbxSkin::eRigid);
        if (skin.GetSkinningType() != FbxSkin::eBlend) return;
        std::vector<int> indices;
        std::vector<double> weights;
        ReadInts("Indexes", indices);
        ReadDoubles("BlendWeights", weights);
        skin.SetBlendWeightCount((int)indices.size());
        for (size_t i = 0; i < indices.size(); i++) {
            skin.GetBlendIndices()[i] = indices[i];
            skin.GetBlendWeights()[i] = i < weights.size() ? weights[i] : 0.0;
        }
    }

    // A cluster: mode, user data, weighted control points (weights the file
    // lacks are 0) and matrices. The file holds the bind transform relative
    // to the link's, the associate model's too.
    bool ReadCluster(FbxCluster& cluster) {
        io->FieldReadI("Version", 100);
        if (IsFbx5File()) cluster.SetMultiLayer(io->FieldReadI("MultiLayer", 0) != 0);
        std::string mode = ReadString("Mode", "");
        for (char& ch : mode) ch = (char)std::tolower((unsigned char)ch);
        cluster.SetLinkMode(mode == "additive" ? FbxCluster::eAdditive
                            : mode == "total1" ? FbxCluster::eTotalOne
                                               : FbxCluster::eNormalize);
        if (io->FieldReadBegin("UserData")) {
            const int count = io->FieldReadGetCount();
            const std::string id = count > 0 ? io->FieldReadC() : "";
            const std::string data = count > 1 ? io->FieldReadC() : "";
            cluster.SetUserData(id.c_str(), data.c_str());
            io->FieldReadEnd();
        }
        std::vector<int> indices;
        std::vector<double> weights;
        ReadInts("Indexes", indices);
        if (!indices.empty()) ReadDoubles("Weights", weights);
        for (size_t i = 0; i < indices.size(); i++)
            if (indices[i] >= 0) cluster.AddControlPointIndex(indices[i], i < weights.size() ? weights[i] : 0.0);
        if (weights.size() < indices.size())
            Note(std::string("Cluster '") + cluster.GetName() + "': " + std::to_string(weights.size()) +
                 " weights for " + std::to_string(indices.size()) +
                 " indexes: the control points without a weight weigh 0");
        FbxAMatrix relative, link;
        ReadMatrix("Transform", relative);
        ReadMatrix("TransformLink", link);
        cluster.SetTransformMatrix(link * relative);
        cluster.SetTransformLinkMatrix(link);
        if (io->FieldReadBegin("AssociateModel")) {
            if (io->FieldReadBlockBegin()) {
                FbxAMatrix associate;
                if (ReadMatrix("Transform", associate)) cluster.SetTransformAssociateModelMatrix(link * associate);
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
        FbxAMatrix parent;
        if (ReadMatrix("TransformParent", parent)) cluster.SetTransformParentMatrix(parent);
        return true;
    }

    void ReadPose(FbxPose& pose) {
        // FBX 7 poses take their kind from the record's sub-type.
        if (fbx6) pose.SetIsBindPose(ReadString("Type", "BindPose") == "BindPose");
        std::vector<PoseEntry> entries;
        int n = io->FieldGetInstanceCount("PoseNode");
        // An FBX 7 pose holds as many entries as it says, each with its
        // matrix (the identity without one, missing values 0) and, in a rest
        // pose, whether the matrix is local.
        if (!fbx6) n = std::min(n, io->FieldReadI("NbPoseNodes", 0));
        for (int i = 0; i < n && io->FieldReadBegin("PoseNode"); i++) {
            if (io->FieldReadBlockBegin()) {
                int64_t node = 0;
                if (io->FieldReadBegin("Node")) {
                    node = fbx6 ? IdOfName(io->FieldReadC()) : io->FieldReadLL();
                    io->FieldReadEnd();
                }
                FbxAMatrix m;
                if (fbx6) {
                    if (ReadMatrix("Matrix", m)) entries.push_back({node, m, false});
                } else {
                    std::vector<double> v;
                    if (ReadDoubles("Matrix", v) || io->FieldCount("Matrix")) {
                        for (int k = 0; k < 16; k++) m.mData[k / 4][k % 4] = k < (int)v.size() ? v[(size_t)k] : 0.0;
                    }
                    const bool local = !pose.IsBindPose() && io->FieldReadI("Local", 0) != 0;
                    if (node != -1) entries.push_back({node, m, local});
                }
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
        pose_nodes.emplace_back(&pose, std::move(entries));
    }

    // A "Material" record's object. Its class follows the shading model (the
    // one given, else the record's "ShadingModel", else "Phong"): Phong and
    // Blinn make a Phong material, Lambert a Lambert one, in FBX 7 files the
    // name of a registered class an object of that class, any other name a
    // plain material; a class registered for the file's materials comes
    // first, and a material the record refers to is cloned instead. An FBX 7
    // material keeps the file's shading model text; of an FBX 6 file's only
    // the plain material takes it, the others keep their class's own.
    // Null when what would be made is no material.
    // The shading model of each material of a 5.8 file, as its record
    // gives it, in lower case: it has the last word over the properties.
    std::map<const FbxObject*, std::string> layout58_shading_models;

    FbxSurfaceMaterial* ReadMaterial(const char* name, const std::string& shading_model, FbxObject* clone_source) {
        std::string model = shading_model.empty() ? ReadString("ShadingModel", "Phong") : shading_model;
        FbxManager* manager = scene->GetFbxManager();
        const char* class_name = nullptr;
        // A 5.8 file's materials are all Phong ones, of the record's shading
        // model in lower case.
        if (layout58_rules) {
            if (!shading_model.empty()) model = ReadString("ShadingModel", "phong");
            for (char& c : model) c = (char)std::tolower((unsigned char)c);
            class_name = "FbxSurfacePhong";
        } else if (manager->FindClass("DIZISurfaceMaterialDefinition").IsValid())
            class_name = "DIZISurfaceMaterialDefinition";
        else if (!strcasecmp(model.c_str(), "phong") || !strcasecmp(model.c_str(), "blinn"))
            class_name = "FbxSurfacePhong";
        else if (!strcasecmp(model.c_str(), "lambert"))
            class_name = "FbxSurfaceLambert";
        else if (!fbx6 && manager->FindClass(model.c_str()).IsValid())
            class_name = model.c_str();
        FbxObject* reference = FbxCast<FbxSurfaceMaterial>(clone_source);
        bool cloned = false;
        FbxSurfaceMaterial* m = FindOrCreateObject<FbxSurfaceMaterial>(
            manager, name, reference, class_template_applier ? nullptr : templates, &cloned, class_name);
        if (!m) return nullptr;
        if (class_template_applier) class_template_applier(m);
        scene->ConnectSrcObject(m);
        // Files write the model in lower case: the class's own name
        // ("Phong") stays for it; other models are kept as written.
        if (layout58_rules) layout58_shading_models[m] = model;
        if (layout58_rules ||
            (!cloned && (!fbx6 || !class_name) && strcasecmp(model.c_str(), m->ShadingModel.Get().Buffer()) != 0))
            m->ShadingModel.Set(FbxString(model.c_str()));
        m->MultiLayer.Set(io->FieldReadI("MultiLayer", 0) != 0);
        return m;
    }

    // Materials before version 102 name their colours and factors the
    // older way: where the older property is there, the current one takes
    // its value (its factor 1), and the older one stays.
    static void ConvertOlderMaterialProperties(FbxSurfaceLambert& lambert) {
        auto old_value = [&](const char* name, auto& value) {
            FbxProperty p = lambert.FindProperty(name);
            return p.IsValid() &&
                   p.Get(&value, std::is_same_v<std::decay_t<decltype(value)>, FbxDouble3> ? eFbxDouble3 : eFbxDouble);
        };
        auto colour = [&](const char* old_name, FbxPropertyDouble3& colour, FbxPropertyDouble* factor) {
            FbxDouble3 value;
            if (!old_value(old_name, value)) return;
            colour.Set(value);
            if (factor) factor->Set(1.0);
        };
        auto number = [&](const char* old_name, FbxPropertyDouble& target, bool complement) {
            double value = 0;
            if (old_value(old_name, value)) target.Set(complement ? 1.0 - value : value);
        };
        colour("Emissive", lambert.Emissive, &lambert.EmissiveFactor);
        colour("Ambient", lambert.Ambient, &lambert.AmbientFactor);
        colour("Diffuse", lambert.Diffuse, &lambert.DiffuseFactor);
        number("Opacity", lambert.TransparencyFactor, true);
        if (FbxSurfacePhong* phong = FbxCast<FbxSurfacePhong>(&lambert)) {
            colour("Specular", phong->Specular, &phong->SpecularFactor);
            number("Shininess", phong->Shininess, false);
            number("Reflectivity", phong->ReflectionFactor, false);
        }
    }

    // An object of a record made by the object factory, with its class's
    // template, in the scene.
    template <class T> T* Make(const char* name, const char* class_name = nullptr) {
        FbxObject* reference = pending_reference;
        pending_reference = nullptr;
        bool cloned = false;
        T* o = FindOrCreateObject<T>(scene->GetFbxManager(), name, reference,
                                     class_template_applier ? nullptr : templates, &cloned, class_name);
        if (o && class_template_applier) class_template_applier(o);
        // An instance's geometry is the record's: the original's goes.
        if (cloned) {
            if (FbxMesh* mesh = FbxCast<FbxMesh>(o))
                mesh->Reset();
            else if (FbxGeometryBase* geometry = FbxCast<FbxGeometryBase>(o))
                geometry->ContentClear();
        }
        if (o) scene->ConnectSrcObject(o);
        return o;
    }
    // An object of a record no class is made for: of the class found or
    // registered for its type and sub-type, derived from Base.
    template <class Base>
    FbxObject* CreateReadObjectOfClass(const std::string& kind, const char* name, const std::string& sub) {
        // Each new pair registers a class that every later lookup passes
        // over: a file of countless made-up sub-types keeps only the first.
        constexpr size_t kMaxFileClasses = 256;
        if (file_classes.size() >= kMaxFileClasses && !file_classes.count({kind, sub})) return nullptr;
        file_classes.insert({kind, sub});
        FbxManager* manager = scene->GetFbxManager();
        const FbxClassId id = FindOrRegisterFileClass<Base>(kind.c_str(), sub.c_str(), manager);
        FbxObject* o = id.IsValid() ? manager->CreateNewObjectFromClassId(id, name, scene) : nullptr;
        if (!o) return nullptr;
        ApplyPropertyTemplate(o);
        return o;
    }

    // Creates the object of one record of "Objects" (its id, name and
    // sub-type already read) and reads its block; null for kinds not kept.
    // A "NodeAttribute" record's attribute of its sub-type (a marker with
    // the fields of older files read); a sub-type no class claims gets one
    // registered for it; null for none.
    FbxObject* ReadNodeAttribute(const std::string& sub, const char* n) {
        FbxNodeAttribute* a = nullptr;
        if (sub == "CameraStereo") {
            a = Make<FbxCameraStereo>(n);
        } else if (sub == "CameraSwitcher") {
            a = Make<FbxCameraSwitcher>(n);
        } else if (sub == "Camera") {
            a = Make<FbxCamera>(n);
        } else if (sub == "Light") {
            a = Make<FbxLight>(n, "DIZILightDefinition");
        } else if (IsOneOf(sub, {"LimbNode", "Limb", "Root", "Effector"})) {
            FbxSkeleton* s = Make<FbxSkeleton>(n);
            if (!s) return nullptr;
            s->SetSkeletonType(sub == "Root"       ? FbxSkeleton::eRoot
                               : sub == "Limb"     ? FbxSkeleton::eLimb
                               : sub == "Effector" ? FbxSkeleton::eEffector
                                                   : FbxSkeleton::eLimbNode);
            a = s;
        } else if (sub == "CachedEffect") {
            a = Make<FbxCachedEffect>(n);
        } else if (sub == "Null") {
            a = Make<FbxNull>(n);
        } else if (IsOneOf(sub, {"Marker", "OpticalMarker", "FKEffector", "IKEffector"})) {
            FbxMarker* marker = Make<FbxMarker>(n);
            if (!marker) return nullptr;
            marker->SetType(sub == "OpticalMarker" ? FbxMarker::eOptical
                            : sub == "FKEffector"  ? FbxMarker::eEffectorFK
                            : sub == "IKEffector"  ? FbxMarker::eEffectorIK
                                                   : FbxMarker::eStandard);
            ReadMarker(*marker);
            a = marker;
        } else if (sub == "LodGroup") {
            a = Make<FbxLODGroup>(n);
        } else if (sub == "Optical") {
            a = Make<FbxOpticalReference>(n);
        } else if (!sub.empty()) {
            // A model of FBX 6 without a sub-type holds no attribute. A
            // sub-type of no known class is still the model's attribute.
            return CreateReadObjectOfClass<FbxNodeAttribute>("NodeAttribute", n, sub);
        }
        return a;
    }

    // The records a 5.8 file makes objects of; others make none.
    static bool IsLayout58Kind(const std::string& kind, const std::string& sub) {
        if (kind == "Deformer") return sub == "Skin" || sub == "Cluster";
        if (kind == "Pose") return sub == "CharacterPose" || sub == "BindPose" || sub == "RestPose";
        return IsOneOf(kind, {"Model", "Material", "Texture", "Video", "GenericNode", "Constraint", "ControlSetPlug"});
    }

    FbxObject* CreateReadObject(const std::string& kind, const std::string& name, const std::string& sub) {
        const char* n = name.c_str();
        if (kind == "Model") {
            return Make<FbxNode>(n);
        }
        if (kind == "NodeAttribute") return ReadNodeAttribute(sub, n);
        if (kind == "Geometry") {
            if (sub == "Mesh") {
                return Make<FbxMesh>(n);
            }
            // Without the shape option a shape record is a geometry of the
            // class its type and sub-type name, with its properties alone.
            if (sub == "Shape")
                return Flag("Shape") ? WithTemplate(FbxShape::Create(scene, n))
                                     : CreateReadObjectOfClass<FbxGeometry>(kind, n, sub);
            if (sub == "Patch") {
                return Make<FbxPatch>(n);
            }
            if (sub == "NurbsCurve") {
                return Make<FbxNurbsCurve>(n);
            }
            if (sub == "Subdiv") return Make<FbxSubDiv>(n);
            if (sub == "TrimNurbsSurface") return Make<FbxTrimNurbsSurface>(n);
            if (sub == "Boundary") return Make<FbxBoundary>(n);
            if (sub == "Line") {
                FbxLine* line = FbxLine::Create(scene, n);
                ApplyPropertyTemplate(line);
                return line;
            }
            return CreateReadObjectOfClass<FbxGeometry>(kind, n, sub);
        }
        if (kind == "Material") {
            FbxObject* reference = pending_reference;
            pending_reference = nullptr;
            return ReadMaterial(n, sub, reference);
        }
        if (kind == "Texture") {
            FbxFileTexture* t = Make<FbxFileTexture>(n, "DIZITextureDefinition");
            if (t) ReadTexture(*t);
            return t;
        }
        if (kind == "Video") {
            return Make<FbxVideo>(n);
        }
        if (kind == "Deformer") {
            if (sub == "Skin") {
                FbxSkin* s = Make<FbxSkin>(n);
                if (s) ReadSkin(*s);
                return s;
            }
            if (sub == "Cluster") return Make<FbxCluster>(n);
            if (sub == "BlendShape") return WithTemplate(FbxBlendShape::Create(scene, n));
            if (sub == "BlendShapeChannel") return WithTemplate(FbxBlendShapeChannel::Create(scene, n));
            if (sub == "VertexCacheDeformer") return Make<FbxVertexCacheDeformer>(n);
            return CreateReadObjectOfClass<FbxDeformer>(kind, n, sub);
        }
        if (kind == "Cache") return Make<FbxCache>(n);
        if (kind == "GeometryWeightedMap") return FbxGeometryWeightedMap::Create(scene, n);
        if (kind == "Container") return Make<FbxContainer>(n);
        // Kept in the scene, which writes them again, and listed by the
        // manager.
        if (kind == "SceneReference") {
            FbxSceneReference* r = FbxSceneReference::Create(scene, n);
            ApplyPropertyTemplate(r);
            if (r && r->GetFbxManager()) r->GetFbxManager()->AddSceneReference(r);
            return r;
        }
        if (kind == "Pose" && sub == "CharacterPose") {
            FbxCharacterPose* pose = FbxCharacterPose::Create(scene, n);
            ApplyPropertyTemplate(pose);
            return pose;
        }
        if (kind == "Pose") {
            // A pose is a bind pose or a rest pose, by its sub-type; records
            // of other poses make none.
            if (!fbx6 && sub != "BindPose" && sub != "RestPose") return nullptr;
            FbxPose* pose = FbxPose::Create(scene, n);
            if (pose && !fbx6) pose->SetIsBindPose(sub == "BindPose");
            return pose;
        }
        if (kind == "Constraint" || kind == "ControlSetPlug") {
            FbxObject* rig = FbxCreateRigObject(*scene, Options(), kind, n, sub);
            if (rig) ApplyPropertyTemplate(rig);
            // A constraint of a kind no class claims is kept as a constraint
            // of a class made for it.
            if (!rig && !fbx6 && kind == "Constraint" && Flag("Constraint") && !IsConstraintKind(sub))
                rig = CreateReadObjectOfClass<FbxConstraint>(kind, n, sub);
            return rig;
        }
        if (kind == "AnimationStack") {
            FbxAnimStack* s = FbxAnimStack::Create(scene, n);
            ApplyPropertyTemplate(s);
            return s;
        }
        if (kind == "AnimationLayer") {
            FbxAnimLayer* l = FbxAnimLayer::Create(scene, n);
            ApplyPropertyTemplate(l);
            return l;
        }
        // Its channels are the "d|" properties of its record.
        if (kind == "AnimationCurveNode") return Make<FbxAnimCurveNode>(n);
        if (kind == "AnimationCurve") return Make<FbxAnimCurveKFCurve>(n);
        if (kind == "Collection" && sub == "SelectionSet") return Make<FbxSelectionSet>(n);
        if (kind == "Collection" && (sub.empty() || !fbx6)) return Make<FbxCollection>(n);
        if (kind == "CollectionExclusive" && sub != "DisplayLayer" && !fbx6)
            return CreateReadObjectOfClass<FbxObject>(kind, n, sub);
        if (kind == "SelectionNode") return Make<FbxSelectionNode>(n);
        if (kind == "Thumbnail") return Make<FbxThumbnail>(n);
        if (kind == "GenericNode") return FbxGenericNode::Create(scene, n);
        if (kind == "Audio") return WithTemplate(FbxAudio::Create(scene, n));
        if (kind == "AudioLayer") return WithTemplate(FbxAudioLayer::Create(scene, n));
        if (kind == "CollectionExclusive" && sub == "DisplayLayer") return FbxDisplayLayer::Create(scene, n);
        // A document among the objects (FBX 6 files name their sub-documents
        // so); the connections put it under its parent.
        if (kind == "Document") return Make<FbxDocument>(n);
        // Shading implementations and the tables binding their parameters.
        if (kind == "Implementation") return Make<FbxImplementation>(n);
        if (kind == "BindingTable") return Make<FbxBindingTable>(n);
        if (kind == "BindingOperator") return Make<FbxBindingOperator>(n);
        // Its block is its version and properties (the data blob among them).
        if (kind == "ProceduralTexture") return Make<FbxProceduralTexture>(n);
        if (kind == "LayeredTexture") {
            FbxLayeredTexture* t = Make<FbxLayeredTexture>(n);
            if (t) ReadLayeredTexture(*t);
            return t;
        }
        return nullptr;
    }

    // Whether a constraint class is registered for exactly that sub-type.
    bool IsConstraintKind(const std::string& sub) const {
        const FbxClassId id = manager.FindFbxFileClass("Constraint", sub.c_str());
        return id.IsValid() && id.Is(FbxConstraint::ClassId) && id.GetFbxFileSubTypeName() &&
               sub == id.GetFbxFileSubTypeName();
    }

    // A file texture's name, its file names, absolute and relative, and the
    // media it shows; its properties and older fields come with its block.
    void ReadTexture(FbxFileTexture& texture) {
        if (io->FieldCount("TextureName")) texture.SetName(AfterClassPrefix(ReadString("TextureName")).c_str());
        texture.SetFileName(ReadString("FileName", "").c_str());
        texture.SetRelativeFileName(ReadString("RelativeFilename", "").c_str());
        // An image gone from its place is looked for by its relative name
        // beside the FBX file (a folder there is no image).
        if (!fbx6 && ExtractEmbedded()) {
            const std::string beside = FoundBeside(texture.GetFileName(), texture.GetRelativeFileName());
            std::error_code ec;
            if (beside != texture.GetFileName() && !std::filesystem::is_directory(beside, ec))
                texture.SetFileName(std::filesystem::path(beside).lexically_normal().string().c_str());
        }
        if (io->FieldCount("Media")) texture.SetMediaName(AfterClassPrefix(ReadString("Media")).c_str());
    }
    // The text after the first "::" (all of it without one).
    static std::string AfterClassPrefix(const std::string& name) {
        const size_t at = name.find("::");
        return at == std::string::npos ? name : name.substr(at + 2);
    }

    // The fields older files keep beside a texture's properties, which they
    // override: UV placement, alpha source and cropping.
    bool ReadTextureBody(FbxFileTexture& texture) {
        ReadGenericObject(texture);
        std::vector<double> v;
        if (ReadDoubles("ModelUVTranslation", v) && v.size() >= 2) texture.SetUVTranslation(FbxVector2(v[0], v[1]));
        if (ReadDoubles("ModelUVScaling", v) && v.size() >= 2) texture.SetUVScaling(FbxVector2(v[0], v[1]));
        if (io->FieldCount("Texture_Alpha_Source"))
            texture.SetAlphaSource(
                (FbxTexture::EAlphaSource)FbxTextureAlphaSourceOfName(ReadString("Texture_Alpha_Source").c_str()));
        std::vector<int> crop;
        if (ReadInts("Cropping", crop) && crop.size() >= 4) texture.SetCropping(crop[0], crop[1], crop[2], crop[3]);
        return true;
    }

    // A patch: types, grid, steps, closed and capped flags, and its points (missing ones
    // at the origin). Grids beyond a million points are refused.

    // A NURBS curve: order, form (compared without case; a curve without a
    // known one is of no form, whose knots count as an open curve's),
    // dimension, whether it is rational, points with their weights (4
    // values each, weights above 1e-5) and as many knots as they ask. Each
    // fault is said and refuses the curve (false); the points are read only
    // for a known form or none, the knots only while nothing failed.
    bool ReadNurbsCurve(FbxNurbsCurve& curve) {
        std::vector<std::string> faults;
        io->FieldReadI("NurbsCurveVersion", 0);
        // Orders beyond any curve's would overflow the knot count.
        const int order = io->FieldReadI("Order", 0);
        if (order < 1 || order > 64)
            faults.push_back("[NurbsCurve] Bad value (Order)");
        else
            curve.SetOrder(order);
        int type = FbxNurbsCurve::eNoForm;
        if (io->FieldCount("Form")) {
            const std::string form = ReadString("Form", "");
            if (strcasecmp(form.c_str(), "Periodic") == 0)
                type = FbxNurbsCurve::ePeriodic;
            else if (strcasecmp(form.c_str(), "Closed") == 0)
                type = FbxNurbsCurve::eClosed;
            else if (strcasecmp(form.c_str(), "Open") == 0)
                type = FbxNurbsCurve::eOpen;
            else
                faults.push_back("[NurbsCurve] Unknown Type");
        }
        curve.SetDimension(io->FieldReadI("Dimension", 3) == 2 ? FbxNurbsCurve::e2D : FbxNurbsCurve::e3D);
        curve.SetRational(io->FieldReadI("Rational", curve.GetRational() ? 1 : 0) != 0);
        if (faults.empty()) {
            std::vector<double> points;
            ReadDoubles("Points", points);
            if (points.size() % 4 != 0) {
                faults.push_back("[NurbsCurve] Bad number of elements in array (ControlPoints)");
            } else {
                curve.InitControlPoints((int)(points.size() / 4), (FbxNurbsCurve::EType)type);
                bool light = false;
                for (size_t i = 0; i < points.size() / 4; i++) {
                    const double* p = &points[i * 4];
                    light = light || !(p[3] > 1e-5);
                    curve.SetControlPointAt(FbxVector4(p[0], p[1], p[2], p[3]), (int)i);
                }
                if (light) faults.push_back("[NurbsCurve] Invalid ControlPoint Weight component value");
            }
        }
        if (faults.empty()) {
            std::vector<double> knots;
            ReadDoubles("KnotVector", knots);
            if ((int)knots.size() == curve.GetKnotCount() && curve.GetKnotVector())
                std::copy(knots.begin(), knots.end(), curve.GetKnotVector());
            else if (!knots.empty() || curve.GetKnotCount() > 0)
                faults.push_back("[NurbsCurve] Bad number of elements in array (KnotVector)");
        }
        if (faults.empty() && !SceneCheckRefuses(curve)) return true;
        for (const std::string& fault : faults) Note(fault);
        return false;
    }

    // A strict read hands each NURBS, NURBS surface, curve and patch it read
    // soundly to the scene check (skins, clusters and shapes too), whose
    // verdict is said in the status; an FBX 7 read that leaves one out for
    // it goes on.
    bool SceneCheckRefuses(FbxGeometry& geometry) {
        if (layout58_rules || !strict) return false;
        const int checks = FbxSceneChecker::eSkins | FbxSceneChecker::eSkinClusters | FbxSceneChecker::eShapes |
                           FbxSceneChecker::eSelectionNodes;
        if (fbx6) {
            FbxSceneChecker check(scene, status);
            return !check.ValidateGeometry(&geometry, checks);
        }
        FbxStatus verdict;
        FbxSceneChecker check(scene, &verdict);
        if (check.ValidateGeometry(&geometry, checks)) return false;
        // The check says its own findings; a refusal it gives no words for
        // still leaves the object out.
        if (!verdict.Error()) return true;
        check_code = verdict.GetCode() == FbxStatus::eInvalidFile ? FbxStatus::eFailure : verdict.GetCode();
        Note(verdict.GetErrorString(), check_code);
        return true;
    }
    // The code of the last refusal of the scene check of an FBX 7 read.
    FbxStatus::EStatusCode check_code = FbxStatus::eFailure;

    // A line: its points, and point indices whose complement (a negative
    // value) ends a piece of the line there.
    bool ReadLine(FbxLine& line) {
        std::vector<double> points;
        if (ReadDoubles("Points", points)) {
            if (points.size() % 3 != 0 && fbx6)
                return Check(false, "[Line] Bad number of elements in array (ControlPoints)");
            // A point list of no whole points leaves the line out; the read
            // goes on.
            if (points.size() % 3 != 0)
                return LeaveOutLine(line, FbxStatus::eFailure, "[Line] Bad number of elements in array (ControlPoints)",
                                    "its points are no whole triples");
            line.InitControlPoints((int)(points.size() / 3));
            for (size_t i = 0; i < points.size() / 3; i++)
                line.SetControlPointAt(FbxVector4(points[i * 3], points[i * 3 + 1], points[i * 3 + 2], 1.0), (int)i);
        }
        std::vector<int> indices;
        if (!ReadInts("PointsIndex", indices)) return true;
        line.SetIndexArraySize((int)indices.size());
        bool ok = true;
        for (size_t i = 0; i < indices.size(); i++) {
            const bool end = indices[i] < 0;
            const int point = end ? ~indices[i] : indices[i];
            if (point >= line.GetControlPointsCount()) {
                ok = false;
                continue;
            }
            line.SetPointIndexAt(point, (int)i, end);
        }
        if (ok || !strict || fbx6)
            return ok || Check(false, "[Line] Bad value in array (IndexArray) would cause an out of bounds access");
        // A strict read leaves the line out and goes on.
        return LeaveOutLine(line, FbxStatus::eIndexOutOfRange,
                            "[Line] Bad value in array (IndexArray) would cause an out of bounds access",
                            "a point index names no point");
    }

    // A line refused: the fault, then what became of the line (the last
    // said is the status's message once the read stands).
    bool LeaveOutLine(FbxLine& line, FbxStatus::EStatusCode code, const char* fault, const char* why) {
        ElementFault(code, fault);
        Note(std::string("Line '") + line.GetName() + "': " + why + ": the line is left out", code);
        return false;
    }

    // The take list: the current take, and (FBX 7) each take's spans and
    // comments for the animation stack of its name. The current take is the
    // one "Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name" names when a
    // stack has that name; an empty option is given the file's current take
    // (the first when the file names none).
    void ReadTakeList() {
        FbxAnimStack* current = scene->GetSrcObject<FbxAnimStack>(0);
        std::string current_name, first_name;
        bool found = false;
        if (io->FieldReadBegin("Takes")) {
            if (io->FieldReadBlockBegin()) {
                current_name = ReadString("Current", "");
                EachBlock("Take", [&](const std::string& name) {
                    if (first_name.empty()) first_name = name;
                    found = found || name == current_name;
                    if (fbx6 || name.empty()) return true;
                    // A take kept in a take file is described there.
                    const FbxTakeFileScope take_file(io);
                    // A take the caller listed goes to the scene as listed,
                    // and not at all when the caller left it out.
                    FbxTakeInfo* listed = take_list ? FbxFindListedTake(*take_list, name.c_str()) : nullptr;
                    for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++) {
                        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
                        if (name != stack->GetName()) continue;
                        FbxReadTakeSpans(*io, *stack);
                        if (!listed)
                            FbxRecordTakeInfo(*scene, *stack);
                        else if (listed->mSelect)
                            scene->SetTakeInfo(*listed);
                    }
                    return true;
                });
                for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++)
                    if (current_name == scene->GetSrcObject<FbxAnimStack>(i)->GetName())
                        current = scene->GetSrcObject<FbxAnimStack>(i);
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
        // A take the caller asks for wins; else the caller learns the file's.
        FbxIOSettings* options = Options();
        const std::string option = std::string(kImportOptions) + "Current_Take_Name";
        const std::string asked = options ? options->GetStringProp(option.c_str(), "") : std::string();
        for (int i = 0; !asked.empty() && i < scene->GetSrcObjectCount<FbxAnimStack>(); i++)
            if (asked == scene->GetSrcObject<FbxAnimStack>(i)->GetName())
                current = scene->GetSrcObject<FbxAnimStack>(i);
        if (options && asked.empty())
            options->SetStringProp(option.c_str(), found ? current_name.c_str() : first_name.c_str());
        if (current) scene->SetCurrentAnimationStack(current);
    }

    // The skin links older files keep in their geometry ("Link" fields): a
    // cluster each, in one skin made for them when the geometry has none;
    // the clusters find their link models by name once every model is read.
    // The geometry's "Link" blocks (skin links kept in place), unless the
    // settings leave links out.
    bool ReadLinks(FbxGeometry& geometry) { return !Flag("Link") || ReadGeometryLinks(geometry); }

    // The "Shape" blocks of a mesh (targets kept in place), unless the
    // settings leave shapes out. FBX 6 layouts apply the offsets at once.
    bool ReadGeometryShapes(FbxGeometry& mesh) {
        if (!Flag("Shape")) return true;
        // The FBX 5 layout 5.8 keeps the FBX 5 rules and unnamed channels.
        // Their faults are said once the read ends, which they do not stop.
        if (layout58_rules)
            return FbxReadFbx5Shapes(*io, *scene, mesh, Flag("LayerElementNormal"),
                                     [&](FbxStatus::EStatusCode code, const char* message) { Note(message, code); });
        const bool read = FbxReadLegacyShapes(
            *io, *scene, mesh, true,
            [&](FbxShape& shape, std::string& error) {
                if (!fbx6) return ReadLegacyShape(shape, mesh);
                // The FBX 6 reader reads its shapes itself.
                if (shape_reader) return shape_reader(shape, mesh);
                return FbxReadLegacyShape(*io, mesh, shape, error);
            },
            [&](const char* message) { return Check(false, message); });
        if (read && mesh.GetDeformerCount(FbxDeformer::eBlendShape) > 0) legacy_shaped.push_back(&mesh);
        return read;
    }

    // The weights, and their animation, of the shapes an FBX 7 file keeps in
    // place go back to their channels (FBX 6 models give theirs back as they
    // are read).
    void MoveLegacyShapeWeights() {
        if (!fbx6)
            for (FbxGeometry* mesh : legacy_shaped)
                for (FbxShape* shape : FbxLegacyShapesOf(*mesh))
                    if (FbxBlendShapeChannel* channel = shape->GetBlendShapeChannel())
                        FbxMoveLegacyShapeWeight(*scene, *mesh, *shape, *channel,
                                                 [&](FbxObject& gone) { RemoveObject(&gone); });
        legacy_shaped.clear();
    }

    // One "Shape" block of a mesh as stored: the points it moves (an index
    // outside the base's points becomes 0), their offsets (those past the
    // listed points are dropped) and, with normals read, the offsets of
    // their normals; the shape is made whole once the document is read.
    // Either fault is reported and the read goes on.
    bool ReadLegacyShape(FbxShape& shape, FbxGeometry& base) {
        ShapeDeltas d;
        if (ReadInts("Indexes", d.indices)) {
            const int points = base.GetControlPointsCount();
            bool outside = false;
            for (int& i : d.indices)
                if (i < 0 || i >= points) {
                    i = 0;
                    outside = true;
                }
            if (outside)
                status->SetCode(FbxStatus::eIndexOutOfRange,
                                "Bad value in array (Shape) would cause an out of bounds access");
        }
        const int n = (int)d.indices.size();
        for (int i : d.indices) shape.AddControlPointIndex(i);
        shape.InitControlPoints(n);
        FbxLayerElementNormal* normals = FbxShapeNormalElement(shape);
        normals->GetDirectArray().Resize(n);
        if (ReadDoubles("Vertices", d.deltas) && d.deltas.size() / 3 > (size_t)n)
            status->SetCode(FbxStatus::eInvalidParameter, "[Shape] Bad number of elements in array (Control Points)");
        d.deltas.resize((size_t)n * 3, 0.0);
        for (int k = 0; k < n; k++) {
            FbxVector4 p = shape.GetControlPointAt(k);
            for (int c = 0; c < 3; c++) p[c] = d.deltas[(size_t)k * 3 + (size_t)c];
            shape.SetControlPointAt(p, k);
        }
        std::vector<double> v;
        if (NormalsOption() && ReadDoubles("Normals", v)) {
            normals->SetMappingMode(FbxLayerElement::eByControlPoint);
            normals->SetReferenceMode(FbxLayerElement::eDirect);
            for (int k = 0; k < n && (size_t)k * 3 + 2 < v.size(); k++) {
                FbxVector4 item = normals->GetDirectArray().GetAt(k);
                for (int c = 0; c < 3; c++) item[c] = v[(size_t)k * 3 + (size_t)c];
                normals->GetDirectArray().SetAt(k, item);
            }
        }
        shape_deltas[&shape] = std::move(d);
        return true;
    }
    std::function<bool(FbxShape&, FbxGeometry&)> shape_reader;

    bool ReadGeometryLinks(FbxGeometry& geometry) {
        FbxSkin* skin = nullptr;
        const bool had_skin = geometry.GetDeformerCount(FbxDeformer::eSkin) > 0;
        return EachBlock("Link", [&](const std::string& value) {
            FbxCluster* cluster = FbxCluster::Create(scene, "");
            if (!ReadLinkCluster(*cluster, geometry.GetControlPointsCount())) {
                cluster->Destroy();
                return false;
            }
            if (!skin && !had_skin) {
                skin = FbxSkin::Create(scene, "");
                geometry.AddDeformer(skin);
            }
            if (skin) skin->AddCluster(cluster);
            linked_by_name.emplace_back(cluster, StripClassPrefix(value.c_str()));
            return true;
        });
    }

    void LinkClustersByName() {
        for (const auto& [cluster, name] : linked_by_name)
            if (!cluster->GetLink())
                if (FbxNode* node = scene->FindNodeByName(name.c_str())) cluster->SetLink(node);
        linked_by_name.clear();
    }

    // --- media clips -----------------------------------------------------

    // The bytes of a "Content" field: raw values of a binary file, base64
    // text of an ASCII one, in order. False when there is no such field.
    bool ReadContent(std::vector<uint8_t>& out, const char* field = "Content") {
        out.clear();
        if (!io->FieldReadBegin(field)) return false;
        FbxIOFieldInstance* inst = io->FieldGetCurrentInstance();
        std::string text;
        for (int k = 0; inst && k < inst->GetValueCount(); k++) {
            if (io->IsBinary()) {
                if (inst->GetValueType(k) != 'R') continue;
                int size = 0;
                bool complete = false;
                const uint8_t* p = inst->GetBlob(k, io->GetSwap(), size, complete);
                if (p && size > 0) out.insert(out.end(), p, p + size);
            } else if (const char* t = inst->GetString(k)) {
                text += t;
            }
        }
        io->FieldReadEnd();
        if (!text.empty()) {
            out.resize(text.size());
            const int n = FbxBase64Decode(text.c_str(), (int)text.size(), out.data(), (int)out.size());
            out.resize(n > 0 ? (size_t)n : 0);
        }
        return true;
    }

    // The caller's import options: those handed to the reader, else its
    // importer's.
    FbxIOSettings* Options() const { return settings ? settings : importer ? importer->GetIOSettings() : nullptr; }

    bool ExtractEmbedded() const { return !Options() || Options()->GetBoolProp(kExtractOption, true); }

    bool HasEmbeddedCallback() const { return io && io->HasEmbeddedFileCallback(); }

    // Embedded bytes offered to the caller's callback, when there is one:
    // whether they are still to be written into the media folder (always
    // without a callback), taken by the callback (now or earlier in the
    // read: nothing is written and the names stay), or dropped.
    enum class Offered { kWrite, kTaken, kDropped };
    Offered OfferEmbedded(const FbxClassId& owner, const std::string& name, const void* data, size_t size) {
        FbxEmbeddedFileCallback* callback = io ? io->GetEmbeddedFileCallback() : nullptr;
        if (!callback) return Offered::kWrite;
        if (handed_over.count(name)) return Offered::kTaken;
        switch (callback->OnEmbeddedFileRead(owner, name.c_str(), data, size)) {
        case FbxEmbeddedFileCallback::eHandled: handed_over.insert(name); return Offered::kTaken;
        case FbxEmbeddedFileCallback::eWriteFile: return Offered::kWrite;
        default: return Offered::kDropped;
        }
    }

    // The folder embedded files go to, the field layer's media folder: the
    // FBX file's name with ".fbm" for its extension, inside the extraction
    // folder the caller gave the reader, else the one the settings name,
    // else beside the file; empty for files read from memory.
    // When that folder cannot be made (its place is no writable folder),
    // the ".fbm" folder beside the file, else in the system's temporary
    // folder; failing all, the one beside the file.
    std::string MediaFolder() const {
        if (!io) return std::string();
        const std::string option = Options() ? Options()->GetStringProp(kExtractFolderOption, "") : std::string();
        io->SetEmbeddingExtractionFolder(extraction_folder.empty() ? option.c_str() : extraction_folder.c_str());
        const std::string first = io->GetMediaFolder().Buffer();
        if (first.empty()) return first;
        namespace fs = std::filesystem;
        const fs::path name = fs::path(first).filename();
        const fs::path beside = fs::path(io->GetFilename()).parent_path() / name;
        std::error_code ec;
        const fs::path temporary = fs::temp_directory_path(ec);
        std::vector<fs::path> candidates = {fs::path(first), beside};
        if (!temporary.empty()) candidates.push_back(temporary / name);
        for (const fs::path& candidate : candidates)
            if (CanHoldFolder(candidate)) return candidate.string();
        return beside.string();
    }

    // Whether the folder is there or its nearest existing ancestor is a
    // folder it may be made in.
    static bool CanHoldFolder(std::filesystem::path folder) {
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec)) return true;
        if (folder.is_relative()) folder = std::filesystem::absolute(folder, ec);
        for (std::filesystem::path at = folder.parent_path(); !at.empty(); at = at.parent_path()) {
            if (std::filesystem::exists(at, ec))
                return std::filesystem::is_directory(at, ec) && access(at.c_str(), W_OK | X_OK) == 0;
            if (at == at.parent_path()) break;
        }
        return false;
    }

    // A clip's embedded bytes are written into the media folder under the
    // clip's own file name (its last part only: a file cannot place them
    // anywhere else), and the clip names that file.
    void ExtractContent(FbxVideo& video, const std::vector<uint8_t>& bytes) {
        std::string relative;
        const std::string target = ExtractBytes(FbxVideo::ClassId, video.GetRelativeFileName().Buffer(),
                                                video.GetFileName().Buffer(), bytes, relative);
        if (target.empty()) return;
        video.SetFileName(target.c_str());
        video.SetRelativeFileName(relative.c_str());
    }

    // Writes embedded bytes into the media folder under the last part of
    // the relative name (else of the absolute one), unless the caller's
    // callback takes them; the path written and, in `relative`, its name
    // from the FBX file's folder; empty when nothing was written.
    std::string ExtractBytes(const FbxClassId& owner, const std::string& relative_name, const std::string& file_name,
                             const std::vector<uint8_t>& bytes, std::string& relative) {
        if (OfferEmbedded(owner, file_name.empty() ? relative_name : file_name, bytes.data(), bytes.size()) !=
            Offered::kWrite)
            return std::string();
        const std::string folder = MediaFolder();
        std::string base = std::filesystem::path(relative_name).filename().string();
        if (base.empty()) base = std::filesystem::path(file_name).filename().string();
        if (folder.empty() || base.empty() || base == "." || base == "..") return std::string();
        std::error_code ec;
        const std::filesystem::path target = FreeTarget(folder, base);
        std::filesystem::create_directories(target.parent_path(), ec);
        if (!std::filesystem::is_directory(target.parent_path(), ec)) {
            Note("Unable to create directory '" + target.parent_path().string() + "'");
            return std::string();
        }
        if (std::FILE* f = std::fopen(target.string().c_str(), "wb")) {
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            const bool closed = std::fclose(f) == 0;
            if (written && closed) {
                written_targets.insert(target.string());
                relative = (std::filesystem::path(folder).filename() /
                            target.lexically_relative(std::filesystem::path(folder)))
                               .string();
                return target.string();
            }
            std::filesystem::remove(target, ec);
        }
        return std::string();
    }

    // Where an embedded file goes in the media folder: at its name, or,
    // when another embedded file of the read went there, at its name in the
    // first numbered sub-folder ("1", "2", ...) that none took.
    std::filesystem::path FreeTarget(const std::string& folder, const std::filesystem::path& name) const {
        std::filesystem::path target = std::filesystem::path(folder) / name;
        for (int n = 1; written_targets.count(target.string()); n++)
            target = std::filesystem::path(folder) / std::to_string(n) / name;
        return target;
    }

    // The file of a relative name beside the FBX file, when the absolute
    // name is gone and that one is there; else the absolute name (always
    // when the caller's callback is told of embedded files).
    std::string FoundBeside(const std::string& file_name, const std::string& relative_name) const {
        std::error_code ec;
        if (path.empty() || HasEmbeddedCallback() || relative_name.empty() || std::filesystem::exists(file_name, ec))
            return file_name;
        const std::string beside = io->GetFullFilePath(relative_name.c_str());
        return std::filesystem::exists(beside, ec) ? beside : file_name;
    }

    // Where an embedded file of that name goes: inside the media folder, at
    // its relative place when that stays inside, else under its last part;
    // empty for a name of no file.
    static std::string EmbeddedTarget(const std::string& folder, std::string name) {
        for (char& c : name)
            if (c == '\\') c = '/';
        std::filesystem::path relative = std::filesystem::path(name).relative_path();
        // A drive letter ("C:") is no place inside the folder either.
        if (const std::string first = relative.begin() != relative.end() ? relative.begin()->string() : std::string();
            first.find(':') != std::string::npos)
            relative = relative.lexically_relative(first);
        relative = relative.lexically_normal();
        const std::string text = relative.string();
        if (text.empty() || text == "." || text.rfind("..", 0) == 0) relative = relative.filename();
        const std::string base = relative.filename().string();
        if (base.empty() || base == "." || base == "..") return std::string();
        return (std::filesystem::path(folder) / relative).string();
    }

    // "Embedding": the files a file carries ("File": "Filename", "Content"
    // as binary data, "Consumers"), written into the media folder (or handed
    // to the caller's callback); the properties that consume one are
    // pointed at the file written. Nothing is extracted from a file read
    // from memory (without a callback) or with extraction off.
    bool ReadEmbedding() {
        const std::string folder = MediaFolder();
        if ((folder.empty() && !HasEmbeddedCallback()) || !ExtractEmbedded() || !io->FieldReadBegin("Embedding"))
            return true;
        if (io->FieldReadBlockBegin()) {
            bool made = false;
            const int n = io->FieldGetInstanceCount("File");
            for (int i = 0; i < n && !status->Error() && io->FieldReadBegin("File"); i++) {
                if (io->FieldReadBlockBegin()) {
                    ReadEmbeddedFile(folder, made);
                    io->FieldReadBlockEnd();
                }
                io->FieldReadEnd();
            }
            io->FieldReadBlockEnd();
        }
        io->FieldReadEnd();
        return !status->Error();
    }

    // The media folder, made once (`made`) before the first file written
    // into it; false, with the status set, when it cannot be.
    bool MakeMediaFolder(const std::string& folder, bool& made) {
        std::error_code ec;
        if (!made &&
            !(made = std::filesystem::create_directories(folder, ec) || std::filesystem::is_directory(folder, ec)))
            status->SetCode(FbxStatus::eFailure, "Unable to create .fbm folder to extract embedded files");
        return made;
    }

    void ReadEmbeddedFile(const std::string& folder, bool& made) {
        const std::string name = ReadString("Filename", "");
        std::string target = folder.empty() ? std::string() : EmbeddedTarget(folder, name);
        if (!target.empty())
            target = FreeTarget(folder, std::filesystem::path(target).lexically_relative(folder)).string();
        if (name.empty() || (target.empty() && !HasEmbeddedCallback())) return;
        bool written = false;
        if (io->FieldReadBegin("Content")) {
            if (!HasEmbeddedCallback()) {
                // Decoded straight into the file.
                if (MakeMediaFolder(folder, made)) written = ExtractToFile(target, nullptr);
            } else {
                FbxBinaryMemorySink bytes;
                const FbxBlob& blob = bytes.GetBlob();
                if (ReadBinaryData(bytes) &&
                    OfferEmbedded(FbxObject::ClassId, name, blob.Access(), blob.Size()) == Offered::kWrite &&
                    !target.empty() && MakeMediaFolder(folder, made))
                    written = ExtractToFile(target, &blob);
            }
            io->FieldReadEnd();
        }
        if (written) {
            written_targets.insert(target);
            ReadConsumers(target);
        }
    }

    // Writes the content of the open field (or the bytes given, already
    // decoded) to the target through a file sink; a file not written whole
    // is deleted, the status set.
    bool ExtractToFile(const std::string& target, const FbxBlob* bytes) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
        FbxBinaryFileSink sink(target.c_str());
        bool written = bytes
                           ? sink.Reserve((int64_t)bytes->Size()) && sink.Write(bytes->Access(), (int64_t)bytes->Size())
                           : ReadBinaryData(sink);
        written = sink.Close() && written;
        if (written) return true;
        std::filesystem::remove(target, ec);
        if (!status->Error())
            status->SetCode(FbxStatus::eFailure, "Error decoding binary data chunk. Cannot write data.");
        return false;
    }

    // The properties naming an embedded file ("Consumers": object id,
    // property and the entry of its file list) are pointed at the file
    // extracted.
    void ReadConsumers(const std::string& new_path) {
        if (!io->FieldReadBegin("Consumers")) return;
        if (io->FieldReadBlockBegin()) {
            const int n = io->FieldGetInstanceCount("Consumer");
            for (int i = 0; i < n && io->FieldReadBegin("Consumer"); i++) {
                const int64_t id = io->FieldReadLL();
                const std::string property = io->FieldReadC();
                const int index = io->FieldReadI();
                io->FieldReadEnd();
                PointAtFile(Find(id), property, index, new_path);
            }
            io->FieldReadBlockEnd();
        }
        io->FieldReadEnd();
    }

    // Entry `index` of the "|"-separated file list a property holds becomes
    // the path.
    static void PointAtFile(FbxObject* object, const std::string& name, int index, const std::string& path) {
        if (!object || index < 0) return;
        FbxProperty p = object->FindProperty(name.c_str());
        if (!p.IsValid()) p = object->FindPropertyHierarchical(name.c_str());
        if (!p.IsValid()) return;
        FbxString value;
        if (!p.Get(&value, eFbxString)) return;
        FbxString result = ReplaceFileReference(value, index, FbxString(path.c_str()));
        if (result != value) p.Set(&result, eFbxString, false);
    }

    // A stereo rig's embedded precomputed file, extracted into the media
    // folder, which its file names then name.
    void ReadStereoPrecompContent(FbxCameraStereo& stereo) {
        const std::string file = stereo.PrecompFileName.Get().Buffer();
        const std::string relative = stereo.RelativePrecompFileName.Get().Buffer();
        if (!ExtractEmbedded() || file.empty() || relative.empty() ||
            io->FieldGetInstanceCount("PrecompFileContent") == 0)
            return;
        std::vector<uint8_t> bytes;
        if (!ReadContent(bytes, "PrecompFileContent") || bytes.empty()) return;
        std::string extracted_relative;
        const std::string target = ExtractBytes(FbxCameraStereo::ClassId, relative, file, bytes, extracted_relative);
        if (target.empty()) return;
        stereo.PrecompFileName.Set(FbxString(target.c_str()));
        stereo.RelativePrecompFileName.Set(FbxString(extracted_relative.c_str()));
    }

    // An audio clip's embedded sound: kept with the clip and, read from a
    // path, extracted into the media folder, which the clip then names.
    bool ReadAudioContent(FbxAudio& audio) {
        const std::string file = audio.GetFileName().Buffer(), relative = audio.GetRelativeFileName().Buffer();
        audio.SetOriginalFormat(true);
        audio.SetOriginalFilename(file.c_str());
        std::vector<uint8_t> bytes;
        bool extracted = false;
        if (ReadContent(bytes) && !bytes.empty()) {
            std::string extracted_relative;
            const std::string target = ExtractEmbedded()
                                           ? ExtractBytes(FbxAudio::ClassId, relative, file, bytes, extracted_relative)
                                           : std::string();
            if (!target.empty()) {
                audio.SetFileName(target.c_str());
                audio.SetRelativeFileName(extracted_relative.c_str());
                extracted = true;
            }
            audio.SetContent(std::move(bytes));
        }
        if (!extracted) audio.SetFileName(FoundBeside(file, relative).c_str());
        return true;
    }

    // A "Video" record: its file names and mipmap flag, the bytes it embeds
    // (kept with the clip, and extracted next to the FBX file when it was
    // read from a path), and, when its file is gone, the file of its
    // relative name beside the FBX file.
    bool ReadVideo(FbxVideo& video) {
        video.SetUseMipMap(io->FieldReadI("UseMipMap", 0) != 0);
        // FBX 6 clips of version 101 and later say what they were made from;
        // an FBX 7 clip is its own original, of the file it names.
        if (fbx6 && io->FieldReadI("Version", 0) > 100) {
            video.SetOriginalFormat(io->FieldReadI("OriginalFormat", 0) != 0);
            video.SetOriginalFilename(ReadString("OriginalFilename", "").c_str());
        }
        // The file is the one the property block names; the "Filename"
        // field is read past.
        const std::string from_property = video.Path.Get().Buffer();
        (void)ReadString("Filename", "");
        video.SetFileName(from_property.c_str());
        if (!fbx6) {
            video.SetOriginalFormat(true);
            video.SetOriginalFilename(video.GetFileName().Buffer());
        }
        video.SetRelativeFileName(ReadString("RelativeFilename", "").c_str());
        std::vector<uint8_t> bytes;
        bool extracted = false;
        const bool content = ReadContent(bytes);
        const std::string before = video.GetFileName().Buffer();
        if (content && !bytes.empty()) {
            if (ExtractEmbedded()) ExtractContent(video, bytes);
            extracted = before != video.GetFileName().Buffer();
            if (extracted)
                extracted_files[before] = {video.GetFileName().Buffer(), video.GetRelativeFileName().Buffer()};
            video.SetContent(std::move(bytes));
        } else if (auto earlier = extracted_files.find(before); content && earlier != extracted_files.end()) {
            // A file is embedded once: the clips after the first name it
            // with an empty field.
            video.SetFileName(earlier->second.first.c_str());
            video.SetRelativeFileName(earlier->second.second.c_str());
            extracted = true;
        }
        if (!extracted)
            video.SetFileName(FoundBeside(video.GetFileName().Buffer(), video.GetRelativeFileName().Buffer()).c_str());
        return true;
    }

    // A texture whose file is gone shows its clip's file when that exists
    // (an extracted embedded file, or one found beside the FBX file).
    void PointTexturesAtTheirClips() {
        for (int i = 0; i < scene->GetSrcObjectCount<FbxFileTexture>(); i++) {
            FbxFileTexture* texture = scene->GetSrcObject<FbxFileTexture>(i);
            FbxVideo* video = texture->GetSrcObject<FbxVideo>(0);
            std::error_code ec;
            if (!video || video->GetFileName().IsEmpty() || std::filesystem::exists(texture->GetFileName(), ec))
                continue;
            if (!std::filesystem::exists(video->GetFileName().Buffer(), ec)) continue;
            texture->SetFileName(video->GetFileName());
            texture->SetRelativeFileName(video->GetRelativeFileName());
        }
    }

    // The rest of an object's block after its creation.
    bool ReadObjectBody(FbxObject* object, const std::string& kind) {
        if (FbxMesh* mesh = FbxCast<FbxMesh>(object)) {
            // Older FBX 7 files may still keep skin links and blend-shape
            // targets in place.
            if (!ReadMesh(*mesh) || !ReadLinks(*mesh) || !ReadGeometryShapes(*mesh)) return false;
        } else if (FbxShape* shape = FbxCast<FbxShape>(object)) {
            if (!ReadShape(*shape)) return false;
        } else if (FbxSurfaceLambert* lambert = FbxCast<FbxSurfaceLambert>(object)) {
            const int version = io->FieldReadI("Version", 100);
            ReadGenericObject(*lambert);
            // Older files keep their colours in the older properties; newer
            // ones keep those as they are (a writer sets them again).
            if (version < 102) ConvertOlderMaterialProperties(*lambert);
            // A 5.8 file's record has the last word on the shading model,
            // kept in lower case.
            if (auto model = layout58_shading_models.find(lambert); model != layout58_shading_models.end())
                lambert->ShadingModel.Set(FbxString(model->second.c_str()));
            return true;
        } else if (FbxSubDiv* subdiv = FbxCast<FbxSubDiv>(object)) {
            return ReadSubdiv(*subdiv);
        } else if (FbxTrimNurbsSurface* trim = FbxCast<FbxTrimNurbsSurface>(object)) {
            return ReadTrimNurbsSurface(*trim);
        } else if (FbxBoundary* boundary = FbxCast<FbxBoundary>(object)) {
            return ReadBoundary(*boundary);
        } else if (FbxGeometryWeightedMap* map = FbxCast<FbxGeometryWeightedMap>(object)) {
            return ReadGeometryWeightedMap(*map);
        } else if (FbxCache* cache = FbxCast<FbxCache>(object)) {
            return ReadCache(*cache);
        } else if (object->Is<FbxVertexCacheDeformer>()) {
            return ReadVersionedObject(*object);
        } else if (object->Is<FbxImplementation>()) {
            return ReadVersionedObjectAnswering(*object);
        } else if (FbxBindingTableBase* table = FbxCast<FbxBindingTableBase>(object)) {
            return ReadBindingEntries(*table);
        } else if (FbxLine* line = FbxCast<FbxLine>(object)) {
            if (!ReadLine(*line)) return false;
            // The layers that FBX 7 writers give lines and curves come back
            // with them.
            if (!fbx6) ReadLayers(*line);
        } else if (FbxNurbsCurve* curve = FbxCast<FbxNurbsCurve>(object)) {
            if (!ReadNurbsCurve(*curve)) return false;
            if (!fbx6) ReadLayers(*curve);
        } else if (FbxPatch* patch = FbxCast<FbxPatch>(object)) {
            if (!ReadPatchFields(*patch)) return false;
        } else if (FbxCluster* cluster = FbxCast<FbxCluster>(object)) {
            if (!ReadCluster(*cluster)) return false;
        } else if (FbxBlendShapeChannel* channel = FbxCast<FbxBlendShapeChannel>(object)) {
            if (!ReadBlendShapeChannel(*channel)) return false;
        } else if (FbxPose* pose = FbxCast<FbxPose>(object)) {
            ReadPose(*pose);
        } else if (FbxVideo* video = FbxCast<FbxVideo>(object)) {
            ReadObjectProperties(object);
            // An instance of another clip plays that clip's file.
            if (!fbx6 && FbxCast<FbxVideo>(video->GetReferenceTo())) return true;
            return ReadVideo(*video);
        } else if (FbxIsRigRecordClass(object)) {
            ReadObjectProperties(object);
            bool read = true;
            if (FbxCharacter* character = FbxCast<FbxCharacter>(object))
                read = ReadCharacter(*character);
            else if (FbxConstraint* constraint = FbxCast<FbxConstraint>(object))
                read = ReadConstraint(*constraint);
            else if (FbxCharacterPose* pose = FbxCast<FbxCharacterPose>(object))
                read = ReadCharacterPose(*pose);
            // A character pose without its pose scene is left out.
            if (!read) {
                RemoveObject(object);
                object->Destroy();
            }
            return true;
        } else if (FbxAudio* audio = FbxCast<FbxAudio>(object)) {
            return ReadMediaClipContent(*audio);
        } else if (FbxThumbnail* thumbnail = FbxCast<FbxThumbnail>(object)) {
            return ReadThumbnail(*thumbnail);
        } else if (FbxSelectionNode* selection = FbxCast<FbxSelectionNode>(object)) {
            return ReadSelectionNode(*selection);
        } else if (FbxCameraStereo* stereo = FbxCast<FbxCameraStereo>(object)) {
            ReadVersionOnly(*stereo);
            ReadObjectProperties(object);
            ReadStereoPrecompContent(*stereo);
            return true;
        } else if (FbxContainer* container = FbxCast<FbxContainer>(object)) {
            return ReadContainerContent(*container);
        } else if (FbxCamera* camera = FbxCast<FbxCamera>(object)) {
            ReadCameraLegacy(*camera);
        } else if (FbxCameraSwitcher* switcher = FbxCast<FbxCameraSwitcher>(object)) {
            ReadCameraSwitcherNames(*switcher);
        } else if (FbxNull* null = FbxCast<FbxNull>(object)) {
            return ReadNull(*null);
        } else if (FbxSkeleton* skeleton = FbxCast<FbxSkeleton>(object)) {
            // Older records keep a skeleton's size, length and colour in
            // fields of their own, read before its properties.
            if (!fbx6) FbxReadSkeletonLegacyFields(*io, *skeleton);
            return ReadGenericObject(*skeleton);
        } else if (FbxSelectionSet* set = FbxCast<FbxSelectionSet>(object)) {
            return ReadSelectionSet(*set);
        } else if (FbxFileTexture* texture = FbxCast<FbxFileTexture>(object)) {
            return ReadTextureBody(*texture);
        } else if (FbxAnimCurve* curve = FbxCast<FbxAnimCurve>(object)) {
            return ReadAnimationCurve(*curve);
        }
        (void)kind;
        return ReadGenericObject(*object);
    }

    // A character's definition: its links, groups and rotation spaces (the
    // version of FBX 7 records first).
    bool ReadCharacter(FbxCharacter& character) {
        FbxReadCharacterDefinition(
            *io, character, io->GetFileVersionNumber() >= 7000, [&](int id) { ReadCharacterLink(character, id); },
            [&](int group) { ReadCharacterLinkGroup(character, group); });
        return true;
    }
    // A group block's links, by name or in the group's order.
    void ReadCharacterLinkGroup(FbxCharacter& character, int group) {
        FbxReadCharacterLinkGroup(*io, character, group, [&](int id) { ReadCharacterLink(character, id); });
    }
    // One link's offsets and rotation space (nothing for a node id the
    // character has no link for).
    void ReadCharacterLink(FbxCharacter& character, int id) {
        if (FbxCharacterLink* link = FbxReadCharacterLinkOffsets(*io, character, id)) ReadCharacterRotationSpace(*link);
    }
    void ReadCharacterRotationSpace(FbxCharacterLink& link) { FbxReadCharacterRotationSpace(*io, link); }
    // A constraint's offsets of its sources.
    bool ReadConstraint(FbxConstraint& constraint) {
        FbxReadConstraintOffsets(*io, constraint);
        return true;
    }
    // A character pose's scene, embedded in the record; false without one.
    bool ReadCharacterPose(FbxCharacterPose& pose) {
        return FbxReadCharacterPoseScene(*io, pose, io->GetFileVersionNumber(), Options());
    }

    // What every object has: its properties; a model's display fields come
    // first and its pivots follow its properties. Models older than version
    // 232 get the inherit-type fix-up.
    bool ReadGenericObject(FbxObject& object) {
        FbxNode* node = FbxCast<FbxNode>(&object);
        if (node) node->mCorrectInheritType = io->FieldReadI("Version", 100) < 232;
        if (node) ReadNodeDisplay(*node);
        ReadObjectProperties(&object);
        if (node) node->UpdatePivotsFromProperties();
        return true;
    }

    // A null's size and look are properties; older records give its size
    // in a "Properties" block first.
    bool ReadNull(FbxNull& null) {
        if (!fbx6) FbxReadNullLegacyFields(*io, null);
        return ReadGenericObject(null);
    }

    // A selection set's properties; its nodes and objects come with the
    // connections.
    bool ReadSelectionSet(FbxSelectionSet& set) { return ReadGenericObject(set); }

    // A blend-shape channel's full weights (one per target shape, kept until
    // its shapes are connected) and its deform percent.
    bool ReadBlendShapeChannel(FbxBlendShapeChannel& channel) {
        std::vector<double> weights;
        ReadDoubles("FullWeights", weights);
        full_weights[&channel] = weights;
        if (io->FieldReadBegin("DeformPercent")) {
            channel.DeformPercent.Set(io->FieldReadD());
            io->FieldReadEnd();
        }
        return true;
    }

    // A sound clip's properties, then its file names and embedded content.
    bool ReadMediaClipContent(FbxAudio& audio) {
        ReadObjectProperties(&audio);
        // An instance of another clip plays that clip's file.
        if (FbxCast<FbxAudio>(audio.GetReferenceTo())) return true;
        return ReadAudioContent(audio);
    }

    // The image first: its byte size is that of the custom size as the new
    // thumbnail has it.
    bool ReadThumbnail(FbxThumbnail& thumbnail) {
        FbxReadThumbnailObjectContent(*io, thumbnail);
        ReadObjectProperties(&thumbnail);
        return true;
    }

    bool ReadSelectionNode(FbxSelectionNode& selection) {
        ReadObjectProperties(&selection);
        FbxReadSelectionNodeContent(*io, selection);
        return true;
    }

    // A container's properties and, when embedded files are extracted, its
    // template file; one that cannot be written leaves the container as the
    // file has it.
    bool ReadContainerContent(FbxContainer& container) {
        ReadObjectProperties(&container);
        if (!ExtractEmbedded()) return true;
        // The caller's embedded-file callback is offered each template file
        // before it is written (also when there is no media folder).
        auto offer = [&](const std::string& target, const std::vector<uint8_t>& bytes) {
            return OfferEmbedded(FbxContainer::ClassId, target, bytes.data(), bytes.size()) == Offered::kWrite;
        };
        FbxReadContainerContent(
            container, MediaFolder(), fbx6, [&](std::vector<uint8_t>& bytes) { return ReadContent(bytes); },
            HasEmbeddedCallback() ? std::function<bool(const std::string&, const std::vector<uint8_t>&)>(offer)
                                  : nullptr);
        return true;
    }

    // A stereo camera's version; its properties and precomp file follow.
    void ReadVersionOnly(FbxObject&) { io->FieldReadI("Version", 0); }

    // The view fields older files keep beside a camera's properties, which
    // are read after them and say more. The view is left as it is where the
    // record lacks it; the flags, the audio colour and the zoom take their
    // standard values then (shown on moving, no audio, green, 1).
    void ReadCameraLegacy(FbxCamera& camera) {
        io->FieldReadI("Version", 0);
        auto set = [&](const char* property, auto value) {
            FbxProperty p = camera.FindProperty(property);
            if (p.IsValid()) p.Set(value);
        };
        for (auto [field, property] : {std::pair{"Position", "Position"}, std::pair{"Up", "UpVector"},
                                       std::pair{"LookAt", "InterestPosition"}}) {
            std::vector<double> v;
            if (ReadDoubles(field, v) && v.size() >= 3) set(property, FbxDouble3(v[0], v[1], v[2]));
        }
        set("ShowInfoOnMoving", io->FieldReadI("ShowInfoOnMoving", 1) != 0);
        set("ShowAudio", io->FieldReadI("ShowAudio", 0) != 0);
        std::vector<double> audio;
        const bool colour = ReadDoubles("AudioColor", audio) && audio.size() >= 3;
        set("AudioColor", colour ? FbxDouble3(audio[0], audio[1], audio[2]) : FbxDouble3(0, 1, 0));
        set("OrthoZoom", io->FieldReadD("CameraOrthoZoom", 1.0));
    }

    // Which camera a switcher shows and the names of those it picks from
    // (without their class prefix).
    void ReadCameraSwitcherNames(FbxCameraSwitcher& switcher) {
        switcher.SetDefaultCameraIndex(io->FieldReadI("CameraId", 0));
        switcher.ClearCameraNames();
        if (!io->FieldReadBegin("CameraIndexName")) return;
        for (int k = 0; k < io->FieldReadGetCount(); k++)
            switcher.AddCameraName(StripClassPrefix(io->FieldReadC()).c_str());
        io->FieldReadEnd();
    }

    // A marker's look, size, colour and IK values from the fields of older
    // files; its properties, read after, say more.
    std::function<void(FbxMarker&)> marker_reader;
    void ReadMarker(FbxMarker& marker) {
        if (marker_reader)
            marker_reader(marker);
        else
            FbxReadMarkerFields(*io, marker, true);
    }

    // How a model is shown: its shading letter, culling and target
    // rotations.
    void ReadNodeDisplay(FbxNode& node) {
        ReadNodeShading(node);
        ReadNodeCulling(node);
        ReadNodeTargetRotations(node);
    }

    void ReadNodeShading(FbxNode& node) { FbxReadModelShading(*io, node); }
    void ReadNodeCulling(FbxNode& node) { FbxReadModelCulling(*io, node); }

    void ReadNodeTargetRotations(FbxNode& node) {
        for (const char* field : {"PostTargetRotation", "UpTargetRotation"}) {
            std::vector<double> v;
            FbxVector4 rotation(0, 0, 0, 0);
            if (ReadDoubles(field, v) && v.size() >= 3) rotation = FbxVector4(v[0], v[1], v[2], 0);
            if (field[0] == 'P')
                node.SetPostTargetRotation(rotation);
            else
                node.SetUpTargetRotation(rotation);
        }
    }

    // A sub-division: its level count, current level and smoothness, and its
    // properties. Its level meshes are the node's other attributes.
    bool ReadSubdiv(FbxSubDiv& subdiv) {
        ReadObjectProperties(&subdiv);
        return FbxReadSubdivFields(*io, subdiv) || Check(false, "[Subdiv] Bad value (LevelCount)");
    }

    // A trimmed surface: its properties, flip flag and layers. A record
    // without "FlipNormals" holds none: it is left out of the scene.
    bool ReadTrimNurbsSurface(FbxTrimNurbsSurface& surface) {
        ReadObjectProperties(&surface);
        if (!FbxReadTrimNurbsSurfaceFields(*io, surface)) {
            RemoveObject(&surface);
            surface.Destroy();
            return true;
        }
        return ReadLayers(surface);
    }

    // A trim boundary: its version and properties; its curves are connected
    // to it.
    bool ReadBoundary(FbxBoundary& boundary) {
        io->FieldReadI("BoundaryVersion", 0);
        ReadObjectProperties(&boundary);
        return true;
    }

    bool ReadGeometryWeightedMap(FbxGeometryWeightedMap& map) {
        std::string error;
        if (FbxReadGeometryWeightedMapContent(*io, map, error)) return true;
        RemoveObject(&map);
        map.Destroy();
        return Check(false, error.c_str());
    }

    // Caches and vertex-cache deformers: a version and their properties.
    bool ReadVersionedObject(FbxObject& object) {
        io->FieldReadI("Version", 100);
        ReadObjectProperties(&object);
        return true;
    }

    // A binding table's or operator's version, properties and entries: each
    // "Entry" names a source, its type, a destination and its type.
    bool ReadBindingEntries(FbxBindingTableBase& table) {
        ReadVersionedObject(table);
        const int n = io->FieldGetInstanceCount("Entry");
        for (int i = 0; i < n && io->FieldReadBegin("Entry"); i++) {
            const std::string source = io->FieldReadC(), source_type = io->FieldReadC();
            const std::string destination = io->FieldReadC(), destination_type = io->FieldReadC();
            io->FieldReadEnd();
            FbxBindingTableEntry& entry = table.AddNewEntry();
            entry.SetSource(source.c_str());
            entry.SetEntryType(source_type.c_str(), true);
            entry.SetDestination(destination.c_str());
            entry.SetEntryType(destination_type.c_str(), false);
        }
        if (FbxBindingTable* described = FbxCast<FbxBindingTable>(&table); described && fbx6 && ExtractEmbedded())
            ReadBindingTableFiles(*described);
        return true;
    }

    // The files an FBX 6 binding table embeds ("File": "Filename",
    // "RelativeFilename", "Content"): each one extracted (or taken by the
    // caller's callback) is listed in the table's description addresses,
    // which then name those files alone.
    void ReadBindingTableFiles(FbxBindingTable& table) {
        std::string absolute_list, relative_list;
        bool any = false;
        const int n = io->FieldGetInstanceCount("File");
        for (int i = 0; i < n && io->FieldReadBegin("File"); i++) {
            if (io->FieldReadBlockBegin()) {
                std::string file = ReadString("Filename", ""), relative = ReadString("RelativeFilename", "");
                std::vector<uint8_t> bytes;
                if (ReadContent(bytes) && !bytes.empty()) {
                    std::string extracted_relative;
                    const std::string target =
                        ExtractBytes(FbxBindingTable::ClassId, relative, file, bytes, extracted_relative);
                    const bool taken = target.empty() && handed_over.count(file.empty() ? relative : file);
                    if (!target.empty()) {
                        file = target;
                        relative = extracted_relative;
                    }
                    if (!target.empty() || taken) {
                        absolute_list += (any ? "|" : "") + file;
                        relative_list += (any ? "|" : "") + relative;
                        any = true;
                    }
                }
                io->FieldReadBlockEnd();
            }
            io->FieldReadEnd();
        }
        if (!any) return;
        table.DescAbsoluteURL.Set(FbxString(absolute_list.c_str()));
        table.DescRelativeURL.Set(FbxString(relative_list.c_str()));
    }

    // Implementations: a version and their properties, the read's answer.
    bool ReadVersionedObjectAnswering(FbxObject& object) { return ReadVersionedObject(object); }

    // A point cache: its version and properties; a cache file that is not
    // where the file names it but beside the file read, under its relative
    // name, is taken from there.
    bool ReadCache(FbxCache& cache) {
        ReadVersionedObject(cache);
        FbxString relative, absolute;
        cache.GetCacheFileName(relative, absolute);
        std::error_code ec;
        if (relative.IsEmpty() || (!absolute.IsEmpty() && std::filesystem::exists(absolute.Buffer(), ec))) return true;
        std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (folder.empty()) folder = std::filesystem::current_path(ec);
        folder = std::filesystem::absolute(folder, ec);
        const std::filesystem::path beside = (folder / relative.Buffer()).lexically_normal();
        if (std::filesystem::exists(beside, ec)) cache.SetCacheFileName(relative.Buffer(), beside.string().c_str());
        return true;
    }

    // After the connections: trimmed surfaces find their regions, and
    // sub-divisions their level meshes among their node's attributes.
    void RebuildTrimSurfaceRegions() { FbxRebuildTrimSurfaceRegions(*scene); }
    void FixSubDivisions() { FbxAssignSubdivisionMeshes(*scene); }

    // Drops an object from the id map before it is destroyed (an object not
    // in it changes nothing).
    void RemoveObject(const FbxObject* object) {
        for (auto it = objects.begin(); it != objects.end();)
            it = it->second == object ? objects.erase(it) : std::next(it);
    }

    // A NURBS or NURBS surface record of an FBX 7 file: its grid as FBX 6
    // models hold it, its properties, layers and skin links.
    // A patch's grid, then its layers, skin links and blend-shape targets
    // kept in place.
    bool ReadPatchFields(FbxPatch& patch) {
        if (!ReadPatch(patch) || !ReadLayers(patch) || !ReadLinks(patch) || !ReadGeometryShapes(patch)) return false;
        return !SceneCheckRefuses(patch);
    }
    bool ReadNurbs(int64_t id, const std::string& name) { return ReadNurbsGrid(id, name, false); }
    bool ReadNurbsSurface(int64_t id, const std::string& name) { return ReadNurbsGrid(id, name, true); }
    bool ReadNurbsGrid(int64_t id, const std::string& name, bool surface) {
        // A record without a grid (a NURBS of no control points) holds nothing.
        if (io->FieldGetInstanceCount("Dimensions") == 0) return true;
        FbxGeometry* geometry = ReadNurbsGeometry(name, surface, true);
        if (geometry) RegisterObjectId(id, geometry);
        return true;
    }
    // The grid, then (with `properties`) its properties, its layers and its
    // skin links. A grid whose counts, forms, weights or knots do not hold
    // together is left out, each fault said, and the read goes on: null.
    FbxGeometry* ReadNurbsGeometry(const std::string& name, bool surface, bool properties) {
        std::vector<std::pair<FbxStatus::EStatusCode, std::string>> faults;
        const FbxNurbsRules rules = layout58_rules ? FbxNurbsRules::Fbx5
                                    : fbx6         ? FbxNurbsRules::Fbx6
                                                   : FbxNurbsRules::Fbx7;
        FbxGeometry* geometry = FbxReadNurbsFields(*io, *scene, name.c_str(), surface, rules, faults);
        if (properties) ReadObjectProperties(geometry);
        ReadLayers(*geometry);
        ReadLinks(*geometry);
        ReadGeometryShapes(*geometry);
        // A 5.8 file's grid is the model's as read, its faults said.
        if (layout58_rules) {
            for (const auto& [code, message] : faults) Note(message, code);
            return geometry;
        }
        // The field that says whether the curves are rational follows from
        // the weights read.
        if (faults.empty() && !SceneCheckRefuses(*geometry)) return geometry;
        if (faults.empty() && fbx6) faults.emplace_back(status->GetCode(), status->GetErrorString());
        for (const auto& [code, message] : faults) Note(message, code);
        geometry->Destroy();
        return nullptr;
    }

    // An FBX 6 model holds its attribute (a mesh's data too) and one property
    // block for both.
    // The attribute a model of the sub-type holds in place (none for the
    // sub-types of geometry records of their own); made false for a NURBS
    // grid a strict read refuses.
    FbxObject* MakeModelAttribute6(const std::string& sub, const std::string& name, FbxObject* referenced, bool& made) {
        made = true;
        if (IsOneOf(sub, {"Subdiv", "TrimNurbsSurface", "Boundary", "NurbsCurve"}) ||
            (sub == "NurbsSurface" && io->FieldGetInstanceCount("Dimensions") == 0))
            return nullptr;
        // A grid left out leaves the model without an attribute.
        if (sub == "Nurb" || sub == "NurbsSurface") return ReadNurbsGeometry(name, sub == "NurbsSurface", false);
        pending_reference = referenced;
        FbxObject* attribute = sub == "Mesh" || sub == "Patch" ? CreateReadObject("Geometry", name, sub)
                                                               : CreateReadObject("NodeAttribute", name, sub);
        pending_reference = nullptr;
        if (attribute && referenced && attribute != referenced && !attribute->GetReferenceTo() &&
            attribute->GetClassId() == referenced->GetClassId())
            attribute->SetReferenceTo(referenced);
        return attribute;
    }

    // A model's property block, each record for one owner: one flagged "N"
    // is the attribute's (the model's when it has none); another is the
    // model's when the model has it, else the attribute's when that has it,
    // else the model's.
    void ReadModelProperties6(FbxNode& node, FbxObject* attribute) {
        const PropertyList properties = ReadProperties70();
        for (const PropertyRecord& p : properties) {
            const bool of_attribute =
                attribute && (p.flags.find('N') != std::string::npos
                                  ? true
                                  : !node.FindPropertyHierarchical(p.name.c_str()).IsValid() &&
                                        attribute->FindPropertyHierarchical(p.name.c_str()).IsValid());
            ApplyProperty(of_attribute ? attribute : &node, p);
        }
        node.UpdatePivotsFromProperties();
        if (FbxMesh* mesh = FbxCast<FbxMesh>(attribute)) FbxTakeLegacyShapeWeights(*mesh);
    }

    bool ReadModel6(int64_t id, const std::string& name, const std::string& sub) {
        FbxNode* node = Make<FbxNode>(name.c_str());
        RegisterObjectId(id, node);
        // Models older than version 232 get the inherit-type fix-up.
        if (node) node->mCorrectInheritType = io->FieldReadI("Version", 100) < 232;
        ReadNodeDisplay(*node);
        // The attribute keeps its own name where the model records it, and
        // is unnamed where it does not.
        const std::string attribute_name = StripClassPrefix(io->FieldReadC("NodeAttributeName", ""));
        // An attribute that is an instance names what it was made from.
        FbxObject* attribute_reference = ReferencedObject(io->FieldReadC("NodeAttributeRefTo", ""));
        bool made = true;
        FbxObject* attribute = MakeModelAttribute6(sub, attribute_name, attribute_reference, made);
        if (!made) return false;
        if (FbxMesh* mesh = FbxCast<FbxMesh>(attribute)) {
            if (!ReadMesh(*mesh) || !ReadLinks(*mesh) || !ReadGeometryShapes(*mesh)) {
                // A refused mesh is left out; the model stays, without it.
                if (status->GetCode() == FbxStatus::eInvalidFile) return false;
                mesh->Destroy();
                attribute = nullptr;
            }
        } else if (FbxPatch* patch = FbxCast<FbxPatch>(attribute)) {
            // A patch the scene check refuses is left out as a mesh is.
            if (!ReadPatchFields(*patch)) {
                if (status->GetCode() == FbxStatus::eInvalidFile) return false;
                patch->Destroy();
                attribute = nullptr;
            }
        } else if (FbxCameraSwitcher* switcher = FbxCast<FbxCameraSwitcher>(attribute)) {
            // The camera it shows and the names its animated index counts in.
            ReadCameraSwitcherNames(*switcher);
        }
        // A camera's view as plain fields: its properties say more, except
        // on a producer camera, whose fields hold its view.
        std::vector<std::pair<const char*, std::vector<double>>> view;
        if (FbxCamera* camera = FbxCast<FbxCamera>(attribute)) {
            for (auto [field, property] : {std::pair{"Position", "Position"}, std::pair{"Up", "UpVector"},
                                           std::pair{"LookAt", "InterestPosition"}}) {
                std::vector<double> v;
                if (ReadDoubles(field, v) && v.size() >= 3) {
                    camera->FindProperty(property).Set(FbxDouble3(v[0], v[1], v[2]));
                    view.emplace_back(property, std::move(v));
                }
            }
        }
        ReadModelProperties6(*node, attribute);
        if (FbxNodeAttribute* a = FbxCast<FbxNodeAttribute>(attribute)) node->AddNodeAttribute(a);
        if (IsProducerCameraName(name))
            for (const auto& [property, v] : view) attribute->FindProperty(property).Set(FbxDouble3(v[0], v[1], v[2]));
        return true;
    }

    // The object a reference name of the file's "References" stands for:
    // the resolved object of an external reference, the object of this file
    // that an internal one names (read before this record), else none.
    FbxObject* ReferencedObject(const char* reference_name) {
        if (!references || !reference_name) return nullptr;
        FbxString object_name;
        FbxObject* object = nullptr;
        int64_t id = -1;
        bool external = false;
        if (!references->Find(reference_name, object_name, object, id, external)) return nullptr;
        if (external) return object;
        if (fbx6) {
            auto named = id_of_name.find(object_name.Buffer());
            if (named == id_of_name.end()) return nullptr;
            id = named->second;
        }
        if (id == 0) return scene->GetRootNode();
        return objects.Get(id);
    }

    // The order the object kinds are read in: attributes, models, materials
    // and textures first (in that order), the kinds that refer to the
    // others ("Constraint" and the timeline kinds) last; the others keep
    // their order.
    static void OrderObjectTypes(std::vector<std::string>& types) {
        for (const char* first : {"Video", "Texture", "ProceduralTexture", "Material", "Model", "NodeAttribute"})
            if (auto it = std::find(types.begin(), types.end(), first); it != types.end())
                std::rotate(types.begin(), it, it + 1);
        for (const char* last : {"Constraint", "TimelineX", "TimelineXTrack", "Clip", "Folder"})
            if (auto it = std::find(types.begin(), types.end(), last); it != types.end())
                std::rotate(it, it + 1, types.end());
    }

    // One record of "Objects" (its field open): its id, name, sub-type and
    // reference, the object it makes, registered under its id, and what its
    // block holds. False when the read must stop.
    bool ReadObject(const char* kind, FbxIOFieldInstance* inst, std::string& name) {
        // An error raised before the record outlasts a reader that clears
        // the status.
        const FbxStatus before = *status;
        bool ok = true;
        int64_t id = 0;
        std::string sub;
        if (fbx6) {
            const std::string full = io->FieldReadC();
            id = IdOfName(full);
            name = StripClassPrefix(full.c_str());
            sub = inst->GetValueCount() > 1 ? io->FieldReadC() : "";
        } else {
            id = io->FieldReadLL();
            name = StripClassPrefix(io->FieldReadC());
            sub = inst->GetValueCount() > 2 ? io->FieldReadC() : "";
        }
        // "ReferenceTo" and a reference name of "References";
        // "Doc" and the id of the document the object is in.
        FbxObject* reference = nullptr;
        FbxDocument* container = nullptr;
        if (inst->GetValueCount() > inst->value_cursor) {
            std::string tag = io->FieldReadC();
            if (tag == "ReferenceTo" && inst->GetValueCount() > inst->value_cursor) {
                reference = ReferencedObject(io->FieldReadC());
                tag = inst->GetValueCount() > inst->value_cursor ? io->FieldReadC() : "";
            }
            if (!fbx6 && tag == "Doc" && inst->GetValueCount() > inst->value_cursor)
                if (const int64_t doc = io->FieldReadLL(); doc != 0) container = FbxCast<FbxDocument>(Find(doc));
        }
        pending_reference = reference;
        record_id = id;
        record_ids.push_back(id);
        record_ids_sorted = false;
        if (Wanted(kind, sub) && io->FieldReadBlockBeginOrEmpty()) {
            if (fbx6 && !std::strcmp(kind, "Model")) {
                ok = ReadModel6(id, name, sub);
            } else if (!std::strcmp(kind, "PluginParameters")) {
                // Named after the extension, versioned by the sub-type; the
                // record stays in the document as an object of its own too
                // (FBX 7 files), one that writers leave to the extension.
                plugin_properties = ReadProperties70();
                if (reader) reader->ReadPluginParameters(name.c_str(), sub.c_str());
                if (!fbx6) KeepPluginParameters(id, name, sub);
                plugin_properties.clear();
            } else if (!std::strcmp(kind, "Geometry") && (sub == "Nurb" || sub == "NurbsSurface")) {
                ok = sub == "NurbsSurface" ? ReadNurbsSurface(id, name) : ReadNurbs(id, name);
            } else if (!fbx6 && !std::strcmp(kind, "GlobalSettings")) {
                // Files of version 7.0 keep the settings among the objects.
                ReadGlobalSettings(scene->GetGlobalSettings());
            } else if (!fbx6 && !std::strcmp(kind, "SceneInfo")) {
                // The scene information comes from the header.
            } else if (!fbx6 && !std::strcmp(kind, "NodeAttribute") && id == 0) {
                // Id 0 is the scene's: an attribute record of that id makes
                // nothing.
            } else if (!fbx6 && !std::strcmp(kind, "Material") && objects.count(id)) {
                // The first material of an id stays.
                NoteIdTaken(kind, name, id, "it is left out");
            } else if (FbxObject* object = CreateKindObject(kind, name, sub)) {
                // What the record's block makes is no instance.
                pending_reference = nullptr;
                // The connections of an id name its first object.
                if (!fbx6 && id != 0 && objects.count(id))
                    NoteIdTaken(kind, name, id, "the connections of that id go to the first");
                RegisterObjectId(id, object);
                // Objects made without the class factory keep
                // the link all the same (to an object of their
                // class only).
                if (reference && object != reference && !object->GetReferenceTo() &&
                    object->GetClassId() == reference->GetClassId())
                    object->SetReferenceTo(reference);
                if (container && container != scene && object->IsConnectedDstObject(scene)) {
                    scene->DisconnectSrcObject(object);
                    container->ConnectSrcObject(object);
                }
                ok = !fbx6 && !std::strcmp(kind, "Geometry") && sub == "Shape" && !Flag("Shape")
                         ? ReadGenericObject(*object)
                         : ReadObjectBody(object, kind);
                if (!ok) ok = LeaveOutRefusedObject(object, kind);
            }
            pending_reference = nullptr;
            io->FieldReadBlockEnd();
        }
        if (!status->Error() && before.Error()) *status = before;
        return ok;
    }

    void KeepPluginParameters(int64_t id, const std::string& name, const std::string& sub) {
        FbxObject* object = CreateReadObjectOfClass<FbxObject>("PluginParameters", name.c_str(), sub);
        if (!object) return;
        // Writers write the parameters of the plug-ins registered, each once.
        object->SetObjectFlags(FbxObject::eSavable, false);
        RegisterObjectId(id, object);
        ApplyProperties(object, plugin_properties);
    }

    void NoteIdTaken(const char* kind, const std::string& name, int64_t id, const char* outcome) {
        Note(std::string(kind) + " '" + name + "' has the id " + std::to_string(id) + " of '" + objects[id]->GetName() +
             "': " + outcome);
    }

    // The object of a record; a kind no reader knows gets an object of a
    // class made for its type and sub-type, which carries its properties.
    FbxObject* CreateKindObject(const char* kind, const std::string& name, const std::string& sub) {
        if (layout58_rules && !IsLayout58Kind(kind, sub)) return nullptr;
        if (FbxObject* object = CreateReadObject(kind, name, sub)) return object;
        for (const char* known : kKnownKinds)
            if (!std::strcmp(kind, known)) return nullptr;
        return fbx6 ? nullptr : CreateReadObjectOfClass<FbxObject>(kind, name.c_str(), sub);
    }

    // The read goes on past a record whose reader refused it: a geometry or
    // pose is left out (destroyed, its id free), other objects keep what was
    // read. Only a corrupted file (a strict read's fault) stops the section.
    bool LeaveOutRefusedObject(FbxObject* object, const char* kind) {
        if (!std::strcmp(kind, "Geometry") || !std::strcmp(kind, "Pose")) {
            RemoveObject(object);
            object->Destroy();
        }
        return status->GetCode() != FbxStatus::eInvalidFile;
    }

    // An object record left the status saying the file is invalid: the
    // file as a whole is reported corrupted (the record's own reason stays
    // in the status's history) and the objects stop there. FBX 6 layouts
    // keep the record's reason.
    bool Corrupted() {
        if (fbx6 || status->GetCode() != FbxStatus::eInvalidFile) return false;
        if (io && !io->GetDamageMessage().empty())
            status->SetCode(FbxStatus::eInvalidFile, "%s", io->GetDamageMessage().c_str());
        else
            status->SetCode(FbxStatus::eInvalidFile, "File is corrupted: '%s'", path.c_str());
        return true;
    }

    // The kinds of record "Objects" is read by. FBX 7 files: the types of
    // "Definitions", then the kinds of the block that it does not list, in
    // the block's order (so that no record is passed over); names that find
    // the same field of the block count once, by the name the block holds.
    // FBX 6 files: the kinds the reader knows.
    std::vector<std::string> ObjectKinds(const std::vector<std::string>& listed) {
        if (fbx6) return std::vector<std::string>(std::begin(kKnownKinds), std::end(kKnownKinds));
        std::vector<std::string> types;
        std::set<const FbxIOField*> taken;
        const FbxIOBlock* block = io->GetCurrentBlock();
        auto take = [&](const FbxIOField* field) {
            if (field && taken.insert(field).second) types.push_back(field->GetName());
        };
        for (const std::string& type : listed) take(block ? block->FindField(type.c_str()) : nullptr);
        for (int i = 0; block && i < block->GetFieldCount(); i++) take(block->GetField(i));
        return types;
    }

    bool ReadObjects(const std::vector<std::string>& listed) {
        if (!io->FieldReadBegin("Objects")) return true;
        wanted_element_kinds = -1;
        bool ok = true;
        if (io->FieldReadBlockBegin()) {
            if (fbx6) ReadGlobalSettingsSection(scene->GetGlobalSettings());
            // FBX 6 keeps the scene information among the objects too (an
            // ASCII file only there).
            if (fbx6) FbxReadSceneInfo(*io, *scene, [&](FbxObject& object) { ReadProperties70(&object); });
            std::vector<std::string> types = ObjectKinds(listed);
            OrderObjectTypes(types);
            for (const std::string& type : types) {
                const char* kind = type.c_str();
                const int n = io->FieldGetInstanceCount(kind);
                // A field of a kind no reader knows that is no object record
                // is passed over.
                const bool known = std::any_of(std::begin(kKnownKinds), std::end(kKnownKinds),
                                               [&](const char* k) { return type == k; });
                for (int i = 0; ok && i < n && io->FieldReadBegin(kind); i++) {
                    FbxIOFieldInstance* inst = io->FieldGetCurrentInstance();
                    if (!inst || inst->GetValueCount() < (fbx6 ? 1 : 2)) {
                        if (known) ok = Check(false, "[Objects] Object record without id and name");
                        if (Corrupted()) ok = false;
                        io->FieldReadEnd();
                        continue;
                    }
                    std::string name;
                    // A record whose object reads no properties is a step
                    // of its own.
                    const int before = steps;
                    ok = ReadObject(kind, inst, name);
                    if (Corrupted()) ok = false;
                    io->FieldReadEnd();
                    if (steps == before) Step(name.c_str());
                    if (ok && Cancelled()) {
                        status->SetCode(FbxStatus::eFailure, "The import was cancelled");
                        ok = false;
                    }
                }
                if (!ok) break;
            }
            io->FieldReadBlockEnd();
        }
        io->FieldReadEnd();
        return ok;
    }

    // An animation curve: its properties, then its keys. A curve whose keys
    // do not hold together is left out.
    bool ReadAnimationCurve(FbxAnimCurve& object) {
        ReadGenericObject(object);
        const std::string name = object.GetName();
        const std::string said = "AnimationCurve " + (name.empty() ? std::to_string(record_id) : "'" + name + "'");
        FbxStatus curve_status;
        KFCurve* curve = KFCurveRetrieveNew(*io, false, false, &curve_status);
        if (!curve) {
            RemoveObject(&object);
            object.Destroy();
            return Check(false,
                         curve_status.Error() ? curve_status.GetErrorString() : "[AnimationCurve] Unreadable curve");
        }
        if (curve_status.Error()) {
            // Keys whose times, values and attributes do not pair up.
            curve->Destroy();
            RemoveObject(&object);
            object.Destroy();
            Note(said + ": its keys do not hold together: the curve is left out");
            return true;
        }
        // Keys are kept in the file's order; times that go back are said.
        for (int k = 1; k < curve->KeyGetCount(); k++)
            if (curve->KeyGetTime(k) < curve->KeyGetTime(k - 1)) {
                Note(said + ": the time of key " + std::to_string(k) +
                     " is before the key's before it: the keys are read as the file orders them");
                break;
            }
        // Values that are no finite number are kept as the file has them;
        // whoever plays the curve is told.
        int non_finite = 0;
        for (int k = 0; k < curve->KeyGetCount(); k++) non_finite += !std::isfinite(curve->KeyGetValue(k));
        if (non_finite > 0)
            Note(said + ": " + std::to_string(non_finite) +
                 (non_finite == 1
                      ? " key value is not a finite number (NaN or infinite): it is read as it stands"
                      : " key values are not finite numbers (NaN or infinite): they are read as they stand"));
        object.TakeKeys(*curve);
        curve->Destroy();
        return true;
    }

    std::vector<Link> ReadConnections() {
        std::vector<Link> links;
        if (!io->FieldReadBegin("Connections")) return links;
        if (io->FieldReadBlockBegin()) {
            const char* field = fbx6 ? "Connect" : "C";
            const int n = io->FieldGetInstanceCount(field);
            for (int i = 0; i < n && io->FieldReadBegin(field); i++) {
                FbxIOFieldInstance* inst = io->FieldGetCurrentInstance();
                Step("");
                if (inst && inst->GetValueCount() >= 3) {
                    Link l;
                    // The kind is its first three characters.
                    l.kind = std::string(io->FieldReadC()).substr(0, 3);
                    // FBX 5 knows objects and properties of objects only.
                    if (layout58_rules && l.kind != "OO" && l.kind != "PO" && l.kind != "OP") {
                        io->FieldReadEnd();
                        continue;
                    }
                    if (l.kind == "OD") l.kind = "OO";
                    auto id = [&] { return fbx6 ? IdOfName(io->FieldReadC()) : io->FieldReadLL(); };
                    if (l.kind == "EP") {
                        // The document being read feeds a property.
                        l.dst = id();
                        l.property = io->FieldReadC();
                    } else {
                        l.src = id();
                        // "PO", "PP": the source's property comes before the destination.
                        if ((l.kind == "PO" || l.kind == "PP") && inst->GetValueCount() > 3)
                            (l.kind == "PO" ? l.property : l.src_property) = io->FieldReadC();
                        l.dst = id();
                        if (l.kind != "PO" && inst->GetValueCount() > 3 + (l.kind == "PP"))
                            l.property = io->FieldReadC();
                    }
                    links.push_back(std::move(l));
                }
                io->FieldReadEnd();
            }
            io->FieldReadBlockEnd();
        }
        io->FieldReadEnd();
        return links;
    }

    FbxObject* Find(int64_t id) {
        if (id == 0) return scene->GetRootNode();
        return objects.Get(id);
    }

    void ConnectObjects(const Link& l) {
        if (l.kind == "EP") {
            FbxObject* owner = Find(l.dst);
            FbxProperty p = owner ? owner->FindProperty(l.property.c_str()) : FbxProperty();
            if (p.IsValid() && !p.IsConnectedSrcObject(scene)) p.ConnectSrcObject(scene);
            return;
        }
        if (l.kind == "PP") {
            FbxObject* from = Find(l.src);
            FbxObject* to = Find(l.dst);
            FbxProperty a = from ? FbxPropertyNamed(*from, l.src_property) : FbxProperty();
            FbxProperty b = to ? FbxPropertyNamed(*to, l.property) : FbxProperty();
            const bool same = from == to && l.src_property == l.property;
            if (a.IsValid() && b.IsValid() && !same) b.ConnectSrcProperty(a);
            return;
        }
        FbxObject* src = Find(l.src);
        FbxObject* dst = Find(l.dst);
        if (src && !dst && (l.kind == "OO" || (l.kind == "OP" && !FbxCast<FbxAnimCurve>(src))) && l.dst != 0 &&
            !HoldsRecord(l.dst)) {
            if (FbxNode* node = FbxCast<FbxNode>(src); node && l.kind == "OO")
                lost_parents.emplace_back(node, l.dst);
            else
                Note(std::string(src->GetClassId().GetName()) + " '" + src->GetName() + "' is connected to object " +
                     std::to_string(l.dst) + ", which the file does not hold: the connection is left out");
        }
        if (!src || !dst || src == dst) return;
        // Curves join their channels once every curve node has them.
        if (l.kind == "OP" && FbxCast<FbxAnimCurve>(src)) return;
        if (l.kind == "OP") {
            FbxProperty p = FbxCast<FbxAnimCurveNode>(src) ? FbxCurveNodeTarget(*dst, l.property)
                                                           : FbxPropertyNamed(*dst, l.property);
            if (p.IsValid() && !p.IsConnectedSrcObject(src)) p.ConnectSrcObject(src);
            return;
        }
        if (l.kind == "PO") {
            FbxProperty p = FbxPropertyNamed(*src, l.property);
            bool connected = false;
            for (int i = 0; i < dst->RootProperty.GetSrcPropertyCount() && !connected; i++)
                connected = dst->RootProperty.GetSrcProperty(i) == p;
            if (p.IsValid() && !connected) dst->RootProperty.ConnectSrcProperty(p);
            return;
        }
        if (l.kind == "OO") ConnectObjectPair(src, dst);
    }

    // The geometry a deformer connected to that object deforms: the object
    // itself, or the geometry of the model it names.
    static FbxGeometry* DeformedGeometry(FbxObject* dst) {
        if (FbxGeometry* geometry = FbxCast<FbxGeometry>(dst)) return geometry;
        FbxNode* node = FbxCast<FbxNode>(dst);
        return node ? FbxCast<FbxGeometry>(node->GetNodeAttribute()) : nullptr;
    }

    // One object under another as their kinds join: a node under a node, an
    // attribute or deformer on its node's geometry, a shape on its channel;
    // any other pair is a plain connection.
    void ConnectObjectPair(FbxObject* src, FbxObject* dst) {
        if (!src || !dst || src == dst) return;
        // A document goes under the one the file puts it in (an FBX 6 file
        // names the scene by its root).
        if (FbxDocument* sub = FbxCast<FbxDocument>(src); sub && fbx6 && scene && dst == scene->GetRootNode())
            dst = scene;
        if (FbxDocument* sub = FbxCast<FbxDocument>(src); sub && sub != scene && FbxCast<FbxDocument>(dst)) {
            if (sub->GetParentDocument() != dst) {
                sub->DisconnectAllDstObject();
                dst->ConnectSrcObject(sub);
            }
            return;
        }
        // FBX 6 names a geometry kept inside its model by the model: a
        // weighted map joins the geometry.
        if (fbx6 && FbxCast<FbxGeometryWeightedMap>(src) && FbxCast<FbxNode>(dst))
            if (FbxNodeAttribute* a = FbxCast<FbxNode>(dst)->GetNodeAttribute()) dst = a;
        if (fbx6 && FbxCast<FbxGeometryWeightedMap>(dst) && FbxCast<FbxNode>(src))
            if (FbxNodeAttribute* a = FbxCast<FbxNode>(src)->GetNodeAttribute()) src = a;
        // A connection the file gives again says nothing new, but for a
        // layered texture's texture and a node's material.
        if (dst->RootProperty.IsConnectedSrcObject(src) &&
            !((FbxCast<FbxTexture>(src) && FbxCast<FbxLayeredTexture>(dst)) ||
              (FbxCast<FbxSurfaceMaterial>(src) && FbxCast<FbxNode>(dst))))
            return;
        FbxNode* dst_node = FbxCast<FbxNode>(dst);
        if (FbxNode* node = FbxCast<FbxNode>(src)) {
            // A second parent is joined beside the first, as the file gives
            // it: the node is not moved, and its first parent stays its
            // parent.
            if (dst_node) {
                if (!dst->RootProperty.IsConnectedSrcObject(node)) dst->ConnectSrcObject(node);
            } else if (FbxCluster* cluster = FbxCast<FbxCluster>(dst))
                cluster->SetLink(node);
            else
                dst->ConnectSrcObject(src);
        } else if (FbxShape* shape = FbxCast<FbxShape>(src); shape && FbxCast<FbxBlendShapeChannel>(dst)) {
            FbxBlendShapeChannel* channel = FbxCast<FbxBlendShapeChannel>(dst);
            const int at = channel->GetTargetShapeCount();
            const std::vector<double>& w = full_weights[channel];
            channel->AddTargetShape(shape, at < (int)w.size() ? w[at] : 100.0);
        } else if (FbxNodeAttribute* attribute = FbxCast<FbxNodeAttribute>(src)) {
            // Besides nodes, geometry feeds trimmed surfaces and boundaries
            // (their surface and curves) and weighted maps.
            if (dst_node)
                dst_node->AddNodeAttribute(attribute);
            else
                dst->ConnectSrcObject(src);
        } else if (FbxDeformer* deformer = FbxCast<FbxDeformer>(src); deformer && DeformedGeometry(dst)) {
            // FBX 6 links a deformer to the model that holds the geometry.
            FbxGeometry* geometry = DeformedGeometry(dst);
            if (!geometry->RootProperty.IsConnectedSrcObject(deformer)) geometry->AddDeformer(deformer);
        } else if (FbxCluster* cluster = FbxCast<FbxCluster>(src); cluster && FbxCast<FbxSkin>(dst)) {
            FbxCast<FbxSkin>(dst)->AddCluster(cluster);
        } else if (FbxBlendShapeChannel* channel = FbxCast<FbxBlendShapeChannel>(src);
                   channel && FbxCast<FbxBlendShape>(dst)) {
            FbxCast<FbxBlendShape>(dst)->AddBlendShapeChannel(channel);
        } else if (FbxAnimLayer* layer = FbxCast<FbxAnimLayer>(src); layer && FbxCast<FbxAnimStack>(dst)) {
            FbxCast<FbxAnimStack>(dst)->Add(layer);
        } else if (dst->RootProperty.IsConnectedSrcObject(src)) {
            // Given again, a layered texture's texture counts twice in its
            // blend, and a node's material takes one more material index;
            // any other repeat says nothing new, nor any repeat in FBX 5.
            if (!layout58_rules && ((FbxCast<FbxTexture>(src) && FbxCast<FbxLayeredTexture>(dst)) ||
                                    (FbxCast<FbxSurfaceMaterial>(src) && dst_node)))
                dst->ConnectSrcObject(src);
        } else {
            dst->ConnectSrcObject(src);
        }
    }

    // The curve nodes read drive the properties they are connected to: each
    // such property is animatable, and a node whose record gave it no
    // channel takes the channels of the first (its value for their values);
    // the file's curves go to their channels.
    void ConnectAnimation(const std::vector<Link>& links) {
        for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimCurveNode>(); i++) {
            FbxAnimCurveNode* node = scene->GetSrcObject<FbxAnimCurveNode>(i);
            for (int d = 0; d < node->GetDstPropertyCount(); d++) {
                FbxProperty p = node->RootProperty.GetDstProperty(d);
                if (p.IsRoot()) continue;
                p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
                if (node->GetChannelsCount() == 0)
                    node->AddChannelsOf(p);
                else if (node->GetTransformKind() == 0)
                    node->SetKindFromProperty(p);
            }
        }
        for (const Link& l : links) {
            FbxAnimCurve* curve = l.kind == "OP" ? FbxCast<FbxAnimCurve>(Find(l.src)) : nullptr;
            if (!curve) continue;
            const std::string said = "AnimationCurve " + (*curve->GetName() ? "'" + std::string(curve->GetName()) + "'"
                                                                            : std::to_string(l.src));
            FbxObject* target = Find(l.dst);
            FbxAnimCurveNode* node = FbxCast<FbxAnimCurveNode>(target);
            if (!node) {
                // A curve whose curve node the file lost stays, driving nothing.
                if (!target && !HoldsRecord(l.dst))
                    Note(said + " is connected to object " + std::to_string(l.dst) +
                         ", which the file does not hold: the connection is left out");
                FbxProperty p = target ? FbxPropertyNamed(*target, l.property) : FbxProperty();
                if (p.IsValid() && !p.IsConnectedSrcObject(curve)) p.ConnectSrcObject(curve);
                continue;
            }
            const char* channel = l.property.rfind("d|", 0) == 0 ? l.property.c_str() + 2 : l.property.c_str();
            const int index = node->GetChannelIndex(channel);
            if (index >= 0 && node->GetChannel(index).IsConnectedSrcObject(curve)) continue;
            if (!node->ConnectToChannel(curve, channel))
                Note(said + " is connected to channel '" + channel + "' of AnimationCurveNode " +
                     (*node->GetName() ? "'" + std::string(node->GetName()) + "'" : std::to_string(l.dst)) +
                     ", which it does not have: the connection is left out");
        }
    }

    // Shapes hold offsets from their base geometry in the file; they become
    // whole control-point arrays here, in the order the scene holds them.
    void CompleteShapes() {
        if (shape_deltas.empty()) return;
        const bool legacy_normals =
            !Options() || Options()->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|CalculateLegacyShapeNormal", true);
        FbxShapeCompletion completion(*scene, NormalsOption(), legacy_normals, status);
        completion.curve_node_going = [&](FbxObject& gone) { RemoveObject(&gone); };
        for (int s = 0; s < scene->GetSrcObjectCount<FbxShape>(); s++) {
            FbxShape* shape = scene->GetSrcObject<FbxShape>(s);
            const auto found = shape_deltas.find(shape);
            if (found == shape_deltas.end()) continue;
            const ShapeDeltas& d = found->second;
            std::vector<FbxVector4> vectors(d.indices.size());
            for (size_t k = 0; k < vectors.size() && k * 3 + 2 < d.deltas.size(); k++)
                vectors[k] = FbxVector4(d.deltas[k * 3], d.deltas[k * 3 + 1], d.deltas[k * 3 + 2], 0);
            completion.Complete(*shape, d.indices, vectors);
        }
    }

    void CompletePoses() {
        for (auto& [pose, entries] : pose_nodes)
            for (const PoseEntry& e : entries)
                if (FbxNode* node = FbxCast<FbxNode>(Find(e.node))) pose->Add(node, e.matrix, e.local, true);
    }

    bool ReadDocument(FbxScene* target) {
        ClearRead();
        notes.clear();
        coordinates_read_as_zero = false;
        scene = target;
        fbx6 = io->GetFileVersionNumber() < 7000;
        layout58_rules = accept_layout58 && io->GetFileVersionNumber() < 6000;
        const FbxIOSettings* options = Options();
        auto option = [&](const char* name, bool def) {
            return options ? options->GetBoolProp((std::string(kImportOptions) + name).c_str(), def) : def;
        };
        ReadSceneInfoSection();
        // An FBX 7 scene always takes the settings its file gives; the
        // option only leaves out the older layouts' "Version5" block.
        if (!fbx6 && !plain_document) ReadGlobalSettingsSection(scene->GetGlobalSettings());
        if (!fbx6 && !ReadDocuments()) {
            ClearRead();
            return false;
        }
        ReadReferences();
        std::vector<std::string> types;
        ReadDefinitions(types);
        // The connections and what follows them take about a sixth more.
        if (progress) progress->SetTotal(progress->GetTotal() * 1.15f);
        progress_paused = false;
        bool ok = ReadObjects(types);
        progress_paused = true;
        if (ok && layout58_rules && layout58_object_passes)
            layout58_object_passes(*scene, [&](FbxObject* given_up, FbxObject* kept) {
                for (auto& [id, object] : objects)
                    if (object == given_up) object = kept;
            });
        if (ok) {
            progress_paused = false;
            const std::vector<Link> links = ReadConnections();
            progress_paused = true;
            // FBX 5 keeps nothing of a producer camera's node, and takes the
            // general animation switch rather than the format's own.
            MakeConnections(links, nullptr, !layout58_rules && option("KeepProducerCamSrcObj", false),
                            option("Shape", true), true);
            const bool animation = layout58_rules
                                       ? !options || options->GetBoolProp("Import|IncludeGrp|Animation", true)
                                       : option("Animation", true);
            if (fbx6 && animation) ok = ReadTakes6();
            if (fbx6 && ok && option("Global_Settings", true)) ReadVersion5Settings();
            ok = FinishRead(ok, animation);
        }
        ClearRead();
        return ok;
    }

    // The connections read made, then what needs them: producer cameras
    // folded (those of the nodes given, in their order, or of every node
    // read), the camera switcher, shapes, poses, texture clips, cluster
    // links, trimmed surfaces and sub-divisions (unless left for later),
    // layer direct arrays and inherit types.
    void MakeConnections(const std::vector<Link>& links, const std::vector<FbxNode*>* nodes, bool keep_producer_sources,
                         bool shapes, bool surfaces) {
        for (const Link& l : links) ConnectObjects(l);
        MendNodeTree();
        CompleteConnections(links, nodes, keep_producer_sources, shapes, surfaces);
        MendIndexes();
    }

    // Models the connections leave outside the scene's tree (a parent the
    // file lost, or parents that are each other's ancestors) go under the
    // root, so that nothing the file holds is lost with them.
    void MendNodeTree() {
        FbxNode* root = scene ? scene->GetRootNode() : nullptr;
        if (!root) return;
        for (const auto& [node, id] : lost_parents) {
            const bool orphan = !node->GetParent();
            if (orphan) root->AddChild(node);
            Note(std::string("Model '") + node->GetName() + "' is connected to object " + std::to_string(id) +
                 ", which the file does not hold: " +
                 (orphan ? "it is put under the scene's root" : "the connection is left out"));
        }
        // Up through every parent a model has (a file may give it more than
        // one): 0 not seen, 1 on the way up from the model at hand, 2 known
        // to reach the root or to have no parent.
        const FbxCriteria parents = FbxCriteria::ObjectType(FbxNode::ClassId);
        std::map<FbxNode*, int> state;
        for (const auto& [id, object] : objects) {
            FbxNode* start = FbxCast<FbxNode>(object);
            if (!start || start == root || state[start] != 0) continue;
            // Each model on the way up with the index of its next parent.
            std::vector<std::pair<FbxNode*, int>> way{{start, 0}};
            state[start] = 1;
            while (!way.empty()) {
                FbxNode* n = way.back().first;
                const int next = way.back().second++;
                if (next >= n->GetDstObjectCount(parents)) {
                    state[n] = 2;
                    way.pop_back();
                    continue;
                }
                auto* parent = static_cast<FbxNode*>(n->GetDstObject(parents, next));
                if (parent == root || state[parent] == 2) continue;
                if (state[parent] == 0) {
                    state[parent] = 1;
                    way.emplace_back(parent, 0);
                    continue;
                }
                // The way came back to a model on it: the loop is broken where
                // that model went up, and the models above it are walked again.
                size_t k = 0;
                while (way[k].first != parent) k++;
                FbxNode* above = way[k + 1].first;
                for (size_t j = k + 1; j < way.size(); j++) state[way[j].first] = 0;
                way.resize(k + 1);
                way[k].second--;
                above->RemoveChild(parent);
                if (!parent->GetParent()) root->AddChild(parent);
                Note(std::string("Model '") + parent->GetName() + "' is its own ancestor: " +
                     (parent->GetParent() == root
                          ? std::string("it is put under the scene's root")
                          : std::string("its connection under Model '") + above->GetName() + "' is left out"));
            }
        }
    }

    // Indexes past what they index: cluster points past their geometry's
    // points are left out, polygons of material indexes past the model's
    // materials take none.
    void MendIndexes() {
        for (const auto& [id, object] : objects) {
            if (auto* cluster = FbxCast<FbxCluster>(object)) {
                FbxSkin* skin = cluster->GetDstObject<FbxSkin>(0);
                FbxGeometry* geometry = skin ? skin->GetGeometry() : nullptr;
                if (!geometry) continue;
                const int points = geometry->GetControlPointsCount();
                const int n = cluster->GetControlPointIndicesCount();
                const int* indexes = cluster->GetControlPointIndices();
                const double* weights = cluster->GetControlPointWeights();
                std::vector<std::pair<int, double>> kept;
                for (int i = 0; i < n; i++) {
                    if (indexes[i] < points) {
                        kept.emplace_back(indexes[i], weights ? weights[i] : 0.0);
                        continue;
                    }
                    Note(std::string("Cluster '") + cluster->GetName() + "': control point " +
                         std::to_string(indexes[i]) + " is past the " + std::to_string(points) +
                         " points of its geometry: it is left out");
                }
                if ((int)kept.size() == n) continue;
                cluster->SetControlPointCount(0);
                for (const auto& [index, weight] : kept) cluster->AddControlPointIndex(index, weight);
            } else if (auto* mesh = FbxCast<FbxMesh>(object)) {
                const auto found = highest_material_index.find(mesh);
                if (found == highest_material_index.end()) continue;
                FbxNode* node = mesh->GetNode();
                if (!node) continue;
                const int materials = node->GetMaterialCount();
                if (found->second < std::max(materials, 1)) continue;
                for (int l = 0; l < mesh->GetLayerCount(); l++) {
                    auto* element = static_cast<FbxLayerElementMaterial*>(
                        mesh->GetLayer(l)->GetLayerElementOfType(FbxLayerElement::eMaterial));
                    if (!element) continue;
                    FbxLayerElementArrayTemplate<int>& array = element->GetIndexArray();
                    for (int i = 0; i < array.GetCount(); i++)
                        if (array.GetAt(i) >= materials) array.SetAt(i, -1);
                }
                Note(std::string("Mesh '") + mesh->GetName() + "': material index " + std::to_string(found->second) +
                     " is past the " + std::to_string(materials) + (materials == 1 ? " material" : " materials") +
                     " of its model: the polygons of the indexes past them take none");
            }
        }
    }

    // The passes that need every connection made.
    void CompleteConnections(const std::vector<Link>& links, const std::vector<FbxNode*>* nodes,
                             bool keep_producer_sources, bool shapes, bool surfaces) {
        // Material elements that index their node's materials hold their own
        // direct array from here on, before anything else reads them.
        scene->ConvertMaterialElementsToIndexToDirect();
        ApplyLayeredTextureAlphas();
        ConnectAnimation(links);
        if (!plain_document) {
            if (nodes)
                FoldProducerCameras(*nodes, keep_producer_sources);
            else
                FoldProducerCameras(keep_producer_sources);
            ReadSceneCameraSwitcher();
            if (!fbx6) RemapCameraSwitcherIndices();
        }
        if (shapes) {
            CompleteShapes();
            MoveLegacyShapeWeights();
        }
        CompletePoses();
        PointTexturesAtTheirClips();
        LinkClustersByName();
        if (surfaces) {
            RebuildTrimSurfaceRegions();
            FixSubDivisions();
        }
        scene->BuildMaterialLayersDirectArray();
        scene->BuildTextureLayersDirectArray();
        // Only skeletons of older models may need their inheritance mended:
        // the tree is walked when the scene has one.
        bool older_skeleton = false;
        for (int i = 0; !older_skeleton && i < scene->GetNodeCount(); i++)
            older_skeleton = scene->GetNode(i)->mCorrectInheritType && scene->GetNode(i)->GetSkeleton();
        if (older_skeleton) scene->FixInheritType(scene->GetRootNode());
    }

    // FBX 6 "Version5": ambient, fog and shadow-plane settings, the
    // "Settings" block and the "RendererSetting" block.
    void ReadVersion5Settings() {
        EachBlock("Version5", [&](const std::string&) {
            FbxReadGlobalLightSettings(*io, *scene);
            ReadGlobalTimeSettings();
            ReadGlobalCameraSettings();
            return true;
        });
    }

    // After the takes: FBX 6 names decoded, the current take chosen,
    // characters and older constraints completed, producer camera nodes
    // placed, embedded files extracted and sub-document names stripped.
    bool FinishRead(bool ok, bool animation, bool decode_names = true) {
        if (fbx6 && decode_names) DecodeNames();
        if (ok && animation) ReadTakeList();
        // A curve node that animates one property is of that property's kind
        // (translation, rotation, scaling), whatever name it was made under.
        if (ok && animation && !fbx6 && !plain_document)
            for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimCurveNode>(); i++) {
                FbxAnimCurveNode* node = scene->GetSrcObject<FbxAnimCurveNode>(i);
                if (node->RootProperty.GetDstPropertyCount() != 1) continue;
                if (const FbxProperty p = node->RootProperty.GetDstProperty(0); p.IsValid())
                    node->SetKindFromProperty(p);
            }
        // The mending of older files is a scene's.
        if (plain_document) return FinishDocumentRead(ok);
        if (ok) FbxCompleteReadCharacters(*scene, io->GetFileVersionNumber());
        if (ok && io->GetFileVersionNumber() <= 7400) FbxReadConstraintLinksOfOlderFile(*scene);
        if (ok) FbxPlaceProducerCameraNodes(*scene);
        // Files before 2013 name the spot angles the older way.
        if (ok && !fbx6 && io->GetFileVersionNumber() < 7300) FbxReaderFbx6::ConvertSpotLightCones(*scene);
        if (ok && !fbx6) {
            GiveStacksABaseLayer();
            SetVertexCacheChannelTypes();
        }
        if (ok) ok = ReadEmbedding();
        if (ok && !fbx6) KeepMediaFolderName();
        // The FBX 6 reader strips them from the document it was given.
        if (ok && !fbx6) StripSubDocumentNamespaces(*scene);
        return ok;
    }

    bool FinishDocumentRead(bool ok) {
        if (ok) ok = ReadEmbedding();
        if (ok) KeepMediaFolderName();
        if (ok) StripSubDocumentNamespaces(*scene);
        return ok;
    }

    // The objects read for a document that is no scene go to it: the
    // reader's scene keeps its root node and settings, and the nodes it held
    // under its root become nodes of the document without a parent.
    void MoveIntoPlainDocument(FbxScene& from) {
        FbxNode* root = from.GetRootNode();
        FbxDocumentInfo* info = from.GetDocumentInfo();
        std::vector<FbxObject*> read;
        for (int i = 0; i < from.GetSrcObjectCount(); i++) read.push_back(from.GetSrcObject(i));
        for (FbxObject* o : read) {
            if (!o || o == root || o == info || o->Is<FbxGlobalSettings>() || o->Is<FbxAnimEvaluator>()) continue;
            if (FbxNode* node = FbxCast<FbxNode>(o); node && root && node->GetParent() == root) root->RemoveChild(node);
            from.DisconnectSrcObject(o);
            plain_document->ConnectSrcObject(o);
        }
        // The document takes the information from the reader's scene.
        if (info) plain_document->SetDocumentInfo(info);
    }

    // An animation stack the file gave no layer gets one to hold its curves.
    void GiveStacksABaseLayer() {
        for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++) {
            FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
            if (stack->GetSrcObjectCount<FbxAnimLayer>() > 0) continue;
            stack->ConnectSrcObject(FbxAnimLayer::Create(scene, "Base Layer"));
        }
    }

    // A vertex cache deformer's channel type follows the name of the channel
    // it plays, when its cache opens and holds that channel.
    void SetVertexCacheChannelTypes() {
        for (int i = 0; i < scene->GetSrcObjectCount<FbxVertexCacheDeformer>(); i++) {
            FbxVertexCacheDeformer* deformer = scene->GetSrcObject<FbxVertexCacheDeformer>(i);
            FbxCache* cache = FbxCast<FbxCache>(deformer->GetCache());
            if (!cache || !cache->OpenFileForRead()) continue;
            const FbxString channel = deformer->Channel.Get();
            const int type = cache->GetChannelIndex(channel.Buffer()) >= 0 ? ChannelTypeOfName(channel.Buffer()) : -1;
            if (type >= 0 && deformer->Type.Get() != type) deformer->Type.Set(type);
            cache->CloseFile();
        }
    }

    // The channel type a channel's name tells: positions, normals, UVs,
    // tangents or binormals.
    static int ChannelTypeOfName(std::string name) {
        for (char& c : name) c = (char)std::tolower((unsigned char)c);
        auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
        if (has("position")) return 0;
        if (has("normal") && !has("binormal")) return 1;
        if (has("uv")) return 2;
        if (has("tangent")) return 3;
        return has("binormal") ? 4 : -1;
    }

    // The file's media folder (not made here) is kept in the document's
    // information, where references to its files are resolved.
    void KeepMediaFolderName() {
        const std::string option = Options() ? Options()->GetStringProp(kExtractFolderOption, "") : std::string();
        io->SetEmbeddingExtractionFolder(extraction_folder.empty() ? option.c_str() : extraction_folder.c_str());
        const std::string folder = io->GetMediaFolder().Buffer();
        if (folder.empty()) return;
        FbxDocument* document = plain_document ? plain_document : scene;
        FbxDocumentInfo* info = scene->GetDocumentInfo();
        if (!info) info = document->GetDocumentInfo();
        if (!info) {
            info = FbxDocumentInfo::Create(scene->GetFbxManager(), "");
            document->SetDocumentInfo(info);
        }
        info->EmbeddedUrl.Set(FbxString(folder.c_str()));
    }

    // The "Documents" section: the scene's own properties, and the
    // documents made inside it with their ids.
    bool ReadDocuments() {
        FbxDocumentsReading documents{[&](int64_t id, FbxObject* o) { RegisterObjectId(id, o); },
                                      [&](int64_t id) { return id == 0 ? nullptr : Find(id); },
                                      [&](FbxDocument& d) { ReadObjectProperties(&d); },
                                      [&](FbxDocument& d, int64_t id) { BindDocumentRootNode(d, id); },
                                      [&](const char* class_name, const char* name, bool root) {
                                          return CreateSubDocument(class_name, name, root);
                                      }};
        return FbxReadDocuments(*io, plain_document ? *plain_document : *scene, documents, status, path.c_str());
    }

    // A document inside the one read: of the class the file names when that
    // is a document class, else a scene when it has a root node, else a
    // plain document.
    FbxDocument* CreateSubDocument(const char* class_name, const char* name, bool has_root_node) {
        FbxManager* manager = scene->GetFbxManager();
        FbxClassId id = manager->FindFbxFileClass(class_name, "");
        if (!id.IsValid() || !id.Is(FbxDocument::ClassId))
            id = has_root_node ? FbxScene::ClassId : FbxDocument::ClassId;
        return FbxCast<FbxDocument>(manager->CreateNewObjectFromClassId(id, name, scene));
    }

    // A document's root node id names the root node of a scene, or a node
    // "RootNode" made in a plain document.
    void BindDocumentRootNode(FbxDocument& document, int64_t id) {
        FbxScene* owner = FbxCast<FbxScene>(&document);
        FbxObject* node =
            owner ? static_cast<FbxObject*>(owner->GetRootNode()) : FbxNode::Create(&document, "RootNode");
        if (node) RegisterObjectId(id, node);
    }

    // An id read names the first object entered for it.
    void RegisterObjectId(int64_t id, FbxObject* object) { objects.emplace(id, object); }

    // The "References" section, resolved against the documents of the
    // manager; what stays unresolved is reported after the read.
    void ReadReferences() {
        references = std::make_unique<FbxExternalReferenceList>();
        FbxReadReferences(*io, scene, *references, fbx6);
        unresolved_references = !FbxResolveReferences(scene, *references);
    }

    void StripSubDocumentNamespaces(FbxDocument& document) { FbxReaderFbx6::RemoveDocumentNamePrefix(&document); }

    // A top-level "Switcher" block gives the scene's camera switcher (the
    // file's, once folded into the settings) its camera index and names.
    void ReadSceneCameraSwitcher() {
        FbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings().GetCameraSwitcher();
        if (!switcher) return;
        EachBlock("Switcher", [&](const std::string&) {
            ReadCameraSwitcherNames(*switcher);
            return true;
        });
    }

    // The switcher's animated "Camera Index" made to count through the
    // scene's cameras (the FBX 6 reader does it once its takes are read).
    void RemapCameraSwitcherIndices() { FbxReaderFbx6::RemapCameraSwitcherIndices(*scene); }

    void FoldProducerCameras(bool keep_source_objects) {
        std::vector<FbxNode*> nodes;
        for (auto& [id, object] : objects)
            if (FbxNode* node = FbxCast<FbxNode>(object)) nodes.push_back(node);
        FoldProducerCameras(nodes, keep_source_objects);
    }
    // Producer cameras and the switcher that replaces the settings' one take
    // the objects they destroy out of the id map.
    void FoldProducerCameras(const std::vector<FbxNode*>& nodes, bool keep_source_objects) {
        FbxFoldProducerCameras(*scene, nodes, keep_source_objects, [&](FbxObject* gone) { RemoveObject(gone); });
    }

    // The header's scene information, read once into a scene of its own
    // ahead of the document; null when the file has none.
    FbxDocumentInfo* HeaderSceneInfo() {
        if (!info_scene) {
            info_scene = FbxScene::Create(&manager, "SceneInfo");
            FbxScene* document = scene;
            scene = info_scene;
            Rewind();
            has_scene_info = ReadSceneInfoSection();
            Rewind();
            scene = document;
        }
        return has_scene_info ? info_scene->GetDocumentInfo() : nullptr;
    }

    // The same read anew (what an earlier file left is dropped).
    FbxDocumentInfo* ReadHeaderSceneInfo() {
        if (info_scene) info_scene->Destroy();
        info_scene = nullptr;
        has_scene_info = false;
        return HeaderSceneInfo();
    }

    // The scene information of the header (FBX 7), or of its summary
    // (binary FBX 6), with its properties.
    // False when the header holds no scene information.
    bool ReadSceneInfoSection() {
        bool found = false;
        EachBlock("FBXHeaderExtension", [&](const std::string&) {
            auto properties = [&](FbxObject& object) { ReadProperties70(&object); };
            auto thumbnail = [&]() { return ReadSceneThumbnail(); };
            found = FbxReadSceneInfo(*io, *scene, properties, thumbnail);
            if (!found)
                EachBlock("Summary", [&](const std::string&) {
                    found = FbxReadSceneInfo(*io, *scene, properties, thumbnail);
                    return true;
                });
            return true;
        });
        return found;
    }

    // The "Thumbnail" of the scene information block being read: a new
    // thumbnail with its image and properties, or null when there is none
    // or its image is not one this reader keeps.
    FbxThumbnail* ReadSceneThumbnail() {
        return FbxReadThumbnailRecord(*io, *scene, [&](FbxObject& object) { ReadObjectProperties(&object); });
    }

    // FBX 6 writers make clashing names unique with suffixes ("_ncl1_" and a
    // count, "_ncl2_" and case marks); they come off after the read.
    void DecodeNames() { FbxNameClashRenamerFbx6().DecodeScene(scene); }

    template <class Body> bool EachBlock(const char* field, Body body) { return FbxEachBlock(*io, field, body); }

    // FBX 6 "Version5" settings: the "Settings" block (time mode, protocol,
    // snap mode, timeline, markers) and the "RendererSetting" block.
    void ReadGlobalTimeSettings() {
        EachBlock("Settings", [&](const std::string&) {
            FbxReadTimeSettings(*io, scene->GetGlobalSettings(), true);
            return true;
        });
    }
    void ReadGlobalCameraSettings() {
        EachBlock("RendererSetting", [&](const std::string&) {
            FbxReadRendererSetting(*io, *scene);
            return true;
        });
    }

    // FBX 6 takes: a stack (with one layer) per take, and per model the
    // channels "Transform" > "T", "R", "S" > "X", "Y", "Z" holding curves.
    bool ReadTakes6() {
        if (!io->FieldReadBegin("Takes")) return true;
        bool ok = true;
        if (io->FieldReadBlockBegin()) {
            io->SetCurrentSectionVersion(io->FieldReadI("Version", 0));
            ok = EachBlock("Take", [&](const std::string& name) {
                FbxTakeInfo* listed = take_list ? FbxFindListedTake(*take_list, name.c_str()) : nullptr;
                if (listed && !listed->mSelect) return true;
                FbxAnimStack* stack = FbxAnimStack::Create(scene, name.c_str());
                FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
                stack->Add(layer);
                // A take kept in a take file is read from it; one whose file
                // is missing from the take's block.
                const FbxTakeFileScope take_file(io);
                if (take_file.Refused()) {
                    *status = take_file.OpenStatus();
                    return false;
                }
                FbxReadTakeSpans(*io, *stack);
                FbxRecordReadTake(*scene, *stack, listed);
                // A take's thumbnail stands for the scene's where it has none.
                FbxDocumentInfo* info = scene->GetDocumentInfo();
                if (info && !info->GetSceneThumbnail() && io->FieldGetInstanceCount("Thumbnail"))
                    info->SetSceneThumbnail(FbxReadThumbnailRecord(
                        *io, *scene, [&](FbxObject& thumbnail) { ReadProperties70(&thumbnail); }));
                const FbxTakeTimeWarps warps(*io, scene, name.c_str());
                bool read = EachBlock("Model", [&](const std::string& model) {
                    FbxNode* node = FbxCast<FbxNode>(Find(IdOfName(model)));
                    return !node || ReadTransformChannels6(*node, *layer);
                });
                // Generic nodes, textures, materials and constraints animated.
                for (const char* kind : {"GenericNode", "Texture", "Material", "Constraint"})
                    read = read && EachBlock(kind, [&](const std::string& name) {
                               FbxObject* object = Find(IdOfName(name));
                               return !object || ReadObjectChannels6(*object, *layer);
                           });
                return read && (!listed || FbxApplyTakeImportOffset(*scene, *listed));
            });
            io->SetCurrentSectionVersion(0);
            io->FieldReadBlockEnd();
        }
        io->FieldReadEnd();
        return ok;
    }

    bool ReadObjectChannels6(FbxObject& object, FbxAnimLayer& layer) {
        const FbxIOSettings* options = Options();
        const bool merge =
            options && options->GetBoolProp((std::string(kImportOptions) + "Merge_Layer_and_Timewarp").c_str(), false);
        return FbxReadObjectTakeChannels(
            *io, *scene, object, layer, [&](const char* message) { return Check(false, message); }, merge,
            channel_layers_reader);
    }
    FbxChannelLayersReader channel_layers_reader;

    bool ReadTransformChannels6(FbxNode& node, FbxAnimLayer& layer) {
        const FbxIOSettings* options = Options();
        const bool merge =
            options && options->GetBoolProp((std::string(kImportOptions) + "Merge_Layer_and_Timewarp").c_str(), false);
        return FbxReadTakeModelChannels(
            *io, *scene, node, layer, [&](const char* message) { return Check(false, message); }, merge,
            channel_layers_reader);
    }

    // The settings read at open, ahead of the document, for the axes, unit
    // and frame rate asked before the read.
    void PreParseGlobalSettings() { ReadGlobalSettingsSection(*temp_settings, true); }

    bool Rewind() {
        // Fields are asked by name; reading again starts from the first.
        FbxIOBlock* top = io->GetTopBlock();
        if (top) top->Rewind();
        return top != nullptr;
    }
};

void FbxReaderFbx7HeaderInfo::Reset() {
    FbxFileHeaderInfo::Reset();
    mSceneInfo = nullptr;
}

bool FbxReaderFbx7HeaderInfo::ReadExtendedHeaderInformation(FbxIO* /*io*/) {
    mSceneInfo = mImpl ? mImpl->ReadHeaderSceneInfo() : nullptr;
    return true;
}

FbxReaderFbx7::FbxReaderFbx7(FbxManager& manager, FbxImporter* importer, int id, FbxStatus& status)
    : FbxReader(manager, id, status), impl_(std::make_unique<FbxReaderFbx7Impl>(manager, importer, status)) {
    impl_->temp_settings = FbxGlobalSettings::Create(&manager, "TempGlobalSettings");
    impl_->reader = this;  // A fault that fails the read is often reported again more broadly; the
    // first report stays in the history.
    status_->SetKeepHistory(true);
}

FbxReaderFbx7::FbxReaderFbx7(FbxManager& manager, FbxImporter* importer, int id)
    : FbxReader(manager, id), impl_(std::make_unique<FbxReaderFbx7Impl>(manager, importer, GetStatus())) {
    impl_->temp_settings = FbxGlobalSettings::Create(&manager, "TempGlobalSettings");
    impl_->reader = this;  // A fault that fails the read is often reported again more broadly; the
    // first report stays in the history.
    status_->SetKeepHistory(true);
}

void FbxReaderFbx7::PluginReadParameters(FbxObject& parameters) { impl_->ApplyPluginParameters(&parameters); }

FbxReaderFbx7::~FbxReaderFbx7() {
    if (IsFileOpen()) FileClose();
}

void FbxReaderFbx7::GetVersion(int& major, int& minor, int& revision) {
    FbxIO::ProjectConvertVersionNumber(impl_->io ? impl_->io->GetSectionVersion(0) : 0, major, minor, revision);
}

bool FbxReaderFbx7::FileOpen(const char* path, int flags) {
    impl_->parse_global_settings_at_open = (flags & 1) != 0;
    impl_->parse_statistics_at_open = (flags & 2) != 0;
    return FileOpen(path);
}

bool FbxReaderFbx7::FileOpen(const char* given) {
    FbxNumericLocaleC locale;
    if (IsFileOpen()) FileClose();
    // A relative path is taken from the current folder, its "." and ".."
    // parts resolved: it names the media folder and the messages.
    std::string absolute;
    if (given) {
        std::error_code ec;
        const std::filesystem::path named(given);
        const std::filesystem::path full = named.is_absolute() ? named : std::filesystem::absolute(named, ec);
        absolute = ec || named.is_absolute() ? std::string(given) : full.lexically_normal().string();
    }
    const char* path = given ? absolute.c_str() : nullptr;
    const int unprotected = impl_->Unprotect(path, nullptr, 0);
    if (unprotected < 0) return false;
    if (unprotected > 0) {
        impl_->io = OpenFbx7FieldLayer(nullptr, impl_->decrypted.data(), impl_->decrypted.size(), status_);
        impl_->path = impl_->io ? path : "";
        if (impl_->io) impl_->io->SetFilename(path);
        return impl_->io && AfterOpen(nullptr, impl_->decrypted.data(), impl_->decrypted.size());
    }
    impl_->io = OpenFbx7FieldLayer(path ? path : "", nullptr, 0, status_, FbxReadCacheSize(impl_->Options()));
    impl_->path = impl_->io ? path : "";
    return impl_->io && AfterOpen(path, nullptr, 0);
}

bool FbxReaderFbx7::FileOpenMemory(const void* data, size_t size) {
    FbxNumericLocaleC locale;
    if (IsFileOpen()) FileClose();
    const int unprotected = impl_->Unprotect(nullptr, data, size);
    if (unprotected < 0) return false;
    if (unprotected > 0) {
        data = impl_->decrypted.data();
        size = impl_->decrypted.size();
    }
    impl_->io = OpenFbx7FieldLayer(nullptr, data, size, status_);
    impl_->path.clear();
    return impl_->io && AfterOpen(nullptr, data, size);
}

bool FbxReaderFbx7::FileOpen(FbxStream* stream, void* stream_data) {
    if (IsFileOpen()) FileClose();
    return ReadWholeStream(stream, stream_data) && FileOpenMemory(StreamBytes().data(), StreamBytes().size());
}

void FbxReaderFbx7::SetEmbeddingExtractionFolder(const char* folder) {
    impl_->extraction_folder = folder ? folder : "";
    if (impl_->io) impl_->io->SetEmbeddingExtractionFolder(folder);
}

void FbxReaderFbx7::SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) {
    impl_->embedded_callback = callback;
    if (impl_->io) impl_->io->SetEmbeddedFileCallback(callback);
}

bool FbxReaderFbx7::AfterOpen(const char* path, const void* data, size_t size) {
    impl_->io->SetEmbeddedFileCallback(impl_->embedded_callback);
    int version = impl_->io->GetFileVersionNumber();
    // Older text files may name their version in their first line only.
    if (version <= 0 && !impl_->io->IsBinary())
        version = path ? FbxSniffFileVersionAt(path) : FbxSniffFileVersion(data, size);
    if (version <= 0) {
        impl_->io.reset();
        status_->SetCode(FbxStatus::eFailure, "No FBX header found");
        status_->SetCode(FbxStatus::eFailure, "File is corrupted: '%s'", path ? path : "memory");
        return false;
    }
    // FBX 5 and FBX 6 files have readers of their own; the FBX 5 reader
    // hands the objects, connections and takes of its layout 5.8 files here,
    // which FBX 6 lays out alike (so that layout takes FBX 6 versions too).
    const bool layout58 = impl_->accept_layout58 && version >= 5800 && version < 7000 &&
                          (version < 6000 || version == 6000 || version == 6100);
    if (!layout58 && (version < 7000 || version > 7700)) {
        int major = 0, minor = 0, revision = 0;
        FbxIO::ProjectConvertVersionNumber(version, major, minor, revision);
        impl_->io.reset();
        status_->SetCode(FbxStatus::eInvalidFileVersion, "FBX file version %d.%d.%d is not supported in this product",
                         major, minor, revision);
        return false;
    }
    impl_->options_read = false;
    FbxReadFileHeaderInfo(*impl_->io, impl_->header);
    if (impl_->header.mFileVersion <= 0) impl_->header.mFileVersion = version;
    if (impl_->importer) *impl_->importer->GetFileHeaderInfo() = impl_->header;
    ReadCameraResolution();
    if (impl_->parse_global_settings_at_open) {
        impl_->PreParseGlobalSettings();
    }
    if (impl_->parse_statistics_at_open) {
        impl_->ReadStatistics();
        impl_->Rewind();
    }
    return true;
}

// The header's current camera and resolution, kept when both sizes and the
// mode are given.
void FbxReaderFbx7::ReadCameraResolution() {
    ClearCurrentCameraResolution();
    const FbxFileHeaderInfo::RenderResolution& r = impl_->header.mDefaultRenderResolution;
    if (r.mIsOK)
        SetCurrentCameraResolution(r.mCameraName.Buffer(), r.mResolutionMode.Buffer(), r.mResolutionW, r.mResolutionH);
}

bool FbxReaderFbx7::FileClose() {
    if (!impl_->io) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    impl_->io->ProjectClose();
    impl_->io.reset();
    impl_->decrypted.clear();
    return true;
}

bool FbxReaderFbx7::IsFileOpen() { return impl_->io != nullptr; }

bool FbxReaderFbx7::GetReadOptions(bool parse_file_as_needed) {
    if (!impl_->io) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    // The options are read in the main section, which is opened for them
    // when none is open (and closed again).
    if (!parse_file_as_needed) return false;
    const bool opened = impl_->io->GetCurrentSection() < 0;
    if (opened && !impl_->io->OpenMainSection()) return false;
    impl_->ReadImportOptions();
    impl_->options_read = true;
    if (opened) impl_->io->CloseSection();
    return true;
}

FbxDocumentInfo* FbxReaderFbx7::GetSceneInfo() {
    if (!impl_->io) return nullptr;
    return impl_->HeaderSceneInfo();
}

FbxArray<FbxTakeInfo*>* FbxReaderFbx7::GetTakeInfo() {
    if (!impl_->io) return nullptr;
    FbxReadTakeInfoList(*impl_->io, take_list_);
    return &take_list_.Takes();
}

bool FbxReaderFbx7::Read(FbxDocument* document) {
    if (!document) {
        status_->SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    if (!impl_->io) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    FbxScene* scene = FbxCast<FbxScene>(document);
    // Another document is read through a scene of the reader's own, whose
    // objects it takes at the end (FBX 7 files; FBX 6 layouts read scenes).
    struct ReadingScene {
        FbxDocument*& document;
        FbxScene* scene = nullptr;
        ~ReadingScene() {
            document = nullptr;
            if (scene) scene->Destroy();
        }
    } own{impl_->plain_document};
    if (!scene) {
        if (impl_->io->GetFileVersionNumber() < 7000) {
            status_->SetCode(FbxStatus::eInvalidParameter, "Only scenes are read from FBX 6 files");
            return false;
        }
        own.scene = FbxScene::Create(document->GetFbxManager(), document->GetName());
        if (!own.scene) {
            status_->SetCode(FbxStatus::eFailure, "Invalid document handle");
            return false;
        }
        scene = own.scene;
    }
    impl_->plain_document = own.scene ? document : nullptr;
    FbxNumericLocaleC locale;
    // The document is read in the main section (opened here when none is).
    const bool section_opened = impl_->io->GetCurrentSection() < 0;
    if (section_opened && !impl_->io->OpenMainSection()) {
        status_->SetCode(FbxStatus::eInvalidFile, "File is corrupted: '%s'", impl_->path.c_str());
        return false;
    }
    // A protected file opened with one password is read only while the
    // options still give a password that opens it.
    if (impl_->WrongPassword()) {
        if (section_opened) impl_->io->CloseSection();
        status_->SetCode(FbxStatus::ePasswordError, "Wrong password");
        return false;
    }
    impl_->Rewind();
    // Reading a 5.8 file for the FBX 5 reader, it leaves the import's
    // events and notices to the reader the caller has.
    const bool announce = !impl_->accept_layout58;
    if (announce) {
        FbxEmitDocumentEvent<FbxEventPreImport>(document);
        if (!own.scene) NotifyPluginsReadBegin(*scene);
    }
    impl_->take_list = take_list_.Takes().GetCount() > 0 ? &take_list_ : nullptr;
    impl_->unresolved_references = false;
    // The scene read into holds what the file holds: what it held goes
    // (its root node and settings stay).
    if (announce && !own.scene) scene->Clear();
    bool ok = impl_->ReadDocument(scene);
    // A block that failed to parse lost its records, an array that did not
    // hold together its values: the file is corrupted. Values refused for
    // their size (the message names them) fail the read whatever the checks.
    if (ok && impl_->io->IsDamaged()) {
        if (!impl_->io->GetDamageMessage().empty()) {
            status_->SetCode(FbxStatus::eInvalidFile, "%s", impl_->io->GetDamageMessage().c_str());
            ok = false;
        } else {
            status_->SetCode(FbxStatus::eInvalidFile, "File is corrupted: '%s'", impl_->path.c_str());
        }
    }
    // A corrupted file fails a strict read; a relaxed one, and any other
    // fault the status tells, keep what was read.
    if (ok && impl_->strict && status_->GetCode() == FbxStatus::eInvalidFile) ok = false;
    impl_->take_list = nullptr;
    if (announce && !own.scene) NotifyPluginsReadEnd(*scene);
    impl_->Rewind();
    if (section_opened) impl_->io->CloseSection();
    const bool read = ok && FbxSceneChecker::CheckImportedScene(scene, impl_->IOSettings(), status_);
    if (read && own.scene) impl_->MoveIntoPlainDocument(*own.scene);
    // Objects whose originals are in no document at hand are read on their
    // own: the read stands, and says so.
    if (read && announce) FbxEmitDocumentEvent<FbxEventPostImport>(document);
    // What a damaged file lost, or had mended, each said in the status's
    // history (the last one its message): the read stands.
    if (read) impl_->NoteOddNumbers();
    if (read && !impl_->notes.empty()) {
        for (const auto& [code, note] : impl_->notes) status_->SetCode(code, "%s", note.c_str());
    }
    if (read && impl_->unresolved_references) status_->SetCode(FbxStatus::eFailure, "Unresolved external references");
    return read;
}

void FbxReaderFbx7::SetProgressHandler(FbxProgress* progress) { impl_->progress = progress; }

const FbxFileHeaderInfo& FbxReaderFbx7::GetFileHeaderInfo() const { return impl_->header; }

bool FbxReaderFbx7::GetStatistics(FbxStatistics* statistics) {
    if (!statistics) return false;
    if (impl_->statistics) {
        *statistics = *impl_->statistics;
        return true;
    }
    statistics->Reset();
    return false;
}

bool FbxReaderFbx7::GetAxisInfo(FbxAxisSystem* axis, FbxSystemUnit* unit) {
    if (!axis || !unit) return false;
    *axis = impl_->temp_settings->GetAxisSystem();
    *unit = impl_->temp_settings->GetSystemUnit();
    return true;
}

bool FbxReaderFbx7::GetFrameRate(FbxTime::EMode& mode) {
    mode = impl_->temp_settings->GetTimeMode();
    return mode != FbxTime::eDefaultMode;
}

void FbxReaderFbx7::SetStrictCheck(bool on) { impl_->strict = on; }

void FbxReaderFbx7::AcceptLayout58(bool on) { impl_->accept_layout58 = on; }

void FbxReaderFbx7::SetLayout58ObjectPasses(Layout58ObjectPasses passes) {
    impl_->layout58_object_passes = std::move(passes);
}

void FbxReaderFbx7::SetLayout58LayerElements(Layout58LayerElements reader) {
    FbxReaderFbx7Impl* impl = impl_.get();
    impl_->layer_element_reader = [impl, reader](FbxLayerContainer& geometry, FbxLayerElementLists& lists) {
        if (impl->layout58_rules && impl->io) reader(*impl->io, geometry, lists);
    };
}

void FbxReaderFbx7::SetIOSettings(FbxIOSettings* settings) {
    impl_->settings = settings;
    // The options can relax the checks; SetStrictCheck still decides after.
    if (settings && settings->GetBoolProp((std::string(kImportOptions) + "RelaxedFbxCheck").c_str(), false))
        SetStrictCheck(false);
}

namespace {
FbxReader* CreateFbx7Reader(FbxManager& manager, FbxImporter* importer, int, int plugin_id) {
    return FbxWithImporterSettings(new FbxReaderFbx7(manager, importer, plugin_id), importer);
}

void* GetFbxReaderInfo(int request, int index) {
    static const char* extensions[] = {"fbx", nullptr};
    static const char* descriptions[] = {"FBX (*.fbx)", nullptr};
    static uint8_t header = 1;
    switch (request) {
    case FbxIOPluginRegistry::eInfoExtensions: return extensions;
    case FbxIOPluginRegistry::eInfoDescriptions: return descriptions;
    case FbxIOPluginRegistry::eInfoHeaderFlag: return index == 0 ? &header : nullptr;
    default: return nullptr;
    }
}
}  // namespace

void FbxRegisterFbx7Reader(FbxIOPluginRegistry& registry) {
    int first = -1, count = 0;
    if (registry.FindReaderByExtension("fbx") >= 0) return;
    registry.SetBuiltIn(true);
    registry.RegisterReader(CreateFbx7Reader, GetFbxReaderInfo, first, count);
    registry.SetBuiltIn(false);
    if (first >= 0 && registry.GetNativeReaderFormat() < 0) registry.SetNativeReaderFormat(first);
}

// --- the shared sections for a reader of its own ------------------------------

FbxSectionReading::FbxSectionReading(FbxManager& manager, FbxImporter* importer, FbxStatus& status, FbxReader& owner)
    : impl_(std::make_unique<FbxReaderFbx7Impl>(manager, importer, status)) {
    impl_->temp_settings = FbxGlobalSettings::Create(&manager, "TempGlobalSettings");
    impl_->reader = &owner;
}

FbxSectionReading::~FbxSectionReading() {
    // The field layer belongs to the owner.
    (void)impl_->io.release();
}

void FbxSectionReading::UseFieldLayer(FbxIO* io, const char* path) {
    (void)impl_->io.release();
    impl_->io.reset(io);
    impl_->path = io && path ? path : "";
    if (io && path && *path) io->SetFilename(path);
    if (io) impl_->fbx6 = io->GetFileVersionNumber() < 7000;
    // The header's scene information goes with the file closed.
    if (io) return;
    if (impl_->info_scene) impl_->info_scene->Destroy();
    impl_->info_scene = nullptr;
    impl_->has_scene_info = false;
}

int FbxSectionReading::Unprotect(const char* path, const void* data, size_t size) {
    return impl_->Unprotect(path, data, size);
}
const std::vector<uint8_t>& FbxSectionReading::DecryptedBytes() const { return impl_->decrypted; }
void FbxSectionReading::ForgetDecryptedBytes() { impl_->decrypted.clear(); }

void FbxSectionReading::SetIOSettings(FbxIOSettings* settings) { impl_->settings = settings; }
void FbxSectionReading::SetImportFlag(const char* name, bool on) {
    impl_->import_flags[name] = on;
    impl_->wanted_element_kinds = -1;
}
FbxIOSettings* FbxSectionReading::Options() const { return impl_->Options(); }
void FbxSectionReading::SetStrict(bool on) { impl_->strict = on; }
void FbxSectionReading::SetProgress(FbxProgress* progress) { impl_->progress = progress; }
void FbxSectionReading::SetProgressPaused(bool paused) { impl_->progress_paused = paused; }
void FbxSectionReading::SetLayerElementReader(FbxLayerElementReader reader) {
    impl_->layer_element_reader = std::move(reader);
}
void FbxSectionReading::SetMarkerReader(std::function<void(FbxMarker&)> reader) {
    impl_->marker_reader = std::move(reader);
}
void FbxSectionReading::SetChannelLayersReader(FbxChannelLayersReader reader) {
    impl_->channel_layers_reader = std::move(reader);
}
void FbxSectionReading::SetClassTemplates(FbxTemplateMap& store, std::function<bool(FbxObject*)> applier) {
    impl_->templates = &store;
    impl_->class_template_applier = std::move(applier);
}

void FbxSectionReading::SetShapeReader(std::function<bool(FbxShape&, FbxGeometry&)> reader) {
    impl_->shape_reader = std::move(reader);
}
void FbxSectionReading::Rewind() {
    if (impl_->io) impl_->Rewind();
}

void FbxSectionReading::ReadFileHeader(FbxFileHeaderInfo& header) { FbxReadFileHeaderInfo(*impl_->io, header); }

void FbxSectionReading::ReadImportOptions() { impl_->ReadImportOptions(); }

void FbxSectionReading::ReadTakeInfos(FbxTakeInfoList& takes) { FbxReadTakeInfoList(*impl_->io, takes); }

void FbxSectionReading::ApplyPluginParameters(FbxObject& parameters) { impl_->ApplyPluginParameters(&parameters); }

void FbxSectionReading::Begin(FbxScene& scene, FbxTakeInfoList* takes) {
    impl_->ClearRead();
    impl_->notes.clear();
    impl_->coordinates_read_as_zero = false;
    impl_->scene = &scene;
    impl_->fbx6 = impl_->io->GetFileVersionNumber() < 7000;
    impl_->take_list = takes;
    impl_->unresolved_references = false;
    animation_links_.clear();
    impl_->Rewind();
}

bool FbxSectionReading::ReadSceneInfoSection() { return impl_->ReadSceneInfoSection(); }

bool FbxSectionReading::ReadReferences() {
    impl_->ReadReferences();
    return !impl_->unresolved_references;
}

bool FbxSectionReading::BeginObjects() {
    FbxIO* io = impl_->io.get();
    if (!io->FieldReadBegin("Objects")) return false;
    if (!io->FieldReadBlockBegin()) {
        io->FieldReadEnd();
        return false;
    }
    return true;
}

bool FbxSectionReading::ReadSceneInfoRecord() {
    FbxScene& scene = *impl_->scene;
    auto properties = [this](FbxObject& object) { impl_->ApplyProperties(&object, impl_->ReadProperties70()); };
    return FbxReadSceneInfoRecord(*impl_->io, scene, properties,
                                  [&]() { return FbxReadThumbnailRecord(*impl_->io, scene, properties); });
}

FbxScene* FbxSectionReading::ReadingScene() const { return impl_->scene; }

void FbxSectionReading::ReadPropertyBlock(FbxObject& object) {
    impl_->ApplyProperties(&object, impl_->ReadProperties70());
}

bool FbxSectionReading::ReadPropertyTemplate(const std::string& class_name) {
    impl_->ReadPropertyTemplate(class_name);
    return true;
}

void FbxSectionReading::EndObjects() {
    impl_->io->FieldReadBlockEnd();
    impl_->io->FieldReadEnd();
}

int FbxSectionReading::ObjectCount(const char* type) const { return impl_->io->FieldGetInstanceCount(type); }

bool FbxSectionReading::NextObject(const char* type, ObjectRecord& record, bool& valid) {
    FbxIO* io = impl_->io.get();
    record = ObjectRecord();
    record.type = type;
    if (!io->FieldReadBegin(type)) return false;
    FbxIOFieldInstance* inst = io->FieldGetCurrentInstance();
    valid = inst && inst->GetValueCount() >= 1;
    // The scene's settings record names nothing.
    if (!valid && inst && record.type == "GlobalSettings") return valid = true;
    if (!valid) {
        valid = impl_->Check(false, "[Objects] Object record without id and name");
        return true;
    }
    record.full_name = io->FieldReadC();
    record.name = StripClassPrefix(record.full_name.c_str());
    record.sub_type = inst->GetValueCount() > 1 ? io->FieldReadC() : "";
    // "ReferenceTo" and a reference name of "References".
    if (inst->GetValueCount() > inst->value_cursor && std::string(io->FieldReadC()) == "ReferenceTo" &&
        inst->GetValueCount() > inst->value_cursor) {
        record.reference_name = io->FieldReadC();
        record.referenced = impl_->ReferencedObject(record.reference_name.c_str());
    }
    return true;
}

void FbxSectionReading::PassObject() { impl_->io->FieldReadEnd(); }
void FbxSectionReading::RestartObjects() { impl_->io->FieldReadResetPosition(); }

bool FbxSectionReading::EnterObjectBlock() { return impl_->io->FieldReadBlockBegin(); }
void FbxSectionReading::LeaveObjectBlock() { impl_->io->FieldReadBlockEnd(); }

bool FbxSectionReading::EndObject(const ObjectRecord& record) {
    impl_->io->FieldReadEnd();
    impl_->Step(record.name.c_str());
    if (!impl_->Cancelled()) return true;
    impl_->status->SetCode(FbxStatus::eFailure, "The import was cancelled");
    return false;
}

// An FBX 6 file's records are all read, whatever the options, except its
// materials: without the material option a user wants none of them.
bool FbxSectionReading::Wanted(const ObjectRecord& record) const {
    return record.type != "Material" || impl_->Wanted(record.type.c_str(), record.sub_type);
}

FbxObject* FbxSectionReading::CreateOrCloneObject(const ObjectRecord& record) {
    if (impl_->layout58_rules && !FbxReaderFbx7Impl::IsLayout58Kind(record.type, record.sub_type)) return nullptr;
    impl_->pending_reference = record.referenced;
    FbxObject* object = impl_->CreateReadObject(record.type, record.name, record.sub_type);
    impl_->pending_reference = nullptr;
    if (!object) return nullptr;
    impl_->RegisterObjectId(impl_->IdOfName(record.full_name), object);
    // Objects made without the class factory keep the link all the same
    // (to an object of their class only).
    FbxObject* reference = record.referenced;
    if (reference && object != reference && !object->GetReferenceTo() &&
        object->GetClassId() == reference->GetClassId())
        object->SetReferenceTo(reference);
    return object;
}

FbxObject* FbxSectionReading::CreateGenericObject(const ObjectRecord& record) {
    FbxObject* object = impl_->CreateReadObjectOfClass<FbxObject>(record.type, record.name.c_str(), record.sub_type);
    if (object) impl_->RegisterObjectId(impl_->IdOfName(record.full_name), object);
    return object;
}

bool FbxSectionReading::ReadObjectBody(FbxObject& object) { return impl_->ReadObjectBody(&object, ""); }

FbxNode* FbxSectionReading::MakeModelNode(const ObjectRecord& record) {
    impl_->pending_reference = record.referenced;
    FbxNode* node = impl_->Make<FbxNode>(record.name.c_str());
    impl_->pending_reference = nullptr;
    if (node) impl_->RegisterObjectId(impl_->IdOfName(record.full_name), node);
    return node;
}

FbxObject* FbxSectionReading::MakeModelAttribute(const std::string& sub, const std::string& name, FbxObject* referenced,
                                                 bool& ok) {
    return impl_->MakeModelAttribute6(sub, name, referenced, ok);
}

void FbxSectionReading::RegisterObject(const std::string& full_name, FbxObject& object) {
    impl_->RegisterObjectId(impl_->IdOfName(full_name), &object);
}

FbxObject* FbxSectionReading::ReferencedObject(const char* reference_name) {
    return impl_->ReferencedObject(reference_name);
}

void FbxSectionReading::ReadModelProperties(FbxNode& node, FbxObject* attribute) {
    impl_->ReadModelProperties6(node, attribute);
}

bool FbxSectionReading::ReadObjectProperties(FbxObject& object) { return impl_->ReadGenericObject(object); }
void FbxSectionReading::ReadStereoPrecompContent(FbxCameraStereo& stereo) { impl_->ReadStereoPrecompContent(stereo); }
void FbxSectionReading::ReadCameraSwitcher(FbxCameraSwitcher& switcher) { impl_->ReadCameraSwitcherNames(switcher); }
bool FbxSectionReading::ReadPatchFields(FbxPatch& patch) { return impl_->ReadPatchFields(patch); }
void FbxSectionReading::ReadMeshSmoothness(FbxMesh& mesh) { impl_->ReadMeshSmoothness(mesh); }
bool FbxSectionReading::ReadMeshVertices(FbxMesh& mesh) { return impl_->ReadMeshVertices(mesh); }
bool FbxSectionReading::ReadMeshPolygons(FbxMesh& mesh) { return impl_->ReadMeshPolygons(mesh); }
bool FbxSectionReading::ReadMeshEdges(FbxMesh& mesh) { return impl_->ReadMeshEdges(mesh); }
bool FbxSectionReading::ReadLayers(FbxLayerContainer& geometry) { return impl_->ReadLayers(geometry); }

bool FbxSectionReading::ReadLink(FbxCluster& cluster, int control_points, const std::string& link_name) {
    if (!impl_->ReadLinkCluster(cluster, control_points)) return false;
    // The link node is found by its name once the nodes are read.
    impl_->linked_by_name.emplace_back(&cluster, StripClassPrefix(link_name.c_str()));
    return true;
}

bool FbxSectionReading::ReadNurbsRecord(const ObjectRecord& record) {
    return impl_->ReadNurbsGrid(impl_->IdOfName(record.full_name), record.name, record.sub_type == "NurbsSurface");
}

bool FbxSectionReading::ReadOtherRecord(const ObjectRecord& record) {
    const int64_t id = impl_->IdOfName(record.full_name);
    if (record.type == "PluginParameters") {
        // Named after the extension, versioned by the sub-type.
        impl_->plugin_properties = impl_->ReadProperties70();
        if (impl_->reader) impl_->reader->ReadPluginParameters(record.name.c_str(), record.sub_type.c_str());
        impl_->plugin_properties.clear();
        return true;
    }
    impl_->record_id = id;
    FbxObject* object = CreateOrCloneObject(record);
    return !object || ReadObjectBody(*object);
}

void FbxSectionReading::DiscardObject(FbxObject& object) {
    impl_->RemoveObject(&object);
    object.Destroy();
}

bool FbxSectionReading::Holds(const ObjectRecord& record) const {
    auto named = impl_->id_of_name.find(record.full_name);
    return named != impl_->id_of_name.end() && impl_->objects.count(named->second) > 0;
}

void FbxSectionReading::ListObjects(std::vector<std::pair<std::string, FbxObject*>>& out) const {
    out.clear();
    for (const auto& [name, id] : impl_->id_of_name)
        if (FbxObject* object = impl_->objects.Get(id)) out.emplace_back(name, object);
}

void FbxSectionReading::ConnectObjects(FbxObject& src, FbxObject& dst) { impl_->ConnectObjectPair(&src, &dst); }

bool FbxSectionReading::KeepAnimationConnection(const char* kind, const char* src, const char* dst,
                                                const char* property) {
    auto named = impl_->id_of_name.find(src);
    if (named == impl_->id_of_name.end()) return false;
    const int64_t id = named->second;
    if (!FbxCast<FbxAnimCurve>(impl_->objects.Get(id))) return false;
    animation_links_.push_back({kind, property ? property : "", id, impl_->IdOfName(dst)});
    return true;
}

void FbxSectionReading::CompleteConnections(const std::vector<FbxNode*>& nodes, bool keep_producer_sources,
                                            bool shapes) {
    std::vector<Link> links;
    for (const AnimationConnection& a : animation_links_) {
        Link l;
        l.kind = a.kind;
        l.src = a.src;
        l.dst = a.dst;
        l.property = a.property;
        links.push_back(std::move(l));
    }
    impl_->CompleteConnections(links, &nodes, keep_producer_sources, shapes, false);
    animation_links_.clear();
}

void FbxSectionReading::RebuildTrimSurfaceRegions() { impl_->RebuildTrimSurfaceRegions(); }
void FbxSectionReading::FixSubDivisions() { impl_->FixSubDivisions(); }
void FbxSectionReading::DecodeNames() { impl_->DecodeNames(); }

void FbxSectionReading::ReadTakeThumbnail() {
    FbxIO& io = *impl_->io;
    FbxScene& scene = *impl_->scene;
    FbxDocumentInfo* info = scene.GetDocumentInfo();
    if (info && !info->GetSceneThumbnail() && io.FieldGetInstanceCount("Thumbnail"))
        info->SetSceneThumbnail(FbxReadThumbnailRecord(io, scene, [this](FbxObject& thumbnail) {
            impl_->ApplyProperties(&thumbnail, impl_->ReadProperties70());
        }));
}

bool FbxSectionReading::ReadTakeChannels(FbxObject& object, FbxAnimLayer& layer) {
    if (FbxNode* node = FbxCast<FbxNode>(&object)) return impl_->ReadTransformChannels6(*node, layer);
    return impl_->ReadObjectChannels6(object, layer);
}

bool FbxSectionReading::FinishScene(bool animation) { return impl_->FinishRead(true, animation, false); }

void FbxSectionReading::End() {
    // What the read left out or mended, said once it stands.
    impl_->NoteOddNumbers();
    if (!impl_->status->Error())
        for (const auto& [code, note] : impl_->notes) impl_->status->SetCode(code, "%s", note.c_str());
    impl_->notes.clear();
    impl_->take_list = nullptr;
    impl_->ClearRead();
    impl_->Rewind();
}

std::string FbxSectionReading::MediaFolder() const { return impl_->MediaFolder(); }

}  // namespace fbxsdk
