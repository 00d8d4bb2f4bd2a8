#pragma once
// Animation curves as scene objects: the curve interface and its concrete
// class over the key store.
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

class FbxAnimCurveDef {
public:
    enum EInterpolationType {
        eInterpolationConstant = KFCurveFlag::Constant,
        eInterpolationLinear = KFCurveFlag::Linear,
        eInterpolationCubic = KFCurveFlag::Cubic,
    };
    enum ETangentMode {
        eTangentAuto = KFCurveFlag::TangeantAuto,
        eTangentTCB = KFCurveFlag::TangeantTCB,
        eTangentUser = KFCurveFlag::TangeantUser,
        eTangentGenericBreak = KFCurveFlag::GenericBreak,
        eTangentBreak = KFCurveFlag::TangeantBreak,
        eTangentAutoBreak = KFCurveFlag::TangeantAutoBreak,
        eTangentGenericClamp = KFCurveFlag::GenericClamp,
        eTangentGenericTimeIndependent = KFCurveFlag::GenericTimeIndependent,
        eTangentGenericClampProgressive = KFCurveFlag::GenericClampProgressive,
    };
    enum EConstantMode { eConstantStandard = 0, eConstantNext = KFCurveFlag::ConstantNext };
    enum EWeightedMode {
        eWeightedNone = 0,
        eWeightedRight = KFCurveFlag::WeightedRight,
        eWeightedNextLeft = KFCurveFlag::WeightedNextLeft,
        eWeightedAll = KFCurveFlag::WeightedMask,
    };
    enum EVelocityMode {
        eVelocityNone = 0,
        eVelocityRight = KFCurveFlag::VelocityRight,
        eVelocityNextLeft = KFCurveFlag::VelocityNextLeft,
        eVelocityAll = KFCurveFlag::VelocityMask,
    };
    enum EExtrapolationType {
        eConstant = KFCURVE_EXTRAPOLATION_CONST,
        eRepetition = KFCURVE_EXTRAPOLATION_REPETITION,
        eMirrorRepetition = KFCURVE_EXTRAPOLATION_MIRROR_REPETITION,
        eKeepSlope = KFCURVE_EXTRAPOLATION_KEEP_SLOPE,
        eRelativeRepetition = KFCURVE_EXTRAPOLATION_RELATIVE_REPETITION,
    };
    static constexpr double sDEFAULT_WEIGHT = 1.0 / 3.0;
};

class FbxScene;
class FbxIO;
class FbxIOBinaryWriter;

// One side of a key's tangent as the curve interface passes it.
struct KFCurveTangentInfo {
    float mDerivative = 0;
    float mWeight = 0.33333334f;
    float mVelocity = 0;
    float mAuto = 0;
    bool mWeighted = false;
    bool mHasVelocity = false;
};

// A key as the curve interface passes it: a record of time, value, the
// attribute's flags and its four data words (slopes or TCB parameters,
// then the weights and the velocities, each pair packed in one word).
class FbxAnimCurveKey {
public:
    FbxAnimCurveKey() { mKey.mFlags = KFCurveFlag::Cubic | KFCurveFlag::TangeantAuto; }
    FbxAnimCurveKey(FbxTime time, float value) : FbxAnimCurveKey() {
        mKey.mTime = time;
        mKey.mValue = value;
    }
    FbxTime GetTime() const { return mKey.mTime; }
    void SetTime(FbxTime time) { mKey.mTime = time; }
    float GetValue() const { return mKey.mValue; }
    void SetValue(float value) { mKey.mValue = value; }
    // The key spelled out as the key store's record; an interpolation,
    // tangent and weights as the key parameters give them.
    void Set(FbxTime time, float value, uint32_t interpolation = KFCurveFlag::Cubic,
             uint32_t tangent_mode = KFCurveFlag::TangeantAuto, float data0 = 0, float data1 = 0,
             uint32_t weighted_mode = 0, float right_weight = 1.0f / 3, float next_left_weight = 1.0f / 3,
             float right_velocity = 0, float next_left_velocity = 0) {
        mKey.Set(time, value, interpolation, tangent_mode, data0, data1, weighted_mode, right_weight, next_left_weight,
                 right_velocity, next_left_velocity);
    }
    uint32_t GetInterpolation() const { return mKey.mFlags & KFCurveFlag::InterpolationMask; }
    uint32_t GetTangentMode(bool include_overrides = false) const {
        return mKey.mFlags & (include_overrides ? KFCurveFlag::TangentMask : KFCurveFlag::TangentModeMask);
    }
    float GetDataFloat(int word) const { return word >= 0 && word < 2 ? mKey.mData[word] : 0.0f; }
    KFCurveKeyDesc& GetRecord() { return mKey; }
    const KFCurveKeyDesc& GetRecord() const { return mKey; }

private:
    KFCurveKeyDesc mKey;
};

