// The FBX 6 writer's "Takes" section: one take per animation stack, holding
// the channels its first layer animates, object by object, in the older
// channel form.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxtakeio.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

namespace {

constexpr int kChannelKeyVersion = 4005;

const char* const kTransformProperties[] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};

bool IsTransformProperty(const FbxProperty& p) {
    for (const char* name : kTransformProperties)
        if (p.GetName() == name) return true;
    return false;
}

// The blend-shape weights of a geometry, each with the name of the channel's
// first target shape: the older files keep a weight under that name.
std::vector<std::pair<std::string, FbxProperty>> ShapeWeights(FbxObject* object) {
    std::vector<std::pair<std::string, FbxProperty>> weights;
    auto* geometry = FbxCast<FbxGeometry>(object);
    if (!geometry || geometry->GetDeformerCount(FbxDeformer::eBlendShape) == 0) return weights;
    auto* blend = FbxCast<FbxBlendShape>(geometry->GetDeformer(0, FbxDeformer::eBlendShape));
    for (int i = 0; blend && i < blend->GetBlendShapeChannelCount(); i++)
        if (FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(i);
            channel && channel->GetTargetShapeCount() > 0)
            weights.emplace_back(channel->GetTargetShape(0)->GetName(), FbxProperty(channel->DeformPercent));
    return weights;
}

}  // namespace

void FbxWriterFbx6::WriteTakesComment(const char* title, bool blank_after) {
    FbxIO& io = mRecords->IO();
    io.WriteComment("");
    io.WriteComment(title);
    io.WriteComment(std::string(52, '-').c_str());
    if (blank_after) io.WriteComment("");
}

bool FbxWriterFbx6::WriteTakesSection(FbxDocument* document) {
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) return false;
    FbxRecordWriting& rw = mRecords->RecordWriting();
    FbxIO& io = rw.io;
    io.WriteComment("Takes and animation section");
    io.WriteComment(std::string(52, '-').c_str());
    io.WriteComment("");
    rw.Begin("Takes");
    rw.FieldS("Current", FbxActiveTakeName(*scene).c_str());
    bool ok = true;
    FbxThumbnail* thumbnail = scene->GetDocumentInfo() ? scene->GetDocumentInfo()->GetSceneThumbnail() : nullptr;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
        if (!std::strcmp(stack->GetName(), "Default")) continue;
        // A take its take info leaves unselected is not written; one without
        // take info gets one in the scene.
        FbxTakeInfo* take = FbxTakeInfoToWrite(*scene, *stack);
        if (!take) continue;
        rw.Begin("Take");
        io.FieldWriteC(stack->GetName());
        std::string file = std::string(stack->GetName()) + ".tak";
        std::replace_if(
            file.begin(), file.end(), [](char c) { return c == ' ' || c == '\t'; }, '_');
        rw.FieldS("FileName", file.c_str());
        // A stack without a layer cannot give its take any channels: the
        // take says so in the answer, but is written without them rather
        // than leaving out the takes after it.
        FbxAnimLayer* layer = stack->GetLayerCount() > 0 ? stack->GetLayer(0) : nullptr;
        if (!layer) ok = false;
        // The default span only where the take info has none: it walks the
        // whole node tree.
        auto unset = [](const FbxTimeSpan& span) { return span.GetStart().Get() == 0 && span.GetStop().Get() == 0; };
        const bool spans_set = !unset(take->mLocalTimeSpan) && !unset(take->mReferenceTimeSpan);
        FbxTimeSpan local, reference;
        FbxTime frame;
        frame.SetFrame(1);
        FbxTakeSpansToWrite(*take, spans_set ? FbxTimeSpan() : FbxDefaultTakeSpan(*scene, layer, frame), local,
                            reference);
        io.FieldWriteTS("LocalTime", local);
        io.FieldWriteTS("ReferenceTime", reference);
        if (!take->mDescription.IsEmpty()) io.FieldWriteC("Comments", take->mDescription);
        WriteTimeWarps(scene, stack);
        if (thumbnail) WriteThumbnail(thumbnail);

        if (!layer) {
            rw.End(true);
            continue;
        }
        WriteTakesComment("Models animation", false);
        // The camera switcher's channels come first, in no block of their own.
        if (FbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings().GetCameraSwitcher())
            if (FbxNode* node = switcher->GetNode()) {
                WriteAnimationChannels(node, layer);
                WriteAnimationChannels(node->GetNodeAttribute(), layer);
            }
        WriteModelsAnimation(*scene, layer);
        const struct {
            const char* title;
            const char* block;
            FbxClassId kind;
        } kinds[] = {{"Generic nodes animation", "GenericNode", FbxGenericNode::ClassId},
                     {"Textures animation", "Texture", FbxTexture::ClassId},
                     {"Materials animation", "Material", FbxSurfaceMaterial::ClassId},
                     {"Constraints animation", "Constraint", FbxConstraint::ClassId}};
        for (const auto& k : kinds) {
            WriteTakesComment(k.title, k.kind == FbxSurfaceMaterial::ClassId);
            const FbxCriteria criteria = FbxCriteria::ObjectType(k.kind);
            for (int n = 0; n < scene->GetSrcObjectCount(criteria); n++) {
                FbxObject* object = scene->GetSrcObject(criteria, n);
                if (!IsAnimatedInLayer(object, layer)) continue;
                rw.Begin(k.block);
                io.FieldWriteC(mRecords->GetPrefixedName(*object).c_str());
                rw.FieldD("Version", 1.1);
                WriteAnimationChannels(object, layer);
                rw.End(true);
            }
        }
        rw.End(true);
    }
    rw.End(true);
    return ok;
}

