#include "fbxsdk/fileio/motion/fbxbvh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fbxsdk/fileio/common/fbxmotioncurves.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxwritescenecopy.h"
#include "fbxsdk/fileio/motion/fbxmotionmessages.h"
#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxnodelimitseditor.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxtransform.h"

namespace fbxsdk {

namespace {
const char* const kSections[] = {"HIERARCHY", "MOTION", nullptr};
const char* const kRoot[] = {"ROOT", nullptr};
const char* const kNode[] = {"{", "OFFSET", "CHANNELS", "JOINT", "End Site", "}", nullptr};
const char* const kChannels[] = {"Xposition", "Yposition", "Zposition", "Xrotation", "Yrotation", "Zrotation", nullptr};
const char* const kMotion[] = {"Frames:", "Frame Time:", nullptr};

const char* const kFrameRate = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate";
const char* const kFrameCount = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";
const char* const kFrameStart = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart";
const char* const kReference = "Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode";
const char* const kCorrupt = "File is corrupted (or invalid)";

// Joints nest no deeper than this; a deeper file is refused as corrupt.
constexpr int kMaxDepth = 256;

double ReadRate(FbxIOSettings* s, const char* path, double def) { return s ? s->GetDoubleProp(path, def) : def; }

FbxTime FramePeriod(double rate) {
    return rate > 0 ? FbxTime((int64_t)std::llround((double)FbxTime(141120000).Get() / rate)) : FbxTime(4704000);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
}  // namespace

FbxScene* FbxMotionSceneOf(FbxDocument* document, bool file_open, FbxStatus& status) {
    if (!document) {
        status.SetCode(FbxStatus::eFailure, "Invalid document handle");
        return nullptr;
    }
    if (!document->GetClassId().Is(FbxScene::ClassId)) {
        status.SetCode(FbxStatus::eFailure, "Document not supported");
        return nullptr;
    }
    if (!file_open) {
        status.SetCode(FbxStatus::eFailure, "File not opened");
        return nullptr;
    }
    return static_cast<FbxScene*>(document);
}

// ---------------------------------------------------------------------------
// The file

FbxBvhJoint* FbxBvhFile::NewJoint(FbxBvhJoint* parent) {
    joints_.push_back(std::make_unique<FbxBvhJoint>());
    FbxBvhJoint* j = joints_.back().get();
    j->parent = parent;
    if (parent) parent->children.push_back(j);
    return j;
}

bool FbxBvhFile::ReadHierarchy() {
    if (!Rewind()) return false;
    for (;;) {
        int k = ReadKeyword(kSections);
        if (k == 0) {
            if (!NextLine() || !ReadRoot() || !NextLine()) return false;
        } else if (k == 1) {
            return NextLine() && ReadMotionHeader();
        } else {
            return false;
        }
    }
}

bool FbxBvhFile::ReadRoot() { return ReadKeyword(kRoot) == 0 && ReadRootJoint(); }

bool FbxBvhFile::ReadRootJoint() {
    ClearJoints();
    depth_ = 0;
    return ReadJointBody(NewJoint(nullptr));
}

bool FbxBvhFile::ReadJoint(FbxBvhJoint* parent) { return ReadJointBody(NewJoint(parent)); }

bool FbxBvhFile::ReadJointBody(FbxBvhJoint* joint) {
    if (++depth_ > kMaxDepth) return false;
    if (!ReadWord(joint->name)) return false;
    if (!NextLine() || ReadKeyword(kNode) != 0) return false;
    if (!NextLine() || !ReadOffset(joint)) return false;
    if (!NextLine() || !ReadChannels(joint)) return false;
    if (!NextLine()) return false;
    for (;;) {
        int k = ReadKeyword(kNode);
        if (k == 3) {
            if (!ReadJoint(joint)) return false;
        } else if (k == 4) {
            if (!ReadEndSite(joint)) return false;
        } else if (k == 5) {
            depth_--;
            return true;
        } else {
            return false;
        }
        if (!NextLine()) return false;
    }
}

bool FbxBvhFile::ReadEndSite(FbxBvhJoint* parent) {
    FbxBvhJoint* j = NewJoint(parent);
    j->name = "End";
    j->isEndSite = true;
    if (!NextLine()) return false;
    if (ReadKeyword(kNode) != 0) return true;
    return NextLine() && ReadOffset(j) && NextLine() && ReadKeyword(kNode) == 5;
}

bool FbxBvhFile::ReadOffset(FbxBvhJoint* joint) { return ReadKeyword(kNode) == 1 && ReadVector(joint->offset); }

bool FbxBvhFile::ReadChannels(FbxBvhJoint* joint) {
    if (ReadKeyword(kNode) != 2 || !ReadInt(joint->channelCount)) return false;
    // Six channels at most, one of each kind.
    if (joint->channelCount < 0 || joint->channelCount > 6) return false;
    totalChannels_ += joint->channelCount;
    for (int i = 0; i < joint->channelCount; i++) {
        int c = ReadKeyword(kChannels);
        if (c < 0) return false;
        joint->channels[i] = c;
    }
    return true;
}

bool FbxBvhFile::ReadMotionHeader() {
    if (ReadKeyword(kMotion) != 0 || !ReadInt(frameCount_)) return false;
    if (!NextLine() || ReadKeyword(kMotion) != 1 || !ReadDouble(frameTime_)) return false;
    if (frameCount_ < 0) frameCount_ = 0;
    if (frameTime_ > 0 && frameTime_ < 1.7976931348623157e308) {
        double r = 1.0 / frameTime_;
        double whole = std::floor(r);
        int rate = FbxMotionInt(whole) + (r - whole > 0.5 ? 1 : 0);
        frameRate_ = rate;
        // The import takes the time mode of this rate (and the rate).
        if (ioSettings_) ioSettings_->GetImportTimeInfo().SetTimeMode(FbxTime::eDefaultMode, rate);
    } else {
        frameRate_ = ReadRate(ioSettings_, kFrameRate, 0.0);
        frameTime_ = 1.0 / frameRate_;
    }
    if (ioSettings_) ioSettings_->SetIntProp(kFrameCount, frameCount_);
    return true;
}

bool FbxBvhFile::ReadOptions() {
    bool ok = false;
    if (Rewind()) {
        do {
            if (ReadKeyword(kSections) == 1) {
                ok = NextLine() && ReadMotionHeader();
                break;
            }
        } while (NextLine());
    }
    if (ioSettings_) ioSettings_->SetBoolProp(kReference, true);
    return ok;
}

bool FbxBvhFile::ReadFrameValues(std::vector<double>& values, int n) {
    values.assign((size_t)std::max(n, 0), 0.0);
    for (int i = 0; i < n; i++)
        if (!ReadDouble(values[(size_t)i])) return false;
    return true;
}

bool FbxBvhFile::CreateScene(FbxScene* scene, FbxNode* parent, const char* take) {
    FbxAnimLayer* layer = FbxMotionTakeLayer(*scene, take);
    if (!layer) return false;
    for (auto& owned : joints_) {
        FbxBvhJoint* j = owned.get();
        std::string name = j->isEndSite && j->parent ? j->parent->name + "_End" : j->name;
        FbxNode* node = FbxNode::Create(scene, name.c_str());
        FbxSkeleton* skeleton = FbxSkeleton::Create(scene, "");
        skeleton->SetSkeletonType(FbxSkeleton::eLimbNode);
        node->SetNodeAttribute(skeleton);
        j->node = node;
        if (j->parent) {
            j->translation = j->offset;
            j->parent->node->AddChild(node);
        } else {
            j->translation = FbxVector4(0, 0, 0, 0);
            parent->AddChild(node);
        }
        node->LclTranslation.Set(FbxDouble3(j->translation[0], j->translation[1], j->translation[2]));
        node->LclRotation.Set(FbxDouble3(0, 0, 0));
        for (unsigned c = 0; c < 3; c++) {
            j->translationCurves[c] = FbxMotionChannelCurve(node->LclTranslation, layer, c);
            j->rotationCurves[c] = FbxMotionChannelCurve(node->LclRotation, layer, c);
        }
        if (j->parent) SetJointLimits(j);
    }
    return true;
}

// A joint's limits: its translation held at its offset and, for a bone with
// one child, a rotation space along the bone (used by the limits only, so
// the motion stays as the file gives it).
void FbxBvhFile::SetJointLimits(FbxBvhJoint* j) {
    FbxNodeLimitsEditor limits(j->node);
    limits.SetAuto(FbxNodeLimitsEditor::eTranslation, false);
    limits.SetDefault(FbxNodeLimitsEditor::eTranslation, j->offset);
    const FbxBvhJoint* child = j->children.size() == 1 ? j->children[0] : nullptr;
    const double length = child ? std::sqrt(child->offset[0] * child->offset[0] + child->offset[1] * child->offset[1] +
                                            child->offset[2] * child->offset[2])
                                : 0.0;
    if (j->isEndSite) {
        limits.SetAuto(FbxNodeLimitsEditor::eRotation, false);
    } else if (length > 0) {
        // The rotation that turns the X axis onto the bone.
        const double dx = child->offset[0] / length, dy = child->offset[1] / length, dz = child->offset[2] / length;
        FbxQuaternion q(0, -dz, dy, 1 + dx);
        if (std::fabs(1 + dx) < 1e-9) q = FbxQuaternion(0, 0, 1, 0);
        FbxAMatrix m;
        m.SetQ(q);
        const FbxVector4 r = m.GetR();
        limits.SetAuto(FbxNodeLimitsEditor::eRotation, false);
        limits.SetDefault(FbxNodeLimitsEditor::eRotation, r);
        limits.SetPostRotationDefault(r);
        limits.SetSphericOrder(false);
        limits.SetMin(FbxNodeLimitsEditor::eRotation, FbxVector4(-180, -150, -150));
        limits.SetMax(FbxNodeLimitsEditor::eRotation, FbxVector4(150, -150, -150));
    }
}

void FbxBvhFile::ComputeJointTransform(FbxBvhJoint* joint, const double* values) {
    joint->translation = joint->offset;
    FbxAMatrix m;
    for (int i = 0; i < joint->channelCount; i++) {
        const double v = values[i];
        const int c = joint->channels[i];
        if (c <= eZposition) {
            joint->translation[c] = v;
            continue;
        }
        FbxVector4 euler(c == eXrotation ? v : 0, c == eYrotation ? v : 0, c == eZrotation ? v : 0, 0);
        FbxAMatrix r;
        r.SetR(euler);
        m = m * r;
    }
    joint->rotation = m.GetR();
}

void FbxBvhFile::AddJointKeys(FbxBvhJoint* joint, int frame, FbxTime time) {
    if (joint->channelCount == 6)
        for (int c = 0; c < 3; c++) {
            FbxAnimCurve* curve = joint->translationCurves[c];
            int i = curve->KeyAdd(time);
            curve->KeySet(i, time, FbxMotionFloat(joint->translation[c]));
        }
    if (frame > 0) {
        FbxVector4 closest;
        FbxRotationOrder::ClosestEulerXYZ(closest, joint->rotation, joint->previousRotation);
        joint->rotation = closest;
    }
    joint->previousRotation = joint->rotation;
    for (int c = 0; c < 3; c++) {
        FbxAnimCurve* curve = joint->rotationCurves[c];
        int i = curve->KeyAdd(time);
        curve->KeySet(i, time, FbxMotionFloat(joint->rotation[c]));
    }
}

bool FbxBvhFile::ReadMotion() {
    int n = ioSettings_ ? ioSettings_->GetIntProp(kFrameCount, frameCount_) : frameCount_;
    if (frameCount_ < n) n = frameCount_;
    if (ioSettings_) ioSettings_->SetIntProp(kFrameCount, n);
    FbxTime time = ioSettings_ ? ioSettings_->GetTimeProp(kFrameStart, FbxTime(0)) : FbxTime(0);
    const FbxTime period = FramePeriod(frameRate_);
    std::vector<FbxBvhJoint*> animated;
    for (auto& j : joints_)
        if (!j->isEndSite) animated.push_back(j.get());
    for (FbxBvhJoint* j : animated)
        for (int c = 0; c < 3; c++) {
            if (j->channelCount == 6) j->translationCurves[c]->BeginKeyChanges();
            j->rotationCurves[c]->BeginKeyChanges();
        }
    std::vector<double> values;
    bool ok = true;
    for (int i = 0; i < n && ok; i++) {
        ok = NextLine() && ReadFrameValues(values, totalChannels_);
        size_t k = 0;
        for (FbxBvhJoint* j : animated) {
            if (!ok) break;
            ComputeJointTransform(j, values.data() + k);
            AddJointKeys(j, i, time);
            k += (size_t)j->channelCount;
        }
        time = FbxTime(time.Get() + period.Get());
    }
    // The translation keys are finished and reduced, then the rotation keys
    // finished, unrolled and reduced.
    const bool reduce = FbxMotionFilterSettings::GetConstantKeyReduction();
    for (FbxBvhJoint* j : animated) {
        if (j->channelCount == 6) {
            for (FbxAnimCurve* c : j->translationCurves) c->EndKeyChanges();
            if (reduce) FbxBvhReduceConstantCurves(j->translationCurves, j->node->LclTranslation);
        }
        for (FbxAnimCurve* c : j->rotationCurves) c->EndKeyChanges();
        if (j->rotationCurves[0]->KeyGetCount() > 0) FbxMotionFilterRotation(j->rotationCurves, eEulerXYZ);
        if (reduce) FbxBvhReduceConstantCurves(j->rotationCurves, j->node->LclRotation);
    }
    return ok;
}

void FbxBvhReduceConstantCurves(FbxAnimCurve* const curves[3], FbxPropertyDouble3& property) {
    FbxMotionReduceConstantCurves(curves, property);
}

void FbxBvhFile::WriteJoint(const char* name, bool root, const FbxVector4& offset, int indent, bool rotation_only) {
    auto z = [](double v) { return std::fabs(v) > 1e-5 ? v : 0.0; };
    if (root) Print(indent, "%s\n", "HIERARCHY");
    Print(indent, "%s %s\n", root ? "ROOT" : "JOINT", name);
    Print(indent, "%s\n", "{");
    Print(indent + 1, "%s %g %g %g\n", "OFFSET", z(offset[0]), z(offset[1]), z(offset[2]));
    if (root || !rotation_only)
        Print(indent + 1, "%s 6 %s %s %s %s %s %s\n", "CHANNELS", "Xposition", "Yposition", "Zposition", "Zrotation",
              "Xrotation", "Yrotation");
    else
        Print(indent + 1, "%s 3 %s %s %s\n", "CHANNELS", "Zrotation", "Xrotation", "Yrotation");
}

void FbxBvhFile::WriteEndSite(const FbxVector4& offset, int indent) {
    auto z = [](double v) { return std::fabs(v) > 1e-5 ? v : 0.0; };
    Print(indent, "%s\n", "End Site");
    Print(indent, "%s\n", "{");
    Print(indent + 1, "%s %g %g %g\n", "OFFSET", z(offset[0]), z(offset[1]), z(offset[2]));
    Print(indent, "%s\n", "}");
}

void FbxBvhFile::WriteJointEnd(int indent) { Print(indent, "%s\n", "}"); }

void FbxBvhFile::WriteMotionValues(bool root, FbxVector4 t, FbxVector4 r, bool rotation_only, bool) {
    if (!root && rotation_only)
        Print(0, "%g %g %g ", r[2], r[1], r[0]);
    else
        Print(0, "%g %g %g %g %g %g ", t[0], t[1], t[2], r[2], r[1], r[0]);
}

void FbxBvhFile::WriteFrameEnd() { Print(0, "\n"); }

void FbxBvhFile::WriteMotionHeader(int frame_count, double frame_time) {
    Print(0, "%s\n", "MOTION");
    Print(0, "%s\t%d\n", "Frames:", frame_count);
    Print(0, "%s\t%g\n", "Frame Time:", frame_time);
}

// ---------------------------------------------------------------------------
// Reader

bool FbxReaderBvh::GetReadOptions(bool) {
    if (!CheckOpen()) return false;
    Settings()->GetImportTimeInfo().Reset();
    if (!file_->ReadOptions()) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", kCorrupt);
        return false;
    }
    return true;
}

bool FbxReaderBvh::Read(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, file_ != nullptr, GetStatus());
    if (!scene) return false;
    FbxIOSettings* s = Settings();
    file_->SetIOSettings(s);
    if (!file_->ReadHierarchy()) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", kCorrupt);
        return false;
    }
    const std::string take = BaseName(fileName_);
    FbxNode* parent = scene->GetRootNode();
    if (s->GetBoolProp(kReference, true)) {
        FbxNode* reference = FbxNode::Create(scene, "BVH:reference");
        parent->AddChild(reference);
        parent = reference;
    }
    file_->CreateScene(scene, parent, take.c_str());
    // No name may repeat below the node the skeleton went under (the scene's
    // root without a reference node: what the scene held counts too).
    if (!FbxMotionCheckDuplicates(*this, parent, fileName_) || !file_->ReadMotion()) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", kCorrupt);
        return false;
    }
    const FbxTime start = s->GetTimeProp(kFrameStart, FbxTime(0));
    const int frames = s->GetIntProp(kFrameCount, 0);
    const FbxTime stop = frames > 0 ? start + FbxTime(FramePeriod(file_->GetFrameRate()).Get() * (frames - 1)) : start;
    if (FbxAnimStack* stack = scene->GetCurrentAnimationStack()) {
        stack->SetLocalTimeSpan(FbxTimeSpan(start, stop));
        stack->SetReferenceTimeSpan(FbxTimeSpan(start, stop));
        FbxMotionRecordTake(*scene, stack->GetName(), FbxTimeSpan(start, stop));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writer

FbxVector4 FbxBvhZxyAngles(const FbxVector4& euler_xyz) {
    FbxAMatrix m;
    m.SetR(euler_xyz);
    FbxVector4 yxz;
    FbxRotationOrder(eEulerYXZ).MatrixToEuler(m, yxz);
    return yxz;
}

void FbxWriterBvh::GetWriteOptions() {
    FbxIOSettings* s = Settings();
    s->GetExportTimeInfo().Reset();
    s->SetBoolProp("Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation", false);
    s->SetBoolProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition", false);
}

// A leaf is an End Site unless it has siblings or is an animated limb node
// whose name does not say it ends the chain. The hierarchy and the frames
// ask the same question, so every frame line matches the CHANNELS lines.
bool FbxWriterBvh::IsEndSite(FbxNode* node) const {
    if (node->GetChildCount() > 0) return false;
    if (FbxNode* parent = node->GetParent(); parent && parent->GetChildCount() != 1) return false;
    const FbxSkeleton* skeleton = node->GetSkeleton();
    if (!skeleton || skeleton->GetSkeletonType() != FbxSkeleton::eLimbNode) return true;
    FbxAnimLayer* layer = stack_ ? stack_->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    auto animated = [layer](FbxPropertyDouble3& p) {
        FbxAnimCurveNode* curves = layer ? p.GetCurveNode(layer, false) : nullptr;
        return curves && curves->IsAnimated(false);
    };
    if (!animated(node->LclTranslation) && !animated(node->LclRotation)) return true;
    return std::strstr(node->GetName(), "_End") != nullptr;
}

FbxVector4 FbxMotionEvaluate(FbxPropertyDouble3& prop, FbxAnimStack* stack, FbxTime time) {
    FbxDouble3 v = prop.Get();
    FbxVector4 out(v[0], v[1], v[2], 0);
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    FbxAnimCurveNode* cn = layer ? prop.GetCurveNode(layer) : nullptr;
    for (unsigned c = 0; c < 3 && cn; c++)
        if (FbxAnimCurve* curve = cn->GetCurve(c); curve && curve->KeyGetCount() > 0)
            out[(int)c] = curve->Evaluate(time);
    return out;
}

namespace {
// The skeleton roots under a node: its nearest descendants that are skeleton
// nodes, in depth-first order.
void SkeletonRoots(FbxNode* node, std::vector<FbxNode*>& roots) {
    for (int i = 0; i < node->GetChildCount(); i++) {
        FbxNode* child = node->GetChild(i);
        if (child->GetSkeleton())
            roots.push_back(child);
        else
            SkeletonRoots(child, roots);
    }
}
}  // namespace

FbxNode* FbxMotionFindSkeletonRoot(FbxNode* node) {
    for (int i = 0; i < node->GetChildCount(); i++) {
        FbxNode* child = node->GetChild(i);
        if (child->GetSkeleton()) return child;
        if (FbxNode* found = FbxMotionFindSkeletonRoot(child)) return found;
    }
    return nullptr;
}


// The node's transform at a time: global for the root written from its
// global position, else local; identity outside a scene.
FbxAMatrix FbxWriterBvh::Evaluate(FbxNode* node, FbxTime time) const {
    FbxScene* scene = node->GetScene();
    if (!scene) return FbxAMatrix();
    FbxAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    return node == rootNode_ && fromGlobalPosition_ ? evaluator->GetNodeGlobalTransform(node, time)
                                                    : evaluator->GetNodeLocalTransform(node, time);
}

void FbxWriterBvh::WriteHierarchy(FbxNode* node, int indent, bool rotation_only, const FbxVector4& inherited) {
    const FbxAMatrix m = Evaluate(node, FBXSDK_TIME_INFINITE);
    const FbxVector4 t = node->GetScene() ? m.GetT() * inherited : FbxVector4(0, 0, 0, 0);
    const FbxVector4 scaling = node->GetScene() ? m.GetS() * inherited : FbxVector4(0, 0, 0, 0);
    if (IsEndSite(node)) {
        file_->WriteEndSite(t, indent);
        return;
    }
    file_->WriteJoint(node->GetName(), node == rootNode_, t, indent, rotation_only);
    if (node->GetChildCount() == 0) {
        // A leaf joint closes with an End Site along its bone, from its
        // automatic limits.
        FbxNodeLimitsEditor limits(node);
        limits.UpdateAutomatic(node);
        FbxAMatrix bone;
        bone.SetR(limits.GetRotationDefault());
        file_->WriteEndSite(bone.GetRow(0) * limits.GetAxisLength() * scaling, indent + 1);
    }
    for (int i = 0; i < node->GetChildCount(); i++)
        WriteHierarchy(node->GetChild(i), indent + 1, rotation_only, scaling);
    file_->WriteJointEnd(indent);
}

void FbxWriterBvh::WriteFrameChannels(FbxNode* node, FbxTime time, bool rotation_only, bool rotation_order,
                                      const FbxVector4& inherited) {
    const int children = node->GetChildCount();
    if (IsEndSite(node)) return;
    const FbxAMatrix m = Evaluate(node, time);
    const FbxVector4 t = m.GetT() * inherited, scaling = m.GetS() * inherited;
    const FbxVector4 r = rotation_order ? FbxBvhZxyAngles(m.GetR()) : m.GetR();
    textWriter()->WriteMotionValues(node == rootNode_, t, r, rotation_only, rotation_order);
    for (int i = 0; i < children; i++)
        WriteFrameChannels(node->GetChild(i), time, rotation_only, rotation_order, scaling);
}

bool FbxWriterBvh::Write(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, file_ != nullptr, GetStatus());
    if (!scene) return false;
    PreprocessScene(*scene);
    // The pivots are baked into a copy of the scene: the caller's scene
    // stays as it was.
    FbxWriteSceneCopy copy(scene);
    FbxScene* work = copy.GetScene();
    if (!work) {
        GetStatus().SetCode(FbxStatus::eFailure, "Document not supported");
        return false;
    }
    FbxIOSettings* s = Settings();
    stack_ = work->GetCurrentAnimationStack();
    // A BVH file holds one skeleton: the scene's single skeleton root.
    std::vector<FbxNode*> roots;
    SkeletonRoots(work->GetRootNode(), roots);
    if (roots.size() != 1) {
        GetStatus().SetCode(FbxStatus::eFailure, "Can not find root node");
        return false;
    }
    rootNode_ = roots[0];
    FbxString message = "Spaces are not allowed in BVH node names:";
    if (!CheckNodeNamesForWhitespace(rootNode_, message)) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", message.Buffer());
        rootNode_ = nullptr;
        return false;
    }
    const bool rotation_only = !s->GetBoolProp("Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation", true);
    fromGlobalPosition_ = s->GetBoolProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition", true);
    // The frames the options ask for (none by default), a period of the
    // export time info apart.
    const int frames = std::max(0, s->GetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0));
    const FbxTime start = s->GetTimeProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart", FbxTime(0));
    const FbxTime period = s->GetExportTimeInfo().GetFramePeriod();
    // BVH joints are plain translations and rotations: pivots, offsets and
    // pre- and post-rotations go into the animation first, sampled at 30
    // frames a second. The pivots are converted where they are: moving
    // rotation pivots to the node centres first would move joints whose
    // rotation is animated.
    rootNode_->BakePivotsIntoAnimation(30.0, false, false, true);
    const FbxVector4 unit(1, 1, 1, 1);
    WriteHierarchy(rootNode_, 0, rotation_only, unit);
    file_->WriteMotionHeader(frames, period.GetSecondDouble());
    for (int f = 0; f < frames; f++) {
        WriteFrameChannels(rootNode_, start + FbxTime(period.Get() * f), rotation_only, true, unit);
        file_->WriteFrameEnd();
    }
    rootNode_ = nullptr;
    PostprocessScene(*scene);
    return WriteSucceeded();
}

