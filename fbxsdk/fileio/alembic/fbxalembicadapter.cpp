#include "fbxsdk/fileio/alembic/fbxalembicadapter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "fbxsdk/components/filelib/filelib.h"
#include "fbxsdk/fileio/alembic/fbxalembic_internal.h"
#include "kam/abc/alembic.h"

namespace fbxsdk {

using alembic::Array_Property_Data;
using alembic::Compound_Property_Data;
using alembic::Plain_Old_Data_Type;
using alembic::Property;
using alembic::Property_Type;
using alembic::Scalar_Property_Data;

namespace abcx {

std::string_view Meta(const alembic::Archive_Metadata* m, std::string_view key) {
    if (!m) return {};
    auto it = m->find(key);
    return it == m->end() ? std::string_view{} : it->second;
}

const Property* Find(const Compound_Property_Data* c, std::string_view name) {
    if (!c) return nullptr;
    auto it = c->property_map.find(name);
    if (it == c->property_map.end() || it->second >= c->properties.size()) return nullptr;
    return &c->properties[it->second];
}

const Compound_Property_Data* Compound(const Property* p) {
    return p ? std::get_if<Compound_Property_Data>(&p->data) : nullptr;
}
const Array_Property_Data* Array(const Property* p) { return p ? std::get_if<Array_Property_Data>(&p->data) : nullptr; }
const Scalar_Property_Data* Scalar(const Property* p) {
    return p ? std::get_if<Scalar_Property_Data>(&p->data) : nullptr;
}

const Compound_Property_Data* Geom(const alembic::Object* o) {
    return o ? Compound(Find(&o->properties, ".geom")) : nullptr;
}

uint64_t SampleCount(const Property* p) {
    if (const Array_Property_Data* a = Array(p)) return a->num_samples;
    if (const Scalar_Property_Data* s = Scalar(p)) return s->num_samples;
    return 0;
}

bool IsConstant(const Property* p) {
    if (const Array_Property_Data* a = Array(p)) return a->is_constant;
    if (const Scalar_Property_Data* s = Scalar(p)) return s->is_constant;
    return true;
}

double SampleTime(const alembic::Time_Sampling* ts, uint64_t i) {
    if (!ts || ts->sample_times.empty()) return double(i);
    const uint32_t spc = ts->type.num_samples_per_cycle ? ts->type.num_samples_per_cycle : 1;
    if (ts->type.time_per_cycle >= alembic::ACYCLIC_TIME_PER_CYCLE * 0.5) {
        const size_t k = std::min<size_t>(size_t(i), ts->sample_times.size() - 1);
        return ts->sample_times[k];
    }
    const uint64_t cycle = i / spc, j = i % spc;
    const double base = j < ts->sample_times.size() ? ts->sample_times[size_t(j)] : ts->sample_times.back();
    return base + double(cycle) * ts->type.time_per_cycle;
}

uint64_t NearestIndex(const alembic::Time_Sampling* ts, uint64_t n, double seconds) {
    if (n <= 1) return 0;
    uint64_t lo = 0, hi = n - 1;
    if (seconds <= SampleTime(ts, 0)) return 0;
    if (seconds >= SampleTime(ts, hi)) return hi;
    while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (SampleTime(ts, mid) <= seconds)
            lo = mid;
        else
            hi = mid;
    }
    return seconds - SampleTime(ts, lo) <= SampleTime(ts, hi) - seconds ? lo : hi;
}

const alembic::Array_Sample* ArraySampleAt(const Array_Property_Data* a, double seconds) {
    if (!a || a->samples.empty() || !a->header) return nullptr;
    const uint64_t i = NearestIndex(a->header->header.time_sampling, a->num_samples, seconds);
    const uint32_t k = alembic::stored_sample_index(a->header->features, uint32_t(i));
    return k < a->samples.size() ? &a->samples[k] : nullptr;
}

const alembic::Scalar_Sample* ScalarSampleAt(const Scalar_Property_Data* s, double seconds) {
    if (!s || s->samples.empty() || !s->header) return nullptr;
    const uint64_t i = NearestIndex(s->header->header.time_sampling, s->num_samples, seconds);
    const uint32_t k = alembic::stored_sample_index(s->header->features, uint32_t(i));
    return k < s->samples.size() ? &s->samples[k] : nullptr;
}

uint64_t Elements(const alembic::Array_Sample& s, uint64_t element_bytes) {
    if (s.dims.empty() || element_bytes == 0) return 0;
    uint64_t n = 1;
    for (uint64_t d : s.dims) {
        if (d && n > UINT64_MAX / d) return 0;
        n *= d;
    }
    // Never more elements than the stored bytes hold.
    return n <= s.data.size() / element_bytes ? n : 0;
}

bool IsFloat(Plain_Old_Data_Type pod) {
    return pod == Plain_Old_Data_Type::Float16 || pod == Plain_Old_Data_Type::Float32 ||
           pod == Plain_Old_Data_Type::Float64;
}

bool FloatArray(const Array_Property_Data* a, uint8_t extent) {
    return a && a->header && a->header->header.data_type.pod == Plain_Old_Data_Type::Float32 &&
           a->header->header.data_type.extent == extent;
}

GeomParam Param(const Compound_Property_Data* geom, std::string_view name, uint8_t extent) {
    GeomParam g;
    const Property* p = Find(geom, name);
    if (!p) return g;
    const alembic::Archive_Metadata* meta = p->header.metadata;
    if (const Compound_Property_Data* c = Compound(p)) {
        g.values = Array(Find(c, ".vals"));
        g.indices = Array(Find(c, ".indices"));
        if (g.values && g.values->header) meta = g.values->header->header.metadata;
        if (!g.values && Find(c, ".vals")) return {};
        if (Meta(p->header.metadata, "geoScope").size()) meta = p->header.metadata;
    } else {
        g.values = Array(p);
    }
    if (!FloatArray(g.values, extent)) return {};
    if (g.indices && !(g.indices->header && (g.indices->header->header.data_type.pod == Plain_Old_Data_Type::Uint32 ||
                                             g.indices->header->header.data_type.pod == Plain_Old_Data_Type::Int32)))
        return {};
    g.scope = std::string(Meta(meta, "geoScope"));
    g.valid = true;
    return g;
}

// Values of a parameter at a time with its indices resolved; false when an
// index names no stored value.
bool Expanded(const GeomParam& g, double seconds, int extent, std::vector<float>& out) {
    out.clear();
    const alembic::Array_Sample* v = ArraySampleAt(g.values, seconds);
    if (!v) return false;
    const uint64_t n = Elements(*v, uint64_t(extent) * 4);
    if (!g.indices) {
        out.resize(size_t(n) * size_t(extent));
        if (n) std::memcpy(out.data(), v->data.data(), out.size() * 4);
        return true;
    }
    const alembic::Array_Sample* ix = ArraySampleAt(g.indices, seconds);
    if (!ix) return false;
    const uint64_t m = Elements(*ix, 4);
    out.resize(size_t(m) * size_t(extent));
    for (uint64_t i = 0; i < m; i++) {
        uint32_t k;
        std::memcpy(&k, ix->data.data() + 4 * i, 4);
        if (k >= n) return false;
        std::memcpy(&out[size_t(i) * size_t(extent)], v->data.data() + size_t(k) * size_t(extent) * 4,
                    size_t(extent) * 4);
    }
    return true;
}

bool NormalScope(const std::string& s) { return s == "vtx" || s == "var" || s == "fvr"; }

}  // namespace abcx

