// Channel trees in the take sections of the older layouts: each channel a
// "Channel" field whose block holds its curve, sub-channels and layers.
#include <cstring>
#include <string>
#include <strings.h>

#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"

namespace fbxsdk {

namespace {

bool Is(const KFCurveNode& n, const char* type_name) {
    return n.GetDataType() && n.GetDataType() == KFCurveNodeDataType::Find(type_name);
}

bool Contains(const char* text, const char* part) { return text && std::strstr(text, part) != nullptr; }

const char* ChannelName(const KFCurveNode& n, bool short_names) {
    if (short_names) {
        if (Is(n, "Lcl Translation")) return "T";
        if (Is(n, "Lcl Rotation")) return "R";
        if (Is(n, "Lcl Scaling")) return "S";
    }
    return n.GetName();
}

void Field(FbxIOBinaryWriter& w, const char* name, int value) {
    w.BeginRecord(name);
    w.ValueI(value);
    w.EndRecord(false);
}

// The child of the parent a channel name stands for.
KFCurveNode* MatchChild(const KFCurveNode& parent, const std::string& name) {
    KFCurveNode* node = nullptr;
    if (name == "R")
        node = parent.FindByType(KFCurveNodeDataType::Find("Lcl Rotation"));
    else if (name == "S")
        node = parent.FindByType(KFCurveNodeDataType::Find("Lcl Scaling"));
    else if (name == "T")
        node = parent.FindByType(KFCurveNodeDataType::Find("Lcl Translation"));
    if (node) return node;
    const int i = parent.Find(name.c_str());
    if (i >= 0) return parent.Get(i);
    // "Name (suffix)": the name before the bracket, up to two spaces dropped.
    const size_t bracket = name.find('(');
    if (bracket == std::string::npos) return nullptr;
    size_t end = bracket;
    for (int k = 0; k < 2 && end > 0 && name[end - 1] == ' '; k++) end--;
    const int j = parent.Find(name.substr(0, end).c_str());
    return j >= 0 ? parent.Get(j) : nullptr;
}

// Channels nest as deep as the file says: deeper than this is refused, so
// that a hostile file cannot exhaust the stack.
constexpr int kMaxChannelDepth = 256;
thread_local int gChannelDepth = 0;

struct DepthGuard {
    DepthGuard() { gChannelDepth++; }
    ~DepthGuard() { gChannelDepth--; }
    bool TooDeep() const { return gChannelDepth > kMaxChannelDepth; }
};

}  // namespace

bool KFCurveNode::Store(FbxIOBinaryWriter& w, bool defaults_only, bool short_names, bool omit_user_name,
                        const char* field, bool write_colors, int key_version) const {
    w.BeginRecord(field ? field : "Channel");
    w.ValueS(ChannelName(*this, short_names));
    if (!omit_user_name && std::strcmp(GetUserName(), GetName()) != 0) {
        w.BeginRecord("UserName");
        w.ValueS(GetUserName());
        w.EndRecord(false);
    }
    if (time_warp_) {
        const int id = FindTimeWarpId(time_warp_);
        if (id >= 0) Field(w, "TimeWarpID", id);
    }
    if (curve_) curve_->FbxStore(w, defaults_only, write_colors, key_version, true);
    for (const KFCurveNode* c : children_)
        c->Store(w, defaults_only, short_names, omit_user_name, "Channel", write_colors, key_version);
    if (layer_id_ != 0) Field(w, "LayerID", layer_id_);
    if (layer_type_ != 0) Field(w, "LayerType", layer_type_);
    if (next_layer_ && !defaults_only)
        next_layer_->Store(w, false, short_names, omit_user_name, "LayerChannel", false, key_version);
    w.EndRecord(true);
    return true;
}

bool KFCurveNode::RetrieveUserName(FbxIO& io) {
    const char* user = io.FieldReadC("UserName", "");
    if (user && *user && name_) name_->mUserName = user;
    return true;
}

bool KFCurveNode::Retrieve(FbxIO& io, bool pass, bool create, bool pass2, FbxStatus* status) {
    const DepthGuard depth;
    if (depth.TooDeep()) {
        if (status) status->SetCode(FbxStatus::eInvalidFile, "Animation channels nest too deeply.");
        return false;
    }
    if (!io.FieldReadBlockBegin(status)) return false;
    RetrieveUserName(io);
    if (curve_) {
        KFCurveRetrieve(io, curve_, false, true, status);
    } else if (KFCurve* c = KFCurveRetrieve(io, nullptr, false, true, status)) {
        if (children_.empty())
            curve_ = c;
        else
            c->Destroy();
    }
    layer_id_ = io.FieldReadI("LayerID", 0);
    SetLayerType(io.FieldReadI("LayerType", 0));
    while (io.ReadChannel(this, pass, create, pass2, status)) {}
    io.ReadLayerChannel(this, pass, status);
    const int warp_id = io.FieldReadI("TimeWarpID", 0);
    io.FieldReadBlockEnd();
    if (warp_id != 0) {
        if (KFCurveNode* warp = FindTimeWarp(warp_id)) {
            const char* n = GetName();
            const bool axis = std::strcmp(n, "X") == 0 || std::strcmp(n, "Y") == 0 || std::strcmp(n, "Z") == 0;
            (axis && layer_id_ == 0 && parent_ ? parent_ : this)->SetTimeWarp(warp);
        }
    }
    // The evaluators rely on the layer types of the transform channels.
    const char* n = GetName();
    if (Is(*this, "Lcl Rotation") || std::strcmp(n, "R") == 0) {
        if (GetCount() == 3)
            layer_type_ = KFCL_EULER_XYZ;
        else if (layer_type_ == KFCL_EULER_XYZ)
            layer_type_ = KFCL_NOLAYER;
    }
    if (Is(*this, "Lcl Translation") || std::strcmp(n, "T") == 0 || Contains(n, "Translation")) layer_type_ = KFCL_ADD;
    if (Is(*this, "Lcl Scaling") || std::strcmp(n, "S") == 0 || Contains(n, "Scaling")) layer_type_ = KFCL_MULT;
    // Sections of version 4000 gave the transform channels that carry a
    // longer name than their letter no layer type.
    if (io.GetCurrentSectionVersion() == 4000 && layer_type_ != KFCL_NOLAYER) {
        auto longer = [&](const char* letter, const char* type) {
            return Contains(n, letter) && std::strcmp(n, letter) != 0 && Is(*this, type);
        };
        if (longer("R", "Lcl Rotation") || longer("T", "Lcl Translation") || longer("S", "Lcl Scaling"))
            layer_type_ = KFCL_NOLAYER;
    }
    return true;
}

KFCurveNode* FbxIO::ReadChannel(KFCurveNode* parent, bool pass, bool create, bool pass2, FbxStatus* status) {
    while (FieldReadBegin("Channel")) {
        const std::string name = FieldReadGetCount() > 0 ? FieldReadC() : "";
        if (name.empty() && status) status->SetCode(FbxStatus::eFailure, "Incomplete Animation data.");
        KFCurveNode* node = parent ? MatchChild(*parent, name) : nullptr;
        if (!node) {
            // Unmatched channels under a node with its own curve, or when
            // nothing may be created, are skipped.
            if ((parent && parent->FCurveGet()) || !create) {
                FieldReadEnd();
                pass2 = false;
                continue;
            }
            node = KFCurveNode::Create(name.c_str(), name.c_str(), nullptr);
            if (parent) parent->Add(node);
        }
        node->Retrieve(*this, pass, create, pass2, status);
        FieldReadEnd();
        if (node->GetLayerId() >= 1 && parent) {
            KFCurveNode* base = parent->GetLayerBase();
            const int i = base ? base->Find(node->GetName()) : -1;
            if (i >= 0) {
                KFCurveNode* same = base->Get(i);
                node->SetLayerBase(same);
                node->SetNameRecord(same->GetNameRecord());
            }
        }
        return node;
    }
    return nullptr;
}

KFCurveNode* FbxIO::ReadRootChannel(bool pass, bool pass2, FbxStatus* status) {
    return ReadChannel(nullptr, pass, true, pass2, status);
}

KFCurveNode* FbxIO::ReadLayerChannel(KFCurveNode* node, bool pass, FbxStatus* status) {
    if (!node || !FieldReadBegin("LayerChannel")) return nullptr;
    KFCurveNode* layer = KFCurveNode::CreateInstance(node);
    // A layer read into a tree that had one replaces it: the old one goes
    // unless someone else holds it.
    node->SetNextLayer(layer, true);
    layer->SetLayerBase(node->GetLayerBase());
    layer->Retrieve(*this, pass, true, false, status);
    FieldReadEnd();
    return layer;
}

}  // namespace fbxsdk
