// The core object model: connections and their events, properties, class
// registry, time, matrices and the Euler routines, messages and base64.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxobject_internal.h"
#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

struct Event {
    std::string object;
    int kind;
    int side;
    bool operator==(const Event& o) const { return object == o.object && kind == o.kind && side == o.side; }
};
static std::vector<Event> g_events;
// What each event told of the connection: the notified end's place in it and
// its type.
struct Place {
    std::string object;
    int kind;
    int index;
    int type;
    bool operator==(const Place& o) const {
        return object == o.object && kind == o.kind && index == o.index && type == o.type;
    }
};
static std::vector<Place> g_places;

// An object that records its connection events and refuses what it is told to.
class Recorder : public FbxObject {
    FBXSDK_OBJECT_DECLARE(Recorder, FbxObject)
public:
    bool ConnectNotify(const FbxConnectEvent& e) override {
        g_events.push_back({GetName(), (int)e.GetType(), (int)e.GetDirection()});
        g_places.push_back({GetName(), (int)e.GetType(), e.GetIndex(), e.GetConnectionType()});
        if ((int)e.GetType() == refuse) return false;
        return FbxObject::ConnectNotify(e);
    }
    bool PropertyNotify(EPropertyNotifyType type, FbxProperty& p) override {
        if (type == ePropertySet) sets++;
        if (type == ePropertySetRequest && veto_sets) return false;
        return FbxObject::PropertyNotify(type, p);
    }
    bool IsInReplace(const FbxConnectionPoint*, const FbxConnectionPoint*) const override { return replacing; }
    void AfterDisconnectNotify(const FbxConnectionPoint*, const FbxConnectionPoint*) override {
        if (record_after) g_events.push_back({GetName(), kAfterDisconnect, -1});
    }
    static constexpr int kAfterDisconnect = 100;
    int refuse = -1;
    int sets = 0;
    bool veto_sets = false;
    bool replacing = false;
    bool record_after = false;
};
FBXSDK_OBJECT_IMPLEMENT(Recorder)

namespace {
class Core : public ::testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        manager->RegisterFbxClass<Recorder>("Recorder");
        g_events.clear();
    }
    void TearDown() override { manager->Destroy(); }
    Recorder* Make(const char* name) { return Recorder::Create(manager, name); }
    FbxManager* manager = nullptr;
};

// The names of the object's sources that are objects, by index.
std::string SourceNames(FbxObject* object) {
    std::string out;
    for (int i = 0; i < object->GetSrcObjectCount(); i++)
        out += std::string(out.empty() ? "" : " ") + object->GetSrcObject(i)->GetName();
    return out;
}

}  // namespace

TEST_F(Core, ConnectionEventsArriveInOrderOnBothEnds) {
    // Both ends hear every step, destination first; the side is the end the
    // call was made on.
    struct Case {
        const char* what;
        bool from_source;
        int side;
    };
    for (const Case c : {Case{"called on the destination", false, 0}, Case{"called on the source", true, 1}}) {
        Recorder* dst = Make("dst");
        Recorder* src = Make("src");
        g_events.clear();
        ASSERT_TRUE(c.from_source ? src->ConnectDstObject(dst) : dst->ConnectSrcObject(src)) << c.what;
        const int s = c.side;
        const std::vector<Event> connect = {{"dst", 0, s}, {"src", 0, s}, {"dst", 1, s},
                                            {"src", 1, s}, {"dst", 2, s}, {"src", 2, s}};
        EXPECT_EQ(g_events, connect) << c.what;
        EXPECT_EQ(dst->GetSrcObjectCount(), 1);
        EXPECT_EQ(src->GetDstObject(0), dst);
        g_events.clear();
        ASSERT_TRUE(c.from_source ? src->DisconnectDstObject(dst) : dst->DisconnectSrcObject(src)) << c.what;
        const std::vector<Event> disconnect = {{"dst", 3, s}, {"src", 3, s}, {"dst", 4, s},
                                               {"src", 4, s}, {"dst", 5, s}, {"src", 5, s}};
        EXPECT_EQ(g_events, disconnect) << c.what;
        EXPECT_EQ(dst->GetSrcObjectCount(), 0);
        EXPECT_EQ(src->GetDstObjectCount(), 0);
    }
}

TEST_F(Core, ConnectionEventsTellThePlaceAndTheType) {
    Recorder* dst = Make("dst");
    Recorder* first = Make("first");
    Recorder* before = Make("before");
    FbxConnectionPoint* d = dst->RootProperty.GetConnectionPoint();
    ASSERT_TRUE(dst->ConnectSrcObject(first));
    g_places.clear();
    // Put before the first source, with a type of its own.
    ASSERT_TRUE(FbxConnectionPoint::ConnectAt(before->RootProperty.GetConnectionPoint(), nullptr, d,
                                              first->RootProperty.GetConnectionPoint(), 3));
    const std::vector<Place> connect = {{"dst", 0, -1, 3},    {"before", 0, -1, 3}, {"dst", 1, -1, 3},
                                        {"before", 1, -1, 3}, {"dst", 2, 0, 3},     {"before", 2, 0, 3}};
    EXPECT_EQ(g_places, connect);
    // The first source now sits second.
    g_places.clear();
    ASSERT_TRUE(dst->DisconnectSrcObject(first));
    const std::vector<Place> disconnect = {{"dst", 3, -1, 0},  {"first", 3, -1, 0}, {"dst", 4, 1, 0},
                                           {"first", 4, 0, 0}, {"dst", 5, 1, 0},    {"first", 5, 0, 0}};
    EXPECT_EQ(g_places, disconnect);
}

TEST_F(Core, TheSourceOfAOneSidedConnectionHearsOnlyThatItIsOver) {
    Recorder* dst = Make("dst");
    Recorder* src = Make("src");
    FbxConnectionPoint* d = dst->RootProperty.GetConnectionPoint();
    d->SetFlags(d->GetFlags() | FbxConnectionPoint::eOneSided);
    g_places.clear();
    ASSERT_TRUE(dst->ConnectSrcObject(src));
    EXPECT_EQ(src->GetDstObjectCount(), 0);
    for (const Place& p : g_places) EXPECT_EQ(p.object, "dst");
    g_places.clear();
    ASSERT_TRUE(FbxConnectionPoint::DisconnectConnect(src->RootProperty.GetConnectionPoint(), d));
    const std::vector<Place> disconnect = {{"dst", 4, 0, 0x80}, {"dst", 5, 0, 0x80}, {"src", 5, -1, 0x80}};
    EXPECT_EQ(g_places, disconnect);
}

TEST_F(Core, ADestroyedPropertyLetsGoOfItsDestinationsBeforeItsSources) {
    Recorder* holder = Make("holder");
    Recorder* src = Make("src");
    Recorder* dst = Make("dst");
    FbxProperty p = FbxProperty::Create(holder, FbxDoubleDT(), "Weight");
    FbxProperty q = FbxProperty::Create(dst, FbxDoubleDT(), "Input");
    ASSERT_TRUE(p.ConnectSrcObject(src));
    ASSERT_TRUE(p.ConnectDstProperty(q));
    g_places.clear();
    p.Destroy();
    std::vector<std::string> disconnected;
    for (const Place& e : g_places)
        if (e.kind == 5 && e.object != "holder") disconnected.push_back(e.object);
    EXPECT_EQ(disconnected, (std::vector<std::string>{"dst", "src"}));
}