using namespace abcx;

// ---------------------------------------------------------------------------
// Entries

namespace {
void Collect(const Compound_Property_Data& c, std::vector<const Property*>& scalars,
             std::vector<const Property*>& arrays) {
    for (const Property& p : c.properties) {
        if (p.header.type == Property_Type::Scalar)
            scalars.push_back(&p);
        else if (p.header.type == Property_Type::Array)
            arrays.push_back(&p);
        else if (const Compound_Property_Data* inner = Compound(&p))
            Collect(*inner, scalars, arrays);
    }
}

FbxTime TimeOf(double seconds) {
    FbxTime t;
    t.SetSecondDouble(seconds);
    return t;
}
}  // namespace

FbxAlembicXformSchemaWrapper::FbxAlembicXformSchemaWrapper(const alembic::Object* object)
    : FbxAlembicSampledSchemaWrapper(object, FbxAlembicKind::eXform),
      xform_(object ? Compound(Find(&object->properties, ".xform")) : nullptr) {}

FbxAlembicSampledSchemaWrapper::OwnSampling FbxAlembicXformSchemaWrapper::SamplingOf(
    const Compound_Property_Data* xform) {
    OwnSampling s;
    const Property* vals = Find(xform, ".vals");
    if (!vals) vals = Find(xform, ".ops");
    if (!vals) {
        s.count = 1;
        return s;
    }
    s.count = SampleCount(vals);
    s.constant = IsConstant(vals) || s.count <= 1;
    s.sampling = vals->header.time_sampling;
    return s;
}

