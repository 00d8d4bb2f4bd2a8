#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "fbxsdk/core/fbxpropertyhandle.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx5.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"

namespace fbxsdk {

FbxProperty FbxPropertyNamed(FbxObject& object, const std::string& name) {
    FbxProperty p = object.FindProperty(name.c_str());
    if (!p.IsValid() && name.find('|') != std::string::npos) p = object.FindPropertyHierarchical(name.c_str());
    return p;
}

FbxProperty FbxCurveNodeTarget(FbxObject& target, const std::string& name) {
    FbxProperty p = FbxPropertyNamed(target, name);
    if (!p.IsValid() && name == "Lcl Scale" && FbxCast<FbxNode>(&target)) p = target.FindProperty("Lcl Scaling");
    return p;
}

std::vector<FbxNode*> FbxNodesInTreeOrder(FbxNode* top, bool with_top) {
    std::vector<FbxNode*> order, pending;
    if (!top) return order;
    auto push_children = [&](FbxNode* node) {
        for (int i = node->GetChildCount() - 1; i >= 0; i--) pending.push_back(node->GetChild(i));
    };
    if (with_top) order.push_back(top);
    push_children(top);
    while (!pending.empty()) {
        FbxNode* node = pending.back();
        pending.pop_back();
        order.push_back(node);
        push_children(node);
    }
    return order;
}

bool FbxTemplateMap::Add(FbxClassId class_id, FbxObject* template_object) {
    if (!class_id.IsValid()) {
        if (template_object) template_object->Destroy();
        return false;
    }
    if (!template_object) return false;
    const auto at = templates_.find(class_id.Info());
    if (at == templates_.end())
        templates_.emplace(class_id.Info(), Held{std::unique_ptr<FbxObject, DestroyObject>(template_object), {}});
    else if (at->second.object.get() != template_object)
        template_object->Destroy();
    return true;
}

FbxObject* FbxTemplateMap::Find(const FbxClassId& class_id) const {
    const auto it = templates_.find(class_id.Info());
    return it == templates_.end() ? nullptr : it->second.object.get();
}

const std::vector<FbxTemplateMap::Step>* FbxTemplateMap::FindSteps(const FbxClassId& class_id) const {
    const auto it = templates_.find(class_id.Info());
    if (it == templates_.end()) return nullptr;
    const Held& held = it->second;
    if (held.steps) return held.steps.get();
    held.steps = std::make_unique<std::vector<Step>>();
    const FbxProperty root = held.object->RootProperty;
    for (FbxProperty from = root.GetFirstDescendent(); from.IsValid(); from = root.GetNextDescendent(from)) {
        Step step;
        step.value = from.GetValueInheritType() == FbxPropertyFlags::eOverride;
        for (int bit = 0; bit < FbxReaderFbx6::kTemplateFlagBits; bit++)
            if (from.GetFlagInheritType(1 << bit) == FbxPropertyFlags::eOverride) step.flags |= 1 << bit;
        // The rest is the class's, which every object of it has already.
        if (!step.value && !step.flags) continue;
        step.from = from;
        step.path = from.GetHierarchicalName();
        held.steps->push_back(std::move(step));
    }
    return held.steps.get();
}

void FbxTemplateMap::Clear() {
    // The objects go once the map is empty.
    std::map<FbxClassInfo*, Held> held;
    held.swap(templates_);
}

void ApplyPropertyTemplate(FbxObject* object, const FbxTemplateMap* templates) {
    if (templates) FbxReaderFbx6::ApplyClassTemplate(*templates, object);
}

FbxString ReplaceFileReference(const FbxString& value, int index, const FbxString& path) {
    std::vector<std::string> entries;
    const std::string text = value.Buffer();
    for (size_t at = 0;;) {
        const size_t bar = text.find('|', at);
        entries.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    if (index < 0 || index >= (int)entries.size()) return value;
    entries[(size_t)index] = path.Buffer();
    std::string joined;
    for (size_t k = 0; k < entries.size(); k++) joined += (k ? "|" : "") + entries[k];
    return FbxString(joined.c_str());
}

int ParseMappingMode(const char* text) {
    static const char* const names[] = {"ByVertice", "ByPolygonVertex", "ByPolygon", "ByEdge", "AllSame"};
    if (!text) return 0;
    for (int k = 0; k < 5; k++)
        if (std::strcmp(text, names[k]) == 0) return k + 1;
    return std::strcmp(text, "ByVertex") == 0 ? 1 : 0;
}

int ParseReferenceMode(const char* text) { return FbxReaderFbx5::ConvertReferenceMode(text); }

int ParsePatchType(const char* text) {
    static const char* const names[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline"};
    for (int k = 0; text && k < 4; k++)
        if (strcasecmp(text, names[k]) == 0) return k;
    return 4;
}

void FbxRemapCameraSwitcherIndices(FbxScene& scene, bool first_layer_only) {
    FbxCameraSwitcher* switcher = scene.GetGlobalCameraSettings().GetCameraSwitcher();
    const int k = switcher ? switcher->GetCameraNameCount() : 0;
    if (k == 0) return;
    // The position (from 1) among the scene's cameras of each name's first
    // camera (one without a name goes by its node's), -1 for none.
    std::vector<int> position((size_t)k, -1);
    const int cameras = scene.GetSrcObjectCount<FbxCamera>();
    for (int i = 0; i < k; i++)
        for (int c = 0; c < cameras; c++) {
            const FbxCamera* camera = scene.GetSrcObject<FbxCamera>(c);
            const FbxNode* node = camera->GetDstObject<FbxNode>();
            const char* name = *camera->GetName() || !node ? camera->GetName() : node->GetName();
            if (std::strcmp(name, switcher->GetCameraName(i)) == 0) {
                position[(size_t)i] = c + 1;
                break;
            }
        }
    auto remap = [&](int value, int& out) {
        if (value < 1 || value > k || position[(size_t)value - 1] == -1) return false;
        out = position[(size_t)value - 1];
        return true;
    };
    for (int s = 0; s < scene.GetSrcObjectCount<FbxAnimStack>(); s++) {
        FbxAnimStack* stack = scene.GetSrcObject<FbxAnimStack>(s);
        const int layers = stack->GetSrcObjectCount<FbxAnimLayer>();
        for (int l = 0; l < (first_layer_only && layers > 0 ? 1 : layers); l++) {
            FbxAnimCurveNode* node = switcher->CameraIndex.GetCurveNode(stack->GetSrcObject<FbxAnimLayer>(l));
            if (!node) continue;
            int to = 0;
            if (remap(node->GetChannelValue<int>(0, 0), to)) node->SetChannelValue(0, to);
            if (FbxAnimCurve* curve = node->GetCurve(0))
                for (int key = 0; key < curve->KeyGetCount(); key++)
                    if (remap((int)curve->KeyGetValue(key), to)) curve->KeySetValue(key, (float)to);
        }
    }
}

}  // namespace fbxsdk
