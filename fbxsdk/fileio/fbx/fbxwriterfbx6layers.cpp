// The FBX 6 writer's layer run, which every geometry's fields end with (a
// NURBS curve's begin with): the geometry version, one block per layer
// element kind by kind, the "Layer" blocks that say which elements each
// layer uses, and the first targets of the geometry's blend shapes.
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxioevents.h"
#include "fbxsdk/fileio/fbx/fbxlegacyproperties.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/fbxlayeruserdata.h"

namespace fbxsdk {

namespace {

using E = FbxLayerElement;

// Runs fn(element, j, layer index) for the element of the type of every
// layer that holds one, in layer order; fn answers whether it wrote the
// element, and j counts those written before. The typed index is j: the
// readers number the elements of a kind as the file holds them, so one left
// out takes no number (a gap would make the next element's layers name one
// the file does not hold).
template <class T, class Fn> void EachElement(FbxLayerContainer& geometry, E::EType type, Fn fn) {
    int j = 0;
    for (int l = 0; l < geometry.GetLayerCount(); l++)
        if (FbxLayerElement* e = geometry.GetLayer(l)->GetLayerElementOfType(type))
            if (fn(*static_cast<T*>(e), j, l)) j++;
}

template <class T> std::vector<T> Items(FbxLayerElementArrayTemplate<T>& a) {
    std::vector<T> out;
    out.reserve((size_t)a.GetCount());
    for (int i = 0; i < a.GetCount(); i++) out.push_back(a.GetAt(i));
    return out;
}

// A field of plain values (FBX 6 files hold no arrays); none for no values.
void Doubles(FbxRecordWriting& r, const char* name, const std::vector<double>& v) {
    if (v.empty()) return;
    r.Begin(name);
    for (double x : v) r.w->ValueD(x);
    r.End(false);
}
void Ints(FbxRecordWriting& r, const char* name, const std::vector<int>& v) {
    if (v.empty()) return;
    r.Begin(name);
    for (int x : v) r.w->ValueI(x);
    r.End(false);
}
// Flags go as the ints 0 and 1.
template <class T> void Flags(FbxRecordWriting& r, const char* name, const std::vector<T>& v) {
    std::vector<int> ints;
    ints.reserve(v.size());
    for (const T& x : v) ints.push_back(x ? 1 : 0);
    Ints(r, name, ints);
}

// The head every element block starts with; the block stays open.
void ElementHead(FbxRecordWriting& r, const char* block, int index, int version, const FbxLayerElement& e) {
    r.Begin(block);
    r.w->ValueI(index);
    r.FieldI("Version", version);
    r.FieldS("Name", e.GetName());
    r.FieldS("MappingInformationType", FbxGetMappingModeName(e.GetMappingMode()));
    r.FieldS("ReferenceInformationType", FbxGetReferenceModeName(e.GetReferenceMode()));
}

// Normals, binormals and tangents: x, y, z of each item, and the indices of
// those held through them (none when there are none).
void WriteVectorElements(FbxRecordWriting& r, FbxLayerContainer& geometry, FbxWriterFbx6::LayerElementIndexTable& table,
                         E::EType type, const char* values, const char* indices) {
    EachElement<FbxLayerElementTemplate<FbxVector4>>(geometry, type, [&](auto& e, int j, int) {
        table[&e] = j;
        ElementHead(r, FbxLayerElementFieldName(type), j, 101, e);
        std::vector<double> xyz;
        for (const FbxVector4& v : Items(e.GetDirectArray()))
            for (int k = 0; k < 3; k++) xyz.push_back(v[k]);
        Doubles(r, values, xyz);
        if (e.GetReferenceMode() != E::eDirect && e.GetIndexArray().GetCount() > 0)
            Ints(r, indices, Items(e.GetIndexArray()));
        r.End(true);
        return true;
    });
}

// Crease weights and flags: one value per item, always written.
template <class T, class Write> void WriteItemElements(FbxRecordWriting& r, FbxLayerContainer& geometry,
                                                       FbxWriterFbx6::LayerElementIndexTable& table, E::EType type,
                                                       int version, Write write) {
    EachElement<FbxLayerElementTemplate<T>>(geometry, type, [&](auto& e, int j, int) {
        table[&e] = j;
        ElementHead(r, FbxLayerElementFieldName(type), j, version, e);
        write(Items(e.GetDirectArray()));
        r.End(true);
        return true;
    });
}

// The texture ids of an element: stored indices for "Index"; for
// index-to-direct the position of the texture each index names among the
// node's textures (-1 where the node has none such).
std::vector<int> TextureIds(FbxLayerElementTexture& e, FbxNode& node) {
    FbxLayerElementArrayTemplate<int>& indices = e.GetIndexArray();
    std::vector<int> ids;
    ids.reserve((size_t)indices.GetCount());
    const bool direct = e.GetReferenceMode() == E::eIndexToDirect;
    for (int i = 0; i < indices.GetCount(); i++)
        ids.push_back(direct ? FbxWriterFbx6::GetTextureIndex(&node, &e, i) : indices.GetAt(i));
    return ids;
}

}  // namespace

// The versions before 2007 (smoothing version 101).
bool FbxWriterFbx6::WritesEdgeSmoothingOnly() const {
    for (const char* old : {"FBX60_MB60", "FBX200508_MB70", "FBX200602_MB75", "FBX200608", "FBX200611"})
        if (GetExportVersionString() == old) return true;
    return false;
}

bool FbxWriterFbx6::WriteGeometry(FbxLayerContainer& geometry) {
    mRecords->RecordWriting().FieldI("GeometryVersion", 124);
    LayerElementIndexTable table;
    if (geometry.GetAttributeType() == FbxNodeAttribute::eMesh) {
        WriteLayerElementNormals(geometry, table);
        WriteLayerElementBinormals(geometry, table);
        WriteLayerElementTangents(geometry, table);
        WriteLayerElementPolygonGroups(geometry, table);
        WriteLayerElementColors(geometry, table);
        WriteLayerElementUVs(geometry, table);
        WriteLayerElementSmoothing(geometry, table);
        WriteLayerElementUserData(geometry, table);
        WriteLayerElementVisibility(geometry, table);
        WriteLayerElementEdgeCreases(geometry, table);
        WriteLayerElementVertexCreases(geometry, table);
        WriteLayerElementHoles(geometry, table);
    }
    WriteLayerElementMaterials(geometry, table);
    WriteLayerElementTextures(geometry, table);
    WriteLayers(geometry, table);
    // The first target of every blend-shape channel, in the geometry.
    if (geometry.GetAttributeType() != FbxNodeAttribute::eTrimNurbsSurface)
        if (FbxGeometry* g = FbxCast<FbxGeometry>(&geometry))
            for (const auto& [channel, shape] : FbxFirstTargetShapes(*g)) WriteShape(*shape, shape->GetName(), *g);
    return true;
}

bool FbxWriterFbx6::WriteLayerElementNormals(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    WriteVectorElements(mRecords->RecordWriting(), geometry, table, E::eNormal, "Normals", "NormalsIndex");
    return true;
}

bool FbxWriterFbx6::WriteLayerElementBinormals(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    WriteVectorElements(mRecords->RecordWriting(), geometry, table, E::eBiNormal, "Binormals", "BinormalsIndex");
    return true;
}

bool FbxWriterFbx6::WriteLayerElementTangents(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    WriteVectorElements(mRecords->RecordWriting(), geometry, table, E::eTangent, "Tangents", "TangentsIndex");
    return true;
}

// Polygon groups held through their indices (a direct one holds none).
bool FbxWriterFbx6::WriteLayerElementPolygonGroups(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    EachElement<FbxLayerElementPolygonGroup>(geometry, E::ePolygonGroup, [&](auto& e, int j, int) {
        if (e.GetReferenceMode() == E::eDirect) return false;
        table[&e] = j;
        ElementHead(r, "LayerElementPolygonGroup", j, 101, e);
        Ints(r, "PolygonGroup", Items(e.GetIndexArray()));
        r.End(true);
        return true;
    });
    return true;
}

// Colours held directly or through indices into them; "Index" alone names
// nothing the file holds and is left out.
bool FbxWriterFbx6::WriteLayerElementColors(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    EachElement<FbxLayerElementVertexColor>(geometry, E::eVertexColor, [&](auto& e, int j, int) {
        if (e.GetReferenceMode() == E::eIndex) return false;
        table[&e] = j;
        ElementHead(r, "LayerElementColor", j, 101, e);
        std::vector<double> rgba;
        for (const FbxColor& c : Items(e.GetDirectArray()))
            for (double v : {c.mRed, c.mGreen, c.mBlue, c.mAlpha}) rgba.push_back(v);
        Doubles(r, "Colors", rgba);
        if (e.GetReferenceMode() == E::eIndexToDirect) Ints(r, "ColorIndex", Items(e.GetIndexArray()));
        r.End(true);
        return true;
    });
    return true;
}

bool FbxWriterFbx6::WriteLayerElementUVs(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    for (int channel = E::eTextureDiffuse; channel <= E::eTextureDisplacementVector; channel++)
        WriteLayerElementUVsOfType(geometry, table, channel);
    return true;
}

// The UV sets of one channel, numbered among those written.
bool FbxWriterFbx6::WriteLayerElementUVsOfType(FbxLayerContainer& geometry, LayerElementIndexTable& table,
                                               int channel) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    const auto type = (E::EType)channel;
    int written = 0;
    for (int j = 0; j < geometry.GetLayerCountOfType(type, true); j++) {
        FbxLayerElementUV* e = geometry.GetLayerOfType(j, type, true)->GetUVs(type);
        if (e->GetReferenceMode() == E::eIndex) continue;
        table[e] = written;
        ElementHead(r, FbxLayerElementFieldName(channel), written++, 101, *e);
        std::vector<double> uv;
        for (const FbxVector2& v : Items(e->GetDirectArray()))
            for (int k = 0; k < 2; k++) uv.push_back(v[k]);
        Doubles(r, "UV", uv);
        if (e->GetReferenceMode() == E::eIndexToDirect) Ints(r, "UVIndex", Items(e->GetIndexArray()));
        r.End(true);
    }
    return true;
}

