// Parser of C kernel parameter lists.
#include "c_prototype.h"

#include "qx.h"

namespace qxhost::kernelargs {

namespace {

const char* const kSyntaxId = "Quivex:handleKernelArgs:prototypeSyntax";

bool isQualifier(const std::string& w) { return w == "const" || w == "volatile"; }
bool isRestrict(const std::string& w) { return w == "__restrict__" || w == "__restrict" || w == "restrict"; }

std::string tokenText(const CToken& t) { return t.kind == CToken::End ? "end of text" : "'" + t.text + "'"; }

[[noreturn]] void unexpected(const CToken& t, const TokenLocator& where) {
    qxErrMsgIdAndTxt(kSyntaxId, "Unable to parse the kernel prototype: unexpected %s at %s.",
                     tokenText(t).c_str(), where(t).c_str());
}

// The canonical type of the specifier words, null when they do not form a supported type.
const CTypeInfo* canonicalType(const std::vector<std::string>& words) {
    int sign = 0;  // 0 none, 1 signed, 2 unsigned
    int shorts = 0, longs = 0;
    std::string base;
    for (const std::string& w : words) {
        if (w == "signed" || w == "unsigned") {
            if (sign) return nullptr;
            sign = w == "signed" ? 1 : 2;
        } else if (w == "short") {
            ++shorts;
        } else if (w == "long") {
            ++longs;
        } else {
            if (!base.empty()) return nullptr;
            base = w;
        }
    }
    if (shorts > 1 || longs > 2 || (shorts && longs)) return nullptr;
    bool integerBase = base.empty() || base == "int";
    if (!integerBase) {
        if (shorts || longs) return nullptr;
        if (base == "char") return findCType(sign == 0 ? "char" : sign == 1 ? "signed char" : "unsigned char");
        return sign ? nullptr : findCType(base);
    }
    std::string name = shorts ? "short" : longs == 1 ? "long" : longs == 2 ? "long long" : "int";
    return findCType(sign == 2 ? "unsigned " + name : name);
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

bool atTerminator(const CToken& t, const std::string& terminator) {
    return terminator.empty() ? t.kind == CToken::End : (t.kind == CToken::Punct && t.text == terminator);
}

CParameter parseParameter(const std::vector<CToken>& toks, size_t& i, const TokenLocator& where) {
    CParameter p{nullptr, false, false, "", toks[i]};
    std::vector<std::string> words;
    const CToken* typeStart = nullptr;
    bool constData = false;
    while (toks[i].kind == CToken::Identifier) {
        const std::string& w = toks[i].text;
        if (isQualifier(w)) {
            constData = constData || w == "const";
        } else if (isTypeWord(w)) {
            if (!typeStart) typeStart = &toks[i];
            words.push_back(w);
        } else if (words.empty()) {
            qxErrMsgIdAndTxt("Quivex:handleKernelArgs:unknownType",
                             "Unknown or unsupported type '%s' in the kernel prototype at %s.", w.c_str(),
                             where(toks[i]).c_str());
        } else {
            break;  // the parameter's name
        }
        ++i;
    }
    if (words.empty()) unexpected(toks[i], where);
    p.type = canonicalType(words);
    if (!p.type)
        qxErrMsgIdAndTxt("Quivex:handleKernelArgs:unknownType",
                         "Unknown or unsupported type '%s' in the kernel prototype at %s.",
                         joinWords(words).c_str(), where(*typeStart).c_str());
    int levels = 0;
    const CToken* secondStar = nullptr;
    while (toks[i].kind == CToken::Punct && toks[i].text == "*") {
        if (++levels == 2) secondStar = &toks[i];
        ++i;
        while (toks[i].kind == CToken::Identifier && (isQualifier(toks[i].text) || isRestrict(toks[i].text))) ++i;
    }
    if (toks[i].kind == CToken::Identifier) {
        if (isTypeWord(toks[i].text) || isQualifier(toks[i].text) || isRestrict(toks[i].text))
            unexpected(toks[i], where);
        p.name = toks[i].text;
        ++i;
    }
    if (toks[i].kind == CToken::Punct && toks[i].text == "[") {
        if (++levels == 2) secondStar = &toks[i];
        ++i;
        if (toks[i].kind == CToken::Number) ++i;
        if (!(toks[i].kind == CToken::Punct && toks[i].text == "]")) unexpected(toks[i], where);
        ++i;
    }
    if (secondStar)
        qxErrMsgIdAndTxt("Quivex:handleKernelArgs:unknownType",
                         "Pointers to pointers are not supported as kernel parameters ('%s' at %s).",
                         secondStar->text.c_str(), where(*secondStar).c_str());
    p.pointer = levels == 1;
    p.constData = p.pointer && constData;
    return p;
}

bool isPunct(const CToken& t, const char* text) { return t.kind == CToken::Punct && t.text == text; }
bool isWord(const CToken& t, const char* text) { return t.kind == CToken::Identifier && t.text == text; }

}  // namespace

std::vector<CParameter> parseParameterList(const std::vector<CToken>& toks, size_t& i,
                                           const std::string& terminator, const TokenLocator& where) {
    std::vector<CParameter> params;
    if (atTerminator(toks[i], terminator)) return params;
    if (isWord(toks[i], "void") && atTerminator(toks[i + 1], terminator)) {
        ++i;
        return params;
    }
    while (true) {
        params.push_back(parseParameter(toks, i, where));
        if (isPunct(toks[i], ",")) {
            ++i;
            continue;
        }
        if (atTerminator(toks[i], terminator)) return params;
        unexpected(toks[i], where);
    }
}

std::string describePosition(const std::string& text, const CToken& t) {
    if (text.find('\n') == std::string::npos) return "position " + std::to_string(t.column);
    return "line " + std::to_string(t.line) + ", column " + std::to_string(t.column);
}

std::vector<CParameter> parsePrototypeText(const std::string& text) {
    std::vector<CToken> toks = tokenizeC(text);
    TokenLocator where = [&text](const CToken& t) { return describePosition(text, t); };
    bool declaration = false;
    for (const CToken& t : toks) declaration = declaration || isPunct(t, "(");
    size_t i = 0;
    if (!declaration) return parseParameterList(toks, i, "", where);

    // [extern "C"] [__global__] void name ( parameters ) [;]
    if (isWord(toks[i], "extern")) {
        ++i;
        if (toks[i].kind != CToken::Literal) unexpected(toks[i], where);
        ++i;
    }
    if (isWord(toks[i], "__global__")) ++i;
    if (!isWord(toks[i], "void")) unexpected(toks[i], where);
    ++i;
    if (toks[i].kind != CToken::Identifier) unexpected(toks[i], where);
    ++i;
    if (!isPunct(toks[i], "(")) unexpected(toks[i], where);
    ++i;
    std::vector<CParameter> params = parseParameterList(toks, i, ")", where);
    ++i;
    if (isPunct(toks[i], ";")) ++i;
    if (toks[i].kind != CToken::End) unexpected(toks[i], where);
    return params;
}

}  // namespace qxhost::kernelargs