FbxAlembicGeometrySchemaWrapper::FbxAlembicGeometrySchemaWrapper(const alembic::Object* object, FbxAlembicKind kind)
    : FbxAlembicSampledSchemaWrapper(object, kind), geom_(Geom(object)) {}

FbxAlembicSampledSchemaWrapper::OwnSampling FbxAlembicGeometrySchemaWrapper::GetOwnSampling() const {
    OwnSampling s;
    const Property* p = Find(geom_, "P");
    if (!p) return s;
    s.count = SampleCount(p);
    s.constant = IsConstant(p) || s.count <= 1;
    // The topology of the kind: the faces of meshes and surfaces, the vertex
    // counts of curves, the sizes, orders and knots of patches.
    static const std::vector<const char*> kFaces = {".faceIndices", ".faceCounts"}, kCurves = {"nVertices"},
                                          kPatches = {"nu", "nv", "uOrder", "vOrder", "uKnot", "vKnot"};
    const std::vector<const char*>& topology = GetKind() == FbxAlembicKind::eCurves    ? kCurves
                                               : GetKind() == FbxAlembicKind::eNuPatch ? kPatches
                                                                                       : kFaces;
    for (const char* name : topology) {
        const Property* t = Find(geom_, name);
        if (t && !IsConstant(t) && SampleCount(t) > 1) s.constant = false;
    }
    s.sampling = p->header.time_sampling;
    return s;
}

FbxAlembicMaterialSchemaWrapper::FbxAlembicMaterialSchemaWrapper(const alembic::Object* object)
    : FbxAlembicSchemaWrapper(object, FbxAlembicKind::eMaterial),
      material_(object ? Compound(Find(&object->properties, ".material")) : nullptr) {}

namespace {
// The sampling of the transform above an object, when it is one.
bool XformAbove(const alembic::Object*& up, FbxAlembicSampledSchemaWrapper::OwnSampling& s) {
    up = up ? up->parent : nullptr;
    if (!up || FbxAlembicAdapter::KindOf(up) != FbxAlembicKind::eXform) return false;
    s = FbxAlembicXformSchemaWrapper::SamplingOf(Compound(Find(&up->properties, ".xform")));
    return true;
}
}  // namespace

// The time sampling that gives the sample count (own, or that of the first
// transform above with 2 or more samples), and that count.
const alembic::Time_Sampling* FbxAlembicSampledSchemaWrapper::SamplingSource(uint64_t& n) const {
    OwnSampling s = GetOwnSampling();
    n = s.count;
    const alembic::Time_Sampling* ts = s.sampling;
    for (const alembic::Object* up = GetObjectReader(); n < 2 && XformAbove(up, s);) {
        n = s.count;
        ts = s.sampling;
    }
    return ts;
}

