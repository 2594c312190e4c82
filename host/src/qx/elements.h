// Reading and writing single elements of dense planes with the host's conversion rules.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "qx.h"

namespace qxhost {

inline long double readElement(qxClassID cls, const void* plane, size_t i) {
    switch (cls) {
    case qxDOUBLE_CLASS: return static_cast<const double*>(plane)[i];
    case qxSINGLE_CLASS: return static_cast<const float*>(plane)[i];
    case qxINT8_CLASS: return static_cast<const int8_t*>(plane)[i];
    case qxUINT8_CLASS: case qxLOGICAL_CLASS: return static_cast<const uint8_t*>(plane)[i];
    case qxINT16_CLASS: return static_cast<const int16_t*>(plane)[i];
    case qxUINT16_CLASS: case qxCHAR_CLASS: return static_cast<const uint16_t*>(plane)[i];
    case qxINT32_CLASS: return static_cast<const int32_t*>(plane)[i];
    case qxUINT32_CLASS: return static_cast<const uint32_t*>(plane)[i];
    case qxINT64_CLASS: return static_cast<const int64_t*>(plane)[i];
    case qxUINT64_CLASS: return static_cast<const uint64_t*>(plane)[i];
    default: return 0;
    }
}

// Rounds half away from zero and saturates; NaN gives 0.
template <class T>
T toInteger(long double v) {
    if (std::isnan(v)) return 0;
    v = std::roundl(v);
    if (v <= static_cast<long double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= static_cast<long double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

inline void writeElement(qxClassID cls, void* plane, size_t i, long double v) {
    switch (cls) {
    case qxDOUBLE_CLASS: static_cast<double*>(plane)[i] = static_cast<double>(v); break;
    case qxSINGLE_CLASS: static_cast<float*>(plane)[i] = static_cast<float>(v); break;
    case qxINT8_CLASS: static_cast<int8_t*>(plane)[i] = toInteger<int8_t>(v); break;
    case qxUINT8_CLASS: static_cast<uint8_t*>(plane)[i] = toInteger<uint8_t>(v); break;
    case qxLOGICAL_CLASS: static_cast<uint8_t*>(plane)[i] = v != 0 ? 1 : 0; break;
    case qxINT16_CLASS: static_cast<int16_t*>(plane)[i] = toInteger<int16_t>(v); break;
    case qxUINT16_CLASS: case qxCHAR_CLASS: static_cast<uint16_t*>(plane)[i] = toInteger<uint16_t>(v); break;
    case qxINT32_CLASS: static_cast<int32_t*>(plane)[i] = toInteger<int32_t>(v); break;
    case qxUINT32_CLASS: static_cast<uint32_t*>(plane)[i] = toInteger<uint32_t>(v); break;
    case qxINT64_CLASS: static_cast<int64_t*>(plane)[i] = toInteger<int64_t>(v); break;
    case qxUINT64_CLASS: static_cast<uint64_t*>(plane)[i] = toInteger<uint64_t>(v); break;
    default: break;
    }
}

}  // namespace qxhost
