#pragma once
// Conversion between the two ways a scene attaches textures to surfaces:
// texture layer elements mapping textures to polygons, or textures
// connected to the channel properties of the polygons' materials.
#include <map>
#include <vector>

#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

namespace fbxsdk {

class FbxMaterialConverter {
public:
    explicit FbxMaterialConverter(FbxManager& manager, FbxSurfaceMaterial* default_material = nullptr)
        : manager_(manager), default_material_(default_material) {}

    // Layered to connected: every distinct material-and-textures combination
    // used by a polygon becomes one material (a clone of the polygon's)
    // with the textures on its channel properties; the texture elements go.
    // True when every mesh node converted.
    bool ConnectTexturesToMaterials(FbxScene* scene);
    // Connected to layered: the textures on the materials' channels move
    // into texture elements that follow the material element.
    bool AssignTexturesToLayerElements(FbxScene* scene);

    static constexpr int kChannelCount = 17;

    // Checks the mesh's material and texture elements against the node's
    // materials, padding short by-polygon texture indices with -1.
    static bool IsConvertible(FbxNode* node, FbxMesh* mesh);
    // Blend modes 0 to 30 pass; anything else becomes 5.
    static int ConvertBlendMode(int mode) { return mode >= 0 && mode <= 30 ? mode : 5; }
    // Connects the texture to the material's property of the channel
    // (0 to 16), and to the material's scene when it is in none.
    static void ConnectTextureToMaterial(FbxSurfaceMaterial* material, FbxObject* texture, int channel);
    // Names the unnamed UV sets and sets each layered texture's "UVSet" to
    // the UV set that maps it.
    static void NameUVSets(FbxMesh* mesh);

private:
    struct Record {
        int material;
        FbxObject* textures[kChannelCount];
        int blends[kChannelCount];
        bool operator<(const Record& o) const;
    };
    using MadeKey = std::pair<FbxSurfaceMaterial*, std::vector<std::pair<FbxObject*, int>>>;
    bool ConnectNode(FbxNode* node, FbxMesh* mesh, std::map<MadeKey, FbxSurfaceMaterial*>& made);
    bool AssignNode(FbxNode* node, FbxMesh* mesh);
    // The textures a later layer gives a channel join the one already there
    // in a layered texture; equal layered textures are made only once.
    FbxObject* Layer(FbxObject* below, int below_blend, FbxObject* above, int above_blend);
    FbxManager& manager_;
    FbxSurfaceMaterial* default_material_;
    std::vector<FbxLayeredTexture*> layered_;
    int layered_made_ = 0;
};

}  // namespace fbxsdk
