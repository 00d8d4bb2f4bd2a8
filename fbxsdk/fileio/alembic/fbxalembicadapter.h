#pragma once
// The front of one Alembic archive: opens it through the project's Ogawa
// reader, indexes its transform, geometry and material objects, lists each
// object's animated properties as cache channels ("object/path[P]") and
// reads points, normals and UVs of poly meshes at a time as floats.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace alembic {
struct Archive;
struct Object;
struct Property;
struct Compound_Property_Data;
struct Time_Sampling;
}  // namespace alembic

namespace fbxsdk {

class FbxAnimLayer;
class FbxCache;
class FbxMesh;
class FbxNode;
class FbxObject;
class FbxProgress;
class FbxScene;
class FbxSurfaceMaterial;

// The schema of an object the adapter understands.
enum class FbxAlembicKind { eNone, eXform, ePolyMesh, eCurves, eSubD, eNuPatch, eMaterial };

// An object kept open by the schema of its kind: its scalar and array
// properties (depth first, in header order) and its animation. There is one
// concrete wrapper per kind; Create picks it.
class FbxAlembicSchemaWrapper {
public:
    // The wrapper of the kind; null for eNone.
    static std::unique_ptr<FbxAlembicSchemaWrapper> Create(const alembic::Object* object, FbxAlembicKind kind);
    virtual ~FbxAlembicSchemaWrapper() = default;
    const alembic::Object* GetObjectReader() const { return object_; }
    FbxAlembicKind GetKind() const { return kind_; }
    virtual bool IsAnimated() const = 0;
    virtual FbxTime GetStartTime() const = 0;
    virtual FbxTime GetEndTime() const = 0;
    virtual int GetSampleCount() const = 0;
    // Adds the compound's scalar and array properties, those of compounds
    // inside it in place.
    void CollectProperties(const alembic::Compound_Property_Data& compound);
    int GetScalarPropertyCount() const { return int(scalars_.size()); }
    const alembic::Property* GetScalarProperty(int i) const {
        return i >= 0 && size_t(i) < scalars_.size() ? scalars_[size_t(i)] : nullptr;
    }
    int GetArrayPropertyCount() const { return int(arrays_.size()); }
    const alembic::Property* GetArrayProperty(int i) const {
        return i >= 0 && size_t(i) < arrays_.size() ? arrays_[size_t(i)] : nullptr;
    }
    const alembic::Property* FindScalarProperty(const char* name) const;

protected:
    FbxAlembicSchemaWrapper(const alembic::Object* object, FbxAlembicKind kind) : object_(object), kind_(kind) {}

private:
    const alembic::Object* object_;
    FbxAlembicKind kind_;
    std::vector<const alembic::Property*> scalars_, arrays_;
};

// Transforms and geometry: animated when they or a transform above them
// are, counting their samples from the first of them with two or more and
// taking their times from that one's time sampling.
class FbxAlembicSampledSchemaWrapper : public FbxAlembicSchemaWrapper {
public:
    bool IsAnimated() const final;
    FbxTime GetStartTime() const final;
    FbxTime GetEndTime() const final;
    int GetSampleCount() const final;

