#pragma once
// The geometry chain: the geometry base with its control points and uniform
// access to the layer elements of every layer, the deformable geometry with
// its deformers, shapes and pivot, and the deformers themselves (skins with
// their clusters, blend shapes with their channels and target shapes).
#include <vector>

#include "fbxsdk/scene/fbxlayer.h"

namespace fbxsdk {

class FbxAnimCurve;
class FbxCache;

class FbxDeformer;
class FbxShape;
class FbxBlendShape;
class FbxBlendShapeChannel;

// Object flag set around a clone's copy so that sub-objects are not copied
// twice (the clone adds its own clones of them).
constexpr int kFbxCloneInProgress = 0x10000;

class FbxGeometryBase : public FbxLayerContainer {
    FBXSDK_OBJECT_DECLARE(FbxGeometryBase, FbxLayerContainer)
public:
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;

    virtual void InitControlPoints(int count);
    // Grows the array to index + 1 when needed (new points zero).
    virtual void SetControlPointAt(const FbxVector4& point, int index);
    virtual bool SetControlPointWithNormalAt(const FbxVector4& point, const FbxVector4& normal, int index,
                                             bool reuse_equal_normal = false);
    virtual FbxVector4 GetControlPointAt(int index) const;
    virtual bool SetControlPointNormalAt(const FbxVector4& normal, int index, bool reuse_equal_normal = false);
    virtual int GetControlPointsCount() const { return (int)control_points_.size(); }
    virtual FbxVector4* GetControlPoints(FbxStatus* status = nullptr);
    virtual void SetControlPointCount(int count);
    virtual void ContentClear();
    void Compact() override;
    // The control points and layers as a content record on a stream; false
    // on a short write, or a short or malformed record (what was read stays).
    virtual bool ContentWriteTo(FbxStream& stream) const;
    virtual bool ContentReadFrom(const FbxStream& stream);
    // Bytes held: the object, 32 per control point and every layer's items.
    virtual int MemoryUsage() const;

    // Layer elements over all layers: the i-th element of the type in layer
    // order, null when there are fewer.
    FbxLayerElement* GetElement(FbxLayerElement::EType type, int i) const;
    int GetElementCount(FbxLayerElement::EType type) const;
    FbxLayerElementNormal* GetElementNormal(int i = 0) const {
        return (FbxLayerElementNormal*)GetElement(FbxLayerElement::eNormal, i);
    }
    int GetElementNormalCount() const { return GetElementCount(FbxLayerElement::eNormal); }
    FbxLayerElementBinormal* GetElementBinormal(int i = 0) const {
        return (FbxLayerElementBinormal*)GetElement(FbxLayerElement::eBiNormal, i);
    }
    int GetElementBinormalCount() const { return GetElementCount(FbxLayerElement::eBiNormal); }
    FbxLayerElementTangent* GetElementTangent(int i = 0) const {
        return (FbxLayerElementTangent*)GetElement(FbxLayerElement::eTangent, i);
    }
    int GetElementTangentCount() const { return GetElementCount(FbxLayerElement::eTangent); }
    FbxLayerElementMaterial* GetElementMaterial(int i = 0) const {
        return (FbxLayerElementMaterial*)GetElement(FbxLayerElement::eMaterial, i);
    }
    int GetElementMaterialCount() const { return GetElementCount(FbxLayerElement::eMaterial); }
    FbxLayerElementPolygonGroup* GetElementPolygonGroup(int i = 0) const {
        return (FbxLayerElementPolygonGroup*)GetElement(FbxLayerElement::ePolygonGroup, i);
    }
    int GetElementPolygonGroupCount() const { return GetElementCount(FbxLayerElement::ePolygonGroup); }
    FbxLayerElementVertexColor* GetElementVertexColor(int i = 0) const {
        return (FbxLayerElementVertexColor*)GetElement(FbxLayerElement::eVertexColor, i);
    }
    int GetElementVertexColorCount() const { return GetElementCount(FbxLayerElement::eVertexColor); }
    FbxLayerElementSmoothing* GetElementSmoothing(int i = 0) const {
        return (FbxLayerElementSmoothing*)GetElement(FbxLayerElement::eSmoothing, i);
    }
    int GetElementSmoothingCount() const { return GetElementCount(FbxLayerElement::eSmoothing); }
    FbxLayerElementCrease* GetElementVertexCrease(int i = 0) const {
        return (FbxLayerElementCrease*)GetElement(FbxLayerElement::eVertexCrease, i);
    }
    int GetElementVertexCreaseCount() const { return GetElementCount(FbxLayerElement::eVertexCrease); }
    FbxLayerElementCrease* GetElementEdgeCrease(int i = 0) const {
        return (FbxLayerElementCrease*)GetElement(FbxLayerElement::eEdgeCrease, i);
    }
    int GetElementEdgeCreaseCount() const { return GetElementCount(FbxLayerElement::eEdgeCrease); }
    FbxLayerElementHole* GetElementHole(int i = 0) const {
        return (FbxLayerElementHole*)GetElement(FbxLayerElement::eHole, i);
    }
    int GetElementHoleCount() const { return GetElementCount(FbxLayerElement::eHole); }
    FbxLayerElementVisibility* GetElementVisibility(int i = 0) const {
        return (FbxLayerElementVisibility*)GetElement(FbxLayerElement::eVisibility, i);
    }
    int GetElementVisibilityCount() const { return GetElementCount(FbxLayerElement::eVisibility); }

