// Gateways for the devices: debug dump, trace switch, properties, selection and queries.
#include <cmath>
#include <limits>

#include "bi/gatewaycounts.h"
#include "bi/gateways.h"
#include "gpu/main/cudevice.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU {

namespace {

// The device index of an integer-valued scalar input; values beyond int saturate, so they
// are refused by the index check.
int deviceIndexArg(const qxArray* arg, const char* errorId)
{
    if (!qxIsIntScalar(arg)) {
        qxErrMsgIdAndTxt(errorId, "The input argument must be an integer");
    }
    const double value = std::trunc(qxGetScalar(arg));
    if (value > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (value < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

}  // namespace

void debugDumpGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    checkCounts(nlhs, 0, nrhs, 0, 0);
    CuDevHolder holder;
    holder.getDev().debug();
}

void setTraceGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    checkCounts(nlhs, 1, nrhs, 1, 1);
    CuDevHolder holder;
    const bool on = qxGetScalar(prhs[0]) != 0.0;
    const bool previous = setTraceEnabled(on);
    plhs[0] = qxCreateLogicalScalar(previous);
}

void devicePropertiesGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    checkCounts(nlhs, 1, nrhs, 1, 1);
    const int index = deviceIndexArg(prhs[0], "zephyrix:gpu:DeviceProperties");
    const CuDevProps props = CuDevMgr::getInstance().getDevProps(index);
    plhs[0] = devicePropsToStruct(props);
}

void selectDeviceGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    checkCounts(nlhs, 0, nrhs, 1, 1);
    const int index = deviceIndexArg(prhs[0], "zephyrix:gpu:SelectDevice");
    CuDevMgr::getInstance().selectDev(index);
}

void currentDeviceIndexGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    checkCounts(nlhs, 1, nrhs, 0, 0);
    const CuDevProps props = CuDevMgr::getInstance().getCurrentDev()->getDeviceProps();
    plhs[0] = qxCreateDoubleScalar(props.index);
}

void freeMemoryGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    checkCounts(nlhs, 1, nrhs, 0, 0);
    const unsigned long long freeBytes = CuDevMgr::getInstance().getCurrentDev()->getFreeMemory();
    plhs[0] = qxCreateDoubleScalar(static_cast<double>(freeBytes));
}

void deviceCountGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    checkCounts(nlhs, 1, nrhs, 0, 0);
    plhs[0] = qxCreateDoubleScalar(CuDevMgr::getInstance().numDevices());
}

}  // namespace Corvantis::GPU
