// The class-object system, driven the way a module registers and the shell calls.
#include <gtest/gtest.h>

#include <string>

#include "qcos.h"

namespace {

using namespace qcos;

struct Thing {
    int value = 0;
    int secret = 9;
    static int live;
    Thing() { ++live; }
    ~Thing() { --live; }
    int getValue() const { return value; }
    void setValue(int v) { value = v; }
    int getSecret() const { return secret; }
    void setSecret(int v) { secret = v; }
};
int Thing::live = 0;

int defineCalls = 0;
int releasedArrays = 0;

Thing* thingOf(COSInstance* inst) { return static_cast<Thing*>(inst->getInstanceData("test.pkg.Thing")); }
Thing* thingOfCell(const COSValue& cell) { return thingOf(omGetArrayElement(cell.array, 0).get()); }

class Package : public COSPackageInfo {
public:
    explicit Package(const char* n) : name(n) {}
    const char* getName() const override { return name; }
    const char* name;
};

// A method whose body is a function of the cells.
class Method : public COSMethodInfo {
public:
    using Body = void (*)(unsigned& nout, COSValue* out, int nin, const COSValue* in);
    Method(const char* n, Body b, std::initializer_list<const char*> outs, std::initializer_list<const char*> ins,
           unsigned optional = 0)
        : name(n), body(b), sig(COSMethodSignature::createMethodSignature()) {
        for (const char* o : outs) sig->addOutput(o);
        for (const char* i : ins) sig->addInput(i);
        sig->setNumOptionalInputs(optional);
    }
    ~Method() override { delete sig; }
    const char* getName() const override { return name; }
    COSMethodSignature* getSignature() const override { return sig; }
    void invoke(void*, unsigned& nout, COSValue* out, int nin, const COSValue* in) override { body(nout, out, nin, in); }
    const char* name;
    Body body;
    COSMethodSignature* sig;
};

using IntProp = COSPropCPPT<Thing, int>;
using ArrayProp = COSPropCPPT<Thing, qxArray*, qxArray* (*)(Thing*), std::nullptr_t, void (*)(Thing*, qxArray*)>;

class ThingInfo : public COSClassInfo {
public:
    const char* getName() const override { return "Thing"; }
    void* createInstanceData() override { return new Thing; }
    void destroyInstanceData(COSInstance*, void* data) override { delete static_cast<Thing*>(data); }
    void defineMembers(COSClass* cls) override {
        ++defineCalls;
        cls->addMethodInfo(new Method(
            "Thing",
            [](unsigned& nout, COSValue* out, int nin, const COSValue* in) {
                if (nin > 0) thingOfCell(out[0])->value = static_cast<int>(in[0].dbl);
                nout = 1;
            },
            {"test.pkg.Thing"}, {"double scalar"}, 1));
        cls->addMethodInfo(new Method(
            "getValue",
            [](unsigned& nout, COSValue* out, int, const COSValue* in) {
                out[0] = COSValue::fromDouble(thingOfCell(in[0])->value);
                nout = 1;
            },
            {"double scalar"}, {"test.pkg.Thing scalar"}));
        cls->addMethodInfo(new Method(
            "label",
            [](unsigned& nout, COSValue* out, int, const COSValue* in) {
                std::string s = std::to_string(thingOfCell(in[0])->value) + ":" + in[1].text;
                out[0] = COSValue::fromText(utStrdup(s.c_str()));
                nout = 1;
            },
            {"string"}, {"test.pkg.Thing scalar", "string"}));
        cls->addMethodInfo(new Method(
            "same",
            [](unsigned& nout, COSValue* out, int, const COSValue* in) {
                out[0] = COSValue::fromArray(qxCreateSharedDataCopy(in[0].array));
                nout = 1;
            },
            {"any"}, {"test.pkg.Thing scalar"}));
        cls->addMethodInfo(new Method(
            "isBig",
            [](unsigned& nout, COSValue* out, int, const COSValue* in) {
                out[0] = COSValue::fromLogical(in[1].dbl > 10);
                nout = 1;
            },
            {"logical scalar"}, {"test.pkg.Thing scalar", "double scalar"}));
        cls->addMethodInfo(nullptr);  // a failed allocation is passed on as null
        cls->declareMethod("disp", 0, 0);
        cls->declareStaticMethod("zeros", 0, 0);

        COSDataTypePtr intType = COSTypeRepository::getType("int32 scalar");
        cls->addPropertyInfo(new (utCalloc(sizeof(IntProp), 1)) IntProp(
            cls->getNameID(), "Value", intType, PUBLIC_ACCESS, PUBLIC_ACCESS, 0x840, "The value.",
            &Thing::getValue, &Thing::setValue, nullptr));
        cls->addPropertyInfo(new (utCalloc(sizeof(IntProp), 1)) IntProp(
            cls->getNameID(), "Secret", intType, PUBLIC_ACCESS, PRIVATE_ACCESS, 0x2820, "", &Thing::getSecret,
            &Thing::setSecret, nullptr));
        auto* matrix = new (utCalloc(sizeof(ArrayProp), 1)) ArrayProp(
            cls->getNameID(), "Matrix", COSTypeRepository::getType("double vector"), PUBLIC_ACCESS, PRIVATE_ACCESS,
            0x2820, "");
        matrix->getter = [](Thing* t) {
            qxArray* a = qxCreateDoubleMatrix_730(1, 2, qxREAL);
            qxGetPr(a)[1] = t->value;
            return a;
        };
        matrix->releaser = [](Thing*, qxArray* a) {
            ++releasedArrays;
            qxDestroyArray(a);
        };
        cls->addPropertyInfo(matrix);
    }
    bool customSave(COSInstance* instance, COSValue* value, COSDataTypePtr* type) override {
        qxArray* cell = qxCreateCellMatrix_730(1, 2);
        qxSetCell_730(cell, 0, qxCreateDoubleScalar(1.0));
        qxSetCell_730(cell, 1, qxCreateDoubleScalar(thingOf(instance)->value));
        *value = COSValue::fromArray(cell);
        *type = COSTypeRepository::getType("any");
        return true;
    }
    void customLoad(COSInstance* instance, const COSValue& value, const COSDataTypePtr&) override {
        if (!qxIsCell(value.array)) qxErrMsgIdAndTxt("test:load", "bad saved form");
        Thing* fresh = new Thing;
        fresh->value = static_cast<int>(qxGetScalar(qxGetCell_730(value.array, 1)));
        instance->setInstanceData(instance->getObjectClass()->getNameID(), fresh);
    }
};

class Qcos : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(COSPackage::getPackage("test"), nullptr);
        COSPackage::addPackage(new Package("test"));
        COSPackage* parent = COSPackage::getPackage("test");
        ASSERT_NE(parent, nullptr);
        parent->addSubPackage(new Package("pkg"));
        COSPackage* pkg = COSPackage::getPackage("test.pkg");
        ASSERT_NE(pkg, nullptr);
        EXPECT_EQ(pkg->getParent(), parent);
        pkg->addClassInfo(new ThingInfo);
    }
    static COSClass* thing() { return COSClass::getClass("test.pkg.Thing"); }

    qxArray* make(double v) {
        qxArray* arg = qxCreateDoubleScalar(v);
        qxArray* obj = constructObject(thing(), 1, &arg);
        qxDestroyArray(arg);
        return obj;
    }
    double valueOf(qxArray* obj) {
        qxArray* out = nullptr;
        callMethod(thing(), "getValue", 1, &out, 1, &obj);
        double v = qxGetScalar(out);
        qxDestroyArray(out);
        return v;
    }
    std::string errorId(std::function<void()> f) {
        try {
            f();
        } catch (const qxhost::HostError& e) {
            return e.identifier();
        }
        return "(none)";
    }
};

