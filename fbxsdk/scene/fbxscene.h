#pragma once
// Collections, documents and scenes: objects that hold others as source
// connections of their root property.
#include "fbxsdk/core/fbxemitter.h"
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/core/fbxperipheral.h"
#include "fbxsdk/scene/animation/fbxgloballightsettings.h"
#include "fbxsdk/scene/fbxglobalcamerasettings.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxtakeinfo.h"
#include "fbxsdk/utils/fbxclonemanager.h"

namespace fbxsdk {

class FbxCollection : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxCollection, FbxObject)
public:
    virtual void Clear();
    virtual bool Add(FbxObject* member) { return ConnectSrcObject(member); }
    virtual bool Remove(FbxObject* member) { return DisconnectSrcObject(member); }
    virtual bool Contains(const FbxObject* member) const;
    virtual void SetSelectedAll(bool selected);
    int GetMemberCount() const { return GetSrcObjectCount(); }
    int GetMemberCount(const FbxCriteria& c) const { return GetSrcObjectCount(c); }
    FbxObject* GetMember(int i = 0) const { return GetSrcObject(i); }
    FbxObject* GetMember(const FbxCriteria& c, int i = 0) const { return GetSrcObject(c, i); }
};

class FbxThumbnail;

// One of the free texts of a document's information (kept as a text of the
// object, not as a property: files store them in the "MetaData" block).
class FbxDocumentInfoText {
public:
    FbxString Get() const { return text_; }
    bool Set(const FbxString& text) {
        text_ = text;
        return true;
    }
    void Clear() { text_.Clear(); }

private:
    FbxString text_;
};

// What a document is as a file: where it lives and came from, the
// application that made it first and saved it last, an embedded URL, the
// scene thumbnail and six free texts.
class FbxDocumentInfo : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxDocumentInfo, FbxObject)
public:
    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;
    // Flags, name, property values and the six texts; not the thumbnail link.
    FbxObject& Copy(const FbxObject& object) override;

    // The thumbnail "SceneThumbnail" refers to (null for none or an object of
    // another class); setting null only clears the link.
    FbxThumbnail* GetSceneThumbnail();
    void SetSceneThumbnail(FbxThumbnail* thumbnail);
    // Empties the texts, the thumbnail link, the "Original" and "LastSaved"
    // values and the embedded URL; the document URLs stay.
    void Clear();

    FbxPropertyString Url, SrcDocumentUrl;
    FbxProperty Original;
    FbxPropertyString Original_ApplicationVendor, Original_ApplicationName, Original_ApplicationVersion,
        Original_FileName;
    FbxProperty Original_DateTime_GMT;
    FbxProperty LastSaved;
    FbxPropertyString LastSaved_ApplicationVendor, LastSaved_ApplicationName, LastSaved_ApplicationVersion;
    FbxProperty LastSaved_DateTime_GMT;
    FbxPropertyString EmbeddedUrl;
    FbxDocumentInfoText Title, Subject, Author, Keywords, Revision, Comment;
    FbxProperty SceneThumbnail;

private:
    friend class FbxDocument;
    // The document that owns this information (it is none of its sources).
    FbxDocument* owner_ = nullptr;
};

class FbxDocument : public FbxCollection {
    FBXSDK_OBJECT_DECLARE(FbxDocument, FbxCollection)
public:
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;
    void Clear() override;
    // Every object of the document compacted, and the take list too.
    void Compact() override;
    FbxDocumentInfo* GetDocumentInfo() const { return info_; }
    // Destroys the information held and takes `info` over (out of the
    // manager's list and out of any other document).
    void SetDocumentInfo(FbxDocumentInfo* info);
    FbxDocument* GetParentDocument() const { return FbxCast<FbxDocument>(GetDstObject(FbxCriteria::ObjectType(FbxDocument::ClassId))); }
    FbxDocument* GetRootDocument() const;
    // Moves the document under another parent document (none: it becomes a
    // root document).
    void SetDocument(FbxDocument* parent) override;
    // The peripheral the document's objects unload their content to (not
    // owned; none by default).
    FbxPeripheral* GetPeripheral() const override { return peripheral_; }
    void SetPeripheral(FbxPeripheral* peripheral) { peripheral_ = peripheral; }
    // Appends copies of the other document's take infos to this one's and
    // takes the other's information over (this one's cleared first).
    FbxObject& Copy(const FbxObject& object) override;
    // Every media file the document's file textures, lights and binding
    // tables name gets a video object, unless one is there already.
    void ConnectVideos();

