// Object-name encoding, clash and case suffixes.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxnames.h"
#include "fbxsdk/fileio/fbxwriter.h"

using namespace fbxsdk;

TEST(Names, Encoding) {
    struct Case {
        const char* in;
        bool check_first;
        const char* permitted;
        bool bytes;
        const char* out;
        bool encoded;
    };
    const Case cases[] = {
        {"3D body", true, "-_.", true, "FBXASC051DFBXASC032body", true},
        {"left-arm", true, "-_.", true, "left-arm", false},
        {"a b", false, "", false, "aFBXCHR00020b", true},
        {"\xC3\xA9", false, "", false, "FBXCHR000E9", true},
        // A character beyond 16 bits is two units, and comes back as one.
        {"a\xF0\x9F\x98\x80", false, "", false, "aFBXCHR0D83DFBXCHR0DE00", true},
        {"\xC3\xA9", false, "", true, "FBXASC195FBXASC169", true},
        {"_x", true, "", true, "FBXASC095x", true},
        {"Bone01", true, "", false, "Bone01", false},
    };
    for (const Case& c : cases) {
        FbxString name(c.in);
        EXPECT_EQ(EncodeObjectName(name, c.check_first, c.permitted, c.bytes), c.encoded) << c.in;
        EXPECT_STREQ(name.Buffer(), c.out) << c.in;
        if (c.encoded) {
            EXPECT_TRUE(DecodeObjectName(name));
            EXPECT_STREQ(name.Buffer(), c.in);
        }
    }
    const struct {
        const char* in;
        const char* out;
        bool found;
    } decode[] = {{"aFBXASC032b", "a b", true},
                  {"aFBXCHR00020b", "a b", true},
                  {"aFBXASC032FBXCHR00020", "a FBXCHR00020", true},
                  {"plain", "plain", false},
                  // A first unit at the end of the name, or not followed by a second.
                  {"FBXCHR0D83D", "\xED\xA0\xBD", true},
                  {"FBXCHR0D83DFBXCHR00041",
                   "\xED\xA0\xBD"
                   "A",
                   true}};
    for (const auto& d : decode) {
        FbxString name(d.in);
        EXPECT_EQ(DecodeObjectName(name), d.found) << d.in;
        EXPECT_STREQ(name.Buffer(), d.out) << d.in;
    }
}

TEST(Names, ClashAndCaseSuffixes) {
    FbxString n("Cube");
    AppendNameClashSuffix(n, 2);
    EXPECT_STREQ(n.Buffer(), "Cube_ncl1_2");
    const struct { const char* in; const char* out; bool ok; } remove[] = {
        {"Cube_ncl1_3", "Cube", true}, {"Cube(12)", "Cube", true}, {"Cube_ncl1_3_ncl2_ul1", "Cube_ncl2_ul1", true},
        {"Cube(1a)", "Cube(1a)", false}, {"Cube", "Cube", false}};
    for (const auto& r : remove) {
        FbxString name(r.in);
        EXPECT_EQ(RemoveNameClashSuffix(name), r.ok) << r.in;
        EXPECT_STREQ(name.Buffer(), r.out) << r.in;
    }
    const struct { const char* in; const char* out; bool ok; } cases[] = {
        {"cube_ncl2_lu1", "Cube", true}, {"CUBE_ncl2_ul14", "Cube", true}, {"ab_ncl2_ul8", "ab", false},
        {"aB_ncl2_ul2lu1", "Ab", true}, {"Name", "Name", false}};
    for (const auto& c : cases) {
        FbxString name(c.in);
        EXPECT_EQ(DecodeNameCaseSuffix(name), c.ok) << c.in;
        EXPECT_STREQ(name.Buffer(), c.out) << c.in;
    }
    EXPECT_TRUE(IsValidCaseMask(0, 0));
    EXPECT_FALSE(IsValidCaseMask(4, 2));
    EXPECT_STREQ(StripNameSpacePrefix("ns::sub::Name").Buffer(), "sub::Name");
    EXPECT_STREQ(StripNameSpacePrefix("Name").Buffer(), "Name");
}

TEST(Names, WhitespaceInNodeNames) {
    FbxManager* m = FbxManager::Create();
    FbxNode* root = FbxNode::Create(m, "root");
    FbxNode* a = FbxNode::Create(m, "left arm");
    FbxNode* b = FbxNode::Create(m, "hand\tL");
    root->AddChild(a);
    a->AddChild(b);
    FbxString report;
    EXPECT_FALSE(CheckNodeNamesForWhitespace(root, report));
    EXPECT_STREQ(report.Buffer(), "\n    left arm\n    hand\tL");
    FbxString none;
    EXPECT_TRUE(CheckNodeNamesForWhitespace(FbxNode::Create(m, "ok"), none));
    m->Destroy();
}

namespace {
// A writer whose own check lets one name through: the base check reaches it
// for every child.
class LenientWriter : public FbxWriter {
public:
    explicit LenientWriter(FbxManager& m) : FbxWriter(m, 0) {}
    bool FileCreate(const char*) override { return false; }
    bool FileClose() override { return true; }
    bool IsFileOpen() override { return false; }
    bool Write(FbxDocument*) override { return false; }
    bool CheckNodeNamesForWhitespace(const FbxNode* node, FbxString& report) override {
        if (node && std::string(node->GetName()) == "let me") return true;
        return FbxWriter::CheckNodeNamesForWhitespace(node, report);
    }
};
}  // namespace

TEST(Names, WritersCheckChildrenThroughTheirOwnCheck) {
    FbxManager* m = FbxManager::Create();
    FbxNode* root = FbxNode::Create(m, "root node");
    FbxNode* kept = FbxNode::Create(m, "let me");
    kept->AddChild(FbxNode::Create(m, "not seen"));  // below a passed node
    root->AddChild(kept);
    root->AddChild(FbxNode::Create(m, "bad name"));
    LenientWriter writer(*m);
    FbxString report;
    EXPECT_FALSE(writer.CheckNodeNamesForWhitespace(root, report));
    EXPECT_STREQ(report.Buffer(), "\n    root node\n    bad name");
    m->Destroy();
}
