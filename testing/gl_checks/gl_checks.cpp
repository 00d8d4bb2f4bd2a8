#include "testing/gl_checks/gl_checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <unordered_map>

#include "base/gl/gl.h"

namespace gl_checks {

// ---- Reading shader sources ------------------------------------------------

namespace {

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The offsets of `word` standing as a whole identifier in `text`.
std::vector<size_t> token_positions(std::string_view text, std::string_view word) {
    std::vector<size_t> at;
    if (word.empty()) return at;
    for (size_t p = text.find(word); p != std::string_view::npos; p = text.find(word, p + 1)) {
        const bool starts = p == 0 || !ident_char(text[p - 1]);
        const bool ends = p + word.size() >= text.size() || !ident_char(text[p + word.size()]);
        if (starts && ends) at.push_back(p);
    }
    return at;
}

size_t skip_space_back(std::string_view text, size_t p) {
    while (p > 0 && std::isspace(static_cast<unsigned char>(text[p - 1]))) p--;
    return p;
}

size_t skip_space(std::string_view text, size_t p) {
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) p++;
    return p;
}

// The identifier that ends at `end` (exclusive), or "".
std::string_view ident_before(std::string_view text, size_t end) {
    size_t start = end;
    while (start > 0 && ident_char(text[start - 1])) start--;
    return text.substr(start, end - start);
}

// The declaration text that leads to `p`: back to the previous ';', '{' or '}'.
std::string_view declaration_before(std::string_view text, size_t p) {
    size_t start = p;
    while (start > 0 && text[start - 1] != ';' && text[start - 1] != '}' && text[start - 1] != '{') start--;
    return text.substr(start, p - start);
}

bool has_token(std::string_view text, std::string_view word) { return !token_positions(text, word).empty(); }

// Past `[...]` and `.member` chains that follow an identifier.
size_t skip_selectors(std::string_view text, size_t p) {
    while (true) {
        p = skip_space(text, p);
        if (p < text.size() && text[p] == '[') {
            int depth = 0;
            for (; p < text.size(); p++) {
                if (text[p] == '[') depth++;
                if (text[p] == ']' && --depth == 0) break;
            }
            p++;
        } else if (p < text.size() && text[p] == '.' && p + 1 < text.size() && !std::isdigit(static_cast<unsigned char>(text[p + 1]))) {
            p++;
            while (p < text.size() && ident_char(text[p])) p++;
        } else {
            return p;
        }
    }
}

bool assignment_at(std::string_view text, size_t p) {
    if (p >= text.size()) return false;
    const std::string_view rest = text.substr(p, 3);
    if (rest.starts_with("++") || rest.starts_with("--")) return true;
    if (rest.starts_with("=")) return !rest.starts_with("==");
    static const char* const compound[] = {"+=", "-=", "*=", "/=", "%=", "|=", "&=", "^=", "<<=", ">>="};
    for (const char* op : compound)
        if (rest.starts_with(op)) return true;
    return false;
}

}  // namespace

Source_Access image_access_in_source(std::string_view source, std::string_view image) {
    Source_Access access;
    bool may_read = true, may_write = true;
    for (size_t p : token_positions(source, image)) {
        const size_t before = skip_space_back(source, p);
        const char c = before > 0 ? source[before - 1] : '\0';
        if (c == '(') {
            const std::string_view call = ident_before(source, skip_space_back(source, before - 1));
            if (call == "imageLoad") {
                access.reads = true;
            } else if (call == "imageStore") {
                access.writes = true;
            } else if (call.starts_with("imageAtomic")) {
                access.reads = access.writes = true;
            } else if (call == "imageSize" || call == "imageSamples") {
            } else if (!call.empty()) {
                access.reads = access.writes = true;   // handed to a function of the program
            }
        } else if (c == ',') {
            access.reads = access.writes = true;   // a later argument of a function of the program
        } else if (ident_char(c)) {
            const std::string_view declaration = declaration_before(source, p);
            if (has_token(declaration, "uniform")) {
                if (has_token(declaration, "writeonly")) may_read = false;
                if (has_token(declaration, "readonly")) may_write = false;
            }
        }
    }
    access.reads = access.reads && may_read;
    access.writes = access.writes && may_write;
    return access;
}

Source_Access block_access_in_source(std::string_view source, std::string_view block) {
    Source_Access access{true, true};
    for (size_t p : token_positions(source, block)) {
        const size_t before = skip_space_back(source, p);
        if (ident_before(source, before) != "buffer") continue;
        const std::string_view declaration = declaration_before(source, p);
        if (has_token(declaration, "readonly")) access.writes = false;
        if (has_token(declaration, "writeonly")) access.reads = false;
        const size_t open = source.find('{', p);
        if (open == std::string_view::npos || !access.writes) return access;
        size_t close = open;
        for (int depth = 0; close < source.size(); close++) {
            if (source[close] == '{') depth++;
            if (source[close] == '}' && --depth == 0) break;
        }
        // The members: the last name of each declaration in the block.
        std::vector<std::string_view> members;
        const std::string_view body = source.substr(open + 1, close - open - 1);
        size_t from = 0;
        for (size_t semi; (semi = body.find(';', from)) != std::string_view::npos; from = semi + 1) {
            std::string_view decl = body.substr(from, semi - from);
            const size_t bracket = decl.find('[');
            if (bracket != std::string_view::npos) decl = decl.substr(0, bracket);
            const std::string_view name = ident_before(decl, skip_space_back(decl, decl.size()));
            if (!name.empty()) members.push_back(name);
        }
        // Written when a member is assigned to or handed to an atomic.
        bool written = false;
        for (std::string_view member : members) {
            for (size_t q : token_positions(source, member)) {
                if (q > open && q < close) continue;
                size_t b = skip_space_back(source, q);
                if (b > 0 && source[b - 1] == '.') b = skip_space_back(source, b - 1 - ident_before(source, b - 1).size());
                if (b > 0 && source[b - 1] == '(') {
                    const std::string_view call = ident_before(source, skip_space_back(source, b - 1));
                    if (call.starts_with("atomic")) written = true;
                }
                if (b > 1 && (source.substr(b - 2, 2) == "++" || source.substr(b - 2, 2) == "--")) written = true;
                if (assignment_at(source, skip_selectors(source, q + member.size()))) written = true;
                if (written) break;
            }
            if (written) break;
        }
        access.writes = written;
        return access;
    }
    return access;
}

// ---- The order check's rewrite ---------------------------------------------

