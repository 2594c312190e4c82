#include "dataops/opregistry.h"

#include "dataops/minmaximpl.h"
#include "dataops/normimpl.h"

namespace Corvantis::GPU {

OpRegistry::OpRegistry()
{
    operations.insert(std::make_pair(std::string("max"), OpFunction(&dataops::maxGateway)));
    operations.insert(std::make_pair(std::string("min"), OpFunction(&dataops::minGateway)));
    operations.insert(std::make_pair(std::string("norm"), OpFunction(&dataops::normGateway)));
}

OpRegistry::~OpRegistry()
{
    operations.clear();
}

OpRegistry& OpRegistry::instance()
{
    // Destroyed at exit with the module's other first-use singletons.
    static OpRegistry registry;
    return registry;
}

OpFunction OpRegistry::lookup(std::string name) const
{
    const auto found = operations.find(name);
    if (found == operations.end()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:NoSuchOperation", "Invalid operation %s.", name.c_str());
    }
    return found->second;
}

void OpRegistry::feval(std::string name, int nlhs, qxArray** plhs, int nrhs,
                       const qxArray** prhs)
{
    const OpFunction operation = instance().lookup(name);
    operation(nlhs, plhs, nrhs, prhs);
}

}  // namespace Corvantis::GPU
