#pragma once
// The import and export option tree: typed options under the root "IOSRoot",
// grouped by direction and format and addressed by '|'-separated paths such
// as "Import|AdvOptGrp|FileFormat|Fbx|Password". Building a tree makes the
// general groups and then runs the options filler of every reader entry of a
// format registry, then of every writer entry; readers and writers read the
// options by their full paths at import or export time.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxIOPluginRegistry;

// One option or option group of the tree: a name, a label, a data type with
// its value, property flags (user-interface group, hidden, disabled, not
// savable), enumeration items and child options in creation order.
class FbxIOProperty {
public:
    FbxIOProperty(FbxIOProperty* parent, const char* name, const FbxDataType& type, const char* label);
    FbxIOProperty(const FbxIOProperty&) = delete;
    FbxIOProperty& operator=(const FbxIOProperty&) = delete;

    const char* GetName() const { return name_.c_str(); }
    const char* GetLabel() const { return label_.c_str(); }
    void SetLabel(const char* label) { label_ = label ? label : ""; }
    // "Import|AdvOptGrp|FileFormat|Fbx" (the root's own name is left out).
    std::string GetHierarchicalName() const;
    const FbxDataType& GetPropertyDataType() const { return type_; }
    FbxIOProperty* GetParent() const { return parent_; }

    int GetChildCount() const { return (int)children_.size(); }
    FbxIOProperty* GetChildAt(int i) const { return i >= 0 && i < GetChildCount() ? children_[i].get() : nullptr; }
    // The child of that name (case-sensitive), or null.
    FbxIOProperty* Find(const char* name) const;

    bool GetFlag(int flag) const { return (flags_ & flag) != 0; }
    int GetFlags() const { return flags_; }
    void ModifyFlag(int flags, bool on) { flags_ = on ? flags_ | flags : flags_ & ~flags; }
    bool IsGroup() const { return GetFlag(FbxPropertyFlags::eUIGroup); }

    // Typed value access with the core's conversions; false when the option
    // holds no value (a "Compound" group) or the conversion is not supported.
    // An enumeration answers its item text to a string read and takes an
    // item text (or its index as digits) from a string write.
    bool Get(void* value, EFbxType type) const;
    bool Set(const void* value, EFbxType type);
    template <class T> T Get(const T& def) const {
        T v = def;
        return Get(&v, FbxTypeOf<T>::value) ? v : def;
    }
    template <class T> bool Set(const T& value) { return Set(&value, FbxTypeOf<T>::value); }
    // True once a value was written after the option was made with its default.
    bool IsValueSet() const { return value_set_; }

    // Enumeration items ("Enum" and "Alias" options): the index of the item
    // added, -1 for an option that is not an enumeration.
    int AddEnumValue(const char* item);
    int GetEnumCount() const { return (int)items_.size(); }
    const char* GetEnumValue(int i) const { return i >= 0 && i < GetEnumCount() ? items_[i].c_str() : nullptr; }
    // The index of the item equal to the text, ignoring case; -1 when none.
    int FindEnumValue(const char* item) const;

private:
    friend class FbxIOSettings;
    FbxIOProperty* AddChild(const char* name, const FbxDataType& type, const char* label);
    void CopyFrom(const FbxIOProperty& from);
    bool IsEnum() const { return type_.Valid() && type_.GetType() == eFbxEnum; }

    FbxIOProperty* parent_;
    std::string name_, label_;
    FbxDataType type_;
    FbxValue value_;
    int flags_ = 0;
    bool value_set_ = false;
    std::vector<std::string> items_;
    std::vector<std::unique_ptr<FbxIOProperty>> children_;
};

struct FbxAsfSkeleton;
class FbxIOSettings;

