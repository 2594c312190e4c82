// Adapters between the module's method classes and the host's class-object system: the method
// bases, the unwrapping of a GPUArray argument, the reusable-input test and property objects.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "qcos.h"
#include "qx.h"

namespace Corvantis::GPU {
class CardData;
}

namespace Corvantis::GPU::QCOS {

// Base of every method object: owns its signature and knows the class being defined.
class MethodInfoBase : public qcos::COSMethodInfo {
public:
    explicit MethodInfoBase(qcos::COSClass* owner);
    ~MethodInfoBase() override;
    MethodInfoBase(const MethodInfoBase&) = delete;
    MethodInfoBase& operator=(const MethodInfoBase&) = delete;

    qcos::COSMethodSignature* getSignature() const override;

protected:
    qcos::COSMethodSignature* signature;
    // Its name id keys the instance data of the class's objects.
    qcos::COSClass* owner;
};

// A method object with its name, visibility and staticness as fields.
class NameAttrMethodInfo : public MethodInfoBase {
public:
    NameAttrMethodInfo(qcos::COSClass* owner, std::string name, uint32_t hidden,
                       uint32_t nonStatic);

    const char* getName() const override;
    bool isStatic() const override;
    bool isVisible() const override;

private:
    std::string name;
    uint32_t hidden;
    uint32_t nonStatic;
};

// The CardData of the one live GPUArray object that arr holds. With checkCount, an element
// count other than expected throws "zephyrix:gpu:BadCount"; anything but one live object
// throws "zephyrix:gpu:INVALIDOBJECT" (both as Corvantis::System::SimpleException).
CardData* cardDataFromArray(const qxArray* arr, qcos::COSClass* owner, bool checkCount,
                            int64_t expected);

// The host marked the argument as a temporary that may be changed in place.
bool isReusableInput(const qxArray* a);

// The data type named by type words, looked up in the class's type scope when the repository
// does not know them.
qcos::COSDataTypePtr dataTypeForWords(qcos::COSClass* cls, const char* typeWords);

// Registers a property of instance data T with value V on cls.
template <class T, class V>
void addProperty(qcos::COSClass* cls, const char* name, const char* typeWords,
                 V (T::*getter)() const, void (T::*setter)(V), void (T::*releaser)(V),
                 qcos::MemberAccess getAccess, qcos::MemberAccess setAccess, uint32_t flags,
                 const char* description)
{
    using Property = qcos::COSPropCPPT<T, V>;
    const qcos::COSDataTypePtr type = dataTypeForWords(cls, typeWords);
    void* storage = utCalloc(sizeof(Property), 1);
    if (storage == nullptr) {
        throw qcos::COSOutOfMemoryException();
    }
    Property* property =
        new (storage) Property(cls->getNameID(), name, type, getAccess, setAccess, flags,
                               description);
    property->getter = getter;
    property->setter = setter;
    property->releaser = releaser;
    cls->addPropertyInfo(property);
}

}  // namespace Corvantis::GPU::QCOS
