#pragma once
// Checks of the GL work a test does, for the faults the software driver hides:
// it runs the work groups of a dispatch in a fixed order, finishes each
// dispatch before the next and reads images and textures from the same
// memory, so a race or a missing barrier gives the right picture here and a
// wrong one on a GPU.
//
// Installed, the checks take the place of entry points in the loader's table
// (namespace gl) and forward to the driver's:
//  - the barrier check keeps, for every texture level and buffer, the shader
//    writes not yet covered by a barrier, and reports a read of another kind
//    (image load, texel fetch, storage block, uniform block, indirect command,
//    vertex fetch, framebuffer, texture or buffer update, readback) whose bit
//    was not issued since;
//  - the bind check reports an image a program loads from through a unit bound
//    write-only (or stores to through one bound read-only), a program using
//    more image units or storage blocks than GL 4.5 guarantees (and answers
//    those limits to the program's own queries), a dispatch of more work
//    groups along an axis than the driver takes (a limit that may be answered
//    smaller), and a dispatch or draw with a program that did not link;
//  - the barrier check also reports a shader store into what another pass
//    read or stored with no barrier bit of the store's kind since (the bit
//    makes the store wait for the accesses before it);
//  - the bind check also reports an image loaded, stored or taken by atomics
//    through a unit bound with another format than the one the shader
//    declares, and a unit of another texel size than its texture's;
//  - the mapped-read check reports a host read through a persistent mapping
//    of what the GPU wrote, with no barrier and fence waited for between;
//  - new storage can be filled with a pattern instead of the driver's zeros,
//    so that a pass reading what no pass wrote gives other fields;
//  - the order check compiles every compute shader with its work-group and
//    invocation indices taken through uniforms and issues each dispatch group
//    by group (or row by row, for large ones) in reversed or shuffled order,
//    the invocations of each group permuted, so that a pass whose result
//    depends on that order gives other fields than the normal run.
// One Checks object is installed at a time; it is not thread-safe (tests run
// their GL work on one thread).
#include <GL/glcorearb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gl_checks {

enum class Group_Order { Normal, Reversed, Shuffled };

struct Options {
    bool barriers = true;  // the barrier check
    bool binds = true;     // the bind check
    // glGetIntegerv answers at most the image-unit and storage-block limits
    // GL 4.5 guarantees (8 each), so that programs choose what fits them.
    bool guaranteed_limits = true;
    // With the bind check: glGetIntegeri_v answers the work groups a dispatch
    // takes along each axis as at most this many (0: the driver's limit), and
    // a dispatch above the limit on some axis, direct or by its indirect
    // command, is reported. A small limit makes a small scene split its
    // dispatches as a large one does.
    uint32_t work_group_count_limit = 0;
    // The mapped-read check: a persistent read-only mapping answers a copy
    // of the buffer that takes the GPU's writes only as a GPU shows them to
    // the host, once a fence after them was waited for (shader writes: with
    // GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT before the fence). A host read of
    // the copy while a write is pending is reported and reads the older
    // contents. (The copy's pages are closed meanwhile; a read there raises
    // a fault the checks' handler takes.)
    bool mapped_reads = true;
    // New storage made by glTexImage2D and glTexImage3D without data holds
    // fill_byte in every byte, not the zeros the software driver gives: a
    // pass that reads what no pass wrote gives other fields than a run
    // without it. (What new storage holds is undefined; a GPU's holds what
    // its memory held before.)
    bool fill_new_storage = false;
    uint8_t fill_byte = 0x3F;
    // The order check. The shaders are rewritten when they are compiled:
    // install before the programs are built.
    Group_Order order = Group_Order::Normal;
    bool rewrite_shaders = false;  // rewrite even for Normal (the reference run of a comparison)
    bool permute_invocations = false;
    uint32_t seed = 1;
    // Above this many groups a dispatch is issued by rows of groups along x,
    // then by layers, instead of group by group.
    uint32_t max_pieces = 2048;
};

class Checks {
public:
    explicit Checks(const Options& options = {});
    ~Checks();  // uninstalls
    Checks(const Checks&) = delete;
    Checks& operator=(const Checks&) = delete;

    // Replaces the loader's entry points (after gl::load). False when another
    // Checks is installed.
    bool install();
    void uninstall();

    // Names for the reports: a program ("Advect_Linear_Linear_First"), a texture
    // or a buffer ("Velocity slot 1"). Unnamed ones are reported by their GL name.
    std::function<std::string(GLuint program)> program_name;
    std::function<std::string(GLuint texture)> texture_name;
    std::function<std::string(GLuint buffer)> buffer_name;

    // Every fault found since install or the last clear, each once, in order.
    const std::vector<std::string>& faults() const;
    // The faults joined by new lines, for a test's message.
    std::string report() const;
    void clear_faults();

    // The dispatches and draws seen, and the compute dispatches the order
    // check split into pieces (for a test to know the check ran).
    uint64_t dispatches() const;
    uint64_t split_dispatches() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The rewrite of a compute shader's text for the order check: the uses of
// gl_WorkGroupID, gl_GlobalInvocationID and gl_NumWorkGroups (and, with
// `permute`, of gl_LocalInvocationID and gl_LocalInvocationIndex) go through
// the uniforms the dispatch sets. Answers the text unchanged when it uses none.
std::string rewrite_compute_source(std::string_view source, bool permute);

// The code of a program's text that main can run: "#if" branches evaluated
// with the text's own defines, macros replaced by their bodies, and the
// global declarations with the functions main reaches (comments dropped).
std::string reachable_source(std::string_view source);

// The image and storage-block accesses a program's text makes, by uniform
// or block name, as the checks read them (from reachable_source's text).
struct Source_Access {
    bool reads = false;
    bool writes = false;
    // A storage block read only through atomics (its plain accesses are
    // stores): a list appended to, a counter. Such a pass after another of
    // its kind needs no barrier: their atomics meet in the same memory, in
    // either order.
    bool appends_only = false;
    // An image taken through the imageAtomic functions.
    bool atomics = false;
};
Source_Access image_access_in_source(std::string_view source, std::string_view image);
// Where the invocations of a work group share an image unsoundly: a program
// with barrier() that loads and stores one image (not by atomics), which is
// not declared coherent or has no memoryBarrierImage() (or memoryBarrier(),
// groupMemoryBarrier()) to make its stores visible before the barrier. The
// fault's text ("loads and stores image \"x\" across barrier() ..."), or "".
// (An invocation that reads back only its own texels needs neither; the
// check cannot tell it from the text.)
std::string image_sharing_in_source(std::string_view source);
// The format qualifier an image is declared with ("rgba16f"), or "" where it has none.
std::string image_format_in_source(std::string_view source, std::string_view image);
Source_Access block_access_in_source(std::string_view source, std::string_view block);

}  // namespace gl_checks