// The time settings of one side (import or export) of an options tree: the
// time mode the motion formats read and write in, beside the side's
// "Motion_Base|MotionFrameRate" option.
class FbxIOTimeInfo {
public:
    FbxIOTimeInfo(FbxIOSettings* owner, bool is_export) : owner_(owner), export_(is_export) {}
    FbxIOTimeInfo(const FbxIOTimeInfo&) = delete;
    FbxIOTimeInfo& operator=(const FbxIOTimeInfo& other) {
        mode_ = other.mode_;
        return *this;
    }

    FbxTime::EMode GetTimeMode() const { return mode_; }
    bool IsExport() const { return export_; }
    // One frame of the time mode; for the default and the custom modes
    // 1 / MotionFrameRate seconds of this side, one second without a rate.
    FbxTime GetFramePeriod() const;
    // Back to the process-wide mode, whose rate goes to MotionFrameRate.
    void Reset();
    // A mode other than the default is kept (with its own rate unless it is
    // the custom mode); the default mode with a rate keeps the mode of that
    // rate (within 0.001; the custom mode when none has it); neither gives
    // the process-wide mode. The rate goes to MotionFrameRate.
    void SetTimeMode(FbxTime::EMode mode, double rate);
    // The Acclaim skeleton an ASF read or write leaves for the AMC file that
    // follows through the same settings; owned is kept in the side's
    // MotionASFSceneOwned option.
    void SetASFScene(std::shared_ptr<FbxAsfSkeleton> skeleton, bool owned);
    std::shared_ptr<FbxAsfSkeleton> GetASFScene() const;

private:
    FbxIOSettings* owner_;
    bool export_;
    FbxTime::EMode mode_ = FbxTime::eDefaultMode;
};

class FbxIOSettings {
public:
    // A tree with the options of the SDK's built-in readers and writers.
    FbxIOSettings();
    // A tree with the options of every entry of a registry (a manager's).
    explicit FbxIOSettings(const FbxIOPluginRegistry& registry);
    // A tree with the general groups only (for a caller that fills it).
    struct GeneralOnly {};
    explicit FbxIOSettings(GeneralOnly);
    FbxIOSettings(const FbxIOSettings& other);
    FbxIOSettings& operator=(const FbxIOSettings& other);
    ~FbxIOSettings();

    FbxIOTimeInfo& GetImportTimeInfo() { return import_time_; }
    FbxIOTimeInfo& GetExportTimeInfo() { return export_time_; }
    const FbxIOTimeInfo& GetImportTimeInfo() const { return import_time_; }
    const FbxIOTimeInfo& GetExportTimeInfo() const { return export_time_; }

    // The root option "IOSRoot", a hidden group.
    FbxIOProperty* GetRoot() const { return root_.get(); }
    // The option at a path below the root; null when a component is missing.
    FbxIOProperty* GetProperty(const char* path) const;

    // Adds a group under a parent (an existing child of that name is reused):
    // marked as a user-interface group, hidden when not visible, not savable
    // and disabled as asked. Null for a null parent.
    FbxIOProperty* AddPropertyGroup(FbxIOProperty* parent, const char* name, const FbxDataType& type, const char* label,
                                    bool visible = true, bool savable = true, bool enabled = true);
    // The same for an option, with its default value when one is given.
    FbxIOProperty* AddProperty(FbxIOProperty* parent, const char* name, const FbxDataType& type, const char* label,
                               const void* value = nullptr, EFbxType value_type = eFbxUndefined, bool visible = true,
                               bool savable = true, bool enabled = true);
    template <class T> FbxIOProperty* AddPropertyT(FbxIOProperty* parent, const char* name, const FbxDataType& type,
                                                   const char* label, const T& value, bool visible = true,
                                                   bool savable = true, bool enabled = true) {
        return AddProperty(parent, name, type, label, &value, FbxTypeOf<T>::value, visible, savable, enabled);
    }
    // True when the enumeration option holds an item equal to the text,
    // ignoring case.
    static bool HasEnumItem(const FbxIOProperty* property, const char* item);