TEST_F(Qcos, ClassesAreFoundByQualifiedNameAndDefinedOnce) {
    COSClass* cls = thing();
    ASSERT_NE(cls, nullptr);
    thing();
    EXPECT_EQ(defineCalls, 1);
    EXPECT_STREQ(cls->getShortName(), "Thing");
    EXPECT_GE(cls->getClassID(), qxOBJECT_CLASS);
    EXPECT_STREQ(qxArrayClassIDName(cls->getClassID()), "test.pkg.Thing");
    EXPECT_EQ(qxClassIDFromClassName("test.pkg.Thing"), cls->getClassID());
    EXPECT_EQ(COSClass::getClass("test.pkg.Other"), nullptr);
    EXPECT_EQ(cls->methods().size(), 5u);
    EXPECT_TRUE(cls->isStaticMethodDeclared("zeros"));
    EXPECT_FALSE(cls->isStaticMethodDeclared("disp"));

    COSPackage::addPackage(new Package("test"));  // registering a name again keeps the package
    EXPECT_EQ(COSPackage::getPackage("test")->subPackages().size(), 1u);
    EXPECT_EQ(errorId([] { COSPackage::getPackage("test.pkg")->addClassInfo(new ThingInfo); }), "Quivex:class:duplicate");
}

TEST_F(Qcos, InstancesLiveWhileReferencedAndDestroyTheirData) {
    int before = Thing::live;
    COSClass* cls = thing();
    COSInterfacePtr inst = cls->newInstance();
    EXPECT_EQ(inst->getInstanceData(cls->getNameID()), nullptr);
    cls->initInstance(inst);
    EXPECT_EQ(Thing::live, before + 1);
    qxArray* arr = omCreateQCOSMatrix(1, 1, cls->getNameID());
    omSetArrayElement(arr, 0, inst);
    COSInstance* raw = inst.get();
    inst.reset();

    qxArray* shared = qxCreateSharedDataCopy(arr);
    EXPECT_EQ(omGetArrayElement(shared, 0).get(), raw);  // the same object
    qxDestroyArray(arr);
    EXPECT_EQ(Thing::live, before + 1);
    EXPECT_TRUE(omIsQCOS(shared));
    EXPECT_EQ(omGetArrayElement(shared, 0)->getObjectClass(), cls);
    qxDestroyArray(shared);
    EXPECT_EQ(Thing::live, before);
}

