// The scene's passes over the material and texture layer elements of its
// geometry: after a read, every element lists the objects it uses in its
// direct array and refers to them by index-to-direct indices; before a
// write, every node holds the materials and textures of its geometry's
// elements as connections, so that the indices the file stores name the
// node's own objects. A material element's direct array mirrors the
// materials of the node using the geometry: an empty one fills from the node
// when it is next read, and a write of it puts its items first on the node.
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/fbxlayer_internal.h"
#include "fbxsdk/scene/fbxlight.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxvideo.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/shading/fbxbindingtable.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"
#include "fbxsdk/utils/fbxmaterialconverter.h"
#include "fbxsdk/utils/fbxpathutils.h"

namespace fbxsdk {

namespace {
using E = FbxLayerElement;
using Items = FbxLayerElementArrayTemplate<FbxObject*>;

constexpr int kFirstTextureChannel = E::eTextureDiffuse;
constexpr int kLastTextureChannel = E::eTextureDisplacementVector;

template <class T> std::vector<FbxObject*> SourcesOf(FbxObject* object) {
    std::vector<FbxObject*> out;
    const int n = object->GetSrcObjectCount<T>();
    for (int i = 0; i < n; i++) out.push_back(object->GetSrcObject<T>(i));
    return out;
}

std::vector<FbxGeometry*> GeometriesOf(FbxScene* scene) {
    std::vector<FbxGeometry*> out;
    const int n = scene->GetSrcObjectCount<FbxGeometry>();
    for (int i = 0; i < n; i++) out.push_back(scene->GetSrcObject<FbxGeometry>(i));
    return out;
}

// Every distinct material element of the geometry's layers, in layer order.
std::vector<FbxLayerElementMaterial*> MaterialElements(FbxGeometry* g) {
    std::vector<FbxLayerElementMaterial*> out;
    for (int l = 0; l < g->GetLayerCount(); l++)
        if (FbxLayerElementMaterial* e = g->GetLayer(l)->GetMaterials())
            if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
    return out;
}

std::vector<FbxLayerElementTexture*> TextureElements(FbxGeometry* g, int channel) {
    std::vector<FbxLayerElementTexture*> out;
    for (int l = 0; l < g->GetLayerCount(); l++)
        if (FbxLayerElementTexture* e = g->GetLayer(l)->GetTextures((E::EType)channel))
            if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
    return out;
}

std::vector<FbxObject*> ItemsOf(Items& items) {
    std::vector<FbxObject*> out;
    const int n = items.GetCount();
    for (int i = 0; i < n; i++) out.push_back(items.GetAt(i));
    return out;
}

// Index entries that name a node object become the position of that object
// in the direct array (appended when missing); the others become -1. The
// objects are the node's as the indices knew them: a material array's
// growth reorders the node's materials as it goes.
void IndicesToDirect(FbxLayerElementTemplate<FbxObject*>& e, const std::vector<FbxObject*>& objects) {
    Items& direct = e.GetDirectArray();
    auto& indices = e.GetIndexArray();
    e.SetReferenceMode(E::eIndexToDirect);
    const int count = indices.GetCount();
    for (int j = 0; j < count; j++) {
        const int k = indices.GetAt(j);
        int position = -1;
        if (k >= 0 && k < (int)objects.size()) {
            position = direct.Find(objects[(size_t)k]);
            if (position < 0) position = direct.Add(objects[(size_t)k]);
        }
        indices.SetAt(j, position);
    }
}

void IdentityIndices(FbxLayerElementTemplate<FbxObject*>& e) {
    e.SetReferenceMode(E::eIndexToDirect);
    auto& indices = e.GetIndexArray();
    indices.Clear();
    const int n = e.GetDirectArray().GetCount();
    for (int i = 0; i < n; i++) indices.Add(i);
}

// An element with no place left: every slot of the geometry's layers that
// holds it is cleared, then it is released as often as it is referenced.
void DestroyElement(FbxGeometry* g, FbxLayerElement* e) {
    for (int l = 0; l < g->GetLayerCount(); l++) {
        FbxLayer* layer = g->GetLayer(l);
        if (layer->GetMaterials() == e) layer->SetMaterials(nullptr);
        for (int c = kFirstTextureChannel; c <= kLastTextureChannel; c++)
            if (layer->GetTextures((E::EType)c) == e) layer->SetTextures((E::EType)c, nullptr);
    }
    for (int n = std::max(1, e->GetReferenceCount()); n > 0; n--) e->Release();
}

}  // namespace

void FbxScene::BuildMaterialLayersDirectArray() {
    for (FbxGeometry* g : GeometriesOf(this)) {
        FbxNode* node = g ? g->GetNode(0) : nullptr;
        if (!node) continue;
        for (FbxLayerElementMaterial* e : MaterialElements(g)) {
            const std::vector<FbxObject*> materials = SourcesOf<FbxSurfaceMaterial>(node);
            Items& direct = e->GetDirectArray();
            if (e->GetReferenceMode() == E::eDirect) {
                for (size_t i = (size_t)direct.GetCount(); i < materials.size(); i++) direct.Add(materials[i]);
            } else {
                IndicesToDirect(*e, materials);
            }
        }
    }
}

void FbxScene::ConvertMaterialElementsToIndexToDirect() {
    for (FbxGeometry* g : GeometriesOf(this)) {
        FbxNode* node = g ? g->GetNode(0) : nullptr;
        if (!node) continue;
        for (FbxLayerElementMaterial* e : MaterialElements(g)) {
            if (e->GetReferenceMode() != E::eIndex) continue;
            e->SetReferenceMode(E::eIndexToDirect);
            Items& direct = e->GetDirectArray();
            auto& indices = e->GetIndexArray();
            const int count = indices.GetCount();
            for (int j = 0; j < count; j++) {
                // The node's materials as they stand at each entry.
                const int k = indices.GetAt(j);
                FbxObject* m = k >= 0 && k < node->GetSrcObjectCount<FbxSurfaceMaterial>()
                                   ? node->GetSrcObject<FbxSurfaceMaterial>(k)
                                   : nullptr;
                int position = -1;
                if (m) {
                    position = direct.Find(m);
                    if (position < 0) position = direct.Add(m);
                }
                indices.SetAt(j, position);
            }
        }
    }
}

void FbxScene::BuildTextureLayersDirectArray() {
    for (FbxGeometry* g : GeometriesOf(this)) {
        FbxNode* node = g ? g->GetNode(0) : nullptr;
        if (!node) continue;
        const std::vector<FbxObject*> textures = SourcesOf<FbxTexture>(node);
        for (int c = kFirstTextureChannel; c <= kLastTextureChannel; c++)
            for (FbxLayerElementTexture* e : TextureElements(g, c)) {
                if (e->GetReferenceMode() != E::eDirect) {
                    IndicesToDirect(*e, textures);
                } else if (c == kFirstTextureChannel) {
                    Items& direct = e->GetDirectArray();
                    for (size_t i = (size_t)direct.GetCount(); i < textures.size(); i++) direct.Add(textures[i]);
                }
            }
    }
}

void FbxScene::ConnectMaterials() {
    // Materials that stand for an asset of a library are written as a plain
    // object carrying the asset's id; the material itself goes.
    std::vector<std::pair<FbxObject*, FbxObject*>> replaced;
    auto placeholder_of = [&](FbxObject* m) -> FbxObject* {
        for (auto& [material, placeholder] : replaced)
            if (material == m) return placeholder;
        return nullptr;
    };
    for (FbxGeometry* g : GeometriesOf(this)) {
        if (!g) continue;
        const int nodes = g->GetNodeCount();
        if (nodes == 0) {
            for (FbxLayerElementMaterial* e : MaterialElements(g)) DestroyElement(g, e);
            continue;
        }
        for (int i = 0; i < nodes; i++) {
            FbxNode* node = g->GetNode(i);
            for (FbxLayerElementMaterial* e : MaterialElements(g)) {
                Items& direct = e->GetDirectArray();
                // Without an owner the array is read as it stands; given the
                // node as its instance, an empty one mirrors this node.
                e->SetOwner(nullptr, 0);
                const bool was_empty = direct.GetCount() == 0;
                e->SetOwner(g, i);
                if (e->GetReferenceMode() == E::eDirect) {
                    // Direct items may repeat a material (one per polygon):
                    // each index names the item's place among the node's
                    // materials.
                    std::vector<FbxObject*> distinct;
                    for (FbxObject* o : ItemsOf(direct))
                        if (std::find(distinct.begin(), distinct.end(), o) == distinct.end()) distinct.push_back(o);
                    const std::vector<FbxObject*> items = ItemsOf(direct);
                    FbxWriteLayerItems(direct, distinct);
                    e->SetReferenceMode(E::eIndexToDirect);
                    auto& indices = e->GetIndexArray();
                    indices.Clear();
                    for (FbxObject* o : items)
                        indices.Add((int)(std::find(distinct.begin(), distinct.end(), o) - distinct.begin()));
                }
                if (e->GetReferenceMode() == E::eIndexToDirect) {
                    // A write of the array puts its materials first on the
                    // first node, so that the file's indices into the node's
                    // materials name the array's.
                    if (i == 0 && direct.WriteLock())
                        direct.WriteUnlock();
                    else
                        for (FbxObject* o : ItemsOf(direct))
                            if (o && o->Is<FbxSurfaceMaterial>() && !node->IsConnectedSrcObject(o))
                                node->ConnectSrcObject(o);
                    const std::vector<FbxObject*> materials = SourcesOf<FbxSurfaceMaterial>(node);
                    const size_t count = std::min(materials.size(), (size_t)direct.GetCount());
                    for (size_t k = 0; k < count; k++) {
                        FbxObject* m = materials[k];
                        if (FbxObject* p = placeholder_of(m)) {
                            node->DisconnectSrcObject(m);
                            node->ConnectSrcObject(p);
                            continue;
                        }
                        FbxProperty id = m->FindProperty("DIZIAssetReferenceID");
                        if (!id.IsValid() || id.GetPropertyDataType() != FbxStringDT()) continue;
                        FbxObject* p = FbxObject::Create(this, m->GetName());
                        FbxProperty copy = FbxProperty::Create(p, FbxStringDT(), "DIZIAssetReferenceID", "");
                        copy.Set(id.Get<FbxString>());
                        copy.ModifyFlag(FbxPropertyFlags::eStatic, true);
                        node->DisconnectSrcObject(m);
                        replaced.emplace_back(m, p);
                        node->ConnectSrcObject(p);
                    }
                }
                if (was_empty) {
                    e->SetOwner(nullptr, 0);
                    direct.Clear();
                }
                e->SetOwner(g, 0);
            }
        }
    }
    for (auto& [material, placeholder] : replaced) {
        material->DisconnectAllDstObject();
        material->DisconnectAllSrcObject();
        material->Destroy();
    }
}

void FbxScene::ConnectTextures() {
    for (FbxGeometry* g : GeometriesOf(this)) {
        if (!g) continue;
        const int nodes = g->GetNodeCount();
        if (nodes == 0) {
            for (int c = kFirstTextureChannel; c <= kLastTextureChannel; c++)
                for (FbxLayerElementTexture* e : TextureElements(g, c)) DestroyElement(g, e);
            continue;
        }
        for (int i = 0; i < nodes; i++) {
            FbxNode* node = g->GetNode(i);
            for (int c = kFirstTextureChannel; c <= kLastTextureChannel; c++)
                for (FbxLayerElementTexture* e : TextureElements(g, c)) {
                    if (e->GetReferenceMode() == E::eDirect) IdentityIndices(*e);
                    if (e->GetReferenceMode() != E::eIndexToDirect) continue;
                    Items& direct = e->GetDirectArray();
                    for (FbxObject* t : ItemsOf(direct))
                        if (t && t->Is<FbxTexture>() && !node->IsConnectedSrcObject(t)) node->ConnectSrcObject(t);
                    auto& indices = e->GetIndexArray();
                    const int count = direct.GetCount();
                    for (int j = 0; j < indices.GetCount(); j++)
                        if (indices.GetAt(j) >= count) indices.SetAt(j, -1);
                }
        }
    }
}

namespace {

// The object an element gives a polygon: its own item (by polygon) or the
// first for all; null when its index names none.
FbxObject* ItemFor(FbxLayerElementTemplate<FbxObject*>& e, int polygon) {
    const int at = e.GetMappingMode() == E::eByPolygon ? polygon : 0;
    int k = at;
    if (e.GetReferenceMode() != E::eDirect) {
        auto& indices = e.GetIndexArray();
        k = at < indices.GetCount() ? indices.GetAt(at) : -1;
    }
    Items& direct = e.GetDirectArray();
    return k >= 0 && k < direct.GetCount() ? direct.GetAt(k) : nullptr;
}

// The index of the node's material a polygon wears: the one the material
// element names (its indices name the node's materials), or the node's
// first when there is no element.
int MaterialIndexFor(FbxLayerElementMaterial* e, int polygon) {
    if (!e) return 0;
    const int at = e->GetMappingMode() == E::eByPolygon ? polygon : 0;
    if (e->GetReferenceMode() == E::eDirect) return at;
    auto& indices = e->GetIndexArray();
    return at < indices.GetCount() ? indices.GetAt(at) : -1;
}

// Whether a channel of one of the node's materials holds a texture.
bool WearsTextures(FbxNode* node) {
    const FbxCriteria textures = FbxCriteria::ObjectType(FbxTexture::ClassId);
    for (int k = 0; k < node->GetMaterialCount(); k++)
        for (int c = kFirstTextureChannel; c <= kLastTextureChannel; c++) {
            FbxProperty p = node->GetMaterial(k)->FindProperty(FbxSurfaceMaterial::ChannelPropertyName((E::EType)c));
            if (p.IsValid() && p.GetSrcObjectCount(textures) > 0) return true;
        }
    return false;
}

}  // namespace

void FbxScene::ConvertTextureLayersToConnections() {
    for (FbxGeometry* g : GeometriesOf(this)) {
        if (!g) continue;
        auto* mesh = FbxCast<FbxMesh>(g);
        const int polygons = mesh ? mesh->GetPolygonCount() : 1;
        for (int i = 0; i < g->GetNodeCount(); i++) {
            FbxNode* node = g->GetNode(i);
            std::vector<FbxSurfaceMaterial*> worn;
            for (int k = 0; k < node->GetMaterialCount(); k++) worn.push_back(node->GetMaterial(k));
            // A layer without materials of its own lays its textures over
            // the materials of the last layer that has them.
            FbxLayerElementMaterial* materials = nullptr;
            for (int l = 0; l < g->GetLayerCount(); l++) {
                FbxLayer* layer = g->GetLayer(l);
                if (layer->GetMaterials()) materials = layer->GetMaterials();
                for (int c = kFirstTextureChannel; c <= kLastTextureChannel; c++) {
                    FbxLayerElementTexture* e = layer->GetTextures((E::EType)c);
                    if (!e) continue;
                    const bool each = e->GetMappingMode() == E::eByPolygon ||
                                      (materials && materials->GetMappingMode() == E::eByPolygon);
                    // Each material with each texture once, in polygon order.
                    std::vector<std::pair<FbxSurfaceMaterial*, FbxObject*>> pairs;
                    for (int p = 0; p < (each ? polygons : 1); p++) {
                        FbxObject* texture = ItemFor(*e, p);
                        const int k = MaterialIndexFor(materials, p);
                        if (!texture || !texture->Is<FbxTexture>() || k < 0 || k >= (int)worn.size() ||
                            !worn[(size_t)k])
                            continue;
                        const std::pair<FbxSurfaceMaterial*, FbxObject*> pair{worn[(size_t)k], texture};
                        if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
                    }
                    for (const auto& [material, texture] : pairs) {
                        FbxProperty channel =
                            material->FindProperty(FbxSurfaceMaterial::ChannelPropertyName((E::EType)c));
                        if (channel.IsValid() && !channel.IsConnectedSrcObject(texture))
                            channel.ConnectSrcObject(texture);
                    }
                }
            }
        }
    }
}

void FbxScene::RebuildTextureLayerElements() {
    for (FbxGeometry* g : GeometriesOf(this)) {
        if (!g || g->GetNodeCount() > 0) continue;
        for (int c = kFirstTextureChannel; c <= kLastTextureChannel; c++)
            for (FbxLayerElementTexture* e : TextureElements(g, c)) DestroyElement(g, e);
    }
    // A geometry that has texture elements keeps them: the materials' textures
    // came from them. Nodes whose materials hold no texture have nothing to
    // give.
    FbxMaterialConverter converter(*GetFbxManager());
    for (FbxObject* o : SourcesOf<FbxNode>(this)) {
        auto* node = static_cast<FbxNode*>(o);
        if (FbxCast<FbxGeometry>(node->GetNodeAttribute()) && WearsTextures(node))
            converter.AssignNodeTexturesToLayerElements(node);
    }
}

// Lists the materials of the node using the geometry in each material
// element's direct array (the first node of an instanced geometry).
void FbxScene::BuildMaterialElementDirectArrays() {
    for (FbxGeometry* g : GeometriesOf(this)) {
        FbxNode* node = g ? g->GetNode(0) : nullptr;
        if (!node) continue;
        // An empty array fills from the node when next read.
        for (FbxLayerElementMaterial* e : MaterialElements(g)) e->GetDirectArray().Clear();
    }
}

void FbxDocument::ConnectVideos() {
    // The videos are made in the document, so that they are written with it.
    auto make_video = [&](const char* name, const char* file, const char* relative) {
        FbxVideo* video = FbxVideo::Create(this, name);
        if (!video) return video;
        video->SetFileName(file);
        video->SetRelativeFileName(relative);
        return video;
    };
    for (FbxObject* o : SourcesOf<FbxFileTexture>(this)) {
        auto* texture = static_cast<FbxFileTexture*>(o);
        if (texture->GetReferenceTo()) continue;
        const FbxString file = texture->GetFileName(), relative = texture->GetRelativeFileName(),
                        media = texture->GetMediaName();
        if (file.IsEmpty() && relative.IsEmpty() && media.IsEmpty()) continue;
        if (texture->GetSrcObjectCount<FbxVideo>() > 0) continue;
        const char* name = media.IsEmpty() ? texture->GetName() : media.Buffer();
        if (FbxVideo* video = make_video(name, file.Buffer(), relative.Buffer())) texture->ConnectSrcObject(video);
    }
    for (FbxObject* o : SourcesOf<FbxNode>(this)) {
        auto* node = static_cast<FbxNode*>(o);
        if (node->GetReferenceTo()) continue;
        FbxLight* light = node->GetLight();
        if (!light || light->GetReferenceTo()) continue;
        const FbxString path = light->FileName.Get();
        if (path.IsEmpty() || node->GetSrcObjectCount<FbxVideo>() > 0) continue;
        if (FbxVideo* video = make_video(FbxPathUtils::GetFileName(path.Buffer()).Buffer(), path.Buffer(), ""))
            node->ConnectSrcObject(video);
    }
    for (FbxObject* o : SourcesOf<FbxBindingTable>(this)) {
        auto* table = static_cast<FbxBindingTable*>(o);
        const FbxString absolute = table->DescAbsoluteURL.Get(), relative = table->DescRelativeURL.Get();
        if (absolute.IsEmpty() && relative.IsEmpty()) continue;
        if (table->DescAbsoluteURL.GetSrcObjectCount(FbxCriteria::ObjectType(FbxVideo::ClassId)) > 0) continue;
        if (FbxVideo* video = make_video(table->GetName(), absolute.Buffer(), relative.Buffer())) {
            table->DescAbsoluteURL.ConnectSrcObject(video);
            if (!IsConnectedSrcObject(video)) ConnectSrcObject(video);
        }
    }
}

}  // namespace fbxsdk
