#include "fbxsdk/fileio/fbx/fbxsummaryio.h"

#include <cstring>

#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxtakeio.h"
#include "fbxsdk/scene/animation/fbxtimecode.h"

namespace fbxsdk {

namespace {

const char kOptions[] = "Import|AdvOptGrp|FileFormat|Fbx|";

std::string Option(const char* name) { return std::string(kOptions) + name; }
std::string CountOption(int kind) { return Option(kFbxSummaryCountNames[kind]) + "_Count"; }

// A "LocalTime" or "ReferenceTime" field of the current block: its start
// and stop, else the span as it was.
void ReadSpan(FbxIO& io, const char* field, FbxTimeSpan& span) {
    if (!io.FieldReadBegin(field)) return;
    if (io.FieldReadGetCount() >= 2) {
        auto time = [&]() {
            const int64_t t = io.FieldReadLL();
            return FbxTime(io.UsesLegacyTicks() ? FbxTimeFromLegacyTicks(t) : t);
        };
        const FbxTime start = time(), stop = time();
        span = FbxTimeSpan(start, stop);
    }
    io.FieldReadEnd();
}

// The "Takes" block of the summary, merged into the take list the takes
// section gave (and the caller may have chosen in): a take the list lacks
// is added, a take it holds keeps its choices (selection, import name and
// offset) and layers, and takes the summary's description and spans where
// it has none.
void ReadSummaryTakes(FbxIO& io, FbxTakeInfoList& takes) {
    auto unset = [](const FbxTimeSpan& span) { return span.GetStart().Get() == 0 && span.GetStop().Get() == 0; };
    FbxEachBlock(io, "Takes", [&](const std::string&) {
        return FbxEachBlock(io, "Take", [&](const std::string& name) {
            FbxTakeInfo read;
            read.mName = FbxString(name.c_str());
            read.mImportName = read.mName;
            read.mDescription = FbxString(io.FieldReadC("Comments", ""));
            ReadSpan(io, "LocalTime", read.mLocalTimeSpan);
            ReadSpan(io, "ReferenceTime", read.mReferenceTimeSpan);
            FbxTakeInfo* held = nullptr;
            for (int i = 0; !held && i < takes.Takes().GetCount(); i++)
                if (takes.Takes()[i]->mName == read.mName) held = takes.Takes()[i];
            if (!held) {
                takes.Takes().Add(new FbxTakeInfo(read));
                return true;
            }
            if (held->mDescription.IsEmpty()) held->mDescription = read.mDescription;
            if (unset(held->mLocalTimeSpan)) held->mLocalTimeSpan = read.mLocalTimeSpan;
            if (unset(held->mReferenceTimeSpan)) held->mReferenceTimeSpan = read.mReferenceTimeSpan;
            return true;
        });
    });
}

// The summary of the current block's "Summary" field, when it has one.
bool ReadSummaryField(FbxIO& io, FbxIOSettings* options, FbxTakeInfoList& takes,
                      const std::function<void()>& scene_info) {
    if (!io.FieldReadBegin("Summary")) return false;
    if (io.FieldReadBlockBegin()) {
        const int version = io.FieldReadI("Version", 100);
        const bool is_template = io.FieldReadI("Template", 0) != 0;
        const bool protection = io.FieldReadI("PasswordProtection", 0) != 0;
        if (options) {
            options->SetBoolProp(Option("Template").c_str(), is_template);
            options->SetBoolProp(Option("Password_Enable").c_str(), protection);
        }
        FbxEachBlock(io, "ContentCount", [&](const std::string&) {
            for (int kind = 0; kind < FbxSummary::eCountKinds && options; kind++)
                options->SetIntProp(CountOption(kind).c_str(), io.FieldReadI(kFbxSummaryCountNames[kind], 0));
            return true;
        });
        if (version >= 101 && scene_info) scene_info();
        ReadSummaryTakes(io, takes);
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
    return true;
}

}  // namespace

const char* const kFbxSummaryCountNames[FbxSummary::eCountKinds] = {"Model", "Device",     "Character",
                                                                    "Actor", "Constraint", "Media"};

bool FbxIsTemplateMarker(const char* name) {
    if (!name) return false;
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, "~fbxexport~") == 0;
}

bool FbxSceneIsTemplate(FbxScene& scene) {
    for (int i = 0; i < scene.GetNodeCount(); i++)
        if (FbxIsTemplateMarker(scene.GetNode(i)->GetName())) return true;
    return false;
}

std::vector<FbxTakeInfo> FbxSummaryTakes(FbxScene& scene) {
    std::vector<FbxTakeInfo> takes;
    for (int i = 0; i < scene.GetSrcObjectCount<FbxAnimStack>(); i++) {
        const FbxAnimStack& stack = *scene.GetSrcObject<FbxAnimStack>(i);
        if (std::strcmp(stack.GetName(), "Default") == 0) continue;
        if (const FbxTakeInfo* take = FbxTakeInfoToWrite(scene, stack)) takes.push_back(*take);
    }
    return takes;
}

void FbxWriteSummarySpans(FbxIO& io, const FbxTimeSpan& local, const FbxTimeSpan& reference) {
    for (const auto& [name, span] : {std::pair{"LocalTime", local}, std::pair{"ReferenceTime", reference}}) {
        io.FieldWriteBegin(name);
        io.FieldWriteLL(FbxTimeToLegacyTicks(span.GetStart().Get()));
        io.FieldWriteLL(FbxTimeToLegacyTicks(span.GetStop().Get()));
        io.FieldWriteEnd();
    }
}

void FbxWriteSummaryField(FbxIO& io, const FbxSummary& summary, const std::function<void()>& scene_info,
                          const std::function<void()>& take_thumbnail) {
    io.FieldWriteBegin("Summary");
    io.FieldWriteBlockBegin();
    io.FieldWriteI("Version", 101);
    io.FieldWriteB("Template", summary.mTemplate);
    io.FieldWriteB("PasswordProtection", summary.mPasswordProtection);
    io.FieldWriteBegin("ContentCount");
    io.FieldWriteBlockBegin();
    // A string, unlike every other version of the summary.
    io.FieldWriteC("Version", "100");
    for (int kind = 0; kind < FbxSummary::eCountKinds; kind++)
        io.FieldWriteI(kFbxSummaryCountNames[kind], summary.mCounts[kind]);
    io.FieldWriteBlockEnd();
    io.FieldWriteEnd();
    if (scene_info) scene_info();
    io.FieldWriteBegin("Takes");
    io.FieldWriteBlockBegin();
    io.FieldWriteI("Version", 101);
    io.FieldWriteC("Current", summary.mCurrentTake);
    for (const FbxTakeInfo& take : summary.mTakes) {
        io.FieldWriteBegin("Take");
        io.FieldWriteC(take.mName);
        io.FieldWriteBlockBegin();
        if (!take.mDescription.IsEmpty()) io.FieldWriteC("Comments", take.mDescription);
        FbxWriteSummarySpans(io, take.mLocalTimeSpan, take.mReferenceTimeSpan);
        if (take_thumbnail) take_thumbnail();
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
    }
    // "Takes", then "Summary".
    for (int block = 0; block < 2; block++) {
        io.FieldWriteBlockEnd();
        io.FieldWriteEnd();
    }
}

FbxSummary FbxSummaryFromOptions(const FbxIOSettings* options, FbxTakeInfoList& takes) {
    FbxSummary summary;
    if (options) {
        summary.mTemplate = options->GetBoolProp(Option("Template").c_str(), false);
        summary.mPasswordProtection = options->GetBoolProp(Option("Password_Enable").c_str(), false);
        for (int kind = 0; kind < FbxSummary::eCountKinds; kind++)
            summary.mCounts[kind] = options->GetIntProp(CountOption(kind).c_str(), 0);
        summary.mCurrentTake = options->GetStringProp(Option("Current_Take_Name").c_str(), "").c_str();
    }
    for (int i = 0; i < takes.Takes().GetCount(); i++) summary.mTakes.push_back(*takes.Takes()[i]);
    return summary;
}

bool FbxReadSummarySection(FbxIO& io, FbxIOSettings* options, FbxTakeInfoList& takes,
                           const std::function<void()>& scene_info) {
    for (int n = io.ProjectGetExtensionSectionCount() - 1; n >= 0; n--) {
        if (!io.ProjectOpenExtensionSection(n)) continue;
        const bool found = ReadSummaryField(io, options, takes, scene_info);
        io.CloseSection();
        if (found) return true;
    }
    return false;
}

bool FbxWriteSummarySection(FbxIO& io, bool overwrite, const FbxSummary& summary, FbxStatus& status,
                            const std::function<void()>& scene_info) {
    if (!io.ProjectCreateExtensionSection(overwrite)) {
        status.Clear();
        return false;
    }
    FbxWriteSummaryField(io, summary, scene_info, nullptr);
    io.CloseSection();
    return true;
}

}  // namespace fbxsdk
