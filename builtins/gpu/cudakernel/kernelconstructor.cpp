// CUDAKernel construction from PTX text and a prototype that the host reads.
#include "cudakernel/kernelconstructor.h"

#include <string>
#include <vector>

#include "cudakernel/kernel.h"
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

// The Kernel of the new object in the output cell; the object check of an argument, without
// the count check.
Kernel* newObjectKernel(const qxArray* objects, qcos::COSClass* owner)
{
    if (objects != nullptr && omIsQCOS(objects) && qxGetNumberOfElements(objects) == 1) {
        qcos::COSInterfacePtr instance = omGetArrayElement(objects, 0);
        if (instance && !instance->isInvalid()) {
            if (void* data = instance->getInstanceData(owner->getNameID())) {
                return static_cast<Kernel*>(data);
            }
        }
    }
    throw Corvantis::System::SimpleException(
        "zephyrix:gpu:INVALIDOBJECT", "Attempting to access the property or method of an invalid object.");
}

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

    Kernel* kernel = newObjectKernel(out[0].array, owner);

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
