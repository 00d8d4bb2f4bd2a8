#include "fbxsdk/scene/fbxmediaclip.h"

#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxMediaClip)
FBXSDK_OBJECT_IMPLEMENT(FbxAudio)
FBXSDK_OBJECT_IMPLEMENT(FbxAudioLayer)

void FbxMediaClip::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    FbxMediaClip::Reset();
}

void FbxMediaClip::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    const FbxString empty;
    Path = FbxDeclareProperty(this, "XRefUrl", "Path", empty, force);
    RelPath = FbxDeclareProperty(this, "XRefUrl", "RelPath", empty, force);
    Color = FbxDeclareProperty(this, "Color", "Color", FbxDouble3(0.8, 0.8, 0.8), force);
    ClipIn = FbxDeclareProperty(this, "Time", "ClipIn", FbxTime(0), force);
    ClipOut = FbxDeclareProperty(this, "Time", "ClipOut", FbxTime(0), force);
    Offset = FbxDeclareProperty(this, "Time", "Offset", FbxTime(0), force);
    PlaySpeed = FbxDeclareProperty(this, "Number", "PlaySpeed", 0.0, force);
    FreeRunning = FbxDeclareProperty(this, "Bool", "FreeRunning", false, force);
    Loop = FbxDeclareProperty(this, "Bool", "Loop", false, force);
    Mute = FbxDeclareProperty(this, "Bool", "Mute", false, force);
    AccessMode = FbxDeclareEnum(this, "AccessMode", eDisk, force, {"Disk", "Memory", "DiskAsync"});
    // The value names are appended on every run (a name already listed is
    // turned away), also when the property was found.
    for (const char* value : {"Disk", "Memory", "DiskAsync"}) AccessMode.AddEnumValue(value);
}

FbxObject& FbxMediaClip::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    const auto& source = static_cast<const FbxMediaClip&>(object);
    original_format_ = source.original_format_;
    original_filename_ = source.original_filename_;
    content_ = source.content_;
    return *this;
}

void FbxMediaClip::Reset() {
    original_format_ = true;
    original_filename_.Clear();
}

bool FbxMediaClip::SetFileName(const char* name) {
    if (!name || !*name) return false;
    if (Path.Get() != FbxString(name)) Path.Set(FbxString(name));
    return true;
}

bool FbxMediaClip::SetRelativeFileName(const char* name) {
    if (!name || !*name) return false;
    if (RelPath.Get() != FbxString(name)) RelPath.Set(FbxString(name));
    return true;
}

void FbxAudio::Construct(const FbxObject* from) {
    FbxMediaClip::Construct(from);
    FbxMediaClip::Reset();
}

void FbxAudio::ConstructProperties(bool force) {
    FbxMediaClip::ConstructProperties(force);
    BitRate = FbxDeclareProperty(this, "Integer", "BitRate", 0, force);
    SampleRate = FbxDeclareProperty(this, "Integer", "SampleRate", 0, force);
    Channels = FbxDeclareProperty(this, "UByte", "Channels", (unsigned char)0, force);
    Duration = FbxDeclareProperty(this, "Time", "Duration", FbxTime(0), force);
    BuildAnimFX();
}

FbxObject& FbxAudio::Copy(const FbxObject& object) {
    if (IsCopyCompatible(object)) FbxMediaClip::Copy(object);
    return *this;
}

void FbxAudio::Reset() {
    BitRate.Set(0);
    SampleRate.Set(0);
    Channels.Set(0);
    Duration.Set(FbxTime(0));
    BuildAnimFX();
}

void FbxAudio::BuildAnimFX() {
    if (AnimFX.IsValid()) AnimFX.DestroyRecursively();
    AnimFX = FbxProperty::Create(this, FbxCompoundDT(), "AnimFX");
    FbxProperty volume = FbxProperty::Create(AnimFX, FbxDoubleDT(), "Volume");
    if (volume.IsValid()) {
        volume.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        volume.Set(0.0);
    }
}

void FbxAudioLayer::ConstructProperties(bool force) {
    FbxCollection::ConstructProperties(force);
    Mute = FbxDeclareProperty(this, "Bool", "Mute", false, force);
    Solo = FbxDeclareProperty(this, "Bool", "Solo", false, force);
    Lock = FbxDeclareProperty(this, "Bool", "Lock", false, force);
    Volume = FbxDeclareProperty(this, "Number", "Volume", 0.0, force, FbxPropertyFlags::eAnimatable);
    Color = FbxDeclareProperty(this, "Color", "Color", FbxDouble3(0.8, 0.8, 0.8), force);
}

void FbxRegisterMediaClasses(FbxManager& m) {
    m.RegisterFbxClass("FbxMediaClip", FbxObject::ClassId, nullptr, nullptr, nullptr, &FbxMediaClip::ClassId);
    m.RegisterFbxClass<FbxAudio>("FbxAudio", "Audio", "Clip");
    FbxAudio::ClassId.SetObjectTypePrefix("Audio::");
    m.RegisterFbxClass<FbxAudioLayer>("FbxAudioLayer", "AudioLayer", nullptr);
    FbxAudioLayer::ClassId.SetObjectTypePrefix("AudioLayer::");
}

}  // namespace fbxsdk
