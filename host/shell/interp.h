// The evaluator: workspace, statements, expressions, calls and object dispatch.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ast.h"
#include "indexing.h"
#include "value.h"

namespace qxsh {

class Interp;

// A builtin host function of the shell. nargout 0 means a statement call (one result may still
// be given back, it becomes ans).
using Builtin = std::function<std::vector<Value>(Interp&, int nargout, std::vector<Value>& args)>;

// An error as a script sees it.
struct ScriptError {
    std::string identifier;
    std::string message;
};

class Interp {
public:
    Interp();

    // Runs a parsed program; errors leave as exceptions (HostError and the host's exceptions).
    void run(const Block& program);

    // Function table.
    void define(const std::string& name, Builtin fn);
    bool isFunction(const std::string& name) const;
    std::vector<std::string> functionNames() const;

    // Calls a function by name with dispatch on object arguments. Arguments marked as reusable
    // temporaries keep their mark during the call.
    std::vector<Value> call(const std::string& name, std::vector<Value>& args, int nargout);

    // Variables.
    std::map<std::string, Value>& variables() { return vars_; }

    // Turns whatever a failed call threw into identifier and message; rethrows what is not an
    // error (nothing else is expected).
    static ScriptError describe(std::exception_ptr e);

private:
    enum class Flow { Normal, Break, Continue };
    struct Link {
        enum Kind { Paren, Brace, Dot } kind;
        const Expr* expr;  // the Index, CellIndex or Field node
    };

    std::map<std::string, Value> vars_;
    std::map<std::string, Builtin> functions_;
    // Stack of values that 'end' refers to, with the subscript position and count.
    struct EndContext {
        const Value* value;
        size_t k, n;
    };
    std::vector<EndContext> endStack_;
    bool exclusiveRoot_ = false;  // the variable being assigned is held by nothing else

    Flow execBlock(const Block& b);
    Flow exec(const Stmt& s);
    void assign(const Expr& target, const Value& v);
    Value assignInto(const Value* current, const std::vector<Link>& links, const std::vector<Subscripts>& pre, size_t at,
                     const Value& v);

    Value eval(const Expr& e);
    std::vector<Value> evalMulti(const Expr& e, int nargout);
    std::vector<Value> evalChain(const Expr& e, int nargout);
    std::vector<Value> applyLinks(std::vector<Value> cur, const std::vector<Link>& links, size_t from, int nargout);
    std::vector<Value> evalArgs(const std::vector<ExprPtr>& args);
    Subscripts evalSubscripts(const std::vector<ExprPtr>& args, const Value& base);
    // True for expressions whose value is a fresh temporary (not a variable or a part of one).
    bool isTemporary(const Expr& e) const;
    Value evalMatrix(const Expr& e);
    Value evalCell(const Expr& e);
    Value evalRange(const Expr& e);
    Value unary(const std::string& op, const Value& a);

    void display(const std::string& name, const Value& v);
};

}  // namespace qxsh
