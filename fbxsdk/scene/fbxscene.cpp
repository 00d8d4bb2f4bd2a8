#include "fbxsdk/scene/fbxscene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxdatetime.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/cache/fbxcache.h"
#include "fbxsdk/scene/fbxcamera.h"
#include "fbxsdk/scene/fbxcamerastereo.h"
#include "fbxsdk/scene/fbxcontainer.h"
#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/fbxlight.h"
#include "fbxsdk/scene/fbxlodgroup.h"
#include "fbxsdk/scene/fbxmediaclip.h"
#include "fbxsdk/scene/fbxpose.h"
#include "fbxsdk/scene/fbxregister.h"
#include "fbxsdk/scene/fbxscene_internal.h"
#include "fbxsdk/scene/fbxscenereference.h"
#include "fbxsdk/scene/fbxselectionset.h"
#include "fbxsdk/scene/fbxthumbnail.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxCollection)
FBXSDK_OBJECT_IMPLEMENT(FbxDocumentInfo)
FBXSDK_OBJECT_IMPLEMENT(FbxDocument)
FBXSDK_OBJECT_IMPLEMENT(FbxGlobalSettings)
FBXSDK_OBJECT_IMPLEMENT(FbxScene)

FbxDocument* FbxObject::GetDocument() const { return GetDstObject<FbxDocument>(0); }
FbxScene* FbxObject::GetScene() const { return GetDstObject<FbxScene>(0); }

void FbxObject::SetDocument(FbxDocument* document) {
    if (!document) {
        if (FbxDocument* current = GetDocument()) current->DisconnectSrcObject(this);
        return;
    }
    if (document == this) return;
    if (!IsConnectedDstObject(document)) document->ConnectSrcObject(this);
    for (int i = 0; i < GetSrcObjectCount(); i++)
        if (FbxObject* source = GetSrcObject(i);
            source && source != document && !source->GetDocument() && !FbxCast<FbxDocument>(source))
            document->ConnectSrcObject(source);
}

FbxPeripheral* FbxObject::GetPeripheral() const {
    FbxDocument* document = GetDocument();
    return document && document != this ? document->GetPeripheral() : nullptr;
}

int FbxObject::ContentLoad() {
    if (ContentIsLoaded()) return 2;
    FbxPeripheral* peripheral = GetPeripheral();
    if (!peripheral || !peripheral->LoadContentOf(this)) return 0;
    SetObjectFlags(eContentLoaded, true);
    return 1;
}

int FbxObject::ContentUnload() {
    if (!ContentIsLoaded()) return 2;
    FbxPeripheral* peripheral = GetPeripheral();
    if (!peripheral || !peripheral->CanBeUnloaded(this) || !peripheral->UnloadContentOf(this)) return 0;
    SetObjectFlags(eContentLoaded, false);
    return 1;
}

void FbxCollection::Clear() { DisconnectAllSrcObject(); }
bool FbxCollection::Contains(const FbxObject* member) const { return IsConnectedSrcObject(member); }
void FbxCollection::SetSelectedAll(bool selected) {
    for (int i = 0; i < GetMemberCount(); i++) GetMember(i)->SetSelected(selected);
}

void FbxDocumentInfo::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    const FbxString empty;
    Url = FbxDeclareProperty(this, "Url", "DocumentUrl", empty, force);
    SrcDocumentUrl = FbxDeclareProperty(this, "Url", "SrcDocumentUrl", empty, force);
    // The two groups are compounds without value; their children are static.
    auto child = [&](FbxProperty& parent, const char* type, const char* name, auto def) {
        bool found = false;
        FbxProperty p = FbxProperty::Create(parent, FbxGetDataTypeFromName(type), name, "", true, &found);
        if (force || !found) p.Set(def, false);
        p.ModifyFlag(FbxPropertyFlags::eStatic, true);
        return p;
    };
    auto date_child = [&](FbxProperty& parent) {
        bool found = false;
        FbxProperty p =
            FbxProperty::Create(parent, FbxGetDataTypeFromName("DateTime"), "DateTime_GMT", "", true, &found);
        if (force || !found) {
            const FbxDateTime none;
            p.Set(static_cast<const void*>(&none), eFbxDateTime, false);
        }
        p.ModifyFlag(FbxPropertyFlags::eStatic, true);
        return p;
    };
    Original = FbxProperty::Create(this, FbxCompoundDT(), "Original");
    Original_ApplicationVendor = child(Original, "KString", "ApplicationVendor", empty);
    Original_ApplicationName = child(Original, "KString", "ApplicationName", empty);
    Original_ApplicationVersion = child(Original, "KString", "ApplicationVersion", empty);
    Original_DateTime_GMT = date_child(Original);
    Original_FileName = child(Original, "KString", "FileName", empty);
    LastSaved = FbxProperty::Create(this, FbxCompoundDT(), "LastSaved");
    LastSaved_ApplicationVendor = child(LastSaved, "KString", "ApplicationVendor", empty);
    LastSaved_ApplicationName = child(LastSaved, "KString", "ApplicationName", empty);
    LastSaved_ApplicationVersion = child(LastSaved, "KString", "ApplicationVersion", empty);
    LastSaved_DateTime_GMT = date_child(LastSaved);
    EmbeddedUrl = FbxDeclareProperty(this, "Url", "DocumentEmbeddedUrl", empty, force, FbxPropertyFlags::eNotSavable);
    // The thumbnail link is cleared as a null thumbnail clears it: only when
    // the set request is granted.
    bool found = false;
    SceneThumbnail = FbxProperty::Create(this, FbxReferenceDT(), "SceneThumbnail", "", true, &found);
    if (force || !found) {
        SceneThumbnail.ModifyFlag(FbxPropertyFlags::eNotSavable, true);
        if (SceneThumbnail.NotifySetRequest()) SceneThumbnail.DisconnectAllSrcObject();
    }
    SceneThumbnail.ModifyFlag(FbxPropertyFlags::eStatic, true);
}

