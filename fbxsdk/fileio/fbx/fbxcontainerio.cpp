#include "fbxsdk/fileio/fbx/fbxcontainerio.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/fbxcontainer.h"

namespace fbxsdk {

namespace {

// A name from a file as one folder entry: separators and drive colons
// become "_", and names of no entry ("", ".", "..") are refused.
std::string Entry(std::string name) {
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    return name.empty() || name == "." || name == ".." ? std::string() : name;
}

std::vector<std::string> Parts(const std::string& dotted) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t dot = dotted.find('.', at);
        parts.push_back(dotted.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return parts;
}

std::string LastPart(const std::string& dotted) { return Parts(dotted).back(); }

// Where a template named `name` goes. FBX 6: "templates", then a folder per
// "."-part but the last, which names the file; FBX 7: the file named by
// `file_name` (its extension made ".template"), else the last part of the
// name. Empty when the file gives no usable name.
std::filesystem::path TemplateTarget(const std::string& media, const std::string& name, const std::string& file_name,
                                     bool fbx6) {
    std::filesystem::path folder(media);
    std::string base;
    if (fbx6) {
        folder /= "templates";
        const std::vector<std::string> parts = Parts(name);
        for (size_t i = 0; i + 1 < parts.size(); i++) {
            const std::string part = Entry(parts[i]);
            if (part.empty()) return {};
            folder /= part;
        }
        base = Entry(parts.back());
    } else {
        std::string file = file_name;
        for (char& c : file)
            if (c == '\\') c = '/';
        base = std::filesystem::path(file).stem().string();
        if (base.empty()) base = LastPart(name);
        base = Entry(base);
    }
    if (base.empty()) return {};
    return folder / (base + ".template");
}

bool WriteFile(const std::filesystem::path& target, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    std::FILE* f = std::fopen(target.string().c_str(), "wb");
    if (!f) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return true;
    std::filesystem::remove(target, ec);
    return false;
}

}  // namespace

std::vector<std::string> FbxContainerTemplateFiles(const FbxContainer& container) {
    std::vector<std::string> files;
    const std::string path = container.TemplatePath.Get().Buffer();
    // The container's own file has its place even when it has no name.
    files.push_back(path);
    if (path.empty()) return files;
    std::vector<std::string> extended;
    if (container.mContainerTemplate) container.mContainerTemplate->ParseTemplateFile(path.c_str(), &extended);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (const std::string& name : extended) {
        const std::string base = Entry(LastPart(name));
        files.push_back(base.empty() ? std::string() : (folder / (base + ".template")).string());
    }
    return files;
}

bool FbxReadContainerContent(FbxContainer& container, const std::string& media_folder, bool fbx6,
                             const std::function<bool(std::vector<uint8_t>&)>& next_content,
                             const std::function<bool(const std::string&, const std::vector<uint8_t>&)>& offer) {
    std::vector<uint8_t> bytes;
    // Without a media folder (a file read from memory) the container's own
    // template file is only offered, under its name alone.
    if ((media_folder.empty() && !offer) || !next_content(bytes)) return true;
    const std::string name = container.TemplateName.Get().Buffer();
    const std::filesystem::path own = TemplateTarget(media_folder, name, container.TemplatePath.Get().Buffer(), fbx6);
    if (own.empty()) return false;
    if (offer && !offer(own.string(), bytes)) return true;
    if (media_folder.empty()) return true;
    if (!WriteFile(own, bytes)) return false;
    container.TemplatePath.Set(FbxString(own.string().c_str()));
    std::vector<std::string> extended;
    if (container.mContainerTemplate) container.mContainerTemplate->ParseTemplateFile(own.string().c_str(), &extended);
    bool ok = true;
    for (const std::string& base : extended) {
        if (!next_content(bytes)) break;
        const std::filesystem::path target = TemplateTarget(media_folder, base, std::string(), fbx6);
        if (!target.empty() && offer && !offer(target.string(), bytes)) continue;
        ok = !target.empty() && WriteFile(target, bytes);
    }
    return ok;
}

}  // namespace fbxsdk
