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

class FbxBindingOperator : public FbxBindingTableBase {
    FBXSDK_OBJECT_DECLARE(FbxBindingOperator, FbxBindingTableBase)
public:
    // One function of the process-wide registry; holds no state. Values
    // travel as an EFbxType and a buffer made by FbxTypeAllocate for it;
    // whoever receives a buffer releases it with FbxTypeDeallocate and that
    // type, also when the result is false (some functions fill the output
    // before they fail).
    class Function {
    public:
        virtual ~Function() = default;
        // The value of the function for the operator's inputs on the object.
        virtual bool Evaluate(const FbxBindingOperator* op, const FbxObject* object, EFbxType* out_type,
                              void** out_value) const = 0;
        // From a wanted output (`in`, a value of the kind the function takes
        // back), the input (input index selects which one when there are
        // several); with set_object the input is also written back into the
        // property it comes from. False without a reverse.
        virtual bool ReverseEvaluate(const FbxBindingOperator*, const FbxObject*, const void* /*in*/,
                                     void** /*out_value*/, EFbxType* /*out_type*/, bool /*set_object*/,
                                     int /*index*/) const {
            return false;
        }
    };
    class FunctionCreator {
    public:
        virtual ~FunctionCreator() = default;
        virtual const char* GetFunctionName() const = 0;
        // A new function object in memory from FbxMalloc; the operator that
        // holds it runs its destructor and gives the memory back with
        // FbxFree.
        virtual Function* CreateFunction() const = 0;
    };

    ~FbxBindingOperator() override;
    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;

    // The operator's value on the object, as a type and a new buffer (null
    // when there is none). The function is looked up by "FunctionName" on
    // the first evaluation and kept for the operator's life.
    bool Evaluate(const FbxObject* object, EFbxType* out_type, void** out_value) const;
    bool ReverseEvaluate(const FbxObject* object, const void* in, void** out_value, EFbxType* out_type,
                         bool set_object = false, int index = 0) const;
    // The raw value of the entry with that destination, as a type and a new
    // buffer (null when there is none).
    bool EvaluateEntry(const FbxObject* object, const char* entry_name, EFbxType* out_type, void** out_value) const;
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