void FbxDocumentInfo::Destruct(bool recursive) {
    // Its document no longer holds it.
    if (owner_ && owner_->info_ == this) owner_->info_ = nullptr;
    owner_ = nullptr;
    Clear();
    FbxObject::Destruct(recursive);
}

FbxObject& FbxDocumentInfo::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    const auto& source = static_cast<const FbxDocumentInfo&>(object);
    Title = source.Title;
    Subject = source.Subject;
    Author = source.Author;
    Keywords = source.Keywords;
    Revision = source.Revision;
    Comment = source.Comment;
    return *this;
}

FbxThumbnail* FbxDocumentInfo::GetSceneThumbnail() {
    SceneThumbnail.NotifyGet();
    return FbxCast<FbxThumbnail>(SceneThumbnail.GetSrcObject(0));
}

void FbxDocumentInfo::SetSceneThumbnail(FbxThumbnail* thumbnail) {
    if (!SceneThumbnail.NotifySetRequest()) return;
    SceneThumbnail.DisconnectAllSrcObject();
    if (thumbnail && SceneThumbnail.ConnectSrcObject(thumbnail)) {
        SceneThumbnail.SetValueInheritType(FbxPropertyFlags::eOverride);
        SceneThumbnail.NotifySet();
    }
}

void FbxDocumentInfo::Clear() {
    for (FbxDocumentInfoText* text : {&Title, &Subject, &Author, &Keywords, &Revision, &Comment}) text->Clear();
    SetSceneThumbnail(nullptr);
    const FbxString empty;
    const FbxDateTime zero;
    for (FbxPropertyString* p :
         {&Original_ApplicationName, &Original_ApplicationVendor, &Original_ApplicationVersion, &Original_FileName,
          &LastSaved_ApplicationName, &LastSaved_ApplicationVendor, &LastSaved_ApplicationVersion, &EmbeddedUrl})
        if (p->IsValid()) p->Set(empty);
    for (FbxProperty* p : {&Original_DateTime_GMT, &LastSaved_DateTime_GMT})
        if (p->IsValid()) p->Set(static_cast<const void*>(&zero), eFbxDateTime);
}

