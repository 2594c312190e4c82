// CUDAKernel construction from PTX text and a prototype that the host reads.
#include "cudakernel/kernelconstructor.h"

#include <string>
#include <vector>

#include "cudakernel/kernel.h"
#include "cudakernel/kernelclassinfo.h"
#include "cudakernel/kerneldescription.h"
#include "hostutil.h"
#include "interpreter.h"
#include "util/hostarray.h"

namespace Corvantis::GPU {

namespace {

const char* const handleKernelArgsName = "zephyrix.internal.gpu.handleKernelArgs";

// The char arrays of the input texts, destroyed with the list.
class TextArrays {
public:
    TextArrays(int n, const qcos::COSValue* in)
    {
        for (int i = 0; i < n; ++i) {
            arrays.push_back(qxCreateString(in[i].text));
        }
    }
    ~TextArrays() { destroy(); }
    TextArrays(const TextArrays&) = delete;
    TextArrays& operator=(const TextArrays&) = delete;
    void destroy()
    {
        for (qxArray* a : arrays) {
            qxDestroyArray(a);
        }
        arrays.clear();
    }
    int size() const { return static_cast<int>(arrays.size()); }
    qxArray** data() { return arrays.data(); }

private:
    std::vector<qxArray*> arrays;
};

}  // namespace

KernelConstructor::KernelConstructor(qcos::COSClass* owner) : MethodInfoBase(owner)
{
    signature->addOutput(owner->getNameID());
    signature->addInput("string");
    signature->addInput("string");
    signature->addInput("string");
    signature->setNumOptionalInputs(2);
}

KernelConstructor::~KernelConstructor() = default;

const char* KernelConstructor::getName() const
{
    return "CUDAKernel";
}

bool KernelConstructor::isVisible() const
{
    return false;
}

void KernelConstructor::invoke(void*, unsigned int&, qcos::COSValue* out, int nin, const qcos::COSValue* in)
{
    TextArrays texts(nin, in);
    qxArray* result = nullptr;
    inCallFcn(1, &result, texts.size(), texts.data(), handleKernelArgsName);
    HostArrayGuard description(result);
    texts.destroy();

    // The new object's Kernel, checked as an object argument is (without the count check).
    Kernel* kernel = kernelFromArray(out[0].array, owner, false, 0);

    checkDescriptionCell(result);
    const std::string ptx = readDescriptionText(result, 0);
    const std::string entry = readDescriptionText(result, 1);
    const uint32_t maxOutputs = readDescriptionCount(result, 2);
    const uint32_t n = readDescriptionCount(result, 3);
    std::vector<bool> isVector = readLogicalVector(result, 4, n, qxLOGICAL_CLASS);
    std::vector<bool> isConst = readLogicalVector(result, 5, n, qxLOGICAL_CLASS);
    std::vector<uint32_t> directions = readUint32Vector(result, 6, n, qxUINT32_CLASS);
    std::vector<std::string> classNames = readStringVector(result, 7, n, qxCELL_CLASS);
    std::vector<bool> isComplex = readLogicalVector(result, 8, n, qxLOGICAL_CLASS);
    qxDestroyArray(description.release());

    kernel->init(ptx, entry, maxOutputs, n, std::move(isVector), std::move(isConst), std::move(directions),
                 std::move(classNames), std::move(isComplex));
}

}  // namespace Corvantis::GPU
