// Calls from the host side: methods, constructors, properties, deletion, save and load, with
// host arrays turned into cells and back by the type words.
#include <algorithm>
#include <climits>
#include <memory>

#include "registry.h"

namespace qcos {
namespace {

using Kind = COSDataType::CellKind;

COSInstance* singleObject(const qxArray* object) {
    COSInstance* inst =
        qxGetNumberOfElements(object) == 1 ? dynamic_cast<COSInstance*>(qxhost::getObjectElement(object, 0)) : nullptr;
    if (!inst || inst->isInvalid())
        qxErrMsgIdAndTxt("Quivex:class:invalidObject", "Invalid or deleted object.");
    return inst;
}

bool isScalarValue(const qxArray* a) {
    return qxIsScalar(a) && !qxIsSparse(a) && !qxIsComplex(a) && (qxIsNumeric(a) || qxIsLogical(a));
}

// One input cell. Text is kept alive in texts (reserved by the caller).
COSValue inputCell(Kind kind, const qxArray* a, std::vector<std::string>& texts, int position, const char* what) {
    switch (kind) {
    case COSDataType::TEXT_CELL:
        if (!qxIsChar(a))
            qxErrMsgIdAndTxt("Quivex:class:badArgument", "Argument %d of '%s' must be a string.", position, what);
        texts.push_back(qxArrayToStdString(a));
        return COSValue::fromText(texts.back().c_str());
    case COSDataType::DOUBLE_CELL:
        if (!isScalarValue(a))
            qxErrMsgIdAndTxt("Quivex:class:badArgument", "Argument %d of '%s' must be a real scalar.", position, what);
        return COSValue::fromDouble(qxGetScalar(a));
    case COSDataType::LOGICAL_CELL:
        if (!isScalarValue(a))
            qxErrMsgIdAndTxt("Quivex:class:badArgument", "Argument %d of '%s' must be a logical scalar.", position, what);
        return COSValue::fromLogical(qxGetScalar(a) != 0.0);
    case COSDataType::INT32_CELL: {
        if (!isScalarValue(a))
            qxErrMsgIdAndTxt("Quivex:class:badArgument", "Argument %d of '%s' must be an integer scalar.", position, what);
        int64_t v = std::clamp<int64_t>(qxGetScalarInt(a), INT32_MIN, INT32_MAX);
        return COSValue::fromInt32(static_cast<int32_t>(v));
    }
    case COSDataType::ARRAY_CELL:
    default:
        return COSValue::fromArray(const_cast<qxArray*>(a));
    }
}

qxArray* int32Scalar(int32_t v) {
    qxArray* a = qxCreateNumericScalar(qxINT32_CLASS, qxREAL);
    *static_cast<int32_t*>(a->pr) = v;
    return a;
}

// A host array for a cell written by a method (which hands over arrays and strdup'ed text).
qxArray* takeOutputCell(Kind kind, const COSValue& v) {
    switch (kind) {
    case COSDataType::TEXT_CELL: {
        char* text = const_cast<char*>(v.text);
        qxArray* a = nullptr;
        try {
            a = qxCreateString(text);
        } catch (...) {
            utFree(text);
            throw;
        }
        utFree(text);
        return a;
    }
    case COSDataType::DOUBLE_CELL: return qxCreateDoubleScalar(v.dbl);
    case COSDataType::LOGICAL_CELL: return qxCreateLogicalScalar(v.bits != 0);
    case COSDataType::INT32_CELL: return int32Scalar(v.asInt32());
    case COSDataType::ARRAY_CELL:
    default: return v.array;
    }
}

// A host array copied from a property value (the property keeps what it gave).
qxArray* copyPropertyCell(Kind kind, const COSValue& v) {
    switch (kind) {
    case COSDataType::TEXT_CELL: return qxCreateString(v.text);
    case COSDataType::DOUBLE_CELL: return qxCreateDoubleScalar(v.dbl);
    case COSDataType::LOGICAL_CELL: return qxCreateLogicalScalar(v.bits != 0);
    case COSDataType::INT32_CELL: return int32Scalar(v.asInt32());
    case COSDataType::ARRAY_CELL:
    default: return v.array ? qxCreateDeepCopy(v.array) : qxCreateDoubleMatrix_730(0, 0, qxREAL);
    }
}

Kind slotKind(const std::vector<COSNameID>& words, size_t i) {
    if (words.empty()) return COSDataType::ARRAY_CELL;
    return cellKindOf(words[std::min(i, words.size() - 1)]);
}

// Runs a method with host arrays. ctorObject: the new object for a class constructor (out[0]).
int invokeWithArrays(COSMethodInfo* m, int nargout, qxArray** plhs, int nargin, const qxArray* const* prhs,
                     qxArray* ctorObject) {
    const char* name = m->getName() ? m->getName() : "";
    COSMethodSignature* sig = m->getSignature();
    std::vector<COSNameID> ins = sig ? sig->inputs() : std::vector<COSNameID>{};
    std::vector<COSNameID> outs = sig ? sig->outputs() : std::vector<COSNameID>{COSNameID("any")};
    bool varargin = sig && sig->hasVarargin();
    bool varargout = sig && sig->hasVarargout();

    size_t declared = ins.size();
    size_t optional = std::min<size_t>(sig ? sig->numOptionalInputs() : 0, declared);
    size_t minIn = declared - optional;
    if (varargin && minIn > 0) --minIn;  // the open list may be empty
    if (nargin < 0 || static_cast<size_t>(nargin) < minIn) qxErrMsg(qxTOO_FEW_INPUTS);
    if (!varargin && static_cast<size_t>(nargin) > declared) qxErrMsg(qxTOO_MANY_INPUTS);
    if (nargout < 0) nargout = 0;
    if (!varargout && static_cast<size_t>(nargout) > std::max<size_t>(outs.size(), 1)) qxErrMsg(qxTOO_MANY_OUTPUTS);

    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(nargin));
    std::vector<COSValue> in(static_cast<size_t>(nargin) + 1, COSValue{});
    for (int i = 0; i < nargin; ++i)
        in[static_cast<size_t>(i)] = inputCell(slotKind(ins, static_cast<size_t>(i)), prhs[i], texts, i + 1, name);