void FbxDocument::Construct(const FbxObject* from) {
    FbxCollection::Construct(from);
    // The copy of a clone source may have made it already.
    if (GetFbxManager() && !info_) {
        info_ = FbxDocumentInfo::Create(GetFbxManager(), "");
        // The document owns its information; the manager does not list it.
        GetFbxManager()->UnregisterObject(info_);
        info_->owner_ = this;
    }
    // A clone takes the source's information and shares its picture.
    if (const FbxDocument* source = FbxCast<FbxDocument>(from); source && source->info_ && info_) {
        info_->Copy(*source->info_);
        info_->SetSceneThumbnail(source->info_->GetSceneThumbnail());
    }
}
void FbxDocument::ConstructProperties(bool force) {
    FbxCollection::ConstructProperties(force);
    Roots = FbxDeclareReference(this, "SourceObject", force);
    ActiveAnimStackName = FbxDeclareProperty(this, "KString", "ActiveAnimStackName", FbxString(""), force);
}
void FbxDocument::Destruct(bool recursive) {
    takes_.clear();
    if (info_) {
        info_->owner_ = nullptr;
        info_->Destroy();
        info_ = nullptr;
    }
    FbxCollection::Destruct(recursive);
}
void FbxDocument::Clear() {
    SetDocumentInfo(nullptr);
    for (int i = GetSrcObjectCount() - 1; i >= 0; i--) DisconnectSrcObject(GetSrcObject(i));
}
void FbxDocument::Compact() {
    for (int i = 0; i < GetSrcObjectCount(); i++)
        if (FbxObject* o = GetSrcObject(i)) o->Compact();
    takes_.shrink_to_fit();
}
void FbxDocument::SetDocumentInfo(FbxDocumentInfo* info) {
    if (info == info_) return;
    if (info_) {
        info_->owner_ = nullptr;
        info_->Destroy();
    }
    info_ = info;
    if (!info_) return;
    // The document owns its information: the manager must not destroy it
    // on its own (before the document, which would destroy it again).
    if (FbxManager* manager = info_->GetFbxManager()) manager->UnregisterObject(info_);
    // Another document that held it lets it go, so that only one destroys it.
    if (info_->owner_ && info_->owner_ != this && info_->owner_->info_ == info_) info_->owner_->info_ = nullptr;
    info_->owner_ = this;
}
FbxObject& FbxDocument::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxCollection::Copy(object);
    const FbxDocument& from = static_cast<const FbxDocument&>(object);
    peripheral_ = from.peripheral_;
    ActiveAnimStackName.Set(from.ActiveAnimStackName.Get());
    const size_t n = from.takes_.size();
    for (size_t i = 0; i < n; i++) takes_.push_back(std::make_unique<FbxTakeInfo>(*from.takes_[i]));
    if (info_) info_->Clear();
    if (from.info_) {
        if (!info_ && GetFbxManager()) SetDocumentInfo(FbxDocumentInfo::Create(GetFbxManager(), ""));
        if (info_) info_->Copy(*from.info_);
    }
    return *this;
}
FbxTakeInfo* FbxDocument::GetTakeInfo(const FbxString& name) const {
    for (const auto& t : takes_)
        if (t->mName == name) return t.get();
    return nullptr;
}
FbxAnimStack* FbxDocument::FindAnimStack(const char* name) const {
    const int n = GetSrcObjectCount<FbxAnimStack>();
    for (int i = 0; name && i < n; i++)
        if (std::strcmp(GetSrcObject<FbxAnimStack>(i)->GetName(), name) == 0) return GetSrcObject<FbxAnimStack>(i);
    return nullptr;
}
bool FbxDocument::SetTakeInfo(const FbxTakeInfo& info) {
    FbxAnimStack* stack = FindAnimStack(info.mName.Buffer());
    if (!stack) return false;
    FbxTakeInfo* stored = GetTakeInfo(info.mName);
    if (stored) {
        *stored = info;
    } else {
        takes_.push_back(std::make_unique<FbxTakeInfo>(info));
        stored = takes_.back().get();
    }
    stack->Reset();
    stack->Description.Set(stored->mDescription);
    stack->SetLocalTimeSpan(stored->mLocalTimeSpan);
    stack->SetReferenceTimeSpan(stored->mReferenceTimeSpan);
    return true;
}
bool FbxDocument::CreateAnimStack(const char* name, FbxStatus* status) {
    if (status) status->Clear();
    const char* n = name ? name : "";
    if (FindAnimStack(n)) {
        if (status) status->SetCode(FbxStatus::eFailure, "An AnimStack with this name already exists: %s", n);
        return false;
    }
    FbxAnimStack* stack = FbxAnimStack::Create(this, n);
    FbxAnimLayer* layer = stack ? FbxAnimLayer::Create(this, "Layer0") : nullptr;
    if (!layer) {
        if (status) status->SetCode(FbxStatus::eFailure, "Unable to create the the animation stack: %s", n);
        return false;
    }
    stack->Add(layer);
    return true;
}
void FbxDocument::FillAnimStackNameArray(FbxArray<FbxString*>& names) const {
    for (FbxString* s : names) delete s;
    names.Clear();
    for (int i = 0; i < GetSrcObjectCount<FbxAnimStack>(); i++)
        names.Add(new FbxString(GetSrcObject<FbxAnimStack>(i)->GetName()));
}
void FbxDocument::SetDocument(FbxDocument* parent) {
    if (FbxDocument* current = GetParentDocument()) DisconnectDstObject(current);
    if (parent && parent != this && !IsConnectedDstObject(parent)) ConnectDstObject(parent);
}
FbxDocument* FbxDocument::GetRootDocument() const {
    const FbxDocument* d = this;
    while (FbxDocument* p = d->GetParentDocument()) d = p;
    return const_cast<FbxDocument*>(d);
}

