#include "fbxsdk/fileio/fbx/fbxobjectfactory.h"

#include <cstring>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/utils/fbxscenechecker.h"

namespace fbxsdk {

namespace {

// Type names of records whose classes are registered under other names.
struct SpecialType {
    const char* type;
    const char* class_name;
};
constexpr SpecialType kSpecialTypes[] = {
    {"KFbxProceduralGeometry", "DIZIProceduralGeometryDefinition"},
    {"KFbxEnvironment", "DIZIEnvironmentDefinition"},
    {"KFbxSwatchScene", "DIZISwatchSceneDefinition"},
};

bool SameText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

}  // namespace

template <class T>
FbxClassId FindOrRegisterFileClass(const char* type_name, const char* sub_type_name, FbxManager* manager) {
    if (!manager || !type_name) return FbxClassId();
    for (const SpecialType& s : kSpecialTypes)
        if (std::strcmp(type_name, s.type) == 0)
            if (FbxClassId id = manager->FindClass(s.class_name); id.IsValid()) return id;
    // The class registered for exactly this pair.
    if (FbxClassId id = manager->FindFbxFileClass(type_name, sub_type_name);
        id.IsValid() && SameText(id.GetFbxFileTypeName(true), type_name) &&
        SameText(id.GetFbxFileSubTypeName(), sub_type_name))
        return id;
    if (sub_type_name && *sub_type_name)
        if (FbxClassId id = manager->FindClass(sub_type_name); id.IsValid()) return id;
    if (FbxClassId id = manager->FindClass(type_name); id.IsValid()) return id;
    const std::string name = std::string(type_name) + "_" + (sub_type_name ? sub_type_name : "");
    return manager->RegisterFbxClass(name.c_str(), T::ClassId, &T::Allocate, type_name,
                                     sub_type_name ? sub_type_name : "");
}

template <class T> T* FindOrCreateObject(FbxManager* manager, const char* name, FbxObject* reference,
                                         const FbxTemplateMap* templates, bool* cloned, const char* class_name) {
    if (cloned) *cloned = false;
    if (!manager) return nullptr;
    T* result = nullptr;
    bool found = false;
    if (reference && reference->Is(T::ClassId)) {
        // A reference whose content is out and cannot come back is used as
        // it is; cloning it would copy nothing.
        if (!reference->ContentIsLoaded() && reference->ContentLoad() == 0) {
            result = static_cast<T*>(reference);
            found = true;
        } else if (FbxObject* clone = reference->Clone(FbxObject::eReferenceClone)) {
            if (clone->Is(T::ClassId)) {
                clone->SetInitialName(name);
                clone->SetName(name);
                if (cloned) *cloned = true;
                result = static_cast<T*>(clone);
                found = true;
            } else {
                clone->Destroy();
            }
        }
    }
    if (!found) {
        const FbxClassId id = class_name ? manager->FindClass(class_name) : FbxClassId();
        if (id.IsValid()) {
            FbxObject* o = manager->CreateNewObjectFromClassId(id, name);
            if (o && o->Is(T::ClassId)) {
                result = static_cast<T*>(o);
            } else if (o) {
                o->Destroy();
            }
        } else {
            result = T::Create(manager, name);
        }
    }
    ApplyPropertyTemplate(result, templates);
    return result;
}

int GetExpectedCountForMapping(const FbxObject* geometry, int count, int mapping_mode, int reference_mode) {
    const auto* g = geometry && geometry->Is(FbxGeometry::ClassId)
                        ? static_cast<const FbxGeometryBase*>(static_cast<const FbxGeometry*>(geometry))
                        : nullptr;
    if (!g) return -1;
    if (reference_mode == FbxLayerElement::eIndexToDirect || mapping_mode == FbxLayerElement::eNone ||
        mapping_mode == FbxLayerElement::eAllSame)
        return count;
    return FbxSceneChecker::ElementCountForMappingMode(g, mapping_mode);
}

int GetMappingModeExpectedCount(const FbxObject* geometry, int mapping_mode) {
    const auto* g = geometry && geometry->Is(FbxGeometry::ClassId)
                        ? static_cast<const FbxGeometryBase*>(static_cast<const FbxGeometry*>(geometry))
                        : nullptr;
    return g ? FbxSceneChecker::ElementCountForMappingMode(g, mapping_mode) : -1;
}

#define FBX_FIND_OR_CREATE(T) \
    template T* FindOrCreateObject<T>(FbxManager*, const char*, FbxObject*, const FbxTemplateMap*, bool*, const char*);
FBX_FIND_OR_CREATE(FbxAnimCurveKFCurve)
FBX_FIND_OR_CREATE(FbxAnimCurveNode)
FBX_FIND_OR_CREATE(FbxBindingOperator)
FBX_FIND_OR_CREATE(FbxBindingTable)
FBX_FIND_OR_CREATE(FbxBoundary)
FBX_FIND_OR_CREATE(FbxCache)
FBX_FIND_OR_CREATE(FbxCamera)
FBX_FIND_OR_CREATE(FbxCameraStereo)
FBX_FIND_OR_CREATE(FbxCameraSwitcher)
FBX_FIND_OR_CREATE(FbxCachedEffect)
FBX_FIND_OR_CREATE(FbxCluster)
FBX_FIND_OR_CREATE(FbxCollection)
FBX_FIND_OR_CREATE(FbxContainer)
FBX_FIND_OR_CREATE(FbxDocument)
FBX_FIND_OR_CREATE(FbxFileTexture)
FBX_FIND_OR_CREATE(FbxImplementation)
FBX_FIND_OR_CREATE(FbxLODGroup)
FBX_FIND_OR_CREATE(FbxLayeredTexture)
FBX_FIND_OR_CREATE(FbxLight)
FBX_FIND_OR_CREATE(FbxMarker)
FBX_FIND_OR_CREATE(FbxMesh)
FBX_FIND_OR_CREATE(FbxNode)
FBX_FIND_OR_CREATE(FbxNull)
FBX_FIND_OR_CREATE(FbxNurbs)
FBX_FIND_OR_CREATE(FbxNurbsCurve)
FBX_FIND_OR_CREATE(FbxNurbsSurface)
FBX_FIND_OR_CREATE(FbxObjectMetaData)
FBX_FIND_OR_CREATE(FbxOpticalReference)
FBX_FIND_OR_CREATE(FbxPatch)
FBX_FIND_OR_CREATE(FbxProceduralTexture)
FBX_FIND_OR_CREATE(FbxSelectionNode)
FBX_FIND_OR_CREATE(FbxSelectionSet)
FBX_FIND_OR_CREATE(FbxSkeleton)
FBX_FIND_OR_CREATE(FbxSkin)
FBX_FIND_OR_CREATE(FbxSubDiv)
FBX_FIND_OR_CREATE(FbxSurfaceMaterial)
FBX_FIND_OR_CREATE(FbxThumbnail)
FBX_FIND_OR_CREATE(FbxTrimNurbsSurface)
FBX_FIND_OR_CREATE(FbxVertexCacheDeformer)
FBX_FIND_OR_CREATE(FbxVideo)
#undef FBX_FIND_OR_CREATE

template FbxClassId FindOrRegisterFileClass<FbxConstraint>(const char*, const char*, FbxManager*);
template FbxClassId FindOrRegisterFileClass<FbxDeformer>(const char*, const char*, FbxManager*);
template FbxClassId FindOrRegisterFileClass<FbxGeometry>(const char*, const char*, FbxManager*);
template FbxClassId FindOrRegisterFileClass<FbxObject>(const char*, const char*, FbxManager*);
template FbxClassId FindOrRegisterFileClass<FbxNodeAttribute>(const char*, const char*, FbxManager*);

}  // namespace fbxsdk
