#include "fbxsdk/utils/fbxmaterialconverter.h"

#include <algorithm>
#include <set>
#include <string>

namespace fbxsdk {

namespace {
using E = FbxLayerElement;
E::EType Channel(int i) { return (E::EType)(E::eTextureDiffuse + i); }

// The item a polygon gets from a by-polygon or all-same element.
int IndexAt(FbxLayerElement* e, FbxLayerElementArrayTemplate<int>& ix, int polygon) {
    if (e->GetReferenceMode() == E::eDirect) return e->GetMappingMode() == E::eAllSame ? 0 : polygon;
    const int i = e->GetMappingMode() == E::eAllSame ? 0 : polygon;
    return i < ix.GetCount() ? ix.GetAt(i) : -1;
}

FbxMesh* MeshOf(FbxNode* node) { return node ? FbxCast<FbxMesh>(node->GetNodeAttribute()) : nullptr; }
}  // namespace

bool FbxMaterialConverter::Record::operator<(const Record& o) const {
    if (material != o.material) return material < o.material;
    for (int i = 0; i < kChannelCount; i++) {
        if (textures[i] != o.textures[i]) return textures[i] < o.textures[i];
        if (blends[i] != o.blends[i]) return blends[i] < o.blends[i];
    }
    return false;
}

void FbxMaterialConverter::ConnectTextureToMaterial(FbxSurfaceMaterial* material, FbxObject* texture, int channel) {
    if (!material || !texture || channel < 0 || channel >= kChannelCount) return;
    FbxProperty prop = material->FindProperty(FbxSurfaceMaterial::ChannelPropertyName(Channel(channel)));
    if (prop.IsValid()) prop.ConnectSrcObject(texture);
    if (!texture->GetDstObject<FbxScene>(0))
        if (FbxScene* scene = material->GetScene()) scene->ConnectSrcObject(texture);
}

void FbxMaterialConverter::NameUVSets(FbxMesh* mesh) {
    // Unnamed UV sets get "UVSet0", "UVSet1" ... in layer and channel order.
    int n = 0;
    for (int l = 0; l < mesh->GetLayerCount(); l++)
        for (int c = 0; c < kChannelCount; c++)
            if (FbxLayerElementUV* uv = mesh->GetLayer(l)->GetUVs(Channel(c)))
                if (!*uv->GetName()) uv->SetName(("UVSet" + std::to_string(n++)).c_str());
    // Each texture names the UV set it is mapped with: its channel's own,
    // else the layer's diffuse one.
    for (int l = 0; l < mesh->GetLayerCount(); l++)
        for (int c = 0; c < kChannelCount; c++) {
            FbxLayer* layer = mesh->GetLayer(l);
            FbxLayerElementTexture* t = layer->GetTextures(Channel(c));
            if (!t) continue;
            FbxLayerElementUV* uv = layer->GetUVs(Channel(c));
            if (!uv) uv = layer->GetUVs(E::eTextureDiffuse);
            if (!uv) continue;
            for (int i = 0; i < t->GetDirectArray().GetCount(); i++)
                if (FbxTexture* texture = FbxCast<FbxTexture>(t->GetDirectArray().GetAt(i)))
                    texture->UVSet.Set(FbxString(uv->GetName()));
        }
}

namespace {
bool SameLayers(FbxLayeredTexture* a, FbxLayeredTexture* b) {
    const int n = a->GetSrcObjectCount<FbxTexture>();
    if (n != b->GetSrcObjectCount<FbxTexture>() || a->GetBlendMode() != b->GetBlendMode()) return false;
    for (int i = 0; i < n; i++) {
        FbxTexture::EBlendMode ma = FbxTexture::eTranslucent, mb = FbxTexture::eTranslucent;
        a->GetTextureBlendMode(i, ma);
        b->GetTextureBlendMode(i, mb);
        if (a->GetSrcObject<FbxTexture>(i) != b->GetSrcObject<FbxTexture>(i) || ma != mb) return false;
    }
    return true;
}
}  // namespace

FbxObject* FbxMaterialConverter::Layer(FbxObject* below, int below_blend, FbxObject* above, int above_blend) {
    FbxLayeredTexture* l =
        FbxLayeredTexture::Create(&manager_, ("NewLayeredTexture" + std::to_string(layered_made_)).c_str());
    l->ConnectSrcObject(below);
    l->ConnectSrcObject(above);
    l->SetTextureBlendMode(0, (FbxTexture::EBlendMode)ConvertBlendMode(below_blend));
    l->SetTextureBlendMode(1, (FbxTexture::EBlendMode)ConvertBlendMode(above_blend));
    for (FbxLayeredTexture* known : layered_)
        if (SameLayers(known, l)) {
            l->Destroy();
            return known;
        }
    layered_made_++;
    layered_.push_back(l);
    return l;
}

bool FbxMaterialConverter::IsConvertible(FbxNode* node, FbxMesh* mesh) {
    if (!node || !mesh) return false;
    const int np = mesh->GetPolygonCount();
    const int materials = node->GetSrcObjectCount<FbxSurfaceMaterial>();
    for (int l = 0; l < mesh->GetLayerCount(); l++) {
        FbxLayer* layer = mesh->GetLayer(l);
        if (FbxLayerElementMaterial* m = layer->GetMaterials()) {
            if (l != 0 || m->GetReferenceMode() < E::eIndex) return false;
            const E::EMappingMode map = m->GetMappingMode();
            if (map != E::eByPolygon && map != E::eAllSame) return false;
            auto& ix = m->GetIndexArray();
            if (ix.GetCount() < (map == E::eByPolygon ? np : 1)) return false;
            for (int i = 0; i < ix.GetCount(); i++)
                if (ix.GetAt(i) < -1 || ix.GetAt(i) >= materials) return false;
        }
        for (int c = 0; c < kChannelCount; c++) {
            FbxLayerElementTexture* t = layer->GetTextures(Channel(c));
            if (!t) continue;
            if (t->GetReferenceMode() < E::eIndex) return false;
            auto& ix = t->GetIndexArray();
            if (t->GetMappingMode() == E::eByPolygon)
                while (ix.GetCount() < np) ix.Add(-1);
            else if (t->GetMappingMode() != E::eAllSame)
                return false;
            for (int i = 0; i < ix.GetCount(); i++) {
                const int v = ix.GetAt(i);
                if (v == -1) continue;
                if (v < 0 || v >= t->GetDirectArray().GetCount() || !FbxCast<FbxTexture>(t->GetDirectArray().GetAt(v)))
                    return false;
            }
        }
    }
    return true;
}

bool FbxMaterialConverter::ConnectTexturesToMaterials(FbxScene* scene) {
    if (!scene) return false;
    bool ok = true;
    std::set<FbxSurfaceMaterial*> candidates;
    std::map<MadeKey, FbxSurfaceMaterial*> made;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxNode>(); i++) {
        FbxNode* node = scene->GetSrcObject<FbxNode>(i);
        FbxMesh* mesh = MeshOf(node);
        if (!mesh) continue;
        for (int m = 0; m < node->GetSrcObjectCount<FbxSurfaceMaterial>(); m++)
            candidates.insert(node->GetSrcObject<FbxSurfaceMaterial>(m));
        ok = ConnectNode(node, mesh, made) && ok;
    }
    // Materials that only the layered form used are gone with it.
    for (FbxSurfaceMaterial* m : candidates)
        if (m->GetDstObjectCount<FbxNode>() == 0) m->Destroy();
    return ok;
}

