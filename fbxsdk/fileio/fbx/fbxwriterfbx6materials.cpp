// The FBX 6 writer's materials, file textures and videos, in the form FBX 6
// readers expect: a material carries the older colour and factor
// properties beside its own, a file texture its file names, placement,
// alpha source and cropping as plain fields, and a video its file names
// and, when embedding is asked for in a binary file, its media file's
// bytes. An object that references another of its kind writes only what
// differs from that one, and comes after it.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxmaterialcompat.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/utils/fbxpathutils.h"
#include "fbxsdk/utils/fbxusernotification.h"

namespace fbxsdk {

namespace {

// The notification entry of media files that could not be embedded.
constexpr int kMediaNotEmbedded = 6;

void FieldPair(FbxRecordWriting& out, const char* name, const FbxVector2& v) {
    out.Begin(name);
    out.w->ValueD(v[0]);
    out.w->ValueD(v[1]);
    out.End(false);
}

}  // namespace

FbxString FbxWriterFbx6::GetFullFilePath(const char* relative) {
    const std::string& output = mRecords->Target().GetPath();
    if (!relative || !*relative || output.empty()) return relative ? relative : "";
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(output, ec).parent_path();
    return (folder / relative).lexically_normal().generic_string().c_str();
}

FbxString FbxWriterFbx6::GetRelativeFilePath(const char* path) {
    const std::string& output = mRecords->Target().GetPath();
    if (!path || !*path || output.empty()) return "";
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(output, ec).parent_path();
    const std::filesystem::path relative = std::filesystem::absolute(path, ec).lexically_relative(folder);
    return relative.empty() ? FbxString(path) : FbxString(relative.generic_string().c_str());
}

bool FbxWriterFbx6::WriteMaterial(FbxSurfaceMaterial& material) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    out.FieldI("Version", 102);
    const FbxSurfaceMaterial* reference = FbxCast<FbxSurfaceMaterial>(material.GetReferenceTo());
    if (!reference || reference->ShadingModel.Get() != material.ShadingModel.Get())
        out.FieldS("ShadingModel", material.ShadingModel.Get().Lower().Buffer());
    if (!reference || reference->MultiLayer.Get() != material.MultiLayer.Get())
        out.FieldI("MultiLayer", material.MultiLayer.Get() ? 1 : 0);
    // The older colour and factor properties, made for the write alone. One
    // whose sources equal the referenced material's is left to that one,
    // and a property of its name the material held goes.
    std::vector<FbxProperty> made = FbxPutMaterialCompatibilityProperties(material, reference);
    WriteObjectProperties(&material);
    for (FbxProperty& p : made)
        if (p.IsValid()) p.Destroy();
    return true;
}

bool FbxWriterFbx6::WriteTextures(FbxDocument* document) {
    for (FbxTexture* texture : GetSourcesByReferenceDepth<FbxTexture>(document)) {
        if (FbxLayeredTexture* layered = FbxCast<FbxLayeredTexture>(texture)) {
            if (mRecords->TakeObject(*layered)) WriteLayeredTexture(*layered);
        } else if (FbxFileTexture* file = FbxCast<FbxFileTexture>(texture)) {
            if (mRecords->TakeObject(*file)) WriteTexture(*file);
        }
    }
    return true;
}

