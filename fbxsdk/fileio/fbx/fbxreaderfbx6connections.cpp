// The FBX 6 reader's "Connections" section: each "Connect" record names its
// two ends by the names the objects were read under, and optionally a
// property at either end.
#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"
#include "fbxsdk/fileio/fbx/fbxsectionreading.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

namespace {

bool IsConnectedSrcProperty(const FbxProperty& target, const FbxProperty& source) {
    for (int i = 0; i < target.GetSrcPropertyCount(); i++)
        if (target.GetSrcProperty(i) == source) return true;
    return false;
}

}  // namespace

// The FBX 6 writer names a node for what goes to the attribute it holds:
// its deformers, weighted maps, and the textures of its light or camera.
void FbxReaderFbx6::RedirectConnectionDestination(FbxObject* source, FbxObject*& destination) {
    FbxNode* node = FbxCast<FbxNode>(destination);
    if (!source || !node) return;
    const bool to_attribute = source->Is<FbxDeformer>() || source->Is<FbxGeometryWeightedMap>() ||
                              (source->Is<FbxTexture>() && (node->GetLight() || node->GetCamera()));
    if (to_attribute) destination = node->GetSrcObject<FbxNodeAttribute>(0);
}

bool FbxReaderFbx6::ReadConnectionSection(FbxDocument& document) {
    std::vector<FbxNode*> nodes;
    for (int i = 0; i < mNodeSet.GetCount(); i++) nodes.push_back(static_cast<FbxNode*>(mNodeSet.GetFromIndex(i)));
    PauseProgress(false);
    if (mFbx->FieldReadBegin("Connections")) {
        if (mFbx->FieldReadBlockBegin()) {
            const int n = mFbx->FieldGetInstanceCount("Connect");
            for (int i = 0; i < n && mFbx->FieldReadBegin("Connect"); i++) {
                if (mProgress && !mProgressPause) mProgress->Update(1.0f, "");
                ReadConnection(document);
                mFbx->FieldReadEnd();
            }
            mFbx->FieldReadBlockEnd();
        }
        mFbx->FieldReadEnd();
    }
    mSections->CompleteConnections(nodes, ImportOption("KeepProducerCamSrcObj", false), mImportFlags.shape);
    PauseProgress(true);
    return true;
}

// One "Connect" record of the field opened. Names not read, properties not
// found and kinds other than the six drop the record.
void FbxReaderFbx6::ReadConnection(FbxDocument& document) {
    // The kind is exactly two letters.
    char kind[32] = {};
    std::strncpy(kind, mFbx->FieldReadC(), sizeof(kind) - 1);
    if (std::strlen(kind) != 2) return;
    const std::string k = kind;
    auto next = [this] { return std::string(mFbx->FieldReadC()); };
    auto property = [](FbxObject* object, const std::string& name) {
        return object ? object->RootProperty.FindHierarchical(name.c_str(), "|") : FbxProperty();
    };
    FbxObject* src = nullptr;
    FbxObject* dst = nullptr;
    FbxProperty src_property, dst_property;
    // A source property not found leaves the record without a source.
    auto read_source_property = [&] {
        src = FindObject(next().c_str());
        const std::string name = next();
        if (src) src_property = property(src, name);
        if (!src_property.IsValid()) src = nullptr;
    };
    if (k == "OO" || k == "OD") {
        const std::string from = next(), to = next();
        src = FindObject(from.c_str());
        dst = FindObject(to.c_str());
        // Animation read among the objects becomes objects with the
        // connections made.
        if (!src && k == "OO" && mSections->KeepAnimationConnection("OO", from.c_str(), to.c_str(), "")) return;
        RedirectConnectionDestination(src, dst);
    } else if (k == "PO") {
        read_source_property();
        dst = FindObject(next().c_str());
    } else if (k == "OP") {
        const std::string from = next(), to = next(), name = next();
        src = FindObject(from.c_str());
        dst = FindObject(to.c_str());
        // Curves join their channels once every curve node has them.
        if ((!src || FbxCast<FbxAnimCurve>(src)) &&
            mSections->KeepAnimationConnection("OP", from.c_str(), to.c_str(), name.c_str()))
            return;
        if (!dst) return;
        if (name == "Background Texture" || name == "Foreground Texture") {
            // A missing slot takes the texture on the attribute itself.
            RedirectConnectionDestination(src, dst);
            dst_property = property(dst, name);
        } else {
            dst_property = property(dst, name);
            if (!dst_property.IsValid() && FbxCast<FbxAnimCurveNode>(src))
                dst_property = FbxCurveNodeTarget(*dst, name);
            if (!dst_property.IsValid()) return;
        }
    } else if (k == "PP") {
        read_source_property();
        dst = FindObject(next().c_str());
        if (!dst) return;
        dst_property = property(dst, next());
        if (!dst_property.IsValid()) return;
    } else if (k == "EP") {
        // The entity named is the document being read.
        next();
        src = &document;
        dst = FindObject(next().c_str());
        if (!dst) return;
        dst_property = property(dst, next());
        if (!dst_property.IsValid()) return;
    } else {
        return;
    }
    if (!src || !dst) return;
    FbxProperty target = dst_property.IsValid() ? dst_property : dst->RootProperty;
    if (!src_property.IsValid()) {
        if (target.IsConnectedSrcObject(src)) return;
        // Between the objects themselves the link follows their kinds.
        if (target.IsRoot())
            mSections->ConnectObjects(*src, *dst);
        else
            target.ConnectSrcObject(src);
    } else if (!IsConnectedSrcProperty(target, src_property) && !(target == src_property)) {
        target.ConnectSrcProperty(src_property);
    }
}

}  // namespace fbxsdk
