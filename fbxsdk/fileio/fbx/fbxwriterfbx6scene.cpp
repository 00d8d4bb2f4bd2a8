// The FBX 6 writer's scene preparation: what the FBX 6 layout has no place
// for is left out, properties the target version cannot hold are hidden and
// names are made unique; the restoration gives the caller's scene back.
#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxcharacterio.h"
#include "fbxsdk/fileio/fbx/fbxconstraintlinks.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/utils/fbxmaterialconverter.h"
#include "fbxsdk/utils/fbxnameconflict.h"

namespace fbxsdk {

namespace {

// The export versions whose files get the version-dependent hiding.
bool IsLegacyVersion(const std::string& version) {
    static const char* const legacy[] = {"FBX200508_MB70", "FBX60_MB60", "FBX200602_MB75", "FBX200608",
                                         "FBX200611",      "FBX200900",  "FBX201000"};
    for (const char* v : legacy)
        if (version == v) return true;
    return false;
}

template <class T> std::vector<FbxObject*> ObjectsOf(FbxScene& scene) {
    std::vector<FbxObject*> out;
    const FbxCriteria criteria = FbxCriteria::ObjectType(T::ClassId);
    for (int i = 0; i < scene.GetSrcObjectCount(criteria); i++) out.push_back(scene.GetSrcObject(criteria, i));
    return out;
}

// The time markers live in the "Version5" settings of FBX 6 files.
void SetTimeMarkersSavable(FbxScene& scene, bool savable) {
    FbxGlobalSettings& settings = scene.GetGlobalSettings();
    for (const char* name : {"CurrentTimeMarker", "TimeMarker"}) {
        FbxProperty p = settings.FindProperty(name);
        if (!p.IsValid()) continue;
        p.ModifyFlag(FbxPropertyFlags::eNotSavable, !savable);
        if (std::strcmp(name, "TimeMarker")) continue;
        for (FbxProperty c = p.GetChild(); c.IsValid(); c = c.GetSibling())
            c.ModifyFlag(FbxPropertyFlags::eNotSavable, !savable);
    }
}

}  // namespace

bool FbxWriterFbx6::IsCharacterLeafRollNodeName(const char* name) {
    if (!name) return false;
    static const char* const limbs[] = {"LeftUpLeg", "LeftLeg",     "RightUpLeg", "RightLeg",
                                        "LeftArm",   "LeftForeArm", "RightArm",   "RightForeArm"};
    for (int n = 1; n <= 5; n++)
        for (const char* limb : limbs) {
            const std::string leaf = std::string(":Leaf") + limb + "Roll" + std::to_string(n);
            if (std::strstr(name, leaf.c_str())) return true;
        }
    return false;
}

void FbxWriterFbx6::HideProperty(FbxObject* object, FbxProperty property) {
    if (!object || !property.IsValid() || property.GetFlag(FbxPropertyFlags::eNotSavable)) return;
    property.ModifyFlag(FbxPropertyFlags::eNotSavable, true);
    mHiddenProperties.push_back({object, property.GetHierarchicalName()});
}

void FbxWriterFbx6::SetLegacyPropertyFlags(FbxScene& scene, bool hide, int version) {
    if (!hide) {
        SetTimeMarkersSavable(scene, true);
        for (const HiddenProperty& h : mHiddenProperties) {
            FbxProperty p = h.mObject->RootProperty.FindHierarchical(h.mName.Buffer());
            if (!p.IsValid()) p = h.mObject->FindProperty(h.mName.Buffer());
            if (p.IsValid()) p.ModifyFlag(FbxPropertyFlags::eNotSavable, false);
        }
        mHiddenProperties.clear();
        return;
    }
    for (int i = 0; i < scene.GetSrcObjectCount(); i++) {
        FbxObject* o = scene.GetSrcObject(i);
        if (!o) continue;
        for (FbxProperty p = o->GetFirstProperty(); p.IsValid(); p = o->GetNextProperty(p)) {
            const FbxDataType type = p.GetPropertyDataType();
            const int code = (int)type.GetType();
            if ((code >= 1 && code <= 8 && version < 201000) ||
                ((code == 13 || code == 21 || code == 22 || code == 23) && version < 200900) ||
                (type == FbxCompoundDT() && version < 200900))
                HideProperty(o, p);
        }
        if (o->Is<FbxNode>()) HideProperty(o, o->FindProperty("Visibility Inheritance"));
        if (o->Is<FbxVideo>())
            for (const char* name : {"ImageSequence", "ImageSequenceOffset"}) HideProperty(o, o->FindProperty(name));
        // The spot angles go as "HotSpot" and "Cone angle".
        if (o->Is<FbxLight>())
            for (const char* name : {"InnerAngle", "OuterAngle", "AreaLightShape", "LeftBarnDoor", "RightBarnDoor",
                                     "TopBarnDoor", "BottomBarnDoor", "EnableBarnDoor"})
                HideProperty(o, o->FindProperty(name));
    }
    SetTimeMarkersSavable(scene, false);
}

// FBX 6 files find objects by name: a name given before (in any of the
// classes, in this order) gets "_ncl1_" and its clash count, and "Scene",
// the root's name in the file, a counter of its own. Readers take the
// suffixes off.
void FbxWriterFbx6::EncodeNames(FbxScene& scene) {
    const FbxClassId classes[] = {FbxNode::ClassId,           FbxNodeAttribute::ClassId,   FbxPose::ClassId,
                                  FbxGlobalSettings::ClassId, FbxSurfaceMaterial::ClassId, FbxTexture::ClassId,
                                  FbxVideo::ClassId,          FbxDeformer::ClassId,        FbxSubDeformer::ClassId,
                                  FbxConstraint::ClassId};
    FbxRenamingStrategyFbx strategy;
    for (const FbxClassId& c : classes)
        for (int i = 0; i < scene.GetSrcObjectCount(FbxCriteria::ObjectType(c)); i++) {
            FbxObject* o = scene.GetSrcObject(FbxCriteria::ObjectType(c), i);
            if (o == scene.GetRootNode() || (c == FbxNodeAttribute::ClassId && o->Is<FbxShape>())) continue;
            const FbxString before = o->GetName();
            FbxName name(before.Buffer());
            if (strategy.EncodeName(name)) {
                mRenamed.emplace_back(o, before);
                o->SetName(name.GetCurrentName());
            }
        }
}

// FBX 6 files find objects by name: unnamed node attributes take their
// node's name (or a numbered one when they have no node), unnamed deformers
// and clusters a name made from their node's.
void FbxWriterFbx6::NameUnnamedObjects(FbxScene& scene) {
    auto rename = [&](FbxObject* o, const FbxString& name) {
        mRenamed.emplace_back(o, o->GetName());
        o->SetName(name.Buffer());
    };
    const std::vector<FbxObject*> attributes = ObjectsOf<FbxNodeAttribute>(scene);
    for (size_t i = 0; i < attributes.size(); i++) {
        FbxObject* o = attributes[i];
        if (*o->GetName()) continue;
        if (FbxNode* node = o->GetDstObject<FbxNode>(0); node && *node->GetName())
            rename(o, node->GetName());
        else
            rename(o, FbxString("NodeAttribute ") + std::to_string(i).c_str());
    }
    for (FbxObject* o : ObjectsOf<FbxDeformer>(scene)) {
        if (*o->GetName()) continue;
        FbxNodeAttribute* attribute = o->GetDstObject<FbxNodeAttribute>(0);
        FbxNode* node = attribute ? attribute->GetDstObject<FbxNode>(0) : nullptr;
        if (!node) continue;
        const int type = static_cast<FbxDeformer*>(o)->GetDeformerType();
        const char* prefix = type == FbxDeformer::eSkin          ? "Skin "
                             : type == FbxDeformer::eVertexCache ? "VertexCache "
                                                                 : " ";
        rename(o, FbxString(prefix) + node->GetName());
    }
    for (FbxObject* o : ObjectsOf<FbxSubDeformer>(scene)) {
        if (*o->GetName()) continue;
        if (FbxNode* link = o->GetSrcObject<FbxNode>(0)) rename(o, FbxString("Cluster ") + link->GetName());
    }
}

namespace {

// The layer whose blend-shape weight animation goes into the shape
// properties: the first of the first stack.
FbxAnimLayer* ShapeWeightLayer(FbxScene& scene) {
    FbxAnimStack* stack = scene.GetSrcObject<FbxAnimStack>(0);
    return stack ? stack->GetLayer(0) : nullptr;
}

}  // namespace

// FBX 6 files keep the weight of a blend-shape channel in a property of the
// geometry named after the channel's first target shape. The properties the
// conversion makes are taken away again afterwards; one the geometry had
// already gets its own value back, and keeps its own curve when it has one.
void FbxWriterFbx6::ConvertBlendShapeChannels(FbxScene& scene) {
    FbxAnimLayer* layer = ShapeWeightLayer(scene);
    for (FbxObject* o : ObjectsOf<FbxGeometry>(scene)) {
        auto* geometry = static_cast<FbxGeometry*>(o);
        for (int d = 0; d < geometry->GetDeformerCount(FbxDeformer::eBlendShape); d++) {
            auto* blend = FbxCast<FbxBlendShape>(geometry->GetDeformer(d, FbxDeformer::eBlendShape));
            for (int c = 0; blend && c < blend->GetBlendShapeChannelCount(); c++) {
                FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(c);
                FbxShape* shape = channel ? channel->GetTargetShape(0) : nullptr;
                if (!shape) continue;
                ShapeProperty record{geometry, shape->GetName(), false, 0.0, false};
                FbxProperty weight = geometry->FindProperty(shape->GetName());
                if (weight.IsValid()) {
                    // A property of another kind is not a weight.
                    if (weight.GetPropertyDataType().GetType() != eFbxDouble) continue;
                    record.value = weight.Get<double>();
                } else {
                    weight = geometry->AddShapeProperty(shape->GetName());
                    if (!weight.IsValid()) continue;
                    record.made = true;
                }
                weight.Set(channel->DeformPercent.Get());
                FbxAnimCurveNode* from = layer ? channel->DeformPercent.GetCurveNode(layer) : nullptr;
                FbxAnimCurve* curve = from ? from->GetCurve(0) : nullptr;
                if (curve && !weight.GetCurveNode(layer)) {
                    if (FbxAnimCurveNode* to = weight.GetCurveNode(layer, true)) {
                        record.curve_made = true;
                        FbxAnimCurve* copy = to->GetCurve(0);
                        if (!copy) copy = to->CreateCurve(to->GetName(), 0u);
                        if (copy) copy->CopyFrom(*curve, true);
                    }
                }
                mShapeProperties.push_back(record);
            }
        }
    }
}

void FbxWriterFbx6::RemoveBlendShapeChannelProperties(FbxScene& scene) {
    FbxAnimLayer* layer = ShapeWeightLayer(scene);
    for (auto it = mShapeProperties.rbegin(); it != mShapeProperties.rend(); ++it) {
        FbxProperty weight = it->geometry->FindProperty(it->name.Buffer());
        if (!weight.IsValid()) continue;
        if (it->curve_made && layer)
            if (FbxAnimCurveNode* node = weight.GetCurveNode(layer)) {
                std::vector<FbxAnimCurve*> curves;
                for (unsigned c = 0; c < node->GetChannelsCount(); c++)
                    for (int k = 0; k < node->GetCurveCount(c); k++) curves.push_back(node->GetCurve(c, (unsigned)k));
                node->Destroy();
                for (FbxAnimCurve* curve : curves)
                    if (curve) curve->Destroy();
            }
        if (it->made)
            weight.Destroy();
        else
            weight.Set(it->value);
    }
    mShapeProperties.clear();
}

// Character and control set properties newer than the FBX 6 layout.
void FbxWriterFbx6::HideNewCharacterProperties(FbxScene& scene) {
    for (FbxObject* o : ObjectsOf<FbxCharacter>(scene))
        for (const std::string& name : Fbx6HiddenNames()) HideProperty(o, o->FindProperty(name.c_str()));
    static const char* const limbs[] = {"LeftUpLeg", "LeftLeg",     "RightUpLeg", "RightLeg",
                                        "LeftArm",   "LeftForeArm", "RightArm",   "RightForeArm"};
    for (FbxObject* o : ObjectsOf<FbxControlSetPlug>(scene))
        for (int n = 1; n <= 5; n++)
            for (const char* limb : limbs) {
                const std::string name = std::string("Leaf") + limb + "Roll" + std::to_string(n);
                HideProperty(o, o->FindProperty(name.c_str()));
            }
}

// The four rolls of the older solver, as the character holds them before
// the write.
FbxWriterFbx6::CharacterRolls FbxWriterFbx6::CharacterRolls::Take(FbxCharacter& character) {
    CharacterRolls saved{&character, character.GetVersion(), {}};
    FbxScene* scene = character.GetScene();
    for (const char* name : {"LeftLegRoll", "RightLegRoll", "LeftForeArmRoll", "RightForeArmRoll"}) {
        FbxProperty p = character.FindProperty(name);
        if (!p.IsValid()) continue;
        Roll roll{p, p.Get<double>(), {}, {}};
        for (int s = 0; scene && s < scene->GetSrcObjectCount<FbxAnimStack>(); s++) {
            FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(s);
            for (int l = 0; l < stack->GetSrcObjectCount<FbxAnimLayer>(); l++) {
                FbxAnimCurveNode* node = p.GetCurveNode(stack->GetSrcObject<FbxAnimLayer>(l), false);
                if (!node) continue;
                roll.nodes.emplace_back(node, node->GetChannelValue<double>(0, 0.0));
                for (int c = 0; c < node->GetCurveCount(0); c++) {
                    FbxAnimCurve* curve = node->GetCurve(0, (unsigned)c);
                    if (!curve) continue;
                    std::vector<float> keys;
                    for (int k = 0; k < curve->KeyGetCount(); k++) keys.push_back(curve->KeyGetValue(k));
                    roll.curves.emplace_back(curve, std::move(keys));
                }
            }
        }
        saved.rolls.push_back(std::move(roll));
    }
    return saved;
}

void FbxWriterFbx6::CharacterRolls::GiveBack() const {
    character->UpgradeToCurrentVersion();
    character->SetVersion(version);
    for (const Roll& roll : rolls) {
        FbxProperty p = roll.property;
        if (p.GetPropertyDataType().GetType() == eFbxBool)
            p.Set(roll.value != 0.0);
        else
            p.Set(roll.value);
        for (const auto& [node, value] : roll.nodes) node->SetChannelValue(0, value);
        for (const auto& [curve, keys] : roll.curves)
            for (int k = 0; k < curve->KeyGetCount() && k < (int)keys.size(); k++) curve->KeySetValue(k, keys[k]);
    }
}

namespace {

// The textures on the channel properties of every material, each with its
// place among the property's sources.
std::vector<FbxWriterFbx6::MaterialTexture> MaterialChannelTextures(FbxScene& scene) {
    std::vector<FbxWriterFbx6::MaterialTexture> out;
    const FbxCriteria textures = FbxCriteria::ObjectType(FbxTexture::ClassId);
    for (int i = 0; i < scene.GetSrcObjectCount<FbxSurfaceMaterial>(); i++) {
        FbxSurfaceMaterial* material = scene.GetSrcObject<FbxSurfaceMaterial>(i);
        for (int c = FbxLayerElement::eTextureDiffuse; c <= FbxLayerElement::eTextureDisplacementVector; c++) {
            FbxProperty p = material->FindProperty(FbxSurfaceMaterial::ChannelPropertyName((FbxLayerElement::EType)c));
            for (int k = 0; p.IsValid() && k < p.GetSrcObjectCount(textures); k++)
                out.push_back({p, p.GetSrcObject(textures, k)});
        }
    }
    return out;
}

// The textures the geometry's texture elements hold, and the textures of
// the layered textures among them.
bool IsInLayerElements(FbxScene& scene, const FbxObject* texture) {
    for (int i = 0; i < scene.GetSrcObjectCount<FbxGeometry>(); i++) {
        FbxGeometry* g = scene.GetSrcObject<FbxGeometry>(i);
        for (int l = 0; l < g->GetLayerCount(); l++)
            for (int c = FbxLayerElement::eTextureDiffuse; c <= FbxLayerElement::eTextureDisplacementVector; c++)
                if (FbxLayerElementTexture* e = g->GetLayer(l)->GetTextures((FbxLayerElement::EType)c))
                    if (e->GetDirectArray().Find(const_cast<FbxObject*>(texture)) >= 0) return true;
    }
    return false;
}

}  // namespace

// The older layouts hold textures in the texture elements of the geometry,
// mapped to its polygons, not on the materials' channels: the converter
// moves them there. A texture no element took (the converter leaves a
// geometry with texture elements of its own as it is) stays on its
// material, so that the file loses none.
void FbxWriterFbx6::ConvertMaterialTextures(FbxScene& scene) {
    mMaterialTextures = MaterialChannelTextures(scene);
    {
        FbxMaterialConverter converter(*scene.GetFbxManager());
        converter.AssignTexturesToLayerElements(&scene);
    }
    std::vector<MaterialTexture> moved;
    for (MaterialTexture& m : mMaterialTextures) {
        bool placed = IsInLayerElements(scene, m.texture);
        if (auto* layered = FbxCast<FbxLayeredTexture>(m.texture))
            for (int k = 0; k < layered->GetSrcObjectCount<FbxTexture>() && !placed; k++)
                placed = IsInLayerElements(scene, layered->GetSrcObject<FbxTexture>(k));
        if (placed)
            moved.push_back(m);
        else if (!m.property.IsConnectedSrcObject(m.texture))
            m.property.ConnectSrcObject(m.texture);
    }
    mMaterialTextures = std::move(moved);
}

// The moved textures go back onto their materials' channels. The texture
// elements the conversion made stay for the write state to take off: the
// converter's own way back would give the geometry new materials in place
// of the caller's.
void FbxWriterFbx6::RestoreMaterialTextures() {
    for (MaterialTexture& m : mMaterialTextures)
        if (m.property.IsValid() && !m.property.IsConnectedSrcObject(m.texture)) m.property.ConnectSrcObject(m.texture);
    mMaterialTextures.clear();
}

bool FbxWriterFbx6::PrepareScene(FbxScene& scene) {
    ConvertBlendShapeChannels(scene);
    // Objects the FBX 6 layout has no records for.
    auto leave_out = [&](FbxObject* o) {
        if (!o->GetObjectFlags(FbxObject::eSavable)) return;
        o->SetObjectFlags(FbxObject::eSavable, false);
        mUnsaved.push_back(o);
    };
    for (auto* list : {&ObjectsOf<FbxBlendShape>, &ObjectsOf<FbxBlendShapeChannel>, &ObjectsOf<FbxShape>,
                       &ObjectsOf<FbxLine>, &ObjectsOf<FbxProceduralTexture>})
        for (FbxObject* o : (*list)(scene)) leave_out(o);
    // Nor for cached effects; a cache that serves nothing but them (and the
    // scene) goes with them.
    for (FbxObject* o : ObjectsOf<FbxCache>(scene))
        if (o->GetDstObjectCount() == o->GetDstObjectCount<FbxCachedEffect>() + 1) leave_out(o);
    for (FbxObject* o : ObjectsOf<FbxCachedEffect>(scene)) leave_out(o);
    // Nor for the leaf roll effectors of characters: their nodes stay out,
    // and so does an FK effector left with no node.
    for (FbxObject* o : ObjectsOf<FbxMarker>(scene)) {
        auto* marker = static_cast<FbxMarker*>(o);
        if (marker->GetType() != FbxMarker::eEffectorFK) continue;
        const int nodes = marker->GetNodeCount();
        int rolls = 0;
        for (int i = 0; i < nodes; i++)
            if (FbxNode* node = marker->GetNode(i); node && IsCharacterLeafRollNodeName(node->GetName())) {
                leave_out(node);
                rolls++;
            }
        if (rolls == nodes) leave_out(marker);
    }
    NameUnnamedObjects(scene);
    // FBX 6 files know no area lights: they go as point lights.
    for (FbxObject* o : ObjectsOf<FbxLight>(scene)) {
        auto* light = static_cast<FbxLight*>(o);
        if (light->LightType.Get() != FbxLight::eArea) continue;
        light->LightType.Set(FbxLight::ePoint);
        mChangedLights.push_back(light);
    }
    // The spot angles under their FBX 6 names (the readers take them back).
    mLightAngles.Make(scene);
    mTurnedLinks = FbxTurnConstraintLinks(scene);
    if (IsLegacyVersion(version_)) {
        SetLegacyPropertyFlags(scene, true, FbxIO::GetVersionNumber(version_.c_str()));
        ConvertMaterialTextures(scene);
    }
    // Characters in the older solver's form, with its four inverted rolls.
    HideNewCharacterProperties(scene);
    for (FbxObject* o : ObjectsOf<FbxCharacter>(scene)) {
        auto* character = static_cast<FbxCharacter*>(o);
        mCharacterRolls.push_back(CharacterRolls::Take(*character));
        character->SetVersionAndConvertRolls(0);
    }
    // Animation goes into the takes, in their own form: its objects are
    // never objects of the file.
    mSavedFlags.clear();
    for (auto* list : {&ObjectsOf<FbxAnimStack>, &ObjectsOf<FbxAnimLayer>, &ObjectsOf<FbxAnimCurveNode>,
                       &ObjectsOf<FbxAnimCurve>, &ObjectsOf<FbxAudioLayer>, &ObjectsOf<FbxAudio>})
        for (FbxObject* o : (*list)(scene)) {
            mSavedFlags.emplace_back(o, (unsigned)o->GetAllObjectFlags());
            o->SetObjectFlags(FbxObject::eSavable, false);
        }
    EncodeNames(scene);
    return true;
}

bool FbxWriterFbx6::RestoreScene(FbxScene& scene) {
    for (FbxObject* o : mUnsaved) o->SetObjectFlags(FbxObject::eSavable, true);
    mUnsaved.clear();
    for (const auto& [o, flags] : mSavedFlags)
        o->SetObjectFlags(FbxObject::eSavable, (flags & FbxObject::eSavable) != 0);
    mSavedFlags.clear();
    for (FbxLight* light : mChangedLights) light->LightType.Set(FbxLight::eArea);
    mChangedLights.clear();
    mLightAngles.GiveBack();
    for (auto it = mCharacterRolls.rbegin(); it != mCharacterRolls.rend(); ++it) it->GiveBack();
    mCharacterRolls.clear();
    int v = FbxIO::GetVersionNumber(version_.c_str());
    if (v == -1) v = 6100;
    SetLegacyPropertyFlags(scene, false, v);
    if (v <= 201000) RestoreMaterialTextures();
    // The caller's names and links come back as they were.
    for (auto it = mRenamed.rbegin(); it != mRenamed.rend(); ++it) it->first->SetName(it->second.Buffer());
    mRenamed.clear();
    FbxRestoreConstraintLinks(mTurnedLinks);
    mTurnedLinks.clear();
    RemoveBlendShapeChannelProperties(scene);
    return v < 200900;
}

}  // namespace fbxsdk
