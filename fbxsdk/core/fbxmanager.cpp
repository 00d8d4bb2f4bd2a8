#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "fbxsdk/core/fbxemitter.h"
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/core/fbxobject_internal.h"
#include "fbxsdk/core/fbxplugin.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxmessage.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/kfcurve.h"
#include "fbxsdk/scene/fbxregister.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/utils/fbxlocalization.h"
#include "fbxsdk/utils/fbxnametable.h"
#include "fbxsdk/utils/fbxusernotification.h"
#include "fbxsdk/utils/fbxxrefresolver.h"

namespace fbxsdk {

namespace {
std::atomic<uint64_t> g_next_unique_id{1};
std::atomic<int> g_destroying{0};

// Class records live for the process: class ids handed out by one manager
// stay valid after it is gone and are shared by every manager.
std::mutex g_class_lock;
std::vector<std::unique_ptr<FbxClassInfo>>& ClassTable() {
    static std::vector<std::unique_ptr<FbxClassInfo>> table;
    return table;
}
}  // namespace

std::mutex& FbxClassRegistryLock() { return g_class_lock; }

// ---------------------------------------------------------------------------
// FbxObject

FbxClassId FbxObject::ClassId;

FbxObject* FbxObject::Create(FbxManager* manager, const char* name) {
    return manager ? manager->CreateNewObjectFromClassId(ClassId, name) : nullptr;
}
FbxObject* FbxObject::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetFbxManager()) return nullptr;
    return container->GetFbxManager()->CreateNewObjectFromClassId(ClassId, name, container);
}
FbxObject* FbxObject::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    FbxObject* o = new FbxObject(manager, name);
    o->BeginConstruction(from);
    o->Construct(from);
    o->FinishConstruction();
    return o;
}

FbxObject::FbxObject(FbxManager& manager, const char* name)
    : manager_(&manager), name_(name), unique_id_(g_next_unique_id++) {
    properties_ = std::make_unique<FbxObjectPropertyStore>();
    root_ = std::make_unique<FbxPropertyData>(this);
    root_->type = FbxCompoundDT();
    FbxPropertyAttach(root_.get(), properties_.get());
    RootProperty = FbxProperty(root_.get());
    flags_ = eSavable | 32;
}

void FbxObject::BeginConstruction(const FbxObject* from) {
    FbxObjectPropertyStore& store = *properties_;
    store.constructing = true;
    FbxClassInfo* c = GetClassId().Info();
    if (!c) return;
    if (c->page_state.load(std::memory_order_acquire) == 2) {
        // Only objects of the very type that filled the page share it: a
        // type deriving without a class id of its own may make other
        // defaults.
        if (*c->page_type == typeid(*this)) {
            store.page.SetInstanceOf(&c->page);
            // The object's making declares the class's properties again.
            if (c->root_data) root_->children.reserve(c->root_data->children.size());
        }
        return;
    }
    // A clone copies another object's values while it is made: those are
    // not the class's defaults.
    if (from) return;
    int empty = 0;
    if (c->page_state.compare_exchange_strong(empty, 1, std::memory_order_acq_rel)) store.filling = c;
}

