// Method objects of zephyrix.gpu.GPUArray that make, cast, reshape and query arrays, with the
// functions behind the one-output methods.
#pragma once

#include <string>

#include <boost/function.hpp>

#include "bi/carddata.h"
#include "bi/qcosbinding.h"
#include "qcos.h"

namespace Corvantis::GPU {

// The class constructor "GPUArray": uploads its argument into the new object, or hands back a
// GPUArray argument itself.
class CardData_CardData_any : public QCOS::MethodInfoBase {
public:
    explicit CardData_CardData_any(qcos::COSClass* owner);
    const char* getName() const override;
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

// Writes one result cell from the argument's data; reuse tells that the argument is a
// temporary that may be handed back or changed.
using OneOutputFcn = void(const CardData& data, qcos::COSValue& out, bool reuse);

// "cast" (by a class name given as text).
qcos::COSMethodInfo* newCastMethod(qcos::COSClass* owner);
// One of "int8" ... "double": a cast to the class of that name.
qcos::COSMethodInfo* newExplicitCast(qcos::COSClass* owner, const std::string& name);
// "hReshape": the array with new sizes, in place for a reusable temporary.
qcos::COSMethodInfo* newReshapeMethod(qcos::COSClass* owner);
// A method of one GPUArray argument and one result of the given type words.
qcos::COSMethodInfo* newOneOutputMethod(qcos::COSClass* owner, const std::string& name,
                                        boost::function<OneOutputFcn> fn,
                                        const char* outputType, bool visible);

void gatherFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void classUnderlyingFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void numelFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void lengthFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void ndimsFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void isrealFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void isemptyFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void islogicalFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void hIsNumericFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void hIsFloatFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void hSizeFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void hIsValidFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void logicalFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void realFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void imagFcn(const CardData& data, qcos::COSValue& out, bool reuse);
void conjFcn(const CardData& data, qcos::COSValue& out, bool reuse);

}  // namespace Corvantis::GPU