    // UV sets; texture type 0 walks every channel of every layer, layer-major.
    FbxLayerElementUV* GetElementUV(int i = 0, FbxLayerElement::EType texture_type = FbxLayerElement::eUnknown) const;
    int GetElementUVCount(FbxLayerElement::EType texture_type = FbxLayerElement::eUnknown) const;
    FbxLayerElementUV* GetElementUVByName(const char* name) const;
    FbxLayerElementUV* CreateElementUV(const char* name,
                                       FbxLayerElement::EType texture_type = FbxLayerElement::eTextureDiffuse);
    FbxLayerElementNormal* CreateElementNormal() {
        return (FbxLayerElementNormal*)CreateElement(FbxLayerElement::eNormal);
    }
    FbxLayerElementMaterial* CreateElementMaterial() {
        return (FbxLayerElementMaterial*)CreateElement(FbxLayerElement::eMaterial);
    }
    FbxLayerElementVertexColor* CreateElementVertexColor() {
        return (FbxLayerElementVertexColor*)CreateElement(FbxLayerElement::eVertexColor);
    }
    FbxLayerElementSmoothing* CreateElementSmoothing() {
        return (FbxLayerElementSmoothing*)CreateElement(FbxLayerElement::eSmoothing);
    }
    FbxLayerElement* CreateElement(FbxLayerElement::EType type);

    bool GetNormals(FbxLayerElementArrayTemplate<FbxVector4>** normals) const;
    // Count 0 or less: one normal per control point.
    void InitNormals(int count = 0, bool skip_zero_fill = false);

    FbxPropertyBool PrimaryVisibility, CastShadow, ReceiveShadow;
    FbxPropertyDouble3 BBoxMin, BBoxMax;
};

class FbxGeometry : public FbxGeometryBase {
    FBXSDK_OBJECT_DECLARE(FbxGeometry, FbxGeometryBase)
public:
    FbxObject& Copy(const FbxObject& object) override;
    FbxObject* Clone(ECloneType type = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneSet* clone_set = nullptr) const override;
    void Destruct(bool recursive) override;

    int AddDeformer(FbxDeformer* deformer);
    // The property named after a target shape in which the older files keep
    // a blend-shape channel's weight: an animatable number of value 0, made
    // unless the geometry has a property of that name. Answers the property
    // of that name.
    FbxProperty AddShapeProperty(const char* name);
    int GetAllDeformerCount() const;
    // Type 0 counts every deformer.
    int GetDeformerCount(int type = 0) const;
    FbxDeformer* GetDeformerAt(int index, FbxStatus* status = nullptr) const;
    FbxDeformer* GetDeformer(int index, int type = 0, FbxStatus* status = nullptr) const;
    FbxDeformer* RemoveDeformer(int index, FbxStatus* status = nullptr);

    // Target shapes over every blend shape and channel.
    int GetShapeCount() const;
    FbxShape* GetShape(int index) const;
    bool AddShape(int blend_shape_index, int channel_index, FbxShape* shape, double full_deform_percent = 100.0,
                  FbxStatus* status = nullptr);
    // The animation curve of a blend-shape channel's "DeformPercent" in a
    // layer, made when asked to.
    FbxAnimCurve* GetShapeChannel(int blend_shape_index, int channel_index, FbxAnimLayer* layer, bool create = false,
                                  FbxStatus* status = nullptr);
    // A NURBS's or patch's shape animation in the layer kept by the older
    // names (a property named after each shape) moves onto the shapes'
    // channels (defined with the FBX readers).
    void ConvertLegacyShapeAnimation(FbxAnimLayer* layer);

