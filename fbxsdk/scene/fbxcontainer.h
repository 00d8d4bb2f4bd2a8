#pragma once
// Exclusive collections (an object belongs to at most one collection of the
// class), display layers, and containers: packaged groups of objects that
// follow a template, whose template file lists the templates it extends.
#include <string>
#include <vector>

#include "fbxsdk/scene/fbxscene.h"

struct _xmlNode;

namespace fbxsdk {

class FbxCollectionExclusive : public FbxCollection {
    FBXSDK_OBJECT_DECLARE(FbxCollectionExclusive, FbxCollection)
public:
    // False, with nothing changed, when the object is already in a
    // collection of this collection's class.
    bool Add(FbxObject* member) override;
};

class FbxDisplayLayer : public FbxCollectionExclusive {
    FBXSDK_OBJECT_DECLARE(FbxDisplayLayer, FbxCollectionExclusive)
public:
    void ConstructProperties(bool force_set) override;
    // The scene's layer of that name, made in the scene when it has none.
    static FbxDisplayLayer* FindOrCreate(FbxScene* scene, const char* name);
    // The first layer the object belongs to, or null.
    static FbxDisplayLayer* Of(const FbxObject* object);

    FbxPropertyDouble3 Color;
    FbxPropertyBool Show, Freeze, LODBox;
};

class FbxContainerTemplate : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxContainerTemplate, FbxObject)
public:
    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;

    // Reads a template file (root element "templates", its "template"
    // children, their "extends" children's "template" attributes) and
    // appends the extended templates' names to the list, in document order.
    // A missing or malformed file appends nothing.
    void ParseTemplateFile(const char* path, std::vector<std::string>* extended);
    // The template's own list of extended templates.
    int GetExtendTemplateCount() const { return (int)extends_.size(); }
    const char* GetExtendTemplateName(int i) const {
        return i >= 0 && i < GetExtendTemplateCount() ? extends_[(size_t)i].c_str() : nullptr;
    }
    void AddExtendTemplate(const char* name) { extends_.emplace_back(name ? name : ""); }
    void ClearExtendTemplates() { std::vector<std::string>().swap(extends_); }
    // Whether the last file parsed gave a document.
    bool HasParsedDocument() const { return parsed_; }

    FbxPropertyString ContainerTemplateName, ContainerTemplatePath, ContainerTemplatePackageName,
        ContainerTemplateVersion;

private:
    // Appends the "template" attribute of each "extends" child of one
    // "template" element.
    static void ParseTemplate(const ::_xmlNode* element, std::vector<std::string>* extended);
    std::vector<std::string> extends_;
    bool parsed_ = false;
};

class FbxContainer : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxContainer, FbxObject)
public:
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;

    // The container's template object (made with the container, named as it
    // was; it stays with the manager).
    FbxContainerTemplate* mContainerTemplate = nullptr;

    FbxPropertyString TemplateName, TemplatePath, TemplateVersion, ViewName;
};

void FbxRegisterContainerClasses(FbxManager& manager);

}  // namespace fbxsdk
