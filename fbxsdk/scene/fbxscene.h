#pragma once
// Collections, documents and scenes: objects that hold others as source
// connections of their root property.
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/scene/animation/fbxgloballightsettings.h"
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

class FbxCollection : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxCollection, FbxObject)
public:
    virtual void Clear();
    virtual bool AddMember(FbxObject* member) { return ConnectSrcObject(member); }
    virtual bool RemoveMember(FbxObject* member) { return DisconnectSrcObject(member); }
    virtual bool IsMember(const FbxObject* member) const;
    virtual void SetSelectedAll(bool selected);
    int GetMemberCount() const { return GetSrcObjectCount(); }
    int GetMemberCount(const FbxCriteria& c) const { return GetSrcObjectCount(c); }
    FbxObject* GetMember(int i = 0) const { return GetSrcObject(i); }
    FbxObject* GetMember(const FbxCriteria& c, int i = 0) const { return GetSrcObject(c, i); }
};

class FbxDocumentInfo : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxDocumentInfo, FbxObject)
public:
    void ConstructProperties(bool force_set) override;
    FbxPropertyString Title, Subject, Author, Keywords, Revision, Comment;
};

class FbxDocument : public FbxCollection {
    FBXSDK_OBJECT_DECLARE(FbxDocument, FbxCollection)
public:
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    void Clear() override;
    FbxDocumentInfo* GetDocumentInfo() const { return info_; }
    void SetDocumentInfo(FbxDocumentInfo* info);
    FbxDocument* GetParentDocument() const { return FbxCast<FbxDocument>(GetDstObject(FbxCriteria::ObjectType(FbxDocument::ClassId))); }
    FbxDocument* GetRootDocument() const;

private:
    FbxDocumentInfo* info_ = nullptr;
};

class FbxGlobalSettings : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxGlobalSettings, FbxObject)
public:
    void ConstructProperties(bool force_set) override;
    void SetAxisSystem(const FbxAxisSystem& axis);
    FbxAxisSystem GetAxisSystem() const;
    void SetSystemUnit(const FbxSystemUnit& unit);
    FbxSystemUnit GetSystemUnit() const;
    void SetTimeMode(FbxTime::EMode mode) { TimeMode.Set((int)mode); }
    FbxTime::EMode GetTimeMode() const { return (FbxTime::EMode)TimeMode.Get(); }
    void SetTimelineDefaultTimeSpan(const FbxTimeSpan& span);
    void GetTimelineDefaultTimeSpan(FbxTimeSpan& span) const;

    FbxPropertyInt UpAxis, UpAxisSign, FrontAxis, FrontAxisSign, CoordAxis, CoordAxisSign, OriginalUpAxis,
        OriginalUpAxisSign;
    FbxPropertyDouble UnitScaleFactor, OriginalUnitScaleFactor;
    FbxPropertyDouble3 AmbientColor;
    FbxPropertyString DefaultCamera;
    FbxPropertyEnum TimeMode, TimeProtocol, SnapOnFrameMode;
    FbxPropertyTime TimeSpanStart, TimeSpanStop;
    FbxPropertyDouble CustomFrameRate;
};

class FbxScene : public FbxDocument {
    FBXSDK_OBJECT_DECLARE(FbxScene, FbxDocument)
public:
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    void Clear() override;
    FbxNode* GetRootNode() const { return root_; }
    FbxGlobalSettings& GetGlobalSettings() { return *settings_; }
    const FbxGlobalSettings& GetGlobalSettings() const { return *settings_; }
    int GetNodeCount() const { return GetSrcObjectCount<FbxNode>(); }
    int GetPoseCount() const;
    class FbxPose* GetPose(int i) const;
    FbxNode* GetNode(int i) const { return GetSrcObject<FbxNode>(i); }
    FbxNode* FindNodeByName(const char* name) const;
    // Nodes inheriting "RSrs" from a legacy file get their inherit type fixed.
    void FixInheritType(FbxNode* node);

    // Animation: the stack the evaluator uses and the scene's evaluator
    // (made on first use).
    // The lighting environment of older files (ambient, fog, shadow planes).
    FbxGlobalLightSettings& GetGlobalLightSettings() { return light_settings_; }
    const FbxGlobalLightSettings& GetGlobalLightSettings() const { return light_settings_; }
    class FbxAnimStack* GetCurrentAnimationStack() const {
        return current_stack_;
    }
    void SetCurrentAnimationStack(class FbxAnimStack* stack);
    class FbxAnimEvaluator* GetAnimationEvaluator();
    bool HasAnimationEvaluator() const { return evaluator_ != nullptr; }
    void ForgetAnimationEvaluator(const class FbxAnimEvaluator* evaluator) {
        if (evaluator_ == evaluator) evaluator_ = nullptr;
    }
    // Material elements in index mode (indices into the node's materials)
    // become index-to-direct elements listing each material they use once.
    void ConvertMaterialElementsToIndexToDirect();

private:
    FbxGlobalLightSettings light_settings_;
    class FbxAnimStack* current_stack_ = nullptr;
    class FbxAnimEvaluator* evaluator_ = nullptr;
    FbxNode* root_ = nullptr;
    FbxGlobalSettings* settings_ = nullptr;
};

}  // namespace fbxsdk
