#pragma once
// The projection recipe: a short text in the project settings that spells out
// the multigrid projection schedule block by block. It is parsed on every
// set-up; any malformed step line rejects the whole recipe.
#include <memory_resource>
#include <span>
#include <string_view>

#include "cindrova2/simulator/setup_records.h"

namespace cindrova2 {

using Projection_Recipe = std::span<std::span<cindrova_simulator::Multigrid_Node>>;

// The blocks of the text, each a non-empty list of steps; empty when there is
// no recipe or it is rejected (the reason is printed on standard output).
// The blocks and the list come from the allocator; the caller frees them with
// free_projection_recipe.
Projection_Recipe parse_projection_iterations(std::string_view text, std::pmr::memory_resource* allocator);
// Frees each block, then the list.
void free_projection_recipe(Projection_Recipe recipe, std::pmr::memory_resource* allocator);

// The text with white space (ASCII and the Unicode space characters in UTF-8)
// removed at both ends.
std::string_view trim_unicode_space(std::string_view text);
// A whole word as a signed integer: optional sign, optional base prefix
// (0b, 0o, 0d, 0z, 0x), digits with optional '_' separators.
bool parse_recipe_integer(std::string_view word, int64_t* value);
// A whole word as a floating-point number (optional sign, decimal or
// exponent form, "inf", "nan").
bool parse_recipe_float(std::string_view word, double* value);

}  // namespace cindrova2
