// What the host derives from a kernel's PTX, its prototype and its entry name.
#pragma once

#include <string>
#include <vector>

#include "c_prototype.h"
#include "qx.h"

namespace qxhost::kernelargs {

struct KernelDescription {
    std::string ptx;                  // the PTX text
    std::string entry;                // the PTX entry name
    std::vector<CParameter> params;   // one per kernel parameter, in order
    unsigned maxOutputs;              // the non-const pointers
};

// Direction codes of the description: const pointers and scalars are inputs, other pointers
// are copied in and returned.
enum ArgumentDirection : unsigned { DirectionIn = 1, DirectionInOut = 2 };

// Reads the texts (1 to 3): the PTX (file name or text), the prototype (C parameter list, a
// declaration, or the file name of CUDA C source defining the __global__ function), the entry
// name. Checks the prototype against the entry's .param list.
KernelDescription describeKernel(const std::vector<std::string>& texts);

// The nine-element cell handed back to the kernel constructor.
qxArray* kernelDescriptionCell(const KernelDescription& d);

}  // namespace qxhost::kernelargs