namespace {
// Moves the values and flags of the first object of a class into the class
// page, and makes the class root property's tree beside it: `klass` is the
// class's property that stands for p.
void FillClassPage(FbxClassInfo& c, FbxObjectPropertyStore& store, FbxPropertyData* p, FbxPropertyData* klass) {
    FbxPropertyPage::Entry* own = store.page.GetLocalEntry(p->id);
    if (own && own->mValue) {
        auto info = std::make_unique<FbxPropertyInfo>();
        info->name = p->name;
        info->type = p->type;
        info->parent_id = p->parent ? p->parent->id : -1;
        FbxPropertyPage::Entry* e = c.page.Add(p->id, info.get(), own->mValue);
        e->mFlags.mFlags = own->mFlags.mFlags & own->mFlags.mMask;
        e->mFlags.mMask = ~0u;
        c.page_infos.push_back(std::move(info));
        // The object now reads the value and the flags from the class page.
        store.page.ChangeValueState(p->id, 2);
        store.page.ChangeFlagsState(p->id, 2);
        p->inherit_type = FbxPropertyFlags::eInherit;
    }
    for (auto& child : p->children) {
        // The class's properties belong to no object and to no manager: their
        // names are not interned.
        auto k = std::make_unique<FbxPropertyData>(nullptr);
        k->name.Assign(child->name.View(), nullptr);
        k->type = child->type;
        k->store = c.root_store.get();
        k->id = child->id;
        k->user_tag = child->user_tag;
        k->parent = klass;
        k->place = (int)klass->children.size();
        if (const FbxPropertyExtras* extras = child->extras.Find()) k->extras.Get() = *extras;
        klass->children.push_back(std::move(k));
        FillClassPage(c, store, child.get(), klass->children.back().get());
    }
}
}  // namespace

void FbxObject::FinishConstruction() {
    FbxObjectPropertyStore& store = *properties_;
    if (FbxClassInfo* c = store.filling) {
        c->root_store = std::make_unique<FbxObjectPropertyStore>();
        c->root_store->page.SetInstanceOf(&c->page);
        c->root_store->next_id = store.next_id;
        c->root_data = std::make_unique<FbxPropertyData>(nullptr);
        c->root_data->name.Assign(root_->name.View(), nullptr);
        c->root_data->type = root_->type;
        c->root_data->store = c->root_store.get();
        c->root_data->id = root_->id;
        FillClassPage(*c, store, root_.get(), c->root_data.get());
        c->root_property = FbxProperty(c->root_data.get());
        c->page_type = &typeid(*this);
        store.page.SetInstanceOf(&c->page);
        store.filling = nullptr;
        c->page_state.store(2, std::memory_order_release);
    }
    store.constructing = false;
    SetObjectFlags(eInitialized, true);
}

FbxObject::~FbxObject() {
    UnlinkReferences();
    // Properties go first: their points forget this object's far ends.
    RootProperty = FbxProperty();
    root_.reset();
}

void FbxObject::Construct(const FbxObject* from) {
    GetClassId().ClassInstanceIncRef();
    ConstructProperties(true);
    if (from && from->GetClassId().Is(GetClassId())) Copy(*from);
}

void FbxObject::ConstructProperties(bool) {}

void FbxObject::Destruct(bool) { GetClassId().ClassInstanceDecRef(); }

const char* FbxObject::GetTypeName() const {
    const char* s = GetClassId().GetFbxFileSubTypeName();
    return s ? s : "";
}

bool FbxObject::ConnectNotify(const FbxConnectEvent&) { return true; }
bool FbxObject::PropertyNotify(EPropertyNotifyType, FbxProperty&) { return true; }

namespace {
void CopyValues(FbxPropertyData* dst, const FbxPropertyData* src) {
    // Objects have many properties: their names are looked up in a table
    // rather than walked for each.
    std::unordered_map<std::string_view, FbxPropertyData*> by_name;
    if (dst->children.size() > 8)
        for (auto& c : dst->children) by_name.emplace(c->name, c.get());
    for (const auto& sc : src->children) {
        // The first child of that name.
        FbxPropertyData* dc = nullptr;
        if (!by_name.empty()) {
            const auto it = by_name.find(sc->name);
            if (it != by_name.end()) dc = it->second;
        } else {
            for (auto& c : dst->children)
                if (c->name == sc->name) {
                    dc = c.get();
                    break;
                }
        }
        if (!dc) {
            FbxProperty created =
                FbxProperty::Create(FbxProperty(dst), sc->type, sc->name.c_str(), sc->Extras().label.c_str(), false);
            dc = created.Data();
            FbxPropertySetAllFlags(dc, FbxPropertyFlagsOf(sc.get()));
            if (!sc->Extras().EnumList().empty()) dc->extras.Get().enums = sc->Extras().enums;
            if (!by_name.empty()) by_name.emplace(dc->name, dc);
        }
        if (dc->type.GetType() != eFbxReference) FbxPropertyCopyValue(dc, sc.get());
        if (const FbxPropertyExtras* limits = sc->extras.Find()) {
            FbxPropertyExtras& to = dc->extras.Get();
            to.has_min = limits->has_min;
            to.has_max = limits->has_max;
            to.min = limits->min;
            to.max = limits->max;
        } else if (FbxPropertyExtras* to = dc->extras.Find()) {
            to->has_min = to->has_max = false;
            to->min = to->max = 0;
        }
        CopyValues(dc, sc.get());
    }
}
}  // namespace

