#include "fbxsdk/fileio/fbxiosettings.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fbxsdk/fileio/fbxiopluginregistry.h"

namespace fbxsdk {

// ---------------------------------------------------------------------------
// FbxIOProperty

FbxIOProperty::FbxIOProperty(FbxIOProperty* parent, const char* name, const FbxDataType& type, const char* label)
    : parent_(parent), name_(name ? name : ""), label_(label ? label : ""), type_(type) {
    value_.type = type.Valid() ? type.GetType() : eFbxUndefined;
}

std::string FbxIOProperty::GetHierarchicalName() const {
    if (!parent_) return std::string();
    const std::string above = parent_->GetHierarchicalName();
    return above.empty() ? name_ : above + "|" + name_;
}

FbxIOProperty* FbxIOProperty::Find(const char* name) const {
    if (!name) return nullptr;
    for (const auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

FbxIOProperty* FbxIOProperty::AddChild(const char* name, const FbxDataType& type, const char* label) {
    children_.push_back(std::make_unique<FbxIOProperty>(this, name, type, label));
    return children_.back().get();
}

void FbxIOProperty::CopyFrom(const FbxIOProperty& from) {
    label_ = from.label_;
    type_ = from.type_;
    value_ = from.value_;
    flags_ = from.flags_;
    value_set_ = from.value_set_;
    items_ = from.items_;
    children_.clear();
    for (const auto& c : from.children_) AddChild(c->GetName(), c->type_, nullptr)->CopyFrom(*c);
}

bool FbxIOProperty::Get(void* value, EFbxType type) const {
    if (value_.type == eFbxUndefined || !value) return false;
    if (type == eFbxString && IsEnum()) {
        const int i = (int)value_.l;
        if (i >= 0 && i < GetEnumCount()) {
            *(FbxString*)value = FbxString(items_[i]);
            return true;
        }
    }
    return FbxValueTo(value_, value, type);
}

bool FbxIOProperty::Set(const void* value, EFbxType type) {
    if (value_.type == eFbxUndefined || !value) return false;
    FbxValue v;
    if (type == eFbxString && IsEnum()) {
        const int i = FindEnumValue(((const FbxString*)value)->Buffer());
        if (i >= 0) {
            if (!FbxValueFrom(v, value_.type, &i, eFbxInt)) return false;
            value_ = v;
            value_set_ = true;
            return true;
        }
    }
    if (!FbxValueFrom(v, value_.type, value, type)) return false;
    value_ = std::move(v);
    value_set_ = true;
    return true;
}

int FbxIOProperty::AddEnumValue(const char* item) {
    if (!IsEnum() || !item) return -1;
    items_.emplace_back(item);
    return GetEnumCount() - 1;
}

int FbxIOProperty::FindEnumValue(const char* item) const {
    if (!item) return -1;
    for (int i = 0; i < GetEnumCount(); i++)
        if (!strcasecmp(items_[i].c_str(), item)) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// FbxIOSettings

namespace {
const FbxIOPluginRegistry& BuiltInRegistry() {
    static const FbxIOPluginRegistry registry;
    return registry;
}
FbxDataType CompoundType() { return FbxCompoundDT(); }
}  // namespace

FbxIOSettings::FbxIOSettings() : FbxIOSettings(BuiltInRegistry()) {}

FbxIOSettings::FbxIOSettings(const FbxIOPluginRegistry& registry) : FbxIOSettings(GeneralOnly{}) {
    registry.FillReaderIOSettings(this);
    registry.FillWriterIOSettings(this);
}

FbxIOSettings::FbxIOSettings(GeneralOnly) { BuildGeneralGroups(); }

FbxIOSettings::FbxIOSettings(const FbxIOSettings& other)
    : root_(std::make_unique<FbxIOProperty>(nullptr, "IOSRoot", CompoundType(), "")) {
    root_->CopyFrom(*other.root_);
    import_time_ = other.import_time_;
    export_time_ = other.export_time_;
}

FbxIOSettings& FbxIOSettings::operator=(const FbxIOSettings& other) {
    if (this != &other) {
        root_->CopyFrom(*other.root_);
        import_time_ = other.import_time_;
        export_time_ = other.export_time_;
    }
    return *this;
}

FbxIOSettings::~FbxIOSettings() = default;

void FbxIOSettings::BuildGeneralGroups() {
    root_ = std::make_unique<FbxIOProperty>(nullptr, "IOSRoot", CompoundType(), "");
    root_->ModifyFlag(FbxPropertyFlags::eUIGroup | FbxPropertyFlags::eHidden, true);
    const FbxDataType compound = CompoundType();
    for (const char* direction : {"Import", "Export"}) {
        FbxIOProperty* top = AddPropertyGroup(root_.get(), direction, compound, direction);
        FbxIOProperty* advanced = AddPropertyGroup(top, "AdvOptGrp", compound, "Advanced Options");
        AddPropertyGroup(advanced, "FileFormat", compound, "File Format");
    }
}

FbxIOProperty* FbxIOSettings::GetProperty(const char* path) const {
    if (!path) return nullptr;
    FbxIOProperty* p = root_.get();
    const char* s = path;
    while (p && *s) {
        const char* bar = std::strchr(s, '|');
        const std::string part = bar ? std::string(s, (size_t)(bar - s)) : std::string(s);
        p = p->Find(part.c_str());
        if (!bar) break;
        s = bar + 1;
    }
    return p == root_.get() ? nullptr : p;
}

FbxIOProperty* FbxIOSettings::AddPropertyGroup(FbxIOProperty* parent, const char* name, const FbxDataType& type,
                                               const char* label, bool visible, bool savable, bool enabled) {
    if (!parent || !name || !*name) return nullptr;
    FbxIOProperty* p = parent->Find(name);
    if (!p) p = parent->AddChild(name, type, label);
    p->SetLabel(label);
    p->ModifyFlag(FbxPropertyFlags::eUIGroup, true);
    if (!visible) p->ModifyFlag(FbxPropertyFlags::eHidden, true);
    if (!savable) p->ModifyFlag(FbxPropertyFlags::eNotSavable, true);
    if (!enabled) p->ModifyFlag(FbxPropertyFlags::eUIDisabled, true);
    return p;
}

FbxIOProperty* FbxIOSettings::AddProperty(FbxIOProperty* parent, const char* name, const FbxDataType& type,
                                          const char* label, const void* value, EFbxType value_type, bool visible,
                                          bool savable, bool enabled) {
    if (!parent || !name || !*name || !type.Valid()) return nullptr;
    FbxIOProperty* p = parent->Find(name);
    if (!p) p = parent->AddChild(name, type, label);
    if (!visible) p->ModifyFlag(FbxPropertyFlags::eHidden, true);
    if (!savable) p->ModifyFlag(FbxPropertyFlags::eNotSavable, true);
    if (!enabled) p->ModifyFlag(FbxPropertyFlags::eUIDisabled, true);
    if (value) {
        p->Set(value, value_type);
        p->value_set_ = false;
    }
    return p;
}

bool FbxIOSettings::HasEnumItem(const FbxIOProperty* property, const char* item) {
    return property && property->FindEnumValue(item) >= 0;
}

FbxIOProperty* FbxIOSettings::MakePath(const char* path, const FbxDataType& type) {
    if (!path || !*path) return nullptr;
    FbxIOProperty* p = root_.get();
    const char* s = path;
    for (;;) {
        const char* bar = std::strchr(s, '|');
        const std::string part = bar ? std::string(s, (size_t)(bar - s)) : std::string(s);
        if (part.empty()) return nullptr;
        FbxIOProperty* next = p->Find(part.c_str());
        if (!next) {
            next = bar ? AddPropertyGroup(p, part.c_str(), CompoundType(), part.c_str())
                       : AddProperty(p, part.c_str(), type, part.c_str());
        }
        p = next;
        if (!bar || !p) return p;
        s = bar + 1;
    }
}

bool FbxIOSettings::GetBoolProp(const char* path, bool def) const {
    const FbxIOProperty* p = GetProperty(path);
    return p ? p->Get<bool>(def) : def;
}

int FbxIOSettings::GetIntProp(const char* path, int def) const {
    const FbxIOProperty* p = GetProperty(path);
    return p ? p->Get<int>(def) : def;
}

double FbxIOSettings::GetDoubleProp(const char* path, double def) const {
    const FbxIOProperty* p = GetProperty(path);
    return p ? p->Get<double>(def) : def;
}

FbxTime FbxIOSettings::GetTimeProp(const char* path, FbxTime def) const {
    const FbxIOProperty* p = GetProperty(path);
    return p ? p->Get<FbxTime>(def) : def;
}

std::string FbxIOSettings::GetStringProp(const char* path, const char* def) const {
    const FbxIOProperty* p = GetProperty(path);
    const FbxString fallback(def);
    return p ? p->Get<FbxString>(fallback).Std() : fallback.Std();
}

template <class T> void FbxIOSettings::SetProp(const char* path, const T& value, const FbxDataType& type) {
    FbxIOProperty* p = GetProperty(path);
    if (!p) p = MakePath(path, type);
    if (p) p->Set<T>(value);
}

void FbxIOSettings::SetBoolProp(const char* path, bool value) { SetProp(path, value, FbxBoolDT()); }
void FbxIOSettings::SetIntProp(const char* path, int value) { SetProp(path, value, FbxIntDT()); }
void FbxIOSettings::SetDoubleProp(const char* path, double value) { SetProp(path, value, FbxDoubleDT()); }
void FbxIOSettings::SetTimeProp(const char* path, FbxTime value) { SetProp(path, value, FbxTimeDT()); }
void FbxIOSettings::SetStringProp(const char* path, const char* value) {
    SetProp(path, FbxString(value), FbxStringDT());
}

void FbxIOSettings::SetStringList(const char* path, const std::vector<std::string>& items) {
    FbxIOProperty* p = GetProperty(path);
    if (!p) p = MakePath(path, FbxStringDT());
    if (!p) return;
    p->children_.clear();
    for (size_t i = 0; i < items.size(); i++) {
        char name[32];
        std::snprintf(name, sizeof name, "#%d", (int)i);
        const FbxString value(items[i].c_str());
        p->AddChild(name, FbxStringDT(), "")->Set(&value, eFbxString);
    }
    p->value_set_ = true;
}

std::vector<std::string> FbxIOSettings::GetStringList(const char* path) const {
    std::vector<std::string> items;
    const FbxIOProperty* p = GetProperty(path);
    for (int i = 0; p && i < p->GetChildCount(); i++) {
        FbxString value;
        if (p->GetChildAt(i)->Get(&value, eFbxString)) items.push_back(value.Std());
    }
    return items;
}

bool FbxIOSettings::Has(const char* path) const {
    const FbxIOProperty* p = GetProperty(path);
    return p && p->IsValueSet();
}

std::vector<std::string> FbxIOSettings::GetSavablePaths() const {
    std::vector<std::string> paths;
    auto walk = [&](auto&& self, const FbxIOProperty* p) -> void {
        if (p->GetFlag(FbxPropertyFlags::eNotSavable)) return;
        if (p != root_.get() && !p->IsGroup() && p->GetPropertyDataType().Valid() &&
            p->GetPropertyDataType().GetType() != eFbxUndefined)
            paths.push_back(p->GetHierarchicalName());
        for (int i = 0; i < p->GetChildCount(); i++) self(self, p->GetChildAt(i));
    };
    walk(walk, root_.get());
    return paths;
}

}  // namespace fbxsdk