    // What one schema says of its own samples.
    struct OwnSampling {
        uint64_t count = 0;
        bool constant = true;
        const alembic::Time_Sampling* sampling = nullptr;
    };
    virtual OwnSampling GetOwnSampling() const = 0;

protected:
    using FbxAlembicSchemaWrapper::FbxAlembicSchemaWrapper;

private:
    const alembic::Time_Sampling* SamplingSource(uint64_t& count) const;
};

// A transform: its ".xform" schema; constant by the schema's values.
class FbxAlembicXformSchemaWrapper final : public FbxAlembicSampledSchemaWrapper {
public:
    explicit FbxAlembicXformSchemaWrapper(const alembic::Object* object);
    OwnSampling GetOwnSampling() const override { return SamplingOf(xform_); }
    // The sampling of a transform schema (one constant sample without values).
    static OwnSampling SamplingOf(const alembic::Compound_Property_Data* xform);

private:
    const alembic::Compound_Property_Data* xform_;
};

// The geometric kinds: their ".geom" schema; constant when neither the
// positions nor the topology change, counted by the positions' samples.
class FbxAlembicGeometrySchemaWrapper : public FbxAlembicSampledSchemaWrapper {
public:
    OwnSampling GetOwnSampling() const override;

protected:
    FbxAlembicGeometrySchemaWrapper(const alembic::Object* object, FbxAlembicKind kind);

private:
    const alembic::Compound_Property_Data* geom_;
};

class FbxAlembicPolyMeshSchemaWrapper final : public FbxAlembicGeometrySchemaWrapper {
public:
    explicit FbxAlembicPolyMeshSchemaWrapper(const alembic::Object* object)
        : FbxAlembicGeometrySchemaWrapper(object, FbxAlembicKind::ePolyMesh) {}
};

class FbxAlembicCurvesSchemaWrapper final : public FbxAlembicGeometrySchemaWrapper {
public:
    explicit FbxAlembicCurvesSchemaWrapper(const alembic::Object* object)
        : FbxAlembicGeometrySchemaWrapper(object, FbxAlembicKind::eCurves) {}
};

class FbxAlembicSubDSchemaWrapper final : public FbxAlembicGeometrySchemaWrapper {
public:
    explicit FbxAlembicSubDSchemaWrapper(const alembic::Object* object)
        : FbxAlembicGeometrySchemaWrapper(object, FbxAlembicKind::eSubD) {}
};

class FbxAlembicNuPatchSchemaWrapper final : public FbxAlembicGeometrySchemaWrapper {
public:
    explicit FbxAlembicNuPatchSchemaWrapper(const alembic::Object* object)
        : FbxAlembicGeometrySchemaWrapper(object, FbxAlembicKind::eNuPatch) {}
};

// A material: its ".material" schema; never animated, one sample at 0.
class FbxAlembicMaterialSchemaWrapper final : public FbxAlembicSchemaWrapper {
public:
    explicit FbxAlembicMaterialSchemaWrapper(const alembic::Object* object);
    const alembic::Compound_Property_Data* GetSchema() const { return material_; }
    bool IsAnimated() const override { return false; }
    FbxTime GetStartTime() const override { return FbxTime(0); }
    FbxTime GetEndTime() const override { return FbxTime(0); }
    int GetSampleCount() const override { return 1; }

private:
    const alembic::Compound_Property_Data* material_;
};

// One indexed object: the wrapper of its kind (none for an object of no
// known kind, whose answers are all empty) and the FBX object made for it
// by a scene import.
class FbxAlembicObjectEntry {
public:
    // The kind is the object's own (KindOf), or the one given.
    explicit FbxAlembicObjectEntry(const alembic::Object* object);
    FbxAlembicObjectEntry(const alembic::Object* object, FbxAlembicKind kind);
    const alembic::Object* GetObjectReader() const { return wrapper_ ? wrapper_->GetObjectReader() : nullptr; }
    FbxAlembicKind GetKind() const { return kind_; }
    FbxAlembicSchemaWrapper* GetWrapper() const { return wrapper_.get(); }
    int GetScalarPropertyCount() const { return wrapper_ ? wrapper_->GetScalarPropertyCount() : 0; }
    // Null past the list (and without a wrapper).
    const alembic::Property* GetScalarProperty(int i) const {
        return wrapper_ ? wrapper_->GetScalarProperty(i) : nullptr;
    }
    int GetArrayPropertyCount() const { return wrapper_ ? wrapper_->GetArrayPropertyCount() : 0; }
    const alembic::Property* GetArrayProperty(int i) const {
        return wrapper_ ? wrapper_->GetArrayProperty(i) : nullptr;
    }
    const alembic::Property* FindScalarProperty(const char* name) const {
        return wrapper_ ? wrapper_->FindScalarProperty(name) : nullptr;
    }
    bool IsAnimated() const { return wrapper_ && wrapper_->IsAnimated(); }
    FbxTime GetStartTime() const { return wrapper_ ? wrapper_->GetStartTime() : FbxTime(0); }
    FbxTime GetEndTime() const { return wrapper_ ? wrapper_->GetEndTime() : FbxTime(0); }
    int GetSampleCount() const { return wrapper_ ? wrapper_->GetSampleCount() : 0; }
    FbxObject* created_object = nullptr;

private:
    FbxAlembicKind kind_;
    std::unique_ptr<FbxAlembicSchemaWrapper> wrapper_;
};

struct FbxAlembicChannel {
    enum EType { eChannelPositions = 0, eChannelNormals = 1, eChannelUVs = 2, eChannelUserDefined = 5 };
    int property_index = 0;
    int is_array = 0;
    std::string name;
    int element_size = 0;
    int dimension = 0;
    int point_count = 0;
    bool is_float = false;
    int channel_type = eChannelUserDefined;
};

// The cache channels of one object; a channel's index is its place here.
using FbxAlembicChannelList = std::vector<FbxAlembicChannel>;
// Object index to the object's full name.
using FbxIntStringMap = std::map<int, std::string>;

class FbxAlembicAdapter;

// The materials made from an archive's material objects, each made once and
// kept by the object's full name.
class FbxAlembicMaterialMap {
public:
    explicit FbxAlembicMaterialMap(const FbxAlembicAdapter& adapter) : adapter_(adapter) {}
    // The material of a material object (null for any other object).
    FbxSurfaceMaterial* ImportMaterial(const alembic::Object* o, FbxScene* scene, double seconds);
    FbxSurfaceMaterial* FindMaterial(const std::string& full_name) const;

private:
    const FbxAlembicAdapter& adapter_;
    std::map<std::string, FbxSurfaceMaterial*> materials_;
};

// Point, normal and UV samples of poly meshes.
class FbxAlembicMeshReader {
public:
    static bool GetPointCount(const alembic::Object* o, int& count);
    static bool GetNormalCount(const alembic::Object* o, int& count);
    static bool GetUVCount(const alembic::Object* o, int& count);
    static bool ReadPoints(const alembic::Object* o, double seconds, float* out, int count);
    static bool ReadNormals(const alembic::Object* o, double seconds, float* out, int count);
    static bool ReadUVs(const alembic::Object* o, double seconds, float* out, int count);
    // One sample of a poly mesh (the one nearest to the time) as a new mesh
    // of the scene, its faces wound the FBX way; null when it is no mesh.
    static FbxMesh* ConvertPolyMesh(const alembic::Object* o, FbxScene* scene, double seconds);
    static void BuildNormals(const alembic::Object* o, double seconds, FbxMesh* mesh, int count,
                             const std::vector<int>& map);
    static void BuildUVs(const alembic::Object* o, double seconds, FbxMesh* mesh, int count,
                         const std::vector<int>& map);
};

class FbxAlembicAdapter {
public:
    FbxAlembicAdapter();
    explicit FbxAlembicAdapter(FbxStatus* status);
    ~FbxAlembicAdapter();
    FbxAlembicAdapter(const FbxAlembicAdapter&) = delete;
    FbxAlembicAdapter& operator=(const FbxAlembicAdapter&) = delete;