void FbxGlobalSettings::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    auto decl = [&](const char* type, const char* name, auto def) { return FbxDeclareProperty(this, type, name, def, force); };
    UpAxis = decl("Integer", "UpAxis", 1);
    UpAxisSign = decl("Integer", "UpAxisSign", 1);
    FrontAxis = decl("Integer", "FrontAxis", 2);
    FrontAxisSign = decl("Integer", "FrontAxisSign", 1);
    CoordAxis = decl("Integer", "CoordAxis", 0);
    CoordAxisSign = decl("Integer", "CoordAxisSign", 1);
    OriginalUpAxis = decl("Integer", "OriginalUpAxis", -1);
    OriginalUpAxisSign = decl("Integer", "OriginalUpAxisSign", 1);
    UnitScaleFactor = decl("Number", "UnitScaleFactor", 1.0);
    OriginalUnitScaleFactor = decl("Number", "OriginalUnitScaleFactor", 1.0);
    AmbientColor = decl("Color", "AmbientColor", FbxDouble3(0, 0, 0));
    DefaultCamera = decl("KString", "DefaultCamera", FbxString("Producer Perspective"));
    TimeMode = FbxDeclareEnum(this, "TimeMode", 0, force,
                              {"Default", "Frames120", "Frames100", "Frames60", "Frames50", "Frames48", "Frames30",
                               "Frames30_DROP", "NTSC_DropFrame", "NTSC_FullFrame", "PAL", "Frames24", "Frames1000",
                               "Film_FullFrame", "Custom", "Frames96", "Frames72", "Frames5994", "TimeModeCount"});
    TimeProtocol = FbxDeclareEnum(this, "TimeProtocol", 2, force, {"SMPTE", "FrameCount", "DefaultProtocol"});
    SnapOnFrameMode = FbxDeclareEnum(this, "SnapOnFrameMode", 0, force,
                                     {"NoSnap", "SnapOnFrame", "PlayOnFrame", "SnapAndPlayOnFrame"});
    TimeSpanStart = decl("Time", "TimeSpanStart", FbxTime(0));
    TimeSpanStop = decl("Time", "TimeSpanStop", FbxTime(FbxTime::kTicksPerSecond));
    CustomFrameRate = decl("Number", "CustomFrameRate", -1.0);
    // The markers' parent holds no value and keeps its flags as they are.
    TimeMarkers = FbxProperty::Create(this, FbxCompoundDT(), "TimeMarker");
    CurrentTimeMarker = decl("Integer", "CurrentTimeMarker", -1);
}
void FbxGlobalSettings::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    axis_ = FbxAxisSystem::Default();
    marker_count_ = 0;
    const FbxGlobalSettings* source = FbxCast<FbxGlobalSettings>(from);
    if (!from) {
        RestoreDefaultSettings();
    } else if (source) {
        axis_ = source->axis_;
        // The base construction may have taken the source's marker children
        // over already: the list is rebuilt so that each marker is there once.
        ClearTimeMarker();
        for (int i = 0, n = source->GetTimeMarkerCount(); i < n; i++) AddTimeMarker(source->GetTimeMarker(i));
        SetCurrentTimeMarker(source->GetCurrentTimeMarker());
    }
}

void FbxGlobalSettings::RestoreDefaultSettings() {
    ResetProperties();
    WriteAxisProperties();
    SetCurrentTimeMarker(-1);
    ClearTimeMarker();
}

FbxObject& FbxGlobalSettings::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    const FbxGlobalSettings& from = static_cast<const FbxGlobalSettings&>(object);
    FbxObject::Copy(object);
    axis_ = from.axis_;
    SetAmbientColor(from.GetAmbientColor());
    DefaultCamera.Set(from.DefaultCamera.Get());
    // A "Default" mode is taken over as the mode it stands for.
    SetTimeMode(from.GetTimeMode());
    FbxTimeSpan span;
    from.GetTimelineDefaultTimeSpan(span);
    SetTimelineDefaultTimeSpan(span);
    SetCustomFrameRate(from.GetCustomFrameRate());
    ClearTimeMarker();
    for (int i = 0, n = from.GetTimeMarkerCount(); i < n; i++) AddTimeMarker(from.GetTimeMarker(i));
    SetCurrentTimeMarker(from.GetCurrentTimeMarker());
    return *this;
}
FbxTime::EMode FbxGlobalSettings::GetTimeMode() const {
    FbxTime::EMode mode = (FbxTime::EMode)TimeMode.Get();
    if (mode == FbxTime::eDefaultMode) mode = FbxTime::GetGlobalTimeMode();
    return mode == FbxTime::eDefaultMode ? FbxTime::eFrames30 : mode;
}
FbxTime::EProtocol FbxGlobalSettings::GetTimeProtocol() const {
    FbxTime::EProtocol protocol = (FbxTime::EProtocol)TimeProtocol.Get();
    if (protocol == FbxTime::eDefaultProtocol) protocol = FbxTime::GetGlobalTimeProtocol();
    return protocol == FbxTime::eDefaultProtocol ? FbxTime::eFrameCount : protocol;
}
double FbxGlobalSettings::GetCustomFrameRate() const {
    return GetTimeMode() == FbxTime::eCustom ? CustomFrameRate.Get() : -1.0;
}