// Smoothing by polygon or by edge, held directly. Files of the versions
// before 2007 know only edge flags: a mesh's polygon smoothing becomes the
// smoothing of its edges (in the mesh itself) before it is written.
bool FbxWriterFbx6::WriteLayerElementSmoothing(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    const bool edge_flags = WritesEdgeSmoothingOnly();
    FbxMesh* mesh = FbxCast<FbxMesh>(&geometry);
    EachElement<FbxLayerElementSmoothing>(geometry, E::eSmoothing, [&](auto& e, int j, int layer) {
        const int mapping = e.GetMappingMode();
        if ((mapping != E::eByPolygon && mapping != E::eByEdge) || e.GetReferenceMode() != E::eDirect) return false;
        if (edge_flags && mapping == E::eByPolygon && mesh)
            FbxGeometryConverter(&GetManager()).ComputeEdgeSmoothingFromPolygonSmoothing(mesh, layer);
        table[&e] = j;
        ElementHead(r, "LayerElementSmoothing", j, edge_flags ? 101 : 102, e);
        if (edge_flags)
            Flags(r, "Smoothing", Items(e.GetDirectArray()));
        else
            Ints(r, "Smoothing", Items(e.GetDirectArray()));
        r.End(true);
        return true;
    });
    return true;
}