FbxObject& FbxObject::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    flags_ = object.flags_;
    name_ = object.name_;
    CopyValues(root_.get(), object.root_.get());
    return *this;
}

FbxObject* FbxObject::Clone(ECloneType type, FbxObject* container, FbxCloneSet*) const {
    if (!manager_ || (type != eDeepClone && type != eReferenceClone)) return nullptr;
    FbxObject* o = manager_->CreateNewObjectFromClassId(GetClassId(), GetName(), container);
    if (o) o->Copy(*this);
    if (o && type == eReferenceClone) o->SetReferenceTo(const_cast<FbxObject*>(this));
    return o;
}

void FbxObject::ResetProperties() {
    // The class set-up writes its defaults again when forced; dynamic
    // properties stay as they are.
    ConstructProperties(true);
}

FbxString FbxObject::GetNameWithoutNameSpacePrefix() const {
    const std::string s = name_.GetCurrentName();
    const size_t i = s.rfind("::");
    return FbxString(i == std::string::npos ? s : s.substr(i + 2));
}
FbxString FbxObject::ConnectionNamePrefix(const char* prefix, const char* name) {
    std::string rest = name ? name : "";
    const size_t colons = rest.find("::");
    if (colons != std::string::npos) rest.erase(0, colons + 2);
    if (rest.empty()) return FbxString();
    return FbxString((std::string(prefix ? prefix : "") + rest).c_str());
}

FbxString FbxObject::GetNameWithNameSpacePrefix() const {
    return FbxString(GetClassId().GetObjectTypePrefix()) + FbxString(name_.GetCurrentName());
}

bool FbxObject::DisconnectAllDstObject() {
    FbxConnectionPoint* p = RootProperty.GetConnectionPoint();
    bool all = true;
    for (int i = p->GetDstCount() - 1; i >= 0; i = std::min(i - 1, p->GetDstCount() - 1)) {
        FbxConnectionPoint* d = p->GetDst(i);
        if (!d->GetData()->parent && !FbxConnectionPoint::DisconnectConnect(p, d, FbxConnectEvent::eSource))
            all = false;
    }
    return all;
}

void FbxObject::EmitMessage(FbxMessage* message) const {
    if (!message) return;
    if (manager_) manager_->GetMessageEmitter().EmitAndRelease(message);
    else delete message;
}

// The manager's translation stores, in the order they were registered.
const char* FbxObject::Localize(const char* text, const char* fallback) const {
    return FbxLocalizationStore::Localize(manager_, text, fallback);
}

namespace {
void DisconnectTree(FbxPropertyData* p) {
    for (auto& c : p->children) DisconnectTree(c.get());
    p->point.DisconnectAllDst();
    p->point.DisconnectAllSrc();
}
}  // namespace

void FbxObject::Destroy(bool recursive) {
    if (manager_) manager_->UnregisterObject(this);
    Destruct(recursive);
    DisconnectTree(root_.get());
    delete this;
}

// ---------------------------------------------------------------------------
// FbxManager

FbxManager* FbxManager::Create() { return new FbxManager(); }

FbxManager::FbxManager() {
    FbxNameTable::ManagerCreated();
    KFCurveAllocatorInit();
    // The log categories are known while a manager lives.
    FbxRegisterLogCategories();
    RegisterCoreClasses();
}