int FbxGlobalSettings::GetTimeMarkerCount() const {
    if (marker_count_ == 0 && TimeMarkers.IsValid())
        for (FbxProperty c = TimeMarkers.GetChild(); c.IsValid(); c = c.GetSibling()) marker_count_++;
    return marker_count_;
}
bool FbxGlobalSettings::StoreTimeMarker(int index, const TimeMarker& marker, FbxStatus* status, bool add) {
    if (!TimeMarkers.IsValid()) {
        if (status) status->SetCode(FbxStatus::eFailure);
        return false;
    }
    if (index < 0 || (!add && index >= marker_count_)) {
        if (status) status->SetCode(FbxStatus::eIndexOutOfRange);
        return false;
    }
    char text_time[32];
    std::snprintf(text_time, sizeof text_time, "%lld", (long long)marker.mTime.Get());
    const FbxString text = marker.mName + "|" + text_time + (marker.mLoop ? "|1" : "|0");
    if (add) index = marker_count_;
    char key[16];
    std::snprintf(key, sizeof key, "%d", index);
    FbxProperty child = TimeMarkers.Find(key, true);
    if (!child.IsValid() && add) {
        child = FbxProperty::Create(TimeMarkers, FbxStringDT(), key, "", true);
        if (!child.IsValid()) {
            if (status) status->SetCode(FbxStatus::eFailure);
            return false;
        }
        marker_count_++;
    }
    if (!child.IsValid() || !child.Set(text, false)) {
        if (status) status->SetCode(FbxStatus::eFailure);
        return false;
    }
    return true;
}
void FbxGlobalSettings::AddTimeMarker(const TimeMarker& marker, FbxStatus* status) {
    // The count is established from the stored children before appending.
    StoreTimeMarker(GetTimeMarkerCount(), marker, status, true);
}
FbxGlobalSettings::TimeMarker FbxGlobalSettings::GetTimeMarker(int index, FbxStatus* status) const {
    if (status) status->Clear();
    if (!TimeMarkers.IsValid()) {
        if (status) status->SetCode(FbxStatus::eFailure);
        return {};
    }
    if (index < 0 || index >= marker_count_) {
        if (status) status->SetCode(FbxStatus::eIndexOutOfRange);
        return {};
    }
    char key[16];
    std::snprintf(key, sizeof key, "%d", index);
    const FbxProperty child = TimeMarkers.Find(key, true);
    if (!child.IsValid()) return {};
    const std::string text = child.Get<FbxString>().Buffer();
    const size_t loop_bar = text.rfind('|');
    if (text.size() < 4 || loop_bar == std::string::npos) {
        if (status) status->SetCode(FbxStatus::eFailure);
        return {};
    }
    TimeMarker marker;
    marker.mLoop = std::atoi(text.c_str() + loop_bar + 1) == 1;
    const std::string rest = text.substr(0, loop_bar);
    const size_t time_bar = rest.rfind('|');
    if (time_bar == std::string::npos) {
        if (status) status->SetCode(FbxStatus::eFailure);
        return {};
    }
    // Read as a number and cut to whole ticks; a name may hold bars itself.
    const double ticks = std::strtod(rest.c_str() + time_bar + 1, nullptr);
    marker.mTime.Set(std::isfinite(ticks) && std::fabs(ticks) < 9.2e18 ? (int64_t)ticks : 0);
    marker.mName = FbxString(rest.substr(0, time_bar).c_str());
    return marker;
}
void FbxGlobalSettings::ClearTimeMarker() {
    if (TimeMarkers.IsValid()) TimeMarkers.DestroyChildren();
    marker_count_ = 0;
    SetCurrentTimeMarker(-1);
}
bool FbxGlobalSettings::SetCurrentTimeMarker(int index, FbxStatus* status) {
    if (status) status->Clear();
    if (index >= -1 && index < GetTimeMarkerCount()) {
        CurrentTimeMarker.Set(index);
        return true;
    }
    if (status) status->SetCode(FbxStatus::eIndexOutOfRange);
    return false;
}
void FbxGlobalSettings::SetAxisSystem(const FbxAxisSystem& a) {
    axis_ = a;
    WriteAxisProperties();
}
void FbxGlobalSettings::WriteAxisProperties() {
    UpAxis.Set(axis_.GetUpAxis());
    UpAxisSign.Set(axis_.GetUpSign());
    FrontAxis.Set(axis_.GetFrontAxis());
    FrontAxisSign.Set(axis_.GetFrontSign());
    CoordAxis.Set(axis_.GetCoorAxis());
    CoordAxisSign.Set(axis_.GetCoorSign());
}
FbxAxisSystem FbxGlobalSettings::GetAxisSystem() const {
    auto axis = [](int v) { return v >= 0 && v <= 2 ? v : 0; };
    auto sign = [](int v) { return v < 0 ? -1 : 1; };
    axis_.up_axis_ = axis(UpAxis.Get());
    axis_.up_sign_ = sign(UpAxisSign.Get());
    axis_.front_axis_ = axis(FrontAxis.Get());
    axis_.front_sign_ = sign(FrontAxisSign.Get());
    axis_.coord_axis_ = axis(CoordAxis.Get());
    axis_.coord_sign_ = sign(CoordAxisSign.Get());
    return axis_;
}
void FbxGlobalSettings::SetSystemUnit(const FbxSystemUnit& unit) { UnitScaleFactor.Set(unit.GetScaleFactor()); }
FbxColor FbxGlobalSettings::GetAmbientColor() const {
    const FbxDouble3 c = AmbientColor.Get();
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return FbxColor(unit(c[0]), unit(c[1]), unit(c[2]), 1.0);
}
void FbxGlobalSettings::SetAmbientColor(const FbxColor& color) {
    AmbientColor.Set(FbxDouble3(color.mRed, color.mGreen, color.mBlue));
}
FbxString FbxGlobalSettings::GetDefaultCamera() const { return DefaultCamera.Get(); }
bool FbxGlobalSettings::SetDefaultCamera(const char* camera) {
    if (!camera) return false;
    DefaultCamera.Set(FbxString(camera));
    return true;
}
FbxSystemUnit FbxGlobalSettings::GetSystemUnit() const { return FbxSystemUnit(UnitScaleFactor.Get()); }
void FbxGlobalSettings::SetTimelineDefaultTimeSpan(const FbxTimeSpan& span) {
    TimeSpanStart.Set(span.GetStart());
    TimeSpanStop.Set(span.GetStop());
}
void FbxGlobalSettings::GetTimelineDefaultTimeSpan(FbxTimeSpan& span) const {
    span.Set(TimeSpanStart.Get(), TimeSpanStop.Get());
}