// User data: its id, one "UserDataArray" block a column with the column's
// type and name, then the indices of one held through them. Bools and ints
// go as ints, floats as floats; a column of any other type goes as doubles
// under the double type, which keeps its values.
bool FbxWriterFbx6::WriteLayerElementUserData(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    EachElement<FbxLayerElementUserData>(geometry, E::eUserData, [&](auto& e, int j, int) {
        table[&e] = j;
        ElementHead(r, "LayerElementUserData", j, 101, e);
        r.FieldI("UserDataId", e.GetId());
        for (int c = 0; c < e.GetDirectArrayCount(); c++) {
            // A column that holds no values (not a number) is not written.
            if (!e.GetDirectArray(c)) continue;
            r.Begin("UserDataArray");
            EFbxType t = e.GetDataType(c);
            if (t != eFbxBool && t != eFbxInt && t != eFbxFloat) t = eFbxDouble;
            r.FieldS("UserDataType", FbxGetDataTypeFromEnum(t).GetName());
            r.FieldS("UserDataName", e.GetDataName(c));
            const std::vector<double>& values = *e.GetDirectArray(c);
            if (t == eFbxDouble) {
                Doubles(r, "UserData", values);
            } else if (!values.empty()) {
                r.Begin("UserData");
                for (double v : values)
                    if (t == eFbxFloat)
                        r.w->ValueF((float)v);
                    else
                        r.w->ValueI(t == eFbxBool ? (v != 0 ? 1 : 0) : (int)v);
                r.End(false);
            }
            r.End(true);
        }
        if (e.GetReferenceMode() == E::eIndexToDirect) Ints(r, "UserDataIndex", Items(e.GetIndexArray()));
        r.End(true);
        return true;
    });
    return true;
}

bool FbxWriterFbx6::WriteLayerElementVisibility(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    WriteItemElements<bool>(r, geometry, table, E::eVisibility, 101,
                            [&](const std::vector<bool>& v) { Flags(r, "Visibility", v); });
    return true;
}

bool FbxWriterFbx6::WriteLayerElementEdgeCreases(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    WriteItemElements<double>(r, geometry, table, E::eEdgeCrease, 100,
                              [&](const std::vector<double>& v) { Doubles(r, "EdgeCrease", v); });
    return true;
}

