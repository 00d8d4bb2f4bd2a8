// The sorted string-keyed set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

TEST(CharPtrSet, SortedLookupByKey) {
    int values[5] = {0, 1, 2, 3, 4};
    for (bool case_sensitive : {false, true}) {
        FbxCharPtrSet set(2);
        set.mCaseSensitive = case_sensitive;
        set.Add("Mesh", &values[0]);
        set.Add("camera", &values[1]);
        set.Add("Light", &values[2]);
        set.Add("mesh", &values[3]);
        set.Add("Zeta", &values[4]);
        EXPECT_EQ(set.GetCount(), 5);
        EXPECT_EQ(set.GetCapacity() % 2, 0);
        // Ascending under the set's comparison.
        const char* prev = nullptr;
        for (int i = 0; i < set.GetCount(); i++) {
            const char* key = nullptr;
            set.GetFromIndex(i, &key);
            if (prev) {
                const int c = case_sensitive ? std::string(prev).compare(key) : strcasecmp(prev, key);
                EXPECT_LE(c, 0) << prev << " before " << key;
            }
            prev = key;
        }
        int index = 7;
        EXPECT_EQ(set.Find("LIGHT", &index), case_sensitive ? nullptr : &values[2]);
        EXPECT_EQ(index, case_sensitive ? -1 : 1);
        EXPECT_EQ(set.Find("Zeta"), &values[4]);
        if (case_sensitive) {
            EXPECT_EQ(set.Find("mesh"), &values[3]);
            EXPECT_EQ(set.Find("Mesh"), &values[0]);
        } else {
            // The two spellings are one key: both stay, side by side.
            const char *a = nullptr, *b = nullptr;
            int at = -1;
            ASSERT_NE(set.Find("MESH", &at), nullptr);
            const int first =
                set.GetFromIndex(at - 1) == &values[0] || set.GetFromIndex(at - 1) == &values[3] ? at - 1 : at;
            set.GetFromIndex(first, &a);
            set.GetFromIndex(first + 1, &b);
            EXPECT_EQ(strcasecmp(a, b), 0);
        }
        int zeta = -1;
        set.Find("Zeta", &zeta);
        set.RemoveFromIndex(zeta);
        EXPECT_EQ(set.Find("Zeta"), nullptr);
        EXPECT_EQ(set.GetCount(), 4);
        EXPECT_EQ(set.GetFromIndex(10), nullptr);
        *set.GetValueRefAt(0) = &values[4];
        EXPECT_EQ(set.GetFromIndex(0), &values[4]);
        set.Clear();
        EXPECT_EQ(set.GetCount(), 0);
        EXPECT_EQ(set.Find("camera"), nullptr);
    }
}

// Thousands of keys in shuffled order, some twice: every one is found
// between adds, indices run in key order, and a key added again stands in
// front of the one already there.
TEST(CharPtrSet, ManyShuffledKeysStaySortedAndFound) {
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; i++) keys.push_back("Joint" + std::to_string(i));
    std::mt19937 random(3);
    std::shuffle(keys.begin(), keys.end(), random);
    FbxCharPtrSet set(20);
    set.mCaseSensitive = true;
    std::vector<int> values(keys.size() + 1);
    for (size_t i = 0; i < keys.size(); i++) {
        set.Add(keys[i].c_str(), &values[i]);
        ASSERT_EQ(set.Find(keys[i].c_str()), &values[i]) << keys[i];
        ASSERT_EQ(set.Find(keys[i / 2].c_str()), &values[i / 2]) << keys[i / 2];
    }
    set.Add(keys[0].c_str(), &values.back());
    ASSERT_EQ(set.GetCount(), (int)keys.size() + 1);
    EXPECT_EQ(set.GetCapacity() % 20, 0);
    std::vector<std::string> sorted = keys;
    sorted.push_back(keys[0]);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < set.GetCount(); i++) {
        const char* key = nullptr;
        set.GetFromIndex(i, &key);
        ASSERT_EQ(sorted[(size_t)i], key) << i;
    }
    int at = -1;
    ASSERT_NE(set.Find(keys[0].c_str(), &at), nullptr);
    const int first =
        set.GetFromIndex(at - 1) == &values.back() || set.GetFromIndex(at - 1) == &values[0] ? at - 1 : at;
    EXPECT_EQ(set.GetFromIndex(first), &values.back());
    EXPECT_EQ(set.GetFromIndex(first + 1), &values[0]);
}

