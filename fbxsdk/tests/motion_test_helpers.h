#pragma once
// Helpers of the motion-format tests: temporary files and the value of a
// node's animated vector property at a frame.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxtakeinfo.h"

namespace fbxsdk {

inline std::string MotionTempFile(const char* name, const std::string& text) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The nodes' global transforms agree at each of `frames` frames of a rate.
inline void MotionExpectSameGlobals(FbxNode* a, FbxNode* b, int frames, double rate, double tolerance = 1e-4) {
    for (int f = 0; f < frames; f++) {
        FbxTime t;
        t.SetSecondDouble(f / rate);
        const FbxAMatrix ga = a->GetScene()->GetAnimationEvaluator()->GetNodeGlobalTransform(a, t);
        const FbxAMatrix gb = b->GetScene()->GetAnimationEvaluator()->GetNodeGlobalTransform(b, t);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                EXPECT_NEAR(ga.mData[i][j], gb.mData[i][j], tolerance)
                    << a->GetName() << " frame " << f << " " << i << j;
    }
}

// Opens a file with a reader plug-in, reads its options and the file into
// the scene, and closes it again.
template <class Reader> bool MotionReadFile(FbxManager& manager, FbxIOSettings* settings, FbxScene* scene,
                                            const std::string& path, FbxStatus& status) {
    Reader reader(manager, 0, status);
    reader.SetIOSettings(settings);
    const bool ok = reader.FileOpen(path.c_str()) && reader.GetReadOptions() && reader.Read(scene);
    if (reader.IsFileOpen()) reader.FileClose();
    return ok;
}

// The text with the first occurrence of `from` replaced (a failure when the
// text does not hold it).
inline std::string MotionReplace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

inline std::string MotionSlurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The channel's curve in the current stack evaluated at frame k of a rate,
// its curve node's value when the curve has no keys, else the property's.
inline double MotionValue(FbxNode* node, FbxPropertyDouble3& p, unsigned channel, int k, double rate) {
    FbxAnimStack* stack = node->GetScene()->GetCurrentAnimationStack();
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    FbxAnimCurveNode* cn = layer ? p.GetCurveNode(layer) : nullptr;
    FbxAnimCurve* curve = cn ? cn->GetCurve(channel) : nullptr;
    const FbxTime t(stack->GetLocalTimeSpan().GetStart().Get() + FbxMotionFramePeriod(rate).Get() * k);
    if (curve && curve->KeyGetCount() > 0) return curve->Evaluate(t);
    // A channel without keys holds its curve node's value.
    return cn ? cn->GetChannelValue<double>(channel, p.Get()[channel]) : p.Get()[channel];
}

// Gives a node a rotation pivot and a pre-rotation that shape its
// transform (a rotation space not kept for the limits alone).
inline void MotionGivePivots(FbxNode* node, const FbxVector4& pivot, const FbxVector4& pre_rotation) {
    node->SetRotationPivot(FbxNode::eSourcePivot, pivot);
    node->SetPreRotation(FbxNode::eSourcePivot, pre_rotation);
    node->RotationSpaceForLimitOnly.Set(false);
    node->SetRotationActive(true);
    node->UpdatePivotsAndLimitsFromProperties();
}

// The take a motion file's read left: its stack current and made by the
// document with its "Layer0", a take info of the stack's span (not empty),
// and the active stack name.
inline void MotionExpectTakeRecorded(FbxScene* scene) {
    FbxAnimStack* stack = scene->GetCurrentAnimationStack();
    ASSERT_NE(stack, nullptr);
    ASSERT_NE(stack->GetLayer(0), nullptr);
    EXPECT_STREQ(stack->GetLayer(0)->GetName(), "Layer0");
    const FbxTakeInfo* info = scene->GetTakeInfo(stack->GetName());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mLocalTimeSpan.GetStop(), stack->GetLocalTimeSpan().GetStop());
    EXPECT_EQ(info->mReferenceTimeSpan.GetStop(), stack->GetLocalTimeSpan().GetStop());
    EXPECT_GT(info->mLocalTimeSpan.GetStop().Get(), 0);
    EXPECT_STREQ(scene->FindProperty("ActiveAnimStackName").Get<FbxString>().Buffer(), stack->GetName());
}

// The key count of a channel's curve in the current stack, -1 without one.
inline int MotionKeyCount(FbxNode* node, FbxPropertyDouble3& p, unsigned channel) {
    FbxAnimStack* stack = node->GetScene()->GetCurrentAnimationStack();
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    FbxAnimCurveNode* cn = layer ? p.GetCurveNode(layer) : nullptr;
    FbxAnimCurve* curve = cn ? cn->GetCurve(channel) : nullptr;
    return curve ? curve->KeyGetCount() : -1;
}

}  // namespace fbxsdk
