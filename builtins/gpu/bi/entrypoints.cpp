// The module's exported entry points and data: initialisation, termination and the gateway
// table the host fetches.
#include <cstdint>

#include "bi/buildstamp.h"
#include "bi/carddataclassinfo.h"
#include "bi/gateways.h"
#include "bi/namedpackage.h"
#include "cudakernel/kernelclassinfo.h"
#include "qcos.h"

#define GPU_C_EXPORT extern "C" __attribute__((visibility("default")))

namespace Corvantis::GPU {

namespace {

bool moduleInitialized = false;
bool moduleTerminated = false;

// The identification word of gateway tables of this host release.
const uint32_t gatewayTableIdentification = 0x51564731u;

const GatewayFcn gatewayFcns[numGateways + 1] = {
    debugDumpGateway,          // 0
    setTraceGateway,           // 1
    devicePropertiesGateway,   // 2
    selectDeviceGateway,       // 3
    currentDeviceIndexGateway, // 4
    freeMemoryGateway,         // 5
    deviceCountGateway,        // 6
    fevalGateway,              // 7
    cTypeSizeGateway,          // 8
    deepCopyGateway,           // 9
    nullptr,
};

struct GatewayFcnTableRecord {
    const GatewayFcn* table;
    uint64_t identification;
    uint64_t buildTime;
    uint64_t count;
};
static_assert(sizeof(GatewayFcnTableRecord) == 32);

const GatewayFcnTableRecord gatewayFcnTable = {
    gatewayFcns,
    gatewayTableIdentification,
    buildTimeStamp(__DATE__, __TIME__),
    numGateways,
};

// The package of that dotted name, registered first when absent.
qcos::COSPackage* findOrAddPackage(const char* qualifiedName, const char* shortName,
                                   qcos::COSPackage* parent)
{
    qcos::COSPackage* package = qcos::COSPackage::getPackage(qualifiedName);
    if (package != nullptr) {
        return package;
    }
    NamedPackage* info = new NamedPackage(shortName);
    if (parent == nullptr) {
        qcos::COSPackage::addPackage(info);
    } else {
        parent->addSubPackage(info);
    }
    return qcos::COSPackage::getPackage(qualifiedName);
}

}  // namespace

}  // namespace Corvantis::GPU

using namespace Corvantis::GPU;

GPU_C_EXPORT const char* const gpu_version = "1.0";
GPU_C_EXPORT const char* const gpu_build_date = __DATE__;

GPU_C_EXPORT void QVInitialize_gpu()
{
    if (moduleInitialized) {
        return;
    }
    moduleInitialized = true;
    qcos::COSPackage* root = findOrAddPackage("zephyrix", "zephyrix", nullptr);
    qcos::COSPackage* gpu = findOrAddPackage("zephyrix.gpu", "gpu", root);
    // The class infos of GPUArray and then CUDAKernel are added to the gpu package here.
    gpu->addClassInfo(new CardDataClassInfo);
    gpu->addClassInfo(new KernelClassInfo);
}

GPU_C_EXPORT void QVTerminate_gpu()
{
    moduleTerminated = true;
}

GPU_C_EXPORT const GatewayFcn* QueryQVFcns_gpu()
{
    return gatewayFcns;
}

GPU_C_EXPORT const void* QueryQVFcnTable_gpu()
{
    return &gatewayFcnTable;
}
