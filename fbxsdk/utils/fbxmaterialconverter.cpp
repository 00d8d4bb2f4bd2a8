#include "fbxsdk/utils/fbxmaterialconverter.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "fbxsdk/scene/animation/fbxanimcurvenode.h"

namespace fbxsdk {

namespace {
using E = FbxLayerElement;
E::EType Channel(int i) { return (E::EType)(E::eTextureDiffuse + i); }

// The index a polygon has in an element's index array; -1 past its end.
int IndexAt(FbxLayerElement* e, int polygon) {
    FbxLayerElementArrayTemplate<int>* ix = e ? e->IndexArray() : nullptr;
    return ix && polygon >= 0 && polygon < ix->GetCount() ? ix->GetAt(polygon) : -1;
}

FbxGeometry* GeometryOf(FbxNode* node) { return node ? FbxCast<FbxGeometry>(node->GetNodeAttribute()) : nullptr; }

int MaterialCount(FbxNode* node) { return node->GetSrcObjectCount<FbxSurfaceMaterial>(); }
FbxSurfaceMaterial* MaterialAt(FbxNode* node, int i) {
    return i >= 0 && i < MaterialCount(node) ? node->GetSrcObject<FbxSurfaceMaterial>(i) : nullptr;
}
// The node's index of the material, connecting it first when needed.
int AddMaterial(FbxNode* node, FbxSurfaceMaterial* material) {
    for (int i = 0; i < MaterialCount(node); i++)
        if (MaterialAt(node, i) == material) return i;
    node->ConnectSrcObject(material);
    return MaterialCount(node) - 1;
}

// The material element's direct array lists the node's materials in node
// order, so that its indices name the same material either way. An array
// that mirrors the node fills itself on its first lock; any other takes
// them here.
void FillMaterialDirectArray(FbxLayerElementMaterial* me, const FbxNode* node) {
    auto& direct = me->GetDirectArray();
    direct.Clear();
    if (direct.ReadLock()) direct.ReadUnlock();
    if (direct.GetCount() > 0) return;
    for (int i = 0; i < node->GetMaterialCount(); i++) direct.Add((FbxObject*)node->GetMaterial(i));
}

// A clone takes over the curve nodes that animate the material's
// properties: the material goes once no node wears it, its keys must not.
void ShareAnimation(const FbxObject& from, FbxObject& to) {
    const FbxCriteria curves = FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId);
    for (FbxProperty p = from.GetFirstProperty(); p.IsValid(); p = from.GetNextProperty(p)) {
        const int count = p.GetSrcObjectCount(curves);
        if (count == 0) continue;
        FbxProperty q = to.FindPropertyHierarchical(p.GetHierarchicalName());
        for (int k = 0; q.IsValid() && k < count; k++)
            if (FbxObject* curve = p.GetSrcObject(curves, k); !q.IsConnectedSrcObject(curve)) q.ConnectSrcObject(curve);
    }
}
}  // namespace

// --- keys and hashes ----------------------------------------------------------

FbxTextureSetKey::FbxTextureSetKey() { std::fill(blends, blends + kChannels, 5); }

bool FbxTextureSetKey::operator==(const FbxTextureSetKey& other) const {
    return std::memcmp(this, &other, sizeof *this) == 0;
}

uint32_t FbxHashBytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const signed char*>(data);
    uint32_t h = 0;
    for (size_t i = 0; i < size; i++) {
        h = (h + (uint32_t)(int32_t)bytes[i]) * 1025u;
        h ^= h >> 16;
    }
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    return h;
}

uint32_t FbxHashTextureSetKey(const FbxTextureSetKey& key) { return FbxHashBytes(&key, sizeof key); }

uint32_t FbxHashConnectedTextures(const FbxObject* object) {
    if (!object) return 0;
    std::vector<const FbxTexture*> textures;
    for (int i = 0; i < object->GetSrcObjectCount<FbxTexture>(); i++)
        textures.push_back(object->GetSrcObject<FbxTexture>(i));
    return FbxHashBytes(textures.data(), textures.size() * sizeof(const FbxTexture*));
}