namespace {

std::string replace_token(std::string_view text, std::string_view word, std::string_view with) {
    std::string out;
    size_t from = 0;
    for (size_t p : token_positions(text, word)) {
        out.append(text.substr(from, p - from));
        out.append(with);
        from = p + word.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

std::string rewrite_compute_source(std::string_view source, bool permute) {
    std::vector<std::pair<std::string_view, std::string_view>> names = {
        {"gl_WorkGroupID", "CINDROVA_ORDER_GROUP_ID"},
        {"gl_GlobalInvocationID", "CINDROVA_ORDER_GLOBAL_ID"},
        {"gl_NumWorkGroups", "cindrova_order_groups"},
    };
    if (permute) {
        names.push_back({"gl_LocalInvocationID", "CINDROVA_ORDER_LOCAL_ID"});
        names.push_back({"gl_LocalInvocationIndex", "CINDROVA_ORDER_LOCAL_INDEX"});
    }
    bool uses = false;
    for (const auto& n : names) uses = uses || has_token(source, n.first);
    const size_t version = source.starts_with("#version") ? 0 : source.find("\n#version");
    const size_t end = version == std::string_view::npos ? std::string_view::npos : source.find('\n', version + 1);
    if (!uses || end == std::string_view::npos) return std::string(source);

    std::string body(source.substr(end + 1));
    for (const auto& n : names) body = replace_token(body, n.first, n.second);
    std::string out(source.substr(0, end + 1));
    out +=
        "uniform uvec3 cindrova_order_offset;\n"
        "uniform uvec3 cindrova_order_groups;\n"
        "uniform uvec3 cindrova_order_size;\n"
        "#define CINDROVA_ORDER_GROUP_ID (gl_WorkGroupID + cindrova_order_offset)\n";
    if (permute) {
        out +=
            "uniform uvec2 cindrova_order_permutation;\n"
            "#define CINDROVA_ORDER_LOCAL_INDEX ((gl_LocalInvocationIndex * cindrova_order_permutation.x + "
            "cindrova_order_permutation.y) % (cindrova_order_size.x * cindrova_order_size.y * cindrova_order_size.z))\n"
            "#define CINDROVA_ORDER_LOCAL_ID uvec3(CINDROVA_ORDER_LOCAL_INDEX % cindrova_order_size.x, "
            "(CINDROVA_ORDER_LOCAL_INDEX / cindrova_order_size.x) % cindrova_order_size.y, "
            "CINDROVA_ORDER_LOCAL_INDEX / (cindrova_order_size.x * cindrova_order_size.y))\n"
            "#define CINDROVA_ORDER_GLOBAL_ID (CINDROVA_ORDER_GROUP_ID * cindrova_order_size + CINDROVA_ORDER_LOCAL_ID)\n";
    } else {
        out += "#define CINDROVA_ORDER_GLOBAL_ID (gl_GlobalInvocationID + cindrova_order_offset * cindrova_order_size)\n";
    }
    const long line = 2 + long(std::count(source.begin(), source.begin() + long(end), '\n'));
    out += "#line " + std::to_string(line) + "\n";
    out += body;
    return out;
}

// ---- The state the checks keep -------------------------------------------

namespace {

enum Kind : int {
    Image_Load, Texel_Fetch, Storage_Block, Uniform_Block, Indirect_Command, Vertex_Fetch, Element_Fetch,
    Framebuffer, Texture_Update, Buffer_Update, Atomic_Counter, Pixel_Buffer, KIND_COUNT
};

struct Kind_Row {
    GLbitfield bit;
    const char* bit_name;
    const char* how;
};
const Kind_Row kinds[KIND_COUNT] = {
    {GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, "GL_SHADER_IMAGE_ACCESS_BARRIER_BIT", "image load"},
    {GL_TEXTURE_FETCH_BARRIER_BIT, "GL_TEXTURE_FETCH_BARRIER_BIT", "texel fetch"},
    {GL_SHADER_STORAGE_BARRIER_BIT, "GL_SHADER_STORAGE_BARRIER_BIT", "storage block"},
    {GL_UNIFORM_BARRIER_BIT, "GL_UNIFORM_BARRIER_BIT", "uniform block"},
    {GL_COMMAND_BARRIER_BIT, "GL_COMMAND_BARRIER_BIT", "indirect command"},
    {GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, "GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT", "vertex fetch"},
    {GL_ELEMENT_ARRAY_BARRIER_BIT, "GL_ELEMENT_ARRAY_BARRIER_BIT", "element fetch"},
    {GL_FRAMEBUFFER_BARRIER_BIT, "GL_FRAMEBUFFER_BARRIER_BIT", "framebuffer access"},
    {GL_TEXTURE_UPDATE_BARRIER_BIT, "GL_TEXTURE_UPDATE_BARRIER_BIT", "texture update"},
    {GL_BUFFER_UPDATE_BARRIER_BIT, "GL_BUFFER_UPDATE_BARRIER_BIT", "buffer update"},
    {GL_ATOMIC_COUNTER_BARRIER_BIT, "GL_ATOMIC_COUNTER_BARRIER_BIT", "atomic counter"},
    {GL_PIXEL_BUFFER_BARRIER_BIT, "GL_PIXEL_BUFFER_BARRIER_BIT", "pixel transfer"},
};

// A shader write not yet known to be covered.
struct Write {
    uint64_t epoch = 0;
    std::string by;
};
struct Buffer_Write {
    int64_t offset = 0, end = 0;
    Write write;
};

struct Image_Unit {
    GLuint texture = 0;
    GLint level = 0;
    GLenum access = GL_READ_WRITE;
};
struct Buffer_Binding {
    GLuint buffer = 0;
    int64_t offset = 0, size = 0;   // size 0: the whole buffer
};

struct Opaque_Uniform {
    std::string name;
    std::vector<GLint> locations;   // one per array element
    bool image = false;
    bool known = false;   // the source was seen
    Source_Access access;
};
struct Block {
    std::string name;
    GLuint index = 0;
    bool known = false;
    Source_Access access{true, true};
};
struct Program_Info {
    bool linked = false;
    bool compute = false;
    GLint local[3] = {1, 1, 1};
    std::vector<Opaque_Uniform> opaque;
    std::vector<Block> storage, uniform_blocks;
    std::vector<GLuint> atomic_bindings;
    GLint order_offset = -1, order_groups = -1, order_size = -1, order_permutation = -1;
};

struct Framebuffer_Attachment {
    GLuint texture = 0;
    GLint level = 0;
};

bool is_image_type(GLenum type) { return type >= GL_IMAGE_1D && type <= GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY; }

bool is_sampler_type(GLenum type) {
    return (type >= GL_SAMPLER_1D && type <= GL_SAMPLER_2D_RECT_SHADOW) ||
           (type >= GL_SAMPLER_1D_ARRAY && type <= GL_UNSIGNED_INT_SAMPLER_BUFFER) ||
           (type >= GL_SAMPLER_CUBE_MAP_ARRAY && type <= GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY) ||
           (type >= GL_SAMPLER_2D_MULTISAMPLE && type <= GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY);
}

constexpr int GUARANTEED_IMAGE_UNITS = 8;       // GL_MAX_COMPUTE_IMAGE_UNIFORMS in GL 4.5
constexpr int GUARANTEED_STORAGE_BLOCKS = 8;    // GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS in GL 4.5

}  // namespace

// The entry points the checks replace, with the driver's behind them.
#define GL_CHECKS_ENTRY_POINTS(X)                                                                                     \
    X(glCreateShader) X(glShaderSource) X(glAttachShader) X(glLinkProgram) X(glDeleteProgram) X(glUseProgram)       \
    X(glBindImageTexture) X(glBindTextureUnit) X(glActiveTexture) X(glBindTexture) X(glBindTextures)               \
    X(glBindBufferBase) X(glBindBufferRange) X(glBindBuffer) X(glBindFramebuffer) X(glNamedFramebufferTexture)      \
    X(glNamedFramebufferTextureLayer) X(glFramebufferTexture) X(glFramebufferTexture2D) X(glFramebufferTextureLayer) \
    X(glBindVertexArray) X(glVertexArrayVertexBuffer) X(glVertexArrayElementBuffer) X(glTextureView)              \
    X(glDeleteTextures) X(glDeleteBuffers) X(glDeleteFramebuffers) X(glMemoryBarrier) X(glMemoryBarrierByRegion)     \
    X(glDispatchCompute) X(glDispatchComputeIndirect) X(glDrawArrays) X(glDrawArraysInstanced) X(glDrawElements)     \
    X(glDrawElementsInstanced) X(glDrawArraysIndirect) X(glDrawElementsIndirect) X(glDrawElementsBaseVertex)         \
    X(glDrawRangeElements) X(glDrawArraysInstancedBaseInstance) X(glDrawElementsInstancedBaseVertex)                 \
    X(glMultiDrawArraysIndirect) X(glMultiDrawElementsIndirect) X(glCopyImageSubData) X(glCopyNamedBufferSubData)   \
    X(glCopyBufferSubData) X(glBlitFramebuffer) X(glBlitNamedFramebuffer) X(glClearTexImage) X(glClearTexSubImage)   \
    X(glClearNamedBufferData) X(glClearNamedBufferSubData) X(glClearBufferData) X(glClearBufferSubData) X(glClear)  \
    X(glClearNamedFramebufferfv) X(glClearNamedFramebufferiv) X(glClearNamedFramebufferuiv)                        \
    X(glClearNamedFramebufferfi) X(glClearBufferfv) X(glClearBufferiv) X(glClearBufferuiv) X(glClearBufferfi)       \
    X(glTexSubImage2D) X(glTexSubImage3D) X(glTextureSubImage1D) X(glTextureSubImage2D) X(glTextureSubImage3D)     \
    X(glBufferSubData) X(glNamedBufferSubData) X(glBufferData) X(glNamedBufferData) X(glNamedBufferStorage)          \
    X(glBufferStorage) X(glGenerateTextureMipmap) X(glReadPixels) X(glReadnPixels) X(glGetTexImage)                 \
    X(glGetTextureImage) X(glGetTextureSubImage) X(glGetBufferSubData) X(glGetNamedBufferSubData) X(glMapBuffer)     \
    X(glMapBufferRange) X(glMapNamedBuffer) X(glMapNamedBufferRange) X(glPushDebugGroup) X(glPopDebugGroup)

struct Checks::State {
    Options options;
    Checks* owner = nullptr;
#define GL_CHECKS_REAL(name) decltype(gl::name) real_##name = nullptr;
    GL_CHECKS_ENTRY_POINTS(GL_CHECKS_REAL)
#undef GL_CHECKS_REAL

    std::vector<std::string> faults;
    std::set<std::string> fault_set;
    uint64_t dispatches = 0, split = 0;

    uint64_t epoch = 1;
    uint64_t last_barrier[32] = {};
    std::unordered_map<GLuint, std::map<GLint, Write>> texture_writes;
    std::unordered_map<GLuint, std::vector<Buffer_Write>> buffer_writes;

    // Bindings.
    GLuint program = 0;
    std::array<Image_Unit, 32> images{};
    std::array<GLuint, 96> texture_units{};
    GLuint active_unit = 0;
    std::map<std::pair<GLenum, GLuint>, Buffer_Binding> indexed;
    std::map<GLenum, GLuint> bound;
    GLuint draw_framebuffer = 0, read_framebuffer = 0;
    std::unordered_map<GLuint, std::map<GLenum, Framebuffer_Attachment>> attachments;
    GLuint vertex_array = 0;
    std::unordered_map<GLuint, std::map<GLuint, GLuint>> vertex_buffers;
    std::unordered_map<GLuint, GLuint> element_buffers;
    std::unordered_map<GLuint, std::pair<GLuint, GLint>> views;   // view -> (texture, first level)
    std::vector<std::string> groups;

    // Programs.
    std::unordered_map<GLuint, GLenum> shader_types;
    std::unordered_map<GLuint, std::string> shader_sources;
    std::unordered_map<GLuint, std::vector<GLuint>> attached;
    std::unordered_map<GLuint, std::string> program_sources;
    std::unordered_map<GLuint, Program_Info> programs;

    // ---- Names --------------------------------------------------------------

    std::string pass_name(GLuint p) const {
        std::string name = owner->program_name ? owner->program_name(p) : std::string();
        if (name.empty()) name = "program " + std::to_string(p);
        return with_group(name);
    }
    std::string with_group(std::string name) const {
        if (!groups.empty()) {
            name += " (in ";
            for (size_t i = 0; i < groups.size(); i++) name += (i ? "/" : "") + groups[i];
            name += ")";
        }
        return name;
    }
    std::string texture_label(GLuint t, GLint level) const {
        std::string name = owner->texture_name ? owner->texture_name(t) : std::string();
        std::string label = "texture " + std::to_string(t);
        if (!name.empty()) label += " \"" + name + "\"";
        if (level >= 0) label += " level " + std::to_string(level);
        return label;
    }
    std::string buffer_label(GLuint b) const {
        std::string name = owner->buffer_name ? owner->buffer_name(b) : std::string();
        std::string label = "buffer " + std::to_string(b);
        if (!name.empty()) label += " \"" + name + "\"";
        return label;
    }

    void fault(const std::string& text) {
        if (fault_set.insert(text).second) faults.push_back(text);
    }

    // ---- Writes and reads -------------------------------------------------

    std::pair<GLuint, GLint> resolve(GLuint texture, GLint level) const {
        for (int depth = 0; depth < 8; depth++) {
            auto v = views.find(texture);
            if (v == views.end()) break;
            texture = v->second.first;
            level += v->second.second;
        }
        return {texture, level};
    }

    bool covered(const Write& w, int kind) const {
        return last_barrier[__builtin_ctz(kinds[kind].bit)] > w.epoch;
    }

    void report(const std::string& reader, const std::string& resource, int kind, const Write& w) {
        fault(reader + " reads " + resource + " by " + kinds[kind].how + " after " + w.by + " wrote it, with no " +
              kinds[kind].bit_name + " between");
    }

    // A read of one level (-1: every level) of a texture.
    void read_texture(const std::string& reader, GLuint texture, GLint level, int kind) {
        if (!options.barriers || texture == 0) return;
        auto [t, l] = resolve(texture, level < 0 ? 0 : level);
        auto found = texture_writes.find(t);
        if (found == texture_writes.end()) return;
        for (const auto& [write_level, w] : found->second) {
            if (level >= 0 && write_level != l) continue;
            if (!covered(w, kind)) report(reader, texture_label(t, write_level), kind, w);
        }
    }
    void shader_writes_texture(const std::string& writer, GLuint texture, GLint level) {
        if (texture == 0) return;
        auto [t, l] = resolve(texture, level);
        texture_writes[t][l] = Write{++epoch, writer};
    }
    // A write that later commands see without a barrier (a copy, a clear, a draw).
    void coherent_write_texture(GLuint texture, GLint level) {
        auto [t, l] = resolve(texture, level < 0 ? 0 : level);
        auto found = texture_writes.find(t);
        if (found == texture_writes.end()) return;
        if (level < 0) found->second.clear();
        else found->second.erase(l);
    }

    void read_buffer(const std::string& reader, GLuint buffer, int64_t offset, int64_t size, int kind) {
        if (!options.barriers || buffer == 0) return;
        auto found = buffer_writes.find(buffer);
        if (found == buffer_writes.end()) return;
        const int64_t end = size <= 0 ? INT64_MAX : offset + size;
        for (const Buffer_Write& w : found->second)
            if (w.offset < end && offset < w.end && !covered(w.write, kind)) report(reader, buffer_label(buffer), kind, w.write);
    }
    void shader_writes_buffer(const std::string& writer, GLuint buffer, int64_t offset, int64_t size) {
        if (buffer == 0) return;
        const int64_t end = size <= 0 ? INT64_MAX : offset + size;
        auto& list = buffer_writes[buffer];
        std::erase_if(list, [&](const Buffer_Write& w) { return w.offset >= offset && w.end <= end; });
        list.push_back(Buffer_Write{offset, end, Write{++epoch, writer}});
    }
    void coherent_write_buffer(GLuint buffer, int64_t offset, int64_t size) {
        auto found = buffer_writes.find(buffer);
        if (found == buffer_writes.end()) return;
        const int64_t end = size <= 0 ? INT64_MAX : offset + size;
        std::erase_if(found->second, [&](const Buffer_Write& w) { return w.offset >= offset && w.end <= end; });
    }

    void barrier(GLbitfield bits) {
        ++epoch;
        for (int b = 0; b < 32; b++)
            if (bits & (1u << b)) last_barrier[b] = epoch;
    }

    GLuint bound_buffer(GLenum target) const {
        auto found = bound.find(target);
        return found == bound.end() ? 0 : found->second;
    }

    // ---- Programs -----------------------------------------------------------

    Program_Info& info(GLuint p, bool compute) {
        auto found = programs.find(p);
        if (found != programs.end()) return found->second;
        Program_Info& in = programs[p];
        if (p == 0) return in;
        GLint status = GL_FALSE;
        gl::glGetProgramiv(p, GL_LINK_STATUS, &status);
        in.linked = status == GL_TRUE;
        if (!in.linked) return in;
        auto source = program_sources.find(p);
        const bool known = source != program_sources.end();
        const std::string_view text = known ? std::string_view(source->second) : std::string_view();

        GLint count = 0;
        gl::glGetProgramInterfaceiv(p, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
        for (GLint i = 0; i < count; i++) {
            const GLenum props[] = {GL_TYPE, GL_ARRAY_SIZE, GL_BLOCK_INDEX};
            GLint values[3] = {};
            gl::glGetProgramResourceiv(p, GL_UNIFORM, GLuint(i), 3, props, 3, nullptr, values);
            char name[256] = {};
            gl::glGetProgramResourceName(p, GL_UNIFORM, GLuint(i), sizeof name, nullptr, name);
            const std::string_view n(name);
            if (n == "cindrova_order_offset") in.order_offset = gl::glGetUniformLocation(p, name);
            if (n == "cindrova_order_groups") in.order_groups = gl::glGetUniformLocation(p, name);
            if (n == "cindrova_order_size") in.order_size = gl::glGetUniformLocation(p, name);
            if (n == "cindrova_order_permutation") in.order_permutation = gl::glGetUniformLocation(p, name);
            const GLenum type = GLenum(values[0]);
            if (values[2] != -1 || !(is_image_type(type) || is_sampler_type(type))) continue;
            Opaque_Uniform u;
            u.name = n.ends_with("[0]") ? std::string(n.substr(0, n.size() - 3)) : std::string(n);
            u.image = is_image_type(type);
            for (GLint k = 0; k < std::max(values[1], 1); k++) {
                const std::string element = values[1] > 1 ? u.name + "[" + std::to_string(k) + "]" : std::string(n);
                u.locations.push_back(gl::glGetUniformLocation(p, element.c_str()));
            }
            if (known && u.image) {
                u.known = true;
                u.access = image_access_in_source(text, u.name);
            }
            in.opaque.push_back(std::move(u));
        }
        auto blocks = [&](GLenum interface, std::vector<Block>& out, bool storage) {
            GLint n = 0;
            gl::glGetProgramInterfaceiv(p, interface, GL_ACTIVE_RESOURCES, &n);
            for (GLint i = 0; i < n; i++) {
                char name[256] = {};
                gl::glGetProgramResourceName(p, interface, GLuint(i), sizeof name, nullptr, name);
                Block b;
                b.name = name;
                b.index = GLuint(i);
                if (storage && known) {
                    std::string base = b.name;
                    if (const size_t bracket = base.find('['); bracket != std::string::npos) base.resize(bracket);
                    b.known = true;
                    b.access = block_access_in_source(text, base);
                }
                out.push_back(std::move(b));
            }
        };
        blocks(GL_SHADER_STORAGE_BLOCK, in.storage, true);
        blocks(GL_UNIFORM_BLOCK, in.uniform_blocks, false);
        GLint atomics = 0;
        gl::glGetProgramInterfaceiv(p, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &atomics);
        for (GLint i = 0; i < atomics; i++) {
            const GLenum prop = GL_BUFFER_BINDING;
            GLint binding = 0;
            gl::glGetProgramResourceiv(p, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 1, &prop, 1, nullptr, &binding);
            in.atomic_bindings.push_back(GLuint(binding));
        }
        if (compute) {
            GLint local[3] = {0, 0, 0};
            gl::glGetProgramiv(p, GL_COMPUTE_WORK_GROUP_SIZE, local);
            in.compute = local[0] > 0;
            if (in.compute) std::memcpy(in.local, local, sizeof local);
        }
        return in;
    }

    GLuint block_binding(GLuint p, GLenum interface, GLuint index) const {
        const GLenum prop = GL_BUFFER_BINDING;
        GLint binding = 0;
        gl::glGetProgramResourceiv(p, interface, index, 1, &prop, 1, nullptr, &binding);
        return GLuint(binding);
    }

    // What a dispatch or draw with the current program reads and writes.
    void run_program(const char* what, bool draw, GLenum indirect_target, int64_t indirect_offset) {
        dispatches++;
        Program_Info& in = info(program, !draw);
        const std::string pass = pass_name(program);
        if (options.binds && !in.linked) {
            fault(std::string(what) + " with " + pass + ", which did not link");
            return;
        }
        // Reads first: the writes of this command are not before its own reads.
        std::vector<std::pair<GLuint, GLint>> image_writes;
        int image_units = 0;
        for (const Opaque_Uniform& u : in.opaque) {
            for (GLint location : u.locations) {
                if (location < 0) continue;
                GLint unit = -1;
                gl::glGetUniformiv(program, location, &unit);
                if (!u.image) {
                    if (unit >= 0 && size_t(unit) < texture_units.size())
                        read_texture(pass, texture_units[size_t(unit)], -1, Texel_Fetch);
                    continue;
                }
                image_units++;
                if (unit < 0 || size_t(unit) >= images.size()) continue;
                const Image_Unit& b = images[size_t(unit)];
                if (b.texture == 0) continue;
                const bool reads = u.known ? u.access.reads : b.access != GL_WRITE_ONLY;
                const bool writes = u.known ? u.access.writes : b.access != GL_READ_ONLY;
                if (options.binds && u.known && reads && b.access == GL_WRITE_ONLY)
                    fault(pass + " loads from image \"" + u.name + "\" through unit " + std::to_string(unit) +
                          ", bound GL_WRITE_ONLY");
                if (options.binds && u.known && writes && b.access == GL_READ_ONLY)
                    fault(pass + " stores to image \"" + u.name + "\" through unit " + std::to_string(unit) +
                          ", bound GL_READ_ONLY");
                if (reads) read_texture(pass, b.texture, b.level, Image_Load);
                if (writes) image_writes.push_back({b.texture, b.level});
            }
        }
        if (options.binds && image_units > GUARANTEED_IMAGE_UNITS)
            fault(pass + " uses " + std::to_string(image_units) + " image units, more than the " +
                  std::to_string(GUARANTEED_IMAGE_UNITS) + " GL 4.5 guarantees");
        if (options.binds && int(in.storage.size()) > GUARANTEED_STORAGE_BLOCKS)
            fault(pass + " uses " + std::to_string(in.storage.size()) + " storage blocks, more than the " +
                  std::to_string(GUARANTEED_STORAGE_BLOCKS) + " GL 4.5 guarantees");

        std::vector<Buffer_Binding> buffer_writes_now;
        for (const Block& b : in.storage) {
            auto found = indexed.find({GL_SHADER_STORAGE_BUFFER, block_binding(program, GL_SHADER_STORAGE_BLOCK, b.index)});
            if (found == indexed.end() || found->second.buffer == 0) continue;
            const Buffer_Binding& bb = found->second;
            if (b.access.reads) read_buffer(pass, bb.buffer, bb.offset, bb.size, Storage_Block);
            if (b.access.writes) buffer_writes_now.push_back(bb);
        }
        for (const Block& b : in.uniform_blocks) {
            auto found = indexed.find({GL_UNIFORM_BUFFER, block_binding(program, GL_UNIFORM_BLOCK, b.index)});
            if (found != indexed.end()) read_buffer(pass, found->second.buffer, found->second.offset, found->second.size, Uniform_Block);
        }
        for (GLuint binding : in.atomic_bindings) {
            auto found = indexed.find({GL_ATOMIC_COUNTER_BUFFER, binding});
            if (found == indexed.end()) continue;
            read_buffer(pass, found->second.buffer, found->second.offset, found->second.size, Atomic_Counter);
            buffer_writes_now.push_back(found->second);
        }
        if (indirect_target) read_buffer(pass, bound_buffer(indirect_target), indirect_offset, 16, Indirect_Command);
        if (draw) {
            auto vb = vertex_buffers.find(vertex_array);
            if (vb != vertex_buffers.end())
                for (const auto& [index, buffer] : vb->second) read_buffer(pass, buffer, 0, 0, Vertex_Fetch);
            auto fb = attachments.find(draw_framebuffer);
            if (fb != attachments.end() && draw_framebuffer != 0)
                for (const auto& [point, a] : fb->second) {
                    read_texture(pass, a.texture, a.level, Framebuffer);
                    coherent_write_texture(a.texture, a.level);
                }
        }
        for (const auto& [texture, level] : image_writes) shader_writes_texture(pass, texture, level);
        for (const Buffer_Binding& bb : buffer_writes_now) shader_writes_buffer(pass, bb.buffer, bb.offset, bb.size);
    }

    void draw_elements(const char* what, GLenum indirect_target) {
        auto eb = element_buffers.find(vertex_array);
        if (eb != element_buffers.end()) read_buffer(pass_name(program), eb->second, 0, 0, Element_Fetch);
        run_program(what, true, indirect_target, 0);
    }

    // The texture levels a framebuffer reads or writes (none for the window's).
    void framebuffer_access(const std::string& who, GLuint framebuffer, bool writes) {
        if (framebuffer == 0) return;
        auto fb = attachments.find(framebuffer);
        if (fb == attachments.end()) return;
        for (const auto& [point, a] : fb->second) {
            read_texture(who, a.texture, a.level, Framebuffer);
            if (writes) coherent_write_texture(a.texture, a.level);
        }
    }

    // A copy, clear, update or readback of a texture level (-1: all).
    void texture_command(const char* what, GLuint texture, GLint level, bool writes) {
        const std::string who = with_group(what);
        read_texture(who, texture, level, Texture_Update);
        if (writes) coherent_write_texture(texture, level);
    }
    void buffer_command(const char* what, GLuint buffer, int64_t offset, int64_t size, bool writes) {
        const std::string who = with_group(what);
        read_buffer(who, buffer, offset, size, Buffer_Update);
        if (writes) coherent_write_buffer(buffer, offset, size);
    }
    void unpack_from(const char* what) {
        if (GLuint b = bound_buffer(GL_PIXEL_UNPACK_BUFFER)) read_buffer(with_group(what), b, 0, 0, Pixel_Buffer);
    }

    // ---- The order check ----------------------------------------------------

    void ordered_dispatch(GLuint gx, GLuint gy, GLuint gz) {
        Program_Info& in = info(program, true);
        const bool rewritten = in.order_offset >= 0 || in.order_groups >= 0 || in.order_permutation >= 0 ||
                               in.order_size >= 0;
        if (!rewritten || !in.compute) {
            real_glDispatchCompute(gx, gy, gz);
            return;
        }
        std::mt19937 random(options.seed * 7919u + uint32_t(dispatches));
        if (in.order_groups >= 0) gl::glProgramUniform3ui(program, in.order_groups, gx, gy, gz);
        if (in.order_size >= 0)
            gl::glProgramUniform3ui(program, in.order_size, GLuint(in.local[0]), GLuint(in.local[1]), GLuint(in.local[2]));
        if (in.order_permutation >= 0) {
            const uint32_t n = uint32_t(in.local[0] * in.local[1] * in.local[2]);
            uint32_t a = 1, b = 0;
            if (options.permute_invocations && n > 1) {
                do a = 1 + random() % (n - 1);
                while (std::gcd(a, n) != 1);
                b = random() % n;
            }
            gl::glProgramUniform2ui(program, in.order_permutation, a, b);
        }
        if (options.order == Group_Order::Normal || in.order_offset < 0 || uint64_t(gx) * gy * gz <= 1) {
            if (in.order_offset >= 0) gl::glProgramUniform3ui(program, in.order_offset, 0, 0, 0);
            real_glDispatchCompute(gx, gy, gz);
            return;
        }
        GLuint unit[3] = {1, 1, 1};
        const uint64_t max = std::max<uint32_t>(options.max_pieces, 1);
        if (uint64_t(gx) * gy * gz > max) unit[0] = gx;
        if (uint64_t(gy) * gz > max && unit[0] == gx) unit[1] = gy;
        std::vector<std::array<GLuint, 3>> pieces;
        for (GLuint z = 0; z < gz; z += unit[2])
            for (GLuint y = 0; y < gy; y += unit[1])
                for (GLuint x = 0; x < gx; x += unit[0]) pieces.push_back({x, y, z});
        if (options.order == Group_Order::Reversed) std::reverse(pieces.begin(), pieces.end());
        else std::shuffle(pieces.begin(), pieces.end(), random);
        split++;
        for (const auto& piece : pieces) {
            gl::glProgramUniform3ui(program, in.order_offset, piece[0], piece[1], piece[2]);
            real_glDispatchCompute(unit[0], unit[1], unit[2]);
        }
    }
};

namespace {

Checks::State* g = nullptr;

bool order_rewrite_on(const Options& o) { return o.rewrite_shaders || o.order != Group_Order::Normal || o.permute_invocations; }

// ---- The replacements ---------------------------------------------------------

GLuint APIENTRY w_glCreateShader(GLenum type) {
    GLuint s = g->real_glCreateShader(type);
    g->shader_types[s] = type;
    return s;
}
void APIENTRY w_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    std::string text;
    for (GLsizei i = 0; i < count; i++) {
        if (lengths && lengths[i] >= 0) text.append(strings[i], size_t(lengths[i]));
        else text.append(strings[i]);
    }
    auto type = g->shader_types.find(shader);
    if (type != g->shader_types.end() && type->second == GL_COMPUTE_SHADER && order_rewrite_on(g->options))
        text = rewrite_compute_source(text, g->options.permute_invocations);
    const GLchar* p = text.c_str();
    const GLint length = GLint(text.size());
    g->real_glShaderSource(shader, 1, &p, &length);
    g->shader_sources[shader] = std::move(text);
}
void APIENTRY w_glAttachShader(GLuint program, GLuint shader) {
    g->real_glAttachShader(program, shader);
    g->attached[program].push_back(shader);
}
void APIENTRY w_glLinkProgram(GLuint program) {
    g->real_glLinkProgram(program);
    std::string text;
    bool all = true;
    for (GLuint s : g->attached[program]) {
        auto found = g->shader_sources.find(s);
        if (found == g->shader_sources.end()) all = false;
        else text += found->second + "\n";
    }
    g->attached.erase(program);
    if (all) g->program_sources[program] = std::move(text);
    else g->program_sources.erase(program);
    g->programs.erase(program);
}
void APIENTRY w_glDeleteProgram(GLuint program) {
    g->real_glDeleteProgram(program);
    g->program_sources.erase(program);
    g->programs.erase(program);
    g->attached.erase(program);
}
void APIENTRY w_glUseProgram(GLuint program) {
    g->real_glUseProgram(program);
    g->program = program;
}
void APIENTRY w_glBindImageTexture(GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer, GLenum access,
                                   GLenum format) {
    g->real_glBindImageTexture(unit, texture, level, layered, layer, access, format);
    if (unit < g->images.size()) g->images[unit] = Image_Unit{texture, level, access};
}
void APIENTRY w_glBindTextureUnit(GLuint unit, GLuint texture) {
    g->real_glBindTextureUnit(unit, texture);
    if (unit < g->texture_units.size()) g->texture_units[unit] = texture;
}
void APIENTRY w_glActiveTexture(GLenum unit) {
    g->real_glActiveTexture(unit);
    g->active_unit = unit - GL_TEXTURE0;
}
void APIENTRY w_glBindTexture(GLenum target, GLuint texture) {
    g->real_glBindTexture(target, texture);
    if (g->active_unit < g->texture_units.size()) g->texture_units[g->active_unit] = texture;
}
void APIENTRY w_glBindTextures(GLuint first, GLsizei count, const GLuint* textures) {
    g->real_glBindTextures(first, count, textures);
    for (GLsizei i = 0; i < count; i++)
        if (first + GLuint(i) < g->texture_units.size()) g->texture_units[first + GLuint(i)] = textures ? textures[i] : 0;
}
void APIENTRY w_glBindBufferBase(GLenum target, GLuint index, GLuint buffer) {
    g->real_glBindBufferBase(target, index, buffer);
    g->indexed[{target, index}] = Buffer_Binding{buffer, 0, 0};
    g->bound[target] = buffer;
}
void APIENTRY w_glBindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size) {
    g->real_glBindBufferRange(target, index, buffer, offset, size);
    g->indexed[{target, index}] = Buffer_Binding{buffer, int64_t(offset), int64_t(size)};
    g->bound[target] = buffer;
}
void APIENTRY w_glBindBuffer(GLenum target, GLuint buffer) {
    g->real_glBindBuffer(target, buffer);
    g->bound[target] = buffer;
    if (target == GL_ELEMENT_ARRAY_BUFFER) g->element_buffers[g->vertex_array] = buffer;
}
void APIENTRY w_glBindFramebuffer(GLenum target, GLuint framebuffer) {
    g->real_glBindFramebuffer(target, framebuffer);
    if (target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER) g->draw_framebuffer = framebuffer;
    if (target == GL_FRAMEBUFFER || target == GL_READ_FRAMEBUFFER) g->read_framebuffer = framebuffer;
}
void attach(GLuint framebuffer, GLenum point, GLuint texture, GLint level) {
    if (texture == 0) g->attachments[framebuffer].erase(point);
    else g->attachments[framebuffer][point] = Framebuffer_Attachment{texture, level};
}
GLuint framebuffer_of(GLenum target) { return target == GL_READ_FRAMEBUFFER ? g->read_framebuffer : g->draw_framebuffer; }
void APIENTRY w_glNamedFramebufferTexture(GLuint fb, GLenum point, GLuint texture, GLint level) {
    g->real_glNamedFramebufferTexture(fb, point, texture, level);
    attach(fb, point, texture, level);
}
void APIENTRY w_glNamedFramebufferTextureLayer(GLuint fb, GLenum point, GLuint texture, GLint level, GLint layer) {
    g->real_glNamedFramebufferTextureLayer(fb, point, texture, level, layer);
    attach(fb, point, texture, level);
}
void APIENTRY w_glFramebufferTexture(GLenum target, GLenum point, GLuint texture, GLint level) {
    g->real_glFramebufferTexture(target, point, texture, level);
    attach(framebuffer_of(target), point, texture, level);
}
void APIENTRY w_glFramebufferTexture2D(GLenum target, GLenum point, GLenum textarget, GLuint texture, GLint level) {
    g->real_glFramebufferTexture2D(target, point, textarget, texture, level);
    attach(framebuffer_of(target), point, texture, level);
}
void APIENTRY w_glFramebufferTextureLayer(GLenum target, GLenum point, GLuint texture, GLint level, GLint layer) {
    g->real_glFramebufferTextureLayer(target, point, texture, level, layer);
    attach(framebuffer_of(target), point, texture, level);
}
void APIENTRY w_glBindVertexArray(GLuint vao) {
    g->real_glBindVertexArray(vao);
    g->vertex_array = vao;
}
void APIENTRY w_glVertexArrayVertexBuffer(GLuint vao, GLuint index, GLuint buffer, GLintptr offset, GLsizei stride) {
    g->real_glVertexArrayVertexBuffer(vao, index, buffer, offset, stride);
    if (buffer) g->vertex_buffers[vao][index] = buffer;
    else g->vertex_buffers[vao].erase(index);
}
void APIENTRY w_glVertexArrayElementBuffer(GLuint vao, GLuint buffer) {
    g->real_glVertexArrayElementBuffer(vao, buffer);
    g->element_buffers[vao] = buffer;
}
void APIENTRY w_glTextureView(GLuint view, GLenum target, GLuint original, GLenum format, GLuint min_level, GLuint levels,
                              GLuint min_layer, GLuint layers) {
    g->real_glTextureView(view, target, original, format, min_level, levels, min_layer, layers);
    g->views[view] = {original, GLint(min_level)};
}
void APIENTRY w_glDeleteTextures(GLsizei n, const GLuint* textures) {
    g->real_glDeleteTextures(n, textures);
    for (GLsizei i = 0; i < n; i++) {
        g->texture_writes.erase(textures[i]);
        g->views.erase(textures[i]);
    }
}
void APIENTRY w_glDeleteBuffers(GLsizei n, const GLuint* buffers) {
    g->real_glDeleteBuffers(n, buffers);
    for (GLsizei i = 0; i < n; i++) g->buffer_writes.erase(buffers[i]);
}
void APIENTRY w_glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
    g->real_glDeleteFramebuffers(n, framebuffers);
    for (GLsizei i = 0; i < n; i++) g->attachments.erase(framebuffers[i]);
}
void APIENTRY w_glMemoryBarrier(GLbitfield bits) {
    g->real_glMemoryBarrier(bits);
    g->barrier(bits);
}
void APIENTRY w_glMemoryBarrierByRegion(GLbitfield bits) {
    g->real_glMemoryBarrierByRegion(bits);
    g->barrier(bits);
}
void APIENTRY w_glDispatchCompute(GLuint x, GLuint y, GLuint z) {
    g->run_program("glDispatchCompute", false, 0, 0);
    if (order_rewrite_on(g->options)) g->ordered_dispatch(x, y, z);
    else g->real_glDispatchCompute(x, y, z);
}
void APIENTRY w_glDispatchComputeIndirect(GLintptr offset) {
    g->run_program("glDispatchComputeIndirect", false, GL_DISPATCH_INDIRECT_BUFFER, int64_t(offset));
    if (!order_rewrite_on(g->options)) {
        g->real_glDispatchComputeIndirect(offset);
        return;
    }
    // The command as the GPU would read it, then issued piece by piece.
    GLuint command[3] = {0, 0, 0};
    g->real_glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);   // not counted as the program's
    g->real_glGetNamedBufferSubData(g->bound_buffer(GL_DISPATCH_INDIRECT_BUFFER), offset, sizeof command, command);
    if (uint64_t(command[0]) * command[1] * command[2] == 0) return;
    g->ordered_dispatch(command[0], command[1], command[2]);
}
void APIENTRY w_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    g->run_program("glDrawArrays", true, 0, 0);
    g->real_glDrawArrays(mode, first, count);
}
void APIENTRY w_glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    g->run_program("glDrawArraysInstanced", true, 0, 0);
    g->real_glDrawArraysInstanced(mode, first, count, instances);
}
void APIENTRY w_glDrawArraysInstancedBaseInstance(GLenum mode, GLint first, GLsizei count, GLsizei instances, GLuint base) {
    g->run_program("glDrawArraysInstancedBaseInstance", true, 0, 0);
    g->real_glDrawArraysInstancedBaseInstance(mode, first, count, instances, base);
}
void APIENTRY w_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    g->draw_elements("glDrawElements", 0);
    g->real_glDrawElements(mode, count, type, indices);
}
void APIENTRY w_glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances) {
    g->draw_elements("glDrawElementsInstanced", 0);
    g->real_glDrawElementsInstanced(mode, count, type, indices, instances);
}
void APIENTRY w_glDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base) {
    g->draw_elements("glDrawElementsBaseVertex", 0);
    g->real_glDrawElementsBaseVertex(mode, count, type, indices, base);
}
void APIENTRY w_glDrawElementsInstancedBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                                  GLsizei instances, GLint base) {
    g->draw_elements("glDrawElementsInstancedBaseVertex", 0);
    g->real_glDrawElementsInstancedBaseVertex(mode, count, type, indices, instances, base);
}
void APIENTRY w_glDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices) {
    g->draw_elements("glDrawRangeElements", 0);
    g->real_glDrawRangeElements(mode, start, end, count, type, indices);
}
void APIENTRY w_glDrawArraysIndirect(GLenum mode, const void* indirect) {
    g->run_program("glDrawArraysIndirect", true, GL_DRAW_INDIRECT_BUFFER, int64_t(reinterpret_cast<uintptr_t>(indirect)));
    g->real_glDrawArraysIndirect(mode, indirect);
}
void APIENTRY w_glDrawElementsIndirect(GLenum mode, GLenum type, const void* indirect) {
    g->draw_elements("glDrawElementsIndirect", GL_DRAW_INDIRECT_BUFFER);
    g->real_glDrawElementsIndirect(mode, type, indirect);
}
void APIENTRY w_glMultiDrawArraysIndirect(GLenum mode, const void* indirect, GLsizei count, GLsizei stride) {
    g->run_program("glMultiDrawArraysIndirect", true, GL_DRAW_INDIRECT_BUFFER, int64_t(reinterpret_cast<uintptr_t>(indirect)));
    g->real_glMultiDrawArraysIndirect(mode, indirect, count, stride);
}
void APIENTRY w_glMultiDrawElementsIndirect(GLenum mode, GLenum type, const void* indirect, GLsizei count, GLsizei stride) {
    g->draw_elements("glMultiDrawElementsIndirect", GL_DRAW_INDIRECT_BUFFER);
    g->real_glMultiDrawElementsIndirect(mode, type, indirect, count, stride);
}
void APIENTRY w_glCopyImageSubData(GLuint src, GLenum src_target, GLint src_level, GLint sx, GLint sy, GLint sz, GLuint dst,
                                   GLenum dst_target, GLint dst_level, GLint dx, GLint dy, GLint dz, GLsizei w, GLsizei h,
                                   GLsizei d) {
    if (src_target != GL_RENDERBUFFER) g->texture_command("glCopyImageSubData", src, src_level, false);
    if (dst_target != GL_RENDERBUFFER) g->texture_command("glCopyImageSubData", dst, dst_level, true);
    g->real_glCopyImageSubData(src, src_target, src_level, sx, sy, sz, dst, dst_target, dst_level, dx, dy, dz, w, h, d);
}
void APIENTRY w_glCopyNamedBufferSubData(GLuint read, GLuint write, GLintptr ro, GLintptr wo, GLsizeiptr size) {
    g->buffer_command("glCopyNamedBufferSubData", read, int64_t(ro), int64_t(size), false);
    g->buffer_command("glCopyNamedBufferSubData", write, int64_t(wo), int64_t(size), true);
    g->real_glCopyNamedBufferSubData(read, write, ro, wo, size);
}
void APIENTRY w_glCopyBufferSubData(GLenum rt, GLenum wt, GLintptr ro, GLintptr wo, GLsizeiptr size) {
    g->buffer_command("glCopyBufferSubData", g->bound_buffer(rt), int64_t(ro), int64_t(size), false);
    g->buffer_command("glCopyBufferSubData", g->bound_buffer(wt), int64_t(wo), int64_t(size), true);
    g->real_glCopyBufferSubData(rt, wt, ro, wo, size);
}
void APIENTRY w_glBlitFramebuffer(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint h, GLint i, GLbitfield mask,
                                  GLenum filter) {
    g->framebuffer_access(g->with_group("glBlitFramebuffer"), g->read_framebuffer, false);
    g->framebuffer_access(g->with_group("glBlitFramebuffer"), g->draw_framebuffer, true);
    g->real_glBlitFramebuffer(a, b, c, d, e, f, h, i, mask, filter);
}
void APIENTRY w_glBlitNamedFramebuffer(GLuint read, GLuint draw, GLint a, GLint b, GLint c, GLint d, GLint e, GLint f,
                                       GLint h, GLint i, GLbitfield mask, GLenum filter) {
    g->framebuffer_access(g->with_group("glBlitNamedFramebuffer"), read, false);
    g->framebuffer_access(g->with_group("glBlitNamedFramebuffer"), draw, true);
    g->real_glBlitNamedFramebuffer(read, draw, a, b, c, d, e, f, h, i, mask, filter);
}
void APIENTRY w_glClearTexImage(GLuint texture, GLint level, GLenum format, GLenum type, const void* data) {
    g->texture_command("glClearTexImage", texture, level, true);
    g->real_glClearTexImage(texture, level, format, type, data);
}
void APIENTRY w_glClearTexSubImage(GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
                                   GLenum format, GLenum type, const void* data) {
    // A part of the level: the writes before it stay.
    g->texture_command("glClearTexSubImage", texture, level, false);
    g->real_glClearTexSubImage(texture, level, x, y, z, w, h, d, format, type, data);
}
void APIENTRY w_glClearNamedBufferData(GLuint buffer, GLenum internal, GLenum format, GLenum type, const void* data) {
    g->buffer_command("glClearNamedBufferData", buffer, 0, 0, true);
    g->real_glClearNamedBufferData(buffer, internal, format, type, data);
}
void APIENTRY w_glClearNamedBufferSubData(GLuint buffer, GLenum internal, GLintptr offset, GLsizeiptr size, GLenum format,
                                          GLenum type, const void* data) {
    g->buffer_command("glClearNamedBufferSubData", buffer, int64_t(offset), int64_t(size), true);
    g->real_glClearNamedBufferSubData(buffer, internal, offset, size, format, type, data);
}
void APIENTRY w_glClearBufferData(GLenum target, GLenum internal, GLenum format, GLenum type, const void* data) {
    g->buffer_command("glClearBufferData", g->bound_buffer(target), 0, 0, true);
    g->real_glClearBufferData(target, internal, format, type, data);
}
void APIENTRY w_glClearBufferSubData(GLenum target, GLenum internal, GLintptr offset, GLsizeiptr size, GLenum format,
                                     GLenum type, const void* data) {
    g->buffer_command("glClearBufferSubData", g->bound_buffer(target), int64_t(offset), int64_t(size), true);
    g->real_glClearBufferSubData(target, internal, offset, size, format, type, data);
}
void APIENTRY w_glClear(GLbitfield mask) {
    g->framebuffer_access(g->with_group("glClear"), g->draw_framebuffer, true);
    g->real_glClear(mask);
}
void APIENTRY w_glClearNamedFramebufferfv(GLuint fb, GLenum buffer, GLint drawbuffer, const GLfloat* value) {
    g->framebuffer_access(g->with_group("glClearNamedFramebufferfv"), fb, true);
    g->real_glClearNamedFramebufferfv(fb, buffer, drawbuffer, value);
}
void APIENTRY w_glClearNamedFramebufferiv(GLuint fb, GLenum buffer, GLint drawbuffer, const GLint* value) {
    g->framebuffer_access(g->with_group("glClearNamedFramebufferiv"), fb, true);
    g->real_glClearNamedFramebufferiv(fb, buffer, drawbuffer, value);
}
void APIENTRY w_glClearNamedFramebufferuiv(GLuint fb, GLenum buffer, GLint drawbuffer, const GLuint* value) {
    g->framebuffer_access(g->with_group("glClearNamedFramebufferuiv"), fb, true);
    g->real_glClearNamedFramebufferuiv(fb, buffer, drawbuffer, value);
}
void APIENTRY w_glClearNamedFramebufferfi(GLuint fb, GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
    g->framebuffer_access(g->with_group("glClearNamedFramebufferfi"), fb, true);
    g->real_glClearNamedFramebufferfi(fb, buffer, drawbuffer, depth, stencil);
}
void APIENTRY w_glClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat* value) {
    g->framebuffer_access(g->with_group("glClearBufferfv"), g->draw_framebuffer, true);
    g->real_glClearBufferfv(buffer, drawbuffer, value);
}
void APIENTRY w_glClearBufferiv(GLenum buffer, GLint drawbuffer, const GLint* value) {
    g->framebuffer_access(g->with_group("glClearBufferiv"), g->draw_framebuffer, true);
    g->real_glClearBufferiv(buffer, drawbuffer, value);
}
void APIENTRY w_glClearBufferuiv(GLenum buffer, GLint drawbuffer, const GLuint* value) {
    g->framebuffer_access(g->with_group("glClearBufferuiv"), g->draw_framebuffer, true);
    g->real_glClearBufferuiv(buffer, drawbuffer, value);
}
void APIENTRY w_glClearBufferfi(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
    g->framebuffer_access(g->with_group("glClearBufferfi"), g->draw_framebuffer, true);
    g->real_glClearBufferfi(buffer, drawbuffer, depth, stencil);
}
GLuint active_texture() { return g->active_unit < g->texture_units.size() ? g->texture_units[g->active_unit] : 0; }
void APIENTRY w_glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                                const void* pixels) {
    g->unpack_from("glTexSubImage2D");
    g->texture_command("glTexSubImage2D", active_texture(), level, false);
    g->real_glTexSubImage2D(target, level, x, y, w, h, format, type, pixels);
}
void APIENTRY w_glTexSubImage3D(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
                                GLenum format, GLenum type, const void* pixels) {
    g->unpack_from("glTexSubImage3D");
    g->texture_command("glTexSubImage3D", active_texture(), level, false);
    g->real_glTexSubImage3D(target, level, x, y, z, w, h, d, format, type, pixels);
}
void APIENTRY w_glTextureSubImage1D(GLuint texture, GLint level, GLint x, GLsizei w, GLenum format, GLenum type,
                                    const void* pixels) {
    g->unpack_from("glTextureSubImage1D");
    g->texture_command("glTextureSubImage1D", texture, level, false);
    g->real_glTextureSubImage1D(texture, level, x, w, format, type, pixels);
}
void APIENTRY w_glTextureSubImage2D(GLuint texture, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                                    GLenum type, const void* pixels) {
    g->unpack_from("glTextureSubImage2D");
    g->texture_command("glTextureSubImage2D", texture, level, false);
    g->real_glTextureSubImage2D(texture, level, x, y, w, h, format, type, pixels);
}
void APIENTRY w_glTextureSubImage3D(GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
                                    GLenum format, GLenum type, const void* pixels) {
    g->unpack_from("glTextureSubImage3D");
    g->texture_command("glTextureSubImage3D", texture, level, false);
    g->real_glTextureSubImage3D(texture, level, x, y, z, w, h, d, format, type, pixels);
}
void APIENTRY w_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    g->buffer_command("glBufferSubData", g->bound_buffer(target), int64_t(offset), int64_t(size), true);
    g->real_glBufferSubData(target, offset, size, data);
}
void APIENTRY w_glNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data) {
    g->buffer_command("glNamedBufferSubData", buffer, int64_t(offset), int64_t(size), true);
    g->real_glNamedBufferSubData(buffer, offset, size, data);
}
// New storage: what was written before is gone.
void APIENTRY w_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    g->real_glBufferData(target, size, data, usage);
    g->buffer_writes.erase(g->bound_buffer(target));
}
void APIENTRY w_glNamedBufferData(GLuint buffer, GLsizeiptr size, const void* data, GLenum usage) {
    g->real_glNamedBufferData(buffer, size, data, usage);
    g->buffer_writes.erase(buffer);
}
void APIENTRY w_glNamedBufferStorage(GLuint buffer, GLsizeiptr size, const void* data, GLbitfield flags) {
    g->real_glNamedBufferStorage(buffer, size, data, flags);
    g->buffer_writes.erase(buffer);
}
void APIENTRY w_glBufferStorage(GLenum target, GLsizeiptr size, const void* data, GLbitfield flags) {
    g->real_glBufferStorage(target, size, data, flags);
    g->buffer_writes.erase(g->bound_buffer(target));
}
void APIENTRY w_glGenerateTextureMipmap(GLuint texture) {
    g->texture_command("glGenerateTextureMipmap", texture, 0, false);
    g->real_glGenerateTextureMipmap(texture);
}
void APIENTRY w_glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) {
    g->framebuffer_access(g->with_group("glReadPixels"), g->read_framebuffer, false);
    g->real_glReadPixels(x, y, w, h, format, type, pixels);
}
void APIENTRY w_glReadnPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLsizei size, void* pixels) {
    g->framebuffer_access(g->with_group("glReadnPixels"), g->read_framebuffer, false);
    g->real_glReadnPixels(x, y, w, h, format, type, size, pixels);
}
void APIENTRY w_glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
    g->texture_command("glGetTexImage", active_texture(), level, false);
    g->real_glGetTexImage(target, level, format, type, pixels);
}
void APIENTRY w_glGetTextureImage(GLuint texture, GLint level, GLenum format, GLenum type, GLsizei size, void* pixels) {
    g->texture_command("glGetTextureImage", texture, level, false);
    g->real_glGetTextureImage(texture, level, format, type, size, pixels);
}
void APIENTRY w_glGetTextureSubImage(GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
                                     GLenum format, GLenum type, GLsizei size, void* pixels) {
    g->texture_command("glGetTextureSubImage", texture, level, false);
    g->real_glGetTextureSubImage(texture, level, x, y, z, w, h, d, format, type, size, pixels);
}
void APIENTRY w_glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
    g->buffer_command("glGetBufferSubData", g->bound_buffer(target), int64_t(offset), int64_t(size), false);
    g->real_glGetBufferSubData(target, offset, size, data);
}
void APIENTRY w_glGetNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, void* data) {
    g->buffer_command("glGetNamedBufferSubData", buffer, int64_t(offset), int64_t(size), false);
    g->real_glGetNamedBufferSubData(buffer, offset, size, data);
}
void* APIENTRY w_glMapBuffer(GLenum target, GLenum access) {
    g->buffer_command("glMapBuffer", g->bound_buffer(target), 0, 0, access != GL_READ_ONLY);
    return g->real_glMapBuffer(target, access);
}
void* APIENTRY w_glMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr size, GLbitfield access) {
    g->buffer_command("glMapBufferRange", g->bound_buffer(target), int64_t(offset), int64_t(size),
                      (access & GL_MAP_WRITE_BIT) != 0);
    return g->real_glMapBufferRange(target, offset, size, access);
}
void* APIENTRY w_glMapNamedBuffer(GLuint buffer, GLenum access) {
    g->buffer_command("glMapNamedBuffer", buffer, 0, 0, access != GL_READ_ONLY);
    return g->real_glMapNamedBuffer(buffer, access);
}
void* APIENTRY w_glMapNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr size, GLbitfield access) {
    g->buffer_command("glMapNamedBufferRange", buffer, int64_t(offset), int64_t(size), (access & GL_MAP_WRITE_BIT) != 0);
    return g->real_glMapNamedBufferRange(buffer, offset, size, access);
}
void APIENTRY w_glPushDebugGroup(GLenum source, GLuint id, GLsizei length, const GLchar* message) {
    g->real_glPushDebugGroup(source, id, length, message);
    g->groups.emplace_back(length < 0 ? std::string(message) : std::string(message, size_t(length)));
}
void APIENTRY w_glPopDebugGroup() {
    g->real_glPopDebugGroup();
    if (!g->groups.empty()) g->groups.pop_back();
}

}  // namespace

