// Parser of the qxsh language: tokens to a statement block.
#pragma once

#include <string>

#include "ast.h"
#include "lexer.h"

namespace qxsh {

// Parses a whole script. Throws SyntaxError naming line and column.
Block parseProgram(const std::string& source);

}  // namespace qxsh
