// The C types a kernel parameter may have, with the host class each one maps to.
#pragma once

#include <cstddef>
#include <string>

namespace qxhost::kernelargs {

struct CTypeInfo {
    const char* name;       // canonical spelling: "unsigned int", "float2", ...
    const char* hostClass;  // "int32", "single", "logical", ...
    size_t bytes;           // size of one value
    bool complex;           // a two-component vector type: a complex element
};

// The type of a canonical spelling, null when the name is not a supported type.
const CTypeInfo* findCType(const std::string& canonicalName);

// True for a word that may appear in a type: a base type, signed/unsigned, short/long, a vector
// type name.
bool isTypeWord(const std::string& word);

}  // namespace qxhost::kernelargs
