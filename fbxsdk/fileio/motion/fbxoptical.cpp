#include "fbxsdk/fileio/motion/fbxoptical.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fbxsdk/fileio/common/fbxmotioncurves.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxwritescenecopy.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/motion/fbxmotionnametable.h"
#include "fbxsdk/fileio/motion/fbxbvh.h"
#include "fbxsdk/fileio/motion/fbxmotionmessages.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxnurbs.h"

namespace fbxsdk {

const char* const kFbxMotionImport = "Import|AdvOptGrp|FileFormat|Motion_Base|";
const char* const kFbxMotionExport = "Export|AdvOptGrp|FileFormat|Motion_Base|";

namespace {
const char* const kCorrupt = "File is corrupted (or invalid)";
constexpr int kMaxMarkers = 1 << 20;

bool SameWord(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Names made unique as a capture's markers need them: trimmed, and numbered
// where they repeat (the rule is the name table's); the user learns which
// names changed.
void MakeNamesUnique(std::vector<std::string>& names, FbxManager& manager) {
    MotionNameTable table(8, 64);
    std::vector<std::pair<std::string, std::string>> renamed;
    for (size_t i = 0; i < names.size(); i++) {
        const char* name = table.AddUniqueName(names[i].c_str(), i + 1);
        if (name && names[i] != name) renamed.push_back({names[i], name});
        names[i] = name ? name : "";
    }
    FbxMotionReportRenamed(manager, renamed);
}

// The stack a take is read into: the scene's stack of that name, made with
// its layer when there is none.
FbxAnimStack* TakeStack(FbxScene* scene, const std::string& take) {
    auto find = [&]() -> FbxAnimStack* {
        for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++)
            if (take == scene->GetSrcObject<FbxAnimStack>(i)->GetName()) return scene->GetSrcObject<FbxAnimStack>(i);
        return nullptr;
    };
    FbxAnimStack* stack = find();
    if (!stack && scene->CreateAnimStack(take.c_str())) stack = find();
    return stack;
}
}  // namespace

double FbxMotionOptions::Double(const char* name, double def) const {
    if (!settings->Has(Path(name).c_str())) return def;
    return std::atof(settings->GetStringProp(Path(name).c_str(), "0").c_str());
}

FbxTime FbxMotionOptions::Time(const char* name) const { return settings->GetTimeProp(Path(name).c_str(), FbxTime(0)); }

void FbxMotionOptions::SetDouble(const char* name, double v) const {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    settings->SetStringProp(Path(name).c_str(), text);
}

void FbxMotionOptions::SetTime(const char* name, FbxTime t) const { settings->SetTimeProp(Path(name).c_str(), t); }

FbxTime FbxMotionFramePeriod(double rate) {
    if (!(rate > 0)) return FbxTime(141120000);
    return FbxTime((int64_t)std::llround(141120000.0 / rate));
}

FbxTime FbxIOTimeInfo::GetFramePeriod() const {
    if (mode_ != FbxTime::eDefaultMode && mode_ != FbxTime::eCustom)
        return FbxMotionFramePeriod(FbxTime::GetFrameRate(mode_));
    const FbxMotionOptions o{owner_, export_ ? kFbxMotionExport : kFbxMotionImport};
    return FbxMotionFramePeriod(o.Double("MotionFrameRate", 0.0));
}

void FbxIOTimeInfo::Reset() {
    mode_ = FbxTime::GetGlobalTimeMode();
    FbxMotionOptions{owner_, export_ ? kFbxMotionExport : kFbxMotionImport}.SetDouble("MotionFrameRate",
                                                                                      FbxTime::GetFrameRate(mode_));
}

void FbxIOTimeInfo::SetTimeMode(FbxTime::EMode mode, double rate) {
    if (mode != FbxTime::eDefaultMode) {
        if (mode != FbxTime::eCustom) rate = FbxTime::GetFrameRate(mode);
    } else if (rate != 0.0) {
        mode = FbxTime::eCustom;
        for (int m = FbxTime::eDefaultMode + 1; m < FbxTime::eModesCount; m++)
            if (m != FbxTime::eCustom && std::fabs(FbxTime::GetFrameRate((FbxTime::EMode)m) - rate) < 0.001) {
                mode = (FbxTime::EMode)m;
                break;
            }
    } else {
        mode = FbxTime::GetGlobalTimeMode();
        rate = FbxTime::GetFrameRate(mode);
    }
    mode_ = mode;
    FbxMotionOptions{owner_, export_ ? kFbxMotionExport : kFbxMotionImport}.SetDouble("MotionFrameRate", rate);
}

FbxAnimStack* FbxMotionActiveStack(FbxScene& scene) {
    const std::string active = FbxActiveTakeName(scene);
    for (int i = 0; i < scene.GetSrcObjectCount<FbxAnimStack>(); i++)
        if (active == scene.GetSrcObject<FbxAnimStack>(i)->GetName()) return scene.GetSrcObject<FbxAnimStack>(i);
    return scene.GetSrcObject<FbxAnimStack>(0);
}

int FbxMotionFrameOf(FbxTime time, double rate) {
    double d = time.GetSecondDouble() * rate;
    double f = std::floor(d);
    return FbxMotionInt(f) + (d - f >= 0.5 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Import

bool FbxOpticalReader::FileOpen(const char* path) {
    if (file_) FileClose();
    file_.reset(path ? CreateFile(path) : nullptr);
    if (!file_) {
        GetStatus().SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    fileName_ = path;
    return true;
}

bool FbxOpticalReader::FileClose() {
    if (!file_) {
        GetStatus().SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    file_.reset();
    fileName_.clear();
    return true;
}

bool FbxOpticalReader::Corrupt() {
    GetStatus().SetCode(FbxStatus::eFailure, "%s", kCorrupt);
    return false;
}

bool FbxOpticalReader::GetReadOptions(bool) {
    if (!file_) {
        GetStatus().SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    int markers = 0, frames = 0;
    FbxTime start;
    double rate = 0, scale = 1;
    if (!file_->ReadHeader(markers, start, frames, rate, scale)) return Corrupt();
    FbxMotionOptions o{GetIOSettings(), kFbxMotionImport};
    o.SetTime("MotionStart", start);
    o.SetInt("MotionFrameCount", frames);
    o.SetDouble("MotionFrameRate", rate);
    SetDefaultOptions();
    return true;
}

void FbxOpticalReader::HoldOccludedPositions(FbxOpticalFrame& frame, const FbxOpticalFrame& previous) {
    for (size_t j = 0; j < frame.size() && j < previous.size(); j++)
        if (frame[j][3] == 1.0) frame[j] = FbxVector4(previous[j][0], previous[j][1], previous[j][2], 1.0);
}

std::vector<FbxNode*> FbxOpticalReader::CreateMarkerNodes(FbxScene* scene, const std::vector<std::string>& names) {
    std::vector<FbxNode*> nodes;
    for (const std::string& name : names) {
        FbxNode* node = FbxNode::Create(scene, name.c_str());
        FbxMarker* marker = FbxMarker::Create(scene, "");
        marker->SetType(FbxMarker::eOptical);
        node->SetNodeAttribute(marker);
        nodes.push_back(node);
    }
    return nodes;
}

FbxNode* FbxOpticalReader::CreateReferenceNode(FbxScene* scene, const std::vector<FbxNode*>& nodes) {
    FbxMotionOptions o{GetIOSettings(), kFbxMotionImport};
    const std::string reference_name =
        formatName_ + (o.Bool("MotionAsOpticalSegments", true) ? ":optical" : ":reference");
    FbxNode* reference = FbxNode::Create(scene, reference_name.c_str());
    reference->SetNodeAttribute(FbxOpticalReference::Create(scene, ""));
    for (FbxNode* node : nodes) reference->AddChild(node);
    // Names that still repeat refuse the file, and nothing of it stays.
    if (!FbxMotionCheckDuplicates(*this, reference, fileName_)) {
        FbxMotionDestroyTree(reference);
        return nullptr;
    }
    scene->GetRootNode()->AddChild(reference);
    return reference;
}

void FbxOpticalReader::CreateMarkerCurves(FbxScene* scene, const std::vector<FbxNode*>& nodes, const std::string& take,
                                          const std::vector<FbxOpticalFrame>& frames, double scale, FbxTime start,
                                          FbxTime period, int n) {
    FbxAnimStack* stack = TakeStack(scene, take);
    if (!stack) return;
    FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(0);
    if (!layer) {
        layer = FbxAnimLayer::Create(scene, "Layer0");
        stack->Add(layer);
    }
    for (size_t j = 0; j < nodes.size(); j++) {
        FbxNode* node = nodes[j];
        FbxAnimCurve* curves[3];
        for (unsigned c = 0; c < 3; c++) {
            curves[c] = FbxMotionChannelCurve(node->LclTranslation, layer, c);
            curves[c]->ReserveKeys(n);
            curves[c]->KeyModifyBegin();
        }
        FbxAnimCurve* occluded = nullptr;
        if (FbxMarker* marker = node->GetMarker()) {
            FbxProperty occlusion = marker->GetOcclusionProperty();
            if (occlusion.IsValid()) occluded = FbxMotionChannelCurve(occlusion, layer, 0);
        }
        if (occluded) {
            occluded->ReserveKeys(n);
            occluded->KeyModifyBegin();
        }
        FbxTime t = start;
        for (int i = 0; i < n && i < (int)frames.size(); i++) {
            const FbxOpticalFrame& f = frames[(size_t)i];
            const FbxVector4 s = j < f.size() ? f[j] : FbxVector4(0, 0, 0, 1.0);
            for (unsigned c = 0; c < 3; c++) {
                int k = curves[c]->KeyAdd(t);
                curves[c]->KeySet(k, t, FbxMotionFloat(scale * s[(int)c]));
            }
            if (occluded) {
                int k = occluded->KeyAdd(t);
                occluded->KeySet(k, t, (float)s[3], FbxAnimCurveDef::eInterpolationConstant);
            }
            t = FbxTime(t.Get() + period.Get());
        }
        for (FbxAnimCurve* c : curves) c->KeyModifyEnd();
        if (occluded) occluded->KeyModifyEnd();
    }
}

bool FbxOpticalReader::Read(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, file_ != nullptr, GetStatus());
    if (!scene) return false;
    int markers = 0, file_frames = 0;
    FbxTime header_start;
    double rate = 0, scale = 1;
    if (!file_->ReadHeader(markers, header_start, file_frames, rate, scale)) return Corrupt();
    if (markers == 0) return true;
    FbxMotionOptions o{GetIOSettings(), kFbxMotionImport};
    if (o.Int("MotionFrameCount", 0) > file_frames) o.SetInt("MotionFrameCount", file_frames);
    const int n = std::max(0, o.Int("MotionFrameCount", 0));
    const FbxTime start = o.Time("MotionStart");
    const FbxIOTimeInfo& time_info = GetIOSettings()->GetImportTimeInfo();
    const FbxTime period = time_info.GetFramePeriod();
    const FbxTime stop = n > 0 ? FbxTime(start.Get() + period.Get() * (n - 1)) : start;

    // A header claiming more markers than any capture holds is refused
    // before anything is allocated for them.
    if (markers < 0 || markers > kMaxMarkers) return Corrupt();
    std::vector<std::string> names((size_t)markers);
    if (!file_->ReadMarkerNames(names, o.Bool("MotionActorPrefix", true))) return Corrupt();
    if (o.Bool("MotionRenameDuplicateNames", true)) MakeNamesUnique(names, GetManager());
    // Frames are added as they are read: the header's count is not trusted
    // with an allocation.
    std::vector<FbxOpticalFrame> frames;
    size_t extra = 0;
    const bool hold = o.Bool("MotionSetOccludedToLastValidPos", true);
    for (int i = 0; i < n; i++) {
        FbxTime t;
        int counter = 0;
        frames.emplace_back();
        if (!file_->ReadFrame(frames[(size_t)i], markers, t, counter, period,
                              o.Bool("MotionExactZeroAsOccluded", true)))
            return Corrupt();
        if (frames[(size_t)i].size() > (size_t)markers)
            extra = std::max(extra, frames[(size_t)i].size() - (size_t)markers);
        if (i > 0 && hold) HoldOccludedPositions(frames[(size_t)i], frames[(size_t)i - 1]);
    }
    if (!file_->ReadEnd()) return Corrupt();

    // Marker nodes, then the extra columns as unnamed markers.
    for (size_t k = 1; k <= extra; k++) names.push_back("*Unnamed_" + std::to_string(names.size() + 1));
    const std::vector<FbxNode*> nodes = CreateMarkerNodes(scene, names);
    if (!CreateReferenceNode(scene, nodes)) return Corrupt();
    // The take is named after the file; its stack may be there already.
    const std::string take = BaseName(fileName_);
    CreateMarkerCurves(scene, nodes, take, frames, scale, start, period, n);
    // The take's span is the frames read.
    FbxTakeInfo info;
    info.mName = take.c_str();
    info.mImportName = take.c_str();
    info.mLocalTimeSpan = FbxTimeSpan(start, stop);
    info.mReferenceTimeSpan = FbxTimeSpan(start, stop);
    scene->SetTakeInfo(info);
    if (FbxAnimStack* stack = TakeStack(scene, take)) scene->SetCurrentAnimationStack(stack);
    FbxProperty active = scene->FindProperty("ActiveAnimStackName");
    if (active.IsValid()) active.Set(FbxString(take.c_str()));
    if (time_info.GetTimeMode() != FbxTime::eDefaultMode)
        scene->GetGlobalSettings().SetTimeMode(time_info.GetTimeMode());
    return true;
}

// ---------------------------------------------------------------------------
// Export

bool FbxOpticalWriter::FileCreate(const char* path) {
    file_.reset(path ? CreateFile(StageOutput(path).c_str()) : nullptr);
    if (!file_) {
        DiscardOutputs();
        GetStatus().SetCode(FbxStatus::eFailure, "Cannot open file \"%s\" for writing", path ? path : "");
        return false;
    }
    return true;
}

bool FbxOpticalWriter::FileClose() {
    if (!file_) {
        GetStatus().SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    const bool closed = file_->Close();
    file_.reset();
    if (!closed) {
        DiscardOutputs();
        GetStatus().SetCode(FbxStatus::eFailure, "out of disk space");
        return false;
    }
    return CommitOutputs();
}

namespace {

// The nodes a file gets, depth first, each before its children: the
// selected ones, the root among them, but no optical reference.
std::vector<FbxNode*> CollectMarkers(FbxNode* root) {
    std::vector<FbxNode*> out, stack{root};
    while (!stack.empty()) {
        FbxNode* node = stack.back();
        stack.pop_back();
        if (node->GetObjectFlags(FbxObject::eSelected) && !node->GetOpticalReference()) out.push_back(node);
        for (int i = node->GetChildCount(); i-- > 0;) stack.push_back(node->GetChild(i));
    }
    return out;
}

}  // namespace

std::vector<std::string> FbxOpticalWriter::CollectNames(const std::vector<FbxNode*>& markers) {
    std::vector<std::string> names;
    for (FbxNode* m : markers) {
        std::string name = m->GetName();
        size_t colon = name.find_last_of(':');
        names.push_back(colon == std::string::npos ? name : name.substr(colon + 1));
    }
    return names;
}

void FbxOpticalWriter::SamplePositions(FbxScene& scene, const std::vector<FbxNode*>& markers,
                                       std::vector<FbxVector4>& positions, FbxTime t, bool gaps, FbxAnimStack* stack) {
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    FbxAnimEvaluator* evaluator = scene.GetAnimationEvaluator();
    for (size_t m = 0; m < markers.size() && m < positions.size(); m++) {
        FbxVector4 p = evaluator->GetNodeGlobalTransform(markers[m], t).GetT();
        // Occluded where the marker's occlusion curve is above one half;
        // nodes without one are always visible.
        double w = 0.0;
        if (FbxMarker* marker = markers[m]->GetMarker(); marker && !gaps && layer) {
            FbxProperty occlusion = marker->GetOcclusionProperty();
            if (occlusion.IsValid())
                if (FbxAnimCurveNode* cn = occlusion.GetCurveNode(layer))
                    if (FbxAnimCurve* c = cn->GetCurve(0)) w = c->Evaluate(t) > 0.5 ? 1.0 : 0.0;
        }
        positions[m] = FbxVector4(p[0], p[1], p[2], w);
    }
}

bool FbxOpticalWriter::Write(FbxDocument* document) {
    FbxScene* scene = FbxMotionSceneOf(document, true, GetStatus());
    if (!scene) return false;
    if (!PreprocessScene(*scene)) return false;
    if (!file_) {
        GetStatus().SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    // The pivots are baked into a copy of the scene: the caller's scene
    // stays as it was.
    FbxWriteSceneCopy copy(scene);
    FbxScene* work = copy.GetScene();
    if (!work) {
        GetStatus().SetCode(FbxStatus::eFailure, "Document not supported");
        return false;
    }
    FbxMotionOptions o{Settings(), kFbxMotionExport};
    FbxNode* root = work->GetRootNode();
    if (o.Bool("MotionFromGlobalPosition", true))
        if (FbxNode* found = FindRootNode(*work)) root = found;
    const int n = o.Int("MotionFrameCount", 0);
    FbxTime t = o.Time("MotionStart");
    const double rate = o.Double("MotionFrameRate", FbxTime::GetFrameRate(FbxTime::GetGlobalTimeMode()));
    const FbxTime period = Settings()->GetExportTimeInfo().GetFramePeriod();
    const bool gaps = o.Bool("MotionGapsAsValidData", false);
    const double scale = o.Bool("MotionC3DRealFormat", false) ? -1.0 : 1.0;
    // Pivots, offsets and pre- and post-rotations go into the animation, as
    // for the other motion writers, sampled at 30 frames a second; the
    // global positions stay. The pivots are converted where they are: moving
    // rotation pivots to the node centres first would move nodes whose
    // rotation is animated.
    root->BakePivotsIntoAnimation(30.0, false, false, true);
    const std::vector<FbxNode*> markers = CollectMarkers(root);
    FbxAnimStack* stack = FbxMotionActiveStack(*work);
    file_->WriteHeader((int)markers.size(), t, n, rate, scale);
    file_->WriteMarkerNames(CollectNames(markers));
    std::vector<FbxVector4> positions(markers.size());
    for (int i = 1; i <= n; i++) {
        SamplePositions(*work, markers, positions, t, gaps, stack);
        file_->WriteFrame(positions.data(), (int)positions.size(), t, i);
        t = FbxTime(t.Get() + period.Get());
    }
    file_->WriteEnd();
    PostprocessScene(*scene);
    return true;
}

// ---------------------------------------------------------------------------
// AOA and MCD

bool FbxAoaFile::ReadHeader(int& markers, FbxTime& start, int& frames, double& rate, double& scale) {
    if (!Rewind()) return false;
    std::string word;
    while (!(ReadWord(word) && SameWord(word, "frames")))
        if (!NextLine()) return false;
    auto expect = [&](const char* w) { return ReadWord(word) && SameWord(word, w); };
    if (!expect("=") || !ReadInt(frames) || frames < 0) return false;
    if (!expect("markers") || !expect("=") || !ReadInt(markers) || markers < 0) return false;
    if (!expect("Hz") || !expect("=") || !ReadDouble(rate) || !(rate > 0)) return false;
    start = FbxTime(0);
    scale = 1.0;
    return true;
}

bool FbxAoaFile::ReadMarkerNames(std::vector<std::string>& names, bool) {
    for (size_t i = 0; i < names.size(); i++) names[i] = "Marker" + std::to_string(i + 1);
    return true;
}

bool FbxAoaFile::ReadFrame(FbxOpticalFrame& frame, int markers, FbxTime& time, int& counter, FbxTime period,
                           bool exact_zero) {
    frame.assign((size_t)markers, FbxVector4(0, 0, 0, 0));
    for (FbxVector4& s : frame) {
        double x, y, z;
        if (!NextLine() || !ReadDouble(x) || !ReadDouble(y) || !ReadDouble(z)) return false;
        s = FbxVector4(x, y, z, exact_zero && x == 0 && y == 0 && z == 0 ? 1.0 : 0.0);
    }
    counter++;
    time = FbxTime(time.Get() + period.Get());
    return true;
}

void FbxAoaFile::WriteHeader(int markers, FbxTime, int frames, double rate, double) {
    Print(0, "frames = %d markers = %d Hz = %g\n", frames, markers, rate);
}

void FbxAoaFile::WriteFrame(const FbxVector4* samples, int count, FbxTime, int) {
    for (int i = 0; i < count; i++) Print(0, "%g %g %g\n", samples[i][0], samples[i][1], samples[i][2]);
}

// ---------------------------------------------------------------------------
// TRC

bool FbxTrcFile::NextWord(std::string& word) {
    while (!ReadWord(word, 1 << 20))
        if (!NextLine()) return false;
    return true;
}

bool FbxTrcFile::ReadHeader(int& markers, FbxTime& start, int& frames, double& rate, double& scale) {
    if (!Rewind()) return false;
    std::string w;
    auto expect = [&](const char* text) { return ReadWord(w, 1 << 20) && SameWord(w, text); };
    int version = 0;
    if (!expect("PathFileType") || !ReadInt(version) || (version != 3 && version != 4)) return false;
    if (!expect("(X/Y/Z)")) return false;
    ReadWord(w, 1 << 20);
    if (!NextLine()) return false;
    for (const char* h : {"DataRate", "CameraRate", "NumFrames", "NumMarkers", "Units"})
        if (!expect(h)) return false;
    if (version == 4)
        for (const char* h : {"OrigDataRate", "OrigDataStartFrame", "OrigNumFrames"})
            if (!expect(h)) return false;
    if (!NextLine()) return false;
    double camera = 0;
    if (!ReadDouble(rate) || !(rate > 0) || !ReadDouble(camera)) return false;
    if (!ReadInt(frames) || frames < 0 || !ReadInt(markers) || markers < 0) return false;
    if (!ReadWord(w)) return false;
    if (SameWord(w, "m"))
        scale = 100;
    else if (SameWord(w, "cm"))
        scale = 1;
    else if (SameWord(w, "mm"))
        scale = 0.1;
    else
        return false;
    if (version == 4) {
        double orig_rate = 0;
        int first = 0, orig_frames = 0;
        if (!ReadDouble(orig_rate) || !ReadInt(first) || !ReadInt(orig_frames)) return false;
        start.SetSecondDouble((first - 1) / rate);
    }
    return true;
}

bool FbxTrcFile::ReadMarkerNames(std::vector<std::string>& names, bool) {
    std::string w;
    if (!NextLine() || !ReadWord(w, 1 << 20) || !SameWord(w, "Frame#") || !ReadWord(w, 1 << 20) || !SameWord(w, "Time"))
        return false;
    for (size_t i = 0; i < names.size(); i++) {
        if (!NextWord(w)) return false;
        for (char& c : w)
            if (c == ' ') c = '_';
        names[i] = w.find("Unnamed") != std::string::npos ? "*Unnamed_" + std::to_string(i + 1) : w;
    }
    if (!NextLine()) return false;
    for (size_t j = 0; j < 3 * names.size(); j++) {
        if (!NextWord(w)) return false;
        const char axis = "XYZ"[j % 3];
        if (std::toupper((unsigned char)w[0]) != axis) return false;
    }
    return true;
}

bool FbxTrcFile::ReadFrame(FbxOpticalFrame& frame, int, FbxTime& time, int& counter, FbxTime, bool) {
    frame.clear();
    if (!NextLine()) return false;
    const std::string saved = GetWhiteSpace();
    SetWhiteSpace("");
    auto space = [&]() {
        char c;
        return ReadChar(c) && std::isspace((unsigned char)c);
    };
    int number = 0;
    double seconds = 0;
    if (!ReadInt(number) || !space() || !ReadDouble(seconds) || !space()) {
        SetWhiteSpace(saved.c_str());
        return false;
    }
    // A coordinate field: empty (a separator next) marks a gap.
    auto field = [&](FbxVector4& sample, int c) {
        char next;
        if (PeekChar(next) && std::isspace((unsigned char)next)) {
            sample[3] = 1.0;
            return true;
        }
        return ReadDouble(sample[c]);
    };
    for (;;) {
        FbxVector4 sample(0, 0, 0, 0);
        if (field(sample, 0) && space() && field(sample, 1) && space() && field(sample, 2)) frame.push_back(sample);
        char next;
        if (!PeekChar(next) || !std::isspace((unsigned char)next)) break;
        ReadChar(next);
    }
    SetWhiteSpace(saved.c_str());
    counter = number;
    time.SetSecondDouble(seconds);
    return true;
}

void FbxTrcFile::WriteHeader(int markers, FbxTime start, int frames, double rate, double) {
    double d = start.GetSecondDouble() * rate + 1;
    double f = std::floor(d);
    const int first = FbxMotionInt(f) + (d - f >= 0.5 ? 1 : 0);
    Print(0, "PathFileType\t4\t(X/Y/Z)\tKaydara\t\n");
    Print(0, "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\t\n");
    Print(0, "%.2f\t%.2f\t%d\t%d\tmm\t%.2f\t%d\t%d\t\n", rate, rate, frames, markers, rate, first, frames);
}

void FbxTrcFile::WriteMarkerNames(const std::vector<std::string>& names) {
    Print(0, "Frame#\tTime\t");
    for (const std::string& n : names) Print(0, "%s\t\t\t", n.c_str());
    Print(0, "\n\t\t");
    for (size_t i = 1; i <= names.size(); i++) Print(0, "X%d\tY%d\tZ%d\t", (int)i, (int)i, (int)i);
    Print(0, "\n\n");
}

void FbxTrcFile::WriteFrame(const FbxVector4* samples, int count, FbxTime time, int frame) {
    Print(0, "%d\t%.3f", frame, time.GetSecondDouble());
    for (int i = 0; i < count; i++)
        if (samples[i][3] <= 0.5)
            Print(0, "\t%.5f\t%.5f\t%.5f", samples[i][0] * 10, samples[i][1] * 10, samples[i][2] * 10);
        else
            Print(0, "\t\t\t");
    Print(0, " \n");
}

// ---------------------------------------------------------------------------
// Plug-ins

namespace {
template <typename File> FbxOpticalFile* OpenFile(const char* path, const char* mode) {
    auto file = std::make_unique<File>();
    if (!file->Open(path, mode)) return nullptr;
    return file.release();
}
}  // namespace

FbxOpticalFile* FbxReaderAoa::CreateFile(const char* path) { return OpenFile<FbxAoaFile>(path, "r"); }
FbxOpticalFile* FbxWriterAoa::CreateFile(const char* path) { return OpenFile<FbxAoaFile>(path, "w"); }
FbxOpticalFile* FbxReaderTrc::CreateFile(const char* path) { return OpenFile<FbxTrcFile>(path, "r"); }
FbxOpticalFile* FbxWriterTrc::CreateFile(const char* path) { return OpenFile<FbxTrcFile>(path, "w"); }

void FbxReaderAoa::SetDefaultOptions() {
    FbxMotionOptions o{GetIOSettings(), kFbxMotionImport};
    o.SetBool("MotionAsOpticalSegments", true);
    o.SetBool("MotionExactZeroAsOccluded", true);
    o.SetBool("MotionSetOccludedToLastValidPos", true);
}

void FbxReaderTrc::SetDefaultOptions() {
    FbxMotionOptions o{GetIOSettings(), kFbxMotionImport};
    o.SetBool("MotionAsOpticalSegments", true);
    o.SetBool("MotionSetOccludedToLastValidPos", true);
}

void FbxWriterTrc::SetDefaultOptions() {
    FbxMotionOptions o{Settings(), kFbxMotionExport};
    o.SetBool("MotionGapsAsValidData", false);
    o.SetBool("MotionFromGlobalPosition", false);
}

namespace {
template <int Kind> void* OpticalInfo(int request, int) {
    static const char* extensions[][2] = {{"aoa", nullptr}, {"mcd", nullptr}, {"trc", nullptr}};
    static const char* descriptions[][2] = {{"Adaptive Optics AOA (*.aoa)", nullptr},
                                            {"Superfluo MCD (*.mcd)", nullptr},
                                            {"Motion Analysis TRC (*.trc)", nullptr}};
    return FbxMotionPluginInfo(request, extensions[Kind], descriptions[Kind]);
}
FbxReader* CreateAoaReader(FbxManager& m, FbxImporter* importer, int, int id) {
    return FbxWithImporterSettings(new FbxReaderAoa(m, id, false), importer);
}
FbxReader* CreateMcdReader(FbxManager& m, FbxImporter* importer, int, int id) {
    return FbxWithImporterSettings(new FbxReaderAoa(m, id, true), importer);
}
FbxReader* CreateTrcReader(FbxManager& m, FbxImporter* importer, int, int id) {
    return FbxWithImporterSettings(new FbxReaderTrc(m, id), importer);
}
FbxWriter* CreateAoaWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterAoa(m, id, false); }
FbxWriter* CreateMcdWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterAoa(m, id, true); }
FbxWriter* CreateTrcWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterTrc(m, id); }
}  // namespace

void FbxRegisterOpticalReader(FbxIOPluginRegistry& registry, const char* extension) {
    int first = -1, count = 0;
    if (registry.FindReaderByExtension(extension) >= 0) return;
    if (!std::strcmp(extension, "aoa")) registry.RegisterReader(CreateAoaReader, OpticalInfo<0>, first, count);
    if (!std::strcmp(extension, "mcd")) registry.RegisterReader(CreateMcdReader, OpticalInfo<1>, first, count);
    if (!std::strcmp(extension, "trc")) registry.RegisterReader(CreateTrcReader, OpticalInfo<2>, first, count);
}

void FbxRegisterOpticalWriter(FbxIOPluginRegistry& registry, const char* extension) {
    int first = -1, count = 0;
    if (registry.FindWriterByExtension(extension) >= 0) return;
    if (!std::strcmp(extension, "aoa")) registry.RegisterWriter(CreateAoaWriter, OpticalInfo<0>, first, count);
    if (!std::strcmp(extension, "mcd")) registry.RegisterWriter(CreateMcdWriter, OpticalInfo<1>, first, count);
    if (!std::strcmp(extension, "trc")) registry.RegisterWriter(CreateTrcWriter, OpticalInfo<2>, first, count);
}

void FbxRegisterOpticalPlugins(FbxIOPluginRegistry& registry) {
    for (const char* extension : {"aoa", "mcd", "trc"}) FbxRegisterOpticalReader(registry, extension);
    for (const char* extension : {"aoa", "mcd", "trc"}) FbxRegisterOpticalWriter(registry, extension);
}

}  // namespace fbxsdk