    FbxAMatrix& GetPivot(FbxAMatrix& out) const;
    void SetPivot(const FbxAMatrix& pivot);
    bool HasPivot() const { return pivot_ != nullptr; }
    // Moves control points, same-sized target shapes and layer 0's normals
    // by the pivot.
    void ApplyPivot();
    void CopyPivot(const FbxGeometry& source);
    void CopyDeformers(const FbxGeometry& source);

    static FbxString GetNumberedShapeName(int index);
    static FbxString GetSuffixedShapeName(const FbxString& name);

    // Shape names around the writing of one take of a legacy file: before,
    // ClearShapeNames and PrepareShapeNames give each shape the name such a
    // file carries (and its curve node the shape's own); after,
    // RestoreShapeNames then ClearShapeNames put the names back.
    void ClearShapeNames();
    void PrepareShapeNames(const FbxString& take_name);
    void RestoreShapeNames(const FbxString& take_name);
    void PrepareShapeName(const FbxString& take_name, int shape_index);
    void RestoreShapeName(const FbxString& take_name, int shape_index);
    // Curves a legacy file gave a shape under its suffixed or numbered
    // name join the curve node of the shape's own property.
    void MergeLegacyShapeCurves(FbxAnimLayer* layer);
    void MergeLegacyShapeCurve(FbxAnimLayer* layer, int shape_index);
    // A "Number" property of that name on the geometry (0.0); true when it
    // exists afterwards with its value written.
    bool CreateShapeProperty(const FbxString& name);
    // The recorded names of a shape: its own, the legacy and the suffixed
    // one (empty past the recorded shapes).
    FbxString GetRecordedShapeName(int shape_index, int which) const;

private:
    FbxProperty ShapeNameProperty(FbxShape* shape, const FbxString& name) const;
    FbxAnimLayer* TakeLayer(const FbxString& take_name) const;
    std::unique_ptr<FbxAMatrix> pivot_;
    std::vector<FbxString> shape_names_, legacy_shape_names_, suffixed_shape_names_;
};

// ---------------------------------------------------------------------------
// Deformers

class FbxDeformer : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxDeformer, FbxObject)
public:
    enum EDeformerType { eUnknown = 0, eSkin = 1, eBlendShape = 2, eVertexCache = 3 };
    virtual EDeformerType GetDeformerType() const { return eUnknown; }
    void Construct(const FbxObject* from) override;
    FbxStringList GetTypeFlags() const override;
    // The geometries the deformer is connected to.
    int GetGeometryCount() const;
    FbxGeometry* GetGeometry(int i = 0) const;
    // Whether the deformer keeps one set of values per animation layer
    // (FBX 5 files say so of their skins).
    void SetMultiLayer(bool multi_layer) { multi_layer_ = multi_layer; }
    bool GetMultiLayer() const { return multi_layer_; }

private:
    bool multi_layer_ = false;
};

class FbxSubDeformer : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxSubDeformer, FbxObject)
public:
    enum EType { eUnknown = 0, eCluster = 1, eBlendShapeChannel = 2 };
    virtual EType GetSubDeformerType() const { return eUnknown; }
    void Construct(const FbxObject* from) override;
    FbxStringList GetTypeFlags() const override;
    // As for deformers (FBX 5 files say so of their clusters).
    void SetMultiLayer(bool multi_layer) { multi_layer_ = multi_layer; }
    bool GetMultiLayer() const { return multi_layer_; }

private:
    bool multi_layer_ = false;
};

class FbxCluster : public FbxSubDeformer {
    FBXSDK_OBJECT_DECLARE(FbxCluster, FbxSubDeformer)
public:
    enum ELinkMode { eNormalize = 0, eAdditive = 1, eTotalOne = 2 };
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    EType GetSubDeformerType() const override { return eCluster; }

    void Reset();
    FbxNode* GetLink() const;
    void SetLink(FbxNode* node);
    FbxNode* GetAssociateModel() const;
    void SetAssociateModel(FbxNode* node);
    // The associate model's name as a link of an older file gives it (the
    // old layout finds the node by it), or the name of the node last set.
    const char* GetAssociateModelName() const { return associate_name_.Buffer(); }
    void SetAssociateModelName(const char* name) { associate_name_ = name ? name : ""; }
    int GetLinkMode() const { return link_mode_; }
    void SetLinkMode(int mode) { link_mode_ = mode; }
    const char* GetLinkName() const { return link_name_.Buffer(); }

