// Interned names.
#include <deque>
#include <string>
#include <unordered_map>

#include "qcos.h"

namespace qcos {
namespace {

struct NameTable {
    std::deque<std::string> texts{std::string()};  // id 0: the empty name
    std::unordered_map<std::string, unsigned> ids{{std::string(), 0u}};
};

NameTable& table() {
    static NameTable* t = new NameTable;  // kept for the whole process
    return *t;
}

unsigned intern(const std::string& text) {
    NameTable& t = table();
    auto it = t.ids.find(text);
    if (it != t.ids.end()) return it->second;
    unsigned id = static_cast<unsigned>(t.texts.size());
    t.texts.push_back(text);
    t.ids.emplace(text, id);
    return id;
}

}  // namespace

COSNameID::COSNameID(const char* text) : id_(text ? intern(text) : 0) {}
COSNameID::COSNameID(const std::string& text) : id_(intern(text)) {}
const char* COSNameID::c_str() const noexcept { return table().texts[id_].c_str(); }
const std::string& COSNameID::str() const noexcept { return table().texts[id_]; }

}  // namespace qcos
