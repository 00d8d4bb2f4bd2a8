#pragma once
// Field reads, take channels and shapes shared by the readers and writers of
// the older FBX layouts (FBX 5 and FBX 6): value lists that are either plain
// values or arrays, blocks walked by name, the transform channels
// "Transform" > "T", "R", "S" > "X", "Y", "Z" with their defaults or keys,
// and the "Shape" blocks that hold a mesh's blend-shape targets in place.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

// The field names of layer elements by element type: the element kinds
// (normals to visibility, "LayerElementUV" for both the UV kind and the
// diffuse channel) and the UV sets of the texture channels; null otherwise.
const char* FbxLayerElementFieldName(int type);
// The texture element field of a texture channel ("LayerElementTexture" for
// diffuse); null for other types.
const char* FbxLayerTextureFieldName(int type);

// The fields older attribute records give a skeleton beside its properties,
// by its type: a root its size, a limb its length, size and colour, a limb
// node its size and colour (a size of the record itself, without the
// "Properties" block, is in hundredths of it); an effector none.
void FbxReadSkeletonLegacyFields(FbxIO& io, FbxSkeleton& skeleton);
// A null's size of the older "Properties" block.
void FbxReadNullLegacyFields(FbxIO& io, FbxNull& null);

// Every value of the field as doubles (ints), plain list or array of any
// element type; false when the field is absent. Ints out of range become -1.
bool FbxReadFieldDoubles(FbxIO& io, const char* field, std::vector<double>& out);
bool FbxReadFieldInts(FbxIO& io, const char* field, std::vector<int>& out);
// The same as flags (any value but 0 is true).
bool FbxReadFieldBools(FbxIO& io, const char* field, std::vector<bool>& out);

// What the FBX readers share for the fields of the open file: its field
// layer, the status its faults are told through and strict checking.
struct FbxFieldReading {
    explicit FbxFieldReading(FbxStatus& s) : status(&s) {}
    std::unique_ptr<FbxIO> io;
    FbxStatus* status;
    bool strict = true;

    bool Fail(const char* message) {
        status->SetCode(FbxStatus::eInvalidFile, "%s", message);
        return false;
    }
    // A data fault: fails the read in strict mode, is skipped otherwise.
    bool Check(bool ok, const char* message) {
        if (ok) return true;
        if (strict) Fail(message);
        return !strict;
    }
    std::string ReadString(const char* field, const char* def = "") {
        const char* s = io->FieldReadC(field, def);
        return s ? s : def;
    }
    bool ReadDoubles(const char* field, std::vector<double>& out) { return FbxReadFieldDoubles(*io, field, out); }
    bool ReadInts(const char* field, std::vector<int>& out) { return FbxReadFieldInts(*io, field, out); }
    // A matrix of 16 values, row by row; false for any other count.
    bool ReadMatrix(const char* field, FbxAMatrix& m) {
        std::vector<double> v;
        if (!ReadDoubles(field, v) || v.size() != 16) return false;
        for (int k = 0; k < 16; k++) m.mData[k / 4][k % 4] = v[(size_t)k];
        return true;
    }
    // "Vertices", three values per control point (one or two values past
    // the last whole point are ignored), into the geometry; the fourth
    // component is 0. Coordinates that are no finite number are read as 0:
    // the count of them.
    int ReadControlPoints(FbxLayerContainer& geometry);
    // "PolygonVertexIndex" as polygons of control-point indices (a negative
    // value v ends its polygon and stands for ~v; a last polygon without its
    // closing value ends with the array). An index of no control point stops
    // the read there (false, the polygons before it kept), is kept as the
    // file has it or is left out, as `bad` says.
    enum class BadIndex { Stop, Keep, Skip };
    struct PolygonsRead {
        bool open_end = false;  // the last polygon had no closing value
        int outside = 0;        // indices of no control point kept or left out
    };
    bool ReadPolygons(int points, std::vector<std::vector<int>>& polygons, BadIndex bad, PolygonsRead* read = nullptr);
    // The block of a geometry's "Link" field (the old layouts' skin links)
    // into a cluster: mode, user data, indices with their weights (as many
    // as there are indices; an index of no control point is left out) and
    // the matrices, the transform held relative to the link's. Never fails.
    bool ReadLinkCluster(FbxCluster& cluster, int points);
    // A patch's types, counts, display, steps, closed and capped flags and
    // points; false for counts that make no patch.
    bool ReadPatch(FbxPatch& patch);
    // The next value of the open field as a patch type (compared without
    // case; a name of none of the four is linear).
    FbxPatch::EType ReadPatchType();
};