class FbxAnimCurveKeyHandle;

// The curve interface every animation curve offers; the key store holds the
// keys.
class FbxAnimCurve : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxAnimCurve, FbxObject)
public:
    // A curve in a scene (the concrete key-store curve).
    static FbxAnimCurve* Create(FbxScene* scene, const char* name);

    // The key store, its extrapolation brought in step with the curve's
    // own settings first; null for a curve without one.
    KFCurve* GetKFCurve() const;

    void KeyModifyBegin();
    void KeyModifyEnd();
    void KeyClear();
    int KeyGetCount() const;
    // Index of the new (or replaced) key at a time, the value evaluated there.
    int KeyAdd(FbxTime time, int* last_index = nullptr);
    bool KeySet(int index, FbxTime time, float value,
                FbxAnimCurveDef::EInterpolationType interpolation = FbxAnimCurveDef::eInterpolationCubic,
                FbxAnimCurveDef::ETangentMode tangent_mode = FbxAnimCurveDef::eTangentAuto, float data0 = 0.0f,
                float data1 = 0.0f, FbxAnimCurveDef::EWeightedMode weighted = FbxAnimCurveDef::eWeightedNone,
                float weight0 = (float)FbxAnimCurveDef::sDEFAULT_WEIGHT,
                float weight1 = (float)FbxAnimCurveDef::sDEFAULT_WEIGHT, float velocity0 = 0.0f,
                float velocity1 = 0.0f);
    void KeySetTCB(int index, FbxTime time, float value, float tension = 0, float continuity = 0, float bias = 0);
    bool KeyRemove(int index);
    bool KeyRemove(int first, int last);
    double KeyFind(FbxTime time, int* last_index = nullptr) const;

    FbxAnimCurveDef::EInterpolationType KeyGetInterpolation(int index) const;
    void KeySetInterpolation(int index, FbxAnimCurveDef::EInterpolationType interpolation);
    FbxAnimCurveDef::EConstantMode KeyGetConstantMode(int index) const;
    void KeySetConstantMode(int index, FbxAnimCurveDef::EConstantMode mode);
    FbxAnimCurveDef::ETangentMode KeyGetTangentMode(int index, bool include_overrides = false) const;
    void KeySetTangentMode(int index, FbxAnimCurveDef::ETangentMode mode);
    float KeyGetValue(int index) const;
    void KeySetValue(int index, float value);
    // Adds value to the key's value.
    void KeyIncValue(int index, float value);
    FbxTime KeyGetTime(int index) const;
    void KeySetTime(int index, FbxTime time);
    float KeyGetLeftDerivative(int index) const;
    void KeySetLeftDerivative(int index, float slope);
    float KeyGetRightDerivative(int index) const;
    void KeySetRightDerivative(int index, float slope);
    float KeyGetLeftAuto(int index) const;
    float KeyGetRightAuto(int index) const;
    void KeySetLeftAuto(int index, float value);
    void KeySetRightAuto(int index, float value);
    double KeyGetLeftTangentWeight(int index) const;
    double KeyGetRightTangentWeight(int index) const;
    void KeySetLeftTangentWeight(int index, double weight);
    void KeySetRightTangentWeight(int index, double weight);
    bool KeyIsLeftTangentWeighted(int index) const;
    bool KeyIsRightTangentWeighted(int index) const;

    float GetDefaultValue() const;
    void SetDefaultValue(float value);
    FbxAnimCurveDef::EExtrapolationType GetPreExtrapolation() const;
    void SetPreExtrapolation(FbxAnimCurveDef::EExtrapolationType type);
    unsigned GetPreExtrapolationCount() const;
    void SetPreExtrapolationCount(unsigned count);
    FbxAnimCurveDef::EExtrapolationType GetPostExtrapolation() const;
    void SetPostExtrapolation(FbxAnimCurveDef::EExtrapolationType type);
    unsigned GetPostExtrapolationCount() const;
    void SetPostExtrapolationCount(unsigned count);

    float Evaluate(FbxTime time, int* last_index = nullptr) const;
    float EvaluateIndex(double index) const;
    float EvaluateLeftDerivative(FbxTime time, int* last_index = nullptr) const;
    float EvaluateRightDerivative(FbxTime time, int* last_index = nullptr) const;
    bool GetTimeInterval(FbxTimeSpan& span) const;
    void CopyFrom(const FbxAnimCurve& source, bool with_keys = true);
    // A key store read or made elsewhere becomes the curve's: its keys go into
    // the curve's key store, its extrapolation settings become the curve's own.
    void TakeKeys(const KFCurve& store);
    // Removes every key and leaves the default value as it was.
    void ClearKeys() { KeyClear(); }
    bool RemoveKeys(int first, int last) { return KeyRemove(first, last); }

    // The same interface by the curve's slot names.
    int GetKeyCount() const { return KeyGetCount(); }
    bool RemoveKey(int index) { return KeyRemove(index); }
    FbxTime GetKeyTime(int index) const { return KeyGetTime(index); }
    void SetKeyTime(int index, FbxTime time) { KeySetTime(index, time); }
    float GetKeyValue(int index) const { return KeyGetValue(index); }
    void SetKeyValue(int index, float value) { KeySetValue(index, value); }
    double FindKey(FbxTime time, int* last_index = nullptr) const { return KeyFind(time, last_index); }
    void BeginKeyModify() { KeyModifyBegin(); }
    void EndKeyModify() { KeyModifyEnd(); }
    FbxAnimCurveDef::EInterpolationType GetKeyInterpolation(int index) const { return KeyGetInterpolation(index); }
    void SetKeyInterpolation(int index, FbxAnimCurveDef::EInterpolationType i) { KeySetInterpolation(index, i); }
    FbxAnimCurveDef::EConstantMode GetKeyConstantMode(int index) const { return KeyGetConstantMode(index); }
    void SetKeyConstantMode(int index, FbxAnimCurveDef::EConstantMode mode) { KeySetConstantMode(index, mode); }
    FbxAnimCurveDef::ETangentMode GetKeyTangentMode(int index, bool include_overrides = false) const {
        return KeyGetTangentMode(index, include_overrides);
    }
    void SetKeyTangentMode(int index, FbxAnimCurveDef::ETangentMode mode) { KeySetTangentMode(index, mode); }
    float GetKeyLeftDerivative(int index) const { return KeyGetLeftDerivative(index); }
    void SetKeyLeftDerivative(int index, float slope) { KeySetLeftDerivative(index, slope); }
    float GetKeyRightDerivative(int index) const { return KeyGetRightDerivative(index); }
    void SetKeyRightDerivative(int index, float slope) { KeySetRightDerivative(index, slope); }
    float GetKeyLeftAuto(int index) const { return KeyGetLeftAuto(index); }
    float GetKeyRightAuto(int index) const { return KeyGetRightAuto(index); }
    // With the clamp applied, a side the clamp makes flat answers the bias
    // of its flat slope instead of the stored one.
    float GetKeyLeftAuto(int index, bool apply_clamp) const;
    float GetKeyRightAuto(int index, bool apply_clamp) const;
    bool IsKeyLeftTangentWeighted(int index) const { return KeyIsLeftTangentWeighted(index); }
    bool IsKeyRightTangentWeighted(int index) const { return KeyIsRightTangentWeighted(index); }
    float GetKeyLeftTangentWeight(int index) const { return (float)KeyGetLeftTangentWeight(index); }
    float GetKeyRightTangentWeight(int index) const { return (float)KeyGetRightTangentWeight(index); }
    // With adjust_tangent a weight too small for the key's fixed-point field
    // rescales the slope on that side.
    void SetKeyLeftTangentWeight(int index, float weight, bool adjust_tangent = false) {
        if (KFCurve* kf = GetKFCurve()) kf->KeySetLeftWeight(index, weight, adjust_tangent);
    }
    void SetKeyRightTangentWeight(int index, float weight, bool adjust_tangent = false) {
        if (KFCurve* kf = GetKFCurve()) kf->KeySetRightWeight(index, weight, adjust_tangent);
    }
    void SetKeyTCB(int index, FbxTime time, float value, float tension, float continuity, float bias) {
        KeySetTCB(index, time, value, tension, continuity, bias);
    }
    // The spellings the file readers use: a block of key changes, a TCB key
    // or a fully given key at an index (the key count appends a TCB key),
    // the slopes either side of a key, and the key store.
    void BeginKeyChanges() { KeyModifyBegin(); }
    void EndKeyChanges() { KeyModifyEnd(); }
    void SetTCBKeyAt(int index, FbxTime time, float value, float tension, float continuity, float bias) {
        KeySetTCB(index, time, value, tension, continuity, bias);
    }
    bool SetKeyAt(int index, FbxTime time, float value, FbxAnimCurveDef::EInterpolationType interpolation,
                  FbxAnimCurveDef::ETangentMode tangent_mode, float right_slope, float next_left_slope,
                  FbxAnimCurveDef::EWeightedMode weighted, float right_weight, float next_left_weight,
                  float right_velocity, float next_left_velocity) {
        return KeySet(index, time, value, interpolation, tangent_mode, right_slope, next_left_slope, weighted,
                      right_weight, next_left_weight, right_velocity, next_left_velocity);
    }
    float KeyGetLeftSlope(int index) const { return KeyGetLeftDerivative(index); }
    float KeyGetRightSlope(int index) const { return KeyGetRightDerivative(index); }
    KFCurve* GetKeyStore() const { return GetKFCurve(); }
    // The key itself rather than a copy: its stored slopes are read and
    // written in place.
    FbxAnimCurveKeyHandle KeyGet(int index);
    // A key at the time with value 0, cubic with automatic, time-independent
    // tangents.
    int AddKeyAt(FbxTime time, int* last_index = nullptr);
    // A key at the time taking the curve's value and slope there.
    int InsertKey(FbxTime time, int* last_index = nullptr);
    // Writes a whole key; the index may be the key count (appends).
    void SetKeyParameters(int index, FbxTime time, float value,
                          FbxAnimCurveDef::EInterpolationType interpolation = FbxAnimCurveDef::eInterpolationCubic,
                          FbxAnimCurveDef::ETangentMode tangent_mode = FbxAnimCurveDef::eTangentAuto,
                          float data0 = 0.0f, float data1 = 0.0f,
                          FbxAnimCurveDef::EWeightedMode weighted = FbxAnimCurveDef::eWeightedNone,
                          float weight0 = (float)FbxAnimCurveDef::sDEFAULT_WEIGHT,
                          float weight1 = (float)FbxAnimCurveDef::sDEFAULT_WEIGHT, float velocity0 = 0.0f,
                          float velocity1 = 0.0f);
    void IncrementKeyValue(int index, float delta);
    void MultiplyKeyValue(int index, float factor);
    void MultiplyKeyTangents(int index, float factor);
    bool ScaleKeyValues(float factor);
    bool ScaleKeyValuesAndTangents(float factor);
    bool GetKeyBreak(int index) const;
    void SetKeyBreak(int index, bool on);
    float GetKeyLeftTangentVelocity(int index) const;
    float GetKeyRightTangentVelocity(int index) const;
    // Grows the key storage for that many keys.
    void ReserveKeys(int count);
    // Keys through the key record: added at the record's time (replacing a
    // key there), or written at an index (the key count appends); 0 and
    // false without a key store.
    int AddKey(FbxTime time, const FbxAnimCurveKey& key, int* last_index = nullptr);
    bool SetKey(int index, const FbxAnimCurveKey& key);
    // A copy of the key; a default key (time 0) outside the keys.
    FbxAnimCurveKey GetKey(int index) const;
    // One side of a key's tangent; the default description outside the
    // keys. Setting forces the derivative when asked (an automatic key
    // then holds the bias that gives it).
    KFCurveTangentInfo GetKeyLeftTangentInfo(int index) const;
    KFCurveTangentInfo GetKeyRightTangentInfo(int index) const;
    void SetKeyLeftTangentInfo(int index, const KFCurveTangentInfo& info, bool force_derivative = false);
    void SetKeyRightTangentInfo(int index, const KFCurveTangentInfo& info, bool force_derivative = false);
    // The curve's value: that of the destination property of the index
    // when the curve drives one, else the key store's default value.
    float GetValue(int destination = 0) const;
    void SetValue(float value, int destination = 0);
    // File fields: key version 4007 with the legacy flag, else 4009; the
    // extrapolation settings travel with the keys.
    bool Store(FbxIOBinaryWriter& writer, bool legacy = false);
    bool Retrieve(FbxIO& io);
    // The curve's extrapolation settings written into its key store.
    void SyncExtrapolation() { GetKFCurve(); }

