#include "fbxsdk/fileio/motion/fbxhtr.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "fbxsdk/fileio/common/fbxmotioncurves.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxwritescenecopy.h"
#include "fbxsdk/fileio/motion/fbxmotionmessages.h"
#include "fbxsdk/fileio/motion/fbxmotionpivots.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxnodelimitseditor.h"
#include "fbxsdk/scene/fbxpose.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxtransform.h"

namespace fbxsdk {

namespace {
const char* const kSections[] = {"[Header]", "[SegmentNames&Hierarchy]", "[BasePosition]", "[EndOfFile]", nullptr};
const char* const kHeader[] = {"FileType",
                               "DataType",
                               "FileVersion",
                               "NumSegments",
                               "NumFrames",
                               "DataFrameRate",
                               "EulerRotationOrder",
                               "CalibrationUnits",
                               "RotationUnits",
                               "GlobalAxisofGravity",
                               "BoneLengthAxis",
                               "ScaleFactor",
                               nullptr};
const char* const kFileType[] = {"htr", nullptr};
const char* const kDataType[] = {"HTRS", nullptr};
const char* const kOrders[] = {"ZYX", "YXZ", "XZY", "ZXY", "YZX", "XYZ", nullptr};
const int kOrderValues[] = {0, 4, 2, 3, 1, 5};
const char* const kUnits[] = {"mm", "cm", "in", nullptr};
const double kUnitScales[] = {0.1, 1.0, 2.54};
const char* const kAngles[] = {"Degrees", "Radians", nullptr};
const char* const kAxes[] = {"X", "Y", "Z", nullptr};
const char* const kCorrupt = "File is corrupted (or invalid)";
const char* const kImport = "Import|AdvOptGrp|FileFormat|Motion_Base|";
// The HTR reader's own options.
const char* const kHtrImport = "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|";
const char* const kReference = "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionCreateReferenceNode";
// Segments past this count are refused: no capture has that many.
constexpr int kMaxSegments = 1 << 16;

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

FbxAMatrix EulerToMatrix(const FbxVector4& v, int order) {
    FbxAMatrix m;
    FbxRotationOrder(order).V2M(m, v);
    return m;
}
}  // namespace

bool FbxHtrFile::BaseInOffset() const {
    return !ioSettings_ || FbxMotionOptions{ioSettings_, kHtrImport}.Bool("MotionBaseTInOffset", true);
}

bool FbxHtrFile::BaseInPrerotation() const {
    return !ioSettings_ || FbxMotionOptions{ioSettings_, kHtrImport}.Bool("MotionBaseRInPrerotation", true);
}

// ---------------------------------------------------------------------------
// Reading

bool FbxHtrFile::ReadFile() {
    if (!Rewind()) return false;
    section_ = -1;
    bool header = false, hierarchy = false;
    for (;;) {
        if (AtEnd()) return !Error("Unexpected end of file");
        const int k = ReadKeyword(kSections);
        if (k == 0) {
            section_ = 0;
            header = true;
            if (!*Cursor() && !NextLine()) return false;
        } else if (k == 1) {
            if (!header) return !Error("Header not found");
            ClearSegments();
            counter_ = 0;
            section_ = 1;
            hierarchy = true;
            if (!NextLine()) return false;
        } else if (k == 2) {
            if (!hierarchy) return !Error("Hierarchy not found");
            if ((int)segments_.size() != segmentCount_) return !Error("Bad segment count");
            section_ = 2;
            counter_ = 0;
            if (!NextLine()) return false;
        } else if (k == 3) {
            return !Error("Animation data not found");
        } else if (section_ == 0) {
            if (!ReadHeaderLine()) return false;
        } else if (section_ == 1) {
            if (!ReadHierarchyLine()) return false;
        } else if (section_ == 2) {
            if (!ReadBasePositionLine()) return false;
        } else if (section_ == 100) {
            return true;
        } else if (!NextLine()) {
            return false;
        }
    }
}

bool FbxHtrFile::ReadHeaderLine() {
    const int k = ReadKeyword(kHeader);
    int v = 0;
    double d = 0;
    switch (k) {
    case 0:
        if (ReadKeyword(kFileType) < 0) return !Error("Unknown file type");
        break;
    case 1:
        if (ReadKeyword(kDataType) < 0) return !Error("Unknown data type");
        break;
    case 2:
        if (!ReadInt(v)) Warning("Can't read version");
        break;
    case 3:
        if (!ReadInt(segmentCount_)) return !Error("Can't read segment count");
        if (segmentCount_ < 0 || segmentCount_ > kMaxSegments) return !Error("Bad segment count");
        break;
    case 4:
        if (!ReadInt(frameCount_) || frameCount_ < 0) return !Error("Can't read frame count");
        if (ioSettings_) FbxMotionOptions{ioSettings_, kImport}.SetInt("MotionFrameCount", frameCount_);
        break;
    case 5:
        if (!ReadInt(frameRate_) || frameRate_ <= 0) return !Error("Can't read data frame rate");
        // The import takes the time mode of this rate (and the rate).
        if (ioSettings_) ioSettings_->GetImportTimeInfo().SetTimeMode(FbxTime::eDefaultMode, frameRate_);
        break;
    case 6: {
        const int o = ReadKeyword(kOrders);
        if (o < 0) return !Error("Unknown euler rotation order");
        rotationOrder_ = kOrderValues[o];
        break;
    }
    case 7: {
        const int u = ReadKeyword(kUnits);
        if (u >= 0)
            lengthScale_ = kUnitScales[u];
        else
            Warning("Unknown calibration units");
        break;
    }
    case 8: {
        const int a = ReadKeyword(kAngles);
        if (a < 0) return !Error("Unknown rotation units");
        angleScale_ = a == 0 ? 1.0 : 57.29577951308232;
        break;
    }
    case 9:
        if (ReadKeyword(kAxes) < 0) Warning("Unknown axis of gravity");
        break;
    case 10: {
        const int a = ReadKeyword(kAxes);
        if (a < 0) return !Error("Unknown bone length axis");
        boneAxis_ = a;
        break;
    }
    case 11:
        if (!ReadDouble(d) || d == 0 || !std::isfinite(d)) return !Error("Can't read scale factor");
        scaleFactor_ = d;
        break;
    default:
        if (AtEnd()) return !Error("Unexpected end of file");
        break;
    }
    return NextLine();
}

bool FbxHtrFile::ReadHierarchyLine() {
    // A name fills at most 255 characters of the record; one that does not
    // fit leaves the segment without either name.
    std::string name, parent;
    if (!ReadWord(name, 256)) {
        if (AtEnd()) Error("Can't read segment name");
        Error("Can't read parent name");
        return !Error("Unexpected end of file");
    }
    if (!ReadWord(parent, 256)) return !Error("Unexpected end of file");
    if ((int)segments_.size() >= segmentCount_) return !Error("Bad segment count");
    auto s = std::make_unique<FbxHtrSegment>();
    if (name.size() < 256 && parent.size() < 256) {
        s->name = name;
        s->parent = parent;
    }
    segments_.push_back(std::move(s));
    if ((int)segments_.size() == segmentCount_) section_ = -1;
    return NextLine();
}

bool FbxHtrFile::ReadBasePositionLine() {
    std::string name;
    FbxVector4 t, r;
    double length = 0;
    // A failing item and every one after it are reported.
    const bool named = ReadWord(name, 255), moved = named && ReadVector(t), turned = moved && ReadVector(r),
               measured = turned && ReadDouble(length) && std::isfinite(length);
    if (!measured) {
        if (!named) Error("Can't read segment name");
        if (!moved) Error("Can't read segment base translation");
        if (!turned) Error("Can't read segment base rotation");
        Error("Can't read segment length");
        return !Error("Unexpected end of file");
    }
    if (counter_ >= segments_.size() || segments_[counter_]->name != name) return false;
    FbxHtrSegment& s = *segments_[counter_];
    const double f = lengthScale_ / scaleFactor_;
    s.baseTranslation = FbxVector4(t[0] * f, t[1] * f, t[2] * f, 0);
    s.baseRotation =
        EulerToMatrix(FbxVector4(r[0] * angleScale_, r[1] * angleScale_, r[2] * angleScale_, 0), rotationOrder_);
    s.boneLength = length * f;
    if (++counter_ == segments_.size()) {
        section_ = 100;
        counter_ = 0;
    }
    return NextLine();
}

bool FbxHtrFile::ReadOptions() {
    bool header = false, ok = false;
    if (Rewind()) {
        for (;;) {
            const int k = ReadKeyword(kSections);
            if (k == 0) {
                header = true;
                if (!*Cursor() && !NextLine()) break;
            } else if (k > 0) {
                ok = header;
                break;
            } else if (header) {
                if (!ReadHeaderLine()) break;
            } else if (!NextLine()) {
                break;
            }
        }
    }
    if (ioSettings_) ioSettings_->SetBoolProp(kReference, true);
    return ok;
}

FbxHtrSegment* FbxHtrFile::FindSegment(const std::string& name) {
    for (auto& s : segments_)
        if (s->name == name) return s.get();
    return nullptr;
}

FbxHtrSegment* FbxHtrFile::ReadFrameName() {
    std::string word;
    if (!ReadWord(word, 255)) {
        Error("Can't read frame name");
        return nullptr;
    }
    for (auto& s : segments_)
        if ("[" + s->name + "]" == word) return s.get();
    return nullptr;
}

bool FbxHtrFile::CreateScene(FbxScene* scene, FbxNode* parent, const char* take) {
    if (segments_.empty()) return false;
    FbxAnimLayer* layer = FbxMotionTakeLayer(*scene, take);
    if (!layer) return false;
    bool root = false;
    for (auto& owned : segments_) {
        FbxHtrSegment& s = *owned;
        FbxHtrSegment* p = FindSegment(s.parent);
        FbxNode* node = FbxNode::Create(scene, s.name.c_str());
        FbxSkeleton* skeleton = FbxSkeleton::Create(scene, "");
        skeleton->SetSkeletonType(FbxSkeleton::eLimbNode);
        node->SetNodeAttribute(skeleton);
        s.node = node;
        if (p && p->node) {
            p->node->AddChild(node);
        } else {
            if (p || root) return false;
            root = true;
            parent->AddChild(node);
        }
        const FbxVector4 t = s.baseTranslation, r = s.baseRotation.GetR();
        if (BaseInOffset())
            node->SetRotationOffset(FbxNode::eSourcePivot, t);
        else
            node->LclTranslation.Set(FbxDouble3(t[0], t[1], t[2]));
        if (BaseInPrerotation()) {
            node->SetRotationActive(true);
            node->SetPreRotation(FbxNode::eSourcePivot, r);
        } else {
            node->LclRotation.Set(FbxDouble3(r[0], r[1], r[2]));
        }
        for (unsigned c = 0; c < 3; c++) {
            s.translationCurves[c] = FbxMotionChannelCurve(node->LclTranslation, layer, c);
            s.rotationCurves[c] = FbxMotionChannelCurve(node->LclRotation, layer, c);
            s.scalingCurves[c] = FbxMotionChannelCurve(node->LclScaling, layer, c);
        }
    }
    if (!root) return false;
    for (auto& s : segments_)
        if (s->node->GetChildCount() == 0) {
            FbxNode* end = FbxNode::Create(scene, (s->name + "_End").c_str());
            FbxSkeleton* skeleton = FbxSkeleton::Create(scene, "");
            skeleton->SetSkeletonType(FbxSkeleton::eLimbNode);
            end->SetNodeAttribute(skeleton);
            s->node->AddChild(end);
            const FbxVector4 axis(boneAxis_ == 0, boneAxis_ == 1, boneAxis_ == 2);
            PlaceEndNode(end, axis * FbxNodeLimitsEditor(s->node).GetAxisLength());
        }
    return true;
}

// An end node sits one axis length along its bone, its translation held
// there by its limits.
void FbxHtrFile::PlaceEndNode(FbxNode* end, const FbxVector4& at) {
    FbxNodeLimitsEditor limits(end);
    limits.SetAuto(FbxNodeLimitsEditor::eTranslation, false);
    limits.SetAuto(FbxNodeLimitsEditor::eRotation, false);
    limits.SetAxisActive(FbxNodeLimitsEditor::eTranslation, true);
    end->LclTranslation.Set(FbxDouble3(at[0], at[1], at[2]));
    limits.SetDefault(FbxNodeLimitsEditor::eTranslation, at);
}

bool FbxHtrFile::ReadFrameLine(FbxHtrSegment* segment, FbxTime time) {
    int number = 0;
    FbxVector4 t, r;
    double scale = 0;
    if (!ReadInt(number) || !ReadVector(t)) return !Error("Can't read frame translation");
    if (!ReadVector(r)) return !Error("Can't read frame rotation");
    if (!ReadDouble(scale) || !std::isfinite(scale)) return !Error("Can't read frame scaling");
    const double f = lengthScale_ / scaleFactor_;
    FbxVector4 T(t[0] * f, t[1] * f, t[2] * f, 0);
    if (!BaseInOffset())
        T = FbxVector4(T[0] + segment->baseTranslation[0], T[1] + segment->baseTranslation[1],
                       T[2] + segment->baseTranslation[2], 0);
    FbxAMatrix m =
        EulerToMatrix(FbxVector4(r[0] * angleScale_, r[1] * angleScale_, r[2] * angleScale_, 0), rotationOrder_);
    if (!BaseInPrerotation()) m = segment->baseRotation * m;
    // The file's per-frame scale factor does not reach the scaling keys.
    SetSegmentKeys(segment, time, T, m.GetR(), FbxVector4(1, 1, 1, 0));
    return true;
}

void FbxHtrFile::SetSegmentKeys(FbxHtrSegment* segment, FbxTime time, const FbxVector4& T, const FbxVector4& R,
                                const FbxVector4& S) {
    for (int c = 0; c < 3; c++) {
        FbxAnimCurve* curves[3] = {segment->translationCurves[c], segment->rotationCurves[c],
                                   segment->scalingCurves[c]};
        const double values[3] = {T[c], R[c], S[c]};
        for (int k = 0; k < 3; k++)
            if (curves[k]) curves[k]->KeySet(curves[k]->KeyAdd(time), time, FbxMotionFloat(values[k]));
    }
}

void FbxHtrSegment::BeginKeys(int count) {
    for (FbxAnimCurve** curves : {translationCurves, rotationCurves, scalingCurves})
        for (int c = 0; c < 3; c++)
            if (curves[c]) {
                curves[c]->ReserveKeys(curves[c]->KeyGetCount() + std::max(count, 0));
                curves[c]->KeyModifyBegin();
            }
}

void FbxHtrSegment::EndKeys() {
    for (FbxAnimCurve** curves : {translationCurves, rotationCurves, scalingCurves})
        for (int c = 0; c < 3; c++)
            if (curves[c]) curves[c]->KeyModifyEnd();
}

FbxHtrSegment* FbxHtrFile::FindSegmentByNode(const FbxNode* node) {
    for (auto& s : segments_)
        if (s->node == node) return s.get();
    return nullptr;
}

// After the frames: each end node sits along the X axis of its bone's
// orientation (the post-rotation of the bone), one axis length out.
bool FbxHtrFile::RebuildKeys(FbxNode* node) {
    if (node->GetChildCount() == 0) {
        FbxNode* bone = node->GetParent();
        if (!bone || !FindSegmentByNode(bone)) return FindSegmentByNode(node) != nullptr;
        FbxNodeLimitsEditor limits(bone);
        FbxAMatrix orientation;
        orientation.SetR(limits.GetRotationDefault());
        PlaceEndNode(node, orientation.GetRow(0) * limits.GetAxisLength());
        return true;
    }
    if (!FindSegmentByNode(node)) return false;
    for (int i = 0; i < node->GetChildCount(); i++)
        if (!RebuildKeys(node->GetChild(i))) return false;
    return true;
}

bool FbxHtrFile::ReadMotion() {
    FbxMotionOptions o{ioSettings_, kImport};
    if (frameCount_ < o.Int("MotionFrameCount", frameCount_)) o.SetInt("MotionFrameCount", frameCount_);
    const int n = std::max(0, o.Int("MotionFrameCount", frameCount_));
    const FbxTime start = o.Time("MotionStart");
    const FbxTime period = FbxMotionFramePeriod(frameRate_);
    for (size_t b = 0; b < segments_.size(); b++) {
        if (b > 0 && !NextLine()) return false;
        FbxHtrSegment* s = ReadFrameName();
        if (!s) return false;
        s->BeginKeys(n);
        for (int k = 0; k < n; k++)
            if (!NextLine() || !ReadFrameLine(s, FbxTime(start.Get() + period.Get() * k))) {
                s->EndKeys();
                return false;
            }
        s->EndKeys();
        for (int k = n; k < frameCount_; k++)
            if (!NextLine()) return false;
    }
    for (auto& s : segments_) {
        FbxMotionFilterCurves(s->translationCurves, s->node->LclTranslation, s->rotationCurves, s->node->LclRotation);
        for (FbxAnimCurve* const* curves : {s->translationCurves, s->rotationCurves, s->scalingCurves})
            FbxMotionChannelsTakeStoreValues(curves);
    }
    // The segment tree starts at the segment without a parent segment.
    for (auto& s : segments_)
        if (n > 0 && !FindSegment(s->parent)) return RebuildKeys(s->node);
    return true;
}

// ---------------------------------------------------------------------------
// Printing

void FbxHtrFile::WriteHeader(int segments, int frames, int rate) {
    Print(0, "[Header]\nFileType HTR\nDataType HTRS\nFileVersion 1\n");
    Print(0, "NumSegments %d\nNumFrames %d\nDataFrameRate %d\n", segments, frames, rate);
    Print(0, "EulerRotationOrder ZYX\nCalibrationUnits mm\nRotationUnits Degrees\nGlobalAxisofGravity Y\n");
    Print(0, "BoneLengthAxis Y\nScaleFactor 1.0\n");
}

void FbxHtrFile::WriteHierarchySection() { Print(0, "[SegmentNames&Hierarchy]\n"); }

void FbxHtrFile::WriteBasePositionSection() { Print(0, "[BasePosition]\n"); }

void FbxHtrFile::WriteHierarchyLine(const char* name, const char* parent) {
    Print(0, "%s\t%s\n", name, parent ? parent : "GLOBAL");
}

void FbxHtrFile::WriteBasePositionLine(const char* name, const FbxVector4& t, const FbxVector4& r, double length) {
    Print(0, "%s\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\n", name, t[0], t[1], t[2], r[0], r[1], r[2], length);
}

void FbxHtrFile::WriteSectionName(const char* name) { Print(0, "[%s]\n", name); }

void FbxHtrFile::WriteFrameLine(int frame, const FbxVector4& t, const FbxVector4& r) {
    Print(0, "%d\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t1.0\n", frame, t[0], t[1], t[2], r[0], r[1], r[2]);
}

void FbxHtrFile::WriteEndOfFile() { Print(0, "[EndOfFile]\n"); }

// ---------------------------------------------------------------------------
// Reader

bool FbxReaderHtr::GetReadOptions(bool) {
    if (!CheckOpen()) return false;
    Settings()->GetImportTimeInfo().Reset();
    FbxMotionReportTo(*file_, GetManager());
    FbxMotionOptions o{Settings(), kHtrImport};
    o.SetBool("MotionBaseTInOffset", true);
    o.SetBool("MotionBaseRInPrerotation", true);
    if (!file_->ReadOptions()) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", kCorrupt);
        return false;
    }
    return true;
}

