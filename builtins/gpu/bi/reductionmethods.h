// The GPUArray reductions "any", "all", "sum" and "prod", with the readers of their dimension
// and accumulation arguments.
#pragma once

#include <cstdint>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "bi/qcosbinding.h"
#include "dataops/reductions.h"
#include "gpu/main/devptr.h"
#include "qcos.h"
#include "qx.h"

namespace Corvantis::GPU::gpumethod {

// A reduction along a 1-based dimension (0: the default dimension).
typedef boost::function<boost::shared_ptr<DevPtr>(boost::shared_ptr<DevPtr>, uint64_t)>
    AnyAllFunction;
typedef boost::function<boost::shared_ptr<DevPtr>(boost::shared_ptr<DevPtr>, uint64_t,
                                                  dataops::AccumulationType)>
    SumProdFunction;

// "any" and "all" (a[, dim]).
class AnyAllMethod : public QCOS::NameAttrMethodInfo {
public:
    AnyAllMethod(qcos::COSClass* owner, std::string name, const AnyAllFunction& fn);
    ~AnyAllMethod() override;
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;

private:
    AnyAllFunction reduction;
};

// "sum" and "prod" (a[, dim][, word]).
class SumProdMethod : public QCOS::NameAttrMethodInfo {
public:
    SumProdMethod(qcos::COSClass* owner, std::string name, const SumProdFunction& fn);
    ~SumProdMethod() override;
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;

private:
    SumProdFunction reduction;
};

// The method objects, null when the host has no memory for one.
qcos::COSMethodInfo* makeAnyMethod(qcos::COSClass* owner);
qcos::COSMethodInfo* makeAllMethod(qcos::COSClass* owner);
qcos::COSMethodInfo* makeSumMethod(qcos::COSClass* owner);
qcos::COSMethodInfo* makeProdMethod(qcos::COSClass* owner);

// The 1-based dimension named by a host array or a GPUArray.
uint64_t readDimArg(const qxArray* arg);
// "native" or "double" (exactly); anything else raises "zephyrix:gpu:sumprod:InvalidAccumType".
dataops::AccumulationType parseAccumulationType(const qxArray* arg);

}  // namespace Corvantis::GPU::gpumethod
