#pragma once
// Resolution of external file references. A property of the "XRefUrl" data
// type holds one or more paths separated by "|"; the resolver finds each
// as a file on disk: next to the document (its own folder, the folder its
// embedded media were extracted to, its media folder "name.fbm", and the
// same for the file it was converted from), then in the named search
// projects, in the order they were added.
#include <memory>
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxDocument;

class FbxXRefResolver {
public:
    FbxXRefResolver() = default;
    virtual ~FbxXRefResolver();
    FbxXRefResolver(const FbxXRefResolver&) = delete;
    FbxXRefResolver& operator=(const FbxXRefResolver&) = delete;

    // Adds a project or updates the one of that name; the url is stored
    // cleaned.
    bool AddProject(const char* name, const char* extension, const char* url);
    bool AddProject(const char* name, const char* url) { return AddProject(name, "", url); }
    bool RemoveProject(const char* name);
    bool RemoveAllProjects();
    int GetProjectCount() const { return (int)projects_.size(); }
    const char* GetProjectUrl(int index) const;
    const char* GetProjectUrl(const char* name) const;
    const char* GetProjectExtension(int index) const;

    // The "|"-separated paths of a property's value (empty ones skipped).
    static int GetUrlCount(const FbxProperty& property);
    static FbxString GetUrl(const FbxProperty& property, int index);
    static bool IsRelativeUrl(const FbxProperty& property, int index);

    // Through the projects only.
    bool ResolveUrl(const char* url, FbxString& resolved) const;
    // Through the document's folders, then the projects.
    bool ResolveUrl(const char* url, const FbxDocument* document, FbxString& resolved) const;
    // The index-th path of the property, with the document of its owner.
    bool ResolveUrl(const FbxProperty& property, int index, FbxString& resolved) const;
    // The first file whose name starts with the prefix (ignoring case) and,
    // when given, has the extension (ignoring case).
    bool FindFirstMatchingUrl(const char* prefix, const char* extension, const FbxDocument* document,
                              FbxString& path) const;

    // The folders searched for a document, in order: embedded media (only
    // when known), document, document media, source, source media.
    static std::vector<FbxString> GetDocumentFolders(const FbxDocument* document, bool with_empty_embedded = false);

private:
    struct Project {
        FbxString name, extension, url;
    };
    bool ResolveThroughProjects(const FbxString& url, FbxString& resolved) const;
    std::vector<std::unique_ptr<Project>> projects_;
};

}  // namespace fbxsdk