    // The documents holding the objects that this document's objects, its
    // sub-documents' objects and the document itself are instances of, each
    // once, in the order met; answers the count.
    int GetReferencedDocuments(FbxArray<FbxDocument*>& documents) const;
    // The objects of `from` that those objects are instances of, each once.
    int GetReferencedObjects(const FbxDocument* from, FbxArray<FbxObject*>& objects) const;
    // The documents from the root document down to this one. A first call
    // empties the array; otherwise the path goes in front of what it holds.
    void GetDocumentPathToRootDocument(FbxArray<FbxDocument*>& documents, bool first_call = true) const;
    // The documents from the root document down to this one's parent, this
    // one last when asked (the array is emptied first).
    void GetDocumentChain(FbxArray<FbxDocument*>& chain, bool include_self = true) const;
    // The names of the documents from the root down to this one (without
    // name-space prefix) joined by "::".
    FbxString GetPathToRoot() const;
    FbxString GetPathToRootDocument() const { return GetPathToRoot(); }
    // The handlers of the events readers send about this document.
    FbxEmitter& GetEmitter() { return emitter_; }

    // Take descriptions, one per animation stack name. Setting one needs a
    // stack of its name: the entry of that name is replaced (or added) and
    // the stack takes its description and spans.
    FbxTakeInfo* GetTakeInfo(const FbxString& name) const;
    // The document's animation stack of that name, or null.
    class FbxAnimStack* FindAnimStack(const char* name) const;
    bool SetTakeInfo(const FbxTakeInfo& info);
    int GetTakeInfoCount() const { return (int)takes_.size(); }
    // A stack of that name with one layer "Layer0"; false (eFailure) when
    // one of that name exists.
    bool CreateAnimStack(const char* name, FbxStatus* status = nullptr);
    // Frees what the array holds, then lists copies of the stacks' names.
    void FillAnimStackNameArray(FbxArray<FbxString*>& names) const;

    // The document's root objects (the sources of this property) and the
    // name of the animation stack a scene takes as its current one.
    FbxProperty Roots;
    FbxPropertyString ActiveAnimStackName;

protected:
    void ClearTakeInfos() { takes_.clear(); }

private:
    friend class FbxDocumentInfo;
    FbxDocumentInfo* info_ = nullptr;
    std::vector<std::unique_ptr<FbxTakeInfo>> takes_;
    FbxEmitter emitter_;
    FbxPeripheral* peripheral_ = nullptr;
};

