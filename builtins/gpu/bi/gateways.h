// The module's builtin gateways, in table order. Each follows the host's builtin convention:
// number of outputs, outputs, number of inputs, inputs.
#pragma once

#include "qx.h"

namespace Corvantis::GPU {

using GatewayFcn = void (*)(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);

constexpr int numGateways = 10;

void debugDumpGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);
void setTraceGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);
void devicePropertiesGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);
void selectDeviceGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);
void currentDeviceIndexGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);
void freeMemoryGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);
void deviceCountGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);
void fevalGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);
void cTypeSizeGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);
void deepCopyGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);

}  // namespace Corvantis::GPU
