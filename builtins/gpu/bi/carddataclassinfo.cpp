// Registration of the GPUArray class: declared names, method objects in table order, the
// "Handle" property, and the saved form {version, data}.
#include "bi/carddataclassinfo.h"

#include <memory>

#include "bi/carddata.h"
#include "bi/creationmethods.h"
#include "bi/diagmethods.h"
#include "bi/elementwisemethods.h"
#include "bi/fftmethods.h"
#include "bi/generictransposemethods.h"
#include "bi/gpuarraymethods.h"
#include "bi/linearsolvemethods.h"
#include "bi/productmethods.h"
#include "bi/qcosbinding.h"
#include "bi/reductionmethods.h"
#include "bi/triupperlowermethods.h"
#include "qex.h"

namespace Corvantis::GPU {

namespace {

const double storageFormatVersion = 1.0;

const char* const declaredMethods[] = {
    "cat", "complex", "disp", "display", "dot", "horzcat", "isequal", "isequalwithequalnans",
    "lu", "mldivide", "mrdivide", "mtimes", "reshape", "size", "subsasgn", "subsindex",
    "subsref", "tril", "triu", "vertcat", "fft", "ifft", "fft2", "ifft2", "diag", "arrayfun",
};

const char* const declaredStaticMethods[] = {
    "colon", "false", "inf", "nan", "ones", "true", "zeros", "eye",
};

const char* const declaredElementwiseMethods[] = {
    "abs", "acos", "acosh", "acot", "acoth", "acsc", "acsch", "asec", "asech", "asin",
    "asinh", "atan", "atan2", "atanh", "bitand", "bitcmp", "bitor", "bitshift", "bitxor",
    "ceil", "cos", "cosh", "cot", "coth", "csc", "csch", "eq", "erf", "erfinv", "erfc",
    "erfcinv", "exp", "expm1", "fix", "floor", "gamma", "gammaln", "ge", "gt", "hypot",
    "isfinite", "isinf", "isnan", "ldivide", "le", "log", "log10", "log1p", "log2", "lt",
    "max", "min", "minus", "mod", "ne", "plus", "power", "rdivide", "reallog", "realpow",
    "realsqrt", "rem", "round", "sec", "sech", "sign", "sin", "sinh", "sqrt", "tan", "tanh",
    "times", "uminus", "uplus",
};

const char* const explicitCastNames[] = {
    "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64", "single", "double",
};

const char* const gpuArrayScalar = "zephyrix.gpu.GPUArray scalar";

// The method objects, in the order the class lists them.
void addMethodObjects(qcos::COSClass* c)
{
    c->addMethodInfo(newCastMethod(c));
    c->addMethodInfo(newOneOutputMethod(c, "logical", logicalFcn, "any", true));
    for (const char* name : explicitCastNames) {
        c->addMethodInfo(newExplicitCast(c, name));
    }
    c->addMethodInfo(newReshapeMethod(c));
    c->addMethodInfo(newOneOutputMethod(c, "real", realFcn, gpuArrayScalar, true));
    c->addMethodInfo(newOneOutputMethod(c, "imag", imagFcn, gpuArrayScalar, true));
    c->addMethodInfo(newOneOutputMethod(c, "conj", conjFcn, gpuArrayScalar, true));
    c->addMethodInfo(newOneOutputMethod(c, "gather", gatherFcn, "any", true));
    c->addMethodInfo(newOneOutputMethod(c, "classUnderlying", classUnderlyingFcn, "string", true));
    c->addMethodInfo(newOneOutputMethod(c, "numel", numelFcn, "double scalar", true));
    c->addMethodInfo(newOneOutputMethod(c, "length", lengthFcn, "double scalar", true));
    c->addMethodInfo(newOneOutputMethod(c, "ndims", ndimsFcn, "double scalar", true));
    c->addMethodInfo(newOneOutputMethod(c, "isreal", isrealFcn, "logical scalar", true));
    c->addMethodInfo(newOneOutputMethod(c, "isempty", isemptyFcn, "logical scalar", true));
    c->addMethodInfo(newOneOutputMethod(c, "islogical", islogicalFcn, "logical scalar", true));
    c->addMethodInfo(newOneOutputMethod(c, "hIsNumeric", hIsNumericFcn, "logical scalar", false));
    c->addMethodInfo(newOneOutputMethod(c, "hIsFloat", hIsFloatFcn, "logical scalar", false));
    c->addMethodInfo(newOneOutputMethod(c, "hSize", hSizeFcn, "any", false));
    c->addMethodInfo(newOneOutputMethod(c, "hIsValid", hIsValidFcn, "logical scalar", false));
    c->addMethodInfo(new gpumethod::HiddenDotMethod(c));
    c->addMethodInfo(new gpumethod::HiddenMtimesMethod(c));
    c->addMethodInfo(new gpumethod::HiddenTrilTriuMethod(c, 1));
    c->addMethodInfo(new gpumethod::HiddenTrilTriuMethod(c, 0));
    c->addMethodInfo(new gpumethod::HiddenLuMethod(c));
    c->addMethodInfo(new gpumethod::HiddenMldivideMethod(c));
    c->addMethodInfo(new gpumethod::HiddenDiagMethod(c));
    c->addMethodInfo(gpumethod::makeAnyMethod(c));
    c->addMethodInfo(gpumethod::makeAllMethod(c));
    c->addMethodInfo(gpumethod::makeSumMethod(c));
    c->addMethodInfo(gpumethod::makeProdMethod(c));
    c->addMethodInfo(new gpumethod::HiddenFFT(c));
    c->addMethodInfo(new gpumethod::HiddeniFFT(c));
    c->addMethodInfo(new gpumethod::HiddenFFT2(c));
    c->addMethodInfo(new gpumethod::HiddeniFFT2(c));
    c->addMethodInfo(new gpumethod::HiddenInPlaceScale(c));
    c->addMethodInfo(new gpumethod::HiddenZerosMethod(c));
    c->addMethodInfo(new gpumethod::HiddenFalseMethod(c));
    c->addMethodInfo(new gpumethod::HiddenEyeMethod(c));
    c->addMethodInfo(new gpumethod::HiddenGenericOnesMethod(c));
    c->addMethodInfo(new gpumethod::HiddenIntColonMethod(c));
    c->addMethodInfo(new gpumethod::HiddenComplexMethod(c));
    c->addMethodInfo(new gpumethod::HiddenComparisonMethod(c));
    c->addMethodInfo(new gpumethod::TransposeCtransposeMethod(c, 0));
    c->addMethodInfo(new gpumethod::TransposeCtransposeMethod(c, 1));
}

[[noreturn]] void raiseInvalidLoad()
{
    qexErrMsgIdAndTxt("zephyrix:gpu:load:Invalid", "Invalid data for loading an object of class %s.",
                      "GPUArray");
}

CardData* instanceCardData(qcos::COSInstance* instance)
{
    return static_cast<CardData*>(
        instance->getInstanceData(instance->getObjectClass()->getNameID()));
}

}  // namespace

const char* CardDataClassInfo::getName() const
{
    return "GPUArray";
}

const char* CardDataClassInfo::getDescription() const
{
    return "";
}

const char* CardDataClassInfo::getDetailedDescription() const
{
    return "";
}

void CardDataClassInfo::defineMembers(qcos::COSClass* cls)
{
    cls->addMethodInfo(new CardData_CardData_any(cls));
    for (const char* name : declaredMethods) {
        cls->declareMethod(name, 0, 0);
    }
    for (const char* name : declaredStaticMethods) {
        cls->declareStaticMethod(name, 0, 0);
    }
    for (const char* name : declaredElementwiseMethods) {
        cls->declareMethod(name, 0, 0);
    }
    addMethodObjects(cls);
    QCOS::addProperty<CardData, int>(cls, "Handle", "int32 scalar", &CardData::getHandle,
                                     &CardData::setHandle, nullptr, qcos::PUBLIC_ACCESS,
                                     qcos::PUBLIC_ACCESS, 0x840, "A secret handle.");
}

void* CardDataClassInfo::createInstanceData()
{
    return new CardData();
}

void CardDataClassInfo::destroyInstanceData(qcos::COSInstance*, void* data)
{
    delete static_cast<CardData*>(data);
}

bool CardDataClassInfo::ownsInstanceData() const
{
    return true;
}

bool CardDataClassInfo::isMethodNameAllowed(qcos::COSNameID) const
{
    return true;
}

bool CardDataClassInfo::isEventNameReserved(qcos::COSNameID) const
{
    return false;
}

bool CardDataClassInfo::isHandleClass() const
{
    return false;
}

int CardDataClassInfo::getPrecedence() const
{
    return 2;
}

int CardDataClassInfo::getInferiorClassCount() const
{
    return 0;
}

bool CardDataClassInfo::isAbstractClass() const
{
    return false;
}

bool CardDataClassInfo::isConstructOnLoad() const
{
    return true;
}

bool CardDataClassInfo::customSave(qcos::COSInstance* instance, qcos::COSValue* value,
                                   qcos::COSDataTypePtr* type)
{
    qxArray* data = instanceCardData(instance)->gather();
    qxArray* saved = qxCreateCellMatrix_730(1, 2);
    qxSetCell_730(saved, 0, qxCreateDoubleScalar(storageFormatVersion));
    qxSetCell_730(saved, 1, data);
    *value = qcos::COSValue::fromArray(saved);
    *type = qcos::COSTypeRepository::getType("any");
    return true;
}

void CardDataClassInfo::customLoad(qcos::COSInstance* instance, const qcos::COSValue& value,
                                   const qcos::COSDataTypePtr&)
{
    const qxArray* saved = value.array;
    if (saved == nullptr || !qxIsCell(saved)) {
        raiseInvalidLoad();
    }
    if (qxGetNumberOfElements(saved) != 2) {
        raiseInvalidLoad();
    }
    const qxArray* version = qxGetCell_730(saved, 0);
    if (version == nullptr || !qxIsDouble(version) || qxGetNumberOfElements(version) != 1) {
        raiseInvalidLoad();
    }
    const double fileVersion = qxGetScalar(version);
    if (fileVersion > storageFormatVersion) {
        qexErrMsgIdAndTxt("zephyrix:gpu:load:VersionMismatch",
                          "A problem was encountered loading an object of class %s.The storage "
                          "format version from the file (%f) cannot beloaded because it is not "
                          "compatible with the current storage format version (%d).",
                          "GPUArray", fileVersion, static_cast<int>(storageFormatVersion));
    }
    const qxArray* data = qxGetCell_730(saved, 1);
    if (data == nullptr) {
        raiseInvalidLoad();
    }
    std::unique_ptr<CardData> loaded(new CardData());
    loaded->init(data);
    instance->setInstanceData(instance->getObjectClass()->getNameID(), loaded.release());
}

}  // namespace Corvantis::GPU
