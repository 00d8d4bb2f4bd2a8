// The scene's typed queries over its source objects.
#include <cstring>

#include "fbxsdk/scene/fbxcamerastereo.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxvideo.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

namespace fbxsdk {

namespace {
template <class T> T* SourceNamed(const FbxScene& scene, const char* name) {
    if (!name) return nullptr;
    const int n = scene.GetSrcObjectCount<T>();
    for (int i = 0; i < n; i++) {
        T* o = scene.GetSrcObject<T>(i);
        if (o && std::strcmp(o->GetName(), name) == 0) return o;
    }
    return nullptr;
}

template <class T> void FillArray(const FbxScene& scene, FbxArray<T*>& out) {
    out.Clear();
    const int n = scene.GetSrcObjectCount<T>();
    out.Resize(n);
    for (int i = 0; i < n; i++) out.SetAt(i, scene.GetSrcObject<T>(i));
}
}  // namespace

int FbxScene::GetGenericNodeCount() const { return GetSrcObjectCount<FbxGenericNode>(); }
FbxGenericNode* FbxScene::GetGenericNode(int i) const { return GetSrcObject<FbxGenericNode>(i); }
FbxGenericNode* FbxScene::GetGenericNode(const char* name) const { return SourceNamed<FbxGenericNode>(*this, name); }
int FbxScene::GetGeometryCount() const { return GetSrcObjectCount<FbxGeometry>(); }
FbxGeometry* FbxScene::GetGeometry(int i) const { return GetSrcObject<FbxGeometry>(i); }
int FbxScene::GetTextureCount() const { return GetSrcObjectCount<FbxTexture>(); }
FbxTexture* FbxScene::GetTexture(int i) const { return GetSrcObject<FbxTexture>(i); }
FbxTexture* FbxScene::GetTexture(const char* name) const { return SourceNamed<FbxTexture>(*this, name); }
FbxVideo* FbxScene::GetVideo(int i) const { return GetSrcObject<FbxVideo>(i); }
FbxSurfaceMaterial* FbxScene::GetMaterial(const char* name) const {
    return SourceNamed<FbxSurfaceMaterial>(*this, name);
}
void FbxScene::FillMaterialArray(FbxArray<FbxSurfaceMaterial*>& materials) const { FillArray(*this, materials); }
void FbxScene::FillTextureArray(FbxArray<FbxTexture*>& textures) const { FillArray(*this, textures); }

}  // namespace fbxsdk
