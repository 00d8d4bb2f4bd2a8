// Every icon and picture the program draws by a written name is in the
// built-in icon set. The sources of the toolkit and of the application are
// read as text: the parameters named after icons in their headers give the
// calls and the argument positions, the records with an icon field give the
// tables written out in the code, and each name literal found there is looked
// up in the embedded icon files. The tables built at start-up are checked
// through the program itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "cindrova2/registry/ui_nodes.h"
#include "kui/home_screen/home_screen.h"

extern const base::Embedded_File kui_icons_files[];
extern const size_t kui_icons_file_count;

namespace {

namespace fs = std::filesystem;

std::set<std::string> icon_set() {
    std::set<std::string> names;
    for (size_t i = 0; i < kui_icons_file_count; i++) {
        const std::string path = kui_icons_files[i].path;
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0 && path != "kui_placeholder.png")
            names.insert(path.substr(0, path.find('.')));
    }
    return names;
}

// The checkout, above this package's fixture folder (cindrova2/ui/tests/data).
fs::path source_root() { return fs::weakly_canonical(fs::path(CINDROVA_TEST_DATA) / ".." / ".." / ".." / ".."); }

// A source file with its comments blanked and its string literals kept.
std::string without_comments(const std::string& in) {
    std::string out = in;
    for (size_t i = 0; i < out.size(); i++) {
        if (out[i] == '"' || out[i] == '\'') {
            if (out[i] == '"' && i > 0 && out[i - 1] == 'R') {  // raw strings: R"x( ... )x"
                const size_t open = out.find('(', i);
                const std::string end = ")" + out.substr(i + 1, open - i - 1) + "\"";
                const size_t close = out.find(end, open);
                i = close == std::string::npos ? out.size() : close + end.size() - 1;
                continue;
            }
            const char q = out[i];
            for (i++; i < out.size() && out[i] != q; i++)
                if (out[i] == '\\') i++;
        } else if (out.compare(i, 2, "//") == 0) {
            for (; i < out.size() && out[i] != '\n'; i++) out[i] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            const size_t end = out.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (; i < stop; i++)
                if (out[i] != '\n') out[i] = ' ';
            i--;
        }
    }
    return out;
}

struct Source {
    std::string path;  // relative to the checkout
    std::string text;  // without comments
    int line_of(size_t offset) const { return 1 + int(std::count(text.begin(), text.begin() + offset, '\n')); }
};

std::vector<Source> production_sources(const fs::path& root) {
    std::vector<Source> out;
    for (const char* dir : {"kui", "cindrova2"}) {
        for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
            const fs::path p = e.path();
            if (!e.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
            const std::string rel = fs::relative(p, root).generic_string();
            if (rel.find("/tests/") != std::string::npos) continue;
            std::ifstream f(p, std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            out.push_back({rel, without_comments(ss.str())});
        }
    }
    return out;
}

// The end of the bracketed group opening at `open` (one past its closing
// bracket), skipping literals.
size_t group_end(const std::string& s, size_t open) {
    int depth = 0;
    for (size_t i = open; i < s.size(); i++) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            for (i++; i < s.size() && s[i] != c; i++)
                if (s[i] == '\\') i++;
        } else if (c == '(' || c == '[' || c == '{') {
            depth++;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) return i + 1;
        }
    }
    return s.size();
}

