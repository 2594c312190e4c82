// Display of zephyrix.gpu.CUDAKernel objects: one line per object with the entry point and the
// argument types, "CUDAKernel name(in single vector, in int32 scalar)".
#include <string>

#include "display.h"
#include "qcos.h"

namespace {

// Reads a property of one instance through its property object and hands the value to use
// before the property releases it.
template <class Use>
void withProperty(qcos::COSInstance* instance, const char* name, Use use) {
    qcos::COSPropInfo* prop = instance->getObjectClass()->findProperty(name);
    if (!prop) return;
    qcos::COSValue value{};
    prop->getValue(&value, instance);
    try {
        use(value);
    } catch (...) {
        prop->releaseValue(instance, value);
        throw;
    }
    prop->releaseValue(instance, value);
}

std::string kernelLine(qcos::COSInstance* instance) {
    std::string line = "CUDAKernel ";
    withProperty(instance, "EntryPoint", [&](const qcos::COSValue& v) { line += v.text ? v.text : ""; });
    line += "(";
    withProperty(instance, "ArgumentTypes", [&](const qcos::COSValue& v) {
        for (size_t i = 0; v.array && i < qxGetNumberOfElements(v.array); ++i) {
            const qxArray* text = qxGetCell_730(v.array, i);
            line += (i ? ", " : "") + (text ? qxArrayToStdString(text) : std::string());
        }
    });
    line += ")";
    withProperty(instance, "Valid", [&](const qcos::COSValue& v) {
        if (!v.asLogical()) line += " (no longer valid)";
    });
    return line + "\n";
}

const qxsh::DisplayHookRegistration registration("zephyrix.gpu.CUDAKernel", [](const qxsh::Value& v) {
    std::string out;
    for (size_t i = 0; i < qxGetNumberOfElements(v.get()); ++i) {
        qcos::COSInterfacePtr instance = omGetArrayElement(v.get(), i);
        if (!instance) out += "<empty>\n";
        else if (instance->isInvalid()) out += "CUDAKernel(deleted)\n";
        else out += kernelLine(instance.get());
    }
    return out;
});

}  // namespace
