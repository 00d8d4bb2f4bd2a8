#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxsummaryio.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxencryption.h"
#include "fbxsdk/fileio/fbx/fbxioevents.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx5.h"
#include "fbxsdk/fileio/fbx/fbxsectionreading.h"
#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"
#include "fbxsdk/fileio/fbx/fbxshapecompletion.h"
#include "fbxsdk/fileio/fbx/fbxtakeio.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/fileio/fbxlocale.h"
#include "fbxsdk/scene/animation/fbxtaketimewarps.h"
#include "fbxsdk/utils/fbxmaterialconverter.h"
#include "fbxsdk/utils/fbxscenechecker.h"

namespace fbxsdk {

namespace {

const char* const kFbxOptions = "Import|AdvOptGrp|FileFormat|Fbx|";

// A relative path is taken from the current folder, its "." and ".." parts
// resolved; an absolute one stays as given.
std::string AbsolutePath(const char* path) {
    const std::filesystem::path given(path);
    if (given.is_absolute()) return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
    return ec ? std::string(path) : absolute.lexically_normal().string();
}

}  // namespace

FbxReaderFbx6::FbxReaderFbx6(FbxManager& manager, FbxImporter* importer, int id, FbxStatus& status)
    : FbxReader(manager, id, status),
      mImporter(importer),
      mSections(std::make_unique<FbxSectionReading>(manager, importer, status, *this)) {
    // Nodes are looked up by their exact names.
    mNodeSet.mCaseSensitive = true;
    mSections->SetLayerElementReader(
        [this](FbxLayerContainer& geometry, FbxLayerElementLists& lists) { ReadLayerElements(geometry, lists); });
    mSections->SetMarkerReader([this](FbxMarker& marker) { ReadMarker(marker); });
    mSections->SetClassTemplates(mTemplateMap,
                                 [this](FbxObject* object) { return ApplyClassTemplate(mTemplateMap, object); });
    mSections->SetShapeReader([this](FbxShape& shape, FbxGeometry& geometry) { return ReadShape(shape, geometry); });
    mSections->SetChannelLayersReader([this](FbxProperty& property, FbxIO& fbx, FbxStatus* status) {
        FbxAnimStack* stack = mAnimLayer ? mAnimLayer->GetDstObject<FbxAnimStack>() : nullptr;
        return stack && ReadPropertyChannelLayers(fbx, property, *stack, status);
    });
    if (FbxIOSettings* settings = importer ? importer->GetIOSettings() : nullptr) {
        SetIOSettings(settings);
        mStrictCheck = !settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", false);
        mSections->SetStrict(mStrictCheck);
    }
}

FbxReaderFbx6::~FbxReaderFbx6() {
    mStatistics.reset();
    if (IsFileOpen()) FileClose();
    DestroySceneInfoScene();
    mSceneCheck.reset();
    mTakeInfo.Clear();
    mObjectMap.clear();
    mNodeSet.Clear();
}

void FbxReaderFbx6::GetVersion(int& major, int& minor, int& revision) {
    const int v = mOwnFbx ? mOwnFbx->GetFileVersionNumber() : 0;
    major = v / 1000;
    minor = v % 1000 / 100;
    revision = v % 100;
}

bool FbxReaderFbx6::FileOpen(const char* path, int flags) {
    mParseGlobalSettings = (flags & 1) != 0;
    mRetrieveStats = (flags & 2) != 0;
    return FileOpen(path);
}

bool FbxReaderFbx6::FileOpen(const char* path) {
    FbxNumericLocaleC locale;
    if (IsFileOpen()) FileClose();
    ClearCurrentCameraResolution();
    if (!path || !*path) {
        status_->SetCode(FbxStatus::eFailure, "Unable to open file '%s'", "");
        return false;
    }
    const std::string absolute = AbsolutePath(path);
    const int unprotected = mSections->Unprotect(absolute.c_str(), nullptr, 0);
    if (unprotected < 0) return false;
    if (unprotected > 0) {
        const std::vector<uint8_t>& bytes = mSections->DecryptedBytes();
        mOwnFbx = FbxOpenReaderIO(nullptr, bytes.data(), bytes.size(), status_);
    } else {
        mOwnFbx = FbxOpenReaderIO(absolute.c_str(), nullptr, 0, status_, FbxReadCacheSize(GetIOSettings()));
    }
    mPath = mOwnFbx ? absolute : "";
    return mOwnFbx && AfterOpen(absolute.c_str());
}

bool FbxReaderFbx6::FileOpen(FbxStream* stream, void* stream_data) {
    if (IsFileOpen()) FileClose();
    return ReadWholeStream(stream, stream_data) && FileOpenMemory(StreamBytes().data(), StreamBytes().size());
}

bool FbxReaderFbx6::FileOpenMemory(const void* data, size_t size) {
    FbxNumericLocaleC locale;
    if (IsFileOpen()) FileClose();
    const int unprotected = mSections->Unprotect(nullptr, data, size);
    if (unprotected < 0) return false;
    if (unprotected > 0) {
        data = mSections->DecryptedBytes().data();
        size = mSections->DecryptedBytes().size();
    }
    mOwnFbx = FbxOpenReaderIO(nullptr, data, size, status_);
    mPath.clear();
    return mOwnFbx && AfterOpen(nullptr);
}

bool FbxReaderFbx6::AfterOpen(const char* path) {
    const int version = mOwnFbx->GetFileVersionNumber();
    if (version / 1000 != 6) {
        mOwnFbx.reset();
        status_->SetCode(FbxStatus::eInvalidFileVersion, "FBX file version %d.%d.%d is not supported in this product",
                         version / 1000, version % 1000 / 100, version % 100);
        return false;
    }
    mFbx = mOwnFbx.get();
    mFbx->SetEmbeddedFileCallback(mEmbeddedCallback);
    mSections->UseFieldLayer(mFbx, mPath.c_str());
    mHeader = FbxFileHeaderInfo();
    mSections->ReadFileHeader(mHeader);
    if (mHeader.mFileVersion <= 0) mHeader.mFileVersion = version;
    if (mImporter) *mImporter->GetFileHeaderInfo() = mHeader;
    // Only a file opened by its path names the camera and resolution.
    const FbxFileHeaderInfo::RenderResolution& r = mHeader.mDefaultRenderResolution;
    if (path && r.mIsOK && r.mResolutionW != 0 && r.mResolutionH != 0 && !r.mResolutionMode.IsEmpty())
        SetCurrentCameraResolution(r.mCameraName.Buffer(), r.mResolutionMode.Buffer(), r.mResolutionW, r.mResolutionH);
    if (mParseGlobalSettings) ReadGlobalSettingsInfo();
    mStatistics.reset();
    if (mRetrieveStats) ReadDefinitionStatistics();
    mSections->ReadTakeInfos(mTakeInfo);
    mSceneInfo = nullptr;
    return true;
}

bool FbxReaderFbx6::FileClose() {
    if (!mOwnFbx) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    mOwnFbx->ProjectClose();
    mSections->UseFieldLayer(nullptr, nullptr);
    mSections->ForgetDecryptedBytes();
    mOwnFbx.reset();
    mFbx = nullptr;
    mSceneInfo = nullptr;
    DestroySceneInfoScene();
    mPath.clear();
    return true;
}

void FbxReaderFbx6::SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) {
    mEmbeddedCallback = callback;
    if (mOwnFbx) mOwnFbx->SetEmbeddedFileCallback(callback);
}