TEST_F(Core, AViewOfAPointIsAskedBeforeThePointItself) {
    // A view that takes no connection of type 5: such a connection made
    // through the view is refused before the owners hear of it.
    struct NotFive : FbxConnectionPointFilter {
        bool IsValid(const FbxConnectionPoint*) const override { return true; }
        bool IsValidConnection(const FbxConnectionPoint*, int type) const override { return type != 5; }
    };
    Recorder* dst = Make("dst");
    Recorder* src = Make("src");
    FbxConnectionPoint* view =
        dst->RootProperty.GetConnectionPoint()->SubConnectGetOrCreate(std::make_shared<NotFive>());
    ASSERT_NE(view, nullptr);
    FbxConnectionPoint* from = src->RootProperty.GetConnectionPoint();
    g_events.clear();
    EXPECT_FALSE(FbxConnectionPoint::ConnectAt(from, nullptr, view, nullptr, 5));
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(dst->GetSrcObjectCount(), 0);
    // Another type passes the view, then the point and its owner.
    ASSERT_TRUE(FbxConnectionPoint::ConnectAt(from, nullptr, view, nullptr, 2));
    EXPECT_EQ(dst->GetSrcObject(0), src);
    EXPECT_EQ(view->GetSrc(0), from);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), Event{"dst", 0, 0}), 1);
    // The owner of the destination refuses: the source is not asked.
    Recorder* other = Make("other");
    dst->refuse = FbxConnectEvent::eConnectRequest;
    g_events.clear();
    EXPECT_FALSE(dst->ConnectSrcObject(other));
    EXPECT_EQ(g_events, (std::vector<Event>{{"dst", 0, 0}}));
}

TEST_F(Core, AConnectionGoneForGoodIsToldAfterItsEvents) {
    for (bool replacing : {false, true}) {
        SCOPED_TRACE(replacing);
        Recorder* dst = Make("dst");
        Recorder* src = Make("src");
        ASSERT_TRUE(dst->ConnectSrcObject(src));
        src->replacing = replacing;
        dst->record_after = src->record_after = true;
        g_events.clear();
        ASSERT_TRUE(dst->DisconnectSrcObject(src));
        std::vector<Event> want = {{"dst", 3, 0}, {"src", 3, 0}, {"dst", 4, 0},
                                   {"src", 4, 0}, {"dst", 5, 0}, {"src", 5, 0}};
        // A connection the source is moving is not gone.
        if (!replacing) {
            want.push_back({"dst", Recorder::kAfterDisconnect, -1});
            want.push_back({"src", Recorder::kAfterDisconnect, -1});
        }
        EXPECT_EQ(g_events, want);
    }
}

// The disconnect request belongs to disconnections asked for through
// objects and properties, where either owner may refuse it; the connection
// points themselves disconnect with the disconnect and disconnected events
// only (a tear-down is not asked).
TEST_F(Core, OnlyObjectDisconnectionsAreRequested) {
    Recorder* dst = Make("dst");
    Recorder* src = Make("src");
    ASSERT_TRUE(dst->ConnectSrcObject(src));
    src->refuse = FbxConnectEvent::eDisconnectRequest;
    g_events.clear();
    EXPECT_FALSE(dst->DisconnectSrcObject(src));
    EXPECT_EQ(g_events, (std::vector<Event>{{"dst", 3, 0}, {"src", 3, 0}}));
    EXPECT_TRUE(dst->IsConnectedSrcObject(src));

    g_events.clear();
    ASSERT_TRUE(FbxConnectionPoint::DisconnectConnect(src->RootProperty.GetConnectionPoint(),
                                                      dst->RootProperty.GetConnectionPoint()));
    EXPECT_EQ(g_events, (std::vector<Event>{{"dst", 4, 0}, {"src", 4, 0}, {"dst", 5, 0}, {"src", 5, 0}}));
    EXPECT_FALSE(dst->IsConnectedSrcObject(src));
}

TEST_F(Core, FilteredViewsFollowTheirPointsConnections) {
    FbxNode* parent = FbxNode::Create(manager, "parent");
    FbxConnectionPoint* point = parent->RootProperty.GetConnectionPoint();
    Recorder* r0 = Make("r0");
    FbxNode* n1 = FbxNode::Create(manager, "n1");
    Recorder* r2 = Make("r2");
    for (FbxObject* o : {(FbxObject*)r0, (FbxObject*)n1, (FbxObject*)r2}) parent->ConnectSrcObject(o);
    const FbxCriteria recorders = FbxCriteria::ObjectType(Recorder::ClassId);
    ASSERT_EQ(parent->GetSrcObjectCount(recorders), 2);
    const int views = point->GetSubConnectCount();
    ASSERT_GE(views, 1);
    FbxConnectionPoint* view = point->SubConnectFind(*recorders.Filter());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetOwner(), point);
    EXPECT_EQ(view->GetSrc(0), r0->RootProperty.GetConnectionPoint());
    EXPECT_EQ(view->GetSrc(1), r2->RootProperty.GetConnectionPoint());
    // An equal query made afresh shares the view.
    EXPECT_EQ(parent->GetSrcObject(FbxCriteria::ObjectType(Recorder::ClassId), 1), r2);
    EXPECT_EQ(point->GetSubConnectCount(), views);
    // New connections join the view in their owner's order, wherever they go.
    Recorder* r3 = Make("r3");
    parent->ConnectSrcObject(r3);
    Recorder* first = Make("first");
    ASSERT_TRUE(FbxConnectionPoint::ConnectAt(first->RootProperty.GetConnectionPoint(), nullptr, point,
                                              r0->RootProperty.GetConnectionPoint()));
    std::vector<std::string> names;
    for (int i = 0; i < parent->GetSrcObjectCount(recorders); i++)
        names.push_back(parent->GetSrcObject(recorders, i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"first", "r0", "r2", "r3"}));
    EXPECT_EQ(parent->GetSrcObjectCount<FbxNode>(), 1);
    EXPECT_LE(point->GetSubConnectCount(), views + 1);
    // Disconnections, and the destruction of a source, leave the views too.
    parent->DisconnectSrcObject(r2);
    r0->Destroy();
    EXPECT_EQ(parent->GetSrcObjectCount(recorders), 2);
    EXPECT_EQ(parent->GetSrcObject(recorders, 0), first);
    EXPECT_EQ(parent->GetSrcObject(recorders, 1), r3);
    EXPECT_EQ(parent->GetSrcObject(recorders, 2), nullptr);
    // The destination side keeps views of its own.
    EXPECT_EQ(r3->GetDstObjectCount<FbxNode>(), 1);
    EXPECT_EQ(r3->GetDstObjectCount<Recorder>(), 0);
    n1->ConnectDstObject(r3);
    EXPECT_EQ(r3->GetSrcObjectCount<FbxNode>(), 1);
    EXPECT_EQ(n1->GetDstObjectCount<Recorder>(), 1);
    parent->Destroy();
    EXPECT_EQ(r3->GetDstObjectCount<FbxNode>(), 0);
    EXPECT_EQ(n1->GetDstObjectCount<Recorder>(), 1);
}