FbxPose* FbxHtrFile::FindRestPose(FbxScene* scene, const char* name) {
    const std::string wanted = std::string(name ? name : "") + "_RESTPOSE";
    for (int i = 0; i < scene->GetPoseCount(); i++)
        if (wanted == scene->GetPose(i)->GetName()) return scene->GetPose(i);
    return nullptr;
}

bool FbxReaderHtr::Read(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, file_ != nullptr, GetStatus());
    if (!scene) return false;
    file_->SetIOSettings(Settings());
    FbxMotionReportTo(*file_, GetManager());
    if (!file_->ReadFile()) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", kCorrupt);
        return false;
    }
    FbxNode* parent = scene->GetRootNode();
    if (Settings()->GetBoolProp(kReference, true)) {
        FbxNode* reference = FbxNode::Create(scene, "HTR:reference");
        parent->AddChild(reference);
        parent = reference;
    }
    const std::string take = BaseName(fileName_);
    bool ok = file_->CreateScene(scene, parent, take.c_str());
    // No name may repeat below the node the segments went under (the scene's
    // root without a reference node): segment names and the "_End" nodes of
    // leaves may meet, and so may what the scene held.
    if (ok) ok = FbxMotionCheckDuplicates(*this, parent, fileName_);
    if (!ok || !file_->ReadMotion()) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", kCorrupt);
        return false;
    }
    FbxMotionOptions o{Settings(), kImport};
    const FbxTime start = o.Time("MotionStart");
    const int frames = o.Int("MotionFrameCount", 0);
    const FbxTime stop(start.Get() + FbxMotionFramePeriod(file_->GetFrameRate()).Get() * std::max(frames - 1, 0));
    FbxAnimStack* stack = scene->GetCurrentAnimationStack();
    stack->SetLocalTimeSpan(FbxTimeSpan(start, stop));
    stack->SetReferenceTimeSpan(FbxTimeSpan(start, stop));
    FbxMotionRecordTake(*scene, stack->GetName(), FbxTimeSpan(start, stop));
    file_->CreateRestPose(scene, parent->GetName());
    return true;
}

