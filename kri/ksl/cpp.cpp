#include "kri/ksl/cpp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace ksl {

struct Hideset {
    Hideset* next;
    std::string_view name;
};

namespace {

struct Preprocessor;
using Generator = Token* (*)(Preprocessor& pp, Token* name);

struct Macro_Parameter {
    Macro_Parameter* next = nullptr;
    std::string_view name;
};

struct Macro {
    std::string_view name;
    bool object_like = true;
    Token* body = nullptr;
    Macro_Parameter* parameters = nullptr;
    std::string_view variadic_name;
    Generator generator = nullptr;
};

struct Macro_Argument {
    Macro_Argument* next = nullptr;
    std::string_view name;
    bool variadic = false;
    Token* tokens = nullptr;
};

enum class Group { THEN_GROUP, ELIF_GROUP, ELSE_GROUP };

struct Conditional {
    Conditional* next = nullptr;
    Group group = Group::THEN_GROUP;
    Token* directive = nullptr;
    bool taken = false;
};

struct Preprocessor {
    const Source* source = nullptr;
    Reporter* reporter = nullptr;
    std::pmr::memory_resource* memory = nullptr;
    std::pmr::unordered_map<std::string_view, Macro*> macros;
    Conditional* conditionals = nullptr;
    int counter = 0;
    long budget = preprocess_token_budget;
    bool budget_reported = false;
    int nesting = 0;
    bool nesting_reported = false;
    explicit Preprocessor(std::pmr::memory_resource* m) : memory(m), macros(m) {}
};

template <typename T> T* make(Preprocessor& pp) {
    void* p = pp.memory->allocate(sizeof(T), alignof(T));
    return new (p) T();
}

void error(Preprocessor& pp, const Token* at, const char* format, const char* argument = nullptr) {
    const int32_t offset = at ? at->position.offset : 0;
    if (argument) {
        reporter_report_diagnostic(*pp.reporter, Diagnostic_Severity::ERROR, offset, format, argument);
    } else {
        reporter_report_diagnostic(*pp.reporter, Diagnostic_Severity::ERROR, offset, "%s", format);
    }
}

std::string text_of(const Token* t) { return std::string(t->text); }

Token* skip(Token* t) {
    while (t && token_is_trivia(t->kind)) t = t->next;
    return t;
}

bool is_eof(const Token* t) { return !t || t->kind == Token_Kind::EOF_; }

Token* copy(Preprocessor& pp, const Token* t) { return token_copy(t, pp.memory); }

// Steps over the punctuator when it is there; otherwise reports it missing
// and stays.
Token* expect_spelling(Preprocessor& pp, Token* t, const char* spelling) {
    if (t->text != spelling) {
        error(pp, t, "Expected '%s'", spelling);
        return t;
    }
    return skip(t->next);
}

Token* terminator(Preprocessor& pp, const Token* at) {
    Token* t = copy(pp, at);
    t->kind = Token_Kind::EOF_;
    t->position = {-1, 0};
    t->text = {};
    return t;
}

std::string_view keep(Preprocessor& pp, std::string_view text) {
    if (text.empty()) return {};
    char* p = static_cast<char*>(pp.memory->allocate(text.size(), 1));
    std::memcpy(p, text.data(), text.size());
    return {p, text.size()};
}

// Lexes a small synthesised text; the source record lives in the arena.
Token* lex_text(Preprocessor& pp, std::string_view text, const char* name) {
    Source* s = make<Source>(pp);
    s->name = name;
    s->text = keep(pp, text);
    s->borrowed = true;
    return tokenize(s, *pp.reporter, pp.memory);
}

Token* number_token(Preprocessor& pp, long long value, const Token* like) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", value);
    Token* t = skip(lex_text(pp, buffer, "<builtin>"));
    Token* r = copy(pp, t);
    r->line_start = like ? like->line_start : false;
    r->space_before = like ? like->space_before : false;
    return r;
}

bool hideset_contains(const Hideset* hs, std::string_view name) {
    for (; hs; hs = hs->next)
        if (hs->name == name) return true;
    return false;
}