// The untyped walk by index over an object's sources (its count and each
// source) follows every change of the list: connections at the end and in
// front, a property's connection (not an object source), disconnection,
// a source destroyed, all sources dropped.
TEST_F(Core, TheSourcesByIndexFollowEveryChangeOfTheList) {
    FbxNode* parent = FbxNode::Create(manager, "parent");
    FbxConnectionPoint* point = parent->RootProperty.GetConnectionPoint();
    const auto names = [&] {
        EXPECT_EQ(parent->GetSrcObject(parent->GetSrcObjectCount()), nullptr);
        EXPECT_EQ(parent->GetSrcObject(-1), nullptr);
        return SourceNames(parent);
    };
    Recorder* a = Make("a");
    Recorder* b = Make("b");
    Recorder* c = Make("c");
    EXPECT_EQ(names(), "");
    parent->ConnectSrcObject(a);
    parent->ConnectSrcObject(b);
    EXPECT_EQ(names(), "a b");
    // A property of another object connected as a source is not an object source.
    FbxProperty weight = FbxProperty::Create(c, FbxDoubleDT(), "Weight");
    ASSERT_TRUE(FbxConnectionPoint::ConnectConnect(weight.GetConnectionPoint(), point));
    EXPECT_EQ(point->GetSrcCount(), 3);
    EXPECT_EQ(names(), "a b");
    Recorder* front = Make("front");
    ASSERT_TRUE(FbxConnectionPoint::ConnectAt(front->RootProperty.GetConnectionPoint(), nullptr, point,
                                              a->RootProperty.GetConnectionPoint()));
    parent->ConnectSrcObject(c);
    EXPECT_EQ(names(), "front a b c");
    parent->DisconnectSrcObject(a);
    EXPECT_EQ(names(), "front b c");
    b->Destroy();
    EXPECT_EQ(names(), "front c");
    parent->DisconnectAllSrcObject();
    EXPECT_EQ(names(), "");
    EXPECT_EQ(point->GetSrcCount(), 1);  // the property's connection stays
}

TEST_F(Core, ViewsAreBoundedAndRefusalsLeaveThemAlone) {
    // A filter of its own per query: the point makes no more views than its
    // bound and answers the rest by walking its connections.
    struct NameStarts : FbxCriteria::Impl {
        using FbxCriteria::Impl::IsValid;
        char c;
        explicit NameStarts(char first) : c(first) {}
        bool IsValid(const FbxObject* o) const override { return o && o->GetName()[0] == c; }
    };
    FbxObject* hub = Make("hub");
    for (const char* n : {"a1", "b1", "a2"}) hub->ConnectSrcObject(Make(n));
    FbxConnectionPoint* point = hub->RootProperty.GetConnectionPoint();
    for (int i = 0; i < FbxConnectionPoint::kMaxSubConnections + 10; i++) {
        FbxCriteria c(std::make_shared<NameStarts>('a'));
        ASSERT_EQ(hub->GetSrcObjectCount(c), 2) << i;
        ASSERT_STREQ(hub->GetSrcObject(c, 1)->GetName(), "a2") << i;
    }
    EXPECT_EQ(point->GetSubConnectCount(), FbxConnectionPoint::kMaxSubConnections);
    // A refused connection reaches no view.
    Recorder* picky = Make("picky");
    picky->refuse = 0;
    Recorder* a3 = Make("a3");
    const FbxCriteria recorders = FbxCriteria::ObjectType(Recorder::ClassId);
    EXPECT_EQ(picky->GetSrcObjectCount(recorders), 0);
    EXPECT_FALSE(picky->ConnectSrcObject(a3));
    EXPECT_EQ(picky->GetSrcObjectCount(recorders), 0);
    EXPECT_EQ(a3->GetDstObjectCount(recorders), 0);
}

// A disconnection needs both ends to take each other still: a destination
// that no longer accepts sources, or a source that no longer accepts
// destinations, keeps the connection and hears nothing.
TEST_F(Core, PointsThatNoLongerAcceptAnEndKeepTheirConnection) {
    struct Case {
        const char* what;
        bool on_destination;
        int dropped;
    };
    for (const Case c : {Case{"destination takes no sources", true, FbxConnectionPoint::eAcceptSources},
                         Case{"source takes no destinations", false, FbxConnectionPoint::eAcceptDestinations}}) {
        Recorder* dst = Make("dst");
        Recorder* src = Make("src");
        ASSERT_TRUE(dst->ConnectSrcObject(src)) << c.what;
        FbxConnectionPoint* s = src->RootProperty.GetConnectionPoint();
        FbxConnectionPoint* d = dst->RootProperty.GetConnectionPoint();
        FbxConnectionPoint* changed = c.on_destination ? d : s;
        const int flags = changed->GetFlags();
        changed->SetFlags(flags & ~c.dropped);
        g_events.clear();
        EXPECT_FALSE(FbxConnectionPoint::DisconnectConnect(s, d)) << c.what;
        EXPECT_TRUE(g_events.empty()) << c.what;
        EXPECT_TRUE(dst->IsConnectedSrcObject(src)) << c.what;
        EXPECT_EQ(src->GetDstObjectCount(), 1) << c.what;
        changed->SetFlags(flags);
        EXPECT_TRUE(FbxConnectionPoint::DisconnectConnect(s, d)) << c.what;
        EXPECT_FALSE(dst->IsConnectedSrcObject(src)) << c.what;
    }
}

TEST_F(Core, RefusedAndInvalidConnectionsChangeNothing) {
    struct Case {
        const char* what;
        int refuse_dst, refuse_src;
    };
    for (const Case c : {Case{"destination refuses", 0, -1}, Case{"source refuses", -1, 0}}) {
        Recorder* dst = Make("dst");
        Recorder* src = Make("src");
        dst->refuse = c.refuse_dst;
        src->refuse = c.refuse_src;
        g_events.clear();
        EXPECT_FALSE(dst->ConnectSrcObject(src)) << c.what;
        for (const Event& e : g_events) EXPECT_EQ(e.kind, 0) << c.what;  // requests only
        EXPECT_EQ(dst->GetSrcObjectCount(), 0) << c.what;
        EXPECT_EQ(src->GetDstObjectCount(), 0) << c.what;
    }
    Recorder* a = Make("a");
    Recorder* b = Make("b");
    g_events.clear();
    EXPECT_FALSE(a->ConnectSrcObject(a));
    EXPECT_FALSE(a->ConnectSrcObject(nullptr));
    EXPECT_FALSE(a->DisconnectSrcObject(b));
    EXPECT_TRUE(g_events.empty());
    ASSERT_TRUE(a->ConnectSrcObject(b));
    // Made again, a connection is asked for, announced and listed once
    // more on both ends.
    g_events.clear();
    EXPECT_TRUE(a->ConnectSrcObject(b));
    EXPECT_EQ(a->GetSrcObjectCount(), 2);
    EXPECT_EQ(b->GetDstObjectCount(), 2);
    const std::vector<Event> connected{{"a", FbxConnectEvent::eConnected, FbxConnectEvent::eDestination},
                                       {"b", FbxConnectEvent::eConnected, FbxConnectEvent::eDestination}};
    std::vector<Event> seen;
    for (const Event& e : g_events)
        if (e.kind == FbxConnectEvent::eConnected) seen.push_back(e);
    EXPECT_EQ(seen, connected);
}

