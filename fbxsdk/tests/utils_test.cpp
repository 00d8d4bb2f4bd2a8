// The sorted string-keyed set.
#include <gtest/gtest.h>

#include <string>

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
    n.Reset();
    EXPECT_EQ(n.GetEntryCount(), 0);
    EXPECT_EQ(n.GetDetailRecordCount(), 0);
    EXPECT_EQ(n.AddDetail(4, "Cube"), -1);
}
