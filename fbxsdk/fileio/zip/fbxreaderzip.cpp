#include "fbxsdk/fileio/zip/fbxreaderzip.h"

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "fbxsdk/fbxsdk.h"
#include "kio/kio.h"

namespace fbxsdk {

namespace {

constexpr int kInternalError = -104;  // minizip's UNZ_INTERNALERROR
constexpr size_t kCopyBuffer = 8192;

// Archives inside archives are followed this deep.
thread_local int zip_depth = 0;

// "." and ".." resolved; an empty result for a path that climbs above its
// start.
std::string Clean(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    while (i <= path.size()) {
        const size_t j = std::min(path.find_first_of("/\\", i), path.size());
        const std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (parts.empty()) return std::string();
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); k++) out += (k ? "/" : "") + parts[k];
    return out;
}

// The folder and the name joined and cleaned; names with a drive or a
// network prefix stay as they are.
std::string Bind(const std::string& folder, const std::string& name) {
    if (name.find(':') != std::string::npos || name.rfind("//", 0) == 0 || name.rfind("\\\\", 0) == 0) return name;
    const bool sep = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    return Clean(folder + (sep ? "" : "/") + name);
}

bool MakeFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec && std::filesystem::is_directory(path, ec);
}

std::string NewTemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/cindrova-zip-XXXXXX";
    return mkdtemp(t.data()) ? t : std::string();
}

struct Interval {
    uint64_t begin, end;
    std::string name;
};

}  // namespace

bool FbxZipExtractor::Check(void* archive) {
    unzFile zf = static_cast<unzFile>(archive);
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zf, &global) != UNZ_OK) return false;
    const kio::Zip_Limits limits;
    uint64_t total = 0, directory = UINT64_MAX;
    std::vector<Interval> claims;
    // The archive's size bounds every ratio, as the zip mount takes it.
    uint64_t size = 0;
    if (unzGoToFirstFile(zf) != UNZ_OK) return global.number_entry == 0;
    for (uint64_t i = 0; i < global.number_entry; i++) {
        unz_file_info64 info{};
        char name[256];
        if (unzGetCurrentFileInfo64(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        directory = std::min<uint64_t>(directory, uint64_t(unzGetOffset64(zf)));
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
            error_ = std::string("entry '") + name + "' is compressed by an unknown method";
            return false;
        }
        const uint64_t compressed = info.compressed_size, expanded = info.uncompressed_size;
        if (info.compression_method == 0 && compressed != expanded) {
            error_ = std::string("entry '") + name + "' sizes differ";
            return false;
        }
        if (expanded > limits.max_entry_size ||
            (expanded > limits.ratio_free_size && (compressed == 0 || expanded / compressed >= limits.max_ratio)) ||
            (expanded > 0 && compressed == 0)) {
            error_ = std::string("entry '") + name + "' expands too far";
            return false;
        }
        total += expanded;
        if (unzOpenCurrentFile(zf) != UNZ_OK) return false;
        const uint64_t begin = uint64_t(unzGetCurrentFileZStreamPos64(zf));
        unzCloseCurrentFile(zf);
        claims.push_back({begin, begin + compressed, name});
        size = std::max(size, begin + compressed);
        if (i + 1 < global.number_entry && unzGoToNextFile(zf) != UNZ_OK) return false;
    }
    if (total > limits.max_total_size || (total > limits.ratio_free_size && size && total / size >= limits.max_ratio)) {
        error_ = "the archive expands too far";
        return false;
    }
    if (directory != UINT64_MAX) claims.push_back({directory, UINT64_MAX, "central directory"});
    std::sort(claims.begin(), claims.end(), [](const Interval& a, const Interval& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < claims.size(); i++) {
        if (claims[i].begin < claims[i - 1].end) {
            error_ = "'" + claims[i].name + "' overlaps '" + claims[i - 1].name + "'";
            return false;
        }
    }
    return unzGoToFirstFile(zf) == UNZ_OK || global.number_entry == 0;
}

int FbxZipExtractor::ExtractCurrentEntry(void* archive, bool without_paths, const char* password) {
    unzFile zf = static_cast<unzFile>(archive);
    unz_file_info64 info{};
    char name[256];
    if (int e = unzGetCurrentFileInfo64(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0); e != UNZ_OK) return e;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBuffer]);
    if (!buffer) return kInternalError;
    const std::string entry = name;
    const size_t slash = entry.find_last_of("/\\");
    const std::string leaf = slash == std::string::npos ? entry : entry.substr(slash + 1);
    std::string target;
    if (!without_paths)
        target = Bind(folder_, entry);
    else if (!leaf.empty())
        target = Bind(folder_, leaf);
    // Entries that would leave the folder are refused.
    if (target.empty() || target.rfind(folder_ + "/", 0) != 0) {
        error_ = "entry '" + entry + "' names a place outside the folder";
        return kInternalError;
    }
    if (leaf.empty()) return without_paths || MakeFolders(target) ? UNZ_OK : kInternalError;
    files_.push_back(target);
    int result = unzOpenCurrentFilePassword(zf, password);
    if (result != UNZ_OK) return result;
    FILE* out = std::fopen(target.c_str(), "wb");
    if (!out && !without_paths && slash != std::string::npos) {
        MakeFolders(target.substr(0, target.find_last_of('/')));
        out = std::fopen(target.c_str(), "wb");
    }
    if (out) {
        uint64_t written = 0;
        for (;;) {
            const int n = unzReadCurrentFile(zf, buffer.get(), unsigned(kCopyBuffer));
            if (n < 0) {
                result = n;
                break;
            }
            if (n == 0) break;
            // No more bytes than the entry declares: the limits were checked
            // against that.
            written += uint64_t(n);
            if (written > info.uncompressed_size) {
                error_ = "entry '" + entry + "' expands beyond its size";
                result = kInternalError;
                break;
            }
            if (std::fwrite(buffer.get(), 1, size_t(n), out) != size_t(n)) {
                result = UNZ_ERRNO;
                break;
            }
        }
        std::fclose(out);
    }
    const int closed = unzCloseCurrentFile(zf);
    return result != UNZ_OK ? result : closed;
}