Hideset* hideset_new(Preprocessor& pp, std::string_view name) {
    Hideset* h = make<Hideset>(pp);
    h->name = name;
    // Hide-set nodes count against the expansion budget as tokens do.
    --pp.budget;
    return h;
}

// A copy of a followed by b (b shared).
Hideset* hideset_union(Preprocessor& pp, const Hideset* a, Hideset* b) {
    Hideset head{nullptr, {}};
    Hideset* tail = &head;
    for (; a; a = a->next) {
        tail->next = hideset_new(pp, a->name);
        tail = tail->next;
    }
    tail->next = b;
    return head.next;
}

Hideset* hideset_intersection(Preprocessor& pp, const Hideset* a, const Hideset* b) {
    Hideset head{nullptr, {}};
    Hideset* tail = &head;
    for (; a; a = a->next) {
        if (hideset_contains(b, a->name)) {
            tail->next = hideset_new(pp, a->name);
            tail = tail->next;
        }
    }
    return head.next;
}

bool spend(Preprocessor& pp, const Token* at, long tokens) {
    if (pp.budget >= tokens) {
        pp.budget -= tokens;
        return true;
    }
    if (!pp.budget_reported) {
        pp.budget_reported = true;
        reporter_report_diagnostic(*pp.reporter, Diagnostic_Severity::ERROR, at ? at->position.offset : 0,
                                   "Macro expansion exceeds %ld tokens", preprocess_token_budget);
    }
    return false;
}

Macro* find_macro(Preprocessor& pp, const Token* t) {
    if (!token_is_word(t->kind)) return nullptr;
    auto it = pp.macros.find(t->text);
    return it == pp.macros.end() ? nullptr : it->second;
}

Macro* add_macro(Preprocessor& pp, std::string_view name, bool object_like, Token* body) {
    Macro* m = make<Macro>(pp);
    m->name = keep(pp, name);
    m->object_like = object_like;
    m->body = body;
    pp.macros[m->name] = m;
    return m;
}

Macro* add_obj_macro(Preprocessor& pp, std::string_view name, Token* body) { return add_macro(pp, name, true, body); }

Macro* add_fn_macro(Preprocessor& pp, std::string_view name, Macro_Parameter* parameters, std::string_view variadic,
                    Token* body) {
    Macro* m = add_macro(pp, name, false, body);
    m->parameters = parameters;
    m->variadic_name = keep(pp, variadic);
    return m;
}

Token* macro_line(Preprocessor& pp, Token* name) {
    long long line = 1;
    if (name->source && name->position.offset > 0) {
        const std::string_view text = name->source->text;
        const size_t end = std::min(text.size(), static_cast<size_t>(name->position.offset));
        for (size_t i = 0; i < end; ++i) line += text[i] == '\n';
    }
    return number_token(pp, line, name);
}

Token* macro_counter(Preprocessor& pp, Token* name) { return number_token(pp, pp.counter++, name); }

Token* macro_ksl(Preprocessor& pp, Token* name) { return number_token(pp, 1, name); }

// Copies significant tokens up to the next line start; *rest is that token.
Token* copy_line(Preprocessor& pp, Token** rest, Token* t) {
    Token head;
    Token* tail = &head;
    t = skip(t);
    while (!is_eof(t) && !t->line_start) {
        tail->next = copy(pp, t);
        tail = tail->next;
        t = skip(t->next);
    }
    tail->next = terminator(pp, t ? t : tail);
    *rest = t;
    return head.next;
}

Token* skip_line(Preprocessor& pp, Token* t) {
    t = skip(t);
    if (is_eof(t) || t->line_start) return t;
    error(pp, t, "Stray token");
    while (!is_eof(t) && !t->line_start) t = skip(t->next);
    return t;
}

