# Turns data/math_procedures.json into C++: the function names, checks that
# the names agree with the Function enumeration, the constant alias table and
# the initialiser that fills the four procedure tables in the listed order.
# Usage: cmake -DIN=<json> -DOUT=<cpp> -P gen_function_tables.cmake
file(READ "${IN}" json)

set(max_alias_arguments 8)

string(JSON function_count LENGTH "${json}" functions)
math(EXPR last_function "${function_count} - 1")

set(names "")
set(checks "")
foreach(i RANGE ${last_function})
  string(JSON name GET "${json}" functions ${i})
  set(function_${name} ${i})
  string(APPEND names "    \"${name}\",\n")
  string(APPEND checks "static_assert(static_cast<int>(Function::${name}) == ${i});\n")
endforeach()

# Alias cells, default 0 (no alias).
foreach(n RANGE ${max_alias_arguments})
  foreach(i RANGE ${last_function})
    set(alias_${n}_${i} "_invalid")
  endforeach()
endforeach()
string(JSON alias_count LENGTH "${json}" aliases)
math(EXPR last_alias "${alias_count} - 1")
foreach(a RANGE ${last_alias})
  string(JSON n GET "${json}" aliases ${a} arguments)
  string(JSON from GET "${json}" aliases ${a} function)
  string(JSON to GET "${json}" aliases ${a} becomes)
  if(NOT DEFINED function_${from} OR NOT DEFINED function_${to})
    message(FATAL_ERROR "alias ${from} -> ${to}: unknown function")
  endif()
  if(n GREATER max_alias_arguments)
    message(FATAL_ERROR "alias ${from}: argument count ${n} out of range")
  endif()
  set(alias_${n}_${function_${from}} "${to}")
endforeach()

set(aliases "")
foreach(n RANGE ${max_alias_arguments})
  string(APPEND aliases "    {")
  foreach(i RANGE ${last_function})
    string(APPEND aliases "F::${alias_${n}_${i}}, ")
  endforeach()
  string(APPEND aliases "},\n")
endforeach()

# Procedure tables, keyed by argument count.
string(JSON table_count LENGTH "${json}" tables)
math(EXPR last_table "${table_count} - 1")
foreach(t RANGE ${last_table})
  string(JSON n GET "${json}" tables ${t} arguments)
  string(JSON table_name GET "${json}" tables ${t} name)
  set(table_${n}_name "${table_name}")
  set(body "")
  string(JSON entry_count LENGTH "${json}" tables ${t} entries)
  math(EXPR last_entry "${entry_count} - 1")
  foreach(e RANGE ${last_entry})
    string(JSON fn GET "${json}" tables ${t} entries ${e} function)
    string(JSON meaning GET "${json}" tables ${t} entries ${e} procedure)
    if(NOT DEFINED function_${fn})
      message(FATAL_ERROR "table ${table_name}: unknown function ${fn}")
    endif()
    string(APPEND body "    ${table_name}[static_cast<int>(F::${fn})] = builtin_${fn};  // ${meaning}\n")
  endforeach()
  set(table_${n}_body "${body}")
endforeach()

set(fill "")
string(JSON order_count LENGTH "${json}" init_order)
math(EXPR last_order "${order_count} - 1")
foreach(o RANGE ${last_order})
  string(JSON n GET "${json}" init_order ${o})
  if(NOT DEFINED table_${n}_name)
    message(FATAL_ERROR "init_order names table ${n}, which does not exist")
  endif()
  string(APPEND fill "    for (auto& slot : ${table_${n}_name}) slot = nullptr;\n${table_${n}_body}")
endforeach()

file(WRITE "${OUT}.tmp" "// Generated from expr_lang/data/math_procedures.json; do not edit.
#include \"expr_lang/builtins.h\"
#include \"expr_lang/function_tables.h\"

namespace expr_lang {

using F = Function;

static_assert(function_count == ${function_count});
${checks}
const char* const function_names[function_count] = {
${names}};

const Function arity_aliases[max_call_arguments + 1][function_count] = {
${aliases}};

Nullary_Proc nullary_procs[function_count];
Unary_Proc unary_procs[function_count];
Binary_Proc binary_procs[function_count];
Ternary_Proc ternary_procs[function_count];

void fill_procedure_tables() {
${fill}}

}  // namespace expr_lang
")
file(RENAME "${OUT}.tmp" "${OUT}")
