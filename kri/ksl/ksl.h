#pragma once
// The shading language: source texts, diagnostics, the lexer,
// the preprocessor, the checked IR with its built-in types, the parser, the
// built-in modules, the compiler driver and the GLSL writer.
#include "kri/ksl/builtin_modules.h"
#include "kri/ksl/cpp.h"
#include "kri/ksl/glsl.h"
#include "kri/ksl/ir.h"
#include "kri/ksl/ir_expression.h"
#include "kri/ksl/ir_statement.h"
#include "kri/ksl/lex.h"
#include "kri/ksl/parser.h"
#include "kri/ksl/registry.h"
#include "kri/ksl/reporter.h"
#include "kri/ksl/source.h"