// ---- Checks -------------------------------------------------------------------

Checks::Checks(const Options& options) : state_(std::make_unique<State>()) {
    state_->options = options;
    state_->owner = this;
}

Checks::~Checks() { uninstall(); }

bool Checks::install() {
    if (g) return g == state_.get();
    State& s = *state_;
#define GL_CHECKS_SWAP_IN(name)   \
    s.real_##name = gl::name;     \
    if (gl::name) gl::name = w_##name;
    GL_CHECKS_ENTRY_POINTS(GL_CHECKS_SWAP_IN)
#undef GL_CHECKS_SWAP_IN
    g = state_.get();
    return true;
}

void Checks::uninstall() {
    if (g != state_.get()) return;
    State& s = *state_;
#define GL_CHECKS_SWAP_OUT(name) gl::name = s.real_##name;
    GL_CHECKS_ENTRY_POINTS(GL_CHECKS_SWAP_OUT)
#undef GL_CHECKS_SWAP_OUT
    g = nullptr;
}

const std::vector<std::string>& Checks::faults() const { return state_->faults; }

std::string Checks::report() const {
    std::string out;
    for (const std::string& f : state_->faults) out += f + "\n";
    return out;
}

void Checks::clear_faults() {
    state_->faults.clear();
    state_->fault_set.clear();
}

uint64_t Checks::dispatches() const { return state_->dispatches; }
uint64_t Checks::split_dispatches() const { return state_->split; }

}  // namespace gl_checks
