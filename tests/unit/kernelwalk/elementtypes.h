// The element types of device arrays as the kernel identifiers name them, the type sets of the
// launchers, and identifiers composed from them.
#pragma once

#include <string>
#include <vector>

#include "qx.h"

namespace kernelwalk {

struct ElementType {
    qxClassID cls;
    bool complex;
    // The C type name in kernel identifiers ("unsigned short", "int2").
    std::string cname;

    bool isLogical() const { return cls == qxLOGICAL_CLASS; }
    bool isFloating() const { return cls == qxDOUBLE_CLASS || cls == qxSINGLE_CLASS; }
    bool isUnsigned() const;
    qxComplexity complexity() const { return complex ? qxCOMPLEX : qxREAL; }
};

// bool and the ten numeric classes, real.
const std::vector<ElementType>& realTypes();
// The ten numeric classes, real.
const std::vector<ElementType>& numericTypes();
// The ten numeric classes, complex.
const std::vector<ElementType>& complexTypes();
// Real and complex: every device array.
const std::vector<ElementType>& allTypes();
// double and single, real and complex.
const std::vector<ElementType>& floatingTypes();
// What a native sum accepts: bool, the eight classes up to 32 bits, complex double and single.
const std::vector<ElementType>& nativeSumTypes();

// The real type of the same class; the complex type of the same class.
ElementType realOf(const ElementType& t);
ElementType complexOf(const ElementType& t);

// "kernel,<cname>" and "kernel,<cname>,<cname>".
std::string identifier(const std::string& kernel, const ElementType& t);
std::string identifier(const std::string& kernel, const ElementType& t, const ElementType& u);
// "kernel,<cname>" for each of the kernels and each of the types.
std::vector<std::string> identifiers(const std::vector<std::string>& kernels,
                                     const std::vector<ElementType>& types);

}  // namespace kernelwalk
