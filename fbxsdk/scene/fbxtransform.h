#pragma once
// The evaluation-ready copy of a node's pivots and limits: clamp ranges,
// rotation orders and the mathematics that turn a node's translation,
// rotation and scaling into matrices.
#include <cstdint>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxLimits {
public:
    FbxLimits() = default;
    FbxLimits& operator=(const FbxLimits& other);
    FbxLimits(const FbxLimits& other) { *this = other; }

    bool GetActive() const { return mask_ & 1; }
    void SetActive(bool on) { SetBit(0, on); }
    void GetMinActive(bool& x, bool& y, bool& z) const { x = Bit(1); y = Bit(2); z = Bit(3); }
    void SetMinActive(bool x, bool y, bool z) { SetBit(1, x); SetBit(2, y); SetBit(3, z); }
    void GetMaxActive(bool& x, bool& y, bool& z) const { x = Bit(4); y = Bit(5); z = Bit(6); }
    void SetMaxActive(bool x, bool y, bool z) { SetBit(4, x); SetBit(5, y); SetBit(6, z); }
    bool GetMinXActive() const { return Bit(1); }
    bool GetMinYActive() const { return Bit(2); }
    bool GetMinZActive() const { return Bit(3); }
    bool GetMaxXActive() const { return Bit(4); }
    bool GetMaxYActive() const { return Bit(5); }
    bool GetMaxZActive() const { return Bit(6); }
    void SetMinXActive(bool on) { SetBit(1, on); }
    void SetMinYActive(bool on) { SetBit(2, on); }
    void SetMinZActive(bool on) { SetBit(3, on); }
    void SetMaxXActive(bool on) { SetBit(4, on); }
    void SetMaxYActive(bool on) { SetBit(5, on); }
    void SetMaxZActive(bool on) { SetBit(6, on); }
    bool GetAnyMinMaxActive() const { return (mask_ & 0x7E) != 0; }
    FbxVector4 GetMin() const { return FbxVector4(min_[0], min_[1], min_[2], 0.0); }
    void SetMin(const FbxVector4& v) { min_[0] = v[0]; min_[1] = v[1]; min_[2] = v[2]; }
    FbxVector4 GetMax() const { return FbxVector4(max_[0], max_[1], max_[2], 0.0); }
    void SetMax(const FbxVector4& v) { max_[0] = v[0]; max_[1] = v[1]; max_[2] = v[2]; }
    uint8_t GetMask() const { return mask_; }
    // Clamps x, y, z by the active bounds (bit 0 is the caller's business);
    // the w of out is not written.
    void Apply(const FbxVector4& in, FbxVector4& out) const;
    FbxVector4 Apply(const FbxVector4& in) const {
        FbxVector4 out = in;
        Apply(in, out);
        return out;
    }

private:
    bool Bit(int b) const { return (mask_ >> b) & 1; }
    void SetBit(int b, bool on) { mask_ = on ? (uint8_t)(mask_ | (1u << b)) : (uint8_t)(mask_ & ~(1u << b)); }
    uint8_t mask_ = 0;
    double min_[3] = {0, 0, 0};
    double max_[3] = {0, 0, 0};
};

enum EFbxRotationOrder { eEulerXYZ = 0, eEulerXZY, eEulerYZX, eEulerYXZ, eEulerZXY, eEulerZYX, eSphericXYZ };

class FbxRotationOrder {
public:
    explicit FbxRotationOrder(int order = eEulerXYZ) : order_(order) {}
    int GetOrder() const { return order_; }
    // Orders 0-5 are kept; anything else (6 included) stores 0.
    void SetOrder(int order) { order_ = order >= 0 && order <= 5 ? order : 0; }
    void V2M(FbxAMatrix& m, const FbxVector4& v) const;
    void M2V(FbxVector4& v, const FbxAMatrix& m) const;
    // The angles of this order's axes in the sequence they apply (for YXZ:
    // the Y, X and Z angles in components 0, 1, 2), in degrees. At the
    // middle axis's +-90 degrees the last angle is a negative zero and the
    // first takes the whole turn.
    void MatrixToEuler(const FbxAMatrix& m, FbxVector4& out) const;
    // The equivalent Euler triple nearest to a reference; true when the
    // flipped solution was taken.
    bool V2VRefEuler(FbxVector4& out, const FbxVector4& v, const FbxVector4& ref, const int* axes) const;
    bool V2VRefXYZ(FbxVector4& out, const FbxVector4& v, const FbxVector4& ref) const;
    // The Euler triple equivalent to v closest to ref in this order (a copy
    // for the spheric order); true when the flipped form was taken.
    bool ClosestEquivalent(FbxVector4& out, const FbxVector4& v, const FbxVector4& ref) const;
    // The XYZ Euler angles of the same rotation nearest to the reference.
    static void ClosestEulerXYZ(FbxVector4& out, const FbxVector4& v, const FbxVector4& ref) {
        FbxRotationOrder(0).ClosestEquivalent(out, v, ref);
    }

private:
    int order_;
};

