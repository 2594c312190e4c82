// Internal representation behind qxArray headers.
#pragma once

#include <string>
#include <vector>

#include "qx.h"

namespace qxhost {

enum class BodyKind { Dense, Sparse, Cell, Struct, Object };

// The data block of one or more headers (shared-data copies share it).
struct ArrayBody {
    long refs = 1;
    BodyKind kind = BodyKind::Dense;
    void* pr = nullptr;  // dense/sparse values; cell/struct: qxArray*[]; object: RefCounted*[]
    void* pi = nullptr;  // imaginary plane, null when real
    size_t slots = 0;    // number of elements of pr (sparse: nzmax)
    size_t* jc = nullptr;  // sparse: column starts, n + 1 of them
    size_t* ir = nullptr;  // sparse: row indices, nzmax of them
    std::vector<std::string> fields;  // struct field names
};

size_t elementSizeOf(qxClassID cls);
bool isNumericClass(qxClassID cls);

// Header + body creation. dims are normalised (at least two, trailing ones beyond two dropped).
qxArray* newArray(BodyKind kind, qxClassID cls, size_t ndims, const size_t* dims, bool complex);
// A header sharing body (one more reference).
qxArray* newHeaderFor(const qxArray* a);
void releaseBody(ArrayBody* body);
ArrayBody* cloneBody(const qxArray* a);  // deep copy of a's data

}  // namespace qxhost