bool FbxReaderFbx6::IsFileOpen() { return mOwnFbx != nullptr; }

bool FbxReaderFbx6::GetReadOptions(bool parse_file_as_needed) { return GetReadOptions(nullptr, parse_file_as_needed); }

bool FbxReaderFbx6::GetReadOptions(FbxIO* fbx, bool parse_file_as_needed) {
    if (!fbx && !mOwnFbx) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    if (fbx) {
        mFbx = fbx;
        mSections->UseFieldLayer(fbx, mPath.c_str());
    }
    bool found = false;
    if (mFbx->GetCurrentSection() != -1) {
        // The section open is scanned, when that is allowed.
        if (parse_file_as_needed) ReadOptionsFromMainSection();
        found = parse_file_as_needed;
    } else if (ReadSummarySection()) {
        found = true;
    } else if (parse_file_as_needed && mFbx->OpenMainSection()) {
        ReadOptionsFromMainSection();
        mFbx->CloseSection();
        // The next open finds a summary, where the file can take one.
        WriteSummarySection(false);
        found = true;
    }
    // Which take of the list is current. The list itself is the one read
    // at the open (or the summary's): the caller may have chosen and
    // shifted takes in it since.
    if (found && mFbx) FbxFillCurrentTakeOption(*mFbx, mTakeInfo, GetIOSettings());
    if (fbx) {
        mFbx = mOwnFbx.get();
        mSections->UseFieldLayer(mFbx, mPath.c_str());
    }
    return found;
}

