#pragma once
// The GLSL writer: a checked program's elements as GLSL core text with the
// version and extension lines it needs.
#include <map>
#include <string>
#include <vector>

#include "kri/ksl/ir.h"

namespace ksl {

struct Glsl_Output {
    std::string text;
    int indent = 0;
    bool at_line_start = true;
    // Subgroup operations the body calls, for the extension lines.
    bool uses_subgroup = false, uses_vote = false, uses_ballot = false, uses_shuffle = false, uses_arithmetic = false;
};

// Appends text, indenting a fresh line; a name with the reserved "kri_"
// prefix here is a fault of the writer and stops the program.
void glsl_write(Glsl_Output& out, std::string_view text);
void glsl_write_type(Glsl_Output& out, const Type* type);
void glsl_write_expression(Glsl_Output& out, const Expression* e);

// The whole program text: prologue, then every element that is not a
// function body, then the function bodies, each in program order.
// `features` are the back-end's GLSL_ defines without that prefix: "F16"
// ("AMD" or "NV") adds that vendor's half-float extension line, "VERSION"
// (such as "450") the driver's shading-language version when it is below
// 4.60.
std::string glsl_codegen(const std::vector<Element*>& elements, const std::map<std::string, std::string>& features = {});

}  // namespace ksl
