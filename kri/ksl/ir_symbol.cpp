#include "kri/ksl/ir.h"

namespace ksl {

const Record_Tag tag_Variable{"Variable"};
const Record_Tag tag_Field_Symbol{"Field_Symbol"};
const Record_Tag tag_Function_Declaration{"Function_Declaration"};

namespace {

void variable_description(const Node* node, std::string& out) {
    const Variable* v = reinterpret_cast<const Variable*>(node);
    if (v->modifiers.layout.flags) out += layout_to_string(v->modifiers.layout) + " ";
    if (v->modifiers.flags) out += modifier_flags_to_string(v->modifiers.flags) + " ";
    out += v->symbol.type->scalar_type_for_literal()->name();
    out += ' ';
    out += v->symbol.name;
}

void field_symbol_description(const Node* node, std::string& out) {
    const Field_Symbol* f = reinterpret_cast<const Field_Symbol*>(node);
    if (!f->owner->symbol.name.empty()) {
        variable_description(&f->owner->symbol.base, out);
        out += '.';
    }
    out += f->symbol.name;
}

void function_description(const Node* node, std::string& out) {
    const Function_Declaration* f = reinterpret_cast<const Function_Declaration*>(node);
    out += modifier_flags_to_string(f->modifier_flags);
    out += f->return_type->scalar_type_for_literal()->name();
    out += ' ';
    out += f->symbol.name;
    out += '(';
    for (size_t i = 0; i < f->parameters.size(); ++i) {
        if (i) out += ", ";
        variable_description(&f->parameters[i]->symbol.base, out);
    }
    out += ')';
}

}  // namespace

Symbol_Table* symbol_table_make(Symbol_Table* parent, bool is_builtin, std::pmr::memory_resource* memory) {
    return ir_new<Symbol_Table>(memory, memory, is_builtin, parent);
}

Symbol* symbol_table_lookup(Symbol_Table* table, std::string_view name, Symbol_Table** found_in) {
    for (Symbol_Table* t = table; t; t = t->parent) {
        auto it = t->symbols.find(name);
        if (it != t->symbols.end()) {
            if (found_in) *found_in = t;
            return it->second;
        }
    }
    if (found_in) *found_in = nullptr;
    return nullptr;
}

Symbol* symbol_table_add(Symbol_Table* table, Symbol* symbol) {
    Symbol_Table* where = nullptr;
    Symbol* existing = symbol_table_lookup(table, symbol->name, &where);
    if (is(symbol, tag_Function_Declaration) && is(existing, tag_Function_Declaration)) {
        reinterpret_cast<Function_Declaration*>(symbol)->overload = reinterpret_cast<Function_Declaration*>(existing);
        table->symbols[symbol->name] = symbol;
        return symbol;
    }
    if (!existing) {
        table->symbols[symbol->name] = symbol;
        return symbol;
    }
    if (where == table) return nullptr;
    table->symbols[symbol->name] = symbol;
    return symbol;
}

Variable* variable_make(Compilation& c, Position position, Modifiers modifiers, Type* type, std::string_view name,
                        Variable_Storage storage) {
    if (type->is_unsized_array()) {
        reporter_report_diagnostic(*c.reporter, Diagnostic_Severity::ERROR, position.offset,
                                   "Unsized array is not allowed here");
        return nullptr;
    }
    const std::string n(name);
    // The compute module's own inputs are the stage's built-in variables.
    const bool builtin_module = c.scope && c.scope->is_builtin;
    if (c.program_kind == Program_Kind::COMPUTE && storage == Variable_Storage::GLOBAL && !builtin_module &&
        !(name.size() >= 3 && name.substr(0, 3) == "gl_")) {
        if (modifiers.flags & bit(Modifier_Flag::IN)) {
            reporter_report_diagnostic(*c.reporter, Diagnostic_Severity::ERROR, position.offset,
                                       "Input '%s' is not allowed in a compute shader", n.c_str());
            return nullptr;
        }
        if (modifiers.flags & bit(Modifier_Flag::OUT)) {
            reporter_report_diagnostic(*c.reporter, Diagnostic_Severity::ERROR, position.offset,
                                       "Output '%s' is not allowed in compute shader", n.c_str());
            return nullptr;
        }
    } else if (storage == Variable_Storage::PARAMETER && (modifiers.flags & bit(Modifier_Flag::IN)) &&
               !(modifiers.flags & bit(Modifier_Flag::OUT))) {
        reporter_report_diagnostic(*c.reporter, Diagnostic_Severity::SUGGESTION, modifiers.position.offset,
                                   "Superfluous 'in' modifier on function parameter '%s'. Should be removed",
                                   n.c_str());
        modifiers.flags = static_cast<Modifier_Flags>(modifiers.flags & ~bit(Modifier_Flag::IN));
    }
    Variable* v = ir_new<Variable>(c.memory);
    node_init(v->symbol.base, position, &tag_Variable);
    v->symbol.base.description = variable_description;
    v->symbol.name = ir_keep(c.memory, name);
    v->symbol.type = type;
    v->modifiers = modifiers;
    v->storage = storage;
    return v;
}

Field_Symbol* field_symbol_make(Compilation& c, Position position, const Field& field, Variable* owner, int index) {
    Field_Symbol* f = ir_new<Field_Symbol>(c.memory);
    node_init(f->symbol.base, position, &tag_Field_Symbol);
    f->symbol.base.description = field_symbol_description;
    f->symbol.name = field.name;
    f->symbol.type = field.type;
    f->owner = owner;
    f->index = index;
    return f;
}

void function_declaration_init(Function_Declaration* f, Position position, std::string_view name) {
    node_init(f->symbol.base, position, &tag_Function_Declaration);
    f->symbol.base.description = function_description;
    f->symbol.name = name;
}

Final_Types function_declaration_determine_final_types(const Function_Declaration* f,
                                                       const std::vector<Expression*>& arguments) {
    Final_Types out;
    int64_t k = -1;
    for (size_t j = 0; j < f->parameters.size(); ++j) {
        Type* p = f->parameters[j]->symbol.type;
        if (p->kind != Type_Kind::GENERIC) {
            out.parameters.push_back(p);
            continue;
        }
        const auto& candidates = p->coercible_types();
        if (k < 0) {
            if (j >= arguments.size()) return {};
            for (size_t i = 0; i < candidates.size(); ++i) {
                if (!type_coercion_cost(arguments[j]->type, candidates[i]).impossible) {
                    k = static_cast<int64_t>(i);
                    break;
                }
            }
            if (k < 0) return {};
        }
        if (static_cast<size_t>(k) >= candidates.size()) return {};
        out.parameters.push_back(candidates[static_cast<size_t>(k)]);
    }
    Type* r = f->return_type;
    if (r->kind == Type_Kind::GENERIC) {
        if (k < 0 || static_cast<size_t>(k) >= r->coercible_types().size()) return {};
        r = r->coercible_types()[static_cast<size_t>(k)];
    }
    out.ok = true;
    out.return_type = r;
    return out;
}

}  // namespace ksl
