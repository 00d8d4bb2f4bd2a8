// The FBX 6 reader's layer elements: each kind's blocks in a geometry
// record read into elements of the geometry, listed per kind in file order
// for the "Layer" fields that place them.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"
#include "fbxsdk/fileio/fbx/fbxsectionreading.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/fbxlayeruserdata.h"
#include "fbxsdk/utils/fbxscenechecker.h"

namespace fbxsdk {

namespace {

using E = FbxLayerElement;

// The words the faults of each element type name, normals (1) first.
const char* const kIndexWords[] = {"NormalsIndex", "BinormalsIndex",    "TangentsIndex", "Materials",    "PolygonGroup",
                                   "UVIndex",      "VertexColorsIndex", "Smoothing",     "VertexCrease", "EdgeCrease",
                                   "Hole",         "UserData",          "Visibility",    "Texture"};

std::string CountMessage(const char* word) {
    return std::string("[LayerElement] Bad number of elements in array (") + word + ")";
}

// The items the mapping asks of the geometry; -1 where that cannot be
// told: edge items of a mesh read without its edge array.
int ExpectedCount(FbxLayerContainer& geometry, int mapping) {
    const auto* g = FbxCast<FbxGeometryBase>(&geometry);
    const auto* mesh = FbxCast<FbxMesh>(&geometry);
    if (mapping == E::eByEdge && mesh && mesh->GetMeshEdgeCount() == 0) return -1;
    return FbxSceneChecker::ElementCountForMappingMode(g, mapping);
}

// The length of an element's direct array, whatever its items.
int DirectCount(FbxLayerElement& e) {
    if (auto* v = dynamic_cast<FbxLayerElementTemplate<FbxVector4>*>(&e)) return v->GetDirectArray().GetCount();
    if (auto* uv = dynamic_cast<FbxLayerElementTemplate<FbxVector2>*>(&e)) return uv->GetDirectArray().GetCount();
    if (auto* c = dynamic_cast<FbxLayerElementTemplate<FbxColor>*>(&e)) return c->GetDirectArray().GetCount();
    if (auto* i = dynamic_cast<FbxLayerElementTemplate<int>*>(&e)) return i->GetDirectArray().GetCount();
    if (auto* o = dynamic_cast<FbxLayerElementTemplate<FbxObject*>*>(&e)) return o->GetDirectArray().GetCount();
    if (auto* u = dynamic_cast<FbxLayerElementUserData*>(&e))
        for (int c = 0; c < u->GetDirectArrayCount(); c++)
            if (const std::vector<double>* values = u->GetDirectArray(c)) return (int)values->size();
    return 0;
}

std::string ReadText(FbxIO& io, const char* field) {
    const char* s = io.FieldReadC(field, "");
    return s ? s : "";
}

// The head of an element block: "Version", the name (prefix stripped)
// from version 101 on or always, the mapping and reference modes. The
// version read.
int ReadElementHead(FbxIO& io, FbxLayerElement& e, bool name_always) {
    const int version = io.FieldReadI("Version", 0);
    if (name_always || version > 100) {
        const std::string name = ReadText(io, "Name");
        const size_t sep = name.find("::");
        e.SetName(sep == std::string::npos ? name.c_str() : name.c_str() + sep + 2);
    }
    e.SetMappingMode(
        (E::EMappingMode)FbxReaderFbx6::ConvertMappingMode(ReadText(io, "MappingInformationType").c_str()));
    e.SetReferenceMode((E::EReferenceMode)ParseReferenceMode(ReadText(io, "ReferenceInformationType").c_str()));
    return version;
}

// Calls read(element) for every field of the name, the element made by
// make() before its block is entered; read is not called for a block that
// cannot be entered. The elements are listed in file order.
template <class Make, class Read>
void EachElementField(FbxIO& io, const char* field, std::vector<FbxLayerElement*>& list, Make make, Read read) {
    const int n = io.FieldGetInstanceCount(field);
    for (int i = 0; i < n && io.FieldReadBegin(field); i++) {
        auto* e = make();
        if (io.FieldReadBlockBegin()) {
            read(*e);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
        list.push_back(e);
    }
}

// A user data column's value type: the registered data type of its name,
// when that is a bool, int, float or double.
EFbxType UserDataType(const std::string& name) {
    const EFbxType registered = FbxGetDataTypeFromName(name.c_str()).GetType();
    if (registered == eFbxBool || registered == eFbxInt || registered == eFbxFloat || registered == eFbxDouble)
        return registered;
    return eFbxUndefined;
}

}  // namespace

int FbxReaderFbx6::ConvertMappingMode(const char* name) { return ParseMappingMode(name); }

const char* FbxReaderFbx6::GetLayerElementErrorMessage(int type, bool count) {
    static const struct Messages {
        std::string count[14], value[14];
        Messages() {
            for (int k = 0; k < 14; k++) {
                count[k] = CountMessage(kIndexWords[k]);
                value[k] = std::string("[LayerElement] Bad value in array (") + kIndexWords[k] +
                           ") would cause an out of bounds access";
            }
        }
    } messages;
    if (type < E::eNormal || type > E::eTextureDiffuse) return nullptr;
    return (count ? messages.count : messages.value)[type - 1].c_str();
}

int FbxReaderFbx6::BlendModeFromName(const char* name) {
    // Two names carry a tab, as the files write them.
    static const char* const names[] = {
        "Add",          "Modulate",   "Modulate2",   "Over",       "Normal",      "Dissolve",   "Darken",
        "Colorburn",    "Linearburn", "Darkercolor", "Lighten",    "Screen\t",    "Colordodge", "Lineardodge",
        "Lightercolor", "Softlight",  "Hardlight\t", "Vividlight", "Linearlight", "Pinlight",   "Hardmix",
        "Difference",   "Exclusion",  "Subtract",    "Divide",     "Hue",         "Saturation", "Color",
        "Luminosity",   "Overlay",    "MaxBlend"};
    for (int k = 0; name && k < (int)(sizeof(names) / sizeof(names[0])); k++)
        if (std::strcmp(name, names[k]) == 0) return k + 1;
    return 5;
}

int FbxReaderFbx6::ReadLayerElementIndexArray(FbxIO& fbx, FbxStatus& status, const char* field,
                                              FbxLayerElementArrayTemplate<int>& indices, FbxLayerContainer* geometry,
                                              FbxLayerElement* element, int type) {
    if (!FbxCast<FbxGeometryBase>(geometry) || !element) return 0;
    const int mapping = element->GetMappingMode();
    const int expected = ExpectedCount(*geometry, mapping);
    // -1 marks an item without a value only where items may have none.
    const int lowest = mapping == E::eByPolygonVertex || mapping == E::eByPolygon || mapping == E::eByEdge ? -1 : 0;
    int bound = expected < 0 ? INT_MAX : expected;
    if (type == E::ePolygonGroup || type == E::eTextureDiffuse) {
        // Group numbers index nothing, and texture ids index the node's
        // textures, which the element's direct array is filled from only
        // once the connections are read (ids past them then show none).
        bound = INT_MAX;
    } else if (element->GetReferenceMode() != E::eDirect) {
        bound = DirectCount(*element);
    }
    std::vector<int> values;
    if (!FbxReadFieldInts(fbx, field, values)) return 0;
    const int n = (int)values.size();
    const bool mismatch = expected >= 0 && n != expected;
    if (mismatch) status.SetCode(FbxStatus::eInvalidParameter, "%s", GetLayerElementErrorMessage(type, true));
    indices.Resize(n);
    for (int i = 0; i < n; i++) {
        const int v = values[(size_t)i];
        if (v < lowest || v >= bound) {
            status.SetCode(FbxStatus::eIndexOutOfRange, "%s", GetLayerElementErrorMessage(type, false));
            element->Clear();
            return 0;
        }
        indices.SetAt(i, v);
    }
    if (mismatch) {
        element->Clear();
        return 0;
    }
    return n;
}

int FbxReaderFbx6::ReadIntArrayField(FbxIO& fbx, const char* field, FbxLayerElementArrayTemplate<int>& out) {
    std::vector<int> values;
    if (!FbxReadFieldInts(fbx, field, values)) return 0;
    out.Resize((int)values.size());
    for (int i = 0; i < (int)values.size(); i++) out.SetAt(i, values[(size_t)i]);
    return (int)values.size();
}

int FbxReaderFbx6::ReadElementIndices(const char* field, FbxLayerElementArrayTemplate<int>& indices,
                                      FbxLayerContainer& geometry, FbxLayerElement& element, int type) {
    if (mStrictCheck) return ReadLayerElementIndexArray(*mFbx, *status_, field, indices, &geometry, &element, type);
    return ReadIntArrayField(*mFbx, field, indices);
}

namespace {

// The direct items of an element from a field of `width` values each
// (made by `item`), the array sized once. In a strict read a count other
// than the mapping asks (an index-to-direct array may hold any) empties
// the element, said with the kind's message. `always` checks the count
// also when the field is absent.
template <class T, class Item> void ReadDirectItems(FbxIO& io, FbxStatus& status, bool strict, FbxLayerContainer& g,
                                                    FbxLayerElementTemplate<T>& e, const char* field, int width,
                                                    const char* word, bool always, Item item) {
    std::vector<double> v;
    const bool present = FbxReadFieldDoubles(io, field, v);
    if (!present && !always) return;
    const int n = (int)(v.size() / (size_t)width);
    FbxLayerElementArrayTemplate<T>& direct = e.GetDirectArray();
    direct.Resize(n);
    for (int i = 0; i < n; i++) direct.SetAt(i, item(&v[(size_t)i * (size_t)width]));
    if (!strict) return;
    const int expected = e.GetReferenceMode() == E::eIndexToDirect ? n : ExpectedCount(g, e.GetMappingMode());
    if (expected < 0 || expected == n) return;
    status.SetCode(FbxStatus::eInvalidParameter, "%s", CountMessage(word).c_str());
    e.Clear();
}

FbxVector4 VectorItem(const double* v) { return FbxVector4(v[0], v[1], v[2], 0.0); }

// A value as an int (-1 past the ints, as the field reads give them) and
// as a float (past the floats: the largest one of its sign).
int IntOf(double v) { return v >= -2147483648.0 && v <= 2147483647.0 ? (int)v : -1; }
double FloatOf(double v) {
    if (std::isnan(v)) return v;
    return (double)(float)std::clamp(v, (double)-FLT_MAX, (double)FLT_MAX);
}

}  // namespace

void FbxReaderFbx6::ReadLayerElements(FbxLayerContainer& geometry, FbxLayerElementLists& lists) {
    const ImportFlags& f = mImportFlags;
    ReadLayerElementMaterial(geometry, lists.kinds[E::eMaterial]);
    const struct {
        bool wanted;
        int type;
        bool (FbxReaderFbx6::*read)(FbxLayerContainer&, LayerElementList&);
    } kinds[] = {{f.normals, E::eNormal, &FbxReaderFbx6::ReadLayerElementNormal},
                 {f.binormals, E::eBiNormal, &FbxReaderFbx6::ReadLayerElementBinormal},
                 {f.tangents, E::eTangent, &FbxReaderFbx6::ReadLayerElementTangent},
                 {f.vertex_colors, E::eVertexColor, &FbxReaderFbx6::ReadLayerElementColor},
                 {f.polygon_groups, E::ePolygonGroup, &FbxReaderFbx6::ReadLayerElementPolygonGroup},
                 {f.smoothing, E::eSmoothing, &FbxReaderFbx6::ReadLayerElementSmoothing},
                 {f.user_data, E::eUserData, &FbxReaderFbx6::ReadLayerElementUserData},
                 {f.visibility, E::eVisibility, &FbxReaderFbx6::ReadLayerElementVisibility},
                 {f.edge_crease, E::eEdgeCrease, &FbxReaderFbx6::ReadLayerElementEdgeCrease},
                 {f.vertex_crease, E::eVertexCrease, &FbxReaderFbx6::ReadLayerElementVertexCrease},
                 {f.holes, E::eHole, &FbxReaderFbx6::ReadLayerElementHole}};
    // A kind the options leave out is not read: its "Layer" entries find
    // nothing.
    for (const auto& kind : kinds)
        if (kind.wanted) (this->*kind.read)(geometry, lists.kinds[kind.type]);
    for (int t = 0; t < 17; t++) {
        ReadLayerElementTexture(geometry, lists.textures[t], E::eTextureDiffuse + t);
        ReadLayerElementUV(geometry, lists.uvs[t], E::eTextureDiffuse + t);
    }
}

// "Materials" is taken as it is; an empty one stands for no material on
// every polygon.
bool FbxReaderFbx6::ReadLayerElementMaterial(FbxLayerContainer& g, LayerElementList& list) {
    EachElementField(
        *mFbx, "LayerElementMaterial", list, [&] { return FbxLayerElementMaterial::Create(&g, ""); },
        [&](FbxLayerElement& element) {
            auto& e = static_cast<FbxLayerElementMaterial&>(element);
            ReadElementHead(*mFbx, e, false);
            FbxLayerElementArrayTemplate<int>& indices = e.GetIndexArray();
            if (ReadIntArrayField(*mFbx, "Materials", indices) > 0) return;
            status_->SetCode(FbxStatus::eInvalidParameter, "%s", GetLayerElementErrorMessage(E::eMaterial, false));
            e.SetMappingMode(E::eAllSame);
            e.SetReferenceMode(E::eIndexToDirect);
            indices.Add(-1);
        });
    return true;
}

namespace {

// Normals, binormals and tangents: x, y, z per item, and an index field
// (read by `indices`) for any element not direct.
template <class T>
void ReadVectorElements(FbxIO& io, FbxStatus& status, bool strict, FbxLayerContainer& g,
                        std::vector<FbxLayerElement*>& list, int type,
                        const std::function<void(FbxLayerElementTemplate<FbxVector4>&, const char*)>& indices) {
    static const char* const fields[] = {"LayerElementNormal", "LayerElementBinormal", "LayerElementTangent"};
    static const char* const values[] = {"Normals", "Binormals", "Tangents"};
    static const char* const index_fields[] = {"NormalsIndex", "BinormalsIndex", "TangentsIndex"};
    const int k = type - E::eNormal;
    EachElementField(
        io, fields[k], list, [&] { return T::Create(&g, ""); },
        [&](FbxLayerElement& element) {
            auto& e = static_cast<FbxLayerElementTemplate<FbxVector4>&>(element);
            ReadElementHead(io, e, false);
            ReadDirectItems(io, status, strict, g, e, values[k], 3, values[k], false, VectorItem);
            if (e.GetReferenceMode() != E::eDirect) indices(e, index_fields[k]);
        });
}

}  // namespace

bool FbxReaderFbx6::ReadLayerElementNormal(FbxLayerContainer& g, LayerElementList& list) {
    ReadVectorElements<FbxLayerElementNormal>(
        *mFbx, *status_, mStrictCheck, g, list, E::eNormal,
        [&](auto& e, const char* field) { ReadElementIndices(field, e.GetIndexArray(), g, e, E::eNormal); });
    return true;
}

bool FbxReaderFbx6::ReadLayerElementBinormal(FbxLayerContainer& g, LayerElementList& list) {
    ReadVectorElements<FbxLayerElementBinormal>(
        *mFbx, *status_, mStrictCheck, g, list, E::eBiNormal,
        [&](auto& e, const char* field) { ReadElementIndices(field, e.GetIndexArray(), g, e, E::eBiNormal); });
    return true;
}

bool FbxReaderFbx6::ReadLayerElementTangent(FbxLayerContainer& g, LayerElementList& list) {
    ReadVectorElements<FbxLayerElementTangent>(
        *mFbx, *status_, mStrictCheck, g, list, E::eTangent,
        [&](auto& e, const char* field) { ReadElementIndices(field, e.GetIndexArray(), g, e, E::eTangent); });
    return true;
}

// Colours: red, green, blue and alpha; their indices only for an
// index-to-direct element.
bool FbxReaderFbx6::ReadLayerElementColor(FbxLayerContainer& g, LayerElementList& list) {
    EachElementField(
        *mFbx, "LayerElementColor", list, [&] { return FbxLayerElementVertexColor::Create(&g, ""); },
        [&](FbxLayerElement& element) {
            auto& e = static_cast<FbxLayerElementVertexColor&>(element);
            ReadElementHead(*mFbx, e, false);
            ReadDirectItems(*mFbx, *status_, mStrictCheck, g, e, "Colors", 4, "VertexColor", false,
                            [](const double* v) { return FbxColor(v[0], v[1], v[2], v[3]); });
            if (e.GetReferenceMode() == E::eIndexToDirect)
                ReadElementIndices("ColorIndex", e.GetIndexArray(), g, e, E::eVertexColor);
        });
    return true;
}

bool FbxReaderFbx6::ReadLayerElementPolygonGroup(FbxLayerContainer& g, LayerElementList& list) {
    EachElementField(
        *mFbx, "LayerElementPolygonGroup", list, [&] { return FbxLayerElementPolygonGroup::Create(&g, ""); },
        [&](FbxLayerElement& element) {
            auto& e = static_cast<FbxLayerElementPolygonGroup&>(element);
            ReadElementHead(*mFbx, e, false);
            ReadElementIndices("PolygonGroup", e.GetIndexArray(), g, e, E::ePolygonGroup);
        });
    return true;
}

// Flags up to version 101, numbers from 102 on; the reference mode stays
// direct whatever the block says.
bool FbxReaderFbx6::ReadLayerElementSmoothing(FbxLayerContainer& g, LayerElementList& list) {
    EachElementField(
        *mFbx, "LayerElementSmoothing", list, [&] { return FbxLayerElementSmoothing::Create(&g, ""); },
        [&](FbxLayerElement& element) {
            auto& e = static_cast<FbxLayerElementSmoothing&>(element);
            const int version = ReadElementHead(*mFbx, e, false);
            e.SetReferenceMode(E::eDirect);
            ReadDirectItems(*mFbx, *status_, mStrictCheck, g, e, "Smoothing", 1, "Smoothing", true,
                            [version](const double* v) { return version < 102 ? (v[0] != 0 ? 1 : 0) : IntOf(v[0]); });
        });
    return true;
}

namespace {

// Creases and holes: the name always, direct items of one value each.
template <class T, class Item> void ReadPlainElements(FbxIO& io, FbxStatus& status, bool strict, FbxLayerContainer& g,
                                                      std::vector<FbxLayerElement*>& list, const char* field,
                                                      const char* values, const char* word, Item item) {
    EachElementField(
        io, field, list, [&] { return T::Create(&g, ""); },
        [&](FbxLayerElement& element) {
            auto& e = static_cast<T&>(element);
            ReadElementHead(io, e, true);
            e.SetReferenceMode(E::eDirect);
            ReadDirectItems(io, status, strict, g, e, values, 1, word, true, item);
        });
}

double DoubleItem(const double* v) { return v[0]; }
bool FlagItem(const double* v) { return v[0] != 0; }

}  // namespace

bool FbxReaderFbx6::ReadLayerElementEdgeCrease(FbxLayerContainer& g, LayerElementList& list) {
    ReadPlainElements<FbxLayerElementCrease>(*mFbx, *status_, mStrictCheck, g, list, "LayerElementEdgeCrease",
                                             "EdgeCrease", "Crease", DoubleItem);
    return true;
}

bool FbxReaderFbx6::ReadLayerElementVertexCrease(FbxLayerContainer& g, LayerElementList& list) {
    ReadPlainElements<FbxLayerElementCrease>(*mFbx, *status_, mStrictCheck, g, list, "LayerElementVertexCrease",
                                             "VertexCrease", "Crease", DoubleItem);
    return true;
}

bool FbxReaderFbx6::ReadLayerElementHole(FbxLayerContainer& g, LayerElementList& list) {
    ReadPlainElements<FbxLayerElementHole>(*mFbx, *status_, mStrictCheck, g, list, "LayerElementHole", "Hole", "Hole",
                                           FlagItem);
    return true;
}

bool FbxReaderFbx6::ReadLayerElementVisibility(FbxLayerContainer& g, LayerElementList& list) {
    EachElementField(
        *mFbx, "LayerElementVisibility", list, [&] { return FbxLayerElementVisibility::Create(&g, ""); },
        [&](FbxLayerElement& element) {
            auto& e = static_cast<FbxLayerElementVisibility&>(element);
            ReadElementHead(*mFbx, e, false);
            ReadDirectItems(*mFbx, *status_, mStrictCheck, g, e, "Visibility", 1, "Visibility", true, FlagItem);
        });
    return true;
}

// A user data element: one "UserDataArray" block a column, its type, name
// and values. An element with a column of another type than bool, int,
// float or double is not made; a block that cannot be entered holds an
// empty place.
bool FbxReaderFbx6::ReadLayerElementUserData(FbxLayerContainer& g, LayerElementList& list) {
    FbxIO& io = *mFbx;
    const int n = io.FieldGetInstanceCount("LayerElementUserData");
    for (int i = 0; i < n && io.FieldReadBegin("LayerElementUserData"); i++) {
        if (!io.FieldReadBlockBegin()) {
            io.FieldReadEnd();
            list.push_back(nullptr);
            continue;
        }
        const int id = io.FieldReadI("UserDataId", 0);
        std::vector<EFbxType> types;
        std::vector<std::string> names;
        bool kept = true;
        FbxEachBlock(io, "UserDataArray", [&](const std::string&) {
            names.push_back(ReadText(io, "UserDataName"));
            types.push_back(UserDataType(ReadText(io, "UserDataType")));
            kept = kept && types.back() != eFbxUndefined;
            return true;
        });
        FbxLayerElementUserData* e = kept ? FbxLayerElementUserData::Create(&g, "", id, types, names) : nullptr;
        if (e) {
            ReadElementHead(io, *e, false);
            const int mapping = e->GetMappingMode();
            const bool own_count =
                e->GetReferenceMode() == E::eIndexToDirect || mapping == E::eNone || mapping == E::eAllSame;
            io.FieldReadResetPosition();
            int column = 0;
            FbxEachBlock(io, "UserDataArray", [&](const std::string&) {
                std::vector<double> values;
                FbxReadFieldDoubles(io, "UserData", values);
                int count = (int)values.size();
                const int expected = own_count ? count : ExpectedCount(g, mapping);
                if (mStrictCheck && column < e->GetDirectArrayCount() && expected >= 0 && count != expected) {
                    status_->SetCode(FbxStatus::eInvalidParameter, "%s", CountMessage("UserData").c_str());
                    count = 0;
                }
                // Every column takes the length of the one read.
                e->ResizeAllDirectArrays(count);
                if (std::vector<double>* out = e->GetDirectArray(column)) {
                    const EFbxType type = e->GetDataType(column);
                    for (int j = 0; j < count; j++) {
                        const double v = values[(size_t)j];
                        (*out)[(size_t)j] = type == eFbxBool    ? (v != 0 ? 1.0 : 0.0)
                                            : type == eFbxInt   ? (double)IntOf(v)
                                            : type == eFbxFloat ? FloatOf(v)
                                                                : v;
                    }
                }
                column++;
                return true;
            });
            if (e->GetReferenceMode() == E::eIndexToDirect)
                ReadElementIndices("UserDataIndex", e->GetIndexArray(), g, *e, E::eUserData);
            list.push_back(e);
        }
        io.FieldReadBlockEnd();
        io.FieldReadEnd();
    }
    return true;
}

// A texture element of a channel: blend mode, alpha and the texture of
// each item. Only one whose "TextureId" gave indices is listed; the others
// stay on the geometry, placed nowhere.
bool FbxReaderFbx6::ReadLayerElementTexture(FbxLayerContainer& g, LayerElementList& list, int channel) {
    FbxIO& io = *mFbx;
    const char* field = FbxLayerTextureFieldName(channel);
    const int n = field ? io.FieldGetInstanceCount(field) : 0;
    for (int i = 0; i < n && io.FieldReadBegin(field); i++) {
        FbxLayerElementTexture* e = FbxLayerElementTexture::Create(&g, "");
        int read = 0;
        if (io.FieldReadBlockBegin()) {
            ReadElementHead(io, *e, false);
            e->SetBlendMode((FbxLayerElementTexture::EBlendMode)BlendModeFromName(ReadText(io, "BlendMode").c_str()));
            e->SetAlpha(io.FieldReadD("TextureAlpha", 0.0));
            if (e->GetReferenceMode() != E::eDirect)
                read = ReadElementIndices("TextureId", e->GetIndexArray(), g, *e, E::eTextureDiffuse);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
        if (read > 0) list.push_back(e);
    }
    return true;
}

// A UV set of a channel: u, v per item; indices only for an
// index-to-direct set.
bool FbxReaderFbx6::ReadLayerElementUV(FbxLayerContainer& g, LayerElementList& list, int channel) {
    const char* field = FbxLayerElementFieldName(channel);
    if (!field) return true;
    EachElementField(
        *mFbx, field, list, [&] { return FbxLayerElementUV::Create(&g, ""); },
        [&](FbxLayerElement& element) {
            auto& e = static_cast<FbxLayerElementUV&>(element);
            ReadElementHead(*mFbx, e, false);
            ReadDirectItems(*mFbx, *status_, mStrictCheck, g, e, "UV", 2, "UV", false,
                            [](const double* v) { return FbxVector2(v[0], v[1]); });
            if (e.GetReferenceMode() == E::eIndexToDirect)
                ReadElementIndices("UVIndex", e.GetIndexArray(), g, e, E::eUV);
        });
    return true;
}

}  // namespace fbxsdk