bool FbxZipExtractor::ExtractAll(void* archive, bool without_paths, const char* password) {
    unzFile zf = static_cast<unzFile>(archive);
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zf, &global) != UNZ_OK) return false;
    int err = UNZ_OK;
    for (uint64_t i = 0; i < global.number_entry; i++) {
        err = ExtractCurrentEntry(zf, without_paths, password);
        if (err != UNZ_OK) break;
        if (i + 1 < global.number_entry) {
            err = unzGoToNextFile(zf);
            if (err != UNZ_OK) {
                std::printf("error %d with zipfile in unzGoToNextFile\n", err);
                break;
            }
        }
    }
    return err == UNZ_OK;
}

bool FbxZipExtractor::Extract(const char* archive_path) {
    if (!archive_path) return false;
    unzFile zf = unzOpen64(archive_path);
    if (!zf) return false;
    bool ok = Check(zf);
    if (ok && folder_.empty()) folder_ = NewTemporaryFolder();
    if (ok && !folder_.empty()) {
        folder_ = Clean(std::filesystem::absolute(folder_).string());
        ok = MakeFolders(folder_) && ExtractAll(zf, false, nullptr);
    } else {
        ok = false;
    }
    unzClose(zf);
    return ok;
}

// ---------------------------------------------------------------------------

FbxReaderZip::FbxReaderZip(FbxManager& manager, int id, const char* extraction_folder, FbxImporter* importer)
    : FbxReader(manager, id), importer_(importer), extraction_folder_(extraction_folder ? extraction_folder : "") {}

FbxReaderZip::~FbxReaderZip() { FileClose(); }

