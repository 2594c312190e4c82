// Method bases, argument unwrapping and the reusable-input test.
#include "bi/qcosbinding.h"

#include "hostutil.h"
#include "util/hostarray.h"

namespace Corvantis::GPU::QCOS {

MethodInfoBase::MethodInfoBase(qcos::COSClass* owner)
    : signature(qcos::COSMethodSignature::createMethodSignature()), owner(owner)
{
}

MethodInfoBase::~MethodInfoBase()
{
    delete signature;
}

qcos::COSMethodSignature* MethodInfoBase::getSignature() const
{
    return signature;
}

NameAttrMethodInfo::NameAttrMethodInfo(qcos::COSClass* owner, std::string name, uint32_t hidden,
                                       uint32_t nonStatic)
    : MethodInfoBase(owner), name(std::move(name)), hidden(hidden), nonStatic(nonStatic)
{
}

const char* NameAttrMethodInfo::getName() const
{
    return name.c_str();
}

bool NameAttrMethodInfo::isStatic() const
{
    return nonStatic == 0;
}

bool NameAttrMethodInfo::isVisible() const
{
    return hidden == 0;
}

CardData* cardDataFromArray(const qxArray* arr, qcos::COSClass* owner, bool checkCount,
                            int64_t expected)
{
    const int64_t count = arr != nullptr ? static_cast<int64_t>(qxGetNumberOfElements(arr)) : 0;
    if (checkCount && count != expected) {
        throw Corvantis::System::SimpleException("zephyrix:gpu:BadCount",
                                                 "Invalid number of objects.");
    }
    if (arr != nullptr && omIsQCOS(arr) && count == 1) {
        qcos::COSInterfacePtr instance = omGetArrayElement(arr, 0);
        if (instance && !instance->isInvalid()) {
            return static_cast<CardData*>(instance->getInstanceData(owner->getNameID()));
        }
    }
    throw Corvantis::System::SimpleException(
        "zephyrix:gpu:INVALIDOBJECT",
        "Attempting to access the property or method of an invalid object.");
}

bool isReusableInput(const qxArray* a)
{
    return (hostFlags(a) & hostReusableFlag) != 0;
}

qcos::COSDataTypePtr dataTypeForWords(qcos::COSClass* cls, const char* typeWords)
{
    qcos::COSDataTypePtr type = qcos::COSTypeRepository::getType(typeWords);
    if (qcos::COSDataTypePtrHelper::getObject(type) == nullptr) {
        qcos::COSTypeScope* scope = cls->getTypeScope();
        if (scope != nullptr) {
            type = scope->findType(typeWords);
        }
    }
    return type;
}

}  // namespace Corvantis::GPU::QCOS