TEST(UserNotification, DetailsAccumulateOncePerEntry) {
    FbxUserNotification n;
    EXPECT_EQ(n.AddDetail(4, "Cube"), -1);
    EXPECT_EQ(n.AddEntry(4, "Degenerate polygons", "Polygons with fewer than three corners were removed", 1), 4);
    EXPECT_EQ(n.AddEntry(4, "Other", "Other", 2), 4);
    ASSERT_NE(n.FindEntry(4), nullptr);
    EXPECT_STREQ(n.FindEntry(4)->name.Buffer(), "Degenerate polygons");
    EXPECT_EQ(n.FindEntry(4)->category, 1);
    EXPECT_TRUE(n.FindEntry(4)->pending);
    EXPECT_EQ(n.AddDetail(4, ""), 0);
    EXPECT_FALSE(n.FindEntry(4)->pending);
    EXPECT_EQ(n.AddDetail(4, "Cube"), 1);
    EXPECT_EQ(n.AddDetail(4, "Cube"), 2);
    EXPECT_EQ(n.AddDetail(-1, "Cube"), -1);
    ASSERT_EQ(n.FindEntry(4)->details.size(), 1u);
    EXPECT_EQ(n.GetDetailRecord(0)->detail, -1);
    EXPECT_EQ(n.GetDetailRecord(1)->detail, 0);
    EXPECT_EQ(n.GetDetailRecord(2)->detail, -1);
    EXPECT_EQ(n.GetDetailRecord(2)->entry, n.FindEntry(4));
    // Outside a session a reset changes nothing; clearing empties it.
    n.Reset();
    EXPECT_EQ(n.GetEntryCount(), 1);
    n.ClearAccumulator();
    EXPECT_EQ(n.GetEntryCount(), 0);
    EXPECT_EQ(n.GetDetailRecordCount(), 0);
    EXPECT_EQ(n.AddDetail(4, "Cube"), -1);
}

namespace {
// A notification that records the steps of its reset and its end.
class Steps : public FbxUserNotification {
public:
    explicit Steps(std::vector<std::string>& log) : log_(log) {}
    ~Steps() override { log_.push_back("destroyed"); }

protected:
    void OutputAccumulator() override {
        log_.push_back("output " + std::to_string(GetEntryCount()));
        FbxUserNotification::OutputAccumulator();
    }
    void CloseSession() override { log_.push_back("close"); }
    bool UseLogFile() const override {
        log_.push_back(GetLogText() ? "log text left" : "cached");
        return true;
    }

private:
    std::vector<std::string>& log_;
};
}  // namespace

// A reset ends a session: the entries are put out (into the log file when
// the session has one), the session closes, everything goes, and the answer
// of the last step is kept. The manager resets and destroys the notification
// it holds when it ends.
TEST(UserNotification, ResetEndsTheSessionAndTheManagerOwnsItsNotification) {
    std::vector<std::string> log;
    FbxManager* manager = FbxManager::Create();
    auto owned = std::make_unique<Steps>(log);
    Steps& notes = *owned;
    manager->SetUserNotification(owned.release());
    EXPECT_EQ(manager->GetUserNotification(), &notes);
    const std::string path = testing::TempDir() + "/session.log";
    ASSERT_TRUE(notes.InitAccumulator(path.c_str()));
    ASSERT_TRUE(notes.IsInitialized());
    notes.AddEntry(7, "File input/output", "Passed over", 2);
    notes.AddDetail(7, "Cube");
    notes.Reset();
    EXPECT_EQ(log, (std::vector<std::string>{"output 1", "close", "cached"}));
    EXPECT_FALSE(notes.IsInitialized());
    EXPECT_TRUE(notes.GetLogFileCached());
    EXPECT_EQ(notes.GetEntryCount(), 0);
    EXPECT_EQ(notes.GetDetailRecordCount(), 0);
    EXPECT_EQ(notes.GetLogText(), nullptr);
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[128] = {};
    const size_t read = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, read), "File input/output: Passed over\n    Cube\n");

    log.clear();
    notes.Reset();  // no session: nothing
    EXPECT_TRUE(log.empty());
    notes.InitAccumulator();
    notes.AddEntry(7, "File input/output", "Passed over", 2);
    manager->Destroy();
    EXPECT_EQ(log, (std::vector<std::string>{"output 1", "close", "cached", "destroyed"}));
}

