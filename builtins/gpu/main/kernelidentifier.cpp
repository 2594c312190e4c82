// Builders of kernel identifiers.
#include "gpu/main/kernelidentifier.h"

#include <boost/algorithm/string/join.hpp>

#include "util/gpuutil.h"

namespace Corvantis::GPU {

Registry::KernelIdentifier makeKernelIdentifier(std::string name, qxClassID cls, qxComplexity cplx)
{
    return makeKernelIdentifierFromLists(std::move(name), {cls}, {cplx});
}

Registry::KernelIdentifier makeTwoTypeKernelIdentifier(std::string name, qxClassID cls1,
                                                       qxComplexity cplx1, qxClassID cls2,
                                                       qxComplexity cplx2)
{
    return makeKernelIdentifierFromLists(std::move(name), {cls1, cls2}, {cplx1, cplx2});
}

Registry::KernelIdentifier makeKernelIdentifierFromLists(std::string name,
                                                         std::list<qxClassID> classes,
                                                         std::list<qxComplexity> complexities)
{
    std::list<std::string> typeNames;
    while (!classes.empty()) {
        // A missing complexity counts as real.
        const qxComplexity cplx = complexities.empty() ? qxREAL : complexities.front();
        typeNames.push_back(cTypeNameForClass(classes.front(), cplx));
        classes.pop_front();
        if (!complexities.empty()) {
            complexities.pop_front();
        }
    }
    return joinKernelIdentifier(std::move(name), std::move(typeNames));
}

Registry::KernelIdentifier joinKernelIdentifier(std::string name, std::list<std::string> typeNames)
{
    typeNames.push_front(std::move(name));
    return Registry::KernelIdentifier(boost::algorithm::join(typeNames, ","));
}

}  // namespace Corvantis::GPU
