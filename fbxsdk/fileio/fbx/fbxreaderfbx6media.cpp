// The FBX 6 reader's passes over the textures read: file names made clean
// and given their relative form, media names of cameras and lights turned
// into the file names of the textures of that media, and the alphas of the
// textures a layered texture stacks.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/utils/fbxpathutils.h"

namespace fbxsdk {

int FbxReaderFbx6::FindStringIndex(const FbxString& text, const std::vector<FbxString>& strings) {
    for (size_t i = 0; i < strings.size(); i++)
        if (strings[i] == text) return (int)i;
    return -1;
}

// Names only: no file is looked at, opened or written, so a name the file
// gives reaches nothing outside the scene.
void FbxReaderFbx6::ResolveMediaFileNames(FbxDocument& document) {
    const FbxString folder = FbxPathUtils::GetFolderName(FbxPathUtils::Clean(mPath.c_str()).Buffer());
    std::vector<FbxString> files, media;
    for (int i = 0; i < document.GetSrcObjectCount<FbxFileTexture>(); i++) {
        FbxFileTexture* texture = document.GetSrcObject<FbxFileTexture>(i);
        const FbxString file = FbxPathUtils::Clean(texture->GetFileName());
        texture->SetFileName(file.Buffer());
        if (!*texture->GetRelativeFileName() && !file.IsEmpty() && !folder.IsEmpty())
            texture->SetRelativeFileName(FbxPathUtils::MakeRelative(folder.Buffer(), file.Buffer()).Buffer());
        files.push_back(file);
        media.push_back(FbxString(texture->GetMediaName()));
    }
    auto* scene = FbxCast<FbxScene>(&document);
    if (!scene) return;
    // The first texture of a media name gives its file.
    auto file_of = [&](const char* name) -> const FbxString* {
        if (!name || !*name) return nullptr;
        const int i = FindStringIndex(FbxString(name), media);
        return i < 0 ? nullptr : &files[(size_t)i];
    };
    for (int i = 0; i < scene->GetSrcObjectCount<FbxCamera>(); i++) {
        FbxCamera* camera = scene->GetSrcObject<FbxCamera>(i);
        if (const FbxString* file = file_of(camera->GetBackgroundMediaName()))
            camera->SetBackgroundFileName(file->Buffer());
        if (const FbxString* file = file_of(camera->GetForegroundMediaName()))
            camera->SetForegroundFileName(file->Buffer());
    }
    for (int i = 0; i < scene->GetSrcObjectCount<FbxLight>(); i++) {
        FbxProperty name = scene->GetSrcObject<FbxLight>(i)->FindProperty("FileName");
        if (!name.IsValid()) continue;
        FbxString value;
        name.Get(&value, eFbxString);
        if (const FbxString* file = file_of(value.Buffer())) name.Set(static_cast<const void*>(file), eFbxString);
    }
}

// Existence is all that is asked of the path found; nothing is opened.
void FbxReaderFbx6::FindTextureBesideTheFile(FbxFileTexture& texture) {
    if (!mImportFlags.extract_embedded || (mFbx && mFbx->HasEmbeddedFileCallback()) || mPath.empty()) return;
    const char* relative = texture.GetRelativeFileName();
    std::error_code ec;
    if (!relative || !*relative || std::filesystem::exists(texture.GetFileName(), ec)) return;
    const FbxString folder = FbxPathUtils::GetFolderName(FbxPathUtils::Clean(mPath.c_str()).Buffer());
    const FbxString beside = FbxPathUtils::JoinPath(folder.Buffer(), relative, true);
    if (std::filesystem::is_regular_file(beside.Buffer(), ec)) texture.SetFileName(beside.Buffer());
}

void FbxReaderFbx6::CopyLayeredTextureAlphas(FbxDocument& document) {
    for (int i = 0; i < document.GetSrcObjectCount<FbxLayeredTexture>(); i++) {
        FbxLayeredTexture* layered = document.GetSrcObject<FbxLayeredTexture>(i);
        for (int k = 0; k < layered->GetSrcObjectCount<FbxTexture>(); k++) {
            FbxProperty alpha = layered->GetSrcObject<FbxTexture>(k)->FindProperty("Texture alpha");
            double value = 1.0;
            if (alpha.IsValid() && alpha.Get(&value, eFbxDouble)) layered->SetTextureAlpha(k, value);
        }
    }
}

}  // namespace fbxsdk
