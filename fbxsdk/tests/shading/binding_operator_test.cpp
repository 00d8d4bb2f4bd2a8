// Binding operators: the typed evaluation of their entries, the registered
// functions and their reverse operations, nesting through the
// implementation.
#include <gtest/gtest.h>

#include <cmath>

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
    FbxValue v;
    EXPECT_FALSE(op->Evaluate(o, &v));
    op->FunctionName.Set(FbxString("NoSuchOp"));
    EXPECT_FALSE(op->Evaluate(o, &v));
    EXPECT_FALSE(op->Evaluate(nullptr, &v));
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
        FbxValue v;
        ASSERT_TRUE(op->Evaluate(o, &v)) << c.function;
        float got = 0;
        ASSERT_TRUE(FbxValueTo(v, &got, eFbxFloat));
        EXPECT_FLOAT_EQ(got, c.expected) << c.function;
        EXPECT_EQ(v.type, std::string(c.function) == "SpotDistributionChooser" ? eFbxInt : eFbxFloat) << c.function;
    }
    // A missing input fails.
    FbxBindingOperator* add = MakeOperator(M.m, "AddOp");
    AddEntry(add, "X", "x");
    AddEntry(add, "Y", "no such property");
    FbxValue v;
    EXPECT_FALSE(add->Evaluate(o, &v));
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
    FbxValue v;
    ASSERT_TRUE(sw->Evaluate(o, &v));
    EXPECT_EQ(v.type, eFbxDouble);
    EXPECT_EQ(v.d[0], 7.0);

    // A missing predicate: "ifFalse" is still evaluated, the result is false.
    FbxBindingOperator* cond = MakeOperator(M.m, "ConditionalOperator");
    AddEntry(cond, "ifTrue", "one");
    AddEntry(cond, "ifFalse", "fallback");
    FbxValue c;
    EXPECT_FALSE(cond->Evaluate(o, &c));
    EXPECT_EQ(c.d[0], 7.0);
    AddEntry(cond, "predicate", "yes");
    ASSERT_TRUE(cond->Evaluate(o, &c));
    EXPECT_EQ(c.d[0], 1.0);

    // The function is fixed by the first evaluation.
    cond->FunctionName.Set(FbxString("AddOp"));
    ASSERT_TRUE(cond->Evaluate(o, &c));
    EXPECT_EQ(c.d[0], 1.0);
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
    EXPECT_STREQ(s.Buffer(), "1,2,3");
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
    FbxValue v;
    EXPECT_FALSE(trs->Evaluate(o, &v));  // no "S"
    AddEntry(trs, "S", "s");
    ASSERT_TRUE(trs->Evaluate(o, &v));
    EXPECT_EQ(v.type, eFbxDouble4x4);
    const FbxAMatrix expected(FbxVector4(1, 2, 3), FbxVector4(0, 90, 0), FbxVector4(2, 2, 2));
    for (int k = 0; k < 16; k++) EXPECT_NEAR(v.d[k], expected.mData[k / 4][k % 4], 1e-12) << k;

    FbxBindingOperator* vdeg = MakeOperator(M.m, "VectorDegreeToVectorRadian");
    AddEntry(vdeg, "X", "r");
    ASSERT_TRUE(vdeg->Evaluate(o, &v));
    EXPECT_EQ(v.type, eFbxDouble3);
    EXPECT_DOUBLE_EQ(v.d[1], M_PI / 2);

    AddProperty(o, FbxFloatDT(), "rho", 2.0f);
    AddProperty(o, FbxFloatDT(), "theta", 0.0f);
    AddProperty(o, FbxFloatDT(), "phi", (float)(M_PI / 2));
    AddProperty(o, FbxBoolDT(), "up", true);
    FbxBindingOperator* sph = MakeOperator(M.m, "SphericalToCartesian");
    for (const char* n : {"rho", "theta", "phi"}) AddEntry(sph, n, n);
    EXPECT_FALSE(sph->Evaluate(o, &v));  // no "YUp"
    AddEntry(sph, "YUp", "up");
    ASSERT_TRUE(sph->Evaluate(o, &v));
    EXPECT_NEAR(v.d[0], 2.0, 1e-6);
    EXPECT_NEAR(v.d[1], 0.0, 1e-6);
    EXPECT_NEAR(v.d[2], 0.0, 1e-6);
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
        FbxValue v;
        ASSERT_TRUE(up->Evaluate(o, &v));
        EXPECT_EQ(v.type, eFbxBool);
        EXPECT_EQ(v.l != 0, c.expected) << c.axis;
    }
    FbxObject* outside = FbxObject::Create(M.m, "not in a scene");
    FbxValue v;
    EXPECT_FALSE(up->Evaluate(outside, &v));

    // The node connected to the property the entry names.
    FbxNode* node = FbxNode::Create(scene, "lamp");
    node->LclTranslation.Set(FbxDouble3(4, 5, 6));
    node->LclRotation.Set(FbxDouble3(0, 0, 30));
    FbxProperty link = FbxProperty::Create(o, FbxReferenceDT(), "Link");
    FbxProperty holder = FbxProperty::Create(o, FbxDoubleDT(), "Holder");
    FbxBindingOperator* pos = MakeOperator(M.m, "NodePosition");
    AddEntry(pos, "NodePosition", "Holder");
    EXPECT_FALSE(pos->Evaluate(o, &v));  // nothing connected
    holder.ConnectSrcObject(node);
    ASSERT_TRUE(pos->Evaluate(o, &v));
    EXPECT_EQ(v.type, eFbxDouble4);
    EXPECT_NEAR(v.d[0], 4, 1e-9);
    EXPECT_NEAR(v.d[2], 6, 1e-9);
    FbxBindingOperator* dir = MakeOperator(M.m, "NodeDirection");
    AddEntry(dir, "NodeDirection", "Holder");
    ASSERT_TRUE(dir->Evaluate(o, &v));
    EXPECT_NEAR(v.d[2], 30, 1e-9);
    // A lamp aimed at a target points at it.
    FbxNode* aim = FbxNode::Create(scene, "aim");
    aim->LclTranslation.Set(FbxDouble3(4, -20, 6));
    scene->GetRootNode()->AddChild(aim);
    scene->GetRootNode()->AddChild(node);
    node->SetTarget(aim);
    ASSERT_TRUE(dir->Evaluate(o, &v));
    const FbxVector4 aimed = node->EvaluateGlobalTransform(FbxTime(0), FbxNode::eSourcePivot, true).GetR();
    EXPECT_GT(std::fabs(v.d[2] - 30), 1e-3);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(v.d[k], aimed[k], 1e-9) << k;
    // A reference property carries no value.
    link.ConnectSrcObject(node);
    FbxBindingOperator* by_ref = MakeOperator(M.m, "NodePosition");
    AddEntry(by_ref, "NodePosition", "Link");
    EXPECT_FALSE(by_ref->Evaluate(o, &v));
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
    FbxValue v;
    EXPECT_FALSE(inner->Evaluate(o, &v));
    FbxProperty p;
    EXPECT_FALSE(inner->GetEntryProperty(o, "Y", p));
    impl->ConnectSrcObject(inner);
    impl->ConnectSrcObject(outer);
    EXPECT_EQ(impl->GetOperatorByTargetName("sum"), outer);
    EXPECT_EQ(impl->GetOperatorByTargetName("Sum"), nullptr);
    ASSERT_TRUE(inner->GetEntryProperty(o, "Y", p));
    EXPECT_EQ(p, k);
    ASSERT_TRUE(outer->Evaluate(o, &v));
    EXPECT_FLOAT_EQ((float)v.d[0], 4.5f);
    EXPECT_FALSE(outer->GetEntryProperty(o, "X", p));  // operator entries have no property

    // Operators that name each other in a loop are refused, not followed
    // forever.
    FbxBindingOperator* loop = MakeOperator(M.m, "AssignOp");
    loop->TargetName.Set(FbxString("loop"));
    AddEntry(loop, "X", "loop", "FbxOperatorEntry");
    impl->ConnectSrcObject(loop);
    EXPECT_FALSE(loop->Evaluate(o, &v));
}