// The rest pose: each segment at its base position.
bool FbxHtrFile::CreateRestPose(FbxScene* scene, const char* name) {
    FbxPose* pose = FbxPose::Create(scene, (std::string(name ? name : "") + "_RESTPOSE").c_str());
    if (!pose) return false;
    pose->SetIsBindPose(false);
    for (auto& seg : segments_) {
        FbxAMatrix m;
        m.SetR(seg->baseRotation.GetR());
        m.SetT(seg->baseTranslation);
        if (pose->Add(seg->node, m, true, true) < 0) return false;
    }
    return true;
}

void FbxHtrFile::ClearSegments() { segments_.clear(); }

// ---------------------------------------------------------------------------
// Writer

void FbxWriterHtr::GetWriteOptions() {
    Settings()->GetExportTimeInfo().Reset();
    FbxMotionOptions{Settings(), kFbxMotionExport}.SetBool("MotionFromGlobalPosition", false);
}

namespace {
bool IsEndNode(FbxNode* node) {
    return node->GetChildCount() == 0 && std::string(node->GetName()).find("_End") != std::string::npos;
}

FbxWriterHtr::Base BaseOf(const FbxWriterHtr::Bases& bases, const FbxNode* node) {
    auto it = bases.find(node);
    if (it != bases.end()) return it->second;
    return {node->GetRotationOffset(FbxNode::eSourcePivot), node->GetPreRotation(FbxNode::eSourcePivot)};
}

FbxVector4 Scaled(const FbxVector4& v, double unit) { return FbxVector4(v[0] * unit, v[1] * unit, v[2] * unit, 0); }
}  // namespace