// Replaces "defined X" and "defined(X)" with 1 or 0.
Token* replace_defined(Preprocessor& pp, Token* list) {
    Token head;
    Token* tail = &head;
    Token* t = list;
    while (!is_eof(t)) {
        if (t->text == "defined" && token_is_word(t->kind)) {
            Token* start = t;
            t = t->next;
            const bool paren = t->kind == Token_Kind::LPAREN;
            if (paren) t = t->next;
            bool defined = false;
            if (is_eof(t) || !token_is_word(t->kind)) {
                error(pp, start, "Expected identifier for macro");
            } else {
                defined = find_macro(pp, t) != nullptr;
                t = t->next;
            }
            if (paren) {
                if (t->kind != Token_Kind::RPAREN) {
                    error(pp, t, "Expected '%s'", ")");
                } else {
                    t = t->next;
                }
            }
            tail->next = number_token(pp, defined ? 1 : 0, start);
            tail = tail->next;
            continue;
        }
        tail->next = t;
        tail = t;
        t = t->next;
    }
    tail->next = t;
    return head.next;
}

Token* preprocess_tokens(Preprocessor& pp, Token* t);

// #if expressions.
struct Expr_Parser {
    Preprocessor& pp;
    Token* t;
    int depth = 0;
};

int64_t eval_conditional(Expr_Parser& p, bool live);

bool accept(Expr_Parser& p, const char* spelling) {
    if (p.t->kind != Token_Kind::EOF_ && p.t->text == spelling) {
        p.t = p.t->next;
        return true;
    }
    return false;
}

int64_t eval_unary(Expr_Parser& p, bool live) {
    if (++p.depth > 256) {
        // Deep nesting in a condition: treated as a missing operand.
        error(p.pp, p.t, "Expected primary expression");
        p.depth = 1 << 20;
        return 0;
    }
    int64_t v;
    if (accept(p, "+")) {
        v = eval_unary(p, live);
    } else if (accept(p, "-")) {
        v = static_cast<int64_t>(0ull - static_cast<uint64_t>(eval_unary(p, live)));
    } else if (accept(p, "~")) {
        v = ~eval_unary(p, live);
    } else if (accept(p, "!")) {
        v = !eval_unary(p, live);
    } else if (p.t->kind == Token_Kind::LITERAL_INT) {
        v = preprocess_integer_value(p.t->text);
        p.t = p.t->next;
    } else if (p.t->kind == Token_Kind::LPAREN) {
        p.t = p.t->next;
        v = eval_conditional(p, live);
        if (!accept(p, ")")) error(p.pp, p.t, "Expected '%s'", ")");
    } else {
        if (p.depth < (1 << 20)) error(p.pp, p.t, "Expected primary expression");
        v = 0;
    }
    if (p.depth < (1 << 20)) --p.depth;
    return v;
}

uint64_t u(int64_t v) { return static_cast<uint64_t>(v); }