TEST(BindingOperator, ReverseOperations) {
    TestManager M;
    FbxObject* o = FbxObject::Create(M.m, "o");
    FbxProperty angle = AddProperty(o, FbxFloatDT(), "angle", 0.0f);
    FbxBindingOperator* deg = MakeOperator(M.m, "DegreeToRadian");
    AddEntry(deg, "X", "angle");
    FbxValue in, out;
    in.type = eFbxFloat;
    in.d[0] = M_PI;
    ASSERT_TRUE(deg->ReverseEvaluate(o, &in, &out, true));
    EXPECT_NEAR(out.d[0], 180.0, 1e-4);
    EXPECT_NEAR(angle.Get<float>(), 180.0f, 1e-4);
    // A distance written back keeps its unit; a length in metres is written
    // back in the unit "X" has.
    FbxProperty length = FbxProperty::Create(o, FbxGetDataTypeFromName("Distance"), "length");
    const FbxValue metre = FbxDistance(1, "m").ToValue();
    ASSERT_TRUE(length.Set((const void*)&metre, eFbxDistance, true));
    AddProperty(o, FbxFloatDT(), "scale", 3.0f);
    FbxBindingOperator* dist = MakeOperator(M.m, "MultiplyDistOp");
    AddEntry(dist, "X", "length");
    AddEntry(dist, "Y", "scale");
    const FbxValue cm = FbxDistance(50, "cm").ToValue();
    ASSERT_TRUE(dist->ReverseEvaluate(o, &cm, &out, true, 0));
    FbxDistance x;
    ASSERT_TRUE(dist->EvaluateEntryAs(o, "X", x));
    EXPECT_FLOAT_EQ(x.value, 50);
    EXPECT_STREQ(x.unit.Buffer(), "cm");
    in.type = eFbxFloat;
    in.d[0] = 2;
    ASSERT_TRUE(dist->ReverseEvaluate(o, &in, &out, true, 1));
    ASSERT_TRUE(dist->EvaluateEntryAs(o, "X", x));
    EXPECT_FLOAT_EQ(x.value, 200);
    EXPECT_STREQ(x.unit.Buffer(), "cm");
    in.d[0] = M_PI;
    // Functions without a reverse refuse.
    FbxBindingOperator* add = MakeOperator(M.m, "AddOp");
    EXPECT_FALSE(add->ReverseEvaluate(o, &in, &out));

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
    FbxValue want;
    want.type = eFbxDouble3;
    want.d[2] = 1;
    ASSERT_TRUE(sw->ReverseEvaluate(o, &want, &out, true));
    EXPECT_EQ(out.type, eFbxInt);
    EXPECT_EQ(out.l, 2);
    EXPECT_EQ(which.Get<int>(), 2);

    // A UV channel number becomes a symbol id and its channel name.
    FbxProperty uv = AddProperty(o, FbxStringDT(), "uv", FbxString());
    FbxBindingOperator* sym = MakeOperator(M.m, "SymbolIDOp");
    AddEntry(sym, "StringEntry", "uv");
    FbxValue n;
    n.type = eFbxInt;
    n.l = 3;
    ASSERT_TRUE(sym->ReverseEvaluate(o, &n, &out, true));
    const int id = FbxNamePairRegistry::GetId("UVChannel_3", "UVMapName");
    EXPECT_EQ(out.l, id);
    EXPECT_EQ(uv.Get<FbxString>(), FbxFormat("UVChannel_%d", id));
    FbxValue forward;
    ASSERT_TRUE(sym->Evaluate(o, &forward));
    EXPECT_EQ(forward.l, FbxNamePairRegistry::GetId(uv.Get<FbxString>().Buffer(), "UVMapName"));
}