bool FbxMaterialConverter::ConnectNode(FbxNode* node, FbxMesh* mesh, std::map<MadeKey, FbxSurfaceMaterial*>& made) {
    bool has_textures = false;
    for (int l = 0; l < mesh->GetLayerCount(); l++)
        for (int c = 0; c < kChannelCount; c++) has_textures |= mesh->GetLayer(l)->GetTextures(Channel(c)) != nullptr;
    if (!has_textures) return IsConvertible(node, mesh);
    // A textured mesh without materials gets one to carry its textures.
    if (!mesh->GetElementMaterial(0) || node->GetSrcObjectCount<FbxSurfaceMaterial>() == 0) {
        FbxSurfacePhong* m = FbxSurfacePhong::Create(&manager_, (FbxString(node->GetName()) + "Mat").Buffer());
        node->ConnectSrcObject(m);
        if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
        FbxLayerElementMaterial* e = mesh->GetLayer(0)->GetMaterials();
        if (!e) {
            e = FbxLayerElementMaterial::Create(mesh, "");
            mesh->GetLayer(0)->SetMaterials(e);
        }
        e->SetMappingMode(E::eAllSame);
        e->SetReferenceMode(E::eIndexToDirect);
        e->GetIndexArray().Clear();
        e->GetIndexArray().Add(node->GetSrcObjectCount<FbxSurfaceMaterial>() - 1);
    }
    if (!IsConvertible(node, mesh)) return false;
    NameUVSets(mesh);
    FbxLayerElementMaterial* me = mesh->GetLayer(0)->GetMaterials();
    bool per_polygon = me->GetMappingMode() == E::eByPolygon;
    for (int l = 0; l < mesh->GetLayerCount(); l++)
        for (int c = 0; c < kChannelCount; c++)
            if (FbxLayerElementTexture* t = mesh->GetLayer(l)->GetTextures(Channel(c)))
                per_polygon |= t->GetMappingMode() == E::eByPolygon;
    const int np = per_polygon ? mesh->GetPolygonCount() : 1;

    std::vector<FbxSurfaceMaterial*> old;
    for (int m = 0; m < node->GetSrcObjectCount<FbxSurfaceMaterial>(); m++)
        old.push_back(node->GetSrcObject<FbxSurfaceMaterial>(m));
    if (!default_material_) default_material_ = FbxSurfaceMaterial::Create(&manager_, "DefaultMaterial");
    // Each polygon's material with the textures every layer gives it.
    std::map<Record, int> index_of;
    std::vector<FbxSurfaceMaterial*> materials;
    std::vector<int> polygon_index((size_t)np);
    for (int p = 0; p < np; p++) {
        Record r{};
        const int mi = IndexAt(me, me->GetIndexArray(), p);
        r.material = mi;
        std::fill(r.blends, r.blends + kChannelCount, 5);
        // Layer 0 holds the material; the textures of later layers stack
        // over those below them.
        for (int l = 0; l < mesh->GetLayerCount(); l++)
            for (int c = 0; c < kChannelCount; c++) {
                FbxLayerElementTexture* t = mesh->GetLayer(l)->GetTextures(Channel(c));
                if (!t) continue;
                const int ti = IndexAt(t, t->GetIndexArray(), p);
                if (ti < 0 || ti >= t->GetDirectArray().GetCount() || !t->GetDirectArray().GetAt(ti)) continue;
                FbxObject* texture = t->GetDirectArray().GetAt(ti);
                if (!r.textures[c]) {
                    r.textures[c] = texture;
                    r.blends[c] = t->GetBlendMode();
                } else {
                    r.textures[c] = Layer(r.textures[c], r.blends[c], texture, t->GetBlendMode());
                    r.blends[c] = 5;
                }
            }
        auto it = index_of.find(r);
        if (it == index_of.end()) {
            FbxSurfaceMaterial* base = mi >= 0 && mi < (int)old.size() ? old[mi] : default_material_;
            MadeKey key{base, {}};
            for (int c = 0; c < kChannelCount; c++) key.second.emplace_back(r.textures[c], r.blends[c]);
            FbxSurfaceMaterial*& m = made[key];
            if (!m) {
                m = FbxCast<FbxSurfaceMaterial>(base->Clone());
                // The clone lives in the scene of the node it serves.
                if (FbxScene* scene = node->GetScene())
                    if (!m->GetScene()) scene->ConnectSrcObject(m);
                for (int c = 0; c < kChannelCount; c++) ConnectTextureToMaterial(m, r.textures[c], c);
            }
            it = index_of.emplace(r, (int)materials.size()).first;
            materials.push_back(m);
        }
        polygon_index[p] = it->second;
    }
    for (FbxSurfaceMaterial* m : old) node->DisconnectSrcObject(m);
    for (FbxSurfaceMaterial* m : materials) node->ConnectSrcObject(m);
    me->SetMappingMode(per_polygon ? E::eByPolygon : E::eAllSame);
    me->GetIndexArray().Clear();
    for (int v : polygon_index) me->GetIndexArray().Add(v);
    me->GetDirectArray().Clear();
    // The layered form is gone.
    for (int l = 0; l < mesh->GetLayerCount(); l++)
        for (int c = 0; c < kChannelCount; c++)
            if (FbxLayerElementTexture* t = mesh->GetLayer(l)->GetTextures(Channel(c))) {
                mesh->GetLayer(l)->SetTextures(Channel(c), nullptr);
                t->Release();
            }
    while (node->GetSrcObjectCount<FbxTexture>() > 0) node->DisconnectSrcObject(node->GetSrcObject<FbxTexture>(0));
    return true;
}

