#include "base/text_include.h"

#include <algorithm>

namespace base {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool expand(std::string_view text, bool nested, const Include_Lookup& lookup, Include_Expansion* r, std::string* out) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        std::string_view stripped = line;
        while (!stripped.empty() && is_space(stripped.front())) stripped.remove_prefix(1);
        if (stripped.starts_with("#include")) {
            const size_t first = line.find('"'), last = line.rfind('"');
            if (first == std::string_view::npos || first == last) {
                r->error = "Malformed include";
                return false;
            }
            const std::string name(line.substr(first + 1, last - first - 1));
            if (std::find(r->names.begin(), r->names.end(), name) == r->names.end()) {
                r->names.push_back(name);
                std::string included;
                if (!lookup || !lookup(name, &included)) {
                    r->error = "Source " + name + " not found";
                    return false;
                }
                if (!expand(included, true, lookup, r, out)) return false;
            }
        } else if (!(nested && stripped.starts_with("#version"))) {
            // (an included "#version" line is dropped; its line break stays)
            *out += line;
        }
        *out += '\n';
    }
    return true;
}

}  // namespace

bool expand_includes(std::string_view text, const Include_Lookup& lookup, Include_Expansion* result) {
    result->text.clear();
    result->error.clear();
    std::string out;
    out.reserve(text.size() + 64);
    if (!expand(text, false, lookup, result, &out)) return false;
    result->text = std::move(out);
    return true;
}

}  // namespace base
