// The FBX 6 reader's smaller sections: the document's name, the object
// types and property templates of "Definitions" (and the object counts read
// from them at open), the scene settings of "GlobalSettings" and of the
// "Version5" block.
#include <algorithm>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxpropertyhandle.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxlightsettingsio.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"
#include "fbxsdk/fileio/fbx/fbxsectionreading.h"
#include "fbxsdk/fileio/fbx/fbxthumbnailio.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

namespace {

// The text after the first "::" (the whole text without one).
std::string AfterPrefix(const std::string& text) {
    const size_t at = text.find("::");
    return at == std::string::npos ? text : text.substr(at + 2);
}

}  // namespace

bool FbxReaderFbx6::ReadDocumentDescription(FbxDocument& document, FbxString& name) {
    (void)document;
    FbxEachBlock(*mFbx, "Document", [&](const std::string&) {
        name = mFbx->FieldReadC("Name", "");
        return true;
    });
    return true;
}

// The types in the order they are first listed ("Character" is read as the
// constraint it is stored as); each class's first template is its own.
bool FbxReaderFbx6::ReadDefinitionSection(FbxDocument& document, std::vector<std::string>& definitions) {
    (void)document;
    FbxEachBlock(*mFbx, "Definitions", [&](const std::string&) {
        (void)mFbx->FieldReadI("Version", 0);
        const int n = mFbx->FieldGetInstanceCount("ObjectType");
        for (int i = 0; i < n && mFbx->FieldReadBegin("ObjectType"); i++) {
            std::string type = mFbx->FieldReadC();
            if (type == "Character") type = "Constraint";
            if (std::find(definitions.begin(), definitions.end(), type) == definitions.end())
                definitions.push_back(type);
            if (mFbx->FieldReadBlockBegin()) {
                FbxEachBlock(*mFbx, "PropertyTemplate", [&](const std::string& class_name) {
                    // A class no one registered has no objects to give it to.
                    const FbxClassId cls = GetManager().FindClass(class_name.c_str());
                    if (!cls.IsValid() || mTemplateMap.Find(cls)) return true;
                    const std::string name = class_name + "_TemplateObject";
                    if (FbxObject* object = GetManager().CreateNewObjectFromClassId(cls, name.c_str())) {
                        GetManager().UnregisterObject(object);
                        ReadPropertyBlock(*object);
                        mTemplateMap.Add(cls, object);
                    }
                    return true;
                });
                mFbx->FieldReadBlockEnd();
            }
            mFbx->FieldReadEnd();
        }
        return true;
    });
    return true;
}

bool FbxReaderFbx6::PropertyHasAnyFlag(const FbxProperty& property) {
    for (int bit = 0; bit < kTemplateFlagBits; bit++)
        if (property.GetFlagInheritType(1 << bit) == FbxPropertyFlags::eOverride) return true;
    return false;
}

namespace {

// A property like the template's (name, type, label, flags, enumeration
// items and limits) under `parent`, holding the template's value.
void CreateLikeTemplate(FbxObject& object, const FbxProperty& parent, const FbxProperty& from) {
    const FbxString name = from.GetName();
    FbxProperty made =
        parent.IsRoot()
            ? FbxProperty::Create(&object, from.GetPropertyDataType(), name.Buffer(), from.GetLabel(), false)
            : FbxProperty::Create(parent, from.GetPropertyDataType(), name.Buffer(), from.GetLabel(), false);
    if (!made.IsValid()) return;
    FbxPropertyHandle(made).CopyValue(FbxPropertyHandle(from));
    const int wanted = from.GetFlags(), differ = wanted ^ made.GetFlags();
    if (differ & wanted) made.ModifyFlag(differ & wanted, true);
    if (differ & ~wanted) made.ModifyFlag(differ & ~wanted, false);
    for (int k = 0; k < from.GetEnumCount(); k++) made.AddEnumValue(from.GetEnumValue(k));
    if (from.HasMinLimit()) made.SetMinLimit(from.GetMinLimit());
    if (from.HasMaxLimit()) made.SetMaxLimit(from.GetMaxLimit());
}

}  // namespace

