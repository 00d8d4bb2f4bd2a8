#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbxioblock.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/animation/fbxtimecode.h"

namespace fbxsdk {

namespace {

// The mode whose rate the text names; the current mode when none does.
FbxTime::EMode ModeOfRate(const char* text, FbxTime::EMode current) {
    char* end = nullptr;
    const double rate = std::strtod(text, &end);
    if (end == text || !std::isfinite(rate) || rate <= 0.0) return current;
    for (int m = FbxTime::eFrames120; m < FbxTime::eModesCount; m++) {
        if (m == FbxTime::eCustom) continue;
        if (std::fabs(FbxTime::GetFrameRate((FbxTime::EMode)m) - rate) < 1e-3) return (FbxTime::EMode)m;
    }
    return current;
}

int64_t ReadTicks(FbxIO& io, const char* name, int64_t def) {
    if (!io.FieldReadBegin(name)) return def;
    const int64_t v = io.FieldReadGetCount() > 0 ? io.FieldReadLL() : def;
    io.FieldReadEnd();
    return v;
}

}  // namespace

// Mode and protocol are written resolved ("Default" as the rate it stands
// for): a value the settings already resolve to is left as stored, so that
// the settings object of an FBX 6 file keeps its "Default".
void FbxReadTimeSettings(FbxIO& io, FbxGlobalSettings& g, bool timeline) {
    const std::string rate = io.FieldReadC("FrameRate", "0.0");
    if (rate == "0.0" && io.FieldReadBegin("TimeMode")) {
        // Older files name the mode by its number of their own; without it
        // the mode stays as it is.
        const int old_mode = io.FieldReadGetCount() > 0 ? io.FieldReadI() : 0;
        io.FieldReadEnd();
        const FbxTime::EMode mode = FbxTime::ConvertOldTimeMode(old_mode);
        if (mode != g.GetTimeMode()) g.SetTimeMode(mode);
    } else if (rate != "0.0") {
        // A mode's name first; other texts are rates, of a mode when one
        // has it (so that "25.0" reads as PAL), else of a custom mode.
        FbxTime::EMode mode = FbxTime::ConvertFrameRateToTimeMode(rate.c_str());
        const bool named = mode != FbxTime::eCustom || rate == FbxGetTimeModeName(FbxTime::eCustom);
        if (!named) mode = ModeOfRate(rate.c_str(), FbxTime::eCustom);
        const double custom = named ? 0.0 : std::strtod(rate.c_str(), nullptr);
        if (named || mode != FbxTime::eCustom) {
            if (mode != g.GetTimeMode()) g.SetTimeMode(mode);
        } else if (custom > 0.0 && g.GetCustomFrameRate() != custom) {
            g.SetTimeMode(FbxTime::eCustom);
            g.SetCustomFrameRate(custom);
        }
    }
    const int protocol = io.FieldReadI("TimeFormat", g.GetTimeProtocol());
    if (protocol >= FbxTime::eSMPTE && protocol <= FbxTime::eDefaultProtocol && protocol != g.GetTimeProtocol())
        g.SetTimeProtocol((FbxTime::EProtocol)protocol);
    const int snap = io.FieldReadI("SnapOnFrames", g.SnapOnFrameMode.Get());
    if (snap >= FbxGlobalSettings::eNoSnap && snap <= FbxGlobalSettings::eSnapAndPlayOnFrame)
        g.SetSnapOnFrameMode((FbxGlobalSettings::ESnapOnFrameMode)snap);
    if (timeline) {
        FbxTimeSpan span;
        g.GetTimelineDefaultTimeSpan(span);
        const int64_t start = ReadTicks(io, "TimeLineStartTime", FbxTimeToLegacyTicks(span.GetStart().Get()));
        const int64_t stop = ReadTicks(io, "TimeLineStopTime", FbxTimeToLegacyTicks(span.GetStop().Get()));
        g.SetTimelineDefaultTimeSpan(
            FbxTimeSpan(FbxTime(FbxTimeFromLegacyTicks(start)), FbxTime(FbxTimeFromLegacyTicks(stop))));
    }
    const int count = io.FieldGetInstanceCount("TimeMarker");
    g.ClearTimeMarker();
    for (int i = 0; i < count && io.FieldReadBegin("TimeMarker"); i++) {
        std::string name = io.FieldReadGetCount() > 0 ? io.FieldReadC() : "";
        const size_t colons = name.find("::");
        if (colons != std::string::npos) name.erase(0, colons + 2);
        if (io.FieldReadBlockBegin()) {
            FbxGlobalSettings::TimeMarker marker;
            marker.mName = FbxString(name.c_str());
            marker.mTime.Set(FbxTimeFromLegacyTicks(ReadTicks(io, "Time", 0)));
            marker.mLoop = io.FieldReadI("Loop", 0) != 0;
            io.FieldReadBlockEnd();
            g.AddTimeMarker(marker);
        }
        io.FieldReadEnd();
    }
    // Refused (kept at -1) unless it names one of the markers read.
    if (g.GetTimeMarkerCount() > 0)
        g.SetCurrentTimeMarker(io.FieldReadI("ReferenceTimeIndex", g.GetCurrentTimeMarker()));
}

void FbxWriteTimeSettings(FbxIO& io, const FbxGlobalSettings& g, bool timeline) {
    // The frame-rate name of the mode. Files with a timeline keep a custom
    // mode's rate in their settings object; older ones have no other place
    // for it than this field, which gets the rate as its number (it reads
    // back as that custom rate).
    char rate[32];
    const FbxTime::EMode mode = g.GetTimeMode();
    std::snprintf(rate, sizeof rate, "%s", FbxGetTimeModeName(mode));
    if (mode == FbxTime::eCustom && !timeline) std::snprintf(rate, sizeof rate, "%g", g.CustomFrameRate.Get());
    io.FieldWriteC("FrameRate", rate);
    io.FieldWriteI("TimeFormat", g.GetTimeProtocol());
    io.FieldWriteI("SnapOnFrames", g.GetSnapOnFrameMode());
    io.FieldWriteI("ReferenceTimeIndex", g.GetCurrentTimeMarker());
    for (int i = 0, n = g.GetTimeMarkerCount(); i < n; i++) {
        const FbxGlobalSettings::TimeMarker marker = g.GetTimeMarker(i);
        io.FieldWriteBegin("TimeMarker");
        io.FieldWriteC(marker.mName);
        io.FieldWriteBlockBegin();
        io.FieldWriteT("Time", marker.mTime);
        io.FieldWriteI("Loop", marker.mLoop ? 1 : 0);
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
    }
    // The timeline is in ticks of the older unit, whatever the file version.
    if (timeline) {
        FbxTimeSpan span;
        g.GetTimelineDefaultTimeSpan(span);
        io.FieldWriteLL("TimeLineStartTime", FbxTimeToLegacyTicks(span.GetStart().Get()));
        io.FieldWriteLL("TimeLineStopTime", FbxTimeToLegacyTicks(span.GetStop().Get()));
    }
}

namespace {

std::string WithoutPrefix(std::string name) {
    const size_t colons = name.find("::");
    if (colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

FbxVector4 ReadVector(FbxIO& io, const char* name) {
    FbxVector4 v(0, 0, 0, 0);
    if (!io.FieldReadBegin(name)) return v;
    for (int k = 0; k < 3 && k < io.FieldReadGetCount(); k++) v[k] = io.FieldReadD();
    io.FieldReadEnd();
    return v;
}

void WriteVector(FbxRecordWriting& out, const char* name, const FbxVector4& v) {
    out.Begin(name);
    for (int k = 0; k < 3; k++) out.w->ValueD(v[k]);
    out.End(false);
}

bool IsZero(const FbxVector4& v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0; }

}  // namespace

void FbxReadModelTargets(FbxIO& io, FbxNode& node, std::vector<FbxPendingTarget>& pending) {
    const char* look = io.FieldReadC("LookAtModel", "");
    if (look && *look) pending.push_back({&node, WithoutPrefix(look), false});
    node.SetPostTargetRotation(ReadVector(io, "PostTargetRotation"));
    node.SetTargetUpVector(ReadVector(io, "UpTargetRotation"));
    const char* up = io.FieldReadC("UpVectorModel", "");
    if (up && *up) pending.push_back({&node, WithoutPrefix(up), true});
}

void FbxResolveModelTargets(const std::vector<FbxPendingTarget>& pending,
                            const std::function<FbxNode*(const std::string&)>& node_named) {
    for (const FbxPendingTarget& t : pending) {
        FbxNode* target = node_named(t.name);
        if (!target) continue;
        if (t.up)
            t.node->SetTargetUp(target);
        else
            t.node->SetTarget(target);
    }
}

void FbxWriteModelTargets(FbxRecordWriting& out, FbxNode& node) {
    if (FbxNode* target = node.GetTarget()) {
        out.FieldS("LookAtModel", target->GetName());
        if (!IsZero(node.GetPostTargetRotation())) WriteVector(out, "PostTargetRotation", node.GetPostTargetRotation());
        if (!IsZero(node.GetTargetUpVector())) WriteVector(out, "UpTargetRotation", node.GetTargetUpVector());
    }
    if (FbxNode* up = node.GetTargetUp()) out.FieldS("UpVectorModel", up->GetName());
}

void FbxReadTakeLayerNames(FbxIO& io, FbxTakeInfo& take) {
    if (!io.FieldReadBegin("LayerNames")) return;
    if (io.FieldReadBlockBegin()) {
        io.FieldReadI("Version", 0);
        for (int i = 0, n = io.FieldGetInstanceCount("LN"); i < n && io.FieldReadBegin("LN"); i++) {
            auto* layer = new FbxTakeLayerInfo;
            if (io.FieldReadGetCount() > 0) layer->mId = io.FieldReadI();
            if (io.FieldReadGetCount() > 1) layer->mName = FbxString(io.FieldReadC());
            take.mLayerInfoList.Add(layer);
            io.FieldReadEnd();
        }
        take.mCurrentLayer = io.FieldReadI("CurrentLayer", -1);
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
}

int FbxOpenTakeFile(FbxIO& io, FbxIO& take_file, FbxStatus* status) {
    if (io.FieldGetInstanceCount("FileName") == 0) return 0;
    const std::string name = io.FieldReadC("FileName", "");
    const std::string path = io.GetFullFilePath(name.c_str());
    return take_file.ProjectOpenFile(path.c_str(), status) ? 1 : -1;
}

bool FbxIsMissingTakeFile(const FbxStatus& status) {
    const std::string text = status.GetErrorString();
    return status.GetCode() == FbxStatus::eFailure && text.find("Unable to open file '") != std::string::npos &&
           text.size() >= 5 && text.compare(text.size() - 5, 5, ".tak'") == 0;
}

bool FbxTakeOnlyInTakeFile(const FbxIO& io) {
    const int version = io.GetFileVersionNumber();
    return version > 0 && version < 2000;
}

FbxTakeFileScope::FbxTakeFileScope(std::unique_ptr<FbxIO>& io) : io_(io) {
    auto take_file = std::make_unique<FbxIO>();
    const int opened = FbxOpenTakeFile(*io_, *take_file, &status_);
    if (opened < 0) refused_ = FbxTakeOnlyInTakeFile(*io_);
    if (opened <= 0) return;
    take_file->SetCurrentSectionVersion(io_->GetCurrentSectionVersion());
    main_ = std::move(io_);
    io_ = std::move(take_file);
}

FbxTakeFileScope::~FbxTakeFileScope() {
    if (!main_) return;
    io_->ProjectClose();
    io_ = std::move(main_);
}

namespace {

// The description, spans and layer names of a take, from its block open, or
// from the take file it names.
void ReadTakeInfoBlock(FbxIO& io, FbxTakeInfo& take) {
    // A take kept in a take file is described there; one whose file
    // is missing by its block in files of version 2000 and later.
    FbxIO take_file;
    FbxStatus take_status;
    const int opened = FbxOpenTakeFile(io, take_file, &take_status);
    FbxIO* from = opened > 0 ? &take_file : opened == 0 || !FbxTakeOnlyInTakeFile(io) ? &io : nullptr;
    if (from) {
        FbxIO& src = *from;
        auto time = [&]() {
            return FbxTime(src.UsesLegacyTicks() ? FbxTimeFromLegacyTicks(src.FieldReadLL()) : src.FieldReadLL());
        };
        for (int k = 0; k < 2; k++) {
            if (!src.FieldReadBegin(k == 0 ? "LocalTime" : "ReferenceTime")) continue;
            if (src.FieldReadGetCount() >= 2) {
                const FbxTime start = time(), stop = time();
                (k == 0 ? take.mLocalTimeSpan : take.mReferenceTimeSpan) = FbxTimeSpan(start, stop);
            }
            src.FieldReadEnd();
        }
        take.mDescription = FbxString(src.FieldReadC("Comments", ""));
    }
    if (opened > 0) take_file.ProjectClose();
    FbxReadTakeLayerNames(io, take);
}

}  // namespace

void FbxReadTakeInfoList(FbxIO& io, FbxTakeInfoList& list) {
    list.Clear();
    if (FbxIOBlock* top = io.GetTopBlock()) top->Rewind();
    FbxEachBlock(io, "Takes", [&](const std::string&) {
        // Every "Take" field is a take, described by its block where it has one.
        const int n = io.FieldGetInstanceCount("Take");
        for (int i = 0; i < n && io.FieldReadBegin("Take"); i++) {
            FbxTakeInfo* take = new FbxTakeInfo;
            take->mName = FbxString(io.FieldGetCurrentInstance()->GetValueCount() > 0 ? io.FieldReadC() : "");
            take->mImportName = take->mName;
            if (io.FieldReadBlockBegin()) {
                ReadTakeInfoBlock(io, *take);
                io.FieldReadBlockEnd();
            }
            list.Takes().Add(take);
            io.FieldReadEnd();
        }
        return true;
    });
    if (FbxIOBlock* top = io.GetTopBlock()) top->Rewind();
}

void FbxRecordTakeInfo(FbxDocument& document, const FbxAnimStack& stack) {
    FbxTakeInfo take;
    take.mName = stack.GetName();
    take.mImportName = take.mName;
    take.mDescription = stack.Description.Get();
    take.mLocalTimeSpan = stack.GetLocalTimeSpan();
    take.mReferenceTimeSpan = stack.GetReferenceTimeSpan();
    document.SetTakeInfo(take);
}

}  // namespace fbxsdk
