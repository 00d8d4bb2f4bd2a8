// Binding operators: the typed evaluation of their entries, the registered
// functions and their reverse operations, nesting through the
// implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {
void AddEntry(FbxBindingOperator* op, const char* destination, const char* source,
              const char* source_type = "FbxPropertyEntry") {
    FbxBindingTableEntry& e = op->AddNewEntry();
    e.destination = destination;
    e.source = source;
    e.source_type = source_type;
}

template <class T> FbxProperty AddProperty(FbxObject* o, const FbxDataType& type, const char* name, const T& value) {
    FbxProperty p = FbxProperty::Create(o, type, name);
    p.Set(value);
    return p;
}

FbxBindingOperator* MakeOperator(FbxManager* m, const char* function) {
    FbxBindingOperator* op = FbxBindingOperator::Create(m, function);
    op->FunctionName.Set(FbxString(function));
    return op;
}

// A typed value an evaluation gives, released with its type when replaced
// or dropped.
struct Result {
    EFbxType type = eFbxUndefined;
    void* value = nullptr;
    Result() = default;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { Release(); }
    void Release() {
        if (value) {
            EXPECT_TRUE(FbxTypeDeallocate(type, value));
        }
        value = nullptr;
        type = eFbxUndefined;
    }
    bool Of(const FbxBindingOperator* op, const FbxObject* o) {
        Release();
        return op->Evaluate(o, &type, &value);
    }
    bool Entry(const FbxBindingOperator* op, const FbxObject* o, const char* name) {
        Release();
        return op->EvaluateEntry(o, name, &type, &value);
    }
    bool Reverse(const FbxBindingOperator* op, const FbxObject* o, const void* in, bool set = false, int index = 0) {
        Release();
        return op->ReverseEvaluate(o, in, &value, &type, set, index);
    }
    template <class T> const T& As() const { return *static_cast<const T*>(value); }
    double D(int i) const { return static_cast<const double*>(value)[i]; }
};
}  // namespace

TEST(BindingOperator, ClassAndDefaults) {
    TestManager M;
    FbxBindingOperator* op = FbxBindingOperator::Create(M.m, "op");
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->Is<FbxBindingTableBase>());
    EXPECT_STREQ(FbxBindingOperator::ClassId.GetFbxFileTypeName(), "BindingOperator");
    EXPECT_STREQ(FbxBindingOperator::ClassId.GetObjectTypePrefix(), "BindingOperator::");
    EXPECT_TRUE(op->FunctionName.Get().IsEmpty());
    EXPECT_TRUE(op->TargetName.Get().IsEmpty());
    // No function of that name: every evaluation fails.
    FbxObject* o = FbxObject::Create(M.m, "o");
    Result v;
    EXPECT_FALSE(v.Of(op, o));
    op->FunctionName.Set(FbxString("NoSuchOp"));
    EXPECT_FALSE(v.Of(op, o));
    EXPECT_FALSE(v.Of(op, nullptr));
    EXPECT_EQ(v.value, nullptr);
    for (const char* name : {"AssignOp", "ConditionalOperator", "SwitchOperator", "TRSToMatrix", "AddOp", "SubstractOp",
                             "MultiplyOp", "MultiplyDistOp", "OneOverXOp", "PowerOp", "DegreeToRadian",
                             "VectorDegreeToVectorRadian", "SphericalToCartesian", "IsSceneYUp", "SymbolIDOp",
                             "SpotDistributionChooser", "NodePosition", "NodeDirection"})
        EXPECT_NE(FbxBindingOperator::FindFunctionCreator(name), nullptr) << name;
}

TEST(BindingOperator, FloatFunctionsOnPropertyEntries) {
    struct Case {
        const char* function;
        double x, y;
        float expected;
    };
    const Case cases[] = {
        {"AddOp", 1.5, 2.25, 3.75f},
        {"SubstractOp", 1.5, 2.25, -0.75f},
        {"MultiplyOp", 1.5, 2.25, 3.375f},
        {"PowerOp", 2.0, 10.0, 1024.0f},
        {"OneOverXOp", 4.0, 0.0, 0.25f},
        {"DegreeToRadian", 180.0, 0.0, 180.0f * 0.017453292384743690f},
        {"SpotDistributionChooser", 1.0, 0.0, 4.0f},
        {"SpotDistributionChooser", 3.0, 0.0, 3.0f},
    };
    TestManager M;
    FbxObject* o = FbxObject::Create(M.m, "material");
    FbxProperty x = AddProperty(o, FbxDoubleDT(), "x", 0.0);
    FbxProperty y = AddProperty(o, FbxDoubleDT(), "y", 0.0);
    for (const Case& c : cases) {
        x.Set(c.x);
        y.Set(c.y);
        FbxBindingOperator* op = MakeOperator(M.m, c.function);
        AddEntry(op, "X", "x");
        AddEntry(op, "Y", "y");
        Result v;
        ASSERT_TRUE(v.Of(op, o)) << c.function;
        float got = 0;
        ASSERT_TRUE(FbxTypeCopy(&got, eFbxFloat, v.value, v.type));
        EXPECT_FLOAT_EQ(got, c.expected) << c.function;
        EXPECT_EQ(v.type, std::string(c.function) == "SpotDistributionChooser" ? eFbxInt : eFbxFloat) << c.function;
    }
    // A missing input fails.
    FbxBindingOperator* add = MakeOperator(M.m, "AddOp");
    AddEntry(add, "X", "x");
    AddEntry(add, "Y", "no such property");
    Result v;
    EXPECT_FALSE(v.Of(add, o));
    EXPECT_EQ(v.value, nullptr);
}

