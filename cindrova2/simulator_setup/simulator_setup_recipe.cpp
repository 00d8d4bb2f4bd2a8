#include "cindrova2/simulator_setup/simulator_setup_recipe.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace cindrova2 {

using cindrova_simulator::Multigrid_Node;
using cindrova_simulator::Projection_Iteration_Type;

namespace {

// Length of the white-space character that starts (or, with at_end, ends)
// the text; 0 when there is none.
size_t space_at_start(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (s.size() >= 2 && c == 0xc2 && (static_cast<unsigned char>(s[1]) == 0x85 || static_cast<unsigned char>(s[1]) == 0xa0))
        return 2;
    if (s.size() >= 3) {
        unsigned char c1 = static_cast<unsigned char>(s[1]), c2 = static_cast<unsigned char>(s[2]);
        if (c == 0xe1 && c1 == 0x9a && c2 == 0x80) return 3;                                   // U+1680
        if (c == 0xe2 && c1 == 0x80 && (c2 <= 0x8a || c2 == 0xa8 || c2 == 0xa9 || c2 == 0xaf)) return 3;  // U+2000..200A, 2028, 2029, 202F
        if (c == 0xe2 && c1 == 0x81 && c2 == 0x9f) return 3;                                   // U+205F
        if (c == 0xe3 && c1 == 0x80 && c2 == 0x80) return 3;                                   // U+3000
    }
    return 0;
}

size_t space_at_end(std::string_view s) {
    for (size_t n = 1; n <= 3 && n <= s.size(); n++) {
        size_t len = space_at_start(s.substr(s.size() - n));
        if (len == n) return n;
    }
    return 0;
}

// Pieces of the text between separators, trimmed, empty ones dropped.
std::vector<std::string_view> split_trimmed(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = trim_unicode_space(text.substr(start, end - start));
        if (!piece.empty()) out.push_back(piece);
        start = end + 1;
    }
    return out;
}

// The word in double quotes, with quotes, backslashes and control bytes escaped.
std::string quoted(std::string_view word) {
    std::string out = "\"";
    for (char ch : word) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

void print_word_error(const char* ordinal, std::string_view word) {
    std::printf("Could not parse the %s word: %s - skipping\n", ordinal, quoted(word).c_str());
    std::fflush(stdout);
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    while (size_t n = space_at_start(text)) text.remove_prefix(n);
    while (size_t n = space_at_end(text)) text.remove_suffix(n);
    return text;
}

bool parse_recipe_integer(std::string_view word, int64_t* value) {
    std::string_view s = word;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() >= 2 && s[0] == '0') {
        switch (s[1]) {
        case 'b': base = 2; break;
        case 'o': base = 8; break;
        case 'd': base = 10; break;
        case 'z': base = 12; break;
        case 'x': base = 16; break;
        default: base = 0; break;
        }
        if (base != 0)
            s.remove_prefix(2);
        else
            base = 10;
    }
    bool any_digit = false;
    uint64_t magnitude = 0;
    for (char c : s) {
        if (c == '_') continue;
        int d = digit_value(c);
        if (d >= base) return false;
        if (magnitude > (UINT64_MAX - uint64_t(d)) / uint64_t(base)) return false;
        magnitude = magnitude * uint64_t(base) + uint64_t(d);
        any_digit = true;
    }
    if (!any_digit) return false;
    if (negative) {
        if (magnitude > uint64_t(INT64_MAX) + 1) return false;
        *value = magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
    } else {
        if (magnitude > uint64_t(INT64_MAX)) return false;
        *value = int64_t(magnitude);
    }
    return true;
}

bool parse_recipe_float(std::string_view word, double* value) {
    std::string_view s = word;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s[0] == '+' || s[0] == '-') return false;
    double v = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error != std::errc() || end != s.data() + s.size()) return false;
    *value = negative ? -v : v;
    return true;
}

Projection_Recipe parse_projection_iterations(std::string_view text, std::pmr::memory_resource* allocator) {
    const std::vector<std::string_view> lines = split_trimmed(text, '\n');
    std::vector<std::vector<Multigrid_Node>> blocks;
    auto is_header = [](std::string_view line) { return line == "Projection:"; };

    size_t i = 0;
    while (i < lines.size()) {
        if (!is_header(lines[i])) break;
        i++;
        std::vector<Multigrid_Node> block;
        for (; i < lines.size() && !is_header(lines[i]); i++) {
            const std::vector<std::string_view> words = split_trimmed(lines[i], ' ');
            if (words.size() != 4) {
                std::string list = "[";
                for (size_t w = 0; w < words.size(); w++) list += (w ? ", " : "") + quoted(words[w]);
                list += "]";
                std::printf("Expected 4 words for line %s - skipping\n", list.c_str());
                std::fflush(stdout);
                return {};
            }
            int64_t level = 0, iterations = 0;
            double weight = 0;
            const bool level_ok = parse_recipe_integer(words[0], &level);
            const bool corner = words[1] == "Corner", vertex = words[1] == "Vertex";
            const bool iterations_ok = parse_recipe_integer(words[2], &iterations);
            const bool weight_ok = parse_recipe_float(words[3], &weight);
            if (!level_ok) return print_word_error("1st", words[0]), Projection_Recipe{};
            if (!corner && !vertex) return print_word_error("2nd", words[1]), Projection_Recipe{};
            if (!iterations_ok) return print_word_error("3rd", words[2]), Projection_Recipe{};
            if (!weight_ok) return print_word_error("4th", words[3]), Projection_Recipe{};
            if (iterations == 0) continue;
            block.push_back({level, corner ? Projection_Iteration_Type::Corner : Projection_Iteration_Type::Vertex,
                             iterations, weight});
        }
        for (size_t k = 1; k < block.size(); k++) {
            // Computed without overflow: levels may be any 64-bit value.
            const int64_t a = block[k - 1].level, b = block[k].level;
            const uint64_t difference = a > b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
            if (difference >= 2) {
                std::printf("Difference in levels bigger than 1 - skipping\n");
                std::fflush(stdout);
                return {};
            }
        }
        if (!block.empty()) blocks.push_back(std::move(block));
    }
    if (blocks.empty()) return {};

    std::pmr::polymorphic_allocator<std::span<Multigrid_Node>> list_allocator(allocator);
    std::span<Multigrid_Node>* list = list_allocator.allocate(blocks.size());
    std::pmr::polymorphic_allocator<Multigrid_Node> node_allocator(allocator);
    for (size_t b = 0; b < blocks.size(); b++) {
        Multigrid_Node* steps = node_allocator.allocate(blocks[b].size());
        std::copy(blocks[b].begin(), blocks[b].end(), steps);
        new (&list[b]) std::span<Multigrid_Node>(steps, blocks[b].size());
    }
    return {list, blocks.size()};
}

void free_projection_recipe(Projection_Recipe recipe, std::pmr::memory_resource* allocator) {
    if (recipe.empty()) return;
    std::pmr::polymorphic_allocator<Multigrid_Node> node_allocator(allocator);
    for (std::span<Multigrid_Node> block : recipe) node_allocator.deallocate(block.data(), block.size());
    std::pmr::polymorphic_allocator<std::span<Multigrid_Node>> list_allocator(allocator);
    list_allocator.deallocate(recipe.data(), recipe.size());
}

}  // namespace cindrova2