void FbxScene::Construct(const FbxObject* from) {
    FbxDocument::Construct(from);
    FbxManager* m = GetFbxManager();
    root_ = FbxNode::Create(m, "RootNode");
    m->UnregisterObject(root_);
    ConnectSrcObject(root_);
    camera_settings_ = std::make_unique<FbxGlobalCameraSettings>(*this);
    CreateGlobalSettings();
    CreateAnimationEvaluator();
    current_stack_ = nullptr;
    if (const FbxScene* source = FbxCast<FbxScene>(from)) {
        light_settings_ = source->light_settings_;
        *camera_settings_ = *source->camera_settings_;
        settings_->Copy(*source->settings_);
    }
}
void FbxScene::CreateGlobalSettings() {
    FbxManager* m = GetFbxManager();
    settings_ = FbxGlobalSettings::Create(m, "GlobalSettings");
    m->UnregisterObject(settings_);
    ConnectSrcObject(settings_);
}
void FbxScene::Destruct(bool recursive) {
    evaluator_ = nullptr;
    current_stack_ = nullptr;
    camera_settings_.reset();
    take_time_warps_.reset();
    // The scene's picture goes with it unless something else holds it.
    if (FbxDocumentInfo* info = GetDocumentInfo())
        if (FbxThumbnail* thumbnail = info->GetSceneThumbnail()) {
            const int links = thumbnail->GetSrcObjectCount() + thumbnail->GetDstObjectCount() +
                              thumbnail->GetSrcPropertyCount() + thumbnail->GetDstPropertyCount();
            if (links <= 1) {
                info->SetSceneThumbnail(nullptr);
                thumbnail->Destroy();
            }
        }
    if (root_) root_->Destroy();
    if (settings_) settings_->Destroy();
    root_ = nullptr;
    settings_ = nullptr;
    FbxDocument::Destruct(recursive);
}
void FbxScene::Clear() {
    current_stack_ = nullptr;
    FbxManager* m = GetFbxManager();
    // The root node and the evaluator stay (the evaluator forgets what it
    // evaluated); everything else the scene holds goes.
    FbxAnimEvaluator* evaluator = evaluator_;
    if (root_) DisconnectSrcObject(root_);
    if (evaluator) DisconnectSrcObject(evaluator);
    if (camera_settings_) camera_settings_->RestoreDefaultSettings();
    // The camera settings keep their switcher (and own it and its node).
    FbxCameraSwitcher* switcher = camera_settings_ ? camera_settings_->GetCameraSwitcher() : nullptr;
    FbxNode* switcher_node = switcher ? switcher->GetNode() : nullptr;
    FbxDocumentInfo* info = GetDocumentInfo();
    // Destroying one object may take others with it.
    for (int i = GetSrcObjectCount() - 1; i >= 0; i = std::min(i - 1, GetSrcObjectCount() - 1)) {
        FbxObject* o = GetSrcObject(i);
        if (!o || o == info || o == switcher || o == switcher_node) continue;
        if (o == settings_) settings_ = nullptr;
        o->Destroy();
    }
    if (settings_) settings_->Destroy();
    settings_ = nullptr;
    light_settings_.RestoreDefaultSettings();
    ActiveAnimStackName.Set(FbxString(""));
    ClearTakeInfos();
    // The information read from a file goes with the rest.
    FbxDocument::Clear();
    if (root_) {
        while (root_->GetChildCount() > 0) root_->RemoveChild(root_->GetChild(0));
        ConnectSrcObject(root_);
    }
    if (evaluator) {
        evaluator->Reset();
        ConnectSrcObject(evaluator);
    } else {
        CreateAnimationEvaluator();
    }
    CreateGlobalSettings();
    if (m && m->HasDefaultAnimationEvaluator()) m->GetDefaultAnimationEvaluator()->Reset();
}
namespace {
// The objects their owners cloned (a geometry's deformers and their
// clusters, blend shapes and shapes) are not in the set, so the clone
// manager does not link them: each takes, in place of a source the set
// cloned, that source's clone (a cloned cluster's link is the cloned bone).
void PointOwnedClonesAtClones(FbxScene& clone, FbxCloneSet& set) {
    // The set also records the clones of owned objects (their owners'
    // clones note them there): those are linked here too.
    FbxCloneManager manager;
    std::set<const FbxObject*> listed;
    for (const auto& entry : set)
        if (entry.second.mObjectClone && !manager.IsOwnedByGeometry(entry.first))
            listed.insert(entry.second.mObjectClone);
    auto remap = [&](FbxProperty p) {
        std::vector<FbxObject*> sources;
        bool changed = false;
        for (int i = 0; i < p.GetSrcObjectCount(); i++) {
            FbxObject* s = p.GetSrcObject(i);
            auto it = set.find(s);
            FbxObject* mapped = it != set.end() && it->second.mObjectClone ? it->second.mObjectClone : s;
            changed = changed || mapped != s;
            sources.push_back(mapped);
        }
        if (!changed) return;
        p.DisconnectAllSrcObject();
        for (FbxObject* s : sources) p.ConnectSrcObject(s);
    };
    for (int i = 0; i < clone.GetSrcObjectCount(); i++) {
        FbxObject* o = clone.GetSrcObject(i);
        if (!o || listed.count(o)) continue;
        remap(o->RootProperty);
        for (FbxProperty p = o->GetFirstProperty(); p.IsValid(); p = o->GetNextProperty(p)) remap(p);
    }
}
}  // namespace

