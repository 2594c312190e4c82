// Calling a CUDAKernel: argument checks, marshalling by declaration, launch and outputs.
#include "cudakernel/kernellaunch.h"

#include <boost/make_shared.hpp>

#include "bi/carddata.h"
#include "cudakernel/kernel.h"
#include "gpu/main/kernelcall.h"
#include "gpu/main/module.h"
#include "gpu/main/ptxerrorcodes.h"
#include "util/hostarray.h"

namespace Corvantis::GPU {

namespace {

bool isNumericOrLogicalHostArray(const qxArray* a)
{
    return (hostFlags(a) & hostNumericFlag) != 0 || hostClassId(a) == qxLOGICAL_CLASS;
}

}  // namespace

void launchKernel(boost::shared_ptr<CuDev> device, boost::shared_ptr<Module> module, std::string entry,
                  const uint32_t block[3], const uint32_t grid[2], uint32_t sharedBytes,
                  std::vector<boost::shared_ptr<PtxArgument>> arguments)
{
    CUfunction function = module->getFunction(entry);
    KernelCall call(device, function, module);
    for (const boost::shared_ptr<PtxArgument>& argument : arguments) {
        argument->addToCall(call);
    }
    const int status = call.launch(grid[0], grid[1], block[0], block[1], block[2], sharedBytes);
    throwIfPtxError(status);
}

void Kernel::call(uint32_t nOut, qxArray** outputs, uint32_t nIn, const qxArray** inputs)
{
    // A kernel that was never filled (a loaded object, or one whose construction failed) has no
    // module to launch and is refused like one whose device is gone.
    if (!isValid() || !module) {
        qxErrMsgIdAndTxt("zephyrix:gpu:InvalidKernel", "This kernel is no longer valid.");
    }
    if (nIn != numRHSArguments) {
        qxErrMsgIdAndTxt("zephyrix:gpu:InvalidNargin", "Number of input arguments for this kernel is fixed at %d.",
                         static_cast<int>(numRHSArguments));
    }
    if (nOut > maxNumLHSArguments) {
        qxErrMsgIdAndTxt("zephyrix:gpu:InvalidNargout", "Number of output arguments for this kernel cannot exceed %d",
                         static_cast<int>(maxNumLHSArguments));
    }

    std::vector<boost::shared_ptr<PtxArgument>> arguments;
    for (uint32_t i = 0; i < nIn; ++i) {
        const qxArray* a = inputs[i];
        const qxClassID cls = static_cast<qxClassID>(argumentClass[i]);
        const qxComplexity cx = isComplex[i] != 0 ? qxCOMPLEX : qxREAL;
        if (a != nullptr && isNumericOrLogicalHostArray(a)) {
            if (!isVector[i]) {
                if (!qxIsScalar(a)) {
                    qxErrMsgIdAndTxt("zephyrix:gpu:InvalidInputSize",
                                     "Types declared as scalar inputs to kernel must be scalars in Quivex.");
                }
                arguments.push_back(boost::make_shared<ScalarPtxArgument>(a, cls, cx));
            } else {
                uint32_t kind = argumentDirection[i];
                if (qxIsEmpty(a) && kind == ArgumentDirection::InOut) {
                    kind = ArgumentDirection::Out;
                }
                arguments.push_back(boost::make_shared<VectorPtxArgument>(a, cls, cx, kind));
            }
        } else if (a != nullptr && qxIsClass(a, gpuArrayClassName)) {
            if (!isVector[i]) {
                boost::shared_ptr<DevPtr> p = CardData::getFromQxArray(a)->getDevPtr();
                if (p->getNumel() != 1) {
                    qxErrMsgIdAndTxt("zephyrix:gpu:InvalidInputSize",
                                     "Types declared as scalar inputs to kernel must have exactly 1 element.");
                }
                HostArrayGuard gathered(p->retrieve());
                arguments.push_back(boost::make_shared<ScalarPtxArgumentWithDestroyOriginal>(gathered.get(), cls, cx));
                gathered.release();
            } else {
                arguments.push_back(boost::make_shared<CardDataPtxArgument>(a, cls, isConst[i], cx));
            }
        } else {
            qxErrMsgIdAndTxt("zephyrix:gpu:InvalidInputClass", "Inputs to a kernel must be numeric, logical, or %s.",
                             gpuArrayClassName);
        }
    }

    CuDevHolder holder;
    launchKernel(holder.getDevPtr(), module, entryPoint, threadBlockSize, gridSize, sharedMemorySize, arguments);

    uint32_t k = 0;
    for (const boost::shared_ptr<PtxArgument>& argument : arguments) {
        if (k < nOut && argument->producesOutput()) {
            outputs[k] = argument->createOutput();
            ++k;
        }
    }
}

}  // namespace Corvantis::GPU