TEST_F(Qcos, ReplacedInstanceDataIsDestroyed) {
    int before = Thing::live;
    COSInterfacePtr inst = thing()->newInstance();
    thing()->initInstance(inst);
    inst->setInstanceData(thing()->getNameID(), new Thing);
    EXPECT_EQ(Thing::live, before + 1);
    inst.reset();
    EXPECT_EQ(Thing::live, before);
}

TEST_F(Qcos, DeletedObjectsAreInvalidButKeepTheirData) {
    qxArray* obj = make(4);
    deleteObjects(obj);
    COSInterfacePtr inst = omGetArrayElement(obj, 0);
    EXPECT_TRUE(inst->isInvalid());
    EXPECT_NE(inst->getInstanceData(thing()->getNameID()), nullptr);
    EXPECT_EQ(errorId([&] { getProperty(obj, "Value"); }), "Quivex:class:invalidObject");
    qxDestroyArray(obj);
}

TEST_F(Qcos, ObjectArrayElements) {
    qxArray* d = qxCreateDoubleScalar(1);
    EXPECT_FALSE(omIsQCOS(d));
    EXPECT_TRUE(omGetArrayElement(d, 0).isNull());
    qxArray* objs = omCreateQCOSMatrix(1, 2, "test.pkg.Thing");
    EXPECT_TRUE(omGetArrayElement(objs, 0).isNull());  // not filled yet
    EXPECT_TRUE(omGetArrayElement(objs, 5).isNull());
    EXPECT_TRUE(qxIsClass(objs, "test.pkg.Thing"));
    EXPECT_EQ(objs->flags & qxFLAG_NUMERIC, 0u);
    EXPECT_EQ(errorId([&] { omSetArrayElement(objs, 2, COSInterfacePtr()); }), "Quivex:object:indexOutOfRange");
    EXPECT_EQ(errorId([] { omCreateQCOSMatrix(1, 1, "test.pkg.Missing"); }), "Quivex:class:unknown");
    qxDestroyArray(objs);
    qxDestroyArray(d);
}