int64_t eval_binary(Expr_Parser& p, int level, bool live) {
    static const char* const ops[][4] = {
        {"||"},       {"&&"},     {"|"},           {"^"}, {"&"}, {"==", "!="}, {"<", "<=", ">", ">="},
        {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"},
    };
    if (level == 10) return eval_unary(p, live);
    int64_t v = eval_binary(p, level + 1, live);
    for (;;) {
        const char* op = nullptr;
        for (const char* o : ops[level]) {
            if (o && p.t->kind != Token_Kind::EOF_ && p.t->text == o) op = o;
        }
        if (!op) return v;
        p.t = p.t->next;
        const std::string_view o = op;
        if (o == "||") {
            const int64_t r = eval_binary(p, level + 1, live && !v);
            v = (v || r) ? 1 : 0;
        } else if (o == "&&") {
            const int64_t r = eval_binary(p, level + 1, live && v);
            v = (v && r) ? 1 : 0;
        } else {
            const int64_t r = eval_binary(p, level + 1, live);
            if (o == "|")
                v = v | r;
            else if (o == "^")
                v = v ^ r;
            else if (o == "&")
                v = v & r;
            else if (o == "==")
                v = v == r;
            else if (o == "!=")
                v = v != r;
            else if (o == "<")
                v = v < r;
            else if (o == "<=")
                v = v <= r;
            else if (o == ">")
                v = v > r;
            else if (o == ">=")
                v = v >= r;
            else if (o == "<<")
                v = u(r) >= 64 ? 0 : static_cast<int64_t>(u(v) << u(r));
            else if (o == ">>")
                v = u(r) >= 64 ? 0 : v >> u(r);
            else if (o == "+")
                v = static_cast<int64_t>(u(v) + u(r));
            else if (o == "-")
                v = static_cast<int64_t>(u(v) - u(r));
            else if (o == "*")
                v = static_cast<int64_t>(u(v) * u(r));
            // Division by zero and the one overflowing quotient give 0.
            else if (o == "/")
                v = (r == 0 || (r == -1 && v == INT64_MIN)) ? 0 : v / r;
            else if (o == "%")
                v = (r == 0 || (r == -1 && v == INT64_MIN)) ? 0 : v % r;
        }
    }
}

int64_t eval_conditional(Expr_Parser& p, bool live) {
    const int64_t test = eval_binary(p, 0, live);
    if (!accept(p, "?")) return test;
    if (++p.depth > 256) {
        error(p.pp, p.t, "Expected primary expression");
        p.depth = 1 << 20;
        return 0;
    }
    const int64_t a = eval_conditional(p, live && test);
    if (!accept(p, ":")) error(p.pp, p.t, "Expected '%s'", ":");
    const int64_t b = eval_conditional(p, live && !test);
    if (p.depth < (1 << 20)) --p.depth;
    return test ? a : b;
}

int64_t eval_if(Preprocessor& pp, Token** rest, Token* name) {
    Token* line = copy_line(pp, rest, name->next);
    line = replace_defined(pp, line);
    Token* expanded = preprocess_tokens(pp, line);
    if (is_eof(expanded)) {
        error(pp, name, "Missing expression in '#%s'", text_of(name).c_str());
    }
    for (Token* t = expanded; !is_eof(t); t = t->next) {
        if (token_is_word(t->kind)) t->kind = Token_Kind::LITERAL_INT;
    }
    Expr_Parser p{pp, expanded};
    const int64_t v = eval_conditional(p, true);
    if (!is_eof(p.t)) {
        error(pp, p.t, "Expected EOF, got %s", token_kind_display(p.t->kind));
        return 0;
    }
    return v;
}

Conditional* push_cond(Preprocessor& pp, Token* directive, bool taken) {
    Conditional* c = make<Conditional>(pp);
    c->next = pp.conditionals;
    c->directive = directive;
    c->taken = taken;
    pp.conditionals = c;
    return c;
}

// Passes over a group; answers the "#" of the elif, else or endif ending it.
Token* skip_group(Token* t) {
    t = skip(t);
    while (!is_eof(t)) {
        if (t->kind == Token_Kind::HASH) {
            Token* name = skip(t->next);
            if (!is_eof(name)) {
                const std::string_view n = name->text;
                if (n == "elif" || n == "else" || n == "endif") return t;
                if (n == "if" || n == "ifdef" || n == "ifndef") {
                    int depth = 1;
                    Token* s = skip(name->next);
                    while (!is_eof(s) && depth > 0) {
                        if (s->kind == Token_Kind::HASH) {
                            Token* inner = skip(s->next);
                            if (is_eof(inner)) {
                                s = inner;
                                break;
                            }
                            const std::string_view m = inner->text;
                            if (m == "if" || m == "ifdef" || m == "ifndef") ++depth;
                            if (m == "endif") --depth;
                            s = skip(inner->next);
                            continue;
                        }
                        s = skip(s->next);
                    }
                    t = s;
                    continue;
                }
            }
        }
        t = skip(t->next);
    }
    return t;
}

bool is_param(const Macro* m, std::string_view text) {
    for (const Macro_Parameter* p = m->parameters; p; p = p->next)
        if (p->name == text) return true;
    return !m->variadic_name.empty() && text == m->variadic_name;
}

Token* read_params(Preprocessor& pp, Token** rest, Token* t, Macro_Parameter** params, std::string_view* variadic) {
    Macro_Parameter head;
    Macro_Parameter* tail = &head;
    t = skip(t);
    if (t->kind == Token_Kind::RPAREN) {
        *params = nullptr;
        *rest = skip(t->next);
        return *rest;
    }
    bool first = true;
    for (;;) {
        if (!first) {
            t = expect_spelling(pp, t, ",");
        }
        first = false;
        if (is_eof(t)) break;
        if (t->text == "...") {
            *variadic = "__VA_ARGS__";
            t = expect_spelling(pp, skip(t->next), ")");
            break;
        }
        if (!token_is_word(t->kind)) error(pp, t, "Expected identifier for parameter, got '%s'", text_of(t).c_str());
        Token* after = skip(t->next);
        if (after->text == "...") {
            *variadic = t->text;
            t = expect_spelling(pp, skip(after->next), ")");
            break;
        }
        tail->next = make<Macro_Parameter>(pp);
        tail = tail->next;
        tail->name = t->text;
        t = after;
        if (t->kind == Token_Kind::RPAREN) {
            t = skip(t->next);
            break;
        }
        if (t->line_start) break;
    }
    *params = head.next;
    *rest = t;
    return t;
}

void define_macro(Preprocessor& pp, Token** rest, Token* name_token) {
    Token* name = skip(name_token->next);
    if (is_eof(name)) {
        error(pp, name, "Expected identifier for macro");
        *rest = name;
        return;
    }
    if (!token_is_word(name->kind)) error(pp, name, "Expected identifier for macro");
    Token* after = skip(name->next);
    if (after->kind == Token_Kind::LPAREN && !after->space_before && !after->line_start) {
        Macro_Parameter* params = nullptr;
        std::string_view variadic;
        Token* body_start = read_params(pp, rest, after->next, &params, &variadic);
        Token* body = copy_line(pp, rest, body_start);
        add_fn_macro(pp, name->text, params, variadic, body);
        return;
    }
    Token* body = copy_line(pp, rest, name->next);
    body = replace_defined(pp, body);
    add_obj_macro(pp, name->text, body);
}

// One argument; stops before ")" or (unless reading the variadic rest) ",".
Macro_Argument* read_arg(Preprocessor& pp, Token** rest, Token* t, bool read_rest) {
    Token head;
    Token* tail = &head;
    int depth = 0;
    t = skip(t);
    for (;;) {
        if (is_eof(t)) {
            error(pp, t, "Unexpected end of file");
            break;
        }
        if (depth == 0 && t->kind == Token_Kind::RPAREN) break;
        if (depth == 0 && !read_rest && t->kind == Token_Kind::COMMA) break;
        if (t->kind == Token_Kind::LPAREN) ++depth;
        if (t->kind == Token_Kind::RPAREN) --depth;
        tail->next = copy(pp, t);
        tail = tail->next;
        t = skip(t->next);
    }
    tail->next = terminator(pp, t);
    Macro_Argument* arg = make<Macro_Argument>(pp);
    arg->tokens = head.next;
    *rest = t;
    return arg;
}

Macro_Argument* read_args(Preprocessor& pp, Token** rest, Token* t, const Macro* m) {
    Macro_Argument head;
    Macro_Argument* tail = &head;
    t = skip(t);
    bool first = true;
    for (const Macro_Parameter* p = m->parameters; p; p = p->next) {
        if (!first) {
            t = expect_spelling(pp, t, ",");
        }
        first = false;
        Macro_Argument* arg = read_arg(pp, &t, t, false);
        arg->name = p->name;
        tail->next = arg;
        tail = arg;
    }
    if (!m->variadic_name.empty()) {
        Macro_Argument* arg;
        if (t->kind == Token_Kind::RPAREN) {
            arg = make<Macro_Argument>(pp);
            arg->tokens = terminator(pp, t);
        } else {
            if (m->parameters) {
                t = expect_spelling(pp, t, ",");
            }
            arg = read_arg(pp, &t, t, true);
        }
        arg->name = m->variadic_name;
        arg->variadic = true;
        tail->next = arg;
        tail = arg;
    }
    if (t->text != ")") error(pp, t, "Expected '%s'", ")");
    *rest = t;
    return head.next;
}

Macro_Argument* find_arg(Macro_Argument* args, const Token* t) {
    for (Macro_Argument* a = args; a; a = a->next)
        if (a->name == t->text) return a;
    return nullptr;
}

Token* paste(Preprocessor& pp, const Token* lhs, const Token* rhs) {
    std::string joined;
    if (lhs) joined.append(lhs->text);
    if (rhs) joined.append(rhs->text);
    Token* t = lex_text(pp, joined, "<cpp>");
    if (t->kind == Token_Kind::EOF_) return nullptr;
    Token* r = copy(pp, t);
    r->line_start = true;
    r->space_before = false;
    r->hideset = nullptr;
    r->expanded_from = nullptr;
    return r;
}

// Substitutes the arguments into a function-like macro's body.
Token* substitute(Preprocessor& pp, const Macro* m, Macro_Argument* args) {
    Token head;
    Token* tail = &head;
    auto append = [&](Token* t) {
        if (!spend(pp, t, 1)) return;
        tail->next = copy(pp, t);
        tail = tail->next;
    };
    auto append_list = [&](Token* list) {
        for (Token* t = list; !is_eof(t); t = t->next) append(t);
    };
    auto replace_last = [&](Token* pasted) {
        if (tail == &head) {
            if (pasted) append(pasted);
            return;
        }
        // Find the token before tail and put the pasted one in its place.
        Token* prev = &head;
        while (prev->next != tail) prev = prev->next;
        if (pasted) {
            prev->next = pasted;
            tail = pasted;
        } else {
            prev->next = nullptr;
            tail = prev;
        }
    };
    for (Token* t = m->body; !is_eof(t);) {
        if (!spend(pp, t, 1)) break;
        if (pp.budget_reported) break;
        if (t->kind == Token_Kind::PASTE) {
            Token* r = t->next;
            if (is_eof(r)) {
                if (tail != &head) replace_last(paste(pp, tail, nullptr));
                t = r;
                continue;
            }
            Macro_Argument* arg = is_param(m, r->text) ? find_arg(args, r) : nullptr;
            if (arg) {
                if (!is_eof(arg->tokens)) {
                    replace_last(paste(pp, tail == &head ? nullptr : tail, arg->tokens));
                    append_list(arg->tokens->next);
                }
            } else {
                replace_last(paste(pp, tail == &head ? nullptr : tail, r));
            }
            t = r->next;
            continue;
        }
        Macro_Argument* arg = is_param(m, t->text) ? find_arg(args, t) : nullptr;
        if (arg && !is_eof(t->next) && t->next->kind == Token_Kind::PASTE) {
            if (is_eof(arg->tokens)) {
                Token* r = t->next->next;
                if (is_eof(r)) {
                    t = r;
                    continue;
                }
                Macro_Argument* rarg = is_param(m, r->text) ? find_arg(args, r) : nullptr;
                if (rarg) {
                    append_list(rarg->tokens);
                } else {
                    append(r);
                }
                t = r->next;
                continue;
            }
            append_list(arg->tokens);
            t = t->next;
            continue;
        }
        if (arg) {
            Token* expanded = preprocess_tokens(pp, arg->tokens);
            if (!is_eof(expanded)) {
                expanded->line_start = t->line_start;
                expanded->space_before = t->space_before;
            }
            append_list(expanded);
            t = t->next;
            continue;
        }
        append(t);
        t = t->next;
    }
    tail->next = nullptr;
    return head.next;
}

// Links the expansion in front of `after`, with the hide-set and origin.
Token* splice(Preprocessor& pp, Token* list, Token* after, Hideset* hs, Token* origin, bool copy_tokens) {
    Token head;
    Token* tail = &head;
    for (Token* t = list; t && !is_eof(t); t = t->next) {
        Token* c = copy_tokens ? copy(pp, t) : t;
        c->hideset = hideset_union(pp, c->hideset, hs);
        c->expanded_from = origin;
        tail->next = c;
        tail = c;
    }
    tail->next = after;
    Token* first = head.next;
    if (first) {
        first->line_start = origin->line_start;
        first->space_before = origin->space_before;
    }
    return first;
}

// Returns the token at which processing goes on, or null when t is no
// macro use.
Token* expand_macro(Preprocessor& pp, Token* t) {
    if (hideset_contains(t->hideset, t->text)) return nullptr;
    Macro* m = find_macro(pp, t);
    if (!m) return nullptr;
    if (pp.budget_reported) return nullptr;
    if (m->generator) {
        Token* r = m->generator(pp, t);
        r->next = t->next;
        return r;
    }
    if (m->object_like) {
        long n = 0;
        for (Token* b = m->body; !is_eof(b); b = b->next) ++n;
        if (!spend(pp, t, n + 1)) return nullptr;
        Hideset* hs = hideset_union(pp, t->hideset, hideset_new(pp, m->name));
        Token* after = t->next;
        Token* first = splice(pp, m->body, after, hs, t, true);
        if (!first) {
            Token* next = skip(after);
            if (next) {
                next = copy(pp, next);
                next->line_start = t->line_start;
                next->space_before = t->space_before;
                // The copy stands in for the original in the list.
                Token* original = skip(after);
                next->next = original->next;
            }
            return next;
        }
        return first;
    }
    Token* lparen = skip(t->next);
    if (is_eof(lparen) || lparen->kind != Token_Kind::LPAREN) return nullptr;
    if (pp.nesting >= preprocess_nesting_limit) {
        if (!pp.nesting_reported) {
            pp.nesting_reported = true;
            reporter_report_diagnostic(*pp.reporter, Diagnostic_Severity::ERROR, t->position.offset,
                                       "Macro arguments nested deeper than %d levels", preprocess_nesting_limit);
        }
        return nullptr;
    }
    if (!spend(pp, t, 1)) return nullptr;
    Token* rparen = nullptr;
    Macro_Argument* args = read_args(pp, &rparen, lparen->next, m);
    ++pp.nesting;
    Token* body = substitute(pp, m, args);
    --pp.nesting;
    Hideset* hs = hideset_intersection(pp, t->hideset, rparen->hideset);
    hs = hideset_union(pp, hs, hideset_new(pp, m->name));
    Token* after = is_eof(rparen) ? rparen : rparen->next;
    Token* first = splice(pp, body, after, hs, t, false);
    if (!first) {
        Token* next = skip(after);
        if (next && !is_eof(next)) {
            Token* c = copy(pp, next);
            c->line_start = t->line_start;
            c->space_before = t->space_before;
            c->next = next->next;
            return c;
        }
        return next;
    }
    return first;
}

// The common end-of-directive check on the token after what a directive took.
Token* end_directive(Preprocessor& pp, Token* n, Token** append_as_text) {
    n = skip(n);
    *append_as_text = nullptr;
    if (is_eof(n) || n->line_start) return n;
    error(pp, n, "Unknown preprocessing directive: '%s'", text_of(n).c_str());
    return skip(n->next);
}

Token* take_tokens(Token* t, int count) {
    t = skip(t);
    for (int i = 0; i < count && !is_eof(t); ++i) t = skip(t->next);
    return t;
}

Token* directive(Preprocessor& pp, Token* hash) {
    Token* name = skip(hash->next);
    Token* rest = nullptr;
    Token* unused = nullptr;
    if (is_eof(name)) return name;
    const std::string_view n = name->text;
    if (n == "define") {
        define_macro(pp, &rest, name);
        return rest;
    }
    if (n == "undef") {
        Token* m = skip(name->next);
        if (is_eof(m)) {
            error(pp, m, "Expected identifier for macro");
            return m;
        }
        if (!token_is_word(m->kind)) error(pp, m, "Expected identifier for macro");
        pp.macros.erase(m->text);
        return skip_line(pp, m->next);
    }
    if (n == "if") {
        const int64_t v = eval_if(pp, &rest, name);
        push_cond(pp, hash, v != 0);
        return v != 0 ? rest : skip_group(rest);
    }
    if (n == "ifdef" || n == "ifndef") {
        Token* m = skip(name->next);
        const bool defined = !is_eof(m) && find_macro(pp, m) != nullptr;
        const bool taken = n == "ifdef" ? defined : !defined;
        push_cond(pp, hash, taken);
        rest = skip_line(pp, is_eof(m) ? m : m->next);
        return taken ? rest : skip_group(rest);
    }
    if (n == "elif") {
        Conditional* c = pp.conditionals;
        if (!c) {
            error(pp, hash, "Stray '#elif'");
            copy_line(pp, &rest, name->next);
            return rest;
        }
        if (c->group == Group::ELSE_GROUP) error(pp, hash, "Stray '#elif'");
        c->group = Group::ELIF_GROUP;
        if (c->taken) return skip_group(name->next);
        const int64_t v = eval_if(pp, &rest, name);
        if (v != 0) {
            c->taken = true;
            return rest;
        }
        return skip_group(rest);
    }
    if (n == "else") {
        Conditional* c = pp.conditionals;
        if (!c) {
            error(pp, hash, "Stray '#else'");
            copy_line(pp, &rest, name->next);
            return rest;
        }
        if (c->group == Group::ELSE_GROUP) error(pp, hash, "Stray '#else'");
        c->group = Group::ELSE_GROUP;
        rest = skip_line(pp, name->next);
        if (c->taken) return skip_group(rest);
        c->taken = true;
        return rest;
    }
    if (n == "endif") {
        if (!pp.conditionals) {
            error(pp, hash, "Stray '#endif'");
            copy_line(pp, &rest, name->next);
            return rest;
        }
        pp.conditionals = pp.conditionals->next;
        return skip_line(pp, name->next);
    }
    if (n == "error") {
        Token* m = skip(name->next);
        error(pp, name, "error %s", text_of(m).c_str());
        return skip_line(pp, is_eof(m) ? m : m->next);
    }
    if (n == "pragma") {
        Token* m = skip(name->next);
        if (is_eof(m)) return m;
        if (!token_is_word(m->kind)) error(pp, m, "Expected identifier for macro");
        copy_line(pp, &rest, m->next);
        return rest;
    }
    if (n == "version") return end_directive(pp, take_tokens(name->next, 2), &unused);
    if (n == "extension") return end_directive(pp, take_tokens(name->next, 3), &unused);
    return end_directive(pp, name, &unused);
}

Token* preprocess_tokens(Preprocessor& pp, Token* t) {
    Token head;
    Token* tail = &head;
    t = skip(t);
    while (t) {
        if (t->kind == Token_Kind::EOF_) {
            tail->next = copy(pp, t);
            tail = tail->next;
            break;
        }
        if (Token* expanded = expand_macro(pp, t)) {
            t = skip(expanded);
            continue;
        }
        if (t->kind == Token_Kind::HASH) {
            t = skip(directive(pp, t));
            continue;
        }
        tail->next = copy(pp, t);
        tail = tail->next;
        t = skip(t->next);
    }
    tail->next = nullptr;
    return head.next;
}

}  // namespace

