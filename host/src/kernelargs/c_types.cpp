// Supported C parameter types. The sizes are those of the module's C type size table: long is
// 4 bytes there, and a two-component vector type is a complex element of its component type.
#include "c_types.h"

namespace qxhost::kernelargs {

namespace {

const CTypeInfo kTypes[] = {
    {"bool", "logical", 1, false},
    {"char", "int8", 1, false},
    {"signed char", "int8", 1, false},
    {"unsigned char", "uint8", 1, false},
    {"short", "int16", 2, false},
    {"unsigned short", "uint16", 2, false},
    {"int", "int32", 4, false},
    {"unsigned int", "uint32", 4, false},
    {"long", "int32", 4, false},
    {"unsigned long", "uint32", 4, false},
    {"long long", "int64", 8, false},
    {"unsigned long long", "uint64", 8, false},
    {"float", "single", 4, false},
    {"double", "double", 8, false},
    {"char2", "int8", 2, true},
    {"uchar2", "uint8", 2, true},
    {"short2", "int16", 4, true},
    {"ushort2", "uint16", 4, true},
    {"int2", "int32", 8, true},
    {"uint2", "uint32", 8, true},
    {"long2", "int32", 8, true},
    {"ulong2", "uint32", 8, true},
    {"longlong2", "int64", 16, true},
    {"ulonglong2", "uint64", 16, true},
    {"float2", "single", 8, true},
    {"double2", "double", 16, true},
};

const char* const kModifierWords[] = {"signed", "unsigned", "short", "long"};

}  // namespace

const CTypeInfo* findCType(const std::string& canonicalName) {
    for (const CTypeInfo& t : kTypes)
        if (canonicalName == t.name) return &t;
    return nullptr;
}

bool isTypeWord(const std::string& word) {
    for (const char* m : kModifierWords)
        if (word == m) return true;
    return word.find(' ') == std::string::npos && findCType(word) != nullptr;
}

}  // namespace qxhost::kernelargs
