// The kernel folder and its text files.
#include "gpu/main/kernelfolder.h"

#include <fstream>

#include "qx.h"
#include "services.h"

namespace Corvantis::GPU {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A host text, empty when the host gives none.
std::string hostText(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

std::string appendToPath(const std::string& path, const std::string& text)
{
    std::string result = path;
    if (!path.empty() && !text.empty() && !isSeparator(text.front()) && path.back() != '/' &&
        path.back() != ':') {
        result += '/';
    }
    for (const char c : text) {
        result += c == '\\' ? '/' : c;
    }
    return result;
}

std::string kernelFolderFor(const std::string& root, const std::string& arch)
{
    std::string folder = appendToPath(std::string(), root);
    folder = appendToPath(folder, "toolbox/brixtone/gpu/ptx");
    return appendToPath(folder, arch);
}

std::string kernelFolder()
{
    static const std::string folder = kernelFolderFor(hostText(svQuivexRoot()), hostText(svArch()));
    return folder;
}

std::string readTextFile(const std::string& path)
{
    std::ifstream in(path.c_str());
    if (!in.is_open()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:FileNotFound", "File not found: %s", path.c_str());
    }
    std::string text;
    std::string line;
    while (in.good()) {
        std::getline(in, line);
        text += line;
        text += '\n';
    }
    if ((in.fail() || in.bad()) && !in.eof()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:FileReadError", "An error occurred reading from: %s",
                         path.c_str());
    }
    return text;
}

}  // namespace Corvantis::GPU
