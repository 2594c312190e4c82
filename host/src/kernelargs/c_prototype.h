// Parsing the parameter list of a kernel prototype.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "c_tokens.h"
#include "c_types.h"

namespace qxhost::kernelargs {

struct CParameter {
    const CTypeInfo* type;  // the element type (never null)
    bool pointer;           // declared as a pointer (or an array)
    bool constData;         // the data it points to is const (scalars: false)
    std::string name;       // empty when the parameter is unnamed
    CToken start;           // the first token of the parameter
};

// Describes where a token lies, for messages ("position 12", "line 3, column 5 of k.cu").
using TokenLocator = std::function<std::string(const CToken&)>;

// Parses the parameters from tokens[i] up to the token `terminator` (")" or the End token when
// terminator is empty), leaving i on the terminator. Accepts "void" and nothing for no
// parameters. Errors name the token and its place:
//   "Quivex:handleKernelArgs:prototypeSyntax" for what is not a parameter list,
//   "Quivex:handleKernelArgs:unknownType" for a type that is not supported.
std::vector<CParameter> parseParameterList(const std::vector<CToken>& tokens, size_t& i,
                                           const std::string& terminator, const TokenLocator& where);

// The parameters of a prototype text: either a bare parameter list ("float *out, int n") or a
// declaration ("__global__ void name(float *out, int n);", with an optional extern "C").
std::vector<CParameter> parsePrototypeText(const std::string& text);

// "position N" for a one-line text, else "line L, column C".
std::string describePosition(const std::string& text, const CToken& t);

}  // namespace qxhost::kernelargs
