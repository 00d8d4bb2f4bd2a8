// Include expansion: nesting, each name once, the included "#version" line,
// and the failures.
#include "base/text_include.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(Text_Include, ExpandsNestedIncludesOnceAndDropsTheirVersionLines) {
    const std::map<std::string, std::string, std::less<>> files = {
        {"a", "#version 450\nint a;\n  #include \"b\"\n"},
        {"b", "int b;\n"},
        {"bad", "#include b\n"},
        {"missing", "#include \"nowhere\"\n"},
    };
    const base::Include_Lookup lookup = [&](std::string_view name, std::string* text) {
        auto it = files.find(name);
        if (it == files.end()) return false;
        *text = it->second;
        return true;
    };
    struct Case {
        const char* text;
        bool ok;
        const char* expanded;  // or the error
        std::vector<std::string> names;
    } cases[] = {
        {"#version 450\nx\n", true, "#version 450\nx\n", {}},
        // b comes through a, so its own include adds nothing; a's "#version" line is left empty.
        {"#version 450\n#include \"a\"\n#include \"b\"\ny", true, "#version 450\n\nint a;\nint b;\n\n\n\ny\n", {"a", "b"}},
        {"#include \"bad\"\n", false, "Malformed include", {"bad"}},
        {"#include \"missing\"\n", false, "Source nowhere not found", {"missing", "nowhere"}},
        {"#include \"\n", false, "Malformed include", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        base::Include_Expansion e;
        ASSERT_EQ(base::expand_includes(c.text, lookup, &e), c.ok);
        EXPECT_EQ(c.ok ? e.text : e.error, c.expanded);
        if (!c.ok) {
            EXPECT_TRUE(e.text.empty());
        }
        EXPECT_EQ(e.names, c.names);
    }
}

}  // namespace