int FbxWriterHtr::CountSegments(FbxNode* node) {
    if (IsEndNode(node)) return 0;
    int count = 1;
    for (int i = 0; i < node->GetChildCount(); i++) count += CountSegments(node->GetChild(i));
    return count;
}

// The base positions of a rest pose: each node of the tree the pose holds
// a local matrix for takes its translation as the rotation offset and its
// rotation as the pre-rotation.
FbxWriterHtr::Bases FbxWriterHtr::ApplyRestPose(FbxNode* root, const FbxPose* pose) {
    Bases bases;
    if (!pose || !pose->IsRestPose()) return bases;
    std::vector<FbxNode*> stack{root};
    while (!stack.empty()) {
        FbxNode* node = stack.back();
        stack.pop_back();
        const int i = pose->Find(node);
        if (i >= 0 && pose->IsLocalMatrix(i)) {
            const FbxAMatrix& m = pose->GetMatrix(i);
            bases[node] = {m.GetT(), m.GetR()};
        }
        for (int c = 0; c < node->GetChildCount(); c++) stack.push_back(node->GetChild(c));
    }
    return bases;
}

void FbxWriterHtr::WriteHierarchy(FbxNode* node, FbxNode* parent) {
    if (IsEndNode(node)) return;
    file_->WriteHierarchyLine(node->GetName(), parent ? parent->GetName() : nullptr);
    for (int i = 0; i < node->GetChildCount(); i++) WriteHierarchy(node->GetChild(i), node);
}