class FbxGlobalSettings : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxGlobalSettings, FbxObject)
public:
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    // Every property back to its default, the axis properties to the kept
    // axis system, and no time markers.
    void RestoreDefaultSettings();
    // Keeps the axis system and writes its six numbers into the axis
    // properties.
    void SetAxisSystem(const FbxAxisSystem& axis);
    // The axis properties as they stand (an axis outside 0..2 reads as 0, a
    // negative sign as -1 and any other as +1), kept as the axis system.
    FbxAxisSystem GetAxisSystem() const;
    // Keeps the unit's scale factor ("UnitScaleFactor"); its multiplier is
    // not kept.
    void SetSystemUnit(const FbxSystemUnit& unit);
    FbxSystemUnit GetSystemUnit() const;
    // "AmbientColor", each component clamped to 0..1 when read (alpha 1);
    // the alpha given is dropped.
    FbxColor GetAmbientColor() const;
    void SetAmbientColor(const FbxColor& color);
    // "DefaultCamera"; a null name is refused.
    FbxString GetDefaultCamera() const;
    bool SetDefaultCamera(const char* camera);
    FbxObject& Copy(const FbxObject& object) override;
    void SetTimeMode(FbxTime::EMode mode) { TimeMode.Set((int)mode); }
    // The stored mode; "Default" answers the process-wide mode, and Frames30
    // when that is the default too.
    FbxTime::EMode GetTimeMode() const;
    void SetTimelineDefaultTimeSpan(const FbxTimeSpan& span);
    void GetTimelineDefaultTimeSpan(FbxTimeSpan& span) const;
    void SetTimeProtocol(FbxTime::EProtocol protocol) { TimeProtocol.Set((int)protocol); }
    // As the time mode: "DefaultProtocol" answers the process-wide protocol,
    // and FrameCount when that is the default too.
    FbxTime::EProtocol GetTimeProtocol() const;
    enum ESnapOnFrameMode { eNoSnap, eSnapOnFrame, ePlayOnFrame, eSnapAndPlayOnFrame };
    void SetSnapOnFrameMode(ESnapOnFrameMode mode) { SnapOnFrameMode.Set((int)mode); }
    ESnapOnFrameMode GetSnapOnFrameMode() const { return (ESnapOnFrameMode)SnapOnFrameMode.Get(); }
    // The rate of the "Custom" time mode: -1 under any other mode. Setting it
    // leaves the mode alone.
    double GetCustomFrameRate() const;
    void SetCustomFrameRate(double rate) { CustomFrameRate.Set(rate); }

    // Named times on the timeline, kept as the text children "0", "1", ...
    // of the "TimeMarker" property ("name|ticks|loop").
    struct TimeMarker {
        FbxString mName;
        FbxTime mTime;
        bool mLoop = false;
    };
    int GetTimeMarkerCount() const;
    // Appends; eFailure when the marker could not be stored.
    void AddTimeMarker(const TimeMarker& marker, FbxStatus* status = nullptr);
    // A default marker with eIndexOutOfRange for an index outside the list,
    // with eFailure for a stored text that is not a marker.
    TimeMarker GetTimeMarker(int index, FbxStatus* status = nullptr) const;
    // Removes every marker; the current marker becomes -1.
    void ClearTimeMarker();
    // -1 (none) or the index of a marker; anything else is refused with
    // eIndexOutOfRange.
    bool SetCurrentTimeMarker(int index, FbxStatus* status = nullptr);
    int GetCurrentTimeMarker() const { return CurrentTimeMarker.Get(); }

    FbxPropertyInt UpAxis, UpAxisSign, FrontAxis, FrontAxisSign, CoordAxis, CoordAxisSign, OriginalUpAxis,
        OriginalUpAxisSign;
    FbxPropertyDouble UnitScaleFactor, OriginalUnitScaleFactor;
    FbxPropertyDouble3 AmbientColor;
    FbxPropertyString DefaultCamera;
    FbxPropertyEnum TimeMode, TimeProtocol, SnapOnFrameMode;
    FbxPropertyTime TimeSpanStart, TimeSpanStop;
    FbxPropertyDouble CustomFrameRate;
    FbxProperty TimeMarkers;
    FbxPropertyInt CurrentTimeMarker;