    // Values by path. A read of a missing option answers the default given;
    // a write to a missing one creates it (and the groups on its path) with
    // the type of the value written.
    bool GetBoolProp(const char* path, bool def) const;
    int GetIntProp(const char* path, int def) const;
    double GetDoubleProp(const char* path, double def) const;
    FbxTime GetTimeProp(const char* path, FbxTime def) const;
    std::string GetStringProp(const char* path, const char* def) const;
    void SetBoolProp(const char* path, bool value);
    void SetIntProp(const char* path, int value);
    void SetDoubleProp(const char* path, double value);
    void SetTimeProp(const char* path, FbxTime value);
    void SetStringProp(const char* path, const char* value);
    // A list option: its items are its string children "#0", "#1", ...
    // (the option is created as a "KString" option when missing; the
    // children it had go). The list reads the string values of all the
    // option's children, in order; a missing option has none.
    void SetStringList(const char* path, const std::vector<std::string>& items);
    std::vector<std::string> GetStringList(const char* path) const;
    // True when the option at the path holds a value written after the tree
    // was built (a choice of the caller or of a reader, not the default).
    bool Has(const char* path) const;

    // The paths of the options a saved preset holds: every option with a
    // value whose own flags and whose groups' flags all allow saving, in tree
    // order; groups are left out.
    std::vector<std::string> GetSavablePaths() const;

private:
    void BuildGeneralGroups();
    FbxIOProperty* MakePath(const char* path, const FbxDataType& type);
    template <class T> void SetProp(const char* path, const T& value, const FbxDataType& type);

    std::unique_ptr<FbxIOProperty> root_;
    // The skeleton an ASF read or write leaves for the AMC file that follows
    // through the same settings; it goes with this object, never with a copy.
    friend std::shared_ptr<FbxAsfSkeleton> FbxGetAsfSkeleton(const FbxIOSettings* settings);
    friend void FbxSetAsfSkeleton(const FbxIOSettings* settings, std::shared_ptr<FbxAsfSkeleton> skeleton);
    mutable std::shared_ptr<FbxAsfSkeleton> asf_skeleton_;
    FbxIOTimeInfo import_time_{this, false};
    FbxIOTimeInfo export_time_{this, true};
};

// The options fillers of the built-in readers and writers: each adds its
// format's group to a tree whose general groups exist.
void FillFbxImportOptions(FbxIOSettings* settings);
void FillFbxExportOptions(FbxIOSettings* settings);
void FillDxfImportOptions(FbxIOSettings* settings);
void FillDxfExportOptions(FbxIOSettings* settings);
void FillObjImportOptions(FbxIOSettings* settings);
void FillObjExportOptions(FbxIOSettings* settings);
void FillMax3dsImportOptions(FbxIOSettings* settings);
void FillColladaExportOptions(FbxIOSettings* settings);
void FillMotionBaseImportOptions(FbxIOSettings* settings);
void FillMotionBaseExportOptions(FbxIOSettings* settings);
void FillBvhImportOptions(FbxIOSettings* settings);
void FillBvhExportOptions(FbxIOSettings* settings);
void FillHtrImportOptions(FbxIOSettings* settings);
void FillHtrExportOptions(FbxIOSettings* settings);
void FillTrcImportOptions(FbxIOSettings* settings);
void FillTrcExportOptions(FbxIOSettings* settings);
void FillAcclaimAsfImportOptions(FbxIOSettings* settings);
void FillAcclaimAsfExportOptions(FbxIOSettings* settings);
void FillAcclaimAmcImportOptions(FbxIOSettings* settings);
void FillAcclaimAmcExportOptions(FbxIOSettings* settings);

// The info functions of the FBX writers (versions, their labels and
// compatibility descriptions, requests 2, 4 and 3).
void* GetFbx7WriterInfo(int request, int index);
void* GetFbx6WriterInfo(int request, int index);

}  // namespace fbxsdk