bool FbxReaderFbx6::ApplyClassTemplate(const FbxTemplateMap& templates, FbxObject* object) {
    if (!object) return false;
    const FbxClassId cls = object->GetRuntimeClassId();
    if (!cls.IsValid()) return false;
    FbxObject* source = templates.Find(cls);
    if (!source || source == object) return false;
    // Only what the template sets itself is carried over: the rest is the
    // class's, which the object has already.
    const std::vector<FbxTemplateMap::Step>& steps = *templates.FindSteps(cls);
    // A clone keeps the values it holds of its own. A new object holds some
    // of its class's values as its own too (those its making works out, as
    // a camera's focal length): the template's go over them.
    const bool clone = object->GetReferenceTo() != nullptr;
    FbxPropertyHandle root(object->RootProperty);
    root.BeginCreateOrFindProperty();
    for (const FbxTemplateMap::Step& step : steps) {
        const FbxProperty& from = step.from;
        FbxProperty to = object->FindPropertyHierarchical(step.path.Buffer());
        if (to.IsValid()) {
            // A value the object already holds (the class default, which a
            // template mostly repeats) is not copied: the object then keeps
            // sharing its class's, rather than holding a copy of its own.
            if (step.value) {
                const bool own = to.GetValueInheritType() == FbxPropertyFlags::eOverride;
                if ((!clone || !own) && !(!own && to.ValueEquals(from)))
                    FbxPropertyHandle(to).CopyValue(FbxPropertyHandle(from));
            }
            for (int bits = step.flags; bits; bits &= bits - 1) {
                const int flag = bits & -bits;
                if (to.GetFlagInheritType(flag) != FbxPropertyFlags::eOverride) to.ModifyFlag(flag, from.GetFlag(flag));
            }
            continue;
        }
        const FbxProperty parent_of_template = from.GetParent();
        const FbxProperty parent =
            parent_of_template.IsRoot()
                ? object->RootProperty
                : object->FindPropertyHierarchical(parent_of_template.GetHierarchicalName().Buffer());
        if (parent.IsValid()) CreateLikeTemplate(*object, parent, from);
    }
    root.EndCreateOrFindProperty();
    return true;
}

// The counts the definitions give each type, then those of the summary for
// the kinds the definitions did not count.
void FbxReaderFbx6::ReadDefinitionStatistics() {
    if (!mStatistics) mStatistics = std::make_unique<FbxFileStatistics>();
    mStatistics->Reset();
    if (mFbx->OpenMainSection()) {
        FbxEachBlock(*mFbx, "Definitions", [&](const std::string&) {
            (void)mFbx->FieldReadI("Version", 0);
            FbxEachBlock(*mFbx, "ObjectType", [&](const std::string& type) {
                mStatistics->AddItem(type.c_str(), mFbx->FieldReadI("Count", 0));
                return true;
            });
            return true;
        });
        mFbx->FieldReadResetPosition();
        mFbx->CloseSection();
    }
    if (!ReadSummarySection()) return;
    const FbxIOSettings* options = GetIOSettings();
    for (const char* type : {"Model", "Device", "Character", "Actor", "Constraint", "Media"}) {
        const std::string option = std::string("Import|AdvOptGrp|FileFormat|Fbx|") + type + "_Count";
        const int count = options ? options->GetIntProp(option.c_str(), 0) : 0;
        if (count <= 0) continue;
        bool counted = false;
        for (int i = 0; !counted && i < mStatistics->GetNbItems(); i++) {
            FbxString item;
            int n = 0;
            mStatistics->GetItemPair(i, item, n);
            counted = n > 0 && (item == type || (std::string(type) == "Media" && item == "Video"));
        }
        if (!counted) mStatistics->AddItem(type, count);
    }
}

bool FbxReaderFbx6::ReadPropertyBlock(FbxObject& object) {
    mSections->ReadPropertyBlock(object);
    return true;
}

