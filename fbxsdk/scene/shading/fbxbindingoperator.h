#pragma once
// Binding operators: small computations inside a shading implementation.
// An operator names a function by its "FunctionName" property; its entries
// name the function's inputs (by destination) and where each comes from
// (by source): a property of the object being bound, a constant of the
// implementation, or another operator of the implementation. Evaluating an
// operator against an object gives one typed value; some functions also
// compute an input back from a wanted output.
#include "fbxsdk/scene/shading/fbxbindingtable.h"

namespace fbxsdk {

// A length with its unit ("mm", "cm", "dm", "m", "km", "inch", "foot",
// "yard", "mile"); an unknown unit counts as centimetres. As a value of
// type eFbxDistance it travels as d[0] = the length and s = the unit.
struct FbxDistance {
    float value = 0.0f;
    FbxString unit{"cm"};
    FbxDistance() = default;
    FbxDistance(float v, const char* u) : value(v), unit(u) {}
    // Centimetres in one unit of the kind.
    static double CentimetresPerUnit(const char* unit);
    double ValueAs(const char* other_unit) const {
        return value * CentimetresPerUnit(unit.Buffer()) / CentimetresPerUnit(other_unit);
    }
    FbxValue ToValue() const;
};

class FbxBindingOperator : public FbxBindingTableBase {
    FBXSDK_OBJECT_DECLARE(FbxBindingOperator, FbxBindingTableBase)
public:
    // One function of the process-wide registry; holds no state.
    class Function {
    public:
        virtual ~Function() = default;
        // The value of the function for the operator's inputs on the object.
        virtual bool Evaluate(const FbxBindingOperator* op, const FbxObject* object, FbxValue* out) const = 0;
        // From a wanted output, the input (input index selects which one
        // when there are several); with set_object the input is also written
        // back into the property it comes from. False without a reverse.
        virtual bool ReverseEvaluate(const FbxBindingOperator*, const FbxObject*, const FbxValue*, FbxValue*,
                                     bool /*set_object*/, int /*index*/) const {
            return false;
        }
    };
    class FunctionCreator {
    public:
        virtual ~FunctionCreator() = default;
        virtual const char* GetFunctionName() const = 0;
        virtual Function* CreateFunction() const = 0;
    };

    ~FbxBindingOperator() override;
    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;

    // The operator's value on the object: out->type is its EFbxType. The
    // function is looked up by "FunctionName" on the first evaluation and
    // kept for the operator's life.
    bool Evaluate(const FbxObject* object, FbxValue* out) const;
    bool ReverseEvaluate(const FbxObject* object, const FbxValue* in, FbxValue* out, bool set_object = false,
                         int index = 0) const;
    // The raw value of the entry with that destination.
    bool EvaluateEntry(const FbxObject* object, const char* entry_name, FbxValue* out) const;
    // The entry's value converted to the kind asked for; the result is that
    // of the raw evaluation, and the output stays as it was when the raw
    // type does not convert.
    bool EvaluateEntryAs(const FbxObject* object, const char* entry_name, int& out) const;
    bool EvaluateEntryAs(const FbxObject* object, const char* entry_name, float& out) const;
    bool EvaluateEntryAs(const FbxObject* object, const char* entry_name, FbxDouble3& out) const;
    bool EvaluateEntryAs(const FbxObject* object, const char* entry_name, FbxDistance& out) const;
    bool EvaluateEntryAs(const FbxObject* object, const char* entry_name, FbxString& out) const;
    bool EvaluateEntryAs(const FbxObject* object, const char* entry_name, bool& out) const;
    // The property a property or constant entry reads.
    bool GetEntryProperty(const FbxObject* object, const char* entry_name, FbxProperty& out) const;
    // The index-th destination object that is a shading implementation.
    FbxImplementation* GetDstImplementation(int index = 0) const;

    static void RegisterFunctionCreator(const FunctionCreator& creator);
    static void UnregisterFunctionCreator(const FunctionCreator& creator);
    static void RegisterFunctions();
    static void UnregisterFunctions();
    static const FunctionCreator* FindFunctionCreator(const char* name);

    FbxPropertyString FunctionName, TargetName;

private:
    const Function* GetFunction() const;
    mutable Function* function_ = nullptr;  // owned
};

}  // namespace fbxsdk