// Calls body(first value) inside the block of every record of the field,
// while it answers true; false when one did.
template <class Body> bool FbxEachBlock(FbxIO& io, const char* field, Body body) {
    bool ok = true;
    const int n = io.FieldGetInstanceCount(field);
    for (int i = 0; ok && i < n && io.FieldReadBegin(field); i++) {
        const std::string value = io.FieldGetCurrentInstance()->GetValueCount() > 0 ? io.FieldReadC() : "";
        if (io.FieldReadBlockBegin()) {
            ok = body(value);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    }
    return ok;
}

// The node's property of a transform channel ("T", "R", "S"), or none.
FbxProperty FbxTransformChannelProperty(FbxNode& node, const std::string& group);

// Walks the axes inside a "Transform" channel block: axis(property,
// component, axis name) runs inside each axis block; false when it did.
template <class Axis> bool FbxEachTransformChannelAxis(FbxIO& io, FbxNode& node, Axis axis) {
    return FbxEachBlock(io, "Channel", [&](const std::string& group) {
        FbxProperty p = FbxTransformChannelProperty(node, group);
        if (!p.IsValid()) return true;
        return FbxEachBlock(io, "Channel", [&](const std::string& name_of_axis) {
            const int c = name_of_axis == "X" ? 0 : name_of_axis == "Y" ? 1 : name_of_axis == "Z" ? 2 : -1;
            return c < 0 || axis(p, c, name_of_axis);
        });
    });
}

// The same from the block that holds the "Transform" channel.
template <class Axis> bool FbxEachTransformAxis(FbxIO& io, FbxNode& node, Axis axis) {
    return FbxEachBlock(io, "Channel", [&](const std::string& name) {
        return name != "Transform" || FbxEachTransformChannelAxis(io, node, axis);
    });
}

// The other channels of a node's take block: properties of the node's
// attribute (its camera's focal length, a light's intensity ...) or of the
// node, and blend-shape weights named after their target shapes.
// Properties that are not found are passed over. Each channel is read as a
// channel tree; with merge_layers its animation layers and time warp are
// flattened into its base keys.
// A reader of one property's channel block (the field layer standing at it)
// into the property's curve nodes, its further layers too, for the layers
// that are not merged: false when it takes nothing of it, and the block is
// read as a channel tree of its base layer. Damage it meets goes to the
// status.
using FbxChannelLayersReader = std::function<bool(FbxProperty&, FbxIO&, FbxStatus*)>;
// With property_defaults (FBX 5 takes), each property read also takes its
// channels' defaults as its value.
bool FbxReadTakeModelChannels(FbxIO& io, FbxScene& scene, FbxNode& node, FbxAnimLayer& layer,
                              const std::function<bool(const char*)>& fault, bool merge_layers = false,
                              const FbxChannelLayersReader& layers = nullptr, bool property_defaults = false);

// The take channels of a node: "Transform" when its transform is animated,
// then one channel per other animated property of the attribute and the
// node, and the weights of its geometry's blend-shape channels. With
// warp_ids, a channel whose curve node runs through one of the take's time
// warps names it ("TimeWarpID"; the take's "TimeWarps" block holds them).
void FbxWriteTakeModelChannels(FbxIO& io, FbxNode& node, FbxAnimLayer& layer, int key_version, bool warp_ids = false);

// One channel per animatable property of the object, named after it, with
// the property's value as its default (a sub-channel per value for more
// than one); the curve nodes they come from are made in the scene and
// destroyed again.
void FbxWritePropertyDefaultChannels(FbxIO& io, FbxObject& object, FbxScene& scene);

// The take channels of any other object (a texture, a material): one per
// property the layer animates, named after it, and back.
void FbxWriteObjectTakeChannels(FbxIO& io, FbxObject& object, FbxAnimLayer& layer, int key_version,
                                bool warp_ids = false);
bool FbxReadObjectTakeChannels(FbxIO& io, FbxScene& scene, FbxObject& object, FbxAnimLayer& layer,
                               const std::function<bool(const char*)>& fault, bool merge_layers = false,
                               const FbxChannelLayersReader& layers = nullptr, bool property_defaults = false);

// "LocalTime", "ReferenceTime" and "Comments" of the current take block.
void FbxReadTakeSpans(FbxIO& io, FbxAnimStack& stack);

// The keys of the current axis block become a curve of the property's curve
// node in the layer; a block with only a default adds nothing. False, with
// the reason, for a curve that cannot be read.
bool FbxReadAxisCurve(FbxIO& io, FbxScene& scene, FbxProperty& p, FbxAnimLayer& layer, const std::string& axis,
                      std::string& error);

// True when the layer animates the node's translation, rotation or scaling.
bool FbxHasTransformCurves(FbxNode& node, FbxAnimLayer* layer);

// Writes the "Transform" channels of a node: the keys of the layer's curves
// (key version given), or the default values where there are none (layer
// null: defaults only); warp_ids as for the take channels.
void FbxWriteTransformChannels(FbxIO& io, FbxNode& node, FbxAnimLayer* layer, int key_version, bool warp_ids = false,
                               bool animated_groups_only = false);
// One property's take channel, named so: its curve in the channel's block
// for one value, a sub-channel per curve-node channel for more; nothing
// when the layer does not animate it.
void FbxWritePropertyTakeChannel(FbxIO& io, const char* name, FbxProperty p, FbxAnimLayer& layer, int key_version,
                                 bool warp_ids = false);

// Reads every "Shape" block of the current geometry block into one blend
// shape on the mesh, a channel and a target shape (full weight 100) per
// block, the shape's points the geometry's with the block's offsets added. FBX 6
// names are "deformer.channel" (the shape keeps the whole name); FBX 5
// channels and deformers are unnamed. fault(message) decides whether a
// faulty block is skipped (true) or ends the read (false).
template <class Fault> bool FbxReadLegacyShapes(FbxIO& io, FbxScene& scene, FbxGeometry& mesh, bool fbx6, Fault fault);
// The same with each shape's block read by read(shape, error).
template <class Read, class Fault>
bool FbxReadLegacyShapes(FbxIO& io, FbxScene& scene, FbxGeometry& mesh, bool fbx6, Read read, Fault fault);

// The FBX 5 layouts' "Shape" blocks of the current geometry block: one
// unnamed blend shape added to the geometry at once (even when no block
// follows), an unnamed channel per block holding its shape (named after the
// block without its class prefix) at full weight. A shape's points are the
// geometry's with the block's offsets added; indices outside the geometry
// become 0 and offsets past the points or the indices are cut, each fault
// given to report(code, message) while the read goes on. With `normals`, a
// mesh's shape gets a layer 0, whose normals (when it has any) take the
// block's normal offsets. False only when an object cannot be made.
bool FbxReadFbx5Shapes(FbxIO& io, FbxScene& scene, FbxGeometry& geometry, bool normals,
                       const std::function<void(FbxStatus::EStatusCode, const char*)>& report);
bool FbxReadFbx5Shape(FbxIO& io, FbxGeometry& geometry, FbxShape& shape, bool normals,
                      const std::function<void(FbxStatus::EStatusCode, const char*)>& report);

// Writes a "Shape" block: the control points where the shape differs from
// its base, and their offsets (through the base's pivot); a shape of another
// point count, or one that changes nothing, as the single index 0.
void FbxWriteLegacyShape(FbxIOBinaryWriter& w, const FbxShape& shape, const char* name, const FbxGeometry& base);
// Its parts: the listed points and their offsets (false when the shape gave
// none and the single index 0 stands in), and the block itself, with its
// "Normals" when given (a mesh's shapes carry them).
bool FbxLegacyShapeDeltas(const FbxShape& shape, const FbxGeometry& base, std::vector<int>& indices,
                          std::vector<double>& deltas);
void FbxWriteLegacyShapeRecord(FbxIOBinaryWriter& w, const char* name, const std::vector<int>& indices,
                               const std::vector<double>& deltas, const std::vector<double>* normals);

// The first blend shape's channels' first targets of a geometry, in order.
std::vector<FbxShape*> FbxLegacyShapesOf(const FbxGeometry& geometry);
// FBX 6 files keep the weight of each such channel in a property of the
// geometry named after the target shape: the channels take the weights and
// the properties go.
void FbxTakeLegacyShapeWeights(FbxGeometry& geometry);

// NURBS and NURBS surfaces of the older layouts: the grid's orders,
// dimensions, steps, forms, weighted points, multiplicities (NURBS only) and
// knot vectors, through the geometry's pivot; NURBS of version 200 (FBX 6)
// or 100 (FBX 5).
void FbxWriteNurbsFields(FbxIOBinaryWriter& w, const FbxGeometry& geometry, const FbxNurbsParameters& nurbs,
                         bool surface, int nurbs_version = 200);
// Reads them (and a surface's "FlipNormals") into a NURBS or NURBS surface
// made in the scene, by the rules and messages of the reader of each
// generation. Every fault is added to `faults` with its status code and the
// reading goes on; the grid keeps what was read (points only when their
// count fits the dimensions, which the grid then takes).
enum class FbxNurbsRules { Fbx5, Fbx6, Fbx7 };
FbxGeometry* FbxReadNurbsFields(FbxIO& io, FbxScene& scene, const char* name, bool surface, FbxNurbsRules rules,
                                std::vector<std::pair<FbxStatus::EStatusCode, std::string>>& faults);

// The "SceneInfo" field of the current block: the scene's document
// information (made when it has none) takes the "MetaData" strings, and
// properties(info) reads the rest of the block. Scene information of a type
// other than "UserData" (in any case) is passed over. False when there is
// none.
// The "Thumbnail" block becomes the scene thumbnail; properties() reads
// its properties too.
bool FbxReadSceneInfo(FbxIO& io, FbxScene& scene, const std::function<void(FbxObject&)>& properties);
// The same with the thumbnail read by thumbnail() (null for none).
bool FbxReadSceneInfo(FbxIO& io, FbxScene& scene, const std::function<void(FbxObject&)>& properties,
                      const std::function<FbxThumbnail*()>& thumbnail);
// The same for the "SceneInfo" record whose block is entered; false when it
// is no user-data information.
bool FbxReadSceneInfoRecord(FbxIO& io, FbxScene& scene, const std::function<void(FbxObject&)>& properties,
                            const std::function<FbxThumbnail*()>& thumbnail);
// The same with the record's "Type" read already: the scene's new
// information, null for a type other than "UserData" (any case).
FbxDocumentInfo* FbxReadSceneInfoContent(FbxIO& io, FbxScene& scene, const std::string& type,
                                         const std::function<void(FbxObject&)>& properties,
                                         const std::function<FbxThumbnail*()>& thumbnail);
// Writes it (nothing without document information): the "MetaData"
// strings, then what properties() writes into the block. The FBX 7 layouts
// name the type "UserData" in the record's values too.
// The scene thumbnail goes before the strings, its image as one byte array
// when byte_image is set.
void FbxWriteSceneInfo(FbxIOBinaryWriter& w, FbxDocumentInfo* info, bool type_value,
                       const std::function<void(FbxObject&)>& properties, bool byte_image = false);

// The scene's current take: its "ActiveAnimStackName", else the current
// animation stack's name.
std::string FbxActiveTakeName(FbxScene& scene);

// --- template bodies ---

bool FbxReadLegacyShape(FbxIO& io, FbxGeometry& mesh, FbxShape& shape, std::string& error);

template <class Fault> bool FbxReadLegacyShapes(FbxIO& io, FbxScene& scene, FbxGeometry& mesh, bool fbx6, Fault fault) {
    return FbxReadLegacyShapes(
        io, scene, mesh, fbx6,
        [&](FbxShape& shape, std::string& error) { return FbxReadLegacyShape(io, mesh, shape, error); }, fault);
}

template <class Read, class Fault>
bool FbxReadLegacyShapes(FbxIO& io, FbxScene& scene, FbxGeometry& mesh, bool fbx6, Read read, Fault fault) {
    FbxBlendShape* blend = nullptr;
    bool first = true;
    return FbxEachBlock(io, "Shape", [&](const std::string& value) {
        const size_t prefix = value.find("::");
        const std::string name = prefix == std::string::npos ? value : value.substr(prefix + 2);
        const size_t dot = fbx6 ? name.rfind('.') : std::string::npos;
        FbxShape* shape = FbxShape::Create(&scene, name.c_str());
        std::string error;
        if (!read(*shape, error)) {
            shape->Destroy();
            return fault(error.c_str());
        }
        if (!blend) {
            blend = FbxBlendShape::Create(&scene, first && dot != std::string::npos ? name.substr(0, dot).c_str() : "");
            mesh.AddDeformer(blend);
        }
        first = false;
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(
            &scene, fbx6 ? (dot == std::string::npos ? name : name.substr(dot + 1)).c_str() : "");
        blend->AddBlendShapeChannel(channel);
        channel->AddTargetShape(shape, 100.0);
        return true;
    });
}

}  // namespace fbxsdk