void FbxManager::RegisterCoreClasses() {
    {
        std::lock_guard<std::mutex> g(g_class_lock);
        if (!FbxObject::ClassId.IsValid()) {
            auto info = std::make_unique<FbxClassInfo>();
            info->name = "FbxObject";
            info->allocator = &FbxObject::Allocate;
            FbxObject::ClassId = FbxClassId(info.get());
            ClassTable().push_back(std::move(info));
        }
    }
    classes_.push_back(FbxObject::ClassId.Info());
    FbxRegisterSceneClasses(*this);
    FbxRegisterAnimationClasses(*this);
    FbxRegisterIOClasses(*this);
}

void FbxManager::Destroy() { delete this; }

void FbxManager::SetUserNotification(FbxUserNotification* notification) {
    (void)user_notification_.release();
    user_notification_.reset(notification);
}

FbxManager::~FbxManager() {
    UnloadPlugIns();
    if (user_notification_) user_notification_->Reset();
    user_notification_.reset();
    g_destroying++;
    default_evaluator_ = nullptr;
    // Objects go in reverse creation order, each disconnected first.
    while (!objects_.empty()) objects_.back()->Destroy();
    g_destroying--;
    emitter_.reset();
    io_registry_.reset();
    xref_resolver_.reset();
    FbxLocalizationStore::ForgetManager(this);
    FbxUnregisterLogCategories();
    FbxNameTable::ManagerDestroyed();
    KFCurveAllocatorRelease();
}

bool FbxManager::HasDefaultAnimationEvaluator() const {
    // An evaluator destroyed by its user is gone for the manager too.
    return default_evaluator_ != nullptr;
}

FbxAnimEvaluator* FbxManager::GetDefaultAnimationEvaluator() {
    if (!HasDefaultAnimationEvaluator()) {
        default_evaluator_ = FbxAnimEvalClassic::Create(this, "FbxSdkDefaultEvaluator");
        if (default_evaluator_) default_evaluator_->SetObjectFlags(FbxObject::eSystem, true);
    }
    return default_evaluator_;
}

FbxIOPluginRegistry* FbxManager::GetIOPluginRegistry() {
    if (!io_registry_) io_registry_ = std::make_unique<FbxIOPluginRegistry>();
    return io_registry_.get();
}

FbxXRefResolver& FbxManager::GetXRefResolver() {
    if (!xref_resolver_) xref_resolver_ = std::make_unique<FbxXRefResolver>();
    return *xref_resolver_;
}

bool FbxManager::IsDestroying() { return g_destroying.load() > 0; }

FbxClassId FbxManager::RegisterFbxClass(const char* name, const FbxClassId& parent, FbxObjectAllocator allocator,
                                        const char* fbx_type, const char* fbx_sub_type, FbxClassId* store) {
    if (!name || !*name) return FbxClassId();
    std::lock_guard<std::mutex> g(g_class_lock);
    FbxClassInfo* found = nullptr;
    for (auto& c : ClassTable())
        if (c->name == name) found = c.get();
    if (!found) {
        auto info = std::make_unique<FbxClassInfo>();
        info->name = name;
        found = info.get();
        ClassTable().push_back(std::move(info));
    }
    // Other threads' managers read the record without the lock: a second
    // registration with the same description writes nothing.
    auto update = [](auto& field, const auto& value) {
        if (field != value) field = value;
    };
    update(found->parent, parent.Info());
    update(found->allocator, allocator);
    update(found->has_fbx_type, fbx_type != nullptr);
    update(found->fbx_type, std::string(fbx_type ? fbx_type : ""));
    update(found->has_fbx_sub_type, fbx_sub_type != nullptr);
    update(found->fbx_sub_type, std::string(fbx_sub_type ? fbx_sub_type : ""));
    if (store && *store != FbxClassId(found)) *store = FbxClassId(found);
    if (std::find(classes_.begin(), classes_.end(), found) == classes_.end()) classes_.push_back(found);
    return FbxClassId(found);
}