protected:
    // The key store as it is, without bringing it in step.
    virtual KFCurve* KeyStore() const { return nullptr; }

private:
    struct Extrapolation {
        int pre_type = KFCURVE_EXTRAPOLATION_CONST;
        uint32_t pre_count = 0;
        int post_type = KFCURVE_EXTRAPOLATION_CONST;
        uint32_t post_count = 0;
        bool operator==(const Extrapolation&) const = default;
    };
    // The store's four extrapolation settings through the curve's setters.
    void TakeSettingsOf(const KFCurve& store);
    // Writes the curve's settings into the key store; a setting the store
    // holds already is not written again, so a plain read changes nothing.
    void Sync(KFCurve* kf) const;

    // The curve's own settings are the ones that count while it exists; the
    // key store's copy is refreshed from them, and read back only after the
    // keys are read.
    Extrapolation extrapolation_;
};

// A key of a curve reached in place. The next-left slope is the one the key
// stores for the left side of the following key: it is what a user or
// broken tangent there uses, and it is kept as given whatever the following
// key's own tangent mode makes of its left derivative.
class FbxAnimCurveKeyHandle {
public:
    FbxAnimCurveKeyHandle(FbxAnimCurve* curve, int index) : curve_(curve), index_(index) {}
    bool IsValid() const {
        KFCurve* kf = curve_ ? curve_->GetKeyStore() : nullptr;
        return kf && index_ >= 0 && index_ < kf->KeyGetCount();
    }
    float GetRightSlope() const { return IsValid() ? curve_->GetKeyStore()->KeyGetDataFloat(index_, 0) : 0.0f; }
    void SetRightSlope(float slope) {
        if (IsValid()) curve_->GetKeyStore()->KeySetDataFloat(index_, 0, slope);
    }
    float GetNextLeftSlope() const { return IsValid() ? curve_->GetKeyStore()->KeyGetDataFloat(index_, 1) : 0.0f; }
    void SetNextLeftSlope(float slope) {
        if (IsValid()) curve_->GetKeyStore()->KeySetDataFloat(index_, 1, slope);
    }

private:
    FbxAnimCurve* curve_;
    int index_;
};

inline FbxAnimCurveKeyHandle FbxAnimCurve::KeyGet(int index) { return FbxAnimCurveKeyHandle(this, index); }

// The animation curve over a key store it owns.
class FbxAnimCurveKFCurve : public FbxAnimCurve {
    FBXSDK_OBJECT_DECLARE(FbxAnimCurveKFCurve, FbxAnimCurve)
public:
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    FbxObject& Copy(const FbxObject& object) override;
    // Replaces the key store (the curve takes ownership); the new store takes
    // the curve's extrapolation settings.
    void SetKFCurve(KFCurve* curve);

protected:
    KFCurve* KeyStore() const override { return curve_.get(); }

private:
    struct Deleter {
        void operator()(KFCurve* c) const { c->Destroy(); }
    };
    std::unique_ptr<KFCurve, Deleter> curve_;
};

}  // namespace fbxsdk
