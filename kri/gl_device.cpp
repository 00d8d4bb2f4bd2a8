// What the GL back-end reads from the driver's strings: vendor, GPU model,
// driver version; which debugger it runs under and which shader extensions
// really work; and its options.
#include <algorithm>
#include <cstdlib>

#include "base/log.h"
#include "kri/backend_gl_internal.h"

namespace kri {

namespace {

bool is_letter(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || c >= 0xF8;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A whole unsigned number in base 10 with "+" and "_" allowed, read up to
// the first other byte. `complete` says whether the whole text was a number.
uint64_t read_decimal(std::string_view text, bool& complete) {
    size_t i = 0;
    if (i < text.size() && text[i] == '+') ++i;
    uint64_t value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '_') continue;
        if (!is_digit(text[i])) break;
        value = value * 10 + (uint64_t)(text[i] - '0');
        any = true;
    }
    complete = any && i == text.size();
    return value;
}

}  // namespace

const char* debugger_name(GL_Debugger debugger) {
    switch (debugger) {
    case GL_Debugger::APITRACE: return "APITRACE";
    case GL_Debugger::RENDERDOC: return "RENDERDOC";
    case GL_Debugger::NSIGHT: return "NSIGHT";
    default: return "NONE";
    }
}

bool contains_word(std::string_view text, std::string_view word) {
    const size_t at = text.find(word);
    if (at == std::string_view::npos) return false;
    if (at > 0 && is_letter((unsigned char)text[at - 1])) return false;
    const size_t after = at + word.size();
    if (after < text.size() && is_letter((unsigned char)text[after])) return false;
    return true;
}

Device_Vendor detect_vendor(std::string_view vendor_text) {
    static const std::pair<const char*, Device_Vendor> table[] = {{"NVIDIA", Device_Vendor::NVIDIA},
                                                                  {"nouveau", Device_Vendor::NVIDIA},
                                                                  {"Intel", Device_Vendor::INTEL},
                                                                  {"AMD", Device_Vendor::AMD},
                                                                  {"ATI", Device_Vendor::AMD}};
    for (const auto& [name, vendor] : table)
        if (contains_word(vendor_text, name)) return vendor;
    return Device_Vendor::UNKNOWN;
}

bool software_renderer(std::string_view renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (contains_word(renderer, name)) return true;
    return false;
}

