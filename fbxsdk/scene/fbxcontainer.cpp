#include "fbxsdk/scene/fbxcontainer.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxCollectionExclusive)
FBXSDK_OBJECT_IMPLEMENT(FbxDisplayLayer)
FBXSDK_OBJECT_IMPLEMENT(FbxContainerTemplate)
FBXSDK_OBJECT_IMPLEMENT(FbxContainer)

bool FbxCollectionExclusive::Add(FbxObject* member) {
    if (!member) return false;
    if (member->GetDstObjectCount(FbxCriteria::ObjectType(GetClassId())) > 0) return false;
    return FbxCollection::Add(member);
}

void FbxDisplayLayer::ConstructProperties(bool force) {
    FbxCollectionExclusive::ConstructProperties(force);
    Color = FbxDeclareProperty(this, "Color", "Color", FbxDouble3(0.8, 0.8, 0.8), force);
    Show = FbxDeclareProperty(this, "Bool", "Show", true, force);
    Freeze = FbxDeclareProperty(this, "Bool", "Freeze", false, force);
    LODBox = FbxDeclareProperty(this, "Bool", "LODBox", false, force);
}

FbxDisplayLayer* FbxDisplayLayer::FindOrCreate(FbxScene* scene, const char* name) {
    if (!scene || !name || !*name) return nullptr;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxDisplayLayer>(); i++) {
        FbxDisplayLayer* layer = scene->GetSrcObject<FbxDisplayLayer>(i);
        if (std::strcmp(layer->GetName(), name) == 0) return layer;
    }
    return FbxDisplayLayer::Create(scene, name);
}

FbxDisplayLayer* FbxDisplayLayer::Of(const FbxObject* object) {
    if (!object || !ClassId.IsValid()) return nullptr;
    return object->GetDstObject<FbxDisplayLayer>(0);
}

void FbxContainerTemplate::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    const FbxString empty;
    ContainerTemplateName = FbxDeclareProperty(this, "KString", "containerTemplateName", empty, force);
    ContainerTemplatePath = FbxDeclareProperty(this, "KString", "containerTemplatePath", empty, force);
    ContainerTemplatePackageName = FbxDeclareProperty(this, "KString", "containerTemplatePackageName", empty, force);
    ContainerTemplateVersion = FbxDeclareProperty(this, "KString", "containerTemplateVersion", empty, force);
}

void FbxContainerTemplate::Destruct(bool recursive) {
    parsed_ = false;
    ClearExtendTemplates();
    FbxObject::Destruct(recursive);
}

namespace {
bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->name && !std::strcmp((const char*)node->name, name);
}
}  // namespace

void FbxContainerTemplate::ParseTemplateFile(const char* path, std::vector<std::string>* extended) {
    parsed_ = false;
    if (!path) return;
    // No network and no entity substitution: a template file names templates,
    // it does not fetch anything.
    xmlDoc* doc = xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return;
    parsed_ = true;
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (root && IsElement(root, "templates"))
        for (const xmlNode* t = root->children; t; t = t->next)
            if (IsElement(t, "template")) ParseTemplate(t, extended);
    xmlFreeDoc(doc);
}

void FbxContainerTemplate::ParseTemplate(const xmlNode* element, std::vector<std::string>* extended) {
    for (const xmlNode* e = element->children; e; e = e->next) {
        if (!IsElement(e, "extends")) continue;
        xmlChar* name = xmlGetProp(e, (const xmlChar*)"template");
        if (extended) extended->emplace_back(name ? (const char*)name : "");
        if (name) xmlFree(name);
    }
}

void FbxContainer::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    if (FbxManager* manager = GetFbxManager()) mContainerTemplate = FbxContainerTemplate::Create(manager, GetName());
}

void FbxContainer::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    const FbxString empty;
    TemplateName = FbxDeclareProperty(this, "KString", "templateName", empty, force);
    TemplatePath = FbxDeclareProperty(this, "KString", "templatePath", empty, force);
    TemplateVersion = FbxDeclareProperty(this, "KString", "templateVersion", empty, force);
    ViewName = FbxDeclareProperty(this, "KString", "viewName", empty, force);
}

void FbxRegisterContainerClasses(FbxManager& m) {
    m.RegisterFbxClass<FbxCollectionExclusive>("FbxCollectionExclusive", "CollectionExclusive", nullptr);
    FbxCollectionExclusive::ClassId.SetObjectTypePrefix("CollectionExclusive::");
    m.RegisterFbxClass<FbxDisplayLayer>("FbxDisplayLayer", "CollectionExclusive", "DisplayLayer");
    FbxDisplayLayer::ClassId.SetObjectTypePrefix("DisplayLayer::");
    m.RegisterFbxClass<FbxContainerTemplate>("FbxContainerTemplate", "Container", "ContainerTemplate");
    m.RegisterFbxClass<FbxContainer>("FbxContainer", "Container", "Container");
    FbxContainer::ClassId.SetObjectTypePrefix("Container::");
}

}  // namespace fbxsdk