bool FbxMaterialConverter::AssignTexturesToLayerElements(FbxScene* scene) {
    if (!scene) return false;
    bool ok = true;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxNode>(); i++) {
        FbxNode* node = scene->GetSrcObject<FbxNode>(i);
        if (FbxMesh* mesh = MeshOf(node)) ok = AssignNode(node, mesh) && ok;
    }
    for (int i = 0; i < scene->GetSrcObjectCount<FbxSurfaceMaterial>(); i++) {
        FbxSurfaceMaterial* m = scene->GetSrcObject<FbxSurfaceMaterial>(i);
        for (int c = 0; c < kChannelCount; c++) {
            FbxProperty p = m->FindProperty(FbxSurfaceMaterial::ChannelPropertyName(Channel(c)));
            if (p.IsValid()) p.DisconnectAllSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId));
        }
    }
    return ok;
}

bool FbxMaterialConverter::AssignNode(FbxNode* node, FbxMesh* mesh) {
    if (!IsConvertible(node, mesh)) return false;
    FbxLayerElementMaterial* me = mesh->GetElementMaterial(0);
    if (!me) return true;
    const bool per_polygon = me->GetMappingMode() == E::eByPolygon;
    const int np = per_polygon ? mesh->GetPolygonCount() : 1;
    for (int c = 0; c < kChannelCount; c++) {
        const char* name = FbxSurfaceMaterial::ChannelPropertyName(Channel(c));
        std::vector<FbxObject*> direct;
        std::vector<int> index((size_t)np, -1);
        for (int p = 0; p < np; p++) {
            const int mi = IndexAt(me, me->GetIndexArray(), p);
            FbxSurfaceMaterial* m = node->GetSrcObject<FbxSurfaceMaterial>(mi);
            FbxProperty prop = m ? m->FindProperty(name) : FbxProperty();
            FbxObject* t = prop.IsValid() ? prop.GetSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId)) : nullptr;
            if (!t) continue;
            auto at = std::find(direct.begin(), direct.end(), t);
            if (at == direct.end()) at = direct.insert(direct.end(), t);
            index[p] = (int)(at - direct.begin());
        }
        if (direct.empty()) continue;
        FbxLayerElementTexture* e = mesh->GetLayer(0)->GetTextures(Channel(c));
        if (!e) {
            e = FbxLayerElementTexture::Create(mesh, "");
            mesh->GetLayer(0)->SetTextures(Channel(c), e);
        }
        e->SetMappingMode(per_polygon ? E::eByPolygon : E::eAllSame);
        e->SetReferenceMode(E::eIndexToDirect);
        e->Clear();
        for (FbxObject* t : direct) {
            e->GetDirectArray().Add(t);
            if (!node->IsConnectedSrcObject(t)) node->ConnectSrcObject(t);
        }
        for (int v : index) e->GetIndexArray().Add(v);
    }
    return true;
}

}  // namespace fbxsdk
