#include "fbxsdk/fileio/fbx/fbxrecordfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <map>

#include "fbxsdk/fileio/fbxfile.h"

namespace fbxsdk {

// A binary file in a growing memory block, taken whole at the end.
struct FbxRecordFile::Target {
    FbxGrowingMemoryFile file;
    FbxFileLayer layer;
    Target() {
        file.Open(FbxMalloc(1), 0);
        layer.AttachFile(&file);
    }
    ~Target() { Take(); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    std::vector<uint8_t> Take() {
        void* data = nullptr;
        size_t size = 0;
        file.GetMemoryFileInfo(&data, size);
        std::vector<uint8_t> out;
        if (data) {
            out.assign((uint8_t*)data, (uint8_t*)data + size);
            file.Close();
            FbxFree(data);
        }
        return out;
    }
};

FbxRecordFile::FbxRecordFile(int version) : target_(std::make_unique<Target>()), version_(version) {
    writer_ = std::make_unique<FbxIOBinaryWriter>(target_->layer, version);
    writer_->WriteHeader();
}

FbxRecordFile::~FbxRecordFile() = default;

bool FbxRecordFile::Finish(bool binary, std::vector<uint8_t>& bytes, FbxStatus* status) {
    bool ok = true;
    // The top level's end, then the file in its layout.
    writer_->NullRecord();
    const std::map<std::vector<int>, std::vector<std::string>> comments = writer_->GetComments();
    const std::map<std::vector<int>, std::vector<int>> unsigned_values = writer_->GetUnsignedValues();
    if (!writer_->Ok()) {
        if (status && !status->Error()) status->SetCode(FbxStatus::eFailure, "out of disk space");
        ok = false;
    }
    writer_.reset();
    bytes = target_->Take();
    if (binary) {
        // Footer: alignment to 16 bytes, the version, and the closing magic.
        static const uint8_t magic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                          0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
        bytes.insert(bytes.end(), 16, 0);
        const size_t pad = (16 - bytes.size() % 16) % 16;
        bytes.insert(bytes.end(), pad == 0 ? 16 : pad, 0);
        bytes.insert(bytes.end(), 4, 0);
        for (int k = 0; k < 4; k++) bytes.push_back((uint8_t)((uint32_t)version_ >> (8 * k)));
        bytes.insert(bytes.end(), 120, 0);
        bytes.insert(bytes.end(), magic, magic + 16);
        return ok;
    }
    // The text layout from the same records, with the comment lines.
    FbxIO io;
    FbxIOTree tree;
    FbxStatus read_status;
    if (!io.ProjectOpenMemory(bytes.data(), bytes.size(), &read_status) || !FbxReadTree(io, tree, &read_status)) {
        if (status && !status->Error()) status->SetCode(FbxStatus::eFailure, "out of disk space");
        return false;
    }
    auto record_at = [&](const std::vector<int>& path) -> FbxIORecord* {
        std::vector<FbxIORecord>* level = &tree.records;
        FbxIORecord* r = nullptr;
        for (int index : path) {
            if (index < 0 || index >= (int)level->size()) return nullptr;
            r = &(*level)[(size_t)index];
            level = &r->children;
        }
        return r;
    };
    for (const auto& [path, lines] : comments)
        if (FbxIORecord* r = record_at(path)) r->comments = lines;
    for (const auto& [path, values] : unsigned_values)
        if (FbxIORecord* r = record_at(path)) r->unsigned_values = values;
    io.ProjectClose();
    Target text;
    if (!FbxWriteAsciiTree(text.layer, tree)) ok = false;
    bytes = text.Take();
    return ok;
}

bool FbxOutputTarget::Create(const char* path, FbxStatus* status) {
    open_ = false;
    std::string p = path ? path : "";
    if (!FbxPrepareOutputPath(p, status)) return false;
    path_ = p;
    to_memory_ = false;
    stream_ = nullptr;
    open_ = true;
    return true;
}

bool FbxOutputTarget::CreateOnStream(FbxStream* stream, void* stream_data, FbxStatus* status) {
    open_ = false;
    stream_ = nullptr;
    path_.clear();
    to_memory_ = false;
    if (!stream || !stream->Open(stream_data)) {
        if (status) status->SetCode(FbxStatus::eFailure, "Unable to create file '%s'", "<stream>");
        return false;
    }
    stream_ = stream;
    open_ = true;
    return true;
}

void FbxOutputTarget::CreateInMemory() {
    path_.clear();
    stream_ = nullptr;
    to_memory_ = true;
    open_ = true;
    memory_.clear();
}

bool FbxOutputTarget::Close(FbxStatus* status) {
    if (!open_) {
        if (status) status->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    open_ = false;
    if (stream_) {
        FbxStream* stream = stream_;
        stream_ = nullptr;
        return stream->Close();
    }
    return true;
}

bool FbxOutputTarget::Deliver(std::vector<uint8_t>& bytes, bool ok, FbxStatus* status) {
    if (to_memory_) {
        memory_ = std::move(bytes);
        return ok;
    }
    writes_ = 0;
    if (stream_) {
        if (!ok) return false;
        // The stream takes the file in pieces of the cache size; a short
        // write is a full device as for a file.
        const size_t step = cache_kib_ > 0 ? (size_t)cache_kib_ * 1024 : bytes.size();
        for (size_t at = 0; at < bytes.size(); at += step) {
            const size_t n = std::min(step, bytes.size() - at);
            ++writes_;
            if (stream_->Write(bytes.data() + at, n) != n) {
                if (status) status->SetCode(FbxStatus::eFailure, "out of disk space");
                return false;
            }
        }
        if (!stream_->Flush()) {
            if (status) status->SetCode(FbxStatus::eFailure, "out of disk space");
            return false;
        }
        return true;
    }
    return ok && FbxReplaceFile(path_, bytes, status, (size_t)cache_kib_ * 1024, &writes_);
}

bool FbxPrepareOutputPath(std::string& p, FbxStatus* status) {
    // The file is written under the name given: another file next to it
    // would be reported as this one. A folder there is refused.
    struct stat folder {};
    if (!p.empty() && (p.back() == '/' || (stat(p.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)))) {
        if (status)
            status->SetCode(FbxStatus::eFailure, "Unable to create file '%s': a folder has that name", p.c_str());
        return false;
    }
    // A path that cannot be written fails here; a file already there keeps
    // its bytes until the whole new file replaces it.
    struct stat info {};
    const bool existed = !p.empty() && stat(p.c_str(), &info) == 0;
    std::FILE* probe = p.empty() ? nullptr : std::fopen(p.c_str(), "ab");
    if (!probe) {
        if (status) status->SetCode(FbxStatus::eFailure, "Unable to create file '%s'", p.c_str());
        return false;
    }
    std::fclose(probe);
    if (!existed) std::remove(p.c_str());
    return true;
}

bool FbxReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, FbxStatus* status, size_t buffer,
                    int* writes) {
    const std::string part = path + ".part";
    FbxFile out;
    if (!out.Open(part.c_str(), FbxFile::eCreateWriteOnly, true)) {
        if (status) status->SetCode(FbxStatus::eFailure, "Unable to create file '%s'", path.c_str());
        return false;
    }
    bool written = true;
    const size_t step = buffer > 0 ? buffer : bytes.size();
    for (size_t at = 0; written && at < bytes.size(); at += step) {
        const size_t n = std::min(step, bytes.size() - at);
        written = out.Write(bytes.data() + at, n) == n;
        if (writes) ++*writes;
    }
    const bool closed = out.Close();
    if (!written || !closed) {
        std::remove(part.c_str());
        if (status) status->SetCode(FbxStatus::eFailure, "out of disk space");
        return false;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        if (status) status->SetCode(FbxStatus::eFailure, "Unable to create file '%s'", path.c_str());
        return false;
    }
    return true;
}

}  // namespace fbxsdk
