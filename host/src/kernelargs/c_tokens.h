// Tokens of C text: the kernel prototype and the CUDA C source it may come from.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qxhost::kernelargs {

struct CToken {
    enum Kind { Identifier, Number, Literal, Punct, End };
    Kind kind;
    std::string text;
    size_t line;    // 1-based
    size_t column;  // 1-based
};

// Splits text into identifiers, numbers, string and character literals and punctuation; blanks,
// comments and preprocessor lines are dropped. The list ends with an End token. A comment or
// literal that is not closed raises "Quivex:handleKernelArgs:prototypeSyntax" at its start.
std::vector<CToken> tokenizeC(const std::string& text);

}  // namespace qxhost::kernelargs