    // Appends one index with its weight.
    void AddControlPointIndex(int index, double weight);
    int GetControlPointIndicesCount() const { return indices_.GetCount(); }
    int* GetControlPointIndices() { return indices_.GetCount() ? indices_.GetArray() : nullptr; }
    double* GetControlPointWeights() { return weights_.GetCount() ? weights_.GetArray() : nullptr; }
    const int* GetControlPointIndices() const { return indices_.GetCount() ? indices_.GetArray() : nullptr; }
    const double* GetControlPointWeights() const { return weights_.GetCount() ? weights_.GetArray() : nullptr; }
    // A negative count changes nothing.
    void SetControlPointCount(int count);

    const char* GetUserDataId() const { return user_id_.Buffer(); }
    const char* GetUserDataID() const { return GetUserDataId(); }
    const char* GetUserData() const { return user_data_.Buffer(); }
    void SetUserData(const char* id, const char* data);

    void SetTransformMatrix(const FbxAMatrix& m) { transform_ = m; }
    void SetTransformLinkMatrix(const FbxAMatrix& m) { transform_link_ = m; }
    void SetTransformAssociateModelMatrix(const FbxAMatrix& m) { transform_associate_ = m; }
    void SetTransformParentMatrix(const FbxAMatrix& m) {
        transform_parent_ = m;
        transform_parent_set_ = true;
    }
    bool IsTransformParentSet() const { return transform_parent_set_; }
    // The getters rebuild the stored matrix from its translation, rotation
    // and scaling (shear does not survive).
    FbxAMatrix& GetTransformMatrix(FbxAMatrix& out) const;
    FbxAMatrix& GetTransformLinkMatrix(FbxAMatrix& out) const;
    FbxAMatrix& GetTransformAssociateModelMatrix(FbxAMatrix& out) const;
    FbxAMatrix& GetTransformParentMatrix(FbxAMatrix& out) const;

    FbxProperty SrcModelReference;

private:
    FbxString link_name_, associate_name_, user_id_, user_data_;
    int link_mode_ = eAdditive;
    FbxArray<int> indices_;
    FbxArray<double> weights_;
    FbxAMatrix transform_, transform_link_, transform_associate_, transform_parent_;
    bool transform_parent_set_ = false;
};

class FbxSkin : public FbxDeformer {
    FBXSDK_OBJECT_DECLARE(FbxSkin, FbxDeformer)
public:
    enum EType { eRigid = 0, eLinear = 1, eDualQuaternion = 2, eBlend = 3 };
    FbxObject& Copy(const FbxObject& object) override;
    FbxObject* Clone(ECloneType type = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneSet* clone_set = nullptr) const override;
    EDeformerType GetDeformerType() const override { return eSkin; }

    int GetClusterCount() const;
    FbxCluster* GetCluster(int i) const;
    bool AddCluster(FbxCluster* cluster) { return cluster && ConnectSrcObject(cluster); }
    int GetSkinningType() const { return skinning_type_; }
    void SetSkinningType(int type) { skinning_type_ = type; }
    double GetDeformAccuracy() const { return accuracy_; }
    void SetDeformAccuracy(double a) { accuracy_ = a; }
    void SetBlendWeightCount(int count);
    int GetBlendIndexCount() const { return blend_indices_.GetCount(); }
    int* GetBlendIndices() { return blend_indices_.GetCount() ? blend_indices_.GetArray() : nullptr; }
    double* GetBlendWeights() { return blend_weights_.GetCount() ? blend_weights_.GetArray() : nullptr; }
    // The blend indices and weights take no more room than they hold.
    void Compact() override {
        blend_indices_.Compact();
        blend_weights_.Compact();
    }

private:
    double accuracy_ = 50.0;
    int skinning_type_ = eRigid;
    FbxArray<int> blend_indices_;
    FbxArray<double> blend_weights_;
};

// A target shape: control points (and optionally normals) with the indices
// of the base geometry's control points they replace.
class FbxShape : public FbxGeometryBase {
    FBXSDK_OBJECT_DECLARE(FbxShape, FbxGeometryBase)
public:
    EType GetAttributeType() const override { return eShape; }
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    FbxObject* Clone(ECloneType type = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneSet* clone_set = nullptr) const override;
    FbxStringList GetTypeFlags() const override;
    // The indices take no more room than they hold, then the control points.
    void Compact() override {
        indices_.Compact();
        FbxGeometryBase::Compact();
    }
    FbxBlendShapeChannel* GetBlendShapeChannel() const;
    bool SetBlendShapeChannel(FbxBlendShapeChannel* channel);
    FbxGeometry* GetBaseGeometry() const;
    // A negative index is ignored.
    void AddControlPointIndex(int index) {
        if (index >= 0) indices_.Add(index);
    }
    int GetControlPointIndicesCount() const { return indices_.GetCount(); }
    int* GetControlPointIndices() { return indices_.GetCount() ? indices_.GetArray() : nullptr; }
    void SetControlPointIndicesCount(int count) { indices_.Resize(count); }
    bool GetLegacyStyle() const { return LegacyStyle.Get(); }
    // Legacy shapes are always relative.
    bool GetAbsoluteMode() const { return !LegacyStyle.Get() && AbsoluteMode.Get(); }
    // Drops the indices and leaves the channel.
    void Reset();
    FbxPropertyBool LegacyStyle, AbsoluteMode;

private:
    FbxArray<int> indices_;
};