int64_t preprocess_integer_value(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() >= 3 && s[0] == '0') {
        switch (s[1]) {
        case 'b': base = 2; break;
        case 'o': base = 8; break;
        case 'd': base = 10; break;
        case 'z': base = 12; break;
        case 'x': base = 16; break;
        default: break;
        }
        if (s[1] == 'b' || s[1] == 'o' || s[1] == 'd' || s[1] == 'z' || s[1] == 'x') s.remove_prefix(2);
    }
    uint64_t v = 0;
    for (const char c : s) {
        if (c == '_') continue;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c - 'A' + 10;
        else
            break;
        if (d >= base) break;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    return static_cast<int64_t>(negative ? 0 - v : v);
}

Token* preprocess(Token* first, Reporter& reporter, std::pmr::memory_resource* memory, Program_Kind kind) {
    Preprocessor pp(memory);
    pp.source = first ? first->source : nullptr;
    pp.reporter = &reporter;
    add_obj_macro(pp, "__LINE__", nullptr)->generator = macro_line;
    add_obj_macro(pp, "__COUNTER__", nullptr)->generator = macro_counter;
    add_obj_macro(pp, "__KSL__", nullptr)->generator = macro_ksl;
    const char* stage = kind == Program_Kind::VERTEX     ? "__KSL_VS__"
                        : kind == Program_Kind::FRAGMENT ? "__KSL_FS__"
                                                         : "__KSL_CS__";
    add_obj_macro(pp, stage, nullptr)->generator = macro_ksl;
    Token* out = preprocess_tokens(pp, first);
    if (pp.conditionals) {
        reporter_report_diagnostic(reporter, Diagnostic_Severity::ERROR, out ? out->position.offset : 0,
                                   "Unterminated conditional directive");
    }
    return out;
}

}  // namespace ksl