bool FbxWriterFbx6::WriteTexture(FbxFileTexture& texture) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    if (!WriteObjectHeader(&texture, "Texture")) return false;
    const FbxFileTexture* reference = FbxCast<FbxFileTexture>(texture.GetReferenceTo());
    auto differs = [&](const auto& get) { return !reference || !(get(*reference) == get(texture)); };
    if (!reference) out.FieldS("Type", "TextureVideoClip");
    out.FieldI("Version", 202);
    auto prefixed_name = [](const FbxFileTexture& t) { return t.GetNameWithNameSpacePrefix(); };
    if (differs(prefixed_name)) out.FieldS("TextureName", texture.GetNameWithNameSpacePrefix().Buffer());
    WriteObjectProperties(&texture);
    auto media = [](const FbxFileTexture& t) { return FbxString(t.GetMediaName()); };
    if (differs(media)) out.FieldS("Media", (FbxString("Video::") + texture.GetMediaName()).Buffer());
    auto file = [](const FbxFileTexture& t) { return FbxString(t.GetFileName()); };
    if (differs(file)) out.FieldS("FileName", texture.GetFileName());
    auto relative = [](const FbxFileTexture& t) { return FbxString(t.GetRelativeFileName()); };
    if (differs(relative)) out.FieldS("RelativeFilename", texture.GetRelativeFileName());
    auto translation = [](const FbxFileTexture& t) { return t.GetUVTranslation(); };
    if (differs(translation)) FieldPair(out, "ModelUVTranslation", texture.GetUVTranslation());
    auto scaling = [](const FbxFileTexture& t) { return t.GetUVScaling(); };
    if (differs(scaling)) FieldPair(out, "ModelUVScaling", texture.GetUVScaling());
    auto alpha = [](const FbxFileTexture& t) { return (int)t.GetAlphaSource(); };
    if (differs(alpha)) {
        const int source = texture.GetAlphaSource();
        out.FieldS("Texture_Alpha_Source", source == FbxTexture::eRGBIntensity ? "RGB_Intensity"
                                           : source == FbxTexture::eBlack      ? "Alpha_Black"
                                                                               : "None");
    }
    auto cropping = [](const FbxFileTexture& t) {
        return std::vector<int>{t.GetCropping0(), t.GetCropping1(), t.GetCropping2(), t.GetCropping3()};
    };
    if (differs(cropping)) {
        out.Begin("Cropping");
        for (int c : cropping(texture)) out.w->ValueI(c);
        out.End(false);
    }
    out.End(true);
    return true;
}

bool FbxWriterFbx6::WriteVideos(FbxDocument* document) {
    const std::vector<FbxVideo*> videos = GetSourcesByReferenceDepth<FbxVideo>(document);
    if (videos.empty()) return true;
    // Media files are embedded in binary files only.
    const bool embed = GetOption("Export|AdvOptGrp|Fbx|EMBEDDED", false) && mFileMode != eASCII;
    FbxRecordWriting& out = mRecords->RecordWriting();
    for (FbxVideo* video : videos) {
        if (!mRecords->TakeObject(*video) || !WriteObjectHeader(video, "Video")) continue;
        FbxString file_name = video->GetFileName();
        if (file_name.IsEmpty()) file_name = GetFullFilePath(video->GetRelativeFileName());
        WriteVideo(*video, file_name, embed);
        out.End(true);
    }
    return true;
}

bool FbxWriterFbx6::WriteVideo(FbxVideo& video, const FbxString& file_name, bool embed) {
    FbxRecordWriting& out = mRecords->RecordWriting();
    // An instance holds what its original does.
    if (video.GetReferenceTo()) {
        WriteObjectProperties(&video);
        return true;
    }
    out.FieldS("Type", video.GetTypeName());
    // Written into memory, the video keeps the relative name it has.
    FbxString relative = GetRelativeFilePath(file_name.Buffer());
    if (relative.IsEmpty()) relative = video.GetRelativeFileName();
    video.SetFileName(file_name.Buffer());
    video.SetRelativeFileName(relative.Buffer());
    WriteObjectProperties(&video);
    out.FieldI("UseMipMap", video.GetUseMipMap() ? 1 : 0);
    if (embed) {
        out.FieldI("Version", 101);
        out.FieldI("OriginalFormat", 1);
        out.FieldS("OriginalFilename", file_name.Buffer());
    }
    out.FieldS("Filename", file_name.Buffer());
    out.FieldS("RelativeFilename", relative.Buffer());
    if (!embed) return true;
    if (!mRecords->HasEmbeddedFileCallback() && video.GetContent().empty() &&
        !FbxFileUtils::Exist(file_name.Buffer()) && !FbxFileUtils::Exist(GetFullFilePath(relative.Buffer()).Buffer())) {
        // Reported to the user; the write goes on without the bytes.
        if (FbxUserNotification* notification = GetManager().GetUserNotification()) {
            notification->AddEntry(kMediaNotEmbedded, "Media not embedded",
                                   "A media file to embed could not be found; the file names it only.", 1);
            notification->AddDetail(kMediaNotEmbedded, file_name);
        }
        return false;
    }
    return mRecords->WriteEmbeddedContent(video, video.GetContent(), file_name.Buffer(), "Content");
}

}  // namespace fbxsdk