// ---------------------------------------------------------------------------
// Registration

void* FbxMotionPluginInfo(int request, const char** extensions, const char** descriptions) {
    static const char* versions[] = {nullptr};
    switch (request) {
    case FbxIOPluginRegistry::eInfoExtensions: return extensions;
    case FbxIOPluginRegistry::eInfoDescriptions: return descriptions;
    case FbxIOPluginRegistry::eInfoVersions: return versions;
    default: return nullptr;
    }
}

namespace {
void* BvhInfo(int request, int) {
    static const char* extensions[] = {"bvh", nullptr};
    static const char* descriptions[] = {"Biovision BVH (*.bvh)", nullptr};
    return FbxMotionPluginInfo(request, extensions, descriptions);
}
FbxReader* CreateBvhReader(FbxManager& manager, FbxImporter* importer, int, int id) {
    return FbxWithImporterSettings(new FbxReaderBvh(manager, id), importer);
}
FbxWriter* CreateBvhWriter(FbxManager& manager, FbxExporter*, int, int id) { return new FbxWriterBvh(manager, id); }
}  // namespace

void FbxRegisterBvhReader(FbxIOPluginRegistry& registry) {
    if (registry.FindReaderByExtension("bvh") >= 0) return;
    int first = -1, count = 0;
    registry.RegisterReader(CreateBvhReader, BvhInfo, first, count);
}

void FbxRegisterBvhWriter(FbxIOPluginRegistry& registry) {
    if (registry.FindWriterByExtension("bvh") >= 0) return;
    int first = -1, count = 0;
    registry.RegisterWriter(CreateBvhWriter, BvhInfo, first, count);
}

}  // namespace fbxsdk