void FbxWriterHtr::WriteBasePositions(FbxNode* node, const Bases& bases, double unit) {
    if (IsEndNode(node)) return;
    const Base base = BaseOf(bases, node);
    file_->WriteBasePositionLine(node->GetName(), Scaled(base.offset, unit), base.pre, 1.0);
    for (int i = 0; i < node->GetChildCount(); i++) WriteBasePositions(node->GetChild(i), bases, unit);
}

namespace {
void SetBase(FbxNode* node, FbxNode::EPivotSet from, FbxNode::EPivotSet to) {
    // Pre-order: resetting a set resets the subtree's sets too.
    const FbxVector4 offset = node->GetRotationOffset(from), pre = node->GetPreRotation(from);
    node->ResetPivotSet(to);
    node->SetRotationActive(true);
    node->SetPivotState(from, FbxNode::ePivotActive);
    node->SetPivotState(to, FbxNode::ePivotActive);
    node->SetRotationOffset(to, offset);
    node->SetPreRotation(to, pre);
    for (int i = 0; i < node->GetChildCount(); i++) SetBase(node->GetChild(i), from, to);
}

// The curves of a node's property channels in a layer (made when asked).
void ChannelCurves(FbxPropertyDouble3& property, FbxAnimLayer* layer, bool create, FbxAnimCurve* out[3]) {
    for (unsigned c = 0; c < 3; c++) {
        out[c] = nullptr;
        if (create) {
            out[c] = FbxMotionChannelCurve(property, layer, c);
        } else if (FbxAnimCurveNode* cn = property.GetCurveNode(layer)) {
            out[c] = cn->GetCurve(c);
        }
    }
}

FbxVector4 ChannelValues(FbxPropertyDouble3& property, FbxAnimLayer* layer, FbxTime time) {
    FbxAnimCurve* curves[3];
    ChannelCurves(property, layer, false, curves);
    const FbxDouble3 still = property.Get();
    FbxVector4 v(still[0], still[1], still[2], 0);
    for (int c = 0; c < 3; c++)
        if (curves[c] && curves[c]->KeyGetCount() > 0) v[c] = curves[c]->Evaluate(time);
    return v;
}
}  // namespace

