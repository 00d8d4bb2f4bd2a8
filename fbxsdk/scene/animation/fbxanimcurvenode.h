#pragma once
// Curve nodes: the tie between one animatable property in one layer and
// the curves that drive its components (its channels).
#include <vector>

#include "fbxsdk/scene/animation/fbxanimcurve.h"

namespace fbxsdk {

class FbxAnimLayer;
class FbxAnimStack;
class FbxScene;
class KFCurveNode;

class FbxAnimCurveNode : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxAnimCurveNode, FbxObject)
public:
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;
    FbxObject& Copy(const FbxObject& object) override;
    bool ConnectNotify(const FbxConnectEvent& event) override;

    // The curve node for animating a property, with one channel per
    // component holding the property's value; connected to nothing.
    static FbxAnimCurveNode* CreateTypedCurveNode(FbxProperty& property, FbxScene* scene);
    // The channels a typed curve node of the property has, with its values,
    // and the property's transform kind, added to this node.
    void AddChannelsOf(const FbxProperty& property);
    // "Lcl Translation", "Lcl Rotation" and "Lcl Scaling" as "T", "R", "S".
    static FbxString GetShortName(const char* name);

    bool IsAnimated(bool recursive = false) const;
    // Made of child curve nodes only: no curve of its own and no channel.
    bool IsComposite() const;
    bool GetAnimationInterval(FbxTimeSpan& span) const;

    // Channels.
    unsigned GetChannelsCount() const;
    FbxProperty GetChannel(int index) const;
    int GetChannelIndex(const char* name) const;
    const char* GetChannelName(int index) const;
    template <class T> bool AddChannel(const char* name, const T& value);
    bool AddChannel(const char* name, const FbxDataType& type, double value);
    template <class T> T GetChannelValue(unsigned index, T fallback) const;
    bool SetChannelValue(unsigned index, double value);
    void ResetChannels();

    // Curves of a channel, in connection order; the first is the one
    // evaluation uses.
    bool ConnectToChannel(FbxAnimCurve* curve, unsigned channel, bool in_front = false);
    bool ConnectToChannel(FbxAnimCurve* curve, const char* channel, bool in_front = false);
    bool DisconnectFromChannel(FbxAnimCurve* curve, unsigned channel);
    int GetCurveCount(unsigned channel, const char* sub_node = nullptr) const;
    FbxAnimCurve* GetCurve(unsigned channel, unsigned index = 0, const char* sub_node = nullptr) const;
    FbxAnimCurve* CreateCurve(const char* sub_node, unsigned channel = 0);
    FbxAnimCurve* CreateCurve(const char* sub_node, const char* channel);
    FbxAnimCurveNode* FindSubCurveNode(const char* name) const;

    // Evaluation: the channel values at a time into values (count must be
    // at least the channel count).
    bool Evaluate(double* values, int count, FbxTime time);
    void EvaluateChannels(double* values, FbxTime time);
    // With a quaternion interpolation mode (1 to 4), the rotation between
    // the X curve's keys around the time as a quaternion, back as the three
    // Euler angles; false where the channels evaluate on their own (on a
    // key, outside the keys, mode 0, missing curves).
    bool InterpolateRotation(double* out, FbxTime time);

    // 0 none, 1 translation, 2 Euler rotation, 3 scaling, 4 quaternion rotation.
    int GetTransformKind() const { return kind_; }
    void SetTransformKind(int kind) { kind_ = kind; }
    unsigned short GetQuaternionInterpolation() const { return quaternion_mode_; }
    bool SetQuaternionInterpolation(unsigned short mode);
    int GetComponentCount() const { return components_; }
    // The rotation order of the node whose property this curve node drives
    // (0 when it drives no node).
    int GetRotationOrder() const;

    // The channel-tree view of this node (the channels' own key stores, or
    // placeholders holding the channel values where a channel has no
    // key-store curve), rebuilt on each call; null with no-create and no
    // view yet. The node owns it.
    KFCurveNode* GetKFCurveNode(bool no_create = false);
    void ReleaseKFCurveNode();
    // The channel-tree view as it stands, not rebuilt (null before the first
    // build): the layers and time warp given to it since are still on it.
    KFCurveNode* GetHeldKFCurveNode() const { return kfnode_; }
    // Gives the view's key stores back to their curves; placeholders go.
    void DetachKFCurves();
    // The key store of channel i is no longer a placeholder of the view
    // (its new holder keeps it).
    void ClearKFCurveOwnership(int channel);
    // The transform kind of a property's data type.
    void SetKindFromProperty(const FbxProperty& property);
    FbxProperty GetChannelByName(const char* name) const;

    FbxProperty Channels;

private:
    unsigned char components_ = 0;
    int kind_ = 0;
    unsigned short quaternion_mode_ = 0;
    std::vector<int> hints_;
    bool hints_sized_ = false;
    KFCurveNode* kfnode_ = nullptr;
    std::vector<unsigned char> placeholders_;
    bool has_placeholders_ = false;
};

template <class T> bool FbxAnimCurveNode::AddChannel(const char* name, const T& value) {
    return AddChannel(name, FbxDoubleDT(), (double)value);
}
template <class T> T FbxAnimCurveNode::GetChannelValue(unsigned index, T fallback) const {
    FbxProperty p = GetChannel((int)index);
    if (!p.IsValid()) return fallback;
    T v = fallback;
    p.Get(&v, FbxTypeOf<T>::value);
    return v;
}

// Components of an animated value: 1 for scalars (numbers 1-12 and
// enumerations), 2, 3, 4 for vectors, 16 for matrices, 0 otherwise.
int FbxAnimComponentCount(EFbxType type);

// Every curve of every curve node of every layer of a stack, in order.
void FbxGetAllAnimCurves(FbxAnimStack* stack, FbxArray<FbxAnimCurve*>& curves);
inline void FbxGetStackAnimCurves(FbxAnimStack* stack, FbxArray<FbxAnimCurve*>& curves) {
    FbxGetAllAnimCurves(stack, curves);
}
// Every curve of an object's curve nodes in a stack.
void FbxGetAllAnimCurves(FbxObject* object, FbxAnimStack* stack, FbxArray<FbxAnimCurve*>& curves);

}  // namespace fbxsdk