class FbxTransform {
public:
    enum EInheritType { eInheritRrSs = 0, eInheritRSrs = 1, eInheritRrs = 2 };
    enum EFlags { eRotationOffset = 1, eRotationPivot = 2, eScalingOffset = 4, eScalingPivot = 8 };

    uint8_t GetFlags() const { return flags_; }
    int GetInheritType() const { return inherit_type_; }
    void SetInheritType(int type) { inherit_type_ = type; }
    void SetRotationOffset(const FbxVector4& v) { roff_ = v; SetFlag(eRotationOffset, NonZero(v)); }
    void SetRotationPivot(const FbxVector4& v) { rpiv_ = v; SetFlag(eRotationPivot, NonZero(v)); }
    void SetScalingOffset(const FbxVector4& v) { soff_ = v; SetFlag(eScalingOffset, NonZero(v)); }
    void SetScalingPivot(const FbxVector4& v) { spiv_ = v; SetFlag(eScalingPivot, NonZero(v)); }
    const FbxVector4& GetRotationOffset() const { return roff_; }
    const FbxVector4& GetRotationPivot() const { return rpiv_; }
    const FbxVector4& GetScalingOffset() const { return soff_; }
    const FbxVector4& GetScalingPivot() const { return spiv_; }
    void SetPreRotation(const FbxVector4& angles);
    void SetPostRotation(const FbxVector4& angles);
    const FbxAMatrix& GetPreRotationMatrix() const { return pre_; }
    const FbxAMatrix& GetPostRotationMatrix() const { return post_; }
    uint8_t GetRotationSpaceFlags() const { return rs_flags_; }
    void SetRotationSpaceForLimitOnly(bool on) { limit_only_ = on; }
    bool GetRotationSpaceForLimitOnly() const { return limit_only_; }
    FbxRotationOrder& GetRotationOrder() { return order_; }
    const FbxRotationOrder& GetRotationOrder() const { return order_; }
    FbxLimits& GetTranslationLimits() { return tlimits_; }
    FbxLimits& GetRotationLimits() { return rlimits_; }
    FbxLimits& GetScalingLimits() { return slimits_; }
    const FbxLimits& GetTranslationLimits() const { return tlimits_; }
    const FbxLimits& GetRotationLimits() const { return rlimits_; }
    const FbxLimits& GetScalingLimits() const { return slimits_; }

    void RotationToMatrix(FbxAMatrix& m, const FbxVector4& angles, bool for_limits = false) const;
    void MatrixToRotation(FbxVector4& angles, const FbxAMatrix& m, bool for_limits = false) const;
    void ComputePivotTranslation(FbxVector4& out, const FbxAMatrix& r, const FbxAMatrix& s) const;
    // The local translation with the offset and pivot terms of the record.
    void GetTranslationWithPivots(FbxVector4& out, const FbxVector4& t, const FbxAMatrix& r, const FbxAMatrix& s) const;
    // The global matrix of a translation, rotation and scaling, composed as
    // the inherit type says.
    void ComputeGlobalMatrix(FbxAMatrix& out, const FbxVector4& t, const FbxAMatrix& r, const FbxAMatrix& s) const;
    void ComputeLocalTranslation(FbxVector4& out, const FbxVector4& t, const FbxAMatrix& r, const FbxAMatrix& s) const {
        GetTranslationWithPivots(out, t, r, s);
    }
    void ComposeMatrix(FbxAMatrix& out, const FbxVector4& t, const FbxAMatrix& r, const FbxAMatrix& s) const {
        ComputeGlobalMatrix(out, t, r, s);
    }
    void ComputeInheritedScaling(FbxAMatrix& out, const FbxAMatrix& parent_scaling, const FbxAMatrix& local_scaling,
                                 const FbxAMatrix& local_rotation, const FbxVector4& parent_local_scaling) const;

    // x, y or z differs from 0 (or is a NaN).
    static bool NonZero(const FbxVector4& v) { return !(v[0] == 0.0) || !(v[1] == 0.0) || !(v[2] == 0.0); }

private:
    void SetFlag(int f, bool on) { flags_ = on ? (uint8_t)(flags_ | f) : (uint8_t)(flags_ & ~f); }
    uint8_t flags_ = 0;
    int inherit_type_ = 0;
    FbxVector4 roff_, rpiv_, soff_, spiv_;
    FbxLimits tlimits_, rlimits_, slimits_;
    bool limit_only_ = false;
    uint8_t rs_flags_ = 0;
    FbxAMatrix pre_, post_;
    FbxRotationOrder order_;
};

}  // namespace fbxsdk