TEST(BindingOperator, ChoosingOperators) {
    TestManager M;
    FbxObject* o = FbxObject::Create(M.m, "o");
    AddProperty(o, FbxIntDT(), "which", 2);
    AddProperty(o, FbxDoubleDT(), "one", 1.0);
    AddProperty(o, FbxDoubleDT(), "fallback", 7.0);
    AddProperty(o, FbxBoolDT(), "yes", true);

    // No case for 2: the default.
    FbxBindingOperator* sw = MakeOperator(M.m, "SwitchOperator");
    AddEntry(sw, "switch", "which");
    AddEntry(sw, "case_1", "one");
    AddEntry(sw, "default", "fallback");
    Result v;
    ASSERT_TRUE(v.Of(sw, o));
    EXPECT_EQ(v.type, eFbxDouble);
    EXPECT_EQ(v.As<double>(), 7.0);

    // A missing predicate: "ifFalse" is still evaluated, the result is false.
    FbxBindingOperator* cond = MakeOperator(M.m, "ConditionalOperator");
    AddEntry(cond, "ifTrue", "one");
    AddEntry(cond, "ifFalse", "fallback");
    Result c;
    EXPECT_FALSE(c.Of(cond, o));
    ASSERT_NE(c.value, nullptr);
    EXPECT_EQ(c.type, eFbxDouble);
    EXPECT_EQ(c.As<double>(), 7.0);
    AddEntry(cond, "predicate", "yes");
    ASSERT_TRUE(c.Of(cond, o));
    EXPECT_EQ(c.As<double>(), 1.0);

    // The function is fixed by the first evaluation.
    cond->FunctionName.Set(FbxString("AddOp"));
    ASSERT_TRUE(c.Of(cond, o));
    EXPECT_EQ(c.type, eFbxDouble);
    EXPECT_EQ(c.As<double>(), 1.0);
}