// --- the converter's tables -----------------------------------------------------

FbxMaterialConverter::FbxMaterialConverter(FbxManager& manager, FbxSurfaceMaterial* default_material)
    : manager_(manager), default_material_(default_material), maps_(InitMaps()) {}

FbxMaterialConverter::~FbxMaterialConverter() = default;

void FbxMaterialConverter::ClearMaps() {
    ClearMap(maps_->materials);
    ClearMap(maps_->layered);
}

FbxSurfaceMaterial* FbxMaterialConverter::FindMadeMaterial(const FbxTextureSetKey& key) const {
    for (const MaterialEntry& e : maps_->materials[FbxHashTextureSetKey(key) % kBuckets])
        if (e.key == key) return e.material;
    return nullptr;
}

FbxLayeredTexture* FbxMaterialConverter::FindLayeredTexture(FbxLayeredTexture* layered) const {
    for (FbxLayeredTexture* known : maps_->layered[FbxHashConnectedTextures(layered) % kBuckets])
        if (known == layered || *known == *layered) return known;
    return nullptr;
}

FbxSurfaceMaterial* FbxMaterialConverter::DefaultMaterial() {
    // A Lambert, so that the textures of polygons without material have
    // channels to go to.
    if (!default_material_) default_material_ = FbxSurfaceLambert::Create(&manager_, "DefaultMaterial");
    return default_material_;
}

// --- what a polygon wears -------------------------------------------------------

FbxSurfaceMaterial* FbxMaterialConverter::GetMaterial(int polygon, FbxLayer* layer, FbxNode* node) {
    FbxLayerElementMaterial* me = layer && node ? layer->GetMaterials() : nullptr;
    if (!me) return nullptr;
    if (me->GetReferenceMode() == E::eIndexToDirect) {
        const int i = IndexAt(me, polygon);
        return i == -1 ? DefaultMaterial() : MaterialAt(node, i);
    }
    if (me->GetReferenceMode() == E::eDirect) return MaterialAt(node, polygon);
    return nullptr;
}

int FbxMaterialConverter::GetMaterialIndex(int polygon, FbxLayer* layer, FbxNode* node) {
    FbxLayerElementMaterial* me = layer && node ? layer->GetMaterials() : nullptr;
    if (!me) return -1;
    if (me->GetReferenceMode() == E::eIndexToDirect) return IndexAt(me, polygon);
    if (me->GetReferenceMode() == E::eDirect) return polygon;
    return -1;
}

void FbxMaterialConverter::GetTextures(int polygon, FbxLayer* layer, FbxTextureSetKey& key) {
    for (int c = 0; c < kChannelCount; c++) {
        FbxLayerElementTexture* t = layer ? layer->GetTextures(Channel(c)) : nullptr;
        if (!t) {
            key.textures[c] = nullptr;
            key.blends[c] = 5;
            continue;
        }
        int at;
        if (t->GetReferenceMode() == E::eIndexToDirect)
            at = IndexAt(t, polygon);
        else if (t->GetReferenceMode() == E::eDirect)
            at = polygon;
        else
            continue;
        if (at < 0 || at >= t->GetDirectArray().GetCount()) {
            key.textures[c] = nullptr;
            key.blends[c] = 5;
        } else {
            key.textures[c] = t->GetDirectArray().GetAt(at);
            key.blends[c] = t->GetBlendMode();
        }
    }
}

// --- checks and preparation ---------------------------------------------------