namespace {
int FanSize(FbxHalfEdgeVertex* v) {
    int n = 0;
    for (FbxHalfEdgeVertexIterator it(v); it.Current() && n < 100; it.Next()) {
        EXPECT_EQ(it.Current()->origin, v);
        n++;
    }
    return n;
}

// Every half-edge of every face: loop, face and twin links agree.
void ExpectConsistent(const FbxHalfEdgeMesh& m) {
    int edges = 0;
    for (FbxHalfEdgeFace* f = m.GetFirstFace(); f; f = f->list_next) {
        FbxHalfEdge* h = f->first;
        do {
            EXPECT_EQ(h->face, f);
            EXPECT_EQ(h->next->previous, h);
            if (h->twin) {
                EXPECT_EQ(h->twin->twin, h);
                EXPECT_EQ(h->twin->origin, h->next->origin);
            }
            edges++;
            h = h->next;
        } while (h != f->first);
    }
    EXPECT_EQ(edges, m.GetHalfEdgeCount());
}

// The corners (0, 0), (1, 0), (0, 1) and (1, 1), in that order.
std::array<FbxHalfEdgeVertex*, 4> AddUnitSquare(FbxHalfEdgeMesh& m) {
    return {m.AddVertex(0, 0, 0), m.AddVertex(1, 0, 0), m.AddVertex(0, 1, 0), m.AddVertex(1, 1, 0)};
}
}  // namespace

TEST(HalfEdgeMesh, PairOfTriangles) {
    FbxHalfEdgeMesh m;
    const auto [a, b, c, d] = AddUnitSquare(m);
    m.AddTriangle(a, b, c);
    m.AddTriangle(c, b, d);
    EXPECT_EQ(m.GetFaceCount(), 2);
    EXPECT_EQ(m.GetHalfEdgeCount(), 6);
    ASSERT_NE(m.FindHalfEdge(b, c), nullptr);
    EXPECT_EQ(m.FindHalfEdge(b, c)->twin, m.FindHalfEdge(c, b));
    EXPECT_EQ(FanSize(b), 2);
    ExpectConsistent(m);

    // Flipping gives a-d; again gives b-c back.
    ASSERT_TRUE(m.FlipEdge(m.FindHalfEdge(b, c)));
    EXPECT_TRUE(m.FindHalfEdge(a, d) || m.FindHalfEdge(d, a));
    EXPECT_EQ(m.FindHalfEdge(b, c), nullptr);
    ExpectConsistent(m);
    FbxHalfEdge* ad = m.FindHalfEdge(a, d) ? m.FindHalfEdge(a, d) : m.FindHalfEdge(d, a);
    ASSERT_TRUE(m.FlipEdge(ad));
    EXPECT_NE(m.FindHalfEdge(b, c), nullptr);
    ExpectConsistent(m);

    // Merging by the shared edge leaves a quadrilateral; a boundary refuses.
    EXPECT_FALSE(m.RemoveEdge(m.FindHalfEdge(a, b)));
    ASSERT_TRUE(m.RemoveEdge(m.FindHalfEdge(b, c)));
    EXPECT_EQ(m.GetFaceCount(), 1);
    EXPECT_EQ(m.GetHalfEdgeCount(), 4);
    EXPECT_EQ(FbxHalfEdgeMesh::GetFaceEdgeCount(m.GetFirstFace()), 4);
    ExpectConsistent(m);
    // And splitting it again by a and d.
    FbxHalfEdge* h = m.SplitFace(m.GetFirstFace(), a, d);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->origin, a);
    EXPECT_EQ(h->next->origin, d);
    EXPECT_EQ(m.GetFaceCount(), 2);
    for (FbxHalfEdgeFace* f = m.GetFirstFace(); f; f = f->list_next) EXPECT_EQ(FbxHalfEdgeMesh::GetFaceEdgeCount(f), 3);
    ExpectConsistent(m);

    // Removing one face leaves the diagonal a boundary of the other.
    m.RemoveFace(h->twin->face);
    EXPECT_EQ(m.GetFaceCount(), 1);
    EXPECT_EQ(h->twin, nullptr);
    ExpectConsistent(m);

    // When the far corners are joined already, the flip is refused.
    FbxHalfEdgeMesh j;
    FbxHalfEdgeVertex* p[4];
    for (int i = 0; i < 4; i++) p[i] = j.AddVertex(i, i * i, 0);
    j.AddTriangle(p[0], p[1], p[2]);
    j.AddTriangle(p[2], p[1], p[3]);
    j.AddTriangle(p[0], p[2], p[3]);  // joins 3 to 0
    EXPECT_FALSE(j.FlipEdge(j.FindHalfEdge(p[1], p[2])));
    EXPECT_NE(j.FindHalfEdge(p[1], p[2]), nullptr);
    ExpectConsistent(j);
}