    size_t wanted = std::max(nargout, 1);
    size_t capacity = std::max(wanted, outs.size());
    std::vector<COSValue> out(capacity, COSValue{});
    if (ctorObject) out[0] = COSValue::fromArray(ctorObject);
    unsigned nout = ctorObject ? 1u : static_cast<unsigned>(nargout);
    m->invoke(nullptr, nout, out.data(), nargin, in.data());
    size_t written = std::min<size_t>(nout, capacity);

    std::vector<qxArray*> results(wanted, nullptr);
    try {
        for (size_t i = 0; i < written; ++i) {
            qxArray* a = takeOutputCell(slotKind(outs, i), out[i]);
            if (i < wanted)
                results[i] = a;
            else if (a != ctorObject)
                qxDestroyArray(a);
        }
        for (size_t i = 0; i < static_cast<size_t>(nargout); ++i)
            if (!results[i])
                qxErrMsgIdAndTxt("Quivex:class:outputNotAssigned", "Output argument %d was not assigned by '%s'.",
                                 static_cast<int>(i + 1), name);
    } catch (...) {
        for (qxArray* a : results)
            if (a != ctorObject) qxDestroyArray(a);
        throw;
    }
    for (size_t i = 0; i < wanted; ++i) plhs[i] = results[i];
    return static_cast<int>(std::min(written, wanted));
}

}  // namespace

COSClass* dispatchClass(int nargin, const qxArray* const* prhs) {
    for (int i = 0; i < nargin; ++i)
        if (omIsQCOS(prhs[i])) return COSClass::fromClassID(qxGetClassID(prhs[i]));
    return nullptr;
}

int callMethod(COSClass* cls, const char* name, int nargout, qxArray** plhs, int nargin, const qxArray* const* prhs) {
    COSMethodInfo* m = cls ? cls->findMethod(name) : nullptr;
    if (!m) {
        if (cls && cls->isMethodDeclared(name))
            qxErrMsgIdAndTxt("Quivex:class:methodNotImplemented",
                             "The method '%s' is declared by class '%s' but not implemented.", name, cls->getName());
        qxErrMsgIdAndTxt("Quivex:UndefinedFunction", "Undefined function or method '%s' for class '%s'.",
                         name ? name : "", cls ? cls->getName() : "unknown");
    }
    return invokeWithArrays(m, nargout, plhs, nargin, prhs, nullptr);
}

