// Object arrays: host arrays of an object class holding instance references.
#include "registry.h"

using qcos::COSInstance;
using qcos::COSInterfacePtr;

bool omIsQCOS(const qxArray* a) { return qxhost::isObjectArray(a); }

COSInterfacePtr omGetArrayElement(const qxArray* a, size_t index) {
    return COSInterfacePtr(dynamic_cast<COSInstance*>(qxhost::getObjectElement(a, index)));
}

qxArray* omCreateQCOSMatrix(size_t m, size_t n, qcos::COSNameID classNameId) {
    qcos::COSClass* cls = qcos::findClassNoDefine(classNameId);
    if (!cls) qxErrMsgIdAndTxt("Quivex:class:unknown", "Unknown class '%s'.", classNameId.c_str());
    size_t dims[2] = {m, n};
    return qxhost::createObjectArray(2, dims, cls->getClassID());
}

void omSetArrayElement(qxArray* a, size_t index, const COSInterfacePtr& instance) {
    if (instance && omIsQCOS(a) && instance->getObjectClass()->getClassID() != qxGetClassID(a))
        qxErrMsgIdAndTxt("Quivex:object:classMismatch", "An object of class '%s' cannot be stored in an array of class '%s'.",
                         instance->getObjectClass()->getName(), qxGetClassName(a));
    qxhost::setObjectElement(a, index, instance.get());
}
