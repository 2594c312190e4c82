// Display of zephyrix.gpu.GPUArray objects: size, class and complexity of the data, which stays
// on the device ("2x3 double GPUArray"). An object array of several GPUArrays shows its size.
#include <string>

#include "display.h"
#include "qcos.h"
#include "value.h"

namespace {

const char* const kClassName = "zephyrix.gpu.GPUArray";

// One result of a method of the GPUArray class called on the object array.
qxsh::Value callQuery(qcos::COSClass* cls, const char* method, const qxArray* object)
{
    qxArray* result = nullptr;
    const qxArray* args[] = {object};
    qcos::callMethod(cls, method, 1, &result, 1, args);
    return qxsh::own(result);
}

std::string describe(const qxsh::Value& v)
{
    const qxArray* object = v.get();
    if (qxsh::numelOf(object) != 1) {
        return "[" + qxsh::dimsText(qxsh::dimsOf(object)) + " " + kClassName + "]\n";
    }
    qcos::COSInterfacePtr instance = omGetArrayElement(object, 0);
    if (!instance || instance->isInvalid()) {
        return "deleted GPUArray\n";
    }
    qcos::COSClass* cls = qcos::COSClass::getClass(kClassName);
    qxsh::Value sizes = callQuery(cls, "hSize", object);
    qxsh::Dims dims;
    for (size_t i = 0; i < qxsh::numelOf(sizes.get()); ++i) {
        dims.push_back(static_cast<size_t>(qxGetPr(sizes.get())[i]));
    }
    std::string text = qxsh::dimsText(dims) + " ";
    if (!qxGetScalar(callQuery(cls, "isreal", object).get())) {
        text += "complex ";
    }
    text += qxsh::textOf(callQuery(cls, "classUnderlying", object).get()) + " GPUArray";
    if (!qxGetScalar(callQuery(cls, "hIsValid", object).get())) {
        text += " (its device is no longer current)";
    }
    return text + "\n";
}

const qxsh::DisplayHookRegistration registration(kClassName, describe);

}  // namespace