bool FbxAlembicSampledSchemaWrapper::IsAnimated() const {
    OwnSampling s = GetOwnSampling();
    bool constant = s.constant;
    for (const alembic::Object* up = GetObjectReader(); constant && XformAbove(up, s);) constant = s.constant;
    return !constant;
}

int FbxAlembicSampledSchemaWrapper::GetSampleCount() const {
    uint64_t n = 0;
    SamplingSource(n);
    return int(std::min<uint64_t>(n, INT32_MAX));
}

FbxTime FbxAlembicSampledSchemaWrapper::GetStartTime() const {
    uint64_t n = 0;
    return TimeOf(SampleTime(SamplingSource(n), 0));
}

FbxTime FbxAlembicSampledSchemaWrapper::GetEndTime() const {
    uint64_t n = 0;
    const alembic::Time_Sampling* ts = SamplingSource(n);
    return TimeOf(SampleTime(ts, n > 0 ? n - 1 : 0));
}

// Kinds are tried in the order transform, poly mesh, curves, subdivision
// surface, NURBS patch, material.
std::unique_ptr<FbxAlembicSchemaWrapper> FbxAlembicSchemaWrapper::Create(const alembic::Object* object,
                                                                         FbxAlembicKind kind) {
    std::unique_ptr<FbxAlembicSchemaWrapper> w;
    if (!object) return w;
    switch (kind) {
    case FbxAlembicKind::eXform: w = std::make_unique<FbxAlembicXformSchemaWrapper>(object); break;
    case FbxAlembicKind::ePolyMesh: w = std::make_unique<FbxAlembicPolyMeshSchemaWrapper>(object); break;
    case FbxAlembicKind::eCurves: w = std::make_unique<FbxAlembicCurvesSchemaWrapper>(object); break;
    case FbxAlembicKind::eSubD: w = std::make_unique<FbxAlembicSubDSchemaWrapper>(object); break;
    case FbxAlembicKind::eNuPatch: w = std::make_unique<FbxAlembicNuPatchSchemaWrapper>(object); break;
    case FbxAlembicKind::eMaterial: w = std::make_unique<FbxAlembicMaterialSchemaWrapper>(object); break;
    case FbxAlembicKind::eNone: return w;
    }
    w->CollectProperties(object->properties);
    return w;
}

void FbxAlembicSchemaWrapper::CollectProperties(const Compound_Property_Data& compound) {
    Collect(compound, scalars_, arrays_);
}

const Property* FbxAlembicSchemaWrapper::FindScalarProperty(const char* name) const {
    for (const Property* p : scalars_)
        if (name && p->header.name == name) return p;
    return nullptr;
}

FbxAlembicObjectEntry::FbxAlembicObjectEntry(const alembic::Object* object)
    : FbxAlembicObjectEntry(object, FbxAlembicAdapter::KindOf(object)) {}

FbxAlembicObjectEntry::FbxAlembicObjectEntry(const alembic::Object* object, FbxAlembicKind kind)
    : kind_(kind), wrapper_(FbxAlembicSchemaWrapper::Create(object, kind)) {}

// ---------------------------------------------------------------------------
// Mesh samples

namespace {
bool IsPolyMesh(const alembic::Object* o) { return FbxAlembicAdapter::KindOf(o) == FbxAlembicKind::ePolyMesh; }

const Array_Property_Data* Positions(const alembic::Object* o) {
    const Array_Property_Data* p = Array(Find(Geom(o), "P"));
    return FloatArray(p, 3) ? p : nullptr;
}
}  // namespace

bool FbxAlembicMeshReader::GetPointCount(const alembic::Object* o, int& count) {
    count = 0;
    if (!IsPolyMesh(o)) return false;
    const alembic::Array_Sample* s = ArraySampleAt(Positions(o), 0.0);
    if (!s) return false;
    count = int(std::min<uint64_t>(Elements(*s, 12), INT32_MAX));
    return true;
}

