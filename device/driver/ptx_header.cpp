#include "ptx_header.h"

#include <cctype>

namespace cudaemu::driver {

namespace {

// Walks the text token by token, skipping blanks and comments and counting lines.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}

    bool next(std::string_view& token)
    {
        skip();
        if (pos_ >= s_.size())
            return false;
        size_t start = pos_;
        if (isWord(s_[pos_])) {
            while (pos_ < s_.size() && isWord(s_[pos_]))
                ++pos_;
        } else {
            ++pos_;
        }
        token = s_.substr(start, pos_ - start);
        return true;
    }
    int line() const { return line_; }

private:
    static bool isWord(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
    }
    void skip()
    {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (s_.substr(pos_, 2) == "//") {
                while (pos_ < s_.size() && s_[pos_] != '\n')
                    ++pos_;
            } else if (s_.substr(pos_, 2) == "/*") {
                size_t end = s_.find("*/", pos_ + 2);
                size_t stop = end == std::string_view::npos ? s_.size() : end + 2;
                for (; pos_ < stop; ++pos_)
                    if (s_[pos_] == '\n')
                        ++line_;
            } else {
                return;
            }
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
    int line_ = 1;
};

int leadingNumber(std::string_view s, size_t& used)
{
    int v = 0;
    used = 0;
    while (used < s.size() && std::isdigit(static_cast<unsigned char>(s[used])) && used < 4)
        v = v * 10 + (s[used++] - '0');
    return v;
}

}  // namespace

PtxHeader scanPtxHeader(std::string_view text)
{
    PtxHeader h;
    Scanner sc(text);
    std::string_view tok;
    bool haveVersion = false, haveTarget = false;
    while (!(haveVersion && haveTarget) && sc.next(tok)) {
        if (tok == ".version" && !haveVersion) {
            haveVersion = true;
            std::string_view v;
            if (sc.next(v)) {
                size_t used = 0;
                h.versionMajor = leadingNumber(v, used);
                if (used < v.size() && v[used] == '.') {
                    size_t minorUsed = 0;
                    h.versionMinor = leadingNumber(v.substr(used + 1), minorUsed);
                }
            }
        } else if (tok == ".target" && !haveTarget) {
            haveTarget = true;
            h.targetLine = sc.line();
            std::string_view t;
            while (sc.next(t) && sc.line() == h.targetLine) {
                if (t.substr(0, 3) == "sm_") {
                    size_t used = 0;
                    h.targetSm = leadingNumber(t.substr(3), used);
                    h.target = std::string(t);
                    break;
                }
            }
        } else if (tok == ".entry" || tok == ".func" || tok == ".global" || tok == ".const") {
            break;  // past the module header
        }
    }
    return h;
}

}  // namespace cudaemu::driver
