// The text that names a built-in kernel instance: the kernel name and the C type names of its
// data, joined by commas ("transpose16,double").
#pragma once

#include <list>
#include <string>

#include "qx.h"

namespace Corvantis::GPU::Registry {

class KernelIdentifier {
public:
    explicit KernelIdentifier(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }

    bool operator<(const KernelIdentifier& other) const { return text_ < other.text_; }
    bool operator==(const KernelIdentifier& other) const { return text_ == other.text_; }

private:
    std::string text_;
};

}  // namespace Corvantis::GPU::Registry

namespace Corvantis::GPU {

// name,<C type of (cls, cplx)>. A class without a C type name contributes an empty text.
Registry::KernelIdentifier makeKernelIdentifier(std::string name, qxClassID cls, qxComplexity cplx);
// name,<C type of the first pair>,<C type of the second pair>.
Registry::KernelIdentifier makeTwoTypeKernelIdentifier(std::string name, qxClassID cls1,
                                                       qxComplexity cplx1, qxClassID cls2,
                                                       qxComplexity cplx2);
// One C type name per (class, complexity) pair, taken from the fronts of both lists in step
// until the class list is empty.
Registry::KernelIdentifier makeKernelIdentifierFromLists(std::string name,
                                                         std::list<qxClassID> classes,
                                                         std::list<qxComplexity> complexities);
// name and the type names joined with ",".
Registry::KernelIdentifier joinKernelIdentifier(std::string name, std::list<std::string> typeNames);

}  // namespace Corvantis::GPU