TEST_F(Core, TypedQueriesFollowConnectionOrderAndClass) {
    FbxScene* scene = FbxScene::Create(manager, "scene");
    FbxNode* parent = FbxNode::Create(scene, "parent");
    std::vector<FbxObject*> order;
    for (const char* n : {"n0", "r1", "n2", "r3", "n4"}) {
        FbxObject* o = n[0] == 'n' ? (FbxObject*)FbxNode::Create(manager, n) : (FbxObject*)Make(n);
        parent->ConnectSrcObject(o);
        order.push_back(o);
    }
    EXPECT_EQ(parent->GetSrcObjectCount(), 5);
    ASSERT_EQ(parent->GetChildCount(), 3);
    EXPECT_STREQ(parent->GetChild(0)->GetName(), "n0");
    EXPECT_STREQ(parent->GetChild(1)->GetName(), "n2");
    EXPECT_STREQ(parent->GetChild(2)->GetName(), "n4");
    EXPECT_EQ(parent->GetChild(3), nullptr);
    EXPECT_EQ(parent->GetChild(-1), nullptr);
    EXPECT_EQ(parent->GetSrcObjectCount<Recorder>(), 2);
    EXPECT_EQ(parent->RootProperty.FindSrcObject(FbxCriteria::ObjectType(Recorder::ClassId), "r3"), order[3]);
    parent->DisconnectAllSrcObject(FbxCriteria::ObjectType(FbxNode::ClassId));
    EXPECT_EQ(parent->GetSrcObjectCount(), 2);
    EXPECT_EQ(parent->GetScene(), scene);
    EXPECT_EQ(parent->GetDocument(), scene);
    // The class registry: nodes are "Model" objects with their prefix.
    EXPECT_STREQ(FbxNode::ClassId.GetFbxFileTypeName(), "Model");
    EXPECT_STREQ(FbxNode::ClassId.GetObjectTypePrefix(), "Model::");
    EXPECT_TRUE(FbxScene::ClassId.Is(FbxDocument::ClassId));
    EXPECT_FALSE(FbxDocument::ClassId.Is(FbxScene::ClassId));
    EXPECT_EQ(manager->FindClass("FbxNode"), FbxNode::ClassId);
    EXPECT_EQ(manager->CreateNewObjectFromClassId(FbxClassId(), "x"), nullptr);
}

TEST_F(Core, PropertiesHoldTypedValuesFlagsEnumsAndLimits) {
    Recorder* o = Make("o");
    bool found = true;
    FbxProperty p = FbxProperty::Create(o, FbxDoubleDT(), "Weight", "", true, &found);
    ASSERT_TRUE(p.IsValid());
    EXPECT_FALSE(found);
    FbxProperty again = FbxProperty::Create(o, FbxDoubleDT(), "Weight", "", true, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(again, p);
    EXPECT_EQ(p.GetPropertyDataType().GetType(), eFbxDouble);
    // Conversions on the way in and out.
    EXPECT_TRUE(p.Set(3));
    EXPECT_EQ(p.Get<double>(), 3.0);
    EXPECT_EQ(p.Get<int>(), 3);
    EXPECT_EQ(p.Get<FbxString>(), FbxString("3"));
    EXPECT_TRUE(p.Set(FbxString("2.5")));
    EXPECT_EQ(p.Get<double>(), 2.5);
    // An equal value is not stored and sends nothing.
    const int sets = o->sets;
    EXPECT_FALSE(p.Set(2.5));
    EXPECT_EQ(o->sets, sets);
    EXPECT_TRUE(p.Set(2.5, false));
    EXPECT_EQ(o->sets, sets + 1);
    o->veto_sets = true;
    EXPECT_FALSE(p.Set(7.0));
    EXPECT_EQ(p.Get<double>(), 2.5);
    o->veto_sets = false;
    // Flags, user tag, inherit type.
    EXPECT_TRUE(p.ModifyFlag(FbxPropertyFlags::eAnimatable | FbxPropertyFlags::eHidden, true));
    EXPECT_TRUE(p.GetFlag(FbxPropertyFlags::eAnimatable));
    p.ModifyFlag(FbxPropertyFlags::eHidden, false);
    EXPECT_EQ(p.GetFlags(), (int)FbxPropertyFlags::eAnimatable);
    EXPECT_EQ(p.GetUserTag(), 0);
    p.SetUserTag(42);
    EXPECT_EQ(p.GetUserTag(), 42);
    EXPECT_FALSE(p.SetValueInheritType(2));
    // Limits on numbers, not on strings.
    EXPECT_TRUE(p.SetLimits(-1, 1));
    EXPECT_EQ(p.GetMinLimit(), -1);
    EXPECT_EQ(p.GetMaxLimit(), 1);
    FbxProperty s = FbxProperty::Create(o, FbxStringDT(), "Label");
    EXPECT_FALSE(s.SetMinLimit(0));
    // Enumerations refuse a name they hold.
    FbxProperty e = FbxProperty::Create(o, FbxEnumDT(), "Mode");
    EXPECT_EQ(e.AddEnumValue("A"), 0);
    EXPECT_EQ(e.AddEnumValue("B"), 1);
    EXPECT_EQ(e.AddEnumValue("A"), -1);
    EXPECT_EQ(s.AddEnumValue("A"), -1);
    EXPECT_STREQ(e.GetEnumValue(1), "B");
    // Children and hierarchical look-up.
    FbxProperty child = FbxProperty::Create(e, FbxIntDT(), "Sub");
    EXPECT_EQ(o->FindPropertyHierarchical("Mode|Sub"), child);
    EXPECT_FALSE(o->FindPropertyHierarchical("Mode|Nope").IsValid());
    EXPECT_EQ(o->FindProperty("weight", false), p);
    EXPECT_FALSE(o->FindProperty("weight", true).IsValid());
    int count = 0;
    for (FbxProperty q = o->GetFirstProperty(); q.IsValid(); q = o->GetNextProperty(q)) count++;
    EXPECT_EQ(count, 4);
    child.Destroy();
    EXPECT_FALSE(o->FindPropertyHierarchical("Mode|Sub").IsValid());
    // Data types by name.
    EXPECT_EQ(FbxGetDataTypeFromName("Lcl Translation").GetType(), eFbxDouble3);
    EXPECT_EQ(FbxGetDataTypeFromName("Visibility Inheritance").GetType(), eFbxBool);
    EXPECT_FALSE(FbxGetDataTypeFromName("NoSuchType").Valid());
}

TEST(CoreTypes, SizesTimeStatusAndAxes) {
    const struct { EFbxType t; size_t size; } sizes[] = {
        {eFbxChar, 1}, {eFbxBool, 1}, {eFbxShort, 2}, {eFbxHalfFloat, 2}, {eFbxInt, 4}, {eFbxEnumM, 4},
        {eFbxDouble, 8}, {eFbxString, 8}, {eFbxReference, 8}, {eFbxDouble2, 16}, {eFbxDouble3, 24},
        {eFbxDistance, 24}, {eFbxDouble4, 32}, {eFbxDouble4x4, 128}, {eFbxDateTime, 10}, {eFbxUndefined, 0}};
    for (const auto& s : sizes) EXPECT_EQ(FbxTypeSizeOf(s.t), s.size) << s.t;

    FbxTime t;
    t.SetSecondDouble(1.0 / 3.0);
    EXPECT_EQ(t.Get(), 47040000);
    t.SetSecondDouble(-0.5 / FbxTime::kTicksPerSecond);  // half a tick: away from zero
    EXPECT_EQ(t.Get(), -1);
    EXPECT_DOUBLE_EQ(FbxTime(FbxTime::kTicksPerSecond * 3).GetSecondDouble(), 3.0);
    EXPECT_EQ(FbxTime::GetFrameRate(FbxTime::eFrames24), 24.0);
    EXPECT_EQ(FbxTime::GetFrameRate((FbxTime::EMode)99), 30.0);
    EXPECT_EQ(FBXSDK_TIME_INFINITE.Get(), 0x7FFFFFFFFFFFFFFFLL);

    FbxStatus st;
    EXPECT_FALSE(st.Error());
    st.SetCode(FbxStatus::eFailure, "An AnimStack with this name already exists: %s", "Take 001");
    EXPECT_STREQ(st.GetErrorString(), "An AnimStack with this name already exists: Take 001");
    st.Clear();
    EXPECT_EQ(st.GetCode(), FbxStatus::eSuccess);
    EXPECT_STREQ(st.GetErrorString(), "");
    // Kept, the history holds each distinct message once, oldest first;
    // Clear and switching it off forget it.
    EXPECT_TRUE(st.GetHistory().empty());
    EXPECT_FALSE(st.SetKeepHistory(true));
    for (const char* message : {"first", "second", "first"}) st.SetCode(FbxStatus::eFailure, "%s", message);
    ASSERT_EQ(st.GetHistory().size(), 2u);
    EXPECT_STREQ(st.GetHistory()[0].Buffer(), "first");
    EXPECT_STREQ(st.GetErrorString(), "first");
    st.Clear();
    EXPECT_TRUE(st.GetHistory().empty());
    st.SetCode(FbxStatus::eFailure, "again");
    EXPECT_TRUE(st.SetKeepHistory(false));
    EXPECT_TRUE(st.GetHistory().empty());
    st.SetCode(FbxStatus::eFailure, "unkept");
    EXPECT_TRUE(st.GetHistory().empty());
    st.Clear();

    const FbxAxisSystem& a = FbxAxisSystem::Default();
    EXPECT_EQ(a.GetUpAxis(), 1);
    EXPECT_EQ(a.GetUpSign(), 1);
    EXPECT_EQ(a.GetFrontAxis(), 2);
    EXPECT_EQ(a.GetFrontSign(), 1);
    EXPECT_EQ(a.GetCoorAxis(), 0);
    EXPECT_EQ(a.GetCoorSign(), 1);
    EXPECT_EQ(a.GetCoorSystem(), FbxAxisSystem::eRightHanded);
    EXPECT_EQ(FbxAxisSystem(FbxAxisSystem::eZAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eLeftHanded).GetCoorSystem(),
              FbxAxisSystem::eLeftHanded);
    const FbxColor c(2, -1, 0.5, 3);
    EXPECT_EQ(c.mRed, 1);
    EXPECT_EQ(c.mGreen, 0);
    EXPECT_EQ(c.mAlpha, 1);
    EXPECT_DOUBLE_EQ(FbxSystemUnit::m.GetConversionFactorTo(FbxSystemUnit::cm), 100.0);
}

namespace {
// Rotation about one axis for column vectors, written out in the test.
using M3 = std::array<std::array<double, 3>, 3>;
M3 Axis(int axis, double deg) {
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    if (axis == 0) return M3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    if (axis == 1) return M3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    return M3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
M3 Mul(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) r[i][j] += a[i][k] * b[k][j];
    return r;
}
}  // namespace

TEST(CoreMatrix, EulerOrdersAgainstAxisProducts) {
    const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const double angles[][3] = {{10, 20, 30}, {-45, 60, 5}, {170, -80, 95}, {0, 0, 0}};
    for (int order = 0; order < 6; order++)
        for (const auto& ang : angles) {
            FbxAMatrix m;
            FbxEulerToMatrix(m, order, ang[0], ang[1], ang[2]);
            // The first axis of the name is applied first: R(a2) R(a1) R(a0).
            const M3 want = Mul(Axis(axes[order][2], ang[2]), Mul(Axis(axes[order][1], ang[1]), Axis(axes[order][0], ang[0])));
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++) EXPECT_NEAR(m.mData[c][r], want[r][c], 1e-12) << order;
            double b0, b1, b2;
            FbxMatrixToEuler(m, order, b0, b1, b2);
            FbxAMatrix back;
            FbxEulerToMatrix(back, order, b0, b1, b2);
            EXPECT_TRUE(back == m) << order;
            if (std::fabs(ang[1]) < 90) {
                EXPECT_NEAR(b0, ang[0], 1e-9);
                EXPECT_NEAR(b1, ang[1], 1e-9);
                EXPECT_NEAR(b2, ang[2], 1e-9);
            }
        }
    // Gimbal lock still rebuilds the same matrix.
    FbxAMatrix g;
    FbxEulerToMatrix(g, 0, 30, 90, 10);
    double a0, a1, a2;
    FbxMatrixToEuler(g, 0, a0, a1, a2);
    FbxAMatrix gb;
    FbxEulerToMatrix(gb, 0, a0, a1, a2);
    EXPECT_TRUE(gb == g);
}