void FbxWriterHtr::SaveDestinationPivots(FbxNode* node) {
    if (node) SetBase(node, FbxNode::eSourcePivot, FbxNode::eDestinationPivot);
}

void FbxWriterHtr::RestoreSourcePivots(FbxNode* node) {
    if (node) SetBase(node, FbxNode::eDestinationPivot, FbxNode::eSourcePivot);
}

FbxNode* FbxWriterHtr::CopyHierarchy(FbxNode* node) {
    FbxNode* twin = FbxNode::Create(node->GetScene(), node->GetName());
    for (int i = 0; i < node->GetChildCount(); i++) twin->AddChild(CopyHierarchy(node->GetChild(i)));
    return twin;
}

void FbxWriterHtr::PrepareCurves(FbxAnimLayer* layer, FbxNode* node, FbxNode* twin, int n) {
    if (IsEndNode(node)) return;
    for (FbxPropertyDouble3* p : {&twin->LclTranslation, &twin->LclRotation}) {
        FbxAnimCurve* curves[3];
        ChannelCurves(*p, layer, true, curves);
        for (FbxAnimCurve* c : curves)
            if (c) {
                c->ReserveKeys(n);
                c->BeginKeyChanges();
            }
    }
    for (int i = 0; i < node->GetChildCount(); i++) PrepareCurves(layer, node->GetChild(i), twin->GetChild(i), n);
}

