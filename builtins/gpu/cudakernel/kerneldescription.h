// Readers of the nine-element kernel description that the host function
// zephyrix.internal.gpu.handleKernelArgs returns:
//   1 PTX text, 2 entry name, 3 greatest number of outputs, 4 number of inputs n,
//   5 pointer flags, 6 const flags, 7 uint32 directions, 8 cell of class names, 9 complex flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qx.h"

namespace Corvantis::GPU {

// Elements 5 to 9, each with n entries. index counts from 0; a missing element, one of another
// element count or class, or (for the cell) not a vector cell of char arrays raises
// zephyrix:gpu:InvalidArgument with the element's 1-based number.
std::vector<bool> readLogicalVector(const qxArray* cell, size_t index, uint32_t n, qxClassID expected);
std::vector<uint32_t> readUint32Vector(const qxArray* cell, size_t index, uint32_t n, qxClassID expected);
std::vector<std::string> readStringVector(const qxArray* cell, size_t index, uint32_t n, qxClassID expected);

// The texts of a vector cell of char arrays; false when it is not one.
bool cellToStringVector(const qxArray* cell, std::vector<std::string>& out);
// True for every non-zero byte of a logical array.
bool logicalToBoolVector(const qxArray* a, std::vector<bool>& out);

// Elements 1 to 4: a cell of at least nine elements whose first two are char arrays and next
// two numeric scalars, else zephyrix:gpu:InvalidArgument with the number of the first element
// that is not.
std::string readDescriptionText(const qxArray* cell, size_t index);
uint32_t readDescriptionCount(const qxArray* cell, size_t index);
void checkDescriptionCell(const qxArray* cell);

[[noreturn]] void throwInvalidDescriptionElement(size_t index);

}  // namespace Corvantis::GPU