TEST(CoreMatrix, AffineOperations) {
    const FbxAMatrix m(FbxVector4(1, 2, 3), FbxVector4(10, 20, 30), FbxVector4(2, 3, 4));
    EXPECT_TRUE(m.GetT() == FbxVector4(1, 2, 3));
    EXPECT_TRUE(m.GetR() == FbxVector4(10, 20, 30));
    EXPECT_TRUE(m.GetS() == FbxVector4(2, 3, 4));
    EXPECT_TRUE(m * m.Inverse() == FbxAMatrix());
    // A point goes through S, then R, then T.
    const FbxVector4 p = m.MultT(FbxVector4(1, 0, 0));
    FbxAMatrix r;
    r.SetROnlyXYZ(FbxVector4(10, 20, 30));
    const FbxVector4 x = r.MultT(FbxVector4(2, 0, 0));
    EXPECT_TRUE(p == FbxVector4(x[0] + 1, x[1] + 2, x[2] + 3));
    // The quaternion round trip keeps translation and scaling.
    FbxAMatrix q = m;
    q.SetQ(m.GetQ());
    EXPECT_TRUE(q == m);
    FbxQuaternion z(0, 0, 1e-17, 0);
    z.Normalize();
    EXPECT_EQ(z[2], 0.0);
    EXPECT_TRUE(FbxVector4(1, 2, 3, 0) == FbxVector4(1, 2, 3 + 1e-7, 5));
    EXPECT_FALSE(FbxVector4(1, 2, 3).Compare(FbxVector4(1, 2, 3 + 1e-12), 0.0));
}

TEST(CoreMessages, FormatFieldsAndListeners) {
    FbxRegisterLogCategories();
    struct Case {
        const char* raw;
        int size;
        const char* out;
        bool ok;
    };
    for (const Case c : {Case{"{object}.{property}", 64, "Cube.Visibility", true}, Case{"a{missing}b", 64, "a{missing}b", true},
                         Case{"a{b", 64, "a{b", true}, Case{"a\\{b}", 64, "a{b}", true}, Case{"abcdef", 4, "abc", false},
                         Case{"abcdef", 7, "abcdef", true}}) {
        FbxLogMsg* m = CreateErrorLogMessage(c.raw, nullptr);
        m->SetField("object", "Cube").SetField("property", "Visibility").SetField("object", "Sphere");
        char buf[64];
        EXPECT_EQ(m->Format(buf, c.size), c.ok) << c.raw;
        EXPECT_STREQ(buf, c.out) << c.raw;
        FbxMessage::Destroy(m);
    }
    FbxLogMsg m("FbxLogMsg:Error");
    FbxString v;
    ASSERT_TRUE(m.GetField("FbxMessageClass", v));
    EXPECT_EQ(v, FbxString("FbxLogMsg:Error"));
    EXPECT_STREQ(m.GetLevelTag(), "LOG");
    m.SetField("FbxLogMsg", "FbxLogMsg:Error");
    EXPECT_STREQ(m.GetLevelTag(), "ERROR");
    char buf[8];
    EXPECT_FALSE(m.Format(buf, 8));  // no raw text

    struct Counter : FbxMessageListener {
        int n = 0;
        void HandleMessage(FbxMessage*) override { n++; }
    } a, b;
    FbxMessageEmitter e;
    e.AddListener(&a);
    e.AddListener(&b);
    e.AddListener(&a);
    e.RemoveListener(&a);
    ASSERT_EQ(e.GetListenerCount(), 2);
    EXPECT_EQ(e.GetListener(0), &b);
    e.EmitAndRelease(new FbxMessage("x"));
    EXPECT_EQ(a.n, 1);
    EXPECT_EQ(b.n, 1);
}

