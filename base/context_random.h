#pragma once
// The random generator of the implicit context: what procedures that draw
// random numbers for the caller use (the expression language's rand and
// norm_rand). The default is a fast per-thread generator seeded from the
// operating system; tests install a fixed sequence.
#include <cstddef>
#include <cstdint>

namespace base {

// Fills size bytes with random data.
using Random_Procedure = void (*)(void* data, void* bytes, size_t size);

struct Random_Generator {
    Random_Procedure procedure = nullptr;  // none: the default generator
    void* data = nullptr;
};

// This thread's context generator.
Random_Generator context_random_generator();
// Replaces it; returns the previous one.
Random_Generator set_context_random_generator(const Random_Generator& generator);

void context_random_bytes(void* bytes, size_t size);
// Eight bytes of the context generator, in little-endian order.
uint64_t context_random_u64();

// Sets the context generator for the life of a scope.
class Scoped_Random_Generator {
public:
    explicit Scoped_Random_Generator(const Random_Generator& generator)
        : previous_(set_context_random_generator(generator)) {}
    ~Scoped_Random_Generator() { set_context_random_generator(previous_); }
    Scoped_Random_Generator(const Scoped_Random_Generator&) = delete;
    Scoped_Random_Generator& operator=(const Scoped_Random_Generator&) = delete;
private:
    Random_Generator previous_;
};

}  // namespace base
