// Syntax tree of the qxsh language.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qxsh {

struct Expr;
struct Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

enum class ExprKind {
    Number,    // number, imag
    String,    // text
    Ident,     // name
    Colon,     // a bare ':' as an index
    End,       // 'end' inside an index
    Unary,     // op, a
    Binary,    // op, a, b
    Range,     // a : b  or  a : step : b  (args = {a, step, b} or {a, b})
    Postfix,   // op ("'" or ".'"), a
    Matrix,    // rows of elements
    Cell,      // rows of elements
    Index,     // a(args)
    CellIndex, // a{args}
    Field,     // a.name
};

struct Expr {
    ExprKind kind;
    int line = 0, col = 0;
    double number = 0;
    bool imag = false;
    std::string text;  // string contents, identifier, operator or field name
    ExprPtr a, b;
    std::vector<ExprPtr> args;
    std::vector<std::vector<ExprPtr>> rows;

    Expr(ExprKind k, int l, int c) : kind(k), line(l), col(c) {}
};

enum class StmtKind { Expr, Assign, MultiAssign, If, For, While, Break, Continue, Try };

struct IfClause {
    ExprPtr cond;  // null for else
    Block body;
};

struct Stmt {
    StmtKind kind;
    int line = 0, col = 0;
    bool display = true;          // no ';' after it
    ExprPtr expr;                 // Expr: the expression; Assign: right side; For/While: range/cond
    ExprPtr target;               // Assign: the left side (Ident, Index, CellIndex or Field chain)
    std::vector<ExprPtr> targets; // MultiAssign: left sides, null for '~'
    std::string var;              // For: loop variable; Try: catch identifier (may be empty)
    std::vector<IfClause> clauses;
    Block body, handler;

    Stmt(StmtKind k, int l, int c) : kind(k), line(l), col(c) {}
};

}  // namespace qxsh