class FbxBlendShape : public FbxDeformer {
    FBXSDK_OBJECT_DECLARE(FbxBlendShape, FbxDeformer)
public:
    EDeformerType GetDeformerType() const override { return eBlendShape; }
    FbxObject& Copy(const FbxObject& object) override;
    FbxObject* Clone(ECloneType type = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneSet* clone_set = nullptr) const override;
    bool SetGeometry(FbxGeometry* geometry);
    FbxGeometry* GetGeometry() const { return GetDstObject<FbxGeometry>(0); }
    bool AddBlendShapeChannel(FbxBlendShapeChannel* channel);
    FbxBlendShapeChannel* RemoveBlendShapeChannel(FbxBlendShapeChannel* channel);
    // Lets every channel go (they are not destroyed).
    void Reset();
    int GetBlendShapeChannelCount() const;
    FbxBlendShapeChannel* GetBlendShapeChannel(int index) const;
};

class FbxBlendShapeChannel : public FbxSubDeformer {
    FBXSDK_OBJECT_DECLARE(FbxBlendShapeChannel, FbxSubDeformer)
public:
    void ConstructProperties(bool force_set) override;
    EType GetSubDeformerType() const override { return eBlendShapeChannel; }
    FbxObject& Copy(const FbxObject& object) override;
    FbxObject* Clone(ECloneType type = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneSet* clone_set = nullptr) const override;
    // Appends a target with the percentage at which it is fully applied.
    bool AddTargetShape(FbxShape* shape, double full_deform_percent = 100.0);
    FbxShape* RemoveTargetShape(FbxShape* shape);
    int GetTargetShapeCount() const;
    FbxShape* GetTargetShape(int index) const;
    int GetTargetShapeIndex(const FbxShape* shape) const;
    double* GetTargetShapeFullWeights() { return full_weights_.GetCount() ? full_weights_.GetArray() : nullptr; }
    // Sizes the full weights to exactly count entries, new ones 0 (0 frees
    // them); false, changing nothing, for a negative count.
    bool SetFullWeightCount(int count);
    FbxBlendShape* GetBlendShapeDeformer() const { return GetDstObject<FbxBlendShape>(0); }
    // No deformation, no full weights and no target shape (they are let go,
    // not destroyed).
    void Reset();

    FbxPropertyDouble DeformPercent;

private:
    FbxArray<double> full_weights_;
};


// Plays a geometry's per-vertex data back from one channel of a cache, the
// cache being its first source object of the cache class (registered under
// "FbxCache" by the cache subsystem).
class FbxVertexCacheDeformer : public FbxDeformer {
    FBXSDK_OBJECT_DECLARE(FbxVertexCacheDeformer, FbxDeformer)
public:
    enum ECacheChannelType { ePositions, eNormals, eUVs, eUserDefined };
    EDeformerType GetDeformerType() const override { return eVertexCache; }
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    FbxCache* GetCache() const;
    // Replaces the cache; null changes nothing.
    void SetCache(FbxCache* cache);
    FbxPropertyBool Active;
    FbxPropertyString Channel, CacheSet;
    FbxPropertyEnum Type;
};

class FbxWeightedMapping;

// A weighted mapping between the elements of two geometries, held as an
// object so that it connects and saves like one.
class FbxGeometryWeightedMap : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxGeometryWeightedMap, FbxObject)
public:
    FbxObject& Copy(const FbxObject& object) override;
    void Destruct(bool recursive) override;
    // Keeps an independent copy (none for null).
    void SetValues(const FbxWeightedMapping* values);
    FbxWeightedMapping* GetValues() const { return values_.get(); }

private:
    std::shared_ptr<FbxWeightedMapping> values_;  // owned alone; a shared pointer needs no full type here
};

}  // namespace fbxsdk