TEST(CoreBase64, EncodesAndDecodesWithItsLimits) {
    FbxString s;
    EXPECT_EQ(FbxBase64Encode("abc", 3, s), 4);
    EXPECT_EQ(s, FbxString("YWJj"));
    const uint8_t zero[2] = {0, 0};
    FbxBase64Encode(zero, 1, s);
    EXPECT_EQ(s, FbxString("AA=="));
    FbxBase64Encode(zero, 2, s);
    EXPECT_EQ(s, FbxString("AAA="));
    char small[3];
    EXPECT_EQ(FbxBase64EncodeBuffer(zero, 1, small, 3), -1);
    EXPECT_EQ(FbxBase64EncodeBuffer(nullptr, 2, small, 3), -1);
    EXPECT_EQ(FbxBase64EncodeBuffer(nullptr, 0, small, 3), 0);
    uint8_t out[8];
    EXPECT_EQ(FbxBase64Decode("YWJj", 4, out, 8), 3);
    EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
    EXPECT_EQ(FbxBase64Decode("AA==", 4, out, 8), 1);
    EXPECT_EQ(FbxBase64Decode("YWJjY", 5, out, 8), -1);
    EXPECT_EQ(FbxBase64Decode("YW*j", 4, out, 8), -1);
    EXPECT_EQ(FbxBase64Decode("AA==", 4, out, 2), -1);
    EXPECT_EQ(FbxBase64Decode("", 0, out, 8), 0);
}