// After a flip each of the four corners leaves by one of the two
// triangles' half-edges, even a corner that left by a third triangle.
TEST(HalfEdgeMesh, FlippedCornersLeaveByTheFlippedTriangles) {
    FbxHalfEdgeMesh m;
    const auto [a, b, c, d] = AddUnitSquare(m);
    FbxHalfEdgeVertex* e = m.AddVertex(-1, 1, 0);
    // The third triangle comes first: a and c leave by it.
    FbxHalfEdgeFace* side = m.AddTriangle(a, c, e);
    m.AddTriangle(a, b, c);
    m.AddTriangle(c, b, d);
    ASSERT_EQ(a->outgoing->face, side);
    ASSERT_EQ(c->outgoing->face, side);
    FbxHalfEdge* bc = m.FindHalfEdge(b, c);
    ASSERT_TRUE(bc && bc->twin);
    FbxHalfEdgeFace *first = bc->face, *second = bc->twin->face;
    ASSERT_TRUE(m.FlipEdge(bc));
    for (FbxHalfEdgeVertex* v : {a, b, c, d}) {
        ASSERT_NE(v->outgoing, nullptr);
        EXPECT_EQ(v->outgoing->origin, v);
        EXPECT_TRUE(v->outgoing->face == first || v->outgoing->face == second);
    }
    EXPECT_EQ(e->outgoing->face, side);
    ExpectConsistent(m);
}

TEST(HalfEdgeMesh, InsertedVertexMakesAClosedFan) {
    FbxHalfEdgeMesh m;
    FbxHalfEdgeVertex* v[5];
    for (int i = 0; i < 5; i++) v[i] = m.AddVertex(std::cos(i * 1.2566), std::sin(i * 1.2566), 0);
    FbxHalfEdgeFace* f = m.AddTriangle(v[0], v[1], v[2]);
    FbxHalfEdgeVertex* centre = m.InsertVertex(f, 0.2, 0.3, 0);
    EXPECT_EQ(m.GetFaceCount(), 3);
    EXPECT_EQ(m.GetHalfEdgeCount(), 9);
    EXPECT_EQ(FanSize(centre), 3);
    ExpectConsistent(m);
    // A fan of five triangles around a point.
    FbxHalfEdgeMesh fan;
    FbxHalfEdgeVertex* o = fan.AddVertex(0, 0, 0);
    FbxHalfEdgeVertex* r[5];
    for (int i = 0; i < 5; i++) r[i] = fan.AddVertex(std::cos(i * 1.2566), std::sin(i * 1.2566), 0);
    for (int i = 0; i < 5; i++) fan.AddTriangle(o, r[i], r[(i + 1) % 5]);
    EXPECT_EQ(FanSize(o), 5);
    ExpectConsistent(fan);
    // A flip onto an existing edge is refused.
    FbxHalfEdge* spoke = fan.FindHalfEdge(o, r[1]);
    ASSERT_NE(spoke, nullptr);
    EXPECT_TRUE(fan.FlipEdge(spoke));  // r[0]-r[2] was free
    ExpectConsistent(fan);
}
