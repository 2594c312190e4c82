// Reader of __global__ functions in CUDA C source.
#include "cuda_source.h"

namespace qxhost::kernelargs {

namespace {

bool isPunct(const CToken& t, const char* text) { return t.kind == CToken::Punct && t.text == text; }

// Index just past the parenthesised group that starts at toks[i] ("(").
size_t skipGroup(const std::vector<CToken>& toks, size_t i) {
    int depth = 0;
    for (; toks[i].kind != CToken::End; ++i) {
        if (isPunct(toks[i], "(")) ++depth;
        else if (isPunct(toks[i], ")") && --depth == 0) return i + 1;
    }
    return i;
}

struct Found {
    std::string name;
    size_t nameIndex;  // the name token; its "(" follows
};

std::vector<Found> scan(const std::vector<CToken>& toks) {
    std::vector<Found> found;
    for (size_t i = 0; toks[i].kind != CToken::End; ++i) {
        if (!(toks[i].kind == CToken::Identifier && toks[i].text == "__global__")) continue;
        // Skip the return type and attributes up to "name (".
        size_t k = i + 1;
        while (toks[k].kind != CToken::End && !isPunct(toks[k], ";") && !isPunct(toks[k], "{")) {
            if (toks[k].kind == CToken::Identifier && isPunct(toks[k + 1], "(")) {
                if (toks[k].text == "__launch_bounds__" || toks[k].text == "__attribute__" ||
                    toks[k].text == "__declspec") {
                    k = skipGroup(toks, k + 1);
                    continue;
                }
                break;
            }
            ++k;
        }
        if (toks[k].kind == CToken::Identifier && isPunct(toks[k + 1], "(")) {
            found.push_back({toks[k].text, k});
            i = skipGroup(toks, k + 1) - 1;
        } else if (toks[k].kind == CToken::End) {
            break;  // the text ends inside the declaration
        } else {
            i = k;
        }
    }
    return found;
}

}  // namespace

std::vector<std::string> globalFunctionNames(const std::string& source) {
    std::vector<std::string> names;
    for (const Found& f : scan(tokenizeC(source))) names.push_back(f.name);
    return names;
}

std::vector<CudaKernelDefinition> findGlobalFunctions(const std::string& source, const std::string& fileName,
                                                      const std::string& name) {
    std::vector<CToken> toks = tokenizeC(source);
    TokenLocator where = [&fileName](const CToken& t) {
        return "line " + std::to_string(t.line) + ", column " + std::to_string(t.column) + " of " + fileName;
    };
    std::vector<CudaKernelDefinition> kernels;
    for (const Found& f : scan(toks)) {
        if (f.name != name) continue;
        size_t p = f.nameIndex + 2;
        kernels.push_back({f.name, parseParameterList(toks, p, ")", where), toks[f.nameIndex].line});
    }
    return kernels;
}

}  // namespace qxhost::kernelargs