bool FbxAlembicMeshReader::GetNormalCount(const alembic::Object* o, int& count) {
    count = 0;
    if (!IsPolyMesh(o)) return false;
    GeomParam g = Param(Geom(o), "N", 3);
    std::vector<float> v;
    if (!g.valid || !NormalScope(g.scope) || !Expanded(g, 0.0, 3, v)) return false;
    count = int(std::min<size_t>(v.size() / 3, INT32_MAX));
    return true;
}

bool FbxAlembicMeshReader::GetUVCount(const alembic::Object* o, int& count) {
    count = 0;
    if (!IsPolyMesh(o)) return false;
    GeomParam g = Param(Geom(o), "uv", 2);
    if (!g.valid) return false;
    const alembic::Array_Sample* s = ArraySampleAt(g.values, 0.0);
    if (!s) return false;
    count = int(std::min<uint64_t>(Elements(*s, 8), INT32_MAX));
    return true;
}

bool FbxAlembicMeshReader::ReadPoints(const alembic::Object* o, double seconds, float* out, int count) {
    if (!IsPolyMesh(o) || !out || count < 0) return false;
    const alembic::Array_Sample* s = ArraySampleAt(Positions(o), seconds);
    if (!s || Elements(*s, 12) != uint64_t(count)) return false;
    if (count) std::memcpy(out, s->data.data(), size_t(count) * 12);
    return true;
}

bool FbxAlembicMeshReader::ReadNormals(const alembic::Object* o, double seconds, float* out, int count) {
    if (!IsPolyMesh(o) || !out || count < 0) return false;
    GeomParam g = Param(Geom(o), "N", 3);
    std::vector<float> v;
    if (!g.valid || !NormalScope(g.scope) || !Expanded(g, seconds, 3, v) || v.size() != size_t(count) * 3) return false;
    if (count) std::memcpy(out, v.data(), v.size() * 4);
    return true;
}

bool FbxAlembicMeshReader::ReadUVs(const alembic::Object* o, double seconds, float* out, int count) {
    if (!IsPolyMesh(o) || !out || count < 0) return false;
    GeomParam g = Param(Geom(o), "uv", 2);
    if (!g.valid) return false;
    const alembic::Array_Sample* s = ArraySampleAt(g.values, seconds);
    if (!s || Elements(*s, 8) != uint64_t(count)) return false;
    if (count) std::memcpy(out, s->data.data(), size_t(count) * 8);
    return true;
}

// ---------------------------------------------------------------------------
// The adapter

FbxAlembicAdapter::FbxAlembicAdapter() = default;
FbxAlembicAdapter::FbxAlembicAdapter(FbxStatus* status) : status_(status) {}
FbxAlembicAdapter::~FbxAlembicAdapter() = default;

FbxAlembicKind FbxAlembicAdapter::KindOf(const alembic::Object* o) {
    if (!o || !o->parent) return FbxAlembicKind::eNone;
    // The schema is in the header the parent keeps for the object.
    for (const alembic::Object_Header& h : o->parent->children) {
        if (h.object != o) continue;
        const std::string_view s = Meta(h.metadata, "schema");
        if (s == "AbcGeom_Xform_v3") return FbxAlembicKind::eXform;
        if (s == "AbcGeom_PolyMesh_v1") return FbxAlembicKind::ePolyMesh;
        if (s == "AbcGeom_Curve_v2") return FbxAlembicKind::eCurves;
        if (s == "AbcGeom_SubD_v1") return FbxAlembicKind::eSubD;
        if (s == "AbcGeom_NuPatch_v2") return FbxAlembicKind::eNuPatch;
        if (s == "AbcMaterial_Material_v1") return FbxAlembicKind::eMaterial;
        return FbxAlembicKind::eNone;
    }
    return FbxAlembicKind::eNone;
}

