#include "fbxsdk/utils/fbxxrefresolver.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "fbxsdk/fileio/fbxfolder.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/utils/fbxpathutils.h"

namespace fbxsdk {

namespace {
bool Exists(const char* path) { return FbxFileUtils::Exist(path) || FbxPathUtils::Exist(path); }

std::vector<FbxString> Tokens(const FbxProperty& property) {
    std::vector<FbxString> out;
    if (!property.IsValid()) return out;
    const std::string value = property.Get<FbxString>().Std();
    size_t i = 0;
    while (i <= value.size()) {
        size_t j = value.find('|', i);
        if (j == std::string::npos) j = value.size();
        if (j > i) out.emplace_back(value.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

FbxString InfoValue(const FbxDocumentInfo* info, const char* name) {
    const FbxProperty p = info->FindProperty(name);
    return p.IsValid() ? p.Get<FbxString>() : FbxString();
}

FbxString FolderOf(const FbxString& url) {
    return url.IsEmpty() ? FbxString() : FbxPathUtils::Clean((FbxPathUtils::GetFolderName(url) + "/").Buffer()) + "/";
}

FbxString MediaFolderOf(const FbxString& url) {
    return url.IsEmpty() ? FbxString() : FbxPathUtils::Clean(FbxPathUtils::ChangeExtension(url, ".fbm").Buffer()) + "/";
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// The first file of a folder whose name starts with the prefix's file name
// and has the extension, both ignoring case.
bool SearchFolder(const FbxString& folder, const char* prefix, const char* extension, FbxString& out) {
    const FbxString prefix_folder = FbxPathUtils::GetFolderName(prefix);
    const std::string name = FbxPathUtils::GetFileName(prefix).Std();
    FbxString where = folder;
    if (!prefix_folder.IsEmpty()) where = FbxPathUtils::Clean(FbxPathUtils::Bind(folder, prefix_folder).Buffer());
    where = FbxPathUtils::GetFullPath(where);
    std::vector<std::string> names;
    FbxDirectoryIterator it;
    if (it.Open(where.Buffer())) do {
            if (!it.IsDirectory()) names.push_back(it.GetName());
        } while (it.Next());
    // A fixed order, whatever the file system lists first.
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names) {
        if (entry.size() < name.size() || !SameNoCase(entry.substr(0, name.size()), name)) continue;
        if (extension && *extension) {
            const size_t dot = entry.rfind('.');
            if (dot == std::string::npos || !SameNoCase(entry.substr(dot + 1), extension)) continue;
        }
        out = FbxPathUtils::Clean(FbxPathUtils::Bind(where, entry.c_str()).Buffer());
        return true;
    }
    return false;
}
}  // namespace

FbxXRefResolver::~FbxXRefResolver() { RemoveAllProjects(); }

bool FbxXRefResolver::AddProject(const char* name, const char* extension, const char* url) {
    const FbxString n(name), e(extension), u = FbxPathUtils::Clean(url);
    for (auto& p : projects_)
        if (p->name == n) {
            p->extension = e;
            p->url = u;
            return true;
        }
    projects_.push_back(std::make_unique<Project>(Project{n, e, u}));
    return true;
}

bool FbxXRefResolver::RemoveProject(const char* name) {
    for (size_t i = 0; i < projects_.size(); i++)
        if (projects_[i]->name == name) {
            projects_.erase(projects_.begin() + (long)i);
            return true;
        }
    return false;
}

bool FbxXRefResolver::RemoveAllProjects() {
    projects_.clear();
    projects_.shrink_to_fit();
    return true;
}

const char* FbxXRefResolver::GetProjectUrl(int index) const {
    return index >= 0 && index < GetProjectCount() ? projects_[index]->url.Buffer() : nullptr;
}

const char* FbxXRefResolver::GetProjectUrl(const char* name) const {
    for (const auto& p : projects_)
        if (p->name == name) return p->url.Buffer();
    return nullptr;
}

const char* FbxXRefResolver::GetProjectExtension(int index) const {
    return index >= 0 && index < GetProjectCount() ? projects_[index]->extension.Buffer() : nullptr;
}

int FbxXRefResolver::GetUrlCount(const FbxProperty& property) { return (int)Tokens(property).size(); }

FbxString FbxXRefResolver::GetUrl(const FbxProperty& property, int index) {
    const std::vector<FbxString> t = Tokens(property);
    return index >= 0 && index < (int)t.size() ? FbxPathUtils::Clean(t[index]) : FbxString();
}

bool FbxXRefResolver::IsRelativeUrl(const FbxProperty& property, int index) {
    const std::vector<FbxString> t = Tokens(property);
    return index >= 0 && index < (int)t.size() && FbxPathUtils::IsRelative(t[index]);
}

std::vector<FbxString> FbxXRefResolver::GetDocumentFolders(const FbxDocument* document, bool with_empty_embedded) {
    FbxString embedded, doc, doc_media, src, src_media;
    if (const FbxDocumentInfo* info = document ? document->GetDocumentInfo() : nullptr) {
        const FbxString e = InfoValue(info, "DocumentEmbeddedUrl");
        if (!e.IsEmpty()) embedded = FbxPathUtils::Clean(e) + "/";
        const FbxString d = InfoValue(info, "DocumentUrl"), s = InfoValue(info, "SrcDocumentUrl");
        doc = FolderOf(d);
        doc_media = MediaFolderOf(d);
        src = FolderOf(s);
        src_media = MediaFolderOf(s);
    }
    std::vector<FbxString> folders;
    if (!embedded.IsEmpty() || with_empty_embedded) folders.push_back(embedded);
    for (const FbxString& f : {doc, doc_media, src, src_media}) folders.push_back(f);
    return folders;
}

bool FbxXRefResolver::ResolveThroughProjects(const FbxString& start, FbxString& resolved) const {
    FbxString url = start;
    if (!FbxPathUtils::IsRelative(url)) {
        resolved = FbxPathUtils::Clean(url);
        return Exists(url);
    }
    for (;;) {
        for (const auto& p : projects_) {
            const FbxString candidate = FbxPathUtils::Bind(p->url, url);
            if (Exists(candidate)) {
                resolved = FbxPathUtils::Clean(candidate);
                return true;
            }
        }
        // textures/wood.png is also looked for as wood.png.
        const FbxString name = FbxPathUtils::GetFileName(url);
        if (name.IsEmpty() || name == url) {
            resolved = FbxPathUtils::Clean(url);
            return false;
        }
        url = name;
    }
}

bool FbxXRefResolver::ResolveUrl(const char* url, FbxString& resolved) const {
    return url && ResolveThroughProjects(FbxString(url), resolved);
}

bool FbxXRefResolver::ResolveUrl(const char* url, const FbxDocument* document, FbxString& resolved) const {
    if (!url || !*url) {
        resolved = "";
        return false;
    }
    if (FbxPathUtils::IsRelative(url)) {
        if (document)
            for (const FbxString& folder : GetDocumentFolders(document)) {
                const FbxString candidate = FbxPathUtils::Bind(folder, url);
                if (Exists(candidate)) {
                    resolved = candidate;
                    return true;
                }
            }
        return ResolveThroughProjects(FbxString(url), resolved);
    }
    if (Exists(url)) {
        resolved = url;
        return true;
    }
    // A path that moved with its document: what it was under the
    // document's old folders, looked for in the projects.
    if (document)
        for (const FbxString& folder : GetDocumentFolders(document)) {
            const FbxString relative =
                FbxPathUtils::MakeRelative(FbxPathUtils::Clean(folder).Buffer(), FbxPathUtils::Clean(url).Buffer());
            if (!relative.IsEmpty() && ResolveThroughProjects(relative, resolved)) return true;
        }
    resolved = url;
    return false;
}

bool FbxXRefResolver::ResolveUrl(const FbxProperty& property, int index, FbxString& resolved) const {
    const FbxObject* owner = property.GetFbxObject();
    return ResolveUrl(GetUrl(property, index).Buffer(), owner ? owner->GetDocument() : nullptr, resolved);
}

bool FbxXRefResolver::FindFirstMatchingUrl(const char* prefix, const char* extension, const FbxDocument* document,
                                           FbxString& path) const {
    if (!prefix) return false;
    if (extension && *extension == '.') extension++;
    if (!FbxPathUtils::IsRelative(prefix))
        return SearchFolder(FbxPathUtils::GetFolderName(prefix), FbxPathUtils::GetFileName(prefix), extension, path);
    if (document && document->GetDocumentInfo())
        for (const FbxString& folder : GetDocumentFolders(document))
            if (SearchFolder(folder, prefix, extension, path)) return true;
    for (const auto& p : projects_)
        if (SearchFolder(p->url, prefix, extension, path)) return true;
    return false;
}

}  // namespace fbxsdk