// The top-level comma-separated items between s[open] and its closing bracket.
std::vector<std::string> split_items(const std::string& s, size_t open) {
    const size_t end = group_end(s, open);
    std::vector<std::string> items;
    size_t start = open + 1;
    for (size_t i = open + 1; i + 1 < end; i++) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            for (i++; i < end && s[i] != c; i++)
                if (s[i] == '\\') i++;
        } else if (c == '(' || c == '[' || c == '{') {
            i = group_end(s, i) - 1;
        } else if (c == '<' && i > 0 && (std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_')) {
            // a template argument list: its commas are not the caller's
            int depth = 0;
            size_t j = i;
            for (; j + 1 < end; j++) {
                if (s[j] == '<')
                    depth++;
                else if (s[j] == '>' && --depth == 0)
                    break;
                else if (s[j] == ';' || s[j] == ')' || s[j] == '&' || s[j] == '|')
                    break;
            }
            if (depth == 0 && s[j] == '>') i = j;
        } else if (c == ',') {
            items.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    items.push_back(s.substr(start, end - 1 - start));
    return items;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The names an expression stands for: the expression itself when it is a
// literal, each branch of a choice between literals ("a" or x ? "b" : "c"),
// never a literal that is joined to something else or compared with.
std::vector<std::string> name_literals(const std::string& expr) {
    std::vector<std::string> out;
    static const std::regex lit(R"re("([^"\\]*)")re");
    for (auto it = std::sregex_iterator(expr.begin(), expr.end(), lit); it != std::sregex_iterator(); ++it) {
        const size_t a = size_t(it->position(0)), b = a + size_t(it->length(0));
        const std::string before = trim(expr.substr(0, a)), after = trim(expr.substr(b));
        const char pb = before.empty() ? '(' : before.back();
        const char na = after.empty() ? ')' : after.front();
        const bool branch_before = pb == '(' || pb == '?' || pb == ':' || pb == '{' || pb == '=';
        const bool branch_after = na == ')' || na == ':' || na == '}';
        if (pb == '=' && before.size() >= 2 && (before[before.size() - 2] == '=' || before[before.size() - 2] == '!'))
            continue;  // a comparison
        if (!branch_before || !branch_after) continue;
        const std::string name = (*it)[1];
        if (name.empty() || !std::regex_match(name, std::regex("[a-z][a-z0-9_]*"))) continue;
        out.push_back(name);
    }
    return out;
}

struct Use {
    std::string name;
    std::string where;
};

// The functions that take an icon name: the argument positions of the
// parameters called "icon..." or "picture..." in their declarations, and the
// drawing calls' own.
std::map<std::string, std::set<size_t>> icon_parameters(const std::vector<Source>& sources) {
    std::map<std::string, std::set<size_t>> out{
        {"draw_icon", {3}}, {"draw_icon_named", {2}}, {"draw_icon_state", {2}}, {"get_icon", {1}}};
    static const std::regex decl(R"re(\b([a-z_][a-z0-9_]*)\s*\()re");
    for (const Source& src : sources) {
        const std::string& t = src.text;
        for (auto it = std::sregex_iterator(t.begin(), t.end(), decl); it != std::sregex_iterator(); ++it) {
            const size_t open = size_t(it->position(0) + it->length(0) - 1);
            const std::vector<std::string> params = split_items(t, open);
            for (size_t i = 0; i < params.size(); i++) {
                static const std::regex icon_param(
                    R"re(^\s*(const\s+)?(std::string_view|std::string|const\s+char\s*\*|char\s+const\s*\*)\s*&?\s*((icon|picture)\w*)\s*(=.*)?$)re");
                if (std::regex_match(params[i], icon_param)) out[(*it)[1]].insert(i);
            }
        }
    }
    return out;
}

// The records with icon fields, with the fields' places among the fields.
std::map<std::string, std::set<size_t>> icon_records(const std::vector<Source>& sources) {
    std::map<std::string, std::set<size_t>> out;
    static const std::regex record(R"re(\bstruct\s+([A-Za-z_][A-Za-z0-9_]*)\s*\{)re");
    static const std::regex field(R"re(^(const\s+)?std::string_view\s+(.*)$)re");
    static const std::regex declarator(R"re(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*(\{\}|=.*)?\s*$)re");
    for (const Source& src : sources) {
        const std::string& t = src.text;
        for (auto it = std::sregex_iterator(t.begin(), t.end(), record); it != std::sregex_iterator(); ++it) {
            const size_t open = size_t(it->position(0) + it->length(0) - 1);
            const std::string body = t.substr(open + 1, group_end(t, open) - open - 2);
            if (body.find('(') != std::string::npos) continue;  // records with procedures are built by hand
            size_t index = 0;
            std::stringstream ss(body);
            std::string decl;
            std::set<size_t> icons;
            while (std::getline(ss, decl, ';')) {
                decl = trim(decl);
                if (decl.empty()) continue;
                std::smatch m;
                if (!std::regex_match(decl, m, field)) {
                    index++;
                    continue;
                }
                std::stringstream names(m[2].str());
                std::string name;
                while (std::getline(names, name, ',')) {
                    std::smatch d;
                    if (std::regex_match(name, d, declarator) && d[1].str().rfind("icon", 0) == 0) icons.insert(index);
                    index++;
                }
            }
            if (!icons.empty()) out[(*it)[1]] = icons;
        }
    }
    return out;
}

std::vector<Use> drawn_names(const std::vector<Source>& sources) {
    const auto functions = icon_parameters(sources);
    const auto records = icon_records(sources);
    std::vector<Use> uses;
    static const std::regex call(R"re(\b([a-z_][a-z0-9_]*)\s*\()re");
    static const std::regex table(
        R"re(\b([A-Z][A-Za-z0-9_]*)\b\s*(>\s*)?(const\s+)?[A-Za-z_][A-Za-z0-9_]*\s*(\[[^\]]*\])?\s*=?\s*\{)re");
    static const std::regex field(R"re(\.icon\s*=\s*)re");
    static const std::regex returns(R"re(\breturn\s+)re");
    for (const Source& src : sources) {
        const std::string& t = src.text;
        auto add = [&](const std::string& expr, size_t at) {
            for (const std::string& n : name_literals(expr))
                uses.push_back({n, src.path + ":" + std::to_string(src.line_of(at))});
        };
        // Calls.
        for (auto it = std::sregex_iterator(t.begin(), t.end(), call); it != std::sregex_iterator(); ++it) {
            auto f = functions.find((*it)[1]);
            if (f == functions.end()) continue;
            const size_t open = size_t(it->position(0) + it->length(0) - 1);
            const std::vector<std::string> args = split_items(t, open);
            for (size_t i : f->second)
                if (i < args.size()) add(args[i], size_t(it->position(0)));
        }
        // Records written out: one record or an array of them.
        for (auto it = std::sregex_iterator(t.begin(), t.end(), table); it != std::sregex_iterator(); ++it) {
            auto r = records.find((*it)[1]);
            if (r == records.end()) continue;
            const size_t open = size_t(it->position(0) + it->length(0) - 1);
            std::vector<std::string> items = split_items(t, open);
            std::vector<std::vector<std::string>> rows;
            const bool nested = !items.empty() && !trim(items[0]).empty() && trim(items[0])[0] == '{';
            if (nested) {
                for (const std::string& item : items) {
                    const std::string row = trim(item);
                    if (!row.empty() && row[0] == '{') rows.push_back(split_items(row, 0));
                }
            } else {
                rows.push_back(items);
            }
            for (const auto& row : rows)
                for (size_t f : r->second)
                    if (f < row.size() && trim(row[f]).rfind(".", 0) != 0) add(row[f], open);
        }
        // Fields set by name.
        for (auto it = std::sregex_iterator(t.begin(), t.end(), field); it != std::sregex_iterator(); ++it) {
            const size_t from = size_t(it->position(0) + it->length(0));
            size_t to = from;
            while (to < t.size() && t[to] != ';' && t[to] != ',' && t[to] != '}' && t[to] != '\n') {
                if (t[to] == '(')
                    to = group_end(t, to);
                else
                    to++;
            }
            add(t.substr(from, to - from), from);
        }
        // What the procedures that name an icon return.
        static const std::regex icon_fn(R"re(\b[a-z_]*(icon|logo)[a-z0-9_]*\s*\([^;{)]*\)\s*(const\s*)?\{)re");
        for (auto it = std::sregex_iterator(t.begin(), t.end(), icon_fn); it != std::sregex_iterator(); ++it) {
            const size_t open = size_t(it->position(0) + it->length(0) - 1);
            const std::string body = t.substr(open, group_end(t, open) - open);
            for (auto r = std::sregex_iterator(body.begin(), body.end(), returns); r != std::sregex_iterator(); ++r) {
                const size_t from = size_t(r->position(0) + r->length(0));
                add(body.substr(from, body.find(';', from) - from), open + from);
            }
        }
    }
    return uses;
}

TEST(IconNames, EveryNameTheSourcesDrawIsInTheIconSet) {
    const std::set<std::string> icons = icon_set();
    ASSERT_GT(icons.size(), 300u);
    const std::vector<Source> sources = production_sources(source_root());
    ASSERT_GT(sources.size(), 200u) << source_root();
    const std::vector<Use> uses = drawn_names(sources);
    // The scan sees the calls, the tables and the returned names it is meant
    // to see: a few known uses of each form.
    std::set<std::string> seen;
    for (const Use& u : uses) seen.insert(u.name);
    for (const char* known : {"checkbox_true", "checkbox_false", "scroll_down", "keyframe_solid", "keyframe_outline",
                              "exit_fullscreen", "enter_fullscreen", "default_zoom", "more", "close_comment_small"})
        EXPECT_TRUE(seen.count(known)) << "the scan misses " << known;
    for (const Use& u : uses) EXPECT_TRUE(icons.count(u.name)) << u.where << ": \"" << u.name << "\" is not an icon";
}

TEST(IconNames, TheNameScanReadsEachFormOfUse) {
    const std::vector<Source> sources = {
        {"a.h", without_comments("void pick(Context* ctx, std::string_view label, std::string_view icon_on = {});\n"
                                 "struct Row { std::string_view label; std::string_view icon; };\n")},
        {"a.cpp", without_comments("void f() {\n"
                                   "  pick(ctx, \"not_an_icon\", on ? \"first\" : \"second\");\n"
                                   "  pick(ctx, \"x\", std::string(base) + \"_small\");\n"
                                   "  kui::draw_icon(ctx, 0, r, mode == \"compared\" ? \"third\" : \"fourth\", 0);\n"
                                   "  // draw_icon_named(ctx, r, \"in_a_comment\", c);\n"
                                   "  const Row rows[] = {{\"Label\", \"fifth\"}, {\"Other\", \"\"}};\n"
                                   "  const kui::Row one{\"Label\", \"sixth\"};\n"
                                   "  row.icon = \"seventh\";\n"
                                   "  struct Pair { std::string_view id, icon_off, icon_on; };\n"
                                   "  const Pair pairs[] = {{\"##a\", \"ninth\", \"tenth\"}};\n"
                                   "}\n"
                                   "std::string_view state_icon(int s) { if (s) return \"eighth\"; return {}; }\n")},
    };
    std::vector<std::string> names;
    for (const Use& u : drawn_names(sources)) names.push_back(u.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"eighth", "fifth", "first", "fourth", "ninth", "second", "seventh",
                                               "sixth", "tenth", "third"}));
}

// The tables of the node kinds, the add-node menu and the home screen give
// icon base names; the interface draws them with their size suffixes.
TEST(IconNames, TheTablesNameIconsOfTheSet) {
    const std::set<std::string> icons = icon_set();
    for (const cindrova2::Node_Category_Text& c : cindrova2::node_category_texts())
        if (!c.icon.empty()) {
            EXPECT_TRUE(icons.count(std::string(c.icon))) << c.name << ": " << c.icon;
        }
    for (const cindrova2::UI_Node_Info_Text& k : cindrova2::ui_node_info_texts())
        for (const char* size : {"_small", "_large"})
            EXPECT_TRUE(icons.count(std::string(k.info.icon) + size)) << k.kind << ": " << k.info.icon << size;
    for (const kui_home_screen::Category& c : kui_home_screen::categories_table)
        if (!c.icon.empty()) {
            EXPECT_TRUE(icons.count(std::string(c.icon))) << c.label << ": " << c.icon;
        }
}

}  // namespace