bool FbxAlembicAdapter::IsMaterial(const alembic::Object* o) { return KindOf(o) == FbxAlembicKind::eMaterial; }
bool FbxAlembicAdapter::IsXform(const alembic::Object* o) { return KindOf(o) == FbxAlembicKind::eXform; }
bool FbxAlembicAdapter::IsGeometry(const alembic::Object* o) {
    const FbxAlembicKind k = KindOf(o);
    return k == FbxAlembicKind::ePolyMesh || k == FbxAlembicKind::eCurves || k == FbxAlembicKind::eSubD ||
           k == FbxAlembicKind::eNuPatch;
}
bool FbxAlembicAdapter::IsSupported(const alembic::Object* o) { return KindOf(o) != FbxAlembicKind::eNone; }

bool FbxAlembicAdapter::IsValid() const { return archive_ && archive_->root; }

namespace {
// The largest archive read: it is held whole and decoded into several times
// its size.
constexpr uint64_t ARCHIVE_SIZE_LIMIT = uint64_t(1) << 30;
}  // namespace

bool FbxAlembicAdapter::Open(const char* file_name, int stream_count) {
    (void)stream_count;  // the archive is read into memory once, whatever the count
    if (!file_name || !*file_name) return false;
    if (IsValid() && file_name_ == FbxString(file_name)) return true;
    // Whatever this open finds replaces what the adapter held: a failed open
    // leaves it invalid.
    objects_.clear();
    channels_.clear();
    handles_.clear();
    index_by_name_.clear();
    names_by_index_.clear();
    node_by_entry_.clear();
    current_object_ = -1;
    archive_.reset();
    bytes_.clear();
    std::vector<uint8_t> bytes;
    core_kind_ = 3;
    // Only a regular file: a FIFO or a device named by a scene would never end.
    if (FILE* f = filelib::CfFopenRegularForRead(file_name)) {
        // The archive is held whole: its size is looked at before any of it
        // is, and a file that grows while it is read stops at the bound.
        struct stat st;
        const bool sized = ::fstat(::fileno(f), &st) == 0 && st.st_size >= 0;
        if (!sized || uint64_t(st.st_size) > ARCHIVE_SIZE_LIMIT) {
            std::fclose(f);
            if (status_) {
                if (sized)
                    status_->SetCode(FbxStatus::eFailure,
                                     "The Alembic archive is %.1f GB; archives larger than %d GB are not read",
                                     double(st.st_size) / 1e9, int(ARCHIVE_SIZE_LIMIT >> 30));
                else
                    status_->SetCode(FbxStatus::eFailure, "The size of the Alembic archive cannot be told");
            }
            return false;
        }
        bytes.reserve(size_t(st.st_size));
        uint8_t buf[1 << 16];
        size_t n;
        while (bytes.size() <= ARCHIVE_SIZE_LIMIT && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
        if (bytes.size() > ARCHIVE_SIZE_LIMIT) bytes.clear();
    }
    auto archive = std::make_unique<alembic::Archive>();
    bool ok = false;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89HDF", 4) == 0) {
        core_kind_ = 0;  // HDF5 archives are not read
    } else if (bytes.size() >= 5 && std::memcmp(bytes.data(), "Ogawa", 5) == 0) {
        core_kind_ = 1;
        ok = alembic::load_ogawa_archive_from_data(bytes, archive.get()) == alembic::Error::None && archive->root;
    }
    if (!ok) {
        static const char* const kinds[] = {" (HDF5)", " (Ogawa)", " (Layer)", " (Unknown)"};
        if (status_)
            status_->SetCode(FbxStatus::eFailure, "Invalid or unsupported Alembic archive%s",
                             kinds[core_kind_ >= 0 && core_kind_ <= 3 ? core_kind_ : 3]);
        return false;
    }
    // The archive's views point into the bytes: both move together.
    bytes_ = std::move(bytes);
    archive_ = std::move(archive);
    file_name_ = file_name;
    const alembic::Archive_Metadata* m = archive_->metadata;
    application_writer_ = std::string(Meta(m, "_ai_Application"));
    alembic_version_ = std::string(Meta(m, "_ai_AlembicVersion"));
    date_written_ = std::string(Meta(m, "_ai_DateWritten"));
    user_description_ = std::string(Meta(m, "_ai_Description"));
    alembic_api_version_ = uint32_t(archive_->archive_version);
    int counter = 0;
    for (const alembic::Object_Header& h : archive_->root->children)
        if (h.object) Index(h.object, "/" + std::string(h.name), counter);
    channels_.resize(objects_.size());
    for (size_t i = 0; i < objects_.size(); i++) FillChannels(int(i));
    return true;
}

