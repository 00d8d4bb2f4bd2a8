#pragma once
// The texts of the built-in modules and the compiler that parses them once
// and keeps their scopes for every program it compiles.
#include <map>
#include <memory_resource>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kri/ksl/ir.h"
#include "kri/ksl/registry.h"
#include "kri/ksl/reporter.h"
#include "kri/ksl/source.h"

namespace ksl {

extern const std::string_view builtin_module_base;
extern const std::string_view builtin_module_vs;
extern const std::string_view builtin_module_fs;
extern const std::string_view builtin_module_cs;

enum class Builtin_Module_Kind : int { BASE = 1, VERTEX = 2, FRAGMENT = 3, COMPUTE = 4 };

struct Module {
    Symbol_Table* symbol_table = nullptr;
    std::vector<Element*> elements;
};

// A bump arena that takes a lock for every allocation: no single block is
// ever given back, `release` empties it whole.
class Locked_Arena : public std::pmr::memory_resource {
public:
    void release() {
        std::lock_guard<std::mutex> hold(mutex_);
        arena_.release();
    }

private:
    void* do_allocate(size_t bytes, size_t alignment) override {
        std::lock_guard<std::mutex> hold(mutex_);
        return arena_.allocate(bytes, alignment);
    }
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::mutex mutex_;
    std::pmr::monotonic_buffer_resource arena_;
};

// What a generator is handed: the stage module's elements, then the
// program's own, each in declaration order.
struct Program {
    // From the compile's own memory, as the IR is: nothing in it is freed
    // one by one.
    Pmr_Vector<Element*> elements;
    explicit Program(std::pmr::memory_resource* m) : elements(m) {}
};

struct Compiler {
    // What lives as long as the compiler: the registry's types, the module
    // texts, their IR and scopes.
    Locked_Arena persistent_arena;
    Registry registry;
    std::map<std::string, Module, std::less<>> modules;
    // What a built-in module that failed to compile reported.
    std::vector<std::string> messages;
    // The compute module's `kri_WorkGroupSize` and its own value: a program's
    // layout line sets a value from the compile's memory, which every reset
    // puts back to this one.
    Statement_Variable_Declaration* work_group_size = nullptr;
    Expression* work_group_size_value = nullptr;
    // Memory of one compile, emptied by the next.
    Locked_Arena compile_arena;
    // The diagnostics of the current compile.
    Reporter reporter;
    // The registered code generators ("GLSL" and "MSL") with the back-end's
    // features they write for (the GLSL_ defines without that prefix).
    std::map<std::string, std::map<std::string, std::string>, std::less<>> generators;
};

// The back-end's feature defines for a driver with the Khronos subgroup
// extensions.
std::map<std::string, std::string> compiler_default_defines();

struct Compile_Result {
    bool ok = false;
    std::string glsl;
    // "name:line:column: severity: message" for each diagnostic.
    std::vector<std::string> messages;
};

// Builds the registry and the built-in modules "<builtin:type>",
// "<builtin:base>", "<builtin:vs>", "<builtin:fs>" and "<builtin:cs>"; false
// when a module text does not compile, with its diagnostics in `messages`.
// The GLSL generator is registered only when `defines` name a vendor ("KHR",
// "NV", "AMD" or "ARB") for each of GLSL_SUBGROUP_BASIC, _VOTE, _BALLOT,
// _SHUFFLE and _ARITHMETIC; "MSL", which writes no text, always is.
bool compiler_init(Compiler& compiler, const std::map<std::string, std::string>& defines = compiler_default_defines());
// Tears the compiler down: the generators' outputs, the modules and the
// registry, then both arenas. A compiler_init may follow.
void compiler_fini(Compiler& compiler);

// Registers a code generator ("GLSL" or "MSL") under its name when its output
// can be set up for the defines; a second registration replaces the first.
void compiler_register_generator(Compiler& compiler, std::string_view generator,
                                 const std::map<std::string, std::string>& defines);

// Writes a compiled program with a registered generator; false (logged) when
// none is registered under the name.
bool compiler_codegen_program(Compiler& compiler, std::string_view generator, const Program& program,
                              std::string* text);

// Starts a compile of `source`: empties the compile arena (every IR node and
// message of the previous compile is gone), resets the reporter to the source
// and answers a fresh compilation from the arena. A built-in module's
// compilation allocates from the persistent arena instead.
Compilation* compiler_reset(Compiler& compiler, const Source* source, bool is_builtin);

// The pointers of `first`, then those of `second`, in a new array.
std::vector<Element*> merge(const std::vector<Element*>& first, const std::vector<Element*>& second);

// The program a generator writes: the module's elements, then the parsed ones.
Program* compiler_compile_program(Compilation& c, const Module& module, const std::vector<Element*>& elements);

// Parses one built-in module's text under its parent module's scope and
// stores it under its name; nullptr when it does not compile.
Module* create_builtin_module(Compiler& compiler, Builtin_Module_Kind kind);

// The module a program of a kind sees ("<builtin:vs>", "<builtin:fs>" or
// "<builtin:cs>"); its scope is the parent of the program's own.
Module* compiler_stage_module(Compiler& compiler, Program_Kind kind);

// Compiles one program of a stage to GLSL: the preprocessor, the parser
// under the stage's built-in module, then the GLSL writer. The text is empty
// when a diagnostic of error level was reported.
// A generator that is not registered fails the compile with "Could not find
// code generator: \"NAME\"".
Compile_Result compiler_compile(Compiler& compiler, Program_Kind kind, std::string_view source, std::string_view name,
                                std::string_view generator = "GLSL");

}  // namespace ksl