TEST(BindingOperator, EntryConversions) {
    TestManager M;
    FbxObject* o = FbxObject::Create(M.m, "o");
    AddProperty(o, FbxStringDT(), "answer", FbxString("42"));
    AddProperty(o, FbxStringDT(), "capital", FbxString("True"));
    AddProperty(o, FbxStringDT(), "lower", FbxString("true"));
    AddProperty(o, FbxLongLongDT(), "big", (int64_t)5000000000LL);
    AddProperty(o, FbxDouble3DT(), "vec", FbxDouble3(1, 2, 3));
    AddProperty(o, FbxBoolDT(), "flag", true);
    AddProperty(o, FbxFloatDT(), "ratio", 2.75f);
    AddProperty(o, FbxGetDataTypeFromName("DateTime"), "when", FbxString("07/08/2021 09:10:11.012"));
    FbxBindingOperator* op = MakeOperator(M.m, "AssignOp");
    for (const char* n : {"answer", "capital", "lower", "big", "vec", "flag", "ratio", "when"}) AddEntry(op, n, n);

    int i = -1;
    EXPECT_TRUE(op->EvaluateEntryAs(o, "answer", i));
    EXPECT_EQ(i, 42);
    bool b = true;
    EXPECT_TRUE(op->EvaluateEntryAs(o, "capital", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(op->EvaluateEntryAs(o, "lower", b));
    EXPECT_TRUE(b);
    // A 64-bit integer does not convert to float: unchanged, but true.
    float f = -1.0f;
    EXPECT_TRUE(op->EvaluateEntryAs(o, "big", f));
    EXPECT_EQ(f, -1.0f);
    EXPECT_TRUE(op->EvaluateEntryAs(o, "big", i));
    EXPECT_EQ(i, (int)(uint32_t)5000000000LL);
    FbxString s;
    EXPECT_TRUE(op->EvaluateEntryAs(o, "vec", s));
    EXPECT_STREQ(s.Buffer(), "1.000000,2.000000,3.000000");
    EXPECT_TRUE(op->EvaluateEntryAs(o, "flag", s));
    EXPECT_STREQ(s.Buffer(), "true");
    // A date-time reads as its text form, day first.
    EXPECT_TRUE(op->EvaluateEntryAs(o, "when", s));
    EXPECT_STREQ(s.Buffer(), "07/08/2021 09:10:11.012");
    FbxDouble3 d;
    EXPECT_TRUE(op->EvaluateEntryAs(o, "ratio", d));
    EXPECT_EQ(d, FbxDouble3(2.75, 2.75, 2.75));
    EXPECT_TRUE(op->EvaluateEntryAs(o, "ratio", i));
    EXPECT_EQ(i, 2);
    // A vector does not become an int; a missing entry is false.
    i = 9;
    EXPECT_TRUE(op->EvaluateEntryAs(o, "vec", i));
    EXPECT_EQ(i, 9);
    EXPECT_FALSE(op->EvaluateEntryAs(o, "nothing", i));
}

TEST(BindingOperator, TimeEntriesReadAsTheTimesText) {
    TestManager M;
    const FbxTime::EMode mode = FbxTime::GetGlobalTimeMode();
    FbxTime::SetGlobalTimeMode(FbxTime::eFrames30);
    FbxObject* o = FbxObject::Create(M.m, "o");
    FbxTime t;
    t.SetSecondDouble(1.5);
    AddProperty(o, FbxTimeDT(), "when", t);
    FbxBindingOperator* op = MakeOperator(M.m, "AssignOp");
    AddEntry(op, "when", "when");
    // The process-wide protocol counts frames.
    FbxString s;
    EXPECT_TRUE(op->EvaluateEntryAs(o, "when", s));
    EXPECT_STREQ(s.Buffer(), "45");

    struct Case {
        int64_t frames;
        unsigned short info;
        FbxTime::EMode mode;
        FbxTime::EProtocol protocol;
        const char* text;
    } cases[] = {
        {3 * 3600 * 30 + 2 * 60 * 30 + 5 * 30 + 7, 5, FbxTime::eFrames30, FbxTime::eSMPTE, "3:02:05:07:00"},
        {3 * 3600 * 30 + 2 * 60 * 30 + 5 * 30 + 7, 3, FbxTime::eFrames30, FbxTime::eSMPTE, "3:02:05"},
        {3 * 3600 * 30 + 2 * 60 * 30 + 5 * 30 + 7, 5, FbxTime::eFrames30, FbxTime::eFrameCount, "327757"},
        {48, 5, FbxTime::eFrames24, FbxTime::eDefaultProtocol, "48"},
        {90, 5, FbxTime::eDefaultMode, FbxTime::eSMPTE, "0:00:03:00:00"},
    };
    for (const Case& c : cases) {
        FbxTime time;
        time.SetFrame(c.frames, c.mode);
        char text[128];
        EXPECT_STREQ(time.GetTimeString(text, sizeof text, c.info, c.mode, c.protocol), c.text) << c.text;
    }
    FbxTime::SetGlobalTimeMode(mode);
}

TEST(BindingOperator, MatricesAndVectors) {
    TestManager M;
    FbxObject* o = FbxObject::Create(M.m, "o");
    AddProperty(o, FbxDouble3DT(), "t", FbxDouble3(1, 2, 3));
    AddProperty(o, FbxDouble3DT(), "r", FbxDouble3(0, 90, 0));
    AddProperty(o, FbxDouble3DT(), "s", FbxDouble3(2, 2, 2));
    FbxBindingOperator* trs = MakeOperator(M.m, "TRSToMatrix");
    AddEntry(trs, "T", "t");
    AddEntry(trs, "R", "r");
    Result v;
    EXPECT_FALSE(v.Of(trs, o));  // no "S"
    EXPECT_EQ(v.value, nullptr);
    AddEntry(trs, "S", "s");
    ASSERT_TRUE(v.Of(trs, o));
    EXPECT_EQ(v.type, eFbxDouble4x4);
    const FbxAMatrix expected(FbxVector4(1, 2, 3), FbxVector4(0, 90, 0), FbxVector4(2, 2, 2));
    for (int k = 0; k < 16; k++) EXPECT_NEAR(v.D(k), expected.mData[k / 4][k % 4], 1e-12) << k;

    FbxBindingOperator* vdeg = MakeOperator(M.m, "VectorDegreeToVectorRadian");
    AddEntry(vdeg, "X", "r");
    ASSERT_TRUE(v.Of(vdeg, o));
    EXPECT_EQ(v.type, eFbxDouble3);
    EXPECT_DOUBLE_EQ(v.D(1), M_PI / 2);

    AddProperty(o, FbxFloatDT(), "rho", 2.0f);
    AddProperty(o, FbxFloatDT(), "theta", 0.0f);
    AddProperty(o, FbxFloatDT(), "phi", (float)(M_PI / 2));
    AddProperty(o, FbxBoolDT(), "up", true);
    FbxBindingOperator* sph = MakeOperator(M.m, "SphericalToCartesian");
    for (const char* n : {"rho", "theta", "phi"}) AddEntry(sph, n, n);
    EXPECT_FALSE(v.Of(sph, o));  // no "YUp"
    AddEntry(sph, "YUp", "up");
    ASSERT_TRUE(v.Of(sph, o));
    EXPECT_EQ(v.type, eFbxDouble3);
    EXPECT_NEAR(v.D(0), 2.0, 1e-6);
    EXPECT_NEAR(v.D(1), 0.0, 1e-6);
    EXPECT_NEAR(v.D(2), 0.0, 1e-6);
}

TEST(BindingOperator, SceneAxisAndNodes) {
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    FbxObject* o = FbxObject::Create(scene, "light shader input");
    FbxBindingOperator* up = MakeOperator(M.m, "IsSceneYUp");
    struct Case {
        FbxAxisSystem::EUpVector axis;
        bool expected;
    };
    for (const Case& c :
         {Case{FbxAxisSystem::eZAxis, false}, Case{FbxAxisSystem::eXAxis, true}, Case{FbxAxisSystem::eYAxis, true}}) {
        scene->GetGlobalSettings().SetAxisSystem(FbxAxisSystem(c.axis));
        Result v;
        ASSERT_TRUE(v.Of(up, o));
        EXPECT_EQ(v.type, eFbxBool);
        EXPECT_EQ(v.As<bool>(), c.expected) << c.axis;
    }
    FbxObject* outside = FbxObject::Create(M.m, "not in a scene");
    Result v;
    EXPECT_FALSE(v.Of(up, outside));

    // The node connected to the property the entry names.
    FbxNode* node = FbxNode::Create(scene, "lamp");
    node->LclTranslation.Set(FbxDouble3(4, 5, 6));
    node->LclRotation.Set(FbxDouble3(0, 0, 30));
    FbxProperty link = FbxProperty::Create(o, FbxReferenceDT(), "Link");
    FbxProperty holder = FbxProperty::Create(o, FbxDoubleDT(), "Holder");
    FbxBindingOperator* pos = MakeOperator(M.m, "NodePosition");
    AddEntry(pos, "NodePosition", "Holder");
    EXPECT_FALSE(v.Of(pos, o));  // nothing connected
    holder.ConnectSrcObject(node);
    ASSERT_TRUE(v.Of(pos, o));
    EXPECT_EQ(v.type, eFbxDouble4);
    EXPECT_NEAR(v.D(0), 4, 1e-9);
    EXPECT_NEAR(v.D(2), 6, 1e-9);
    FbxBindingOperator* dir = MakeOperator(M.m, "NodeDirection");
    AddEntry(dir, "NodeDirection", "Holder");
    ASSERT_TRUE(v.Of(dir, o));
    EXPECT_NEAR(v.D(2), 30, 1e-9);
    // A lamp aimed at a target points at it.
    FbxNode* aim = FbxNode::Create(scene, "aim");
    aim->LclTranslation.Set(FbxDouble3(4, -20, 6));
    scene->GetRootNode()->AddChild(aim);
    scene->GetRootNode()->AddChild(node);
    node->SetTarget(aim);
    ASSERT_TRUE(v.Of(dir, o));
    const FbxVector4 aimed = node->EvaluateGlobalTransform(FbxTime(0), FbxNode::eSourcePivot, true).GetR();
    EXPECT_GT(std::fabs(v.D(2) - 30), 1e-3);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(v.D(k), aimed[k], 1e-9) << k;
    // A reference property carries no value.
    link.ConnectSrcObject(node);
    FbxBindingOperator* by_ref = MakeOperator(M.m, "NodePosition");
    AddEntry(by_ref, "NodePosition", "Link");
    EXPECT_FALSE(v.Of(by_ref, o));
}

TEST(BindingOperator, ConstantsAndNestedOperators) {
    TestManager M;
    FbxImplementation* impl = FbxImplementation::Create(M.m, "impl");
    FbxProperty k = FbxProperty::Create(impl->GetConstants(), FbxDoubleDT(), "half");
    k.Set(0.5);
    FbxObject* o = FbxObject::Create(M.m, "o");
    AddProperty(o, FbxDoubleDT(), "x", 3.0);

    FbxBindingOperator* inner = MakeOperator(M.m, "MultiplyOp");
    inner->TargetName.Set(FbxString("scaled"));
    AddEntry(inner, "X", "x");
    AddEntry(inner, "Y", "half", "FbxConstantEntry");
    FbxBindingOperator* outer = MakeOperator(M.m, "AddOp");
    outer->TargetName.Set(FbxString("sum"));
    AddEntry(outer, "X", "scaled", "FbxOperatorEntry");
    AddEntry(outer, "Y", "x");

    // Without an implementation neither constants nor operators resolve.
    Result v;
    EXPECT_FALSE(v.Of(inner, o));
    FbxProperty p;
    EXPECT_FALSE(inner->GetEntryProperty(o, "Y", p));
    impl->ConnectSrcObject(inner);
    impl->ConnectSrcObject(outer);
    EXPECT_EQ(impl->GetOperatorByTargetName("sum"), outer);
    EXPECT_EQ(impl->GetOperatorByTargetName("Sum"), nullptr);
    ASSERT_TRUE(inner->GetEntryProperty(o, "Y", p));
    EXPECT_EQ(p, k);
    ASSERT_TRUE(v.Of(outer, o));
    EXPECT_EQ(v.type, eFbxFloat);
    EXPECT_FLOAT_EQ(v.As<float>(), 4.5f);
    EXPECT_FALSE(outer->GetEntryProperty(o, "X", p));  // operator entries have no property

    // Operators that name each other in a loop are refused, not followed
    // forever.
    FbxBindingOperator* loop = MakeOperator(M.m, "AssignOp");
    loop->TargetName.Set(FbxString("loop"));
    AddEntry(loop, "X", "loop", "FbxOperatorEntry");
    impl->ConnectSrcObject(loop);
    EXPECT_FALSE(v.Of(loop, o));
}

TEST(BindingOperator, ReverseOperations) {
    TestManager M;
    FbxObject* o = FbxObject::Create(M.m, "o");
    FbxProperty angle = AddProperty(o, FbxFloatDT(), "angle", 0.0f);
    FbxBindingOperator* deg = MakeOperator(M.m, "DegreeToRadian");
    AddEntry(deg, "X", "angle");
    Result out;
    const float pi = (float)M_PI;
    ASSERT_TRUE(out.Reverse(deg, o, &pi, true));
    EXPECT_EQ(out.type, eFbxFloat);
    EXPECT_NEAR(out.As<float>(), 180.0, 1e-4);
    EXPECT_NEAR(angle.Get<float>(), 180.0f, 1e-4);
    // A distance written back keeps its unit; a length in metres is written
    // back in the unit "X" has.
    FbxProperty length = FbxProperty::Create(o, FbxGetDataTypeFromName("Distance"), "length");
    const FbxDistance metre(1, "m");
    ASSERT_TRUE(length.Set((const void*)&metre, eFbxDistance, true));
    AddProperty(o, FbxFloatDT(), "scale", 3.0f);
    FbxBindingOperator* dist = MakeOperator(M.m, "MultiplyDistOp");
    AddEntry(dist, "X", "length");
    AddEntry(dist, "Y", "scale");
    const FbxDistance cm(50, "cm");
    ASSERT_TRUE(out.Reverse(dist, o, &cm, true, 0));
    EXPECT_EQ(out.type, eFbxDistance);
    EXPECT_FLOAT_EQ(out.As<FbxDistance>().value, 50);
    EXPECT_STREQ(out.As<FbxDistance>().unit.Buffer(), "cm");
    FbxDistance x;
    ASSERT_TRUE(dist->EvaluateEntryAs(o, "X", x));
    EXPECT_FLOAT_EQ(x.value, 50);
    EXPECT_STREQ(x.unit.Buffer(), "cm");
    const float two = 2;
    ASSERT_TRUE(out.Reverse(dist, o, &two, true, 1));
    ASSERT_TRUE(dist->EvaluateEntryAs(o, "X", x));
    EXPECT_FLOAT_EQ(x.value, 200);
    EXPECT_STREQ(x.unit.Buffer(), "cm");
    // Functions without a reverse refuse.
    FbxBindingOperator* add = MakeOperator(M.m, "AddOp");
    EXPECT_FALSE(out.Reverse(add, o, &pi));
    EXPECT_EQ(out.value, nullptr);

    // The switch finds the case holding the wanted vector and stores it.
    FbxProperty which = AddProperty(o, FbxIntDT(), "which", 0);
    AddProperty(o, FbxDouble3DT(), "red", FbxDouble3(1, 0, 0));
    AddProperty(o, FbxDouble3DT(), "green", FbxDouble3(0, 1, 0));
    AddProperty(o, FbxDouble3DT(), "blue", FbxDouble3(0, 0, 1));
    FbxBindingOperator* sw = MakeOperator(M.m, "SwitchOperator");
    AddEntry(sw, "switch", "which");
    AddEntry(sw, "case_0", "red");
    AddEntry(sw, "case_1", "green");
    AddEntry(sw, "case_2", "blue");
    const double want[3] = {0, 0, 1};
    ASSERT_TRUE(out.Reverse(sw, o, want, true));
    EXPECT_EQ(out.type, eFbxInt);
    EXPECT_EQ(out.As<int>(), 2);
    EXPECT_EQ(which.Get<int>(), 2);

    // A UV channel number becomes a symbol id and its channel name.
    FbxProperty uv = AddProperty(o, FbxStringDT(), "uv", FbxString());
    FbxBindingOperator* sym = MakeOperator(M.m, "SymbolIDOp");
    AddEntry(sym, "StringEntry", "uv");
    const int n = 3;
    ASSERT_TRUE(out.Reverse(sym, o, &n, true));
    const int id = FbxNamePairRegistry::GetId("UVChannel_3", "UVMapName");
    EXPECT_EQ(out.type, eFbxInt);
    EXPECT_EQ(out.As<int>(), id);
    EXPECT_EQ(uv.Get<FbxString>(), FbxFormat("UVChannel_%d", id));
    Result forward;
    ASSERT_TRUE(forward.Of(sym, o));
    EXPECT_EQ(forward.As<int>(), FbxNamePairRegistry::GetId(uv.Get<FbxString>().Buffer(), "UVMapName"));
}

// Every raw type an entry can give, read with each conversion. Outputs a
// row leaves out stay as they were.
TEST(BindingOperator, EntryConversionsByRawType) {
    struct Row {
        const char* type_name;
        std::function<void(FbxProperty&)> set;
        EFbxType raw;
        std::optional<int> i;
        std::optional<float> f;
        std::optional<FbxDouble3> d3;
        std::optional<bool> b;
        const char* s;  // null: unchanged
    };
    auto number = [](auto value, EFbxType type) {
        return [value, type](FbxProperty& p) { ASSERT_TRUE(p.Set(&value, type, false)); };
    };
    auto text = [](const char* t) { return [t](FbxProperty& p) { ASSERT_TRUE(p.Set(FbxString(t), false)); }; };
    const double nan = std::nan("");
    const Row rows[] = {
        {"Byte", number(-5, eFbxInt), eFbxChar, -5, -5.0f, FbxDouble3(-5, -5, -5), true, "-5"},
        {"UByte", number(200, eFbxInt), eFbxUChar, 200, 200.0f, FbxDouble3(200, 200, 200), true, "200"},
        {"Short", number(-300, eFbxInt), eFbxShort, -300, -300.0f, FbxDouble3(-300, -300, -300), true, "-300"},
        {"UShort", number(60000, eFbxInt), eFbxUShort, 60000, 60000.0f, FbxDouble3(60000, 60000, 60000), true, "60000"},
        // The 32 bits, read as signed for int and text.
        {"UInteger", number(4000000000u, eFbxUInt), eFbxUInt, (int)4000000000u, 4e9f, FbxDouble3(4e9, 4e9, 4e9), true,
         "-294967296"},
        // 64-bit integers keep their low 32 bits and give no float.
        {"LongLong", number((int64_t)5000000000LL, eFbxLongLong), eFbxLongLong, 705032704, std::nullopt,
         FbxDouble3(5e9, 5e9, 5e9), true, "705032704"},
        {"ULongLong", number((uint64_t)0x8000000000000001ULL, eFbxULongLong), eFbxULongLong, 1, std::nullopt,
         FbxDouble3(9223372036854775808.0, 9223372036854775808.0, 9223372036854775808.0), true, "1"},
        // A half float gives a float, a vector and text only.
        {"HalfFloat", number(1.5f, eFbxFloat), eFbxHalfFloat, std::nullopt, 1.5f, FbxDouble3(1.5, 1.5, 1.5),
         std::nullopt, "1.500000"},
        {"Bool", number(true, eFbxBool), eFbxBool, 1, 1.0f, FbxDouble3(1, 1, 1), true, "true"},
        {"Integer", number(-7, eFbxInt), eFbxInt, -7, -7.0f, FbxDouble3(-7, -7, -7), true, "-7"},
        {"Integer", number(0, eFbxInt), eFbxInt, 0, 0.0f, FbxDouble3(0, 0, 0), false, "0"},
        {"Enum", number(2, eFbxInt), eFbxEnum, 2, 2.0f, FbxDouble3(2, 2, 2), true, "2"},
        {"stringlist", number(3, eFbxInt), eFbxEnumM, 3, 3.0f, FbxDouble3(3, 3, 3), true, "3"},
        {"Float", number(-2.75f, eFbxFloat), eFbxFloat, -2, -2.75f, FbxDouble3(-2.75, -2.75, -2.75), true, "-2.750000"},
        // A NaN stays NaN as a float or a vector and is true.
        {"Float", number((float)nan, eFbxFloat), eFbxFloat, 0, std::nullopt, std::nullopt, true, "nan"},
        {"Number", number(2.5, eFbxDouble), eFbxDouble, 2, 2.5f, FbxDouble3(2.5, 2.5, 2.5), true, "2.500000"},
        {"Number", number(nan, eFbxDouble), eFbxDouble, 0, std::nullopt, std::nullopt, true, "nan"},
        {"Vector2",
         [](FbxProperty& p) {
             const double v[2] = {1.5, 2};
             ASSERT_TRUE(p.Set(v, eFbxDouble2, false));
         },
         eFbxDouble2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "1.500000,2.000000"},
        {"Vector", [](FbxProperty& p) { ASSERT_TRUE(p.Set(FbxDouble3(1, 2, 3), false)); }, eFbxDouble3, std::nullopt,
         std::nullopt, FbxDouble3(1, 2, 3), std::nullopt, "1.000000,2.000000,3.000000"},
        {"Vector4", [](FbxProperty& p) { ASSERT_TRUE(p.Set(FbxVector4(1, 2, 3, 4), false)); }, eFbxDouble4,
         std::nullopt, std::nullopt, FbxDouble3(1, 2, 3), std::nullopt, "1.000000,2.000000,3.000000,4.000000"},
        {"Matrix",
         [](FbxProperty& p) {
             FbxAMatrix m;
             m.mData[0][1] = 0.5;
             m.mData[1][0] = 7;
             ASSERT_TRUE(p.Set(m, false));
         },
         eFbxDouble4x4, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "1.000000,0.500000,0.000000,0.000000"},
        {"KString", text("42"), eFbxString, 42, std::nullopt, std::nullopt, false, "42"},
        {"KString", text("true"), eFbxString, 0, std::nullopt, std::nullopt, true, "true"},
        {"KString", text("True"), eFbxString, 0, std::nullopt, std::nullopt, false, "True"},
        {"Blob",
         [](FbxProperty& p) {
             const FbxBlob bytes("\0\1", 2);
             ASSERT_TRUE(p.Set(&bytes, eFbxBlob, false));
         },
         eFbxBlob, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "<blob>"},
        // A distance gives inches as a float, and its text with its unit.
        {"Distance",
         [](FbxProperty& p) {
             const FbxDistance d(2.5f, "foot");
             ASSERT_TRUE(p.Set(&d, eFbxDistance, false));
         },
         eFbxDistance, std::nullopt, 30.0f, std::nullopt, std::nullopt, "2.500000 foot"},
        {"DateTime", text("07/08/2021 09:10:11.012"), eFbxDateTime, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, "07/08/2021 09:10:11.012"},
        // No value at all: evaluated, nothing converts.
        {"Compound", [](FbxProperty&) {}, eFbxUndefined, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         nullptr},
    };
    TestManager M;
    FbxObject* o = FbxObject::Create(M.m, "o");
    FbxBindingOperator* op = MakeOperator(M.m, "AssignOp");
    int k = 0;
    for (const Row& r : rows) {
        const std::string name = "p" + std::to_string(k++);
        SCOPED_TRACE(name + " " + r.type_name);
        FbxProperty p = FbxProperty::Create(o, FbxGetDataTypeFromName(r.type_name), name.c_str());
        ASSERT_TRUE(p.IsValid());
        r.set(p);
        AddEntry(op, name.c_str(), name.c_str());

        Result raw;
        ASSERT_TRUE(raw.Entry(op, o, name.c_str()));
        EXPECT_EQ(raw.type, r.raw);
        EXPECT_EQ(raw.value != nullptr, r.raw != eFbxUndefined);

        int i = 12345;
        EXPECT_TRUE(op->EvaluateEntryAs(o, name.c_str(), i));
        EXPECT_EQ(i, r.i.value_or(12345));
        float f = -999.5f;
        EXPECT_TRUE(op->EvaluateEntryAs(o, name.c_str(), f));
        if (!std::isnan(f)) {
            EXPECT_EQ(f, r.f.value_or(-999.5f));
        }
        FbxDouble3 d3(-9, -9, -9);
        EXPECT_TRUE(op->EvaluateEntryAs(o, name.c_str(), d3));
        if (!std::isnan(d3[0])) {
            EXPECT_EQ(d3, r.d3.value_or(FbxDouble3(-9, -9, -9)));
        }
        for (const bool before : {false, true}) {
            bool b = before;
            EXPECT_TRUE(op->EvaluateEntryAs(o, name.c_str(), b));
            EXPECT_EQ(b, r.b.value_or(before));
        }
        FbxString s("unchanged");
        EXPECT_TRUE(op->EvaluateEntryAs(o, name.c_str(), s));
        EXPECT_STREQ(s.Buffer(), r.s ? r.s : "unchanged");
        FbxDistance d(-1.0f, "mile");
        EXPECT_TRUE(op->EvaluateEntryAs(o, name.c_str(), d));
        if (r.raw == eFbxDistance) {
            EXPECT_EQ(d.value, 2.5f);
            EXPECT_STREQ(d.unit.Buffer(), "foot");
        } else {
            EXPECT_EQ(d.value, -1.0f);
            EXPECT_STREQ(d.unit.Buffer(), "mile");
        }
    }
    // A reference carries no value: the entry does not evaluate.
    FbxProperty::Create(o, FbxReferenceDT(), "link");
    AddEntry(op, "link", "link");
    Result raw;
    EXPECT_FALSE(raw.Entry(op, o, "link"));
    EXPECT_EQ(raw.value, nullptr);
    int i = 5;
    EXPECT_FALSE(op->EvaluateEntryAs(o, "link", i));
    EXPECT_EQ(i, 5);
}

// A distance keeps its unit through an entry: "X" in centimetres is
// multiplied as metres, and a length in metres comes back in centimetres.
TEST(BindingOperator, DistancesKeepTheirUnit) {
    TestManager M;
    FbxObject* o = FbxObject::Create(M.m, "o");
    FbxProperty length = FbxProperty::Create(o, FbxGetDataTypeFromName("Distance"), "length");
    const FbxDistance cm(50, "cm");
    ASSERT_TRUE(length.Set(&cm, eFbxDistance, false));
    AddProperty(o, FbxFloatDT(), "scale", 3.0f);
    FbxBindingOperator* dist = MakeOperator(M.m, "MultiplyDistOp");
    AddEntry(dist, "X", "length");
    AddEntry(dist, "Y", "scale");

    Result raw;
    ASSERT_TRUE(raw.Entry(dist, o, "X"));
    ASSERT_EQ(raw.type, eFbxDistance);
    EXPECT_EQ(raw.As<FbxDistance>().value, 50.0f);
    EXPECT_STREQ(raw.As<FbxDistance>().unit.Buffer(), "cm");

    Result v;
    ASSERT_TRUE(v.Of(dist, o));
    EXPECT_EQ(v.type, eFbxFloat);
    EXPECT_FLOAT_EQ(v.As<float>(), 1.5f);

    // From 2 metres: 200 in the unit of "X", written back with "Y" = 1.
    const float metres = 2;
    ASSERT_TRUE(v.Reverse(dist, o, &metres, false, 1));
    EXPECT_EQ(v.type, eFbxFloat);
    EXPECT_FLOAT_EQ(v.As<float>(), 200.0f);
    EXPECT_EQ(length.RawValue()->d[0], 50.0);  // not written without the flag
    ASSERT_TRUE(v.Reverse(dist, o, &metres, true, 1));
    FbxDistance back;
    ASSERT_TRUE(length.Get(&back, eFbxDistance));
    EXPECT_EQ(back.value, 200.0f);
    EXPECT_STREQ(back.unit.Buffer(), "cm");
    EXPECT_EQ(o->FindProperty("scale").Get<float>(), 1.0f);
    // No third input.
    EXPECT_FALSE(v.Reverse(dist, o, &metres, true, 2));
    EXPECT_EQ(v.value, nullptr);

    // An "X" that is not a distance counts as 0.
    FbxBindingOperator* plain = MakeOperator(M.m, "MultiplyDistOp");
    AddEntry(plain, "X", "scale");
    AddEntry(plain, "Y", "scale");
    ASSERT_TRUE(v.Of(plain, o));
    EXPECT_EQ(v.As<float>(), 0.0f);
}

namespace {
// The blocks the SDK's allocator hands out while installed and that are
// not given back yet.
std::set<void*> g_live_blocks;
void* CountingMalloc(size_t n) {
    void* p = std::malloc(n);
    g_live_blocks.insert(p);
    return p;
}
void CountingFree(void* p) {
    g_live_blocks.erase(p);
    std::free(p);
}
struct CountBlocks {
    CountBlocks() {
        g_live_blocks.clear();
        FbxSetMallocHandler(&CountingMalloc);
        FbxSetFreeHandler(&CountingFree);
    }
    ~CountBlocks() {
        FbxSetMallocHandler(nullptr);
        FbxSetFreeHandler(nullptr);
        g_live_blocks.clear();
    }
};

int g_function_destructions = 0;
struct CountedFunction : FbxBindingOperator::Function {
    ~CountedFunction() override { g_function_destructions++; }
    bool Evaluate(const FbxBindingOperator*, const FbxObject*, EFbxType* type, void** value) const override {
        *type = eFbxInt;
        *value = FbxTypeAllocate(eFbxInt);
        *static_cast<int*>(*value) = 7;
        return true;
    }
};
struct CountedCreator : FbxBindingOperator::FunctionCreator {
    const char* GetFunctionName() const override { return "CountedFunction"; }
    FbxBindingOperator::Function* CreateFunction() const override {
        return new (FbxMalloc(sizeof(CountedFunction))) CountedFunction();
    }
};
}  // namespace

// A function object comes from its creator in the SDK's memory and goes
// back there, destroyed, with its operator.
TEST(BindingOperator, FunctionObjectsLiveInTheSdksMemory) {
    const CountedCreator creator;
    FbxBindingOperator::RegisterFunctionCreator(creator);
    TestManager M;
    FbxObject* o = FbxObject::Create(M.m, "o");
    FbxBindingOperator* op = MakeOperator(M.m, "CountedFunction");
    FbxBindingOperator* add = MakeOperator(M.m, "AddOp");
    AddProperty(o, FbxFloatDT(), "x", 1.0f);
    AddEntry(add, "X", "x");
    AddEntry(add, "Y", "x");
    g_function_destructions = 0;
    {
        CountBlocks count;
        Result v;
        ASSERT_TRUE(v.Of(op, o));
        EXPECT_EQ(v.As<int>(), 7);
        ASSERT_TRUE(v.Of(add, o));
        EXPECT_EQ(v.As<float>(), 2.0f);
        v.Release();
        // The two function objects.
        EXPECT_EQ(g_live_blocks.size(), 2u);
        op->Destroy();
        add->Destroy();
        EXPECT_EQ(g_function_destructions, 1);
        EXPECT_TRUE(g_live_blocks.empty());
    }
    FbxBindingOperator::UnregisterFunctionCreator(creator);
    EXPECT_EQ(FbxBindingOperator::FindFunctionCreator("CountedFunction"), nullptr);
}

// A case that fails after giving a value falls through to "default"
// without losing that value's buffer; each result is one buffer, released
// by its receiver.
TEST(BindingOperator, EveryResultIsOneBufferOfItsType) {
    TestManager M;
    FbxImplementation* impl = FbxImplementation::Create(M.m, "impl");
    FbxObject* o = FbxObject::Create(M.m, "o");
    AddProperty(o, FbxIntDT(), "which", 1);
    AddProperty(o, FbxFloatDT(), "near", 0.25f);
    AddProperty(o, FbxGetDataTypeFromName("KString"), "label", FbxString("fallback"));
    // Without a predicate the conditional gives "ifFalse" and fails.
    FbxBindingOperator* cond = MakeOperator(M.m, "ConditionalOperator");
    cond->TargetName.Set(FbxString("half made"));
    AddEntry(cond, "ifFalse", "near");
    FbxBindingOperator* sw = MakeOperator(M.m, "SwitchOperator");
    AddEntry(sw, "switch", "which");
    AddEntry(sw, "case_1", "half made", "FbxOperatorEntry");
    AddEntry(sw, "default", "label");
    impl->ConnectSrcObject(cond);
    impl->ConnectSrcObject(sw);
    Result v;
    ASSERT_TRUE(v.Of(sw, o));  // both operators make their function here
    v.Release();
    {
        CountBlocks count;
        ASSERT_TRUE(v.Of(sw, o));
        ASSERT_EQ(v.type, eFbxString);
        EXPECT_STREQ(v.As<FbxString>().Buffer(), "fallback");
        EXPECT_EQ(g_live_blocks.size(), 1u);
        v.Release();
        EXPECT_TRUE(g_live_blocks.empty());
        // The switch's reverse compares each case in its own buffer.
        AddProperty(o, FbxFloatDT(), "far", 4.0f);
        AddEntry(sw, "case_0", "near");
        AddEntry(sw, "case_2", "far");
        const float want = 4.0f;
        ASSERT_TRUE(v.Reverse(sw, o, &want, false));
        EXPECT_EQ(v.type, eFbxInt);
        EXPECT_EQ(v.As<int>(), 2);
        EXPECT_EQ(g_live_blocks.size(), 1u);
        v.Release();
    }
}
