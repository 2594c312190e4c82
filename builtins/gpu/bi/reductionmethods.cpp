#include "bi/reductionmethods.h"

#include "bi/carddata.h"
#include "mathcore.h"
#include "util/gpuutil.h"
#include "util/hostarray.h"

namespace Corvantis::GPU::gpumethod {

namespace {

const char* const gpuArrayScalar = "zephyrix.gpu.GPUArray scalar";

}  // namespace

uint64_t readDimArg(const qxArray* arg)
{
    uint64_t d = 0;
    if (qxIsClass(arg, gpuArrayClassName)) {
        HostArrayGuard host(CardData::getDevPtrFromQxArray(arg)->retrieve());
        d = mathcoreGetDimArg(host.get());
    } else {
        d = mathcoreGetDimArg(arg);
    }
    return d + 1;
}

dataops::AccumulationType parseAccumulationType(const qxArray* arg)
{
    const std::string word = qxArrayToStdString(arg);
    if (word == "native") {
        GPU_TRACE("Accumulation type: 'native'\n");
        return dataops::ACCUMULATE_NATIVE;
    }
    if (word == "double") {
        GPU_TRACE("Accumulation type: 'double'\n");
        return dataops::ACCUMULATE_DOUBLE;
    }
    qxErrMsgIdAndTxt("zephyrix:gpu:sumprod:InvalidAccumType",
                     "Trailing string input must be either 'native' or 'double'.");
}

AnyAllMethod::AnyAllMethod(qcos::COSClass* owner, std::string name, const AnyAllFunction& fn)
    : NameAttrMethodInfo(owner, std::move(name), 0, 1), reduction(fn)
{
    signature->addOutput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
    signature->addInput("any");
    signature->setNumOptionalInputs(1);
}

AnyAllMethod::~AnyAllMethod()
{
    reduction.clear();
}

void AnyAllMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int nin,
                          const qcos::COSValue* in)
{
    GPU_TRACE("Entering any/all\n with %d arguments.\n", nin);
    const CardData* data = QCOS::cardDataFromArray(in[0].array, owner, true, 1);
    boost::shared_ptr<DevPtr> a = data->getDevPtr();
    const uint64_t dim = nin > 1 ? readDimArg(in[1].array) : 0;
    boost::shared_ptr<DevPtr> result = reduction(a, dim);
    nout = 1;
    out[0] = qcos::COSValue::fromArray(CardData::create(result));
    GPU_TRACE("Leaving any/all\n");
}

SumProdMethod::SumProdMethod(qcos::COSClass* owner, std::string name, const SumProdFunction& fn)
    : NameAttrMethodInfo(owner, std::move(name), 0, 1), reduction(fn)
{
    signature->addOutput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
    signature->addInput("any");
    signature->addInput("any");
    signature->setNumOptionalInputs(2);
}

SumProdMethod::~SumProdMethod()
{
    reduction.clear();
}

void SumProdMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int nin,
                           const qcos::COSValue* in)
{
    GPU_TRACE("Entering sum/prod\n");
    const CardData* data = QCOS::cardDataFromArray(in[0].array, owner, true, 1);
    boost::shared_ptr<DevPtr> a = data->getDevPtr();
    uint64_t dim = 0;
    dataops::AccumulationType accumulation =
        a->isFloat() ? dataops::ACCUMULATE_NATIVE : dataops::ACCUMULATE_DOUBLE;
    if (nin >= 3) {
        dim = readDimArg(in[1].array);
        accumulation = parseAccumulationType(in[2].array);
    } else if (nin == 2) {
        if (qxGetClassID(in[1].array) == qxCHAR_CLASS) {
            accumulation = parseAccumulationType(in[1].array);
        } else {
            dim = readDimArg(in[1].array);
        }
    }
    boost::shared_ptr<DevPtr> result = reduction(a, dim, accumulation);
    nout = 1;
    out[0] = qcos::COSValue::fromArray(CardData::create(result));
    GPU_TRACE("Leaving sum/prod\n");
}

qcos::COSMethodInfo* makeAnyMethod(qcos::COSClass* owner)
{
    const AnyAllFunction fn(&dataops::reductionAny);
    return new AnyAllMethod(owner, "any", fn);
}

qcos::COSMethodInfo* makeAllMethod(qcos::COSClass* owner)
{
    const AnyAllFunction fn(&dataops::reductionAll);
    return new AnyAllMethod(owner, "all", fn);
}

qcos::COSMethodInfo* makeSumMethod(qcos::COSClass* owner)
{
    const SumProdFunction fn(&dataops::reductionSum);
    return new SumProdMethod(owner, "sum", fn);
}

qcos::COSMethodInfo* makeProdMethod(qcos::COSClass* owner)
{
    const SumProdFunction fn(&dataops::reductionProd);
    return new SumProdMethod(owner, "prod", fn);
}

}  // namespace Corvantis::GPU::gpumethod