void FbxAlembicAdapter::Index(const alembic::Object* root, const std::string& root_path, int& counter) {
    // Depth first, parent before children, on a list of its own: objects nest
    // as deep as the file's groups allow.
    std::vector<std::pair<const alembic::Object*, std::string>> stack{{root, root_path}};
    while (!stack.empty()) {
        auto [o, path] = std::move(stack.back());
        stack.pop_back();
        const FbxAlembicKind kind = KindOf(o);
        if (kind != FbxAlembicKind::eNone) {
            objects_.push_back(std::make_unique<FbxAlembicObjectEntry>(o, kind));
            index_by_name_.emplace(path, counter);
            names_by_index_.emplace(counter, path);
            counter++;
        }
        for (size_t i = o->children.size(); i-- > 0;) {
            const alembic::Object_Header& h = o->children[i];
            if (h.object) stack.emplace_back(h.object, path + "/" + std::string(h.name));
        }
    }
}

void FbxAlembicAdapter::FillChannels(int i) {
    const FbxAlembicObjectEntry& e = *objects_[size_t(i)];
    FbxAlembicChannelList& list = channels_[size_t(i)];
    auto make = [](const Property* p, int index, int is_array) {
        FbxAlembicChannel c;
        c.property_index = index;
        c.is_array = is_array;
        c.name = std::string(p->header.name);
        c.dimension = p->header.data_type.extent;
        c.element_size = int(alembic::pod_size(p->header.data_type.pod)) * c.dimension;
        c.is_float = IsFloat(p->header.data_type.pod);
        return c;
    };
    for (int k = 0; k < e.GetScalarPropertyCount(); k++) {
        const Property* p = e.GetScalarProperty(k);
        if (!Scalar(p) || IsConstant(p) || SampleCount(p) <= 1) continue;
        list.push_back(make(p, k, 0));
    }
    for (int k = 0; k < e.GetArrayPropertyCount(); k++) {
        const Property* p = e.GetArrayProperty(k);
        if (!Array(p) || IsConstant(p) || SampleCount(p) <= 1) continue;
        FbxAlembicChannel c = make(p, k, 1);
        int count = 0;
        if (c.name == "P") {
            c.channel_type = FbxAlembicChannel::eChannelPositions;
            if (FbxAlembicMeshReader::GetPointCount(e.GetObjectReader(), count)) c.point_count = count;
        } else if (c.name == "N") {
            c.channel_type = FbxAlembicChannel::eChannelNormals;
            if (FbxAlembicMeshReader::GetNormalCount(e.GetObjectReader(), count)) c.point_count = count;
        } else if (c.name == "U") {
            c.channel_type = FbxAlembicChannel::eChannelUVs;
            if (FbxAlembicMeshReader::GetUVCount(e.GetObjectReader(), count)) c.point_count = count;
        }
        list.push_back(c);
    }
}