void FbxWriterHtr::SampleFrame(FbxAnimLayer* layer, FbxNode* node, FbxNode* twin, const Bases& bases, FbxTime time,
                               int index, double unit) const {
    if (IsEndNode(node)) return;
    FbxVector4 translation, rotation;
    if (global_ && node == root_) {
        // The root's frame from its global transform: the translation
        // without the base's offset, the rotation without its pre-rotation.
        const Base base = BaseOf(bases, node);
        const FbxAMatrix g = scene_->GetAnimationEvaluator()->GetNodeGlobalTransform(node, time);
        const FbxVector4 t = g.GetT();
        translation = FbxVector4(t[0] - base.offset[0], t[1] - base.offset[1], t[2] - base.offset[2], 0);
        FbxAMatrix turn, pre;
        turn.SetQ(g.GetQ());
        pre.SetR(base.pre);
        rotation = (pre.Inverse() * turn).GetR();
    } else {
        translation = ChannelValues(node->LclTranslation, layer, time);
        rotation = ChannelValues(node->LclRotation, layer, time);
    }
    translation = Scaled(translation, unit);
    for (auto [p, v] : {std::pair{&twin->LclTranslation, translation}, {&twin->LclRotation, rotation}}) {
        FbxAnimCurve* curves[3];
        ChannelCurves(*p, layer, false, curves);
        // Key `index` of each curve: the frames come in time order.
        for (int c = 0; c < 3; c++)
            if (curves[c] && curves[c]->KeyGetCount() == index)
                curves[c]->KeySet(curves[c]->KeyAdd(time), time, FbxMotionFloat(v[c]));
    }
    for (int i = 0; i < node->GetChildCount(); i++)
        SampleFrame(layer, node->GetChild(i), twin->GetChild(i), bases, time, index, unit);
}

void FbxWriterHtr::FinishCurves(FbxAnimLayer* layer, FbxNode* node, FbxNode* twin) {
    if (IsEndNode(node)) return;
    for (FbxPropertyDouble3* p : {&twin->LclTranslation, &twin->LclRotation}) {
        FbxAnimCurve* curves[3];
        ChannelCurves(*p, layer, false, curves);
        for (FbxAnimCurve* c : curves)
            if (c) c->EndKeyChanges();
    }
    for (int i = 0; i < node->GetChildCount(); i++) FinishCurves(layer, node->GetChild(i), twin->GetChild(i));
}

void FbxWriterHtr::WriteFrames(FbxAnimLayer* layer, FbxNode* node, FbxNode* twin, int n) {
    if (IsEndNode(node)) return;
    file_->WriteSectionName(node->GetName());
    FbxAnimCurve *t[3], *r[3];
    ChannelCurves(twin->LclTranslation, layer, false, t);
    ChannelCurves(twin->LclRotation, layer, false, r);
    auto key = [](FbxAnimCurve* c, int i) { return c && i < c->KeyGetCount() ? (double)c->KeyGetValue(i) : 0.0; };
    for (int i = 0; i < n; i++)
        file_->WriteFrameLine(i + 1, FbxVector4(key(t[0], i), key(t[1], i), key(t[2], i)),
                              FbxVector4(key(r[0], i), key(r[1], i), key(r[2], i)));
    for (int i = 0; i < node->GetChildCount(); i++) WriteFrames(layer, node->GetChild(i), twin->GetChild(i), n);
}

