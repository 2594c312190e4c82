// C tokenizer for kernel prototypes and CUDA C sources.
#include "c_tokens.h"

#include <cctype>

#include "qx.h"

namespace qxhost::kernelargs {

namespace {

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool isIdentChar(char c) { return isIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

class Scanner {
public:
    explicit Scanner(const std::string& text) : s_(text) {}

    std::vector<CToken> run() {
        std::vector<CToken> out;
        bool lineStart = true;  // only blanks so far on this line
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n') {
                advance();
                lineStart = true;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c))) {
                advance();
                continue;
            }
            if (c == '/' && peek(1) == '/') {
                while (pos_ < s_.size() && s_[pos_] != '\n') advance();
                continue;
            }
            if (c == '/' && peek(1) == '*') {
                size_t line = line_, col = col_;
                advance(2);
                while (pos_ < s_.size() && !(s_[pos_] == '*' && peek(1) == '/')) advance();
                if (pos_ >= s_.size()) unclosed("comment", line, col);
                advance(2);
                continue;
            }
            if (c == '#' && lineStart) {  // a preprocessor line, with its continuations
                while (pos_ < s_.size() && s_[pos_] != '\n') {
                    if (s_[pos_] == '\\' && peek(1) == '\n') advance();
                    advance();
                }
                continue;
            }
            lineStart = false;
            CToken t{CToken::Punct, "", line_, col_};
            size_t start = pos_;
            if (isIdentStart(c)) {
                t.kind = CToken::Identifier;
                while (pos_ < s_.size() && isIdentChar(s_[pos_])) advance();
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                t.kind = CToken::Number;
                while (pos_ < s_.size() && (isIdentChar(s_[pos_]) || s_[pos_] == '.')) advance();
            } else if (c == '"' || c == '\'') {
                t.kind = CToken::Literal;
                advance();
                while (pos_ < s_.size() && s_[pos_] != c && s_[pos_] != '\n') {
                    if (s_[pos_] == '\\') advance();
                    advance();
                }
                if (pos_ >= s_.size() || s_[pos_] != c) unclosed("literal", t.line, t.column);
                advance();
            } else {
                advance();
            }
            t.text = s_.substr(start, pos_ - start);
            out.push_back(std::move(t));
        }
        out.push_back(CToken{CToken::End, "", line_, col_});
        return out;
    }

private:
    char peek(size_t k) const { return pos_ + k < s_.size() ? s_[pos_ + k] : '\0'; }
    void advance(size_t n = 1) {
        for (size_t i = 0; i < n && pos_ < s_.size(); ++i) {
            if (s_[pos_] == '\n') {
                ++line_;
                col_ = 1;
            } else {
                ++col_;
            }
            ++pos_;
        }
    }
    [[noreturn]] void unclosed(const char* what, size_t line, size_t col) {
        qxErrMsgIdAndTxt("Quivex:handleKernelArgs:prototypeSyntax",
                         "Unterminated %s starting at line %d, column %d.", what, static_cast<int>(line),
                         static_cast<int>(col));
    }

    const std::string& s_;
    size_t pos_ = 0;
    size_t line_ = 1;
    size_t col_ = 1;
};

}  // namespace

std::vector<CToken> tokenizeC(const std::string& text) { return Scanner(text).run(); }

}  // namespace qxhost::kernelargs
