// A small reader of the .entry directives of PTX text: entry names and parameter sizes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qxhost::kernelargs {

struct PtxParam {
    std::string name;
    size_t bytes;
};

struct PtxEntry {
    std::string name;
    size_t line;  // 1-based line of the .entry directive
    std::vector<PtxParam> params;
};

// The .entry functions of the text in order of appearance (.func functions are not listed).
// A parameter list that cannot be read raises "Quivex:handleKernelArgs:ptxSyntax" with the line.
std::vector<PtxEntry> readPtxEntries(const std::string& ptx);

// The C name behind an entry name: the name itself, or for a C++-mangled name of a function
// outside any namespace ("_Z3addPfPKfi") the function name ("add").
std::string cNameOfEntry(const std::string& entryName);

}  // namespace qxhost::kernelargs