bool FbxWriterHtr::Write(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, file_ != nullptr, GetStatus());
    if (!scene) return false;
    FbxNode* original = FbxMotionFindSkeletonRoot(scene->GetRootNode());
    if (!original) {
        GetStatus().SetCode(FbxStatus::eFailure, "Can not find root node");
        return false;
    }
    FbxString message = "Spaces are not allowed in HTR node names:";
    if (!CheckNodeNamesForWhitespace(original, message)) {
        GetStatus().SetCode(FbxStatus::eFailure, "%s", message.Buffer());
        return false;
    }
    FbxMotionOptions o{Settings(), kFbxMotionExport};
    const int n = std::max(0, o.Int("MotionFrameCount", 0));
    const FbxTime start = o.Time("MotionStart");
    const FbxTime period = Settings()->GetExportTimeInfo().GetFramePeriod();
    // The pivots are reduced on a copy of the scene, sampled at 30 frames a
    // second: the caller's scene stays as it was.
    FbxWriteSceneCopy copy(scene);
    FbxNode* root = FbxMotionCopiedNode(copy, original, GetStatus());
    if (!root) return false;
    scene_ = copy.GetScene();
    SaveDestinationPivots(root);
    root->ConvertPivotAnimationRecursive(nullptr, FbxNode::eDestinationPivot, 30.0, false);
    RestoreSourcePivots(root);
    root_ = root;
    global_ = o.Bool("MotionFromGlobalPosition", true);
    // A rest pose kept under the reference node's name gives the bases.
    FbxNode* reference = global_ && root->GetParent() ? root->GetParent() : scene_->GetRootNode();
    const Bases bases = ApplyRestPose(root, FbxHtrFile::FindRestPose(scene_, reference->GetName()));
    FbxAnimStack* stack = FbxMotionActiveStack(*scene_);
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    if (!layer) {
        stack = FbxAnimStack::Create(scene_, "HTR frames");
        layer = stack ? FbxAnimLayer::Create(stack, "Base Layer") : nullptr;
    }
    // The frames go into the curves of a scratch twin of the skeleton first.
    FbxNode* twin = CopyHierarchy(root);
    if (layer) {
        PrepareCurves(layer, root, twin, n);
        for (int i = 0; i < n; i++)
            SampleFrame(layer, root, twin, bases, FbxTime(start.Get() + period.Get() * i), i, 10.0);
        FinishCurves(layer, root, twin);
    }
    // The file's lengths are millimetres.
    const double unit = 10.0;
    file_->WriteHeader(CountSegments(root), n, FbxMotionInt(1.0 / period.GetSecondDouble()));
    file_->WriteHierarchySection();
    WriteHierarchy(root, nullptr);
    file_->WriteBasePositionSection();
    WriteBasePositions(root, bases, unit);
    if (layer) WriteFrames(layer, root, twin, n);
    file_->WriteEndOfFile();
    root_ = nullptr;
    scene_ = nullptr;
    return WriteSucceeded();
}

namespace {
void* HtrInfo(int request, int) {
    static const char* extensions[] = {"htr", nullptr};
    static const char* descriptions[] = {"Motion Analysis HTR (*.htr)", nullptr};
    return FbxMotionPluginInfo(request, extensions, descriptions);
}
FbxReader* CreateHtrReader(FbxManager& m, FbxImporter* importer, int, int id) {
    return FbxWithImporterSettings(new FbxReaderHtr(m, id), importer);
}
FbxWriter* CreateHtrWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterHtr(m, id); }
}  // namespace

void FbxRegisterHtrReader(FbxIOPluginRegistry& registry) {
    int first = -1, count = 0;
    if (registry.FindReaderByExtension("htr") < 0) registry.RegisterReader(CreateHtrReader, HtrInfo, first, count);
}

void FbxRegisterHtrWriter(FbxIOPluginRegistry& registry) {
    int first = -1, count = 0;
    if (registry.FindWriterByExtension("htr") < 0) registry.RegisterWriter(CreateHtrWriter, HtrInfo, first, count);
}

void FbxRegisterHtrPlugins(FbxIOPluginRegistry& registry) {
    FbxRegisterHtrReader(registry);
    FbxRegisterHtrWriter(registry);
}

}  // namespace fbxsdk
