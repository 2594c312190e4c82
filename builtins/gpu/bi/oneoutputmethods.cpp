// The GPUArray methods of one argument and one result: gather, the queries, the logical cast,
// and the real and imaginary parts and the conjugate.
#include "bi/gpuarraymethods.h"
#include "bi/methodarguments.h"
#include "gpu/main/devmethods.h"
#include "hostutil.h"
#include "qex.h"

namespace Corvantis::GPU {

namespace {

class CardData_OneOutputMethod : public QCOS::MethodInfoBase {
public:
    CardData_OneOutputMethod(qcos::COSClass* owner, const std::string& name,
                             boost::function<OneOutputFcn> fn, const char* outputType,
                             bool visible)
        : MethodInfoBase(owner), name(name), fn(std::move(fn)), visible(visible)
    {
        signature->addOutput(outputType);
        signature->addInput("any");
    }
    const char* getName() const override { return name.c_str(); }
    bool isVisible() const override { return visible; }
    void invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                const qcos::COSValue* in) override
    {
        const CardData* data = QCOS::cardDataFromArray(in[0].array, owner, true, 1);
        // A temporary whose array another object holds too is not changed in place.
        const bool reuse = gpumethod::mayChangeInPlace(in[0].array, data->getDevPtr());
        fn(*data, out[0], reuse);
        nout = 1;
    }

private:
    std::string name;
    boost::function<OneOutputFcn> fn;
    bool visible;
};

}  // namespace

qcos::COSMethodInfo* newOneOutputMethod(qcos::COSClass* owner, const std::string& name,
                                        boost::function<OneOutputFcn> fn,
                                        const char* outputType, bool visible)
{
    return new CardData_OneOutputMethod(owner, name, std::move(fn), outputType, visible);
}

void gatherFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromArray(data.gather());
}

void classUnderlyingFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromText(utStrdup(data.getClass()));
}

void numelFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromDouble(data.getNumel());
}

void lengthFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromDouble(data.getLength());
}

void ndimsFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromDouble(data.getNDims());
}

void isrealFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromLogical(data.getIsreal());
}

void isemptyFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromLogical(data.getNumel() == 0.0);
}

void islogicalFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromLogical(data.getClassID() == qxLOGICAL_CLASS);
}

void hIsNumericFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromLogical(data.getClassID() != qxLOGICAL_CLASS);
}

void hIsFloatFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromLogical(data.getDevPtr()->isFloat());
}

void hSizeFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromArray(data.getSize());
}

void hIsValidFcn(const CardData& data, qcos::COSValue& out, bool)
{
    out = qcos::COSValue::fromLogical(data.getIsvalid());
}

void logicalFcn(const CardData& data, qcos::COSValue& out, bool)
{
    boost::shared_ptr<DevPtr> logical = gpuMustBe(data.getDevPtr(), qxLOGICAL_CLASS);
    // One element comes back as a host logical scalar.
    if (data.getNumel() != 1.0) {
        out = qcos::COSValue::fromArray(CardData::create(logical));
    } else {
        out = qcos::COSValue::fromArray(logical->retrieve());
    }
}

void realFcn(const CardData& data, qcos::COSValue& out, bool reuse)
{
    out = qcos::COSValue::fromArray(CardData::create(gpuReal(data.getDevPtr(), reuse)));
}

void imagFcn(const CardData& data, qcos::COSValue& out, bool reuse)
{
    out = qcos::COSValue::fromArray(CardData::create(gpuImag(data.getDevPtr(), reuse)));
}

void conjFcn(const CardData& data, qcos::COSValue& out, bool reuse)
{
    boost::shared_ptr<DevPtr> array = data.getDevPtr();
    if (array->getComplexity() != qxREAL && !array->isFloat()) {
        qexErrMsgIdAndTxt("zephyrix:gpu:ConjFloat", "Complex integers are not supported for CONJ.");
    }
    if (array->getClass() == qxLOGICAL_CLASS) {
        qexErrMsgIdAndTxt("zephyrix:gpu:ConjLogical", "Logicals are not supported for CONJ.");
    }
    out = qcos::COSValue::fromArray(CardData::create(gpuConj(array, reuse)));
}

}  // namespace Corvantis::GPU
