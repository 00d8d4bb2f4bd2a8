// The FBX 6 writer's texture layer elements: per channel, the elements that
// a geometry's layers hold through indices, each naming the textures of its
// node by their position among that node's textures.
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxioevents.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

namespace {

// The texture ids of an element: stored indices for "Index"; for
// index-to-direct the position of the texture each index names among the
// node's textures (-1 where the node has none such).
std::vector<int> TextureIds(FbxLayerElementTexture& e, FbxNode& node) {
    FbxLayerElementArrayTemplate<int>& indices = e.GetIndexArray();
    std::vector<int> ids;
    ids.reserve((size_t)indices.GetCount());
    const bool direct = e.GetReferenceMode() == FbxLayerElement::eIndexToDirect;
    for (int i = 0; i < indices.GetCount(); i++)
        ids.push_back(direct ? FbxWriterFbx6::GetTextureIndex(&node, &e, i) : indices.GetAt(i));
    return ids;
}

}  // namespace

bool FbxWriterFbx6::WriteLayerElementTextures(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    bool ok = true;
    for (int channel = FbxLayerElement::eTextureDiffuse; channel <= FbxLayerElement::eTextureDisplacementVector;
         channel++)
        ok = WriteLayerElementTexturesOfType(geometry, table, channel) && ok;
    return ok;
}

bool FbxWriterFbx6::WriteLayerElementTexturesOfType(FbxLayerContainer& geometry, LayerElementIndexTable& table,
                                                    int channel) {
    FbxNode* node = mCurrentNode ? mCurrentNode : geometry.GetNode();
    const char* name = FbxLayerTextureFieldName(channel);
    if (!node || !name) return false;
    FbxIO& io = mRecords->IO();
    const auto type = (FbxLayerElement::EType)channel;
    for (int j = 0; j < geometry.GetLayerCountOfType(type); j++) {
        FbxLayer* layer = geometry.GetLayerOfType(j, type);
        FbxLayerElementTexture* e = layer ? layer->GetTextures(type) : nullptr;
        if (!e || e->GetReferenceMode() == FbxLayerElement::eDirect) continue;
        table[e] = j;
        io.FieldWriteBegin(name);
        io.FieldWriteI(j);
        io.FieldWriteBlockBegin();
        io.FieldWriteI("Version", 101);
        io.FieldWriteC("Name", e->GetName());
        io.FieldWriteC("MappingInformationType", FbxGetMappingModeName(e->GetMappingMode()));
        io.FieldWriteC("ReferenceInformationType", FbxGetReferenceModeName(e->GetReferenceMode()));
        io.FieldWriteC("BlendMode", FbxGetBlendModeName(e->GetBlendMode()));
        io.FieldWriteD("TextureAlpha", e->GetAlpha());
        const std::vector<int> ids = TextureIds(*e, *node);
        if (!ids.empty()) {
            io.FieldWriteBegin("TextureId");
            for (int id : ids) io.FieldWriteI(id);
            io.FieldWriteEnd();
        }
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
    }
    return true;
}

}  // namespace fbxsdk