FbxClassId FbxManager::FindClass(const char* name) const {
    if (!name) return FbxClassId();
    for (FbxClassInfo* c : classes_)
        if (c->name == name) return FbxClassId(c);
    return FbxClassId();
}

FbxClassId FbxManager::FindFbxFileClass(const char* fbx_type, const char* fbx_sub_type) const {
    if (!fbx_type) return FbxClassId();
    FbxClassId best;
    for (FbxClassInfo* c : classes_) {
        FbxClassId id(c);
        const char* t = id.GetFbxFileTypeName(true);
        if (!t || std::strcmp(t, fbx_type) != 0) continue;
        const char* s = id.GetFbxFileSubTypeName();
        if (fbx_sub_type && s && std::strcmp(s, fbx_sub_type) == 0) return id;
        if (!best.IsValid() && c->has_fbx_type) best = id;
    }
    return best;
}

FbxObject* FbxManager::CreateNewObjectFromClassId(const FbxClassId& class_id, const char* name, FbxObject* container,
                                                  const FbxObject* clone_from) {
    FbxObject* o = class_id.Create(*this, name, clone_from);
    if (!o) return nullptr;
    if (o->GetClassId() != class_id && class_id.Is(o->GetClassId())) {
        if (FbxClassInfo* base = o->GetClassId().Info()) base->instance_count--;
        o->runtime_class_ = class_id;
        class_id.Info()->instance_count++;
    }
    RegisterObject(o);
    if (container) container->ConnectSrcObject(o);
    return o;
}

void FbxManager::RegisterObject(FbxObject* object) {
    if (!object) return;
    const int at = object->manager_place_;
    if (at >= 0 && at < (int)objects_.size() && objects_[(size_t)at] == object) return;
    object->manager_place_ = (int)objects_.size();
    objects_.push_back(object);
    object_count_++;
    if (FbxDocument* d = FbxCast<FbxDocument>(object)) documents_.push_back(d);
}

void FbxManager::UnregisterObject(FbxObject* object) {
    if (!object) return;
    const int at = object->manager_place_;
    if (at >= 0 && at < (int)objects_.size() && objects_[(size_t)at] == object) {
        objects_[(size_t)at] = nullptr;
        object->manager_place_ = -1;
        object_count_--;
        while (!objects_.empty() && !objects_.back()) objects_.pop_back();
    }
    // An evaluator destroyed by its user is gone for the manager too.
    if (object == default_evaluator_) default_evaluator_ = nullptr;
    // Compare as FbxObject pointers: the object need not be a document, so it must not be cast down to one.
    documents_.erase(std::remove_if(documents_.begin(), documents_.end(),
                                    [object](FbxDocument* d) { return static_cast<FbxObject*>(d) == object; }),
                     documents_.end());
    scene_references_.erase(std::remove_if(scene_references_.begin(), scene_references_.end(),
                                           [object](const auto& r) { return r.first == object; }),
                            scene_references_.end());
}

FbxObject* FbxManager::GetObject(int i) const {
    if (i < 0 || i >= object_count_) return nullptr;
    if ((int)objects_.size() != object_count_) CloseUpObjects();
    return objects_[(size_t)i];
}

void FbxManager::CloseUpObjects() const {
    size_t kept = 0;
    for (FbxObject* o : objects_) {
        if (!o) continue;
        o->manager_place_ = (int)kept;
        objects_[kept++] = o;
    }
    objects_.resize(kept);
}

FbxEmitter& FbxManager::GetEventEmitter() {
    if (!events_) events_ = std::make_unique<FbxEmitter>();
    return *events_;
}

FbxMessageEmitter& FbxManager::GetMessageEmitter() {
    if (!emitter_) emitter_ = std::make_unique<FbxMessageEmitter>();
    return *emitter_;
}

}  // namespace fbxsdk