bool FbxMaterialConverter::IsConvertible(FbxNode* node, FbxGeometry* geometry) {
    FbxMesh* mesh = FbxCast<FbxMesh>(geometry);
    if (!node || !mesh) return false;
    const int np = mesh->GetPolygonCount();
    for (int l = 0; l < mesh->GetLayerCount(); l++) {
        FbxLayer* layer = mesh->GetLayer(l);
        // Layer 0 holds the one material element.
        if (l == 0 && !layer->GetMaterials()) return false;
        if (FbxLayerElementMaterial* m = layer->GetMaterials()) {
            if (l != 0 || m->GetReferenceMode() < E::eIndexToDirect) return false;
            const E::EMappingMode map = m->GetMappingMode();
            if (map != E::eByPolygon && map != E::eAllSame) return false;
            auto& ix = m->GetIndexArray();
            if (ix.GetCount() < (map == E::eByPolygon ? np : 1)) return false;
            for (int i = 0; i < ix.GetCount(); i++)
                if (ix.GetAt(i) != -1 && !MaterialAt(node, ix.GetAt(i))) return false;
        }
        for (int c = 0; c < kChannelCount; c++) {
            FbxLayerElementTexture* t = layer->GetTextures(Channel(c));
            if (!t) continue;
            if (t->GetReferenceMode() < E::eIndexToDirect) return false;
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

bool FbxMaterialConverter::HasTextures(FbxGeometry* geometry) {
    for (int l = 0; geometry && l < geometry->GetLayerCount(); l++)
        for (int c = 0; c < kChannelCount; c++)
            if (geometry->GetLayer(l)->GetTextures(Channel(c))) return true;
    return false;
}

bool FbxMaterialConverter::HasPerPolygonMapping(FbxGeometry* geometry) {
    for (int l = 0; geometry && l < geometry->GetLayerCount(); l++) {
        FbxLayer* layer = geometry->GetLayer(l);
        if (layer->GetMaterials() && layer->GetMaterials()->GetMappingMode() == E::eByPolygon) return true;
        for (int c = 0; c < kChannelCount; c++)
            if (FbxLayerElementTexture* t = layer->GetTextures(Channel(c)); t && t->GetMappingMode() == E::eByPolygon)
                return true;
    }
    return false;
}

void FbxMaterialConverter::AllSameToByPolygon(FbxMesh* mesh) {
    if (!mesh) return;
    const int np = mesh->GetPolygonCount();
    auto spread = [np](FbxLayerElement* e) {
        if (!e || e->GetMappingMode() != E::eAllSame) return;
        const int first = IndexAt(e, 0);
        e->SetMappingMode(E::eByPolygon);
        FbxLayerElementArrayTemplate<int>& ix = *e->IndexArray();
        ix.Resize(np);
        for (int i = 0; i < np; i++) ix.SetAt(i, first);
    };
    for (int l = 0; l < mesh->GetLayerCount(); l++) {
        FbxLayer* layer = mesh->GetLayer(l);
        spread(layer->GetMaterials());
        for (int c = 0; c < kChannelCount; c++) spread(layer->GetTextures(Channel(c)));
    }
}

void FbxMaterialConverter::NameUVSets(FbxGeometry* geometry) {
    if (!geometry) return;
    // Unnamed UV sets get "UVSet0", "UVSet1" ... in layer and channel order.
    int n = 0;
    for (int l = 0; l < geometry->GetLayerCount(); l++)
        for (int c = 0; c < kChannelCount; c++)
            if (FbxLayerElementUV* uv = geometry->GetLayer(l)->GetUVs(Channel(c)))
                if (!*uv->GetName()) uv->SetName(("UVSet" + std::to_string(n++)).c_str());
    // Each texture names the UV set it is mapped with: its channel's own,
    // else the layer's diffuse one.
    for (int l = 0; l < geometry->GetLayerCount(); l++)
        for (int c = 0; c < kChannelCount; c++) {
            FbxLayer* layer = geometry->GetLayer(l);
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

void FbxMaterialConverter::ConnectTextureToMaterial(FbxSurfaceMaterial* material, FbxObject* texture, int channel) {
    if (!material || !texture || channel < 0 || channel >= kChannelCount) return;
    FbxProperty prop = material->FindProperty(FbxSurfaceMaterial::ChannelPropertyName(Channel(channel)));
    if (prop.IsValid()) prop.ConnectSrcObject(texture);
    if (!texture->GetDstObject<FbxScene>(0))
        if (FbxScene* scene = material->GetScene()) scene->ConnectSrcObject(texture);
}

// --- layered to connected -------------------------------------------------------

bool FbxMaterialConverter::ConnectTexturesToMaterials(FbxScene* scene) {
    if (!scene) return false;
    ClearMaps();
    scene->ConnectMaterials();
    bool ok = true;
    std::set<FbxSurfaceMaterial*> candidates;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxNode>(); i++) {
        FbxNode* node = scene->GetSrcObject<FbxNode>(i);
        if (!GeometryOf(node)) continue;
        for (int m = 0; m < MaterialCount(node); m++) candidates.insert(MaterialAt(node, m));
        ok = ConnectNodeTexturesToMaterials(node) && ok;
    }
    // Materials only the layered form used are gone with it.
    for (FbxSurfaceMaterial* m : candidates)
        if (m->GetDstObjectCount<FbxNode>() == 0) {
            if (m == default_material_) default_material_ = nullptr;
            m->Destroy();
        }
    return ok;
}

bool FbxMaterialConverter::ConnectNodeTexturesToMaterials(FbxNode* node) {
    if (!node) return false;
    if (node->GetNodeAttributeCount() == 0) return true;
    if (!GeometryOf(node)) return false;
    for (int a = 0; a < node->GetNodeAttributeCount(); a++) {
        FbxNodeAttribute* attribute = node->GetNodeAttributeByIndex(a);
        FbxGeometry* g = FbxCast<FbxGeometry>(attribute);
        if (!g || attribute->GetAttributeType() == FbxNodeAttribute::eSubDiv) continue;
        // A textured geometry without materials gets one to carry its textures.
        bool has_element = false;
        for (int l = 0; l < g->GetLayerCount(); l++) has_element |= g->GetLayer(l)->GetMaterials() != nullptr;
        FbxSurfaceMaterial* carrier = nullptr;
        FbxLayerElementMaterial* made_element = nullptr;
        // What the carrier overwrites of an element the geometry had, to
        // give back when the geometry does not convert.
        E::EMappingMode old_mapping = E::eNone;
        E::EReferenceMode old_reference = E::eDirect;
        std::vector<int> old_indices;
        if (!(has_element && MaterialCount(node) > 0) && HasTextures(g)) {
            carrier = FbxSurfacePhong::Create(&manager_, (FbxString(node->GetName()) + "Mat").Buffer());
            if (g->GetLayerCount() == 0) g->CreateLayer();
            FbxLayerElementMaterial* e = g->GetLayer(0)->GetMaterials();
            if (!e) {
                e = made_element = FbxLayerElementMaterial::Create(g, "");
                g->GetLayer(0)->SetMaterials(e);
            }
            old_mapping = e->GetMappingMode();
            old_reference = e->GetReferenceMode();
            for (int i = 0; i < e->GetIndexArray().GetCount(); i++) old_indices.push_back(e->GetIndexArray().GetAt(i));
            e->SetMappingMode(E::eAllSame);
            e->SetReferenceMode(E::eIndexToDirect);
            e->GetIndexArray().Clear();
            // The polygons wear the new material, wherever the node lists it.
            e->GetIndexArray().Add(AddMaterial(node, carrier));
        }
        const bool ok = IsConvertible(node, g);
        if (!ok || !HasTextures(g)) {
            if (carrier && !ok) {
                // The geometry stays as it came: no element is left naming
                // the carrier that goes.
                FbxLayerElementMaterial* e = g->GetLayer(0)->GetMaterials();
                if (made_element) {
                    g->GetLayer(0)->SetMaterials(nullptr);
                    made_element->Release();
                } else if (e) {
                    e->SetMappingMode(old_mapping);
                    e->SetReferenceMode(old_reference);
                    e->GetIndexArray().Clear();
                    for (int i : old_indices) e->GetIndexArray().Add(i);
                }
                node->DisconnectSrcObject(carrier);
                carrier->Destroy();
            }
            return ok;
        }
        if (!ConnectGeometry(node, g)) return false;
    }
    return true;
}

bool FbxMaterialConverter::ConnectGeometry(FbxNode* node, FbxGeometry* g) {
    NameUVSets(g);
    FbxMesh* mesh = FbxCast<FbxMesh>(g);
    int np = 1;
    if (HasPerPolygonMapping(g)) {
        if (!mesh) return false;
        np = mesh->GetPolygonCount();
        AllSameToByPolygon(mesh);
    }
    if (np == 0) return true;  // no polygon wears anything
    FbxLayerElementMaterial* me = g->GetLayer(0)->GetMaterials();
    const int incoming = MaterialCount(node);

    // The combinations the polygons wear, each with the material index its
    // polygons get: the incoming index, or a new one past the node's
    // materials when another combination holds that index already or the
    // polygon had none.
    using Entry = std::pair<FbxTextureSetKey, int>;
    std::vector<std::forward_list<Entry>> table((size_t)np);
    std::vector<Entry*> entries;
    std::set<int> claimed;
    int extra = 0, layered_made = 0;
    for (int p = 0; p < np; p++) {
        std::vector<FbxTextureSetKey> records;
        std::vector<int> record_layer;
        std::set<FbxLayeredTexture*> made;  // made for this polygon
        for (int l = 0; l < g->GetLayerCount(); l++) {
            FbxLayer* layer = g->GetLayer(l);
            FbxTextureSetKey key;
            key.material = GetMaterial(p, layer, node);
            key.material_index = GetMaterialIndex(p, layer, node);
            GetTextures(p, layer, key);
            if (key.material) {
                records.push_back(key);
                record_layer.push_back(l);
                continue;
            }
            if (records.empty()) continue;
            // A layer without materials stacks its textures over the ones below.
            FbxTextureSetKey& below = records.back();
            for (int c = 0; c < kChannelCount; c++) {
                FbxObject* above = key.textures[c];
                if (!above) continue;
                FbxObject*& slot = below.textures[c];
                auto* layered = FbxCast<FbxLayeredTexture>(slot);
                if (!slot) {
                    slot = above;
                    below.blends[c] = key.blends[c];
                } else if (layered && made.count(layered)) {
                    layered->ConnectSrcObject(above);
                    layered->SetTextureBlendMode(layered->GetSrcObjectCount<FbxTexture>() - 1,
                                                 (FbxTexture::EBlendMode)ConvertBlendMode(key.blends[c]));
                } else {
                    // A layered texture of the scene's own is not changed: it
                    // goes under a new one like a plain texture.
                    layered = FbxLayeredTexture::Create(&manager_,
                                                        ("NewLayeredTexture" + std::to_string(layered_made++)).c_str());
                    layered->ConnectSrcObject(slot);
                    layered->ConnectSrcObject(above);
                    layered->SetTextureBlendMode(0, (FbxTexture::EBlendMode)ConvertBlendMode(below.blends[c]));
                    layered->SetTextureBlendMode(1, (FbxTexture::EBlendMode)ConvertBlendMode(key.blends[c]));
                    slot = layered;
                    below.blends[c] = 5;
                    made.insert(layered);
                }
            }
        }
        // Equal layered textures are one: a made one equal to a known one
        // gives way to it.
        std::vector<FbxLayeredTexture*> duplicates;
        for (FbxTextureSetKey& key : records)
            for (int c = 0; c < kChannelCount; c++) {
                auto* layered = FbxCast<FbxLayeredTexture>(key.textures[c]);
                if (!layered) continue;
                FbxLayeredTexture* known = FindLayeredTexture(layered);
                if (!known) {
                    maps_->layered[FbxHashConnectedTextures(layered) % kBuckets].push_front(layered);
                } else if (known != layered) {
                    key.textures[c] = known;
                    key.blends[c] = 5;
                    if (made.count(layered)) duplicates.push_back(layered);
                }
            }
        for (FbxLayeredTexture* d : duplicates) d->Destroy();
        // Each combination once per node; the polygon gets its index.
        for (size_t r = 0; r < records.size(); r++) {
            const FbxTextureSetKey& key = records[r];
            auto& bucket = table[FbxHashTextureSetKey(key) % (uint32_t)np];
            Entry* found = nullptr;
            for (Entry& e : bucket)
                if (e.first == key) found = &e;
            if (!found) {
                int index = key.material_index;
                if (index < 0 || !claimed.insert(index).second) index = incoming + extra++;
                bucket.push_front({key, index});
                found = &bucket.front();
                entries.push_back(found);
            }
            if (FbxLayerElementMaterial* e = g->GetLayer(record_layer[r])->GetMaterials())
                e->GetIndexArray().SetAt(p, found->second);
        }
    }

    if (me) {
        // The node now wears one material per combination: the material the
        // combination's polygons had, cloned, with the textures connected.
        while (MaterialCount(node) > 0) node->DisconnectSrcObject(MaterialAt(node, 0));
        std::vector<FbxSurfaceMaterial*> slots((size_t)(incoming + extra), nullptr);
        for (Entry* entry : entries) {
            const FbxTextureSetKey& key = entry->first;
            FbxSurfaceMaterial* material = FindMadeMaterial(key);
            if (!material) {
                FbxObject* clone = key.material->Clone(FbxObject::eDeepClone, nullptr);
                material = FbxCast<FbxSurfaceMaterial>(clone);
                if (!material) {
                    if (clone) clone->Destroy();
                    continue;
                }
                if (FbxScene* scene = node->GetScene())
                    if (!material->GetScene()) scene->ConnectSrcObject(material);
                // The textures the material holds on its channels already
                // stay with it, before those of the layers.
                const FbxCriteria textures = FbxCriteria::ObjectType(FbxTexture::ClassId);
                for (int c = 0; c < kChannelCount; c++) {
                    const char* name = FbxSurfaceMaterial::ChannelPropertyName(Channel(c));
                    FbxProperty from = key.material->FindProperty(name), to = material->FindProperty(name);
                    for (int k = 0; from.IsValid() && to.IsValid() && k < from.GetSrcObjectCount(textures); k++)
                        if (FbxObject* t = from.GetSrcObject(textures, k); !to.IsConnectedSrcObject(t))
                            to.ConnectSrcObject(t);
                }
                for (int c = 0; c < kChannelCount; c++) ConnectTextureToMaterial(material, key.textures[c], c);
                ShareAnimation(*key.material, *material);
                maps_->materials[FbxHashTextureSetKey(key) % kBuckets].push_front({key, material});
            }
            if (entry->second >= 0 && entry->second < (int)slots.size()) slots[(size_t)entry->second] = material;
        }
        std::vector<int> to(slots.size(), -1);
        for (size_t i = 0; i < slots.size(); i++)
            if (slots[i]) to[i] = AddMaterial(node, slots[i]);
        auto& ix = me->GetIndexArray();
        for (int i = 0; i < ix.GetCount(); i++) {
            const int v = ix.GetAt(i);
            ix.SetAt(i, v >= 0 && v < (int)to.size() ? to[(size_t)v] : -1);
        }
    }

    // The layered form is gone; the channels' own UV sets become plain ones.
    for (int l = 0; l < g->GetLayerCount(); l++)
        for (int c = 0; c < kChannelCount; c++)
            if (FbxLayerElementTexture* t = g->GetLayer(l)->GetTextures(Channel(c))) {
                g->GetLayer(l)->SetTextures(Channel(c), nullptr);
                t->Release();
            }
    while (node->GetSrcObjectCount<FbxTexture>() > 0) node->DisconnectSrcObject(node->GetSrcObject<FbxTexture>(0));
    const int layers = g->GetLayerCount();
    for (int l = 0; l < layers; l++)
        for (int c = 1; c < kChannelCount; c++) {
            FbxLayer* layer = g->GetLayer(l);
            FbxLayerElementUV* uv = layer->GetUVs(Channel(c));
            if (!uv) continue;
            FbxLayer* target = layer->GetUVs(E::eTextureDiffuse) ? g->GetLayer(g->CreateLayer()) : layer;
            layer->SetUVs(nullptr, Channel(c));
            target->SetUVs(uv, E::eTextureDiffuse);
        }
    for (int l = 0; l < g->GetLayerCount(); l++)
        if (FbxLayerElementMaterial* e = g->GetLayer(l)->GetMaterials()) e->GetDirectArray().Clear();
    return true;
}

// --- connected to layered -------------------------------------------------------

bool FbxMaterialConverter::MoveTexturesToLayerElements(FbxScene* scene) {
    if (!scene) return false;
    bool ok = true;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxNode>(); i++) {
        FbxNode* node = scene->GetSrcObject<FbxNode>(i);
        if (GeometryOf(node)) ok = AssignNodeTexturesToLayerElements(node) && ok;
    }
    for (int i = 0; i < scene->GetSrcObjectCount<FbxSurfaceMaterial>(); i++) {
        FbxSurfaceMaterial* m = scene->GetSrcObject<FbxSurfaceMaterial>(i);
        for (int c = 0; c < kChannelCount; c++) {
            FbxProperty p = m->FindProperty(FbxSurfaceMaterial::ChannelPropertyName(Channel(c)));
            if (p.IsValid()) p.DisconnectAllSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId));
        }
    }
    scene->BuildMaterialElementDirectArrays();
    return ok;
}

void FbxMaterialConverter::GetLayeredTextures(FbxLayeredTexture* layered,
                                              std::vector<std::pair<FbxTexture*, int>>& pairs) {
    for (int i = 0; layered && i < layered->GetSrcObjectCount<FbxTexture>(); i++) {
        FbxTexture* t = layered->GetSrcObject<FbxTexture>(i);
        if (auto* nested = FbxCast<FbxLayeredTexture>(t)) {
            GetLayeredTextures(nested, pairs);
            continue;
        }
        FbxTexture::EBlendMode mode;
        pairs.emplace_back(t, layered->GetTextureBlendMode(i, mode) ? ConvertBlendMode(mode) : 5);
    }
}

int FbxMaterialConverter::FindUVSet(const std::vector<FbxLayerElementUV*>& saved, FbxTexture* texture) {
    const FbxString name = texture->UVSet.Get();
    for (size_t i = 0; i < saved.size(); i++)
        if (name == saved[i]->GetName()) return (int)i;
    return -1;
}

FbxLayer* FbxMaterialConverter::FindOrCreateLayer(FbxTexture* texture, FbxLayerElement::EType type, int blend,
                                                  FbxGeometry* geometry, int polygon, int first_layer) {
    const FbxString uv_set = texture->UVSet.Get();
    for (int l = std::max(first_layer, 0); l < geometry->GetLayerCount(); l++) {
        FbxLayer* layer = geometry->GetLayer(l);
        if (FbxLayerElementUV* uv = layer->GetUVs(type); uv && !(uv_set == uv->GetName())) continue;
        FbxLayerElementTexture* e = layer->GetTextures(type);
        if (!e || (IndexAt(e, polygon) == -1 && (int)e->GetBlendMode() == blend)) return layer;
    }
    return geometry->GetLayer(geometry->CreateLayer());
}

void FbxMaterialConverter::InitTextureElement(FbxLayerElementTexture* element, int polygons, int blend) {
    element->SetReferenceMode(E::eIndexToDirect);
    element->SetMappingMode(polygons < 2 ? E::eAllSame : E::eByPolygon);
    auto& ix = element->GetIndexArray();
    ix.Resize(polygons);
    for (int i = 0; i < polygons; i++) ix.SetAt(i, -1);
    element->SetBlendMode((FbxLayerElementTexture::EBlendMode)blend);
}

bool FbxMaterialConverter::AssignNodeTexturesToLayerElements(FbxNode* node) {
    FbxGeometry* g = GeometryOf(node);
    if (!g) return false;
    // A geometry whose content its document put out of memory is read from
    // its layers only once it is back.
    if (!g->ContentIsLoaded()) g->ContentLoad();
    if (!IsConvertible(node, g)) return false;
    FbxLayerElementMaterial* me = nullptr;
    for (int l = 0; l < g->GetLayerCount(); l++)
        if (FbxLayerElementMaterial* e = g->GetLayer(l)->GetMaterials()) {
            if (me) return false;
            me = e;
        }
    if (!me) return true;
    if (HasTextures(g)) return true;

    // The plain UV sets wait aside until a texture asks for one by name.
    std::vector<FbxLayerElementUV*> saved;
    std::vector<bool> used;
    for (int l = g->GetLayerCount() - 1; l >= 0; l--)
        if (FbxLayerElementUV* uv = g->GetLayer(l)->GetUVs(E::eTextureDiffuse)) {
            saved.push_back(uv);
            used.push_back(false);
            g->GetLayer(l)->SetUVs(nullptr, E::eTextureDiffuse);
        }

    FbxMesh* mesh = FbxCast<FbxMesh>(g);
    const int np = mesh && me->GetMappingMode() == E::eByPolygon ? mesh->GetPolygonCount() : 1;
    for (int p = 0; p < np; p++) {
        FbxSurfaceMaterial* material = MaterialAt(node, IndexAt(me, p));
        if (!material) continue;
        for (int c = 0; c < kChannelCount; c++) {
            const E::EType type = Channel(c);
            FbxProperty prop = material->FindProperty(FbxSurfaceMaterial::ChannelPropertyName(type));
            if (!prop.IsValid()) continue;
            std::vector<std::pair<FbxTexture*, int>> pairs;
            FbxTexture* first = nullptr;
            FbxLayeredTexture* layered = nullptr;
            const FbxCriteria textures = FbxCriteria::ObjectType(FbxTexture::ClassId);
            for (int i = 0; i < prop.GetSrcObjectCount(textures) && !layered; i++) {
                auto* t = FbxCast<FbxTexture>(prop.GetSrcObject(textures, i));
                if (!first) first = t;
                layered = FbxCast<FbxLayeredTexture>(t);
            }
            if (layered)
                GetLayeredTextures(layered, pairs);
            else if (first)
                pairs.emplace_back(first, 5);
            for (const auto& [texture, blend] : pairs) {
                const int u = FindUVSet(saved, texture);
                FbxLayer* layer = FindOrCreateLayer(texture, type, blend, g, p, 0);
                if (u >= 0 && !layer->GetUVs(type)) {
                    if (!used[(size_t)u]) {
                        layer->SetUVs(saved[(size_t)u], type);
                        used[(size_t)u] = true;
                    } else {
                        FbxLayerElementUV* copy = FbxLayerElementUV::Create(g, saved[(size_t)u]->GetName());
                        *copy = *saved[(size_t)u];
                        layer->SetUVs(copy, type);
                    }
                }
                FbxLayerElementTexture* e = layer->GetTextures(type);
                if (!e) {
                    e = FbxLayerElementTexture::Create(g, "");
                    InitTextureElement(e, np, blend);
                    layer->SetTextures(type, e);
                }
                int at = e->GetDirectArray().Find(texture);
                if (at < 0) at = e->GetDirectArray().Add(texture);
                e->GetIndexArray().SetAt(e->GetMappingMode() == E::eAllSame ? 0 : p, at);
            }
        }
    }
    // UV sets no texture asked for go back, in layer order, each to the
    // first layer without one.
    for (size_t i = saved.size(); i-- > 0;) {
        if (used[i]) continue;
        FbxLayer* target = nullptr;
        for (int l = 0; l < g->GetLayerCount() && !target; l++)
            if (!g->GetLayer(l)->GetUVs(E::eTextureDiffuse)) target = g->GetLayer(l);
        if (!target) target = g->GetLayer(g->CreateLayer());
        target->SetUVs(saved[i], E::eTextureDiffuse);
    }
    FillMaterialDirectArray(me, node);
    return true;
}

}  // namespace fbxsdk
