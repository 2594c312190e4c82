// Indexing, indexed assignment and concatenation of host arrays of every kind.
#pragma once

#include <vector>

#include "value.h"

namespace qxsh {

// One subscript: ':' (colon) or an array of positions or a logical mask.
struct Subscript {
    bool colon = false;
    Value v;
};
using Subscripts = std::vector<Subscript>;

// The value of 'end' in subscript k of n subscripts of x.
size_t endValue(const qxArray* x, size_t k, size_t n);

// x(subs) for numeric, logical, char, cell (a sub-cell), struct and object arrays.
Value indexArray(const Value& x, const Subscripts& subs);
// x(subs) = v; x may be null (a new variable). Returns the new array. exclusive: nothing but the
// caller holds x, so it may change in place; x is left unchanged when the assignment fails.
Value assignIndex(Value x, const Subscripts& subs, const Value& v, bool exclusive);
// x(subs) = [] : removes elements.
Value deleteElements(Value x, const Subscripts& subs);

// c{subs}: the elements selected (a list).
std::vector<Value> cellElements(const Value& c, const Subscripts& subs);
// c{subs} = v for one selected element; c may be null. exclusive as for assignIndex.
Value assignCell(Value c, const Subscripts& subs, const Value& v, bool exclusive);

// s.name of a struct element (s must have exactly one element), and s.name = v (s may be null).
Value getField(const Value& s, const std::string& name);
Value setField(Value s, const std::string& name, const Value& v, bool exclusive);

// [a b ...] along dimension dim (0 rows, 1 columns, ...). Empty 0x0 arrays are skipped.
Value concatenate(const std::vector<Value>& parts, size_t dim);

// An empty array of the same kind as x, with dims d.
Value makeLike(const qxArray* x, const Dims& d, bool complex);
// Copies element si of src into element di of dst (same kind; numeric classes must match).
void copyElement(qxArray* dst, size_t di, const qxArray* src, size_t si);

}  // namespace qxsh