std::string parse_model(Device_Vendor vendor, std::string_view input) {
    static const std::string_view tokens[] = {"NVIDIA",   "AMD", "Intel",  "ATI",  "Series", "Mesa",
                                              "Graphics", "GPU", "Laptop", "with", "Design", "/"};
    std::string out;
    size_t i = 0;
    bool skip_tokens = false;
    while (i < input.size()) {
        if (!skip_tokens) {
            bool stripped = false;
            for (std::string_view token : tokens) {
                if (input.substr(i, token.size()) != token) continue;
                if (token == "Graphics" && vendor == Device_Vendor::INTEL) continue;
                if (token == "/") {
                    const size_t space = input.find(' ', i);
                    i = space == std::string_view::npos ? input.size() : space;
                } else {
                    i += token.size();
                }
                stripped = true;
                break;
            }
            if (stripped) continue;
            if (input[i] == '(') {
                const size_t close = input.find(')', i + 1);
                if (close != std::string_view::npos) {
                    i = close + 1;
                    if (i >= input.size()) break;
                    skip_tokens = true;
                    continue;
                }
            }
        }
        skip_tokens = false;
        const char c = input[i];
        if (c == ' ') {
            if (!out.empty() && out.back() != ' ') out += c;
        } else {
            out += c;
        }
        ++i;
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (vendor == Device_Vendor::NVIDIA && out.find("Super") != std::string::npos) replace_all(out, "Super", "SUPER");
    if (vendor == Device_Vendor::AMD) {
        const size_t rx = out.find("RX");
        // An "RX" that ends the model has nothing to separate.
        if (rx != std::string::npos && rx + 2 < out.size() && out[rx + 2] != ' ') replace_all(out, "RX", "RX ");
    }
    return out;
}

Driver parse_driver(std::string_view version) {
    Driver driver;
    const size_t space = version.find(' ');
    if (space == std::string_view::npos) return driver;
    std::string_view rest = version.substr(space + 1);
    auto skip_to_digit = [](std::string_view t) {
        size_t i = 0;
        while (i < t.size() && !is_digit(t[i])) ++i;
        return t.substr(i);
    };
    rest = skip_to_digit(rest);
    if (rest.empty()) return driver;
    const size_t next_space = rest.find(' ');
    if (next_space != std::string_view::npos && next_space > 0 && is_digit(rest[next_space - 1])) {
        rest = skip_to_digit(rest.substr(next_space + 1));
        if (rest.empty() || !is_digit(rest[0])) return driver;
    }
    size_t start = 0;
    while (driver.length < 4) {
        const size_t dot = rest.find('.', start);
        const std::string_view part =
            rest.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        bool complete = false;
        driver.digits[driver.length++] = (uint32_t)read_decimal(part, complete);
        if (!complete || dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return driver;
}

int glsl_version_of(std::string_view text) {
    size_t i = 0;
    int major = 0, minor = 0, digits = 0;
    while (i < text.size() && is_digit(text[i])) major = major * 10 + (text[i++] - '0'), ++digits;
    if (!digits || digits > 2 || i >= text.size() || text[i] != '.') return 0;
    ++i;
    digits = 0;
    while (i < text.size() && is_digit(text[i]) && digits < 2) minor = minor * 10 + (text[i++] - '0'), ++digits;
    if (digits == 1) minor *= 10;
    if (!digits) return 0;
    return std::min(major * 100 + minor, 460);
}

uint64_t option_int(const std::map<std::string, std::string>& options, std::string_view name, uint64_t fallback) {
    const auto found = options.find(std::string(name));
    if (found == options.end()) return fallback;
    std::string_view text = found->second;
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    int base = 10;
    if (text.size() >= 2 && text[0] == '0') {
        switch (text[1]) {
        case 'b': base = 2; break;
        case 'o': base = 8; break;
        case 'd': base = 10; break;
        case 'z': base = 12; break;
        case 'x': base = 16; break;
        default: break;
        }
        if (base != 10 || text[1] == 'd') text.remove_prefix(2);
    }
    uint64_t value = 0;
    bool any = false;
    for (char c : text) {
        if (c == '_') continue;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= base) return fallback;
        value = value * (uint64_t)base + (uint64_t)digit;
        any = true;
    }
    return any ? value : fallback;
}

const char* const capability_extensions[CAP_COUNT] = {"GL_KHR_shader_subgroup_basic",
                                                      "GL_KHR_shader_subgroup_vote",
                                                      "GL_KHR_shader_subgroup_arithmetic",
                                                      "GL_KHR_shader_subgroup_ballot",
                                                      "GL_KHR_shader_subgroup_shuffle",
                                                      "GL_NV_shader_thread_group",
                                                      "GL_NV_shader_thread_shuffle",
                                                      "GL_NV_gpu_shader5",
                                                      "GL_AMD_shader_ballot",
                                                      "GL_AMD_gpu_shader_half_float",
                                                      "GL_EXT_shader_16bit_storage",
                                                      "GL_ARB_shader_ballot",
                                                      "GL_ARB_shader_group_vote"};

GL_Debugger detect_debugger(const Extension_Set& extensions, bool nsight_environment) {
    if (nsight_environment) return GL_Debugger::NSIGHT;
    if (extensions.count("GL_EXT_debug_tool")) return GL_Debugger::RENDERDOC;
    static const char* const apitrace[] = {"GL_GREMEDY_string_marker",
                                           "GL_GREMEDY_frame_terminator",
                                           "GL_ARB_debug_output",
                                           "GL_AMD_debug_output",
                                           "GL_KHR_debug",
                                           "GL_EXT_debug_marker",
                                           "GL_EXT_debug_label",
                                           "GL_VMWX_map_buffer_debug"};
    for (const char* name : apitrace)
        if (!extensions.count(name)) return GL_Debugger::NONE;
    return GL_Debugger::APITRACE;
}

void probe_capabilities(bool flags[CAP_COUNT], GL_Debugger debugger, Device_Vendor vendor, std::string_view model,
                        const Extension_Set& extensions, bool (*compiles)(void* user, const char* extension),
                        void* user) {
    for (int i = 0; i < CAP_COUNT; ++i) flags[i] = false;
    auto probe = [&](int cap) {
        flags[cap] = extensions.count(capability_extensions[cap]) && compiles(user, capability_extensions[cap]);
    };
    if (debugger == GL_Debugger::RENDERDOC && vendor == Device_Vendor::NVIDIA) {
        const bool khr = model.find("RTX") != std::string_view::npos || model.find("1080") != std::string_view::npos;
        for (int cap = CAP_KHR_SUBGROUP_BASIC; cap <= CAP_KHR_SUBGROUP_SHUFFLE; ++cap) flags[cap] = khr;
        flags[CAP_NV_SHADER_THREAD_GROUP] = flags[CAP_NV_SHADER_THREAD_SHUFFLE] = flags[CAP_NV_GPU_SHADER5] = true;
        flags[CAP_ARB_SHADER_BALLOT] = flags[CAP_ARB_SHADER_GROUP_VOTE] = true;
    } else if (debugger == GL_Debugger::RENDERDOC && vendor == Device_Vendor::AMD) {
        const bool khr = model.find("RX") != std::string_view::npos;
        for (int cap = CAP_KHR_SUBGROUP_BASIC; cap <= CAP_KHR_SUBGROUP_SHUFFLE; ++cap) flags[cap] = khr;
        flags[CAP_ARB_SHADER_BALLOT] = flags[CAP_ARB_SHADER_GROUP_VOTE] = true;
    } else {
        if (extensions.count("GL_KHR_shader_subgroup"))
            for (int cap = CAP_KHR_SUBGROUP_BASIC; cap <= CAP_KHR_SUBGROUP_SHUFFLE; ++cap)
                flags[cap] = compiles(user, capability_extensions[cap]);
        for (int cap : {CAP_NV_GPU_SHADER5, CAP_NV_SHADER_THREAD_GROUP, CAP_NV_SHADER_THREAD_SHUFFLE,
                        CAP_ARB_SHADER_BALLOT, CAP_ARB_SHADER_GROUP_VOTE})
            probe(cap);
    }
    for (int cap : {CAP_AMD_SHADER_BALLOT, CAP_AMD_HALF_FLOAT, CAP_EXT_16BIT_STORAGE}) probe(cap);
}

void (*find_frame_terminator(const Extension_Set& extensions, void* (*lookup)(const char* name)))() {
    if (!extensions.count("GL_GREMEDY_frame_terminator")) return nullptr;
    void* procedure = lookup("glFrameTerminatorGREMEDY");
    if (!procedure) {
        log_error("Could not find OpenGL procedure: '%s'", "glFrameTerminatorGREMEDY");
        return nullptr;
    }
    log_info("Using GL_GREMEDY_frame_terminator");
    return reinterpret_cast<void (*)()>(procedure);
}

std::vector<std::pair<std::string, std::string>> feature_defines(const bool f[CAP_COUNT]) {
    struct Choice {
        int cap;
        const char* value;
    };
    struct Row {
        const char* name;
        std::vector<Choice> choices;
    };
    const Row rows[] = {
        {"GLSL_SUBGROUP_BASIC",
         {{CAP_KHR_SUBGROUP_BASIC, "KHR"},
          {CAP_NV_SHADER_THREAD_GROUP, "NV"},
          {CAP_AMD_SHADER_BALLOT, "AMD"},
          {CAP_ARB_SHADER_BALLOT, "ARB"}}},
        {"GLSL_SUBGROUP_VOTE",
         {{CAP_KHR_SUBGROUP_VOTE, "KHR"}, {CAP_NV_GPU_SHADER5, "NV"}, {CAP_ARB_SHADER_GROUP_VOTE, "ARB"}}},
        {"GLSL_SUBGROUP_ARITHMETIC",
         {{CAP_KHR_SUBGROUP_ARITHMETIC, "KHR"},
          {CAP_NV_SHADER_THREAD_SHUFFLE, "NV"},
          {CAP_AMD_SHADER_BALLOT, "AMD"},
          {CAP_ARB_SHADER_BALLOT, "ARB"}}},
        {"GLSL_SUBGROUP_BALLOT",
         {{CAP_KHR_SUBGROUP_BALLOT, "KHR"},
          {CAP_NV_SHADER_THREAD_GROUP, "NV"},
          {CAP_AMD_SHADER_BALLOT, "AMD"},
          {CAP_ARB_SHADER_BALLOT, "ARB"}}},
        {"GLSL_SUBGROUP_SHUFFLE", {{CAP_KHR_SUBGROUP_SHUFFLE, "KHR"}, {CAP_ARB_SHADER_BALLOT, "ARB"}}},
        {"GLSL_F16", {{CAP_NV_GPU_SHADER5, "NV"}, {CAP_AMD_HALF_FLOAT, "AMD"}, {CAP_EXT_16BIT_STORAGE, "EXT"}}},
    };
    std::vector<std::pair<std::string, std::string>> defines;
    for (const Row& row : rows)
        for (const Choice& choice : row.choices)
            if (f[choice.cap]) {
                defines.emplace_back(row.name, choice.value);
                break;
            }
    return defines;
}

}  // namespace kri