FbxObject* FbxScene::Clone(ECloneType, FbxObject* container, FbxCloneSet* given) const {
    FbxManager* m = GetFbxManager();
    FbxScene* clone = m ? FbxScene::Create(m, GetName()) : nullptr;
    if (!clone) return nullptr;
    clone->Copy(*this);
    if (clone->root_) clone->root_->Destroy();
    clone->root_ = nullptr;
    FbxCloneManager manager;
    const FbxCloneSetElement element(FbxCloneSetElement::eSourceClones, 0, eDeepClone);
    FbxCloneSet local;
    FbxCloneSet& set = given ? *given : local;
    // The clone has its own settings, information and evaluator; the camera
    // settings' switcher came with their copy.
    const FbxCameraSwitcher* switcher = camera_settings_ ? camera_settings_->GetCameraSwitcher() : nullptr;
    const FbxObject* own[] = {settings_, GetDocumentInfo(), evaluator_, switcher,
                              switcher ? switcher->GetNode() : nullptr};
    std::vector<FbxObject*> skip, extra;
    for (int i = 0; i < GetSrcObjectCount(); i++) {
        FbxObject* o = GetSrcObject(i);
        if (!o || std::find(std::begin(own), std::end(own), o) != std::end(own)) continue;
        if (manager.IsOwnedByGeometry(o))
            skip.push_back(o);
        else
            manager.AddCharacterLinks(o, set, extra);
        if (set.count(o)) continue;
        manager.AddDependents(set, o, element, 255);
        set.emplace(o, element);
    }
    for (FbxObject* o : skip) set.erase(o);
    for (FbxObject* o : extra) {
        if (set.count(o)) continue;
        manager.AddDependents(set, o, element, 255);
        set.emplace(o, element);
    }
    if (!manager.CloneSet(set, clone)) {
        clone->Destroy();
        return nullptr;
    }
    PointOwnedClonesAtClones(*clone, set);
    if (container) container->ConnectSrcObject(clone);
    for (int i = 0; i < clone->GetSrcObjectCount(); i++)
        if (std::strcmp(clone->GetSrcObject(i)->GetName(), "RootNode") == 0) {
            clone->root_ = FbxCast<FbxNode>(clone->GetSrcObject(i));
            // The scene destroys its root, as a new scene's.
            if (clone->root_) m->UnregisterObject(clone->root_);
            break;
        }
    return clone;
}
int FbxScene::GetPoseCount() const { return GetSrcObjectCount<FbxPose>(); }
FbxPose* FbxScene::GetPose(int i) const { return GetSrcObject<FbxPose>(i); }