TEST(CoreSet, SortedPointerMap) {
    int v[4];
    FbxSet one(0);
    for (int i = 0; i < 3; i++) {
        one.Add((uintptr_t)(i + 1), &v[i]);
        EXPECT_EQ(one.GetCapacity(), i + 1);  // one pair at a time
    }
    FbxSet s(20);
    s.Add((uintptr_t)30, &v[2]);
    s.Add((uintptr_t)10, &v[0]);
    s.Add((uintptr_t)20, &v[1]);
    uintptr_t key = 0;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(s.GetFromIndex(i, &key), &v[i]);
        EXPECT_EQ(key, (uintptr_t)(10 * (i + 1)));
    }
    int index = 5;
    EXPECT_EQ(s.Get((uintptr_t)99, &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(s.Get((uintptr_t)20, &index), &v[1]);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(s.GetFromIndex(-1), nullptr);
    EXPECT_EQ(s.GetFromIndex(3), nullptr);
    s.Add((uintptr_t)20, &v[3]);
    EXPECT_EQ(s.GetCount(), 4);
    void* got = s.Get((uintptr_t)20);
    EXPECT_TRUE(got == &v[1] || got == &v[3]);
    // Keys above the largest are appended and sorted on the next query.
    s.Add((uintptr_t)40, &v[0]);
    s.Add((uintptr_t)35, &v[1]);
    EXPECT_EQ(s.GetFromIndex(4, &key), &v[1]);
    EXPECT_EQ(key, 35u);
    s.Clear();
    EXPECT_EQ(s.GetCount(), 0);
    s.Add((uintptr_t)1, &v[0]);
    EXPECT_EQ(s.Get((uintptr_t)1), &v[0]);
}

TEST(CoreMemory, AllocationHelpersAndItemPools) {
    auto* zeros = static_cast<unsigned char*>(FbxCalloc(16, 4));
    for (int i = 0; i < 64; i++) EXPECT_EQ(zeros[i], 0) << i;
    FbxFree(zeros);
    EXPECT_THROW(FbxCalloc(SIZE_MAX / 2, 4), std::bad_alloc);
    EXPECT_EQ(FbxStrDup(nullptr), nullptr);
    char* copy = FbxStrDup("knee");
    EXPECT_STREQ(copy, "knee");
    FbxFree(copy);

    // A released item comes back before a new one is made.
    for (bool concurrent : {false, true}) {
        FbxItemPool pool(24, 0, true, concurrent);
        void* a = pool.Allocate();
        void* b = pool.Allocate();
        void* c = pool.Allocate();
        EXPECT_EQ(pool.GetFreeCount(), 0);
        EXPECT_NE(a, b);
        EXPECT_NE(b, c);
        pool.Release(b);
        EXPECT_EQ(pool.Allocate(), b);
        for (void* item : {a, b, c}) pool.Release(item);
        EXPECT_EQ(pool.GetFreeCount(), 3);
    }
}

TEST(CoreMemory, TypedValueBuffers) {
    struct Case {
        EFbxType type;
        EFbxType from;
        double value;
    };
    // Each buffer takes a value of its type through FbxTypeCopy.
    for (const Case c : {Case{eFbxBool, eFbxDouble, 1}, Case{eFbxInt, eFbxDouble, -7}, Case{eFbxDouble, eFbxInt, 3},
                         Case{eFbxDouble4, eFbxDouble, 2}, Case{eFbxDateTime, eFbxDouble, 5},
                         Case{eFbxString, eFbxDouble, 4}, Case{eFbxDouble4x4, eFbxDouble, 1}}) {
        SCOPED_TRACE((int)c.type);
        void* buffer = FbxTypeAllocate(c.type);
        ASSERT_NE(buffer, nullptr);
        double d = c.value;
        int i = (int)c.value;
        EXPECT_TRUE(FbxTypeCopy(buffer, c.type, c.from == eFbxInt ? (void*)&i : (void*)&d, c.from));
        // Scalars read back as a double, vectors and dates component-wise.
        const bool scalar = c.type == eFbxBool || c.type == eFbxInt || c.type == eFbxDouble;
        double back[16] = {};
        if (c.type == eFbxDateTime) {
            static_cast<const FbxDateTime*>(buffer)->ToComponents(back);
            EXPECT_EQ(back[0], c.value);
        } else if (c.type != eFbxString) {
            EXPECT_TRUE(FbxTypeCopy(back, scalar ? eFbxDouble : c.type, buffer, c.type));
            EXPECT_EQ(back[0], c.type == eFbxBool ? 1.0 : c.value);
        } else {
            EXPECT_STREQ(static_cast<FbxString*>(buffer)->Buffer(), "4");
        }
        EXPECT_TRUE(FbxTypeDeallocate(c.type, buffer));
    }
    void* empty = FbxTypeAllocate(eFbxString);
    EXPECT_TRUE(static_cast<FbxString*>(empty)->IsEmpty());
    EXPECT_TRUE(FbxTypeDeallocate(eFbxString, empty));
    EXPECT_EQ(FbxTypeAllocate(eFbxUndefined), nullptr);
    EXPECT_EQ(FbxTypeAllocate((EFbxType)40), nullptr);
    EXPECT_FALSE(FbxTypeDeallocate((EFbxType)40, nullptr));
}

// A distance knows its unit by any of its names, in any case; a name it
// does not know is centimetres.
TEST(CoreMemory, DistanceUnitsByAnyName) {
    struct Case {
        const char* name;
        const char* unit;
        float inches;  // of 2.5 of the unit
    } cases[] = {
        {"mm", "mm", 2.5f / 25.4f},
        {"Millimetres", "mm", 2.5f / 25.4f},
        {"cm", "cm", 2.5f / 2.54f},
        {"centimeter", "cm", 2.5f / 2.54f},
        {"DM", "dm", 25.0f / 2.54f},
        {"decimetres", "dm", 25.0f / 2.54f},
        {"m", "m", 250.0f / 2.54f},
        {"Meters", "m", 250.0f / 2.54f},
        {"metre", "m", 250.0f / 2.54f},
        {"km", "km", 250000.0f / 2.54f},
        {"kilometers", "km", 250000.0f / 2.54f},
        {"in", "inch", 2.5f},
        {"\"", "inch", 2.5f},
        {"INCHES", "inch", 2.5f},
        {"ft", "foot", 30.0f},
        {"'", "foot", 30.0f},
        {"Feet", "foot", 30.0f},
        {"yd", "yard", 90.0f},
        {"yards", "yard", 90.0f},
        {"mi", "mile", 158400.0f},
        {"Miles", "mile", 158400.0f},
        {"furlong", "cm", 2.5f / 2.54f},
        {"", "cm", 2.5f / 2.54f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FbxDistance d(2.5f, c.name);
        EXPECT_STREQ(d.unit.Buffer(), c.unit);
        EXPECT_FLOAT_EQ((float)d.ValueAs("inch"), c.inches);
    }
    EXPECT_STREQ(FbxDistance(1, nullptr).unit.Buffer(), "cm");
}

// The buffers of the types with a class of their own are objects of that
// class, and properties of those types are read and written through them.
TEST(CoreMemory, TypedBuffersAreObjectsOfTheirClass) {
    void* distance = FbxTypeAllocate(eFbxDistance);
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(static_cast<FbxDistance*>(distance)->value, 0.0f);
    EXPECT_STREQ(static_cast<FbxDistance*>(distance)->unit.Buffer(), "cm");
    *static_cast<FbxDistance*>(distance) = FbxDistance(3, "a unit with a name too long for any short buffer");
    EXPECT_TRUE(FbxTypeDeallocate(eFbxDistance, distance));
    void* blob = FbxTypeAllocate(eFbxBlob);
    ASSERT_NE(blob, nullptr);
    EXPECT_TRUE(static_cast<FbxBlob*>(blob)->IsEmpty());
    EXPECT_TRUE(FbxTypeDeallocate(eFbxBlob, blob));
    void* date = FbxTypeAllocate(eFbxDateTime);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(*static_cast<FbxDateTime*>(date), FbxDateTime());
    EXPECT_TRUE(FbxTypeDeallocate(eFbxDateTime, date));
    void* time = FbxTypeAllocate(eFbxTime);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(static_cast<FbxTime*>(time)->Get(), 0);
    EXPECT_TRUE(FbxTypeDeallocate(eFbxTime, time));
    // A string list holds an item index.
    void* items = FbxTypeAllocate(eFbxEnumM);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(*static_cast<int*>(items), 0);
    EXPECT_TRUE(FbxTypeDeallocate(eFbxEnumM, items));

    FbxManager* m = FbxManager::Create();
    FbxObject* o = FbxObject::Create(m, "o");
    // A distance keeps its unit, and the same length in another unit is a
    // new value.
    FbxProperty reach = FbxProperty::Create(o, FbxGetDataTypeFromName("Distance"), "Reach");
    const FbxDistance cm(2.5f, "cm"), m2(2.5f, "m");
    EXPECT_TRUE(reach.Set(&cm, eFbxDistance, true));
    EXPECT_TRUE(reach.Set(&m2, eFbxDistance, true));
    EXPECT_FALSE(reach.Set(&m2, eFbxDistance, true));
    FbxDistance got;
    ASSERT_TRUE(reach.Get(&got, eFbxDistance));
    EXPECT_EQ(got.value, 2.5f);
    EXPECT_STREQ(got.unit.Buffer(), "m");
    // A blob keeps every byte.
    FbxProperty data = FbxProperty::Create(o, FbxGetDataTypeFromName("Blob"), "Data");
    const FbxBlob bytes("a\0b\0", 4);
    ASSERT_TRUE(data.Set(&bytes, eFbxBlob, false));
    FbxBlob back;
    ASSERT_TRUE(data.Get(&back, eFbxBlob));
    EXPECT_EQ(back, bytes);
    // A date-time is read into its object, whole and no further.
    FbxProperty when = FbxProperty::Create(o, FbxGetDataTypeFromName("DateTime"), "When");
    const FbxDateTime set(7, 8, 2021, 9, 10, 11, 12);
    ASSERT_TRUE(when.Set(&set, eFbxDateTime, false));
    struct {
        FbxDateTime date;
        int after[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    } read;
    ASSERT_TRUE(when.Get(&read.date, eFbxDateTime));
    EXPECT_EQ(read.date, set);
    for (int k = 0; k < 8; k++) EXPECT_EQ(read.after[k], k + 1);
    FbxString text;
    ASSERT_TRUE(when.Get(&text, eFbxString));
    EXPECT_STREQ(text.Buffer(), "07/08/2021 09:10:11.012");
    // A half float keeps its fraction.
    FbxProperty half = FbxProperty::Create(o, FbxGetDataTypeFromName("HalfFloat"), "Half");
    const float one_and_half = 1.5f;
    ASSERT_TRUE(half.Set(&one_and_half, eFbxFloat, false));
    uint16_t bits = 0;
    ASSERT_TRUE(half.Get(&bits, eFbxHalfFloat));
    EXPECT_EQ(bits, 0x3E00);
    EXPECT_EQ(half.Get<float>(), 1.5f);
    m->Destroy();
}

TEST(CoreMatrix, QuaternionsAndLeftProducts) {
    FbxAMatrix a(FbxVector4(1, 2, 3), FbxVector4(30, 0, 0), FbxVector4(2, 2, 2));
    FbxAMatrix b(FbxVector4(0, 0, 0), FbxVector4(0, 45, 0), FbxVector4(1, 1, 1));
    FbxAMatrix left = a;
    left.MultiplyLeftInPlace(b);
    EXPECT_TRUE(left == b * a);
    EXPECT_FALSE(left == a * b);
    // The quaternion of the rotation comes back as the same rotation, the
    // translation and scaling staying.
    FbxAMatrix r;
    r.SetTRS(FbxVector4(5, 0, 0), FbxVector4(0, 0, 0), FbxVector4(3, 3, 3));
    r.SetRotationFromQuaternion(a.ExtractQuaternion());
    EXPECT_TRUE(FbxAMatrix(r.GetT(), r.GetR(), FbxVector4(1, 1, 1)) ==
                FbxAMatrix(FbxVector4(5, 0, 0), FbxVector4(30, 0, 0), FbxVector4(1, 1, 1)));
    for (int k = 0; k < 3; k++) EXPECT_NEAR(r.GetS()[k], 3, 1e-9);
}

TEST(CoreStatus, ASceneCheckFailureSaysTheSceneIsMalformed) {
    FbxStatus status;
    status.SetCode(FbxStatus::eSceneCheckFail);
    EXPECT_EQ((int)status.GetCode(), 8);
    EXPECT_STREQ(status.GetErrorString(), "Malformed scene");
}

TEST(CoreDocument, AnimationStacksByName) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    ASSERT_TRUE(scene->CreateAnimStack("walk"));
    ASSERT_TRUE(scene->CreateAnimStack("run"));
    ASSERT_NE(scene->FindAnimStack("run"), nullptr);
    EXPECT_STREQ(scene->FindAnimStack("run")->GetName(), "run");
    EXPECT_EQ(scene->FindAnimStack("Run"), nullptr);
    EXPECT_EQ(scene->FindAnimStack(nullptr), nullptr);
    m->Destroy();
}

// A connection made twice stands twice; taking one off, or inserting before
// it, goes by the first of the two, on both ends. Objects destroyed in any
// order leave the manager's list in creation order.
TEST_F(Core, RepeatedConnectionsGoByTheFirstAndTheManagerKeepsItsOrder) {
    FbxNode* parent = FbxNode::Create(manager, "parent");
    FbxConnectionPoint* point = parent->RootProperty.GetConnectionPoint();
    const auto names = [&] { return SourceNames(parent); };
    Recorder* a = Make("a");
    Recorder* b = Make("b");
    Recorder* front = Make("front");
    parent->ConnectSrcObject(a);
    parent->ConnectSrcObject(b);
    ASSERT_TRUE(parent->ConnectSrcObject(a));
    EXPECT_EQ(names(), "a b a");
    EXPECT_EQ(a->GetDstObjectCount(), 2);
    ASSERT_TRUE(FbxConnectionPoint::ConnectAt(front->RootProperty.GetConnectionPoint(), nullptr, point,
                                              a->RootProperty.GetConnectionPoint()));
    EXPECT_EQ(names(), "front a b a");
    ASSERT_TRUE(parent->DisconnectSrcObject(a));
    EXPECT_EQ(names(), "front b a");
    EXPECT_EQ(a->GetDstObjectCount(), 1);
    EXPECT_TRUE(parent->IsConnectedSrcObject(a));
    ASSERT_TRUE(parent->DisconnectSrcObject(a));
    EXPECT_EQ(names(), "front b");
    EXPECT_FALSE(parent->IsConnectedSrcObject(a));

    const int before = manager->GetObjectCount();
    std::vector<Recorder*> made;
    for (const char* name : {"m0", "m1", "m2", "m3"}) made.push_back(Make(name));
    made[1]->Destroy();
    made[3]->Destroy();
    ASSERT_EQ(manager->GetObjectCount(), before + 2);
    EXPECT_EQ(manager->GetObject(before), made[0]);
    EXPECT_EQ(manager->GetObject(before + 1), made[2]);
}

// A criteria that takes connections of type 1 only: a filtered query
// answers what a view of it lists, on points of one or two connections
// (walked) and of more (a view), and on a point whose views are all taken
// (walked too).
TEST_F(Core, FilteredQueriesTakeWhatAViewTakesWhateverThePointHolds) {
    struct TypeOne : FbxCriteria::Impl {
        using FbxCriteria::Impl::IsValid;
        bool IsValid(const FbxObject* o) const override { return o != nullptr; }
        bool IsValidConnection(const FbxConnectionPoint* p, int type) const override { return type == 1 && IsValid(p); }
    };
    const FbxCriteria one(std::make_shared<TypeOne>());
    for (const int links : {1, 2, 3, 6})
        for (const bool views_full : {false, true}) {
            SCOPED_TRACE(std::to_string(links) + (views_full ? " links, views full" : " links"));
            Recorder* hub = Make("hub");
            Recorder* far = Make("far");
            if (views_full)
                for (int i = 0; i < FbxConnectionPoint::kMaxSubConnections; i++) {
                    hub->RootProperty.GetConnectionPoint()->SubConnectGetOrCreate(std::make_shared<TypeOne>());
                    far->RootProperty.GetConnectionPoint()->SubConnectGetOrCreate(std::make_shared<TypeOne>());
                }
            // Sources of the hub and destinations of `far`, of types 0, 1, 0, 1 ...
            std::vector<FbxObject*> typed_one_src, typed_one_dst;
            for (int i = 0; i < links; i++) {
                Recorder* s = Make(("s" + std::to_string(i)).c_str());
                Recorder* d = Make(("d" + std::to_string(i)).c_str());
                ASSERT_TRUE(hub->ConnectSrcObject(s, i % 2));
                ASSERT_TRUE(far->ConnectDstObject(d, i % 2));
                if (i % 2) typed_one_src.push_back(s), typed_one_dst.push_back(d);
            }
            ASSERT_EQ(hub->GetSrcObjectCount(one), (int)typed_one_src.size());
            ASSERT_EQ(far->GetDstObjectCount(one), (int)typed_one_dst.size());
            for (size_t i = 0; i <= typed_one_src.size(); i++) {
                EXPECT_EQ(hub->GetSrcObject(one, (int)i), i < typed_one_src.size() ? typed_one_src[i] : nullptr);
                EXPECT_EQ(far->GetDstObject(one, (int)i), i < typed_one_dst.size() ? typed_one_dst[i] : nullptr);
            }
            // Unfiltered, every object counts.
            EXPECT_EQ(hub->GetSrcObjectCount(), links);
            EXPECT_EQ(far->GetDstObjectCount(), links);
        }
}

// The flags of one property asked bit by bit, between changes of its page
// (entries gained as the object's own values and flags are made): each
// answer is the page's at that moment.
TEST_F(Core, FlagInheritTypesFollowThePageAsItChanges) {
    FbxNode::Create(manager, "first");  // the class's page is filled by the first node
    FbxNode* node = FbxNode::Create(manager, "second");
    FbxProperty shown = node->FindProperty("Visibility");
    FbxProperty inherit = node->FindProperty("Visibility Inheritance");
    ASSERT_TRUE(shown.IsValid() && inherit.IsValid());
    const int hidden = FbxPropertyFlags::eHidden, locked = FbxPropertyFlags::eLockedMember0;
    EXPECT_EQ(shown.GetFlagInheritType(hidden), FbxPropertyFlags::eInherit);
    EXPECT_EQ(inherit.GetFlagInheritType(hidden), FbxPropertyFlags::eInherit);
    ASSERT_TRUE(shown.ModifyFlag(hidden, !shown.GetFlag(hidden)));
    EXPECT_EQ(shown.GetFlagInheritType(hidden), FbxPropertyFlags::eOverride);
    EXPECT_EQ(shown.GetFlagInheritType(locked), FbxPropertyFlags::eInherit);
    // Many entries gained: the page's list moves.
    for (int i = 0; i < 64; i++) FbxProperty::Create(node, FbxDoubleDT(), ("Extra" + std::to_string(i)).c_str());
    EXPECT_EQ(shown.GetFlagInheritType(hidden), FbxPropertyFlags::eOverride);
    EXPECT_EQ(inherit.GetFlagInheritType(hidden), FbxPropertyFlags::eInherit);
    // The property asked last gets an entry of its own.
    ASSERT_TRUE(inherit.ModifyFlag(locked, !inherit.GetFlag(locked)));
    EXPECT_EQ(inherit.GetFlagInheritType(locked), FbxPropertyFlags::eOverride);
    EXPECT_EQ(inherit.GetFlagInheritType(hidden), FbxPropertyFlags::eInherit);
    EXPECT_EQ(shown.GetFlagInheritType(hidden), FbxPropertyFlags::eOverride);
}
