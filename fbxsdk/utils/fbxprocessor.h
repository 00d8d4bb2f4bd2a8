#pragma once
// Processors walk the objects of a collection (a scene, a library) and do
// something to each. The external-file copy gathers every file that an
// "XRefUrl" property names into one output folder and points the
// properties at the copies; the user-library variant leaves the assets of
// system libraries alone.
#include <map>
#include <utility>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxCollection;

class FbxProcessor : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxProcessor, FbxObject)
public:
    virtual bool ProcessCollectionBegin(FbxCollection* collection);
    virtual bool ProcessCollectionEnd(FbxCollection* collection);
    virtual bool ProcessObject(FbxObject* object);
    // Every source object of the collection through ProcessObject.
    virtual bool ProcessCollection(FbxCollection* collection);
};

class FbxProcessorXRefCopy : public FbxProcessor {
    FBXSDK_OBJECT_DECLARE(FbxProcessorXRefCopy, FbxProcessor)
public:
    // Told about every path that could not be found; it may change the
    // name written back into the property.
    class MissingUrlHandler {
    public:
        virtual ~MissingUrlHandler() = default;
        virtual void MissingUrl(FbxString& url, const FbxProperty& property) = 0;
    };

    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    // Creates the output folder.
    bool ProcessCollectionBegin(FbxCollection* collection) override;
    // Copies the files of every accepted property of the object.
    bool ProcessObject(FbxObject* object) override;
    // An "XRefUrl" property with a value.
    virtual bool AcceptsProperty(FbxObject* object, const FbxProperty& property);
    bool CopyProperty(FbxProperty& property);

    void SetMissingUrlHandler(MissingUrlHandler* handler) { missing_handler_ = handler; }  // not owned
    // For each object, its rewritten properties (by name) with the value
    // each had before its first rewrite.
    using PropertyValues = std::map<FbxString, std::pair<FbxProperty, FbxString>>;
    const std::map<const FbxObject*, PropertyValues>& GetUpdatedProperties() const { return updated_; }

    FbxPropertyString OutputDirectory;
    FbxPropertyBool UpdateProperties, TrackUpdatedProperties, ForceCopy, CopyFileTimes;

private:
    bool ShouldCopy(const FbxString& destination, const FbxString& source) const;
    MissingUrlHandler* missing_handler_ = nullptr;
    std::map<const FbxObject*, PropertyValues> updated_;
};

class FbxProcessorXRefCopyUserLibrary : public FbxProcessorXRefCopy {
    FBXSDK_OBJECT_DECLARE(FbxProcessorXRefCopyUserLibrary, FbxProcessorXRefCopy)
public:
    void ConstructProperties(bool force_set) override;
    bool AcceptsProperty(FbxObject* object, const FbxProperty& property) override;

    FbxPropertyBool CopyAllAssets, CopyExternalAssets, CopyAbsoluteUrlAssets;
};

}  // namespace fbxsdk
