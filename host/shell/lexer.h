// Tokens of the qxsh language.
#pragma once

#include <string>
#include <vector>

namespace qxsh {

enum class Tok {
    Number,     // text holds the literal, imag set for an i/j suffix
    String,     // text holds the contents with '' already reduced to '
    Ident,
    Keyword,    // if elseif else end for while break continue try catch
    Op,         // operators and punctuation, text holds the spelling
    Newline,    // end of statement without display suppression
    Semi,       // ';' (at statement level: suppress display; in brackets: row break)
    Comma,      // ',' (statement separator, argument separator, column break)
    End         // end of input
};

struct Token {
    Tok kind = Tok::End;
    std::string text;
    double number = 0;
    bool imag = false;
    bool spaceBefore = false;  // whitespace directly before the token
    int line = 1;
    int col = 1;
};

// Raised for lexical and syntax errors; names the position.
struct SyntaxError {
    std::string message;
    int line;
    int col;
    bool incomplete = false;  // the input ended inside an open block or bracket
};

// Splits source text into tokens. Inside [] and {} whitespace and newlines separate elements
// and rows, so the lexer emits Comma and Semi tokens there.
std::vector<Token> tokenize(const std::string& source);

}  // namespace qxsh
