#include "fbxsdk/utils/fbxprocessorshaderdependency.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "fbxsdk/scene/fbxscene_internal.h"
#include "fbxsdk/scene/shading/fbxbindingtable.h"
#include "fbxsdk/utils/fbxpathutils.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxProcessorShaderDependency)

namespace {
// Shader sources are small; a larger file is not read.
constexpr size_t kMaxShaderSize = 5242880;
// Include chains deeper than this are refused rather than followed.
constexpr int kMaxIncludeDepth = 256;

// A text file of at most kMaxShaderSize bytes, up to its first zero byte.
bool ReadShader(const FbxString& path, std::string& text) {
    FILE* f = std::fopen(path.Buffer(), "r");
    if (!f) return false;
    text.assign(kMaxShaderSize, '\0');
    const size_t n = std::fread(text.data(), 1, kMaxShaderSize, f);
    const bool too_large = n == kMaxShaderSize && std::fgetc(f) != EOF;
    std::fclose(f);
    if (too_large) return false;
    text.resize(n);
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return true;
}
}  // namespace

unsigned FbxProcessorShaderDependency::BucketOf(const char* path) {
    uint32_t h = 0;
    for (const char* p = path; p && *p; p++) {
        h = (h + (uint32_t)(int32_t)(signed char)*p) * 1025u;
        h ^= h >> 16;
    }
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    return h % kBuckets;
}

void FbxProcessorShaderDependency::ConstructProperties(bool force) {
    FbxProcessor::ConstructProperties(force);
    RootProcessPath = FbxDeclareProperty(this, "KString", "RootProcessPath", FbxString(), force);
    CleanupOnDestroy = FbxDeclareProperty(this, "Bool", "CleanupOnDestroy", true, force);
    AdditionalIncludePaths = FbxDeclareProperty(this, "KString", "AdditionalIncludePaths", FbxString(), force);
}

void FbxProcessorShaderDependency::Destruct(bool recursive) {
    if (CleanupOnDestroy.Get()) CleanupTemporaryFiles();
    FbxProcessor::Destruct(recursive);
}

void FbxProcessorShaderDependency::CleanupTemporaryFiles() {
    const FbxString root = RootProcessPath.Get();
    if (root.IsEmpty()) return;
    // Only the folder this processor made is deleted: a folder named by
    // the caller (or a file) may hold anything.
    if (root == generated_root_) FbxPathUtils::Delete(root);
    generated_root_.Clear();
    RootProcessPath.Set(FbxString());
}

void FbxProcessorShaderDependency::ClearProcessedFiles() {
    for (auto& b : buckets_) b.clear();
}

const char* FbxProcessorShaderDependency::GetCopyOf(const FbxString& path) const {
    for (const Entry& e : buckets_[BucketOf(path)])
        if (e.original == path) return e.copy.Buffer();
    return nullptr;
}

bool FbxProcessorShaderDependency::ProcessObject(FbxObject* object) {
    FbxBindingTable* table = FbxCast<FbxBindingTable>(object);
    if (!table) return true;
    if (RootProcessPath.Get().IsEmpty()) {
        generated_root_ = FbxGetSystemTempPath() + "fbx.shader.temp." + FbxString(std::to_string(GetUniqueID())) + "." +
                          FbxString(std::to_string(::getpid())) + "/";
        RootProcessPath.Set(generated_root_);
    }
    if (!FbxPathUtils::Create(FbxPathUtils::GetFolderName(RootProcessPath.Get()))) return false;
    ClearProcessedFiles();
    include_resolver_.RemoveAllProjects();
    if (!ProcessTableUrls(table)) return false;
    // The copies of the listed files first, in their order, then every
    // included copy.
    FbxString value;
    std::set<std::string> added;
    auto append = [&](const FbxString& copy) {
        if (!value.IsEmpty()) value += "|";
        value += copy;
        added.insert(copy.Std());
    };
    for (int i = 0; i < FbxXRefResolver::GetUrlCount(table->DescAbsoluteURL); i++)
        if (const char* copy = GetCopyOf(FbxXRefResolver::GetUrl(table->DescAbsoluteURL, i))) append(copy);
    for (const auto& bucket : buckets_)
        for (const Entry& e : bucket)
            if (!added.count(e.copy.Std())) append(e.copy);
    table->DescAbsoluteURL.Set(value);
    return true;
}