bool FbxWriterFbx6::WriteLayerElementVertexCreases(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    WriteItemElements<double>(r, geometry, table, E::eVertexCrease, 100,
                              [&](const std::vector<double>& v) { Doubles(r, "VertexCrease", v); });
    return true;
}

bool FbxWriterFbx6::WriteLayerElementHoles(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    WriteItemElements<bool>(r, geometry, table, E::eHole, 100,
                            [&](const std::vector<bool>& v) { Flags(r, "Hole", v); });
    return true;
}

// Materials held through indices; all the same keeps only the first. The
// field is written even without indices.
bool FbxWriterFbx6::WriteLayerElementMaterials(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    if (!mCurrentNode && !geometry.GetNode()) return false;
    FbxRecordWriting& r = mRecords->RecordWriting();
    EachElement<FbxLayerElementMaterial>(geometry, E::eMaterial, [&](auto& e, int j, int) {
        if (e.GetReferenceMode() == E::eDirect) return false;
        table[&e] = j;
        ElementHead(r, "LayerElementMaterial", j, 101, e);
        std::vector<int> indices = Items(e.GetIndexArray());
        if (e.GetMappingMode() == E::eAllSame && indices.size() > 1) indices.resize(1);
        r.Begin("Materials");
        for (int i : indices) r.w->ValueI(i);
        r.End(false);
        r.End(true);
        return true;
    });
    return true;
}

bool FbxWriterFbx6::WriteLayerElementTextures(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    bool ok = true;
    for (int channel = E::eTextureDiffuse; channel <= E::eTextureDisplacementVector; channel++)
        ok = WriteLayerElementTexturesOfType(geometry, table, channel) && ok;
    return ok;
}

// The texture elements of one channel held through indices, with their
// blend mode, alpha and texture ids (none for an element without indices).
bool FbxWriterFbx6::WriteLayerElementTexturesOfType(FbxLayerContainer& geometry, LayerElementIndexTable& table,
                                                    int channel) {
    FbxNode* node = mCurrentNode ? mCurrentNode : geometry.GetNode();
    const char* name = FbxLayerTextureFieldName(channel);
    if (!node || !name) return false;
    FbxRecordWriting& r = mRecords->RecordWriting();
    const auto type = (E::EType)channel;
    EachElement<FbxLayerElementTexture>(geometry, type, [&](auto& e, int j, int) {
        if (e.GetReferenceMode() == E::eDirect) return false;
        table[&e] = j;
        ElementHead(r, name, j, 101, e);
        r.FieldS("BlendMode", FbxGetBlendModeName(e.GetBlendMode()));
        r.FieldD("TextureAlpha", e.GetAlpha());
        Ints(r, "TextureId", TextureIds(e, *node));
        r.End(true);
        return true;
    });
    return true;
}

// One "Layer" block per layer that uses an element the run wrote, numbered
// among those blocks; it lists the kinds in type order, then per texture
// channel its textures and UVs. An element the run left out is not listed:
// its typed index would name another element.
bool FbxWriterFbx6::WriteLayers(FbxLayerContainer& geometry, LayerElementIndexTable& table) {
    FbxRecordWriting& r = mRecords->RecordWriting();
    int number = 0;
    for (int l = 0; l < geometry.GetLayerCount(); l++) {
        FbxLayer* layer = geometry.GetLayer(l);
        std::vector<std::pair<const char*, int>> used;
        auto use = [&](const char* block, const FbxLayerElement* e) {
            auto it = e ? table.find(e) : table.end();
            if (it != table.end()) used.emplace_back(block, it->second);
        };
        for (int type = E::eNormal; type <= E::eVisibility; type++)
            if (type != E::eUV) use(FbxLayerElementFieldName(type), layer->GetLayerElementOfType((E::EType)type));
        for (int channel = E::eTextureDiffuse; channel <= E::eTextureDisplacementVector; channel++) {
            use(FbxLayerTextureFieldName(channel), layer->GetTextures((E::EType)channel));
            use(FbxLayerElementFieldName(channel), layer->GetUVs((E::EType)channel));
        }
        if (used.empty()) continue;
        r.Begin("Layer");
        r.w->ValueI(number++);
        r.FieldI("Version", 100);
        for (const auto& [block, index] : used) {
            r.Begin("LayerElement");
            r.FieldS("Type", block);
            r.FieldI("TypedIndex", index);
            r.End(true);
        }
        r.End(true);
    }
    return true;
}

}  // namespace fbxsdk