FbxNode* FbxScene::FindNodeByName(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < GetNodeCount(); i++)
        if (std::strcmp(GetNode(i)->GetName(), name) == 0) return GetNode(i);
    return nullptr;
}
void FbxScene::FixInheritType(FbxNode* node) {
    if (!node) return;
    // Depth first in child order, on a list of its own: a file may nest
    // nodes far deeper than the call stack reaches.
    std::vector<FbxNode*> pending;
    for (int i = node->GetChildCount() - 1; i >= 0; i--) pending.push_back(node->GetChild(i));
    while (!pending.empty()) {
        FbxNode* child = pending.back();
        pending.pop_back();
        FbxTransform::EInheritType type;
        child->GetTransformationInheritType(type);
        FbxNode* parent = child->GetParent();
        if (child->mCorrectInheritType && child->GetSkeleton() && type == FbxTransform::eInheritRrs && parent &&
            !parent->GetSkeleton())
            child->SetTransformationInheritType(FbxTransform::eInheritRSrs);
        for (int i = child->GetChildCount() - 1; i >= 0; i--) pending.push_back(child->GetChild(i));
    }
}

void FbxRegisterSceneClasses(FbxManager& m) {
    m.RegisterFbxClass<FbxCollection>("FbxCollection", "Collection", nullptr);
    FbxCollection::ClassId.SetObjectTypePrefix("Collection::");
    m.RegisterFbxClass<FbxDocumentInfo>("FbxDocumentInfo", "SceneInfo", nullptr);
    m.RegisterFbxClass<FbxThumbnail>("FbxThumbnail", "Thumbnail", nullptr);
    FbxThumbnail::ClassId.SetObjectTypePrefix("Thumbnail::");
    m.RegisterFbxClass<FbxDocument>("FbxDocument", "Document", "");
    FbxDocument::ClassId.SetObjectTypePrefix("Document::");
    m.RegisterFbxClass<FbxScene>("FbxScene", "Scene", "Scene");
    m.RegisterFbxClass<FbxGlobalSettings>("FbxGlobalSettings", "GlobalSettings", nullptr);
    m.RegisterFbxClass<FbxNode>("FbxNode", "Model", nullptr);
    FbxNode::ClassId.SetObjectTypePrefix("Model::");
    m.RegisterFbxClass<FbxNodeAttribute>("FbxNodeAttribute", "NodeAttribute", "NodeAttribute");
    m.RegisterFbxClass<FbxNull>("FbxNull", "NodeAttribute", "Null");
    // Markers and bones name their kind themselves (GetTypeName).
    m.RegisterFbxClass<FbxMarker>("FbxMarker");
    m.RegisterFbxClass<FbxSkeleton>("FbxSkeleton");
    m.RegisterFbxClass<FbxLight>("FbxLight", "NodeAttribute", "Light");
    m.RegisterFbxClass<FbxCamera>("FbxCamera", "NodeAttribute", "Camera");
    FbxRegisterCameraStereoClasses(m);
    FbxRegisterLODGroupClasses(m);
    m.RegisterFbxClass<FbxLayerContainer>("FbxLayerContainer", "LayerContainer", nullptr);
    m.RegisterFbxClass<FbxPose>("FbxPose", "Pose", nullptr);
    FbxPose::ClassId.SetObjectTypePrefix("Pose::");
    FbxRegisterConstraintClasses(m);
    FbxRegisterContainerClasses(m);
    FbxRegisterMediaClasses(m);
    FbxRegisterSelectionClasses(m);
    FbxRegisterSceneReferenceClasses(m);
    FbxRegisterGeometryClasses(m);
    FbxRegisterShadingClasses(m);
    FbxRegisterCacheClasses(m);
}

}  // namespace fbxsdk