private:
    bool StoreTimeMarker(int index, const TimeMarker& marker, FbxStatus* status, bool add);
    void WriteAxisProperties();
    mutable int marker_count_ = 0;
    mutable FbxAxisSystem axis_;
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
    // Characters, character poses and control-set plugs; the creators answer
    // the new count minus one.
    int GetCharacterCount() const;
    class FbxCharacter* GetCharacter(int i) const;
    int CreateCharacter(const char* name);
    int GetCharacterPoseCount() const;
    class FbxCharacterPose* GetCharacterPose(int i) const;
    int CreateCharacterPose(const char* name);
    void DestroyCharacterPose(int i);
    int GetControlSetPlugCount() const;
    class FbxControlSetPlug* GetControlSetPlug(int i) const;
    int CreateControlSetPlug(const char* name);
    FbxNode* GetNode(int i) const { return GetSrcObject<FbxNode>(i); }
    // The scene's generic nodes, textures and videos in connection order
    // (null out of range), and the first of a name.
    int GetGenericNodeCount() const;
    class FbxGenericNode* GetGenericNode(int i) const;
    class FbxGenericNode* GetGenericNode(const char* name) const;
    int GetGeometryCount() const;
    class FbxGeometry* GetGeometry(int i) const;
    int GetTextureCount() const;
    class FbxTexture* GetTexture(int i) const;
    class FbxTexture* GetTexture(const char* name) const;
    class FbxVideo* GetVideo(int i) const;
    class FbxSurfaceMaterial* GetMaterial(const char* name) const;
    // Every material (texture) of the scene, the array emptied first.
    void FillMaterialArray(FbxArray<class FbxSurfaceMaterial*>& materials) const;
    void FillTextureArray(FbxArray<class FbxTexture*>& textures) const;
    FbxNode* FindNodeByName(const char* name) const;
    // Nodes inheriting "RSrs" from a legacy file get their inherit type fixed.
    void FixInheritType(FbxNode* node);

    // Animation: the stack the evaluator uses and the scene's evaluator
    // (made on first use).
    // The lighting environment of older files (ambient, fog, shadow planes).
    FbxGlobalLightSettings& GetGlobalLightSettings() { return light_settings_; }
    // The producer cameras, switcher and default camera of the scene.
    FbxGlobalCameraSettings& GetGlobalCameraSettings() { return *camera_settings_; }
    const FbxGlobalCameraSettings& GetGlobalCameraSettings() const { return *camera_settings_; }
    const FbxGlobalLightSettings& GetGlobalLightSettings() const { return light_settings_; }
    // The stack set last; until one is set, the stack "ActiveAnimStackName"
    // names when the scene holds several, else the first (then kept).
    class FbxAnimStack* GetCurrentAnimationStack() const;
    void SetCurrentAnimationStack(class FbxAnimStack* stack);
    // A stack going away is no longer the current one.
    void ForgetAnimationStack(const class FbxAnimStack* stack);
    class FbxAnimEvaluator* GetAnimationEvaluator();
    bool HasAnimationEvaluator() const { return evaluator_ != nullptr; }
    void ForgetAnimationEvaluator(const class FbxAnimEvaluator* evaluator) {
        if (evaluator_ == evaluator) evaluator_ = nullptr;
    }
    // The time warps of each take read from an older file, by take name:
    // warp id to the scene's FbxAnimCurve. Copies of the scene share them.
    class FbxSet* AddTakeTimeWarpSet(const char* take);
    class FbxSet* GetTakeTimeWarpSet(const char* take) const;
    // The document part, the light, camera and global settings, and a share
    // of the take time warps; not the nodes or other objects.
    FbxObject& Copy(const FbxObject& object) override;
    // A new scene of the same name holding clones of every object of this
    // one but its global settings (copied by value), with the clone of the
    // root node as its root; null when an object could not be cloned.
    FbxObject* Clone(ECloneType type = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneSet* clone_set = nullptr) const override;
    // After a read: every material element (texture element) of a geometry
    // with a node lists the node's materials (textures) it uses in its direct
    // array; indexed elements become index-to-direct, an index naming no
    // object of the node -1.
    void BuildMaterialLayersDirectArray();
    void BuildTextureLayersDirectArray();
    // After a read: material elements in index mode (indices into the node's
    // materials) become index-to-direct ones listing each material they use
    // once, in order of first use; other elements stay as they are.
    void ConvertMaterialElementsToIndexToDirect();
    // Before a write: every node takes the materials (textures) of its
    // geometry's elements as connections, direct elements become
    // index-to-direct ones; a geometry without a node loses its elements.
    void ConnectMaterials();
    void ConnectTextures();
    // Before a write: every texture of a geometry's texture elements is
    // connected to the channel of the node's material its polygons wear,
    // then the texture elements are made from the materials' textures for
    // each node whose geometry has none; a geometry without a node loses
    // its texture elements.
    void ConvertTextureLayersToConnections();
    void RebuildTextureLayerElements();
    // Each element's direct array lists its first node's materials.
    void BuildMaterialElementDirectArrays();

private:
    void CreateGlobalSettings();
    void CreateAnimationEvaluator();
    FbxGlobalLightSettings light_settings_;
    std::unique_ptr<FbxGlobalCameraSettings> camera_settings_;
    mutable class FbxAnimStack* current_stack_ = nullptr;
    class FbxAnimEvaluator* evaluator_ = nullptr;
    FbxNode* root_ = nullptr;
    FbxGlobalSettings* settings_ = nullptr;
    std::shared_ptr<class FbxTakeTimeWarpSets> take_time_warps_;
};

}  // namespace fbxsdk
