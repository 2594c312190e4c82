// Values of the shell: host arrays shared by reference, copied before a write when shared.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qx.h"

namespace qxsh {

using Dims = std::vector<size_t>;

struct ArrayDeleter {
    void operator()(qxArray* a) const { qxDestroyArray(a); }
};
using Value = std::shared_ptr<qxArray>;

// Takes ownership of a new host array.
inline Value own(qxArray* a) { return Value(a, ArrayDeleter()); }
// A value holding its own reference to the data of a borrowed array (cell element, field).
Value borrowCopy(const qxArray* a);
// A deep copy when v is shared with anyone else, else v itself; use before writing.
Value unshare(Value v);

// Raises a host error (identifier may be empty) with a printf-style message.
[[noreturn]] void raise(const char* id, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- classes ----
inline qxClassID classOf(const qxArray* a) { return static_cast<qxClassID>(a->classID); }
inline bool isIntegerClass(qxClassID c) { return c >= qxINT8_CLASS && c <= qxUINT64_CLASS; }
inline bool isFloatClass(qxClassID c) { return c == qxDOUBLE_CLASS || c == qxSINGLE_CLASS; }
inline bool isNumericClass(qxClassID c) { return c >= qxDOUBLE_CLASS && c <= qxUINT64_CLASS; }
// Numeric, logical or char: arrays that arithmetic accepts.
inline bool isArithClass(qxClassID c) { return isNumericClass(c) || c == qxLOGICAL_CLASS || c == qxCHAR_CLASS; }
inline bool isObject(const qxArray* a) { return a->classID >= qxOBJECT_CLASS; }
std::string className(const qxArray* a);
// Range of an integer class as long double.
long double intMin(qxClassID c);
long double intMax(qxClassID c);

// ---- dimensions ----
Dims dimsOf(const qxArray* a);
inline size_t numelOf(const qxArray* a) { return a->numel; }
size_t numelOf(const Dims& d);  // SIZE_MAX when the product does not fit
// Drops trailing singleton dimensions beyond the second.
Dims normDims(Dims d);
std::string dimsText(const Dims& d);  // "2x3"
void setDims(qxArray* a, const Dims& d);

// ---- making values ----
Value makeNumeric(const Dims& d, qxClassID cls, bool complex = false);
Value makeDouble(double v);
Value makeComplex(double re, double im);
Value makeLogical(bool v);
Value makeString(const std::string& s);
Value makeEmpty();  // 0x0 double
Value makeCell(const Dims& d);
Value makeRow(const std::vector<double>& v);

// ---- reading values ----
// Element as long double (real or imaginary part) of a dense numeric, logical or char array.
long double realAt(const qxArray* a, size_t i);
long double imagAt(const qxArray* a, size_t i);
// The value converted by the class rules: round half away, saturate, NaN to 0 for integers.
void storeAt(qxArray* a, size_t i, long double re, long double im = 0);
bool isComplexValue(const qxArray* a);
std::string textOf(const qxArray* a);  // a char array's text; raises otherwise
bool isText(const qxArray* a);         // char row or empty char
double scalarOf(const qxArray* a, const char* what);  // a real numeric scalar, raises otherwise

// Full (dense) copy of a sparse array; other arrays come back unchanged.
Value toFull(const Value& v);
// Drops an all-zero imaginary plane of a complex numeric array.
Value dropZeroImag(Value v);

}  // namespace qxsh