// The file's summary: the template and protection flags and the object
// counts go to the import options, its takes to the take list and, from
// version 101, its scene information to the reader. A protected file says
// so whatever its summary holds.
bool FbxReaderFbx6::ReadSummarySection() {
    FbxIOSettings* options = GetIOSettings();
    if (!mFbx) return false;
    const bool found = FbxReadSummarySection(*mFbx, options, mTakeInfo, [&]() {
        // Scene information already handed out (GetSceneInfo) stays valid
        // until the file closes.
        if (mSceneInfo) return;
        DestroySceneInfoScene();
        mSceneInfoScene = FbxScene::Create(&GetManager(), "SceneInfo");
        mSceneInfo = ReadSceneInfoRecords() ? mSceneInfoScene->GetDocumentInfo() : nullptr;
    });
    if (found && options && !mSections->DecryptedBytes().empty())
        options->SetBoolProp((std::string(kFbxOptions) + "Password_Enable").c_str(), true);
    mSections->Rewind();
    return found;
}

bool FbxReaderFbx6::WriteSummarySection(bool overwrite) {
    if (!mFbx) return false;
    const FbxSummary summary = FbxSummaryFromOptions(GetIOSettings(), mTakeInfo);
    return FbxWriteSummarySection(*mFbx, overwrite, summary, *status_, nullptr);
}

// The header's scene information, read anew into a scene of its own (the
// one the reader holds for it until the file is closed): null when the
// header has none.
FbxDocumentInfo* FbxReaderFbx6::ReadHeaderSceneInfo() {
    DestroySceneInfoScene();
    if (!mFbx) return nullptr;
    mSceneInfoScene = FbxScene::Create(&GetManager(), "SceneInfo");
    mSections->Rewind();
    const bool found = ReadSceneInfoSection();
    mSections->Rewind();
    return found ? mSceneInfoScene->GetDocumentInfo() : nullptr;
}

void FbxReaderFbx6::DestroySceneInfoScene() {
    if (mSceneInfoScene) mSceneInfoScene->Destroy();
    mSceneInfoScene = nullptr;
}

// The scene the scene information read goes to: the one read, else the
// reader's own for the header.
FbxScene* FbxReaderFbx6::SceneInfoTarget() const {
    FbxScene* reading = mSections->ReadingScene();
    return reading ? reading : mSceneInfoScene;
}

// Files without a summary are scanned: models, devices, the template mark
// and the protection.
void FbxReaderFbx6::ReadOptionsFromMainSection() { mSections->ReadImportOptions(); }

FbxArray<FbxTakeInfo*>* FbxReaderFbx6::GetTakeInfo() { return mOwnFbx ? &mTakeInfo.Takes() : nullptr; }

FbxDocumentInfo* FbxReaderFbx6::GetSceneInfo() {
    if (!mOwnFbx) return nullptr;
    if (!mSceneInfo) mSceneInfo = ReadHeaderSceneInfo();
    return mSceneInfo;
}

bool FbxReaderFbx6::GetStatistics(FbxStatistics* statistics) {
    if (!statistics) return false;
    if (mStatistics) {
        *statistics = *mStatistics;
        return true;
    }
    statistics->Reset();
    return false;
}

bool FbxReaderFbx6::GetAxisInfo(FbxAxisSystem* axis, FbxSystemUnit* unit) {
    if (!axis || !unit) return false;
    *axis = mAxisSystem;
    *unit = mSystemUnit;
    return true;
}

bool FbxReaderFbx6::GetFrameRate(FbxTime::EMode& mode) {
    if (mFrameRate == 0) return false;
    mode = (FbxTime::EMode)mFrameRate;
    return true;
}

void FbxReaderFbx6::SetStrictCheck(bool on) {
    mStrictCheck = on;
    mSections->SetStrict(on);
}

