#pragma once
// Media clips: external media files the scene uses. An audio clip is a
// sound track with an animatable volume; audio layers group audio clips.
// (Videos, the image sources of textures, are FbxVideo of fbxvideo.h.)
#include <cstdint>
#include <vector>

#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

class FbxMediaClip : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxMediaClip, FbxObject)
public:
    enum EAccessMode { eDisk, eMemory, eDiskAsync };
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    FbxStringList GetTypeFlags() const override {
        FbxStringList flags;
        flags.Add("Clip");
        return flags;
    }
    // The original-format flag and file name back to their defaults.
    virtual void Reset();
    // False for a null or empty name; the property is written only when
    // the name differs.
    virtual bool SetFileName(const char* name);
    virtual bool SetRelativeFileName(const char* name);
    FbxString GetFileName() const { return Path.Get(); }
    FbxString GetRelativeFileName() const { return RelPath.Get(); }
    void SetOriginalFormat(bool on) { original_format_ = on; }
    bool GetOriginalFormat() const { return original_format_; }
    void SetOriginalFilename(const char* name) { original_filename_ = name; }
    const char* GetOriginalFilename() const { return original_filename_.Buffer(); }
    // The media file's bytes when a file embedded them (empty otherwise).
    void SetContent(std::vector<uint8_t> bytes) { content_ = std::move(bytes); }
    const std::vector<uint8_t>& GetContent() const { return content_; }

    FbxPropertyDouble3 Color;
    FbxPropertyTime ClipIn, ClipOut, Offset;
    FbxPropertyDouble PlaySpeed;
    FbxPropertyBool FreeRunning, Loop, Mute;
    FbxPropertyEnum AccessMode;
    FbxPropertyString Path, RelPath;

private:
    bool original_format_ = true;
    FbxString original_filename_;
    std::vector<uint8_t> content_;
};

class FbxAudio : public FbxMediaClip {
    FBXSDK_OBJECT_DECLARE(FbxAudio, FbxMediaClip)
public:
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    // The sound properties to zero and a new "AnimFX|Volume".
    void Reset() override;
    FbxProperty Volume() const { return AnimFX.Find("Volume"); }

    FbxPropertyInt BitRate, SampleRate;
    FbxPropertyT<unsigned char> Channels;
    FbxPropertyTime Duration;
    FbxProperty AnimFX;

private:
    void BuildAnimFX();
};

class FbxAudioLayer : public FbxCollection {
    FBXSDK_OBJECT_DECLARE(FbxAudioLayer, FbxCollection)
public:
    void ConstructProperties(bool force_set) override;

    FbxPropertyBool Mute, Solo, Lock;
    FbxPropertyDouble Volume;
    FbxPropertyDouble3 Color;
};

void FbxRegisterMediaClasses(FbxManager& manager);

}  // namespace fbxsdk
