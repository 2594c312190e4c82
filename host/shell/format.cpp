#include "format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace qxsh {

namespace {

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conv = 0;
};

std::string cformat(const std::string& spec, auto... values) {
    int n = std::snprintf(nullptr, 0, spec.c_str(), values...);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, spec.c_str(), values...);
    return out;
}

std::string specText(const Spec& s, const std::string& lengthAndConv) {
    std::string f = "%" + s.flags;
    if (s.width >= 0) f += std::to_string(s.width);
    if (s.precision >= 0) f += "." + std::to_string(s.precision);
    return f + lengthAndConv;
}

// Inf and NaN under any numeric conversion print as text with the width and '-' flag kept.
std::string nonFinite(const Spec& s, long double v) {
    std::string word = std::isnan(v) ? "NaN" : (v < 0 ? "-Inf" : (s.flags.find('+') != std::string::npos ? "+Inf" : "Inf"));
    Spec t;
    t.width = s.width;
    if (s.flags.find('-') != std::string::npos) t.flags = "-";
    return cformat(specText(t, "s"), word.c_str());
}

std::string formatText(const Spec& s, const std::string& text) {
    Spec t = s;
    if (s.conv == 'c') t.precision = -1;
    return cformat(specText(t, "s"), text.c_str());
}

std::string formatNumber(const Spec& s, long double v) {
    if (!std::isfinite(v)) return nonFinite(s, v);
    switch (s.conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            if (v == std::floor(v)) {
                const bool hex = s.conv == 'x' || s.conv == 'X';
                const bool fitsUnsigned = v >= 0 && v < 18446744073709551616.0L;
                const bool fitsSigned = v >= -9223372036854775808.0L && v < 9223372036854775808.0L;
                if (fitsUnsigned && (hex || s.conv == 'u' || !fitsSigned))
                    return cformat(specText(s, s.conv == 'x' ? "llx" : s.conv == 'X' ? "llX" : "llu"),
                                   static_cast<unsigned long long>(v));
                if (fitsSigned) return cformat(specText(s, "lld"), static_cast<long long>(v));
                if (!hex) {
                    // a whole number beyond 64 bits keeps all its digits
                    Spec f = s;
                    f.precision = 0;
                    return cformat(specText(f, "Lf"), v);
                }
            }
            {
                // not an integer: shown in exponent form, as the host does
                Spec e = s;
                e.conv = 'e';
                return cformat(specText(e, "e"), static_cast<double>(v));
            }
        case 'f':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            return cformat(specText(s, std::string(1, s.conv)), static_cast<double>(v));
        case 'c': {
            Spec t = s;
            t.precision = -1;
            std::string ch(1, static_cast<char>(static_cast<long long>(v)));
            return cformat(specText(t, "s"), ch.c_str());
        }
        case 's': {
            // a character code prints as that character, any other number in exponent form
            if (v == std::floor(v) && v >= 0 && v < 256) return formatText(s, std::string(1, static_cast<char>(v)));
            Spec e = s;
            e.conv = 'e';
            e.precision = -1;
            return cformat(specText(e, "e"), static_cast<double>(v));
        }
    }
    return {};
}

char escape(char c) {
    switch (c) {
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case 'a': return '\a';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'v': return '\v';
        case '\\': return '\\';
        default: return 0;
    }
}

// A parsed format: literal pieces and conversions in order.
struct Piece {
    bool isConv = false;
    std::string literal;
    Spec spec;
    bool starWidth = false, starPrecision = false;
};

// Widths and precisions stay below this many characters.
constexpr int kMaxField = 1 << 20;

void addDigit(int& field, char digit, const std::string& f) {
    field = field * 10 + (digit - '0');
    if (field > kMaxField) throw std::invalid_argument("field width or precision too large in format '" + f + "'");
}

std::vector<Piece> parseFormat(const std::string& f) {
    std::vector<Piece> out;
    std::string lit;
    auto flushLiteral = [&] {
        if (!lit.empty()) {
            Piece p;
            p.literal = lit;
            out.push_back(p);
            lit.clear();
        }
    };
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '\\' && i + 1 < f.size() && escape(f[i + 1])) {
            lit += escape(f[++i]);
            continue;
        }
        if (c != '%') {
            lit += c;
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            lit += '%';
            ++i;
            continue;
        }
        Piece p;
        p.isConv = true;
        size_t j = i + 1;
        while (j < f.size() && std::string("-+ #0").find(f[j]) != std::string::npos) p.spec.flags += f[j++];
        if (j < f.size() && f[j] == '*') {
            p.starWidth = true;
            ++j;
        } else if (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) {
            p.spec.width = 0;
            while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) addDigit(p.spec.width, f[j++], f);
        }
        if (j < f.size() && f[j] == '.') {
            ++j;
            if (j < f.size() && f[j] == '*') {
                p.starPrecision = true;
                ++j;
            } else {
                p.spec.precision = 0;
                while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) addDigit(p.spec.precision, f[j++], f);
            }
        }
        if (j >= f.size() || std::string("diufeEgGscxX").find(f[j]) == std::string::npos)
            throw std::invalid_argument("invalid conversion in format '" + f + "'");
        p.spec.conv = f[j];
        flushLiteral();
        out.push_back(p);
        i = j;
    }
    flushLiteral();
    return out;
}

}  // namespace

std::string formatItems(const std::string& format, const std::vector<FormatItem>& items) {
    std::vector<Piece> pieces = parseFormat(format);
    bool hasConv = false;
    for (const Piece& p : pieces) hasConv |= p.isConv;
    std::string out;
    size_t k = 0;        // the next item
    size_t textPos = 0;  // characters of a text item already taken
    auto takeInt = [&](int& target) {
        if (k < items.size() && !items[k].isText) {
            long double v = items[k++].number;
            if (std::isnan(v)) return;
            target = static_cast<int>(std::clamp<long double>(v, -kMaxField, kMaxField));
        }
    };
    do {
        for (const Piece& p : pieces) {
            if (!p.isConv) {
                out += p.literal;
                continue;
            }
            if (k >= items.size() && !items.empty()) return out;  // data ran out: stop here
            Spec s = p.spec;
            if (p.starWidth) takeInt(s.width);
            if (p.starPrecision) takeInt(s.precision);
            if (s.width < -1) s.width = -s.width, s.flags += '-';
            if (k >= items.size()) continue;  // no data at all: conversions print nothing
            const FormatItem& it = items[k];
            if (!it.isText) {
                out += formatNumber(s, it.number);
                ++k;
            } else if (s.conv == 's' || it.text.empty()) {
                out += formatText(s, it.text.substr(textPos));
                ++k;
                textPos = 0;
            } else {
                // other conversions take a text one character at a time
                unsigned char ch = static_cast<unsigned char>(it.text[textPos++]);
                out += s.conv == 'c' ? formatText(s, std::string(1, static_cast<char>(ch))) : formatNumber(s, ch);
                if (textPos == it.text.size()) {
                    ++k;
                    textPos = 0;
                }
            }
        }
    } while (hasConv && k < items.size());
    return out;
}

std::string formatReal(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
    if (v == 0) v = 0;  // no "-0"
    return cformat("%.15g", v);
}

std::string formatInteger(long double v) {
    if (v < 0) return cformat("%lld", static_cast<long long>(v));
    return cformat("%llu", static_cast<unsigned long long>(v));
}

std::string formatComplex(double re, double im) {
    std::string s = formatReal(re);
    if (std::signbit(im) && !std::isnan(im)) s += "-" + formatReal(-im);
    else s += "+" + formatReal(im);
    return s + "i";
}

}  // namespace qxsh
