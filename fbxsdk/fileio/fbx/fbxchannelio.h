#pragma once
// Field reads and take channels shared by the readers and writers of the
// older FBX layouts (FBX 5 and FBX 6): value lists that are either plain
// values or arrays, blocks walked by name, and the transform channels
// "Transform" > "T", "R", "S" > "X", "Y", "Z" with their defaults or keys.
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

// Every value of the field as doubles (ints), plain list or array; false
// when the field is absent. Ints out of range become -1.
bool FbxReadFieldDoubles(FbxIO& io, const char* field, std::vector<double>& out);
bool FbxReadFieldInts(FbxIO& io, const char* field, std::vector<int>& out);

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
// null: defaults only).
void FbxWriteTransformChannels(FbxIOBinaryWriter& w, FbxNode& node, FbxAnimLayer* layer, int key_version);

}  // namespace fbxsdk