    bool Open(const char* file_name, int stream_count);
    bool IsValid() const;
    int GetCoreKind() const { return core_kind_; }
    bool GetChannelIndex(const char* channel_name, int& handle);
    int GetChannelElementSize(int handle);
    int GetChannelDimension(int handle);
    int GetChannelPointCount(int handle);
    bool IsChannelFloat(int handle);
    bool Read(int handle, void* buffer, int point_count, FbxTime time);
    // Told how far ImportScene has got; null keeps the one given before.
    void SetProgress(FbxProgress* progress) {
        if (progress) progress_ = progress;
    }
    bool ImportScene(FbxScene* scene);

    static bool IsMaterial(const alembic::Object* o);
    static bool IsXform(const alembic::Object* o);
    static bool IsGeometry(const alembic::Object* o);
    static bool IsSupported(const alembic::Object* o);
    static FbxAlembicKind KindOf(const alembic::Object* o);
    FbxAlembicObjectEntry* FindObjectEntry(const alembic::Object* o) const;
    const alembic::Object* GetObjectAt(int index) const;
    int GetObjectCount() const { return int(objects_.size()); }
    FbxAlembicObjectEntry* GetEntry(int i) const { return objects_[size_t(i)].get(); }
    const std::string& GetObjectName(int i) const { return names_by_index_.at(i); }
    int GetCurrentChannelCount() const;
    int ResolveChannelHandle(int handle);
    const FbxAlembicChannelList& GetChannels(int object) const { return channels_[size_t(object)]; }
    const alembic::Archive* GetArchive() const { return archive_.get(); }
    const FbxString& GetFileName() const { return file_name_; }

    // The material of a material object (made once, kept by its full name).
    FbxSurfaceMaterial* ImportMaterial(const alembic::Object* o, FbxScene* scene, double seconds);
    FbxSurfaceMaterial* FindMaterial(const std::string& full_name) const;
    FbxCache* GetCache() const { return cache_; }

private:
    void ImportHierarchy(const alembic::Object* o, FbxNode* parent, FbxScene* scene);
    FbxObject* CreateObject(const alembic::Object* o, FbxNode* parent, FbxScene* scene);
    FbxMesh* CreateGeometry(FbxNode* node, const alembic::Object* o, FbxScene* scene, double seconds);
    void Advance() const;
    void SetNodeTransform(FbxNode* node, const alembic::Object* o, double seconds);
    void AnimateTransform(FbxTime start, FbxTime end, const alembic::Object* o, FbxNode* node, FbxAnimLayer* layer);
    void AssignMaterial(FbxAlembicObjectEntry& entry);
    void Index(const alembic::Object* o, const std::string& path, int& counter);
    void FillChannels(int i);
    const FbxAlembicChannel* Channel(int handle);

    std::unique_ptr<alembic::Archive> archive_;
    std::vector<uint8_t> bytes_;
    int core_kind_ = 3;
    FbxProgress* progress_ = nullptr;
    FbxString file_name_;
    FbxStatus* status_ = nullptr;
    FbxNode* root_node_ = nullptr;
    int current_object_ = -1;
    FbxString application_writer_, alembic_version_, date_written_, user_description_;
    uint32_t alembic_api_version_ = 0;
    FbxCache* cache_ = nullptr;
    bool cache_unused_ = true;
    std::unique_ptr<FbxAlembicMaterialMap> materials_ = std::make_unique<FbxAlembicMaterialMap>(*this);
    std::vector<std::unique_ptr<FbxAlembicObjectEntry>> objects_;
    std::map<std::string, int> index_by_name_;
    FbxIntStringMap names_by_index_;
    std::map<const FbxAlembicObjectEntry*, FbxNode*> node_by_entry_;
    std::vector<FbxAlembicChannelList> channels_;
    std::vector<std::pair<int, int>> handles_;
};

}  // namespace fbxsdk
