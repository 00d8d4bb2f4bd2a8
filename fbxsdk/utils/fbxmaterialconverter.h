#pragma once
// Conversion between the two ways a scene attaches textures to surfaces:
// texture layer elements mapping textures to polygons, or textures
// connected to the channel properties of the polygons' materials.
#include <array>
#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <vector>

#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

namespace fbxsdk {

// What one polygon wears in one layer: its material, the texture (plain or
// layered) and blend mode of each of the 17 texture channels, and its
// material index. Keys are compared and hashed byte for byte; the record
// has no padding, so equal fields are equal bytes.
struct FbxTextureSetKey {
    static constexpr int kChannels = 17;
    FbxSurfaceMaterial* material = nullptr;
    FbxObject* textures[kChannels] = {};
    int blends[kChannels];
    int material_index = 0;
    // The empty key: no material or textures, every blend mode 5.
    FbxTextureSetKey();
    bool operator==(const FbxTextureSetKey& other) const;
};
static_assert(sizeof(FbxTextureSetKey) == 216, "a texture-set key is 216 bytes");
static_assert(offsetof(FbxTextureSetKey, blends) == 144 && offsetof(FbxTextureSetKey, material_index) == 212);

// The one-at-a-time hash over signed bytes that the converter's tables use.
uint32_t FbxHashBytes(const void* data, size_t size);
uint32_t FbxHashTextureSetKey(const FbxTextureSetKey& key);
// The hash of the addresses of the textures connected to the object, in
// connection order; 0 for an object without textures.
uint32_t FbxHashConnectedTextures(const FbxObject* object);

class FbxMaterialConverter {
public:
    static constexpr int kChannelCount = FbxTextureSetKey::kChannels;
    // Buckets of each of the two tables, for their whole life.
    static constexpr int kBuckets = 30;

    explicit FbxMaterialConverter(FbxManager& manager, FbxSurfaceMaterial* default_material = nullptr);
    ~FbxMaterialConverter();
    FbxMaterialConverter(const FbxMaterialConverter&) = delete;
    FbxMaterialConverter& operator=(const FbxMaterialConverter&) = delete;

    // Layered to connected: every distinct material-and-textures combination
    // used by a polygon becomes one material (a clone of the polygon's)
    // with the textures on its channel properties; the texture elements go.
    // True when every geometry node converted.
    bool ConnectTexturesToMaterials(FbxScene* scene);
    // Connected to layered: the textures on the materials' channels move
    // into texture elements that follow the material element.
    bool MoveTexturesToLayerElements(FbxScene* scene);
    bool AssignTexturesToLayerElements(FbxScene* scene) { return MoveTexturesToLayerElements(scene); }

    bool ConnectNodeTexturesToMaterials(FbxNode* node);
    bool AssignNodeTexturesToLayerElements(FbxNode* node);

    // Checks the mesh's material and texture elements against the node's
    // materials, padding short by-polygon texture indices with -1.
    static bool IsConvertible(FbxNode* node, FbxGeometry* geometry);
    static bool HasTextures(FbxGeometry* geometry);
    static bool HasPerPolygonMapping(FbxGeometry* geometry);
    // All-same material and texture elements become by-polygon ones.
    static void AllSameToByPolygon(FbxMesh* mesh);
    // Names the unnamed UV sets and sets each texture's "UVSet" to the UV
    // set that maps it.
    static void NameUVSets(FbxGeometry* geometry);
    // Blend modes 0 to 30 pass; anything else becomes 5.
    static int ConvertBlendMode(int mode) { return mode >= 0 && mode <= 30 ? mode : 5; }
    // Connects the texture to the material's property of the channel
    // (0 to 16), and to the material's scene when it is in none.
    static void ConnectTextureToMaterial(FbxSurfaceMaterial* material, FbxObject* texture, int channel);
    // The textures of a layered texture, nested ones expanded in place,
    // each with its blend mode.
    static void GetLayeredTextures(FbxLayeredTexture* layered, std::vector<std::pair<FbxTexture*, int>>& pairs);

    // The material and material index a polygon has in a layer (null / -1
    // when the layer says nothing), and the textures the layer gives it.
    FbxSurfaceMaterial* GetMaterial(int polygon, FbxLayer* layer, FbxNode* node);
    static int GetMaterialIndex(int polygon, FbxLayer* layer, FbxNode* node);
    static void GetTextures(int polygon, FbxLayer* layer, FbxTextureSetKey& key);

    // The material made for a combination so far, and the layered texture
    // kept for one equal to the given one (null when none).
    FbxSurfaceMaterial* FindMadeMaterial(const FbxTextureSetKey& key) const;
    FbxLayeredTexture* FindLayeredTexture(FbxLayeredTexture* layered) const;
    // Empties both tables (each through ClearMap, which frees every entry
    // and empties every bucket).
    void ClearMaps();
    template <class Buckets> static void ClearMap(Buckets& table) {
        for (auto& bucket : table) bucket.clear();
    }

private:
    struct MaterialEntry {
        FbxTextureSetKey key;
        FbxSurfaceMaterial* material;
    };
    template <class Entry> using Table = std::array<std::forward_list<Entry>, kBuckets>;
    struct Maps {
        Table<MaterialEntry> materials;
        Table<FbxLayeredTexture*> layered;
    };
    // The two tables, every bucket empty.
    static std::unique_ptr<Maps> InitMaps() { return std::make_unique<Maps>(); }
    FbxSurfaceMaterial* DefaultMaterial();
    // Index of the saved UV element named as the texture's UV set, or -1.
    static int FindUVSet(const std::vector<FbxLayerElementUV*>& saved, FbxTexture* texture);
    static FbxLayer* FindOrCreateLayer(FbxTexture* texture, FbxLayerElement::EType type, int blend,
                                       FbxGeometry* geometry, int polygon, int first_layer);
    static void InitTextureElement(FbxLayerElementTexture* element, int polygons, int blend);
    bool ConnectGeometry(FbxNode* node, FbxGeometry* geometry);
    FbxManager& manager_;
    FbxSurfaceMaterial* default_material_;
    std::unique_ptr<Maps> maps_;
};

}  // namespace fbxsdk
