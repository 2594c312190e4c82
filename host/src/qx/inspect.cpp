// Inspecting host arrays: sizes, classes, values and text.
#include <cmath>
#include <cstring>

#include "array_body.h"
#include "elements.h"

using namespace qxhost;

namespace {

struct ClassName {
    qxClassID id;
    const char* name;
};
const ClassName kClassNames[] = {
    {qxCELL_CLASS, "cell"},       {qxSTRUCT_CLASS, "struct"}, {qxLOGICAL_CLASS, "logical"},
    {qxCHAR_CLASS, "char"},       {qxDOUBLE_CLASS, "double"}, {qxSINGLE_CLASS, "single"},
    {qxINT8_CLASS, "int8"},       {qxUINT8_CLASS, "uint8"},   {qxINT16_CLASS, "int16"},
    {qxUINT16_CLASS, "uint16"},   {qxINT32_CLASS, "int32"},   {qxUINT32_CLASS, "uint32"},
    {qxINT64_CLASS, "int64"},     {qxUINT64_CLASS, "uint64"}, {qxFUNCTION_CLASS, "function_handle"},
};

bool isDenseValueArray(const qxArray* a) {
    if (!a || a->body->kind != BodyKind::Dense) return false;
    qxClassID c = static_cast<qxClassID>(a->classID);
    return isNumericClass(c) || c == qxLOGICAL_CLASS || c == qxCHAR_CLASS;
}

bool isIntegerValued(long double v) { return std::isfinite(v) && v == std::floor(v); }

bool allIntegerValued(const qxArray* a) {
    if (!isDenseValueArray(a) || a->pi) return false;
    for (size_t i = 0; i < a->numel; ++i)
        if (!isIntegerValued(readElement(static_cast<qxClassID>(a->classID), a->pr, i))) return false;
    return true;
}

// Value of element (0-based linear index) of a sparse array, real or imaginary plane.
long double sparseElement(const qxArray* a, size_t index, bool imag) {
    const ArrayBody* b = a->body;
    size_t m = a->dims[0];
    if (m == 0) return 0;
    size_t col = index / m, row = index % m;
    const void* plane = imag ? b->pi : b->pr;
    if (!plane) return 0;
    for (size_t k = b->jc[col]; k < b->jc[col + 1]; ++k)
        if (b->ir[k] == row) return readElement(static_cast<qxClassID>(a->classID), plane, k);
    return 0;
}

void appendUtf8(std::string& out, unsigned c) {
    if (c < 0x100) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

namespace qxhost {

double getRealAsDouble(const qxArray* a, size_t index) {
    if (!a || index >= a->numel) return 0;
    if (a->body->kind == BodyKind::Sparse) return static_cast<double>(sparseElement(a, index, false));
    if (!isDenseValueArray(a)) return 0;
    return static_cast<double>(readElement(static_cast<qxClassID>(a->classID), a->pr, index));
}

double getImagAsDouble(const qxArray* a, size_t index) {
    if (!a || index >= a->numel || !a->pi) return 0;
    if (a->body->kind == BodyKind::Sparse) return static_cast<double>(sparseElement(a, index, true));
    return static_cast<double>(readElement(static_cast<qxClassID>(a->classID), a->pi, index));
}

void setFromDouble(qxArray* a, size_t index, double re, double im) {
    if (!isDenseValueArray(a))
        raiseError("Quivex:array:notNumeric", "Only dense numeric, logical and char arrays have elements to set.");
    if (index >= a->numel) raiseError("Quivex:array:indexOutOfRange", "Index exceeds the number of elements.");
    qxClassID c = static_cast<qxClassID>(a->classID);
    writeElement(c, a->pr, index, re);
    if (a->pi) writeElement(c, a->pi, index, im);
}

}  // namespace qxhost

extern "C" {

size_t qxGetNumberOfElements(const qxArray* a) { return a ? a->numel : 0; }

double qxGetScalar(const qxArray* a) {
    if (!a) raiseError("Quivex:scalar:notNumeric", "A value is required.");
    qxClassID c = static_cast<qxClassID>(a->classID);
    if (!isNumericClass(c) && c != qxLOGICAL_CLASS && c != qxCHAR_CLASS)
        raiseError("Quivex:scalar:notNumeric",
                   formatMessage("A numeric value is required, not a value of class %s.", qxGetClassName(a)));
    if (a->numel == 0) return 0;
    return getRealAsDouble(a, 0);
}

int64_t qxGetScalarInt(const qxArray* a) {
    double d = qxGetScalar(a);
    if (a->numel == 0) return 0;
    if (a->body->kind == BodyKind::Dense) {
        if (a->classID == qxINT64_CLASS) return static_cast<const int64_t*>(a->pr)[0];
        if (a->classID == qxUINT64_CLASS) return static_cast<int64_t>(static_cast<const uint64_t*>(a->pr)[0]);
    }
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

bool qxIsScalar(const qxArray* a) { return a && a->numel == 1; }
bool qxIsEmpty(const qxArray* a) { return a && a->numel == 0; }
bool qxIsVector(const qxArray* a) { return a && a->ndims == 2 && (a->dims[0] == 1 || a->dims[1] == 1); }
bool qxIsIntScalar(const qxArray* a) { return qxIsScalar(a) && allIntegerValued(a); }
bool qxIsIntVector(const qxArray* a) { return qxIsVector(a) && allIntegerValued(a); }

const char* qxArrayClassIDName(qxClassID cls) {
    for (const auto& c : kClassNames)
        if (c.id == cls) return c.name;
    if (const char* obj = objectClassName(cls)) return obj;
    return "unknown";
}

qxClassID qxClassIDFromClassName(const char* name) {
    if (!name) return qxVOID_CLASS;
    for (const auto& c : kClassNames)
        if (std::strcmp(c.name, name) == 0) return c.id;
    for (int id = qxOBJECT_CLASS; const char* obj = objectClassName(static_cast<qxClassID>(id)); ++id)
        if (std::strcmp(obj, name) == 0) return static_cast<qxClassID>(id);
    return qxVOID_CLASS;
}

qxClassID qxGetClassID(const qxArray* a) { return a ? static_cast<qxClassID>(a->classID) : qxUNKNOWN_CLASS; }

const char* qxGetClassName(const qxArray* a) { return a ? qxArrayClassIDName(qxGetClassID(a)) : "unknown"; }

bool qxIsClass(const qxArray* a, const char* className) {
    return a && className && std::strcmp(qxGetClassName(a), className) == 0;
}

size_t qxGetNumberOfDimensions_730(const qxArray* a) { return a ? a->ndims : 0; }
const size_t* qxGetDimensions_730(const qxArray* a) { return a ? a->dims : nullptr; }
size_t qxGetM(const qxArray* a) { return a ? a->dims[0] : 0; }
size_t qxGetN(const qxArray* a) {
    if (!a) return 0;
    size_t n = 1;
    for (size_t i = 1; i < a->ndims; ++i) n *= a->dims[i];
    return n;
}
size_t qxGetElementSize(const qxArray* a) { return a ? a->elementSize : 0; }

void* qxGetData(const qxArray* a) { return a ? a->pr : nullptr; }
void* qxGetImagData(const qxArray* a) { return a ? a->pi : nullptr; }
double* qxGetPr(const qxArray* a) { return static_cast<double*>(qxGetData(a)); }
double* qxGetPi(const qxArray* a) { return static_cast<double*>(qxGetImagData(a)); }
bool* qxGetLogicals(const qxArray* a) { return qxIsLogical(a) ? static_cast<bool*>(a->pr) : nullptr; }
qxChar* qxGetChars(const qxArray* a) { return qxIsChar(a) ? static_cast<qxChar*>(a->pr) : nullptr; }

size_t* qxGetJc_730(const qxArray* a) { return a ? a->body->jc : nullptr; }
size_t* qxGetIr_730(const qxArray* a) { return a ? a->body->ir : nullptr; }
size_t qxGetNzmax_730(const qxArray* a) { return qxIsSparse(a) ? a->body->slots : 0; }

bool qxIsComplex(const qxArray* a) { return a && (a->flags & qxFLAG_NUMERIC) && a->pi; }
bool qxIsSparse(const qxArray* a) { return a && (a->flags & qxFLAG_SPARSE); }
bool qxIsNumeric(const qxArray* a) { return a && (a->flags & qxFLAG_NUMERIC); }
bool qxIsLogical(const qxArray* a) { return a && a->classID == qxLOGICAL_CLASS; }
bool qxIsChar(const qxArray* a) { return a && a->classID == qxCHAR_CLASS; }
bool qxIsCell(const qxArray* a) { return a && a->classID == qxCELL_CLASS; }
bool qxIsStruct(const qxArray* a) { return a && a->classID == qxSTRUCT_CLASS; }
bool qxIsDouble(const qxArray* a) { return a && a->classID == qxDOUBLE_CLASS; }
bool qxIsSingle(const qxArray* a) { return a && a->classID == qxSINGLE_CLASS; }

}  // extern "C"

std::string qxArrayToStdString(const qxArray* a) {
    if (!qxIsChar(a) || a->body->kind != BodyKind::Dense)
        raiseError("Quivex:string:notChar", "A character array is required.");
    const qxChar* c = static_cast<const qxChar*>(a->pr);
    std::string out;
    out.reserve(a->numel);
    for (size_t i = 0; i < a->numel; ++i) appendUtf8(out, c[i]);
    return out;
}