FbxDocumentInfo* FbxReaderFbx6::ReadSceneInfo(const std::string& type) {
    FbxScene* scene = SceneInfoTarget();
    if (!scene) return nullptr;
    return FbxReadSceneInfoContent(
        *mFbx, *scene, type, [this](FbxObject& info) { ReadPropertyBlock(info); },
        [this]() { return ReadThumbnail(); });
}

FbxThumbnail* FbxReaderFbx6::ReadThumbnail() {
    FbxScene* scene = SceneInfoTarget();
    if (!scene) return nullptr;
    return FbxReadThumbnailRecord(*mFbx, *scene, [this](FbxObject& thumbnail) { ReadPropertyBlock(thumbnail); });
}

bool FbxReaderFbx6::ReadGlobalSettings(FbxGlobalSettings& settings) {
    (void)mFbx->FieldReadI("Version", 1000);
    return ReadPropertyBlock(settings);
}

// At open: the axes, unit and time mode of the file's settings object,
// read into a settings object of the reader's own.
void FbxReaderFbx6::ReadGlobalSettingsInfo() {
    if (!mFbx->OpenMainSection()) return;
    FbxEachBlock(*mFbx, "Objects", [&](const std::string&) {
        FbxGlobalSettings* settings = FbxGlobalSettings::Create(&GetManager(), "TempGlobalSettings");
        FbxEachBlock(*mFbx, "GlobalSettings", [&](const std::string&) {
            ReadGlobalSettings(*settings);
            mAxisSystem = settings->GetAxisSystem();
            mSystemUnit = settings->GetSystemUnit();
            const FbxTime::EMode mode = settings->GetTimeMode();
            mFrameRate = mode == FbxTime::eDefaultMode ? 0 : (int)mode;
            return true;
        });
        settings->Destroy();
        return true;
    });
    mFbx->FieldReadResetPosition();
    mFbx->CloseSection();
}

void FbxReaderFbx6::ReadGlobalTimeSettings(FbxScene& scene) {
    FbxEachBlock(*mFbx, "Settings", [&](const std::string&) {
        FbxReadTimeSettings(*mFbx, scene.GetGlobalSettings(), true);
        return true;
    });
}

// The default camera by its bare name; the camera settings keep only a name
// of a camera they know.
void FbxReaderFbx6::ReadGlobalCameraSettings(FbxScene& scene) {
    FbxEachBlock(*mFbx, "RendererSetting", [&](const std::string&) {
        FbxGlobalSettings& settings = scene.GetGlobalSettings();
        FbxGlobalCameraSettings& cameras = scene.GetGlobalCameraSettings();
        const std::string current = settings.DefaultCamera.Get().Buffer();
        const std::string camera = ConvertCameraName(AfterPrefix(mFbx->FieldReadC("DefaultCamera", current.c_str())));
        settings.DefaultCamera.Set(FbxString(camera.c_str()));
        cameras.SetDefaultCamera(camera.c_str());
        cameras.SetDefaultViewingMode(mFbx->FieldReadI("DefaultViewingMode", cameras.GetDefaultViewingMode()));
        return true;
    });
}

std::string FbxReaderFbx6::ConvertCameraName(const std::string& name) {
    static const char* const kCameras[] = {"Producer Perspective", "Producer Top",   "Producer Bottom",
                                           "Producer Front",       "Producer Back",  "Producer Right",
                                           "Producer Left",        "Camera Switcher"};
    for (const char* camera : kCameras)
        if (name == std::string("Model::") + camera) return camera;
    return name;
}

// The "Version5" block: lights, time, then the renderer's camera.
void FbxReaderFbx6::ReadVersion5Settings(FbxScene& scene) {
    if (!ImportOption("Global_Settings", true)) return;
    FbxEachBlock(*mFbx, "Version5", [&](const std::string&) {
        FbxReadGlobalLightSettings(*mFbx, scene);
        ReadGlobalTimeSettings(scene);
        ReadGlobalCameraSettings(scene);
        return true;
    });
}

}  // namespace fbxsdk