qxArray* constructObject(COSClass* cls, int nargin, const qxArray* const* prhs) {
    if (!cls) qxErrMsgIdAndTxt("Quivex:class:unknown", "Unknown class.");
    COSInterfacePtr inst = cls->newInstance();
    cls->initInstance(inst);
    qxArray* object = omCreateQCOSMatrix(1, 1, cls->getNameID());
    std::unique_ptr<qxArray, void (*)(qxArray*)> guard(object, qxDestroyArray);
    omSetArrayElement(object, 0, inst);
    inst.reset();

    COSMethodInfo* ctor = cls->findMethod(cls->getShortName());
    if (!ctor) {
        if (nargin > 0) qxErrMsg(qxTOO_MANY_INPUTS);
        return guard.release();
    }
    qxArray* result = nullptr;
    invokeWithArrays(ctor, 1, &result, nargin, prhs, object);
    if (result == object) return guard.release();
    return result;  // the constructor handed back another object; ours goes with the guard
}

namespace {

// The property `name` of a 1x1 object array, checked for the access the host asks.
struct PropertyAccess {
    COSInstance* instance;
    COSPropInfo* property;
    Kind kind;
};

PropertyAccess resolveProperty(const qxArray* object, const char* name, bool forSet) {
    COSInstance* inst = singleObject(object);
    COSClass* cls = inst->getObjectClass();
    COSPropInfo* p = cls->findProperty(name);
    if (!p)
        qxErrMsgIdAndTxt("Quivex:class:noProperty", "No property '%s' for class '%s'.", name ? name : "", cls->getName());
    auto* described = dynamic_cast<COSPropT*>(p);
    if (described && !forSet && described->getGetAccess() != PUBLIC_ACCESS)
        qxErrMsgIdAndTxt("Quivex:class:GetProhibited", "You cannot get the '%s' property of %s.", name, cls->getName());
    if (described && forSet && described->getSetAccess() != PUBLIC_ACCESS)
        qxErrMsgIdAndTxt("Quivex:class:SetProhibited", "You cannot set the read-only property '%s' of %s.", name,
                         cls->getName());
    Kind kind = described && described->getDataType() ? described->getDataType().get()->cellKind()
                                                      : COSDataType::ARRAY_CELL;
    return PropertyAccess{inst, p, kind};
}

}  // namespace

qxArray* getProperty(const qxArray* object, const char* name) {
    PropertyAccess pa = resolveProperty(object, name, false);
    COSValue v{};
    pa.property->getValue(&v, pa.instance);
    qxArray* result = nullptr;
    try {
        result = copyPropertyCell(pa.kind, v);
    } catch (...) {
        pa.property->releaseValue(pa.instance, v);
        throw;
    }
    pa.property->releaseValue(pa.instance, v);
    return result;
}

void setProperty(const qxArray* object, const char* name, const qxArray* value) {
    PropertyAccess pa = resolveProperty(object, name, true);
    std::vector<std::string> texts;
    texts.reserve(1);
    COSValue v = inputCell(pa.kind, value, texts, 1, name);
    pa.property->setValue(pa.instance, v);
}

void deleteObjects(const qxArray* objects) {
    for (size_t i = 0; omIsQCOS(objects) && i < qxGetNumberOfElements(objects); ++i)
        if (COSInterfacePtr inst = omGetArrayElement(objects, i)) inst->invalidate();
}

qxArray* saveInstance(COSInstance* instance) {
    if (!instance) return nullptr;
    COSValue v{};
    COSDataTypePtr type;
    if (!instance->getObjectClass()->getClassInfo()->customSave(instance, &v, &type)) return nullptr;
    if (type && type.get()->cellKind() != COSDataType::ARRAY_CELL)
        qxErrMsgIdAndTxt("Quivex:class:badSave", "The saved form of class '%s' is not an array.",
                         instance->getObjectClass()->getName());
    return v.array;
}

COSInterfacePtr loadInstance(COSClass* cls, const qxArray* saved) {
    if (!cls) qxErrMsgIdAndTxt("Quivex:class:unknown", "Unknown class.");
    COSInterfacePtr inst = cls->newInstance();
    cls->initInstance(inst);
    COSClassInfo* info = cls->getClassInfo();
    info->customLoad(inst.get(), COSValue::fromArray(const_cast<qxArray*>(saved)), COSTypeRepository::getType("any"));
    info->instanceLoaded(inst.get());
    return inst;
}

}  // namespace qcos