// The content is imported as a file of its own: what it embeds is extracted
// beside it, into the archive's folder.
FbxImporter* FbxReaderZip::NewContentImporter() {
    FbxImporter* importer = FbxImporter::Create(&GetManager(), "");
    if (importer) importer->SetEmbeddingExtractionFolder(extractor_->GetFolder().c_str());
    return importer;
}

// The settings this reader was given (its importer's); the manager holds none.
FbxIOSettings* FbxReaderZip::ContentSettings() { return importer_ ? importer_->GetIOSettings() : nullptr; }

bool FbxReaderZip::FileOpen(const char* path) {
    if (!path) return false;
    if (zip_depth >= 4) {
        GetStatus().SetCode(FbxStatus::eInvalidFile, "Error while accessing Zip file content");
        return false;
    }
    delete extractor_;
    extractor_ = new FbxZipExtractor(extraction_folder_);
    if (!extractor_->Extract(path)) {
        GetStatus().SetCode(FbxStatus::eInvalidFile, "Error while accessing Zip file content");
        return false;
    }
    FbxIOPluginRegistry* registry = GetManager().GetIOPluginRegistry();
    ++zip_depth;
    for (const std::string& file : extractor_->GetFiles()) {
        int id = -1;
        if (!registry->DetectReaderFileFormat(file.c_str(), id) || id < 0) continue;
        // The first file a reader claims decides: it opens as an import of
        // its own would open it, or the archive is refused.
        FbxImporter* importer = NewContentImporter();
        const bool opened = importer && importer->Initialize(file.c_str(), id, ContentSettings());
        if (importer && !opened) GetStatus() = importer->GetStatus();
        if (importer) importer->Destroy();
        --zip_depth;
        if (opened)
            content_name_ = file;
        else
            content_name_.clear();
        return opened;
    }
    --zip_depth;
    content_name_.clear();
    GetStatus().SetCode(FbxStatus::eFailure, "Unsupported file content");
    return false;
}

bool FbxReaderZip::FileClose() {
    delete extractor_;
    extractor_ = nullptr;
    content_name_.clear();
    extraction_folder_.clear();
    return true;
}

bool FbxReaderZip::Read(FbxDocument* document) {
    if (!document) {
        GetStatus().SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    if (!extractor_) {
        GetStatus().SetCode(FbxStatus::eFailure, "Cannot access file content");
        return false;
    }
    if (content_name_.empty()) {
        GetStatus().SetCode(FbxStatus::eFailure, "Unsupported file content");
        return false;
    }
    FbxIOPluginRegistry* registry = GetManager().GetIOPluginRegistry();
    int id = -1;
    if (!registry->DetectReaderFileFormat(content_name_.c_str(), id) || id < 0) return false;
    FbxImporter* importer = NewContentImporter();
    if (!importer) return false;
    ++zip_depth;
    const bool ok =
        importer->Initialize(content_name_.c_str(), id, GetManager().GetIOSettings()) && importer->Import(document);
    --zip_depth;
    if (!ok) GetStatus() = importer->GetStatus();
    importer->Destroy();
    return ok;
}

namespace {
FbxReader* CreateZipReader(FbxManager& manager, FbxImporter* importer, int, int plugin_id) {
    return new FbxReaderZip(manager, plugin_id, importer ? importer->GetEmbeddingExtractionFolder() : nullptr,
                            importer);
}

void* ZipReaderInfo(int request, int) {
    static const char* extensions[] = {"zip", nullptr};
    static const char* descriptions[] = {"(*.zip)", nullptr};
    switch (request) {
    case FbxIOPluginRegistry::eInfoExtensions: return extensions;
    case FbxIOPluginRegistry::eInfoDescriptions: return descriptions;
    default: return nullptr;
    }
}
}  // namespace

void FbxRegisterZipReader(FbxIOPluginRegistry& registry) {
    if (registry.FindReaderByExtension("zip") >= 0) return;
    int first = -1, count = 0;
    registry.RegisterReader(CreateZipReader, ZipReaderInfo, first, count);
}

}  // namespace fbxsdk