bool FbxProcessorShaderDependency::ProcessTableUrls(FbxBindingTable* table) {
    if (!table || table->DescAbsoluteURL.Get().IsEmpty()) return false;
    bool ok = true;
    for (int i = 0; i < FbxXRefResolver::GetUrlCount(table->DescAbsoluteURL); i++)
        ok = ProcessFile(FbxXRefResolver::GetUrl(table->DescAbsoluteURL, i)) && ok;
    return ok;
}

bool FbxProcessorShaderDependency::ProcessFile(const FbxString& path) {
    if (GetCopyOf(path)) return true;
    if (!FbxFileUtils::Exist(path) || depth_ >= kMaxIncludeDepth) return false;
    const FbxString root = RootProcessPath.Get();
    const FbxString name = FbxPathUtils::GetFileName(path), base = FbxPathUtils::GetFileName(path, false);
    const FbxString extension = FbxPathUtils::GetExtensionName(path);
    FbxString copy = root + name;
    for (int k = 1; FbxPathUtils::Exist(copy); k++) {
        if (k >= 9998) return false;
        copy = root + base + FbxString(std::to_string(k)) + "." + extension;
    }
    if (!FbxFileUtils::Copy(copy, path)) return false;
    buckets_[BucketOf(path)].insert(buckets_[BucketOf(path)].begin(), Entry{path, copy, FbxString()});
    // Includes are looked for next to this file and the files including it.
    include_resolver_.AddProject(path, FbxPathUtils::GetFolderName(path));
    std::vector<Include> includes;
    bool result = true;
    depth_++;
    if (FindIncludes(path, includes, include_resolver_) && !includes.empty()) {
        bool all = true;
        for (const Include& inc : includes) all = ProcessFile(inc.resolved) && all;
        result = all && RewriteIncludes(path, copy, includes);
    } else {
        RewriteIncludes(path, copy, includes);
    }
    depth_--;
    include_resolver_.RemoveProject(path);
    return result;
}

bool FbxProcessorShaderDependency::FindIncludes(const FbxString& path, std::vector<Include>& includes,
                                                const FbxXRefResolver& resolver) {
    std::string text;
    if (!ReadShader(path, text)) return false;
    static const char kDirective[] = "#include";
    const size_t n = text.size();
    size_t pos = 0;
    while (n >= 8 && pos < n - 8) {
        if (text.compare(pos, 8, kDirective) != 0) {
            pos++;
            continue;
        }
        const size_t open = text.find_first_of("<\"", pos + 7);
        if (open == std::string::npos) {
            pos += 8;
            continue;
        }
        const size_t close = text.find(text[open] == '<' ? '>' : '"', open + 1);
        if (close == std::string::npos) {
            pos += 8;
            continue;
        }
        FbxString resolved;
        if (!resolver.ResolveUrl(text.substr(open + 1, close - open - 1).c_str(), resolved)) return false;
        includes.push_back(Include{FbxString(text.substr(pos, close + 1 - pos)), resolved, FbxString()});
        pos = close + 1;
    }
    return true;
}

bool FbxProcessorShaderDependency::RewriteIncludes(const FbxString& original, const FbxString& copy,
                                                   const std::vector<Include>& includes) {
    std::vector<std::pair<std::string, std::string>> replacements;
    for (const Include& inc : includes) {
        const char* target = GetCopyOf(inc.resolved);
        if (!target) return false;
        replacements.emplace_back(
            inc.directive.Std(),
            "#include \"" + FbxPathUtils::GetRelativeFilePath(RootProcessPath.Get(), target).Std() + "\"");
    }
    std::string text;
    if (!ReadShader(original, text)) return false;
    for (const auto& [from, to] : replacements) {
        if (from == to || from.empty()) continue;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    FILE* out = std::fopen(copy.Buffer(), "w");
    if (!out) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && ok;
}

}  // namespace fbxsdk
