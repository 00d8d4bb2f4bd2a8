// Binding-table entries and the property view of one of their sides.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/common/fbxentryview.h"

using namespace fbxsdk;

TEST(BindingEntry, PropertyViewsStampAndNameOnlyTheirSide) {
    struct Case {
        bool as_source, create;
        const char *source_type, *destination_type, *source, *destination;
    };
    const Case cases[] = {
        {false, true, "FbxUnknownEntry", "FbxPropertyEntry", "", "DiffuseColor"},
        {true, true, "FbxPropertyEntry", "FbxUnknownEntry", "DiffuseColor", ""},
        // Not created: the view is not valid and names nothing.
        {true, false, "FbxUnknownEntry", "FbxUnknownEntry", "", ""},
    };
    for (const Case& c : cases) {
        FbxBindingTableEntry e;
        FbxPropertyEntryView view(&e, c.as_source, c.create);
        EXPECT_EQ(view.IsValid(), c.create);
        view.SetProperty("DiffuseColor");
        EXPECT_STREQ(e.GetEntryType(true), c.source_type);
        EXPECT_STREQ(e.GetEntryType(false), c.destination_type);
        EXPECT_STREQ(e.GetSource(), c.source);
        EXPECT_STREQ(e.GetDestination(), c.destination);
    }
    // A side already of another kind is not taken over by a view that is not
    // asked to create.
    FbxBindingTableEntry e;
    e.SetEntryType("FbxSemanticEntry", false);
    FbxPropertyEntryView(&e, false, false).SetProperty("x");
    EXPECT_STREQ(e.GetDestination(), "");
    FbxPropertyEntryView none(nullptr, true, true);
    EXPECT_FALSE(none.IsValid());
    none.SetProperty("x");
}

TEST(BindingEntry, CopiesShareTheUserDataPointer) {
    int data = 5;
    FbxBindingTableEntry e;
    e.SetSource("a");
    e.SetDestination(nullptr);
    e.SetEntryType("FbxOperatorEntry", true);
    e.user_data = &data;
    const FbxBindingTableEntry copy(e);
    EXPECT_EQ(copy.user_data, &data);
    EXPECT_STREQ(copy.GetSource(), "a");
    EXPECT_STREQ(copy.GetDestination(), "");
    EXPECT_STREQ(copy.GetEntryType(true), "FbxOperatorEntry");
    EXPECT_STREQ(copy.GetEntryType(false), "FbxUnknownEntry");
}