TEST_F(Qcos, MethodCallsConvertCellsByTypeWords) {
    qxArray* obj = make(5);
    EXPECT_EQ(valueOf(obj), 5.0);

    qxArray* text = qxCreateString("abc");
    const qxArray* args[] = {obj, text};
    qxArray* out = nullptr;
    EXPECT_EQ(callMethod(thing(), "label", 1, &out, 2, args), 1);
    EXPECT_EQ(qxArrayToStdString(out), "5:abc");
    qxDestroyArray(out);

    qxArray* eleven = qxCreateDoubleScalar(11);
    const qxArray* bigArgs[] = {obj, eleven};
    callMethod(thing(), "isBig", 0, &out, 2, bigArgs);  // a statement call still gives its value
    EXPECT_TRUE(qxIsLogical(out));
    EXPECT_EQ(qxGetScalar(out), 1.0);
    qxDestroyArray(out);

    callMethod(thing(), "same", 1, &out, 1, &obj);
    EXPECT_EQ(omGetArrayElement(out, 0).get(), omGetArrayElement(obj, 0).get());
    qxDestroyArray(out);

    qxArray* noObj = constructObject(thing(), 0, nullptr);  // the optional input left out
    EXPECT_EQ(valueOf(noObj), 0.0);
    qxDestroyArray(noObj);
    qxDestroyArray(eleven);
    qxDestroyArray(text);
    qxDestroyArray(obj);
}

TEST_F(Qcos, MethodCallErrors) {
    qxArray* obj = make(1);
    qxArray* text = qxCreateString("x");
    qxArray* out[3] = {};
    EXPECT_EQ(errorId([&] { callMethod(thing(), "disp", 0, out, 1, &obj); }), "Quivex:class:methodNotImplemented");
    EXPECT_EQ(errorId([&] { callMethod(thing(), "nosuch", 0, out, 1, &obj); }), "Quivex:UndefinedFunction");
    EXPECT_EQ(errorId([&] { callMethod(thing(), "getValue", 1, out, 0, nullptr); }), "Quivex:minrhs");
    const qxArray* two[] = {obj, obj};
    EXPECT_EQ(errorId([&] { callMethod(thing(), "getValue", 1, out, 2, two); }), "Quivex:maxrhs");
    EXPECT_EQ(errorId([&] { callMethod(thing(), "getValue", 2, out, 1, &obj); }), "Quivex:maxlhs");
    const qxArray* badText[] = {obj, obj};
    EXPECT_EQ(errorId([&] { callMethod(thing(), "label", 1, out, 2, badText); }), "Quivex:class:badArgument");
    EXPECT_EQ(errorId([&] { constructObject(thing(), 1, &text); }), "Quivex:class:badArgument");
    qxDestroyArray(text);
    qxDestroyArray(obj);
}

TEST_F(Qcos, PropertiesHonourAccessAndReleaseValues) {
    qxArray* obj = make(3);
    qxArray* v = getProperty(obj, "Value");
    EXPECT_TRUE(qxIsClass(v, "int32"));
    EXPECT_EQ(qxGetScalar(v), 3.0);
    qxDestroyArray(v);

    qxArray* seven = qxCreateDoubleScalar(7);
    setProperty(obj, "Value", seven);
    EXPECT_EQ(valueOf(obj), 7.0);
    EXPECT_EQ(errorId([&] { setProperty(obj, "Secret", seven); }), "Quivex:class:SetProhibited");
    EXPECT_EQ(errorId([&] { getProperty(obj, "Missing"); }), "Quivex:class:noProperty");

    int released = releasedArrays;
    qxArray* m = getProperty(obj, "Matrix");
    EXPECT_EQ(releasedArrays, released + 1);  // the getter's array went back to the property
    EXPECT_EQ(qxGetPr(m)[1], 7.0);
    qxDestroyArray(m);

    auto* prop = dynamic_cast<COSPropT*>(thing()->findProperty("Value"));
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->getFlags(), 0x840u);
    EXPECT_EQ(prop->getDefiningClass(), thing()->getNameID());
    EXPECT_STREQ(prop->getDescription(), "The value.");
    qxDestroyArray(seven);
    qxDestroyArray(obj);
}

