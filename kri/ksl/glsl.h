#pragma once
// The GLSL writer: a checked program's elements as GLSL core text with the
// version and extension lines it needs.
#include <map>
#include <string>
#include <vector>

#include "kri/ksl/ir.h"

namespace ksl {

// Whose extension provides a family of subgroup operations on the driver.
enum class Extension_Vendor : int64_t { KHR = 0, NV = 1, AMD = 2, ARB = 3 };
// "KHR", "NV", "AMD" or "ARB", exactly; false for any other text.
bool parse_extension_vendor(std::string_view text, Extension_Vendor& out);

enum Subgroup_Family : int { BASIC = 0, VOTE, BALLOT, SHUFFLE, ARITHMETIC, FAMILY_COUNT };

struct Glsl_Output {
    std::string text;
    int indent = 0;
    bool at_line_start = true;
    // Subgroup operations the body calls, for the extension lines.
    bool uses_subgroup = false, uses_vote = false, uses_ballot = false, uses_shuffle = false, uses_arithmetic = false;
    // The vendor of each family, from the GLSL_SUBGROUP_ defines.
    Extension_Vendor vendors[FAMILY_COUNT] = {};
    // Per family: bit 0 a KHR function was written (the vendor's own has
    // no equivalent of it, or the vendor is KHR), bit 1 the vendor's own.
    uint8_t spelled[FAMILY_COUNT] = {};
};

// Appends text, indenting a fresh line; a name with the reserved "kri_"
// prefix here is a fault of the writer and stops the program.
void write(Glsl_Output& out, std::string_view text);
void write_type(Glsl_Output& out, const Type* type);
void glsl_write_expression(Glsl_Output& out, const Expression* e);

// The whole program text: prologue, then every element that is not a
// function body, then the function bodies, each in program order.
// `features` are the back-end's GLSL_ defines without that prefix: "F16"
// ("AMD" or "NV") adds that vendor's half-float extension line, "VERSION"
// (such as "450") the driver's shading-language version when it is below
// 4.60, and "SUBGROUP_BASIC", "_VOTE", "_BALLOT", "_SHUFFLE" and
// "_ARITHMETIC" name the vendor whose functions and extension lines each
// family's operations get (KHR when absent or unknown).
std::string glsl_codegen(const std::vector<Element*>& elements,
                         const std::map<std::string, std::string>& features = {});

}  // namespace ksl