bool FbxAlembicAdapter::GetChannelIndex(const char* channel_name, int& handle) {
    handle = 0;
    if (!channel_name || !*channel_name) return false;
    const std::string name = channel_name;
    std::string object = name, property;
    const size_t open = name.rfind('['), close = name.rfind(']');
    if (open != std::string::npos && close != std::string::npos) {
        object = name.substr(0, open);
        property = close > open ? name.substr(open + 1, close - open - 1) : std::string();
    }
    auto it = index_by_name_.find(object);
    if (it == index_by_name_.end() || it->second < 0 || it->second >= GetObjectCount()) return false;
    current_object_ = it->second;
    int channel = -1;
    const FbxAlembicChannelList& list = channels_[size_t(current_object_)];
    for (size_t k = 0; k < list.size(); k++) {
        if (list[k].name == property) {
            channel = int(k);
            break;
        }
    }
    const std::pair<int, int> pair{current_object_, channel};
    auto found = std::find(handles_.begin(), handles_.end(), pair);
    if (found == handles_.end()) {
        handles_.push_back(pair);
        handle = int(handles_.size()) - 1;
    } else {
        handle = int(found - handles_.begin());
    }
    return true;
}

int FbxAlembicAdapter::ResolveChannelHandle(int handle) {
    if (handle < 0 || handle >= int(handles_.size())) return -1;
    current_object_ = handles_[size_t(handle)].first;
    return handles_[size_t(handle)].second;
}

const FbxAlembicChannel* FbxAlembicAdapter::Channel(int handle) {
    if (current_object_ < 0) return nullptr;
    const int channel = ResolveChannelHandle(handle);
    if (current_object_ < 0 || current_object_ >= GetObjectCount()) return nullptr;
    const FbxAlembicChannelList& list = channels_[size_t(current_object_)];
    if (unsigned(channel) >= list.size()) return nullptr;
    return &list[size_t(channel)];
}

int FbxAlembicAdapter::GetChannelElementSize(int handle) {
    const FbxAlembicChannel* c = Channel(handle);
    return c ? c->element_size : 0;
}
int FbxAlembicAdapter::GetChannelDimension(int handle) {
    const FbxAlembicChannel* c = Channel(handle);
    return c ? c->dimension : 0;
}
int FbxAlembicAdapter::GetChannelPointCount(int handle) {
    const FbxAlembicChannel* c = Channel(handle);
    return c ? c->point_count : 0;
}
bool FbxAlembicAdapter::IsChannelFloat(int handle) {
    const FbxAlembicChannel* c = Channel(handle);
    return c && c->is_float;
}

int FbxAlembicAdapter::GetCurrentChannelCount() const {
    if (current_object_ < 0 || current_object_ >= GetObjectCount()) return 0;
    return int(channels_[size_t(current_object_)].size());
}

const alembic::Object* FbxAlembicAdapter::GetObjectAt(int index) const {
    if (index < 0 || index >= GetObjectCount()) return nullptr;
    return objects_[size_t(index)]->GetObjectReader();
}

FbxAlembicObjectEntry* FbxAlembicAdapter::FindObjectEntry(const alembic::Object* o) const {
    for (const auto& e : objects_)
        if (e->GetObjectReader() == o) return e.get();
    return nullptr;
}

bool FbxAlembicAdapter::Read(int handle, void* buffer, int point_count, FbxTime time) {
    if (current_object_ < 0 || !buffer) return false;
    const FbxAlembicChannel* c = Channel(handle);
    if (!c) return false;
    const alembic::Object* o = GetObjectAt(current_object_);
    if (!o) return false;
    const double seconds = double(time.Get()) / 141120000.0;
    float* out = static_cast<float*>(buffer);
    switch (c->channel_type) {
    case FbxAlembicChannel::eChannelPositions: return FbxAlembicMeshReader::ReadPoints(o, seconds, out, point_count);
    case FbxAlembicChannel::eChannelNormals: return FbxAlembicMeshReader::ReadNormals(o, seconds, out, point_count);
    case FbxAlembicChannel::eChannelUVs: return FbxAlembicMeshReader::ReadUVs(o, seconds, out, point_count);
    default: return false;
    }
}

}  // namespace fbxsdk
