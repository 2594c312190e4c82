#include "lexer.h"

#include <cstdlib>
#include <cstring>

namespace ptx::front {
namespace {

bool isIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c == '%';
}
bool isIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    out.reserve(s.size() / 4 + 16);
    uint32_t line = 1;
    size_t i = 0, n = s.size();
    bool space = true;
    while (i < n) {
        char c = s[i];
        if (c == '\n') { ++line; ++i; space = true; continue; }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') { ++i; space = true; continue; }
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n') ++i;
            space = true;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            uint32_t startLine = line;
            i += 2;
            while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/')) { if (s[i] == '\n') ++line; ++i; }
            if (i + 1 >= n) throw CompileError(startLine, "unterminated comment");
            i += 2;
            space = true;
            continue;
        }
        Token t;
        t.line = line;
        t.spaceBefore = space;
        space = false;
        if (c == '.' && i + 1 < n && isIdentChar(s[i + 1])) {
            size_t j = i + 1;
            while (j < n && isIdentChar(s[j])) ++j;
            t.kind = Tok::Dot;
            t.text = s.substr(i + 1, j - i - 1);
            i = j;
        } else if (isIdentStart(c)) {
            size_t j = i + 1;
            while (j < n && isIdentChar(s[j])) ++j;
            t.kind = Tok::Ident;
            t.text = s.substr(i, j - i);
            i = j;
        } else if (c >= '0' && c <= '9') {
            size_t j = i;
            if (c == '0' && i + 1 < n && (s[i + 1] == 'f' || s[i + 1] == 'F' || s[i + 1] == 'd' || s[i + 1] == 'D')) {
                bool dbl = s[i + 1] == 'd' || s[i + 1] == 'D';
                size_t digits = dbl ? 16 : 8;
                j = i + 2;
                uint64_t v = 0;
                size_t k = 0;
                while (j < n && hexDigit(s[j]) >= 0) { v = (v << 4) | uint64_t(hexDigit(s[j])); ++j; ++k; }
                if (k != digits) throw CompileError(line, "malformed floating-point literal");
                t.kind = dbl ? Tok::F64Bits : Tok::F32Bits;
                t.bits = v;
            } else if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                j = i + 2;
                uint64_t v = 0;
                size_t k = 0;
                while (j < n && hexDigit(s[j]) >= 0) {
                    if (k >= 16) throw CompileError(line, "integer literal out of range");
                    v = (v << 4) | uint64_t(hexDigit(s[j])); ++j; ++k;
                }
                if (k == 0) throw CompileError(line, "malformed hexadecimal literal");
                t.kind = Tok::Int;
                t.bits = v;
            } else if (c == '0' && i + 1 < n && (s[i + 1] == 'b' || s[i + 1] == 'B')) {
                j = i + 2;
                uint64_t v = 0;
                size_t k = 0;
                while (j < n && (s[j] == '0' || s[j] == '1')) {
                    if (k >= 64) throw CompileError(line, "integer literal out of range");
                    v = (v << 1) | uint64_t(s[j] - '0'); ++j; ++k;
                }
                if (k == 0) throw CompileError(line, "malformed binary literal");
                t.kind = Tok::Int;
                t.bits = v;
            } else {
                while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
                bool isFloat = false;
                if (j < n && s[j] == '.' && !(j + 1 < n && isIdentStart(s[j + 1]))) {
                    isFloat = true;
                    ++j;
                    while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
                }
                if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                    size_t k = j + 1;
                    if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
                    if (k < n && s[k] >= '0' && s[k] <= '9') {
                        isFloat = true;
                        j = k;
                        while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
                    }
                }
                std::string lit(s.substr(i, j - i));
                if (isFloat) {
                    t.kind = Tok::Float;
                    t.real = std::strtod(lit.c_str(), nullptr);
                } else {
                    t.kind = Tok::Int;
                    uint64_t v = 0;
                    bool octal = lit.size() > 1 && lit[0] == '0';
                    for (char d : lit) {
                        unsigned dv = unsigned(d - '0');
                        if (octal && dv > 7) throw CompileError(line, "malformed octal literal");
                        uint64_t base = octal ? 8 : 10;
                        if (v > (UINT64_MAX - dv) / base) throw CompileError(line, "integer literal out of range");
                        v = v * base + dv;
                    }
                    t.bits = v;
                }
            }
            if (j < n && (s[j] == 'U' || s[j] == 'u') && t.kind == Tok::Int) ++j;
            if (j < n && isIdentChar(s[j])) throw CompileError(line, "malformed numeric literal");
            t.text = s.substr(i, j - i);
            i = j;
        } else if (c == '"') {
            size_t j = i + 1;
            while (j < n && s[j] != '"' && s[j] != '\n') { if (s[j] == '\\' && j + 1 < n) ++j; ++j; }
            if (j >= n || s[j] != '"') throw CompileError(line, "unterminated string");
            t.kind = Tok::String;
            t.text = s.substr(i + 1, j - i - 1);
            i = j + 1;
        } else if (std::strchr(",;:[]{}()+-|!@<>=*/~&", c) != nullptr && c != 0) {
            t.kind = Tok::Punct;
            t.punct = c;
            ++i;
        } else {
            throw CompileError(line, std::string("unexpected character '") +
                                         (c >= 32 && c < 127 ? std::string(1, c) : std::string("\\x") + "??") + "'");
        }
        out.push_back(t);
    }
    Token end;
    end.kind = Tok::End;
    end.line = line;
    out.push_back(end);
    return out;
}

}  // namespace ptx::front
