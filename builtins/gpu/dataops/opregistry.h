// Operations that the host and other host modules call by name ("max", "min", "norm"), with the
// host's builtin gateway convention.
#pragma once

#include <map>
#include <string>

#include <boost/function.hpp>

#include "gpu/main/gpuexport.h"
#include "qx.h"

namespace Corvantis::GPU {

// One named operation: number of outputs, outputs, number of inputs, inputs. It fills the
// outputs and raises host errors.
typedef boost::function<void(int, qxArray**, int, const qxArray**)> OpFunction;

class OpRegistry {
public:
    virtual ~OpRegistry();
    OpRegistry(const OpRegistry&) = delete;
    OpRegistry& operator=(const OpRegistry&) = delete;

    // The process-wide registry, built on the first call; a construction that raises is
    // tried again by the next call.
    static OpRegistry& instance();

    // Runs the operation called name; zephyrix:gpu:NoSuchOperation when there is none.
    GPU_EXPORT static void feval(std::string name, int nlhs, qxArray** plhs, int nrhs,
                                 const qxArray** prhs);

    // A copy of the operation called name (exact, case-sensitive match); raises
    // zephyrix:gpu:NoSuchOperation when there is none.
    OpFunction lookup(std::string name) const;

private:
    OpRegistry();

    std::map<std::string, OpFunction> operations;
};

}  // namespace Corvantis::GPU
