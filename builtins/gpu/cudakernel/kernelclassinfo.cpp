// Registration of the CUDAKernel class: constructor, "feval", the nine properties.
#include "cudakernel/kernelclassinfo.h"

#include <cstddef>
#include <new>
#include <vector>

#include "bi/qcosbinding.h"
#include "cudakernel/kernel.h"
#include "cudakernel/kernelconstructor.h"
#include "gpu/main/cudevice.h"
#include "hostutil.h"

namespace Corvantis::GPU {

namespace {

// The method "feval": launches the kernel of its first input with the other inputs.
class Run : public QCOS::MethodInfoBase {
public:
    explicit Run(qcos::COSClass* owner) : MethodInfoBase(owner)
    {
        signature->addOutput("any");
        signature->setVarargout();
        signature->addInput("zephyrix.gpu.CUDAKernel scalar");
        signature->addInput("any");
        signature->setVarargin();
    }
    ~Run() override = default;

    const char* getName() const override { return "feval"; }

    void invoke(void*, unsigned int& nout, qcos::COSValue* out, int nin, const qcos::COSValue* in) override
    {
        Kernel* kernel = kernelFromArray(in[0].array, owner, false, 0);
        std::vector<const qxArray*> inputs;
        for (int i = 1; i < nin; ++i) {
            inputs.push_back(in[i].array);
        }
        std::vector<qxArray*> outputs(nout, nullptr);
        try {
            kernel->call(nout, outputs.data(), static_cast<uint32_t>(inputs.size()), inputs.data());
        } catch (...) {
            for (qxArray* a : outputs) {
                qxDestroyArray(a);
            }
            throw;
        }
        for (unsigned int i = 0; i < nout; ++i) {
            out[i] = qcos::COSValue::fromArray(outputs[i]);
        }
    }
};

// Registers one property of the Kernel with its accessors (std::nullptr_t for none).
template <class V, class Getter, class Setter, class Releaser>
void addProperty(qcos::COSClass* cls, qcos::COSNameID name, qcos::COSNameID typeWords, Getter getter, Setter setter,
                 Releaser releaser, qcos::MemberAccess getAccess, qcos::MemberAccess setAccess, uint32_t flags,
                 const char* description)
{
    using Property = qcos::COSPropCPPT<Kernel, V, Getter, Setter, Releaser>;
    const qcos::COSDataTypePtr type = QCOS::dataTypeForWords(cls, typeWords.c_str());
    void* storage = utCalloc(sizeof(Property), 1);
    if (storage == nullptr) {
        throw qcos::COSOutOfMemoryException();
    }
    Property* property = new (storage) Property(cls->getNameID(), name, type, getAccess, setAccess, flags,
                                                description, getter, setter, releaser);
    cls->addPropertyInfo(property);
}

const uint32_t displayedFlags = 0x2820;
const uint32_t validFlags = 0x2020;

}  // namespace

KernelClassInfo::~KernelClassInfo() = default;

const char* KernelClassInfo::getName() const
{
    return "CUDAKernel";
}

const char* KernelClassInfo::getDescription() const
{
    return "";
}

const char* KernelClassInfo::getDetailedDescription() const
{
    return "";
}

void KernelClassInfo::defineMembers(qcos::COSClass* cls)
{
    using qcos::PRIVATE_ACCESS;
    using qcos::PUBLIC_ACCESS;
    using std::nullptr_t;
    cls->addMethodInfo(new KernelConstructor(cls));
    cls->addMethodInfo(new Run(cls));

    addProperty<qxArray*>(cls, "ThreadBlockSize", "double vector", &Kernel::getThreadBlockSize,
                          &Kernel::setThreadBlockSize, &destroyPropertyValue, PUBLIC_ACCESS, PUBLIC_ACCESS,
                          displayedFlags, "The size of the thread block for this kernel call");
    addProperty<double>(cls, "MaxThreadsPerBlock", "double scalar", &Kernel::getMaxThreadsPerBlock, nullptr, nullptr,
                        PUBLIC_ACCESS, PRIVATE_ACCESS, displayedFlags,
                        "The maximum number of threads per block supported by this kernel");
    addProperty<qxArray*>(cls, "GridSize", "double vector", &Kernel::getGridSize, &Kernel::setGridSize,
                          &destroyPropertyValue, PUBLIC_ACCESS, PUBLIC_ACCESS, displayedFlags,
                          "The size of the grid for this kernel call");
    addProperty<double>(cls, "SharedMemorySize", "double scalar", &Kernel::getSharedMemorySize,
                        &Kernel::setSharedMemorySize, nullptr, PUBLIC_ACCESS, PUBLIC_ACCESS, displayedFlags,
                        "The amount of dynamic shared memory per block for this kernel call");
    addProperty<const char*>(cls, "EntryPoint", "string", &Kernel::getEntryPoint, nullptr, nullptr, PUBLIC_ACCESS,
                             PRIVATE_ACCESS, displayedFlags, "The name of the entry point for this kernel");
    addProperty<double>(cls, "MaxNumLHSArguments", "double scalar", &Kernel::getMaxNumLHSArguments, nullptr, nullptr,
                        PUBLIC_ACCESS, PRIVATE_ACCESS, displayedFlags, "The maximum number of left hand side arguments");
    addProperty<double>(cls, "NumRHSArguments", "double scalar", &Kernel::getNumRHSArguments, nullptr, nullptr,
                        PUBLIC_ACCESS, PRIVATE_ACCESS, displayedFlags, "The number of right hand side arguments");
    addProperty<qxArray*>(cls, "ArgumentTypes", "cell vector", &Kernel::getArgumentTypes, nullptr,
                          &destroyPropertyValue, PUBLIC_ACCESS, PRIVATE_ACCESS, displayedFlags,
                          "The Quivex types of all the right hand side arguments");
    addProperty<bool>(cls, "Valid", "logical scalar", &Kernel::isValid, nullptr, nullptr, PUBLIC_ACCESS,
                      PRIVATE_ACCESS, validFlags, "Is this CUDAKernel object still valid.");
}

void* KernelClassInfo::createInstanceData()
{
    void* storage = ::operator new(sizeof(Kernel), std::nothrow);
    if (storage == nullptr) {
        return nullptr;
    }
    try {
        return new (storage) Kernel(CuDevMgr::getInstance().getCurrentDev());
    } catch (...) {
        ::operator delete(storage);
        throw;
    }
}

void KernelClassInfo::destroyInstanceData(qcos::COSInstance*, void* data)
{
    if (data != nullptr) {
        delete static_cast<Kernel*>(data);
    }
}

bool KernelClassInfo::ownsInstanceData() const
{
    return true;
}

bool KernelClassInfo::isMethodNameAllowed(qcos::COSNameID) const
{
    return true;
}

bool KernelClassInfo::isEventNameReserved(qcos::COSNameID) const
{
    return false;
}

bool KernelClassInfo::isHandleClass() const
{
    return true;
}

int KernelClassInfo::getPrecedence() const
{
    return 2;
}

int KernelClassInfo::getInferiorClassCount() const
{
    return 0;
}

bool KernelClassInfo::isAbstractClass() const
{
    return false;
}

bool KernelClassInfo::isConstructOnLoad() const
{
    return true;
}

void destroyPropertyValue(Kernel*, qxArray* value)
{
    qxDestroyArray(value);
}

Kernel* kernelFromArray(const qxArray* arr, qcos::COSClass* owner, bool checkCount, int64_t expected)
{
    const int64_t count = arr != nullptr ? static_cast<int64_t>(qxGetNumberOfElements(arr)) : 0;
    if (checkCount && count != expected) {
        throw Corvantis::System::SimpleException("zephyrix:gpu:BadCount", "Invalid number of objects.");
    }
    if (arr != nullptr && omIsQCOS(arr) && count == 1) {
        qcos::COSInterfacePtr instance = omGetArrayElement(arr, 0);
        if (instance && !instance->isInvalid()) {
            if (void* data = instance->getInstanceData(owner->getNameID())) {
                return static_cast<Kernel*>(data);
            }
        }
    }
    throw Corvantis::System::SimpleException("zephyrix:gpu:INVALIDOBJECT",
                                             "Attempting to access the property or method of an invalid object.");
}

}  // namespace Corvantis::GPU