TEST_F(Qcos, CustomSaveAndLoad) {
    int before = Thing::live;
    qxArray* obj = make(12);
    qxArray* saved = saveInstance(omGetArrayElement(obj, 0).get());
    ASSERT_TRUE(qxIsCell(saved));
    EXPECT_EQ(qxGetScalar(qxGetCell_730(saved, 1)), 12.0);
    {
        COSInterfacePtr loaded = loadInstance(thing(), saved);
        EXPECT_EQ(thingOf(loaded.get())->value, 12);
        EXPECT_EQ(Thing::live, before + 2);  // the data made with the instance was replaced and freed
    }
    qxArray* bad = qxCreateDoubleScalar(0);
    int live = Thing::live;
    EXPECT_EQ(errorId([&] { loadInstance(thing(), bad); }), "test:load");
    EXPECT_EQ(Thing::live, live);
    qxDestroyArray(bad);
    qxDestroyArray(saved);
    qxDestroyArray(obj);
    EXPECT_EQ(Thing::live, before);
}

TEST_F(Qcos, TypeWords) {
    struct Case {
        const char* words;
        bool known;
        COSDataType::CellKind kind;
    };
    const Case cases[] = {
        {"double scalar", true, COSDataType::DOUBLE_CELL},    {"logical scalar", true, COSDataType::LOGICAL_CELL},
        {"int32 scalar", true, COSDataType::INT32_CELL},      {"string", true, COSDataType::TEXT_CELL},
        {"any", true, COSDataType::ARRAY_CELL},               {"double vector", true, COSDataType::ARRAY_CELL},
        {"cell vector", true, COSDataType::ARRAY_CELL},       {"test.pkg.Thing scalar", true, COSDataType::ARRAY_CELL},
        {"test.pkg.Thing", true, COSDataType::ARRAY_CELL},    {"no.such.Class scalar", false, COSDataType::ARRAY_CELL},
        {"double matrix", false, COSDataType::ARRAY_CELL},
    };
    for (const Case& c : cases) {
        const COSDataType* t = COSDataTypePtrHelper::getObject(COSTypeRepository::getType(c.words));
        EXPECT_EQ(t != nullptr, c.known) << c.words;
        if (t) {
            EXPECT_EQ(t->cellKind(), c.kind) << c.words;
        }
    }
    COSTypeScope scope("some.New");
    EXPECT_NE(COSDataTypePtrHelper::getObject(scope.findType("some.New scalar")), nullptr);
}

// A class whose member definition fails the first time is defined again on its next use.
class FlakyInfo : public COSClassInfo {
public:
    const char* getName() const override { return "Flaky"; }
    void defineMembers(COSClass* cls) override {
        cls->declareMethod("m", 0, 0);
        if (++attempts == 1) throw COSOutOfMemoryException();
    }
    int attempts = 0;
};

TEST_F(Qcos, FailedMemberDefinitionIsRetried) {
    auto* info = new FlakyInfo;
    COSPackage::getPackage("test.pkg")->addClassInfo(info);
    EXPECT_THROW(COSClass::getClass("test.pkg.Flaky"), Corvantis::System::IException);
    COSClass* cls = COSClass::getClass("test.pkg.Flaky");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(info->attempts, 2);
    EXPECT_EQ(cls->declaredMethodNames().size(), 1u);
}

}  // namespace