void FbxReaderFbx6::SetIOSettings(FbxIOSettings* settings) {
    mSettings = settings;
    mSections->SetIOSettings(settings);
    // The options can relax the checks; SetStrictCheck still decides after.
    if (settings && settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", false))
        SetStrictCheck(false);
}

FbxIOSettings* FbxReaderFbx6::GetIOSettings() const { return mSections->Options(); }

void FbxReaderFbx6::SetProgressHandler(FbxProgress* progress) {
    mProgress = progress;
    mSections->SetProgress(progress);
}

void FbxReaderFbx6::PluginReadParameters(FbxObject& parameters) { ReadPluginParameters(parameters); }

FbxObject* FbxReaderFbx6::FindObject(const char* name) const {
    auto it = name ? mObjectMap.find(name) : mObjectMap.end();
    return it == mObjectMap.end() ? nullptr : it->second;
}

bool FbxReaderFbx6::ImportOption(const char* name, bool def) const {
    const FbxIOSettings* options = GetIOSettings();
    return options ? options->GetBoolProp((std::string(kFbxOptions) + name).c_str(), def) : def;
}

void FbxReaderFbx6::CopyImportFlags() {
    ImportFlags& f = mImportFlags;
    const std::pair<bool*, const char*> flags[] = {{&f.animation, "Animation"},
                                                   {&f.audio, "Audio"},
                                                   {&f.shape, "Shape"},
                                                   {&f.normals, "LayerElementNormal"},
                                                   {&f.binormals, "LayerElementBinormal"},
                                                   {&f.tangents, "LayerElementTangent"},
                                                   {&f.vertex_colors, "LayerElementVertexColor"},
                                                   {&f.polygon_groups, "LayerElementPolygroup"},
                                                   {&f.smoothing, "LayerElementSmoothing"},
                                                   {&f.user_data, "LayerElementUserData"},
                                                   {&f.visibility, "LayerElementVisibility"},
                                                   {&f.edge_crease, "LayerElementEdgeCrease"},
                                                   {&f.vertex_crease, "LayerElementVertexCrease"},
                                                   {&f.holes, "LayerElementHole"},
                                                   {&f.legacy_shape_normals, "CalculateLegacyShapeNormal"},
                                                   {&f.links, "Link"},
                                                   {&f.constraints, "Constraint"},
                                                   {&f.extract_embedded, "ExtractEmbeddedData"}};
    for (const auto& [flag, name] : flags) {
        *flag = ImportOption(name, true);
        mSections->SetImportFlag(name, *flag);
    }
}

bool FbxReaderFbx6::Read(FbxDocument* document) {
    if (!document) {
        status_->SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (scene) NotifyPluginsReadBegin(*scene);
    const bool read = Read(document, nullptr);
    if (scene) NotifyPluginsReadEnd(*scene);
    return read;
}

bool FbxReaderFbx6::Read(FbxDocument* document, FbxIO* fbx) {
    if (!document) {
        status_->SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    FbxNumericLocaleC locale;
    FbxScene* scene = FbxCast<FbxScene>(document);
    CopyImportFlags();
    FbxEmitDocumentEvent<FbxEventPreImport>(document);
    mObjectMap.clear();
    bool result = true;
    if (fbx) {
        mFbx = fbx;
        mSections->UseFieldLayer(fbx, mPath.c_str());
    } else if (!mOwnFbx) {
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        result = false;
    }
    // A protected file opened with one password is read only while the
    // options still give a password that opens it.
    if (result && !fbx && mOwnFbx) {
        const std::vector<uint8_t>& bytes = mSections->DecryptedBytes();
        uint8_t salt[16], check[16];
        FbxFileProtection protection;
        const FbxIOSettings* options = GetIOSettings();
        const std::string password =
            options ? options->GetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "") : std::string();
        if (!bytes.empty() && FbxReadFileProtection(bytes.data(), bytes.size(), salt, check) &&
            !FbxOpenFileProtection(password, salt, check, protection)) {
            status_->SetCode(FbxStatus::ePasswordError, "Wrong password");
            result = false;
        }
    }
    // Other documents are read through a scene of their own, whose objects
    // then move into them.
    FbxScene* target = scene;
    FbxScene* staging = nullptr;
    std::set<FbxObject*> staging_own;
    if (!scene && result) {
        staging = FbxScene::Create(&GetManager(), "");
        for (int i = 0; i < staging->GetSrcObjectCount(); i++) staging_own.insert(staging->GetSrcObject(i));
        target = staging;
    }
    if (scene) {
        scene->Clear();
        mNodeSet.Clear();
        mSceneCheck = std::make_unique<FbxSceneChecker>(scene, status_);
    }
    bool resolved = true;
    if (result) {
        mSections->Begin(*target, mTakeInfo.Takes().GetCount() > 0 ? &mTakeInfo : nullptr);
        ReadSceneInfoSection();
        // The document takes the name its block gives, none without one.
        FbxString name;
        ReadDocumentDescription(*document, name);
        document->SetInitialName(name.Buffer());
        document->SetName(name.Buffer());
        resolved = ReadReferences();
        // Said at once: a fault the sections find later still decides a
        // strict read.
        if (!resolved) status_->SetCode(FbxStatus::eFailure, "Unresolved external references");
        std::vector<std::string> definitions;
        ReadDefinitionSection(*document, definitions);
        if (scene) ReadSceneCameraSwitcher(*scene);
        mSections->Rewind();
        result = ReadObjects(*document, definitions);
        ListObjects(*target);
        if (result && ImportOption("Texture", true)) ResolveMediaFileNames(*target);
        if (result && scene) ReadVersion5Settings(*scene);
        if (result) {
            ReadConnectionSection(*document);
            // The producer cameras folded are gone.
            ListObjects(*target);
        }
        if (result && mImportFlags.animation && mTakeInfo.Takes().GetCount() > 0) result = ReadTakes(*target);
        if (result && scene) result = CheckScene();
        if (result) result = FixUps(*target);
        // A block that failed to parse lost its records, a damaged array its
        // values: the file is corrupted, which fails a strict read. Values
        // refused for their size (the message names them) fail any read.
        if (result && mFbx && mFbx->IsDamaged()) {
            if (!mFbx->GetDamageMessage().empty()) {
                status_->SetCode(FbxStatus::eInvalidFile, "%s", mFbx->GetDamageMessage().c_str());
                result = false;
            } else {
                status_->SetCode(FbxStatus::eInvalidFile, "File is corrupted: '%s'", mPath.c_str());
            }
        }
        mSections->End();
    }
    if (staging) {
        for (int i = staging->GetSrcObjectCount() - 1; i >= 0; i--) {
            FbxObject* object = staging->GetSrcObject(i);
            if (staging_own.count(object)) continue;
            staging->DisconnectSrcObject(object);
            document->ConnectSrcObject(object);
        }
        // Its root node goes with it.
        mObjectMap.erase("Model::Scene");
        staging->Destroy();
    }
    StoreMediaFolder(*document);
    if (result) RemoveDocumentNamePrefix(document);
    if (fbx) {
        mFbx = mOwnFbx.get();
        mSections->UseFieldLayer(mFbx, mPath.c_str());
    }
    if (result) FbxEmitDocumentEvent<FbxEventPostImport>(document);
    // A fault found on the way fails a strict read even when it went on.
    if (result && !ImportOption("RelaxedFbxCheck", false) && status_->GetCode() == FbxStatus::eInvalidFile)
        result = false;
    return result;
}

// The scene information of the header, else of the summary in it; false
// when neither holds information of the user-data kind.
bool FbxReaderFbx6::ReadSceneInfoSection() {
    bool found = false;
    FbxEachBlock(*mFbx, "FBXHeaderExtension", [&](const std::string&) {
        found = ReadSceneInfoRecords();
        if (!found) FbxEachBlock(*mFbx, "Summary", [&](const std::string&) { return found = ReadSceneInfoRecords(); });
        return true;
    });
    // The summary of the extension sections, the last first.
    for (int n = mFbx->ProjectGetExtensionSectionCount() - 1; !found && n >= 0; n--) {
        if (mFbx->GetCurrentSection() != -1 || !mFbx->ProjectOpenExtensionSection(n)) continue;
        FbxEachBlock(*mFbx, "Summary", [&](const std::string&) { return found = ReadSceneInfoRecords(); });
        mFbx->CloseSection();
    }
    return found;
}

// The "SceneInfo" records of the current block; false when none holds
// information of the user-data kind.
bool FbxReaderFbx6::ReadSceneInfoRecords() {
    bool found = false;
    FbxEachBlock(*mFbx, "SceneInfo", [&](const std::string&) {
        const char* type = mFbx->FieldReadC("Type", "");
        found = ReadSceneInfo(type ? type : "") != nullptr || found;
        return true;
    });
    return found;
}

// False when a reference that must resolve stays unresolved.
bool FbxReaderFbx6::ReadReferences() { return mSections->ReadReferences(); }

void FbxReaderFbx6::ListObjects(FbxScene& scene) {
    std::vector<std::pair<std::string, FbxObject*>> objects;
    mSections->ListObjects(objects);
    mObjectMap.clear();
    mNodeSet.Clear();
    for (const auto& [name, object] : objects) {
        // Poses are found by their nodes, not by name.
        if (object->Is<FbxPose>()) continue;
        mObjectMap.emplace(name, object);
        if (name.rfind("Model::", 0) == 0)
            if (FbxNode* node = FbxCast<FbxNode>(object)) mNodeSet.Add(node->GetName(), node);
    }
    if (FbxNode* root = scene.GetRootNode()) mObjectMap["Model::Scene"] = root;
}

// The progress advances only while objects and connections are read.
void FbxReaderFbx6::PauseProgress(bool paused) {
    mProgressPause = paused;
    mSections->SetProgressPaused(mProgressPause);
}

// A top-level "Switcher" block gives the camera switcher the scene already
// holds its camera index and names; without one it is passed over.
void FbxReaderFbx6::ReadSceneCameraSwitcher(FbxScene& scene) {
    FbxCameraSwitcher* switcher = scene.GetGlobalCameraSettings().GetCameraSwitcher();
    if (!switcher || !mFbx) return;
    FbxEachBlock(*mFbx, "Switcher", [&](const std::string&) {
        mSections->ReadCameraSwitcher(*switcher);
        return true;
    });
}

bool FbxReaderFbx6::ReadTakes(FbxScene& scene) {
    if (!mFbx->FieldReadBegin("Takes")) return true;
    bool ok = true;
    if (mFbx->FieldReadBlockBegin()) {
        mFbx->SetCurrentSectionVersion(mFbx->FieldReadI("Version", 0));
        FbxEachBlock(*mFbx, "Take", [&](const std::string& name) {
            // Takes the caller left out are not read.
            FbxTakeInfo* take = name.empty() ? nullptr : FbxFindListedTake(mTakeInfo, name.c_str());
            if (take && take->mSelect) ok = ReadTake(scene, *take) && ok;
            return true;
        });
        mFbx->SetCurrentSectionVersion(0);
        mFbx->FieldReadBlockEnd();
    }
    mFbx->FieldReadEnd();
    // The current take of the options, when read, is the scene's active one.
    const FbxIOSettings* options = GetIOSettings();
    const FbxString current =
        options ? options->GetStringProp((std::string(kFbxOptions) + "Current_Take_Name").c_str(), "").c_str() : "";
    if (!current.IsEmpty() && scene.GetTakeInfo(current)) {
        FbxProperty active = scene.FindProperty("ActiveAnimStackName");
        if (!active.IsValid()) active = FbxProperty::Create(&scene, FbxStringDT(), "ActiveAnimStackName");
        active.Set(current);
    }
    return ok;
}

// A take's animation goes to the stack of its name (made when the scene
// has none) and that stack's first layer. Its content is read from the take
// file the take names, else from the file itself.
bool FbxReaderFbx6::ReadTake(FbxScene& scene, FbxTakeInfo& take) {
    FbxAnimStack* stack = nullptr;
    for (int i = 0; !stack && i < scene.GetSrcObjectCount<FbxAnimStack>(); i++)
        if (take.mName == scene.GetSrcObject<FbxAnimStack>(i)->GetName()) stack = scene.GetSrcObject<FbxAnimStack>(i);
    if (!stack) stack = FbxAnimStack::Create(&scene, take.mName.Buffer());
    if (!stack) return false;
    mAnimLayer = stack->GetSrcObject<FbxAnimLayer>(0);
    if (!mAnimLayer) {
        mAnimLayer = FbxAnimLayer::Create(&scene, "Base Layer");
        stack->Add(mAnimLayer);
    }
    // A fault of an earlier take stays said whatever this one does.
    const FbxStatus before = *status_;
    FbxIO take_file;
    const int opened = FbxOpenTakeFile(*mFbx, take_file, status_);
    if (opened < 0) {
        // Files older than version 2000 keep a take only in its file.
        if (FbxTakeOnlyInTakeFile(*mFbx)) return false;
        if (FbxIsMissingTakeFile(*status_)) status_->Clear();
    }
    FbxIO* main = mFbx;
    if (opened > 0) {
        // The take's records are the take file's, its name and layers the
        // take block's.
        ReadTakeLayerNames(*mFbx, take);
        mFbx = &take_file;
        mSections->UseFieldLayer(mFbx, take_file.GetFilename());
    }
    FbxReadTakeSpans(*mFbx, *stack);
    // The document learns the take once its content was read, with what the
    // content said of it (its layers); the import offset then moves the
    // recorded span along with the keys.
    const bool read = ReadTakeContent(scene, *stack, take);
    if (read) FbxRecordReadTake(scene, *stack, &take);
    const bool ok = read && ApplyTakeImportOffset(scene, take);
    if (opened > 0) {
        mFbx = main;
        mSections->UseFieldLayer(mFbx, mPath.c_str());
        take_file.ProjectClose();
    }
    if (status_->GetCode() == FbxStatus::eSuccess && before.GetCode() != FbxStatus::eSuccess) *status_ = before;
    return ok;
}

bool FbxReaderFbx6::ReadTakeContent(FbxScene& scene, FbxAnimStack& stack, FbxTakeInfo& take) {
    (void)stack;
    ReadTakeLayerNames(*mFbx, take);
    ReadTimeWarps(scene, take.mName.Buffer());
    mSections->ReadTakeThumbnail();
    // The record types that animate objects, in the order they are read.
    static const char* const kTypes[] = {"Model",      "Shader",        "Renderer",   "Texture",    "Material",
                                         "Constraint", "Video",         "Device",     "Instrument", "Set",
                                         "Story Take", "GenericObject", "GenericNode"};
    FbxNode* switcher = scene.GetGlobalCameraSettings().GetCameraSwitcher()
                            ? scene.GetGlobalCameraSettings().GetCameraSwitcher()->GetNode(0)
                            : nullptr;
    // Then the record types of every class the manager knows.
    std::vector<std::string> types(std::begin(kTypes), std::end(kTypes));
    for (int c = 0; c < GetManager().GetClassCount(); c++) {
        const char* type = GetManager().GetClassAt(c).GetFbxFileTypeName();
        if (type && *type && std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    // Records of objects that are not in the scene, and channels refused on
    // the way, do not fail the take.
    for (const std::string& type : types)
        FbxEachBlock(*mFbx, type.c_str(), [&](const std::string& name) {
            FbxObject* target = nullptr;
            if (name == "Camera Switcher" || name == "Model::Camera Switcher") {
                target = switcher;
            } else {
                target = FindObject(name.c_str());
                // Only nodes are animated by names of no other kind.
                const bool other_kind =
                    name.find("Constraint::") != std::string::npos || name.find("GenericNode::") != std::string::npos ||
                    name.find("Texture::") != std::string::npos || name.find("Material::") != std::string::npos;
                if (!other_kind && !FbxCast<FbxNode>(target)) target = nullptr;
            }
            if (target) ReadTakeChannels(*target);
            return true;
        });
    mTimeWarpsSet.reset();
    mTakeTimeWarpSet = nullptr;
    return true;
}

bool FbxReaderFbx6::ReadTakeChannels(FbxObject& object) { return mSections->ReadTakeChannels(object, *mAnimLayer); }

void FbxReaderFbx6::ReadTimeWarps(FbxScene& scene, const char* take) {
    // The warps of the take before go first: they stop being the ones the
    // channels find.
    mTimeWarpsSet.reset();
    mTimeWarpsSet = std::make_unique<FbxTakeTimeWarps>(*mFbx, &scene, take);
    mTakeTimeWarpSet = scene.GetTakeTimeWarpSet(take);
}

bool FbxReaderFbx6::ApplyTakeImportOffset(FbxScene& scene, const FbxTakeInfo& take) {
    return FbxApplyTakeImportOffset(scene, take);
}

bool FbxReaderFbx6::CheckScene() {
    if (!mSceneCheck || ImportOption("RelaxedFbxCheck", false)) return true;
    if (!mSceneCheck->Validate(FbxSceneChecker::eSceneGraphCycles, false)) return false;
    mSceneCheck->Validate(FbxSceneChecker::eSkins | FbxSceneChecker::eSkinClusters | FbxSceneChecker::eShapes |
                              FbxSceneChecker::eSelectionNodes,
                          true);
    return true;
}

// The passes over the whole scene once every section is in.
bool FbxReaderFbx6::FixUps(FbxScene& scene) {
    RebuildTrimSurfaceRegions();
    FixSubDivisions();
    ConvertLegacyShapeAnimation(scene);
    // The layer elements name the node's materials and textures now: the
    // textures move onto the materials' channels.
    FbxMaterialConverter converter(GetManager());
    converter.ConnectTexturesToMaterials(&scene);
    CopyLayeredTextureAlphas(scene);
    RenameObjects();
    // The switcher finds its cameras by the names they have once decoded.
    FixCameraAnimation(scene);
    ConvertSpotLightCones(scene);
    return mSections->FinishScene(mImportFlags.animation);
}

namespace {

// Nested documents deeper than this are left as they are (connections may
// even make a document its own source).
constexpr int kMaxDocumentDepth = 64;

// The typed lists are indexed directly; the untyped one is walked from its
// start for every index, which made this pass grow with the square of the
// object count.
void RemoveDocumentNamePrefixAt(FbxDocument& document, int depth) {
    if (depth > kMaxDocumentDepth) return;
    for (int i = 0; i < document.GetSrcObjectCount<FbxDocument>(); i++)
        RemoveDocumentNamePrefixAt(*document.GetSrcObject<FbxDocument>(i), depth + 1);
    if (!document.GetParentDocument()) return;
    const std::string prefix = std::string(document.GetNameWithoutNameSpacePrefix().Buffer()) + "::";
    for (int i = 0; i < document.GetSrcObjectCount<FbxObject>(); i++) {
        FbxObject* object = document.GetSrcObject<FbxObject>(i);
        const std::string name = object->GetName();
        // A name that is the prefix alone keeps it rather than become empty.
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            object->SetInitialName(name.substr(prefix.size()).c_str());
    }
}

}  // namespace

void FbxReaderFbx6::RemoveDocumentNamePrefix(FbxDocument* document) {
    if (document) RemoveDocumentNamePrefixAt(*document, 0);
}

// The camera animation the file keeps in another form than the scene's:
// the switcher's camera index.
void FbxReaderFbx6::FixCameraAnimation(FbxScene& scene) { RemapCameraSwitcherIndices(scene); }

void FbxReaderFbx6::RemapCameraSwitcherIndices(FbxScene& scene) { FbxRemapCameraSwitcherIndices(scene, false); }

void FbxReaderFbx6::ConvertLegacyShapeAnimation(FbxScene& scene) {
    for (int g = 0; g < scene.GetSrcObjectCount<FbxGeometry>(); g++) {
        FbxGeometry* geometry = scene.GetSrcObject<FbxGeometry>(g);
        for (int d = 0; d < geometry->GetDeformerCount(FbxDeformer::eBlendShape); d++) {
            auto* blend = FbxCast<FbxBlendShape>(geometry->GetDeformer(d, FbxDeformer::eBlendShape));
            for (int c = 0; blend && c < blend->GetBlendShapeChannelCount(); c++) {
                FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(c);
                FbxShape* shape = channel && channel->GetTargetShapeCount() > 0 ? channel->GetTargetShape(0) : nullptr;
                if (shape) FbxMoveLegacyShapeWeight(scene, *geometry, *shape, *channel);
            }
        }
    }
}

void FbxReaderFbx6::ConvertSpotLightCones(FbxScene& scene) {
    for (int i = 0; i < scene.GetSrcObjectCount<FbxLight>(); i++) {
        FbxLight* light = scene.GetSrcObject<FbxLight>(i);
        for (auto [older, angle] :
             {std::pair{"HotSpot", &light->InnerAngle}, std::pair{"Cone angle", &light->OuterAngle}}) {
            FbxProperty from = light->FindProperty(older);
            if (!from.IsValid() || from.GetPropertyDataType() != angle->GetPropertyDataType()) continue;
            double value = 0;
            if (!from.Get(&value, eFbxDouble)) continue;
            angle->Set(value);
            // Its animation goes with it, unless the angle has its own.
            const FbxCriteria curve_nodes = FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId);
            for (int n = from.GetSrcObjectCount(curve_nodes) - 1; n >= 0; n--) {
                FbxObject* curves = from.GetSrcObject(curve_nodes, n);
                from.DisconnectSrcObject(curves);
                if (angle->GetSrcObjectCount(curve_nodes) == 0) angle->ConnectSrcObject(curves);
            }
            // The angle holds it now: the older name goes, so that a file
            // written again (which writes it from the angle) reads back as
            // the scene it was written from.
            from.Destroy();
        }
    }
}

void FbxReaderFbx6::RebuildTrimSurfaceRegions() { mSections->RebuildTrimSurfaceRegions(); }

void FbxReaderFbx6::FixSubDivisions() { mSections->FixSubDivisions(); }

// Names made unique by the writer get theirs back.
void FbxReaderFbx6::RenameObjects() { mSections->DecodeNames(); }

// The folder the file's embedded media went to, when there is one.
void FbxReaderFbx6::StoreMediaFolder(FbxDocument& document) {
    const std::string folder = mFbx ? mSections->MediaFolder() : std::string();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
    FbxDocumentInfo* info = document.GetDocumentInfo();
    if (!info) {
        info = FbxDocumentInfo::Create(&GetManager(), "");
        document.SetDocumentInfo(info);
    }
    info->EmbeddedUrl.Set(FbxString(folder.c_str()));
}

}  // namespace fbxsdk
