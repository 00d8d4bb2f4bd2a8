#pragma once
// Gathers a binding table's shader files with every file they include into
// one temporary folder, rewrites the include directives of the copies to
// name the copies, and points the table's "DescAbsoluteURL" at them. The
// folder goes when the processor does (with "CleanupOnDestroy").
#include <string>
#include <vector>

#include "fbxsdk/utils/fbxprocessor.h"
#include "fbxsdk/utils/fbxxrefresolver.h"

namespace fbxsdk {

class FbxBindingTable;

class FbxProcessorShaderDependency : public FbxProcessor {
    FBXSDK_OBJECT_DECLARE(FbxProcessorShaderDependency, FbxProcessor)
public:
    // One include directive: as written (from "#" through the closing
    // delimiter) and the file it names.
    struct Include {
        FbxString directive, resolved, unused;
    };

    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;
    // Binding tables only; other objects are left alone (true).
    bool ProcessObject(FbxObject* object) override;
    bool ProcessTableUrls(FbxBindingTable* table);
    bool ProcessFile(const FbxString& path);
    virtual bool FindIncludes(const FbxString& path, std::vector<Include>& includes, const FbxXRefResolver& resolver);
    virtual bool RewriteIncludes(const FbxString& original, const FbxString& copy,
                                 const std::vector<Include>& includes);
    // Deletes the temporary folder this processor made.
    void CleanupTemporaryFiles();
    // The copy made of a file in this run, or null.
    const char* GetCopyOf(const FbxString& path) const;
    // The bucket of the processed-files table a path falls in.
    static unsigned BucketOf(const char* path);

    FbxPropertyString RootProcessPath;
    FbxPropertyBool CleanupOnDestroy;
    FbxPropertyString AdditionalIncludePaths;

private:
    static constexpr int kBuckets = 30;
    struct Entry {
        FbxString original, copy, unused;
    };
    void ClearProcessedFiles();
    // Each bucket lists its newest entry first.
    std::vector<Entry> buckets_[kBuckets];
    FbxXRefResolver include_resolver_;
    FbxString generated_root_;
    int depth_ = 0;
};

}  // namespace fbxsdk