bool FbxWriterFbx6::WriteModelsAnimation(FbxScene& scene, FbxAnimLayer* layer) {
    FbxRecordWriting& rw = mRecords->RecordWriting();
    bool ok = true;
    for (int i = 0; i < scene.GetNodeCount(); i++) {
        FbxNode* node = scene.GetNode(i);
        // The root has no model block to animate.
        if (node == scene.GetRootNode()) continue;
        FbxNodeAttribute* attribute = node->GetNodeAttribute();
        bool animated = IsAnimatedInLayer(node, layer) || IsAnimatedInLayer(attribute, layer);
        for (auto& weight : ShapeWeights(attribute))
            animated = animated || HasKeys(weight.second.GetCurveNode(layer, false));
        if (!animated) continue;
        rw.Begin("Model");
        rw.io.FieldWriteC(mRecords->GetPrefixedName(*node).c_str());
        rw.FieldD("Version", 1.1);
        ok = WriteAnimationChannels(node, layer) && ok;
        if (attribute) ok = WriteAnimationChannels(attribute, layer) && ok;
        rw.End(true);
    }
    return ok;
}

bool FbxWriterFbx6::WriteAnimationChannels(FbxObject* object, FbxAnimLayer* layer) {
    if (!object || !layer) return true;
    FbxRecordWriting& rw = mRecords->RecordWriting();
    rw.Nest();
    FbxIO& io = rw.io;
    if (FbxNode* node = FbxCast<FbxNode>(object); node && FbxHasTransformCurves(*node, layer))
        FbxWriteTransformChannels(io, *node, layer, kChannelKeyVersion, true, true);
    // A geometry property named after a weighted shape is the older files'
    // copy of the weight: the weight's channel stands for both.
    const auto weights = ShapeWeights(object);
    auto is_weight = [&](const FbxProperty& p) {
        for (const auto& weight : weights)
            if (p.GetName() == weight.first.c_str()) return true;
        return false;
    };
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
        if (!IsTransformProperty(p) && !is_weight(p))
            FbxWritePropertyTakeChannel(io, p.GetName().Buffer(), p, *layer, kChannelKeyVersion, true);
    for (const auto& [shape, weight] : weights)
        FbxWritePropertyTakeChannel(io, shape.c_str(), weight, *layer, kChannelKeyVersion, true);
    return true;
}

}  // namespace fbxsdk
