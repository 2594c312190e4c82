// Registration of zephyrix.gpu.CUDAKernel: members, property attributes, class constants, and
// the unwrapping of a kernel argument.
#include <cstring>

#include "cudakernel/kernelclassinfo.h"
#include "kerneltest.h"

using namespace kerneltest;

TEST(KernelClass, PropertiesInOrderWithTheirAttributes)
{
    struct Expected {
        const char* name;
        const char* words;
        int setAccess;
        uint32_t flags;
        const char* description;
    } expected[] = {
        {"ThreadBlockSize", "double vector", 0, 0x2820, "The size of the thread block for this kernel call"},
        {"MaxThreadsPerBlock", "double scalar", 2, 0x2820,
         "The maximum number of threads per block supported by this kernel"},
        {"GridSize", "double vector", 0, 0x2820, "The size of the grid for this kernel call"},
        {"SharedMemorySize", "double scalar", 0, 0x2820,
         "The amount of dynamic shared memory per block for this kernel call"},
        {"EntryPoint", "string", 2, 0x2820, "The name of the entry point for this kernel"},
        {"MaxNumLHSArguments", "double scalar", 2, 0x2820, "The maximum number of left hand side arguments"},
        {"NumRHSArguments", "double scalar", 2, 0x2820, "The number of right hand side arguments"},
        {"ArgumentTypes", "cell vector", 2, 0x2820, "The Quivex types of all the right hand side arguments"},
        {"Valid", "logical scalar", 2, 0x2020, "Is this CUDAKernel object still valid."},
    };
    const std::vector<qcos::COSPropInfo*>& props = kernelClass()->properties();
    ASSERT_EQ(props.size(), std::size(expected));
    for (size_t i = 0; i < props.size(); ++i) {
        const auto* p = dynamic_cast<const qcos::COSPropT*>(props[i]);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(p->getName(), expected[i].name);
        ASSERT_NE(p->getDataType().get(), nullptr);
        EXPECT_EQ(p->getDataType().get()->words(), expected[i].words);
        EXPECT_EQ(p->getGetAccess(), qcos::PUBLIC_ACCESS);
        EXPECT_EQ(p->getSetAccess(), expected[i].setAccess);
        EXPECT_EQ(p->getFlags(), expected[i].flags);
        EXPECT_STREQ(p->getDescription(), expected[i].description);
        EXPECT_EQ(p->getDefiningClass(), kernelClass()->getNameID());
    }
}

TEST(KernelClass, ConstructorIsHiddenAndFevalTakesAnyCount)
{
    qcos::COSClass* cls = kernelClass();
    ASSERT_EQ(cls->methods().size(), 2u);
    qcos::COSMethodInfo* ctor = cls->methods()[0];
    EXPECT_STREQ(ctor->getName(), "CUDAKernel");
    EXPECT_FALSE(ctor->isVisible());
    const qcos::COSMethodSignature* s = ctor->getSignature();
    ASSERT_EQ(s->outputs().size(), 1u);
    EXPECT_EQ(s->outputs()[0], cls->getNameID());
    EXPECT_EQ(s->inputs(), (std::vector<qcos::COSNameID>{"string", "string", "string"}));
    EXPECT_EQ(s->numOptionalInputs(), 2u);

    qcos::COSMethodInfo* run = cls->methods()[1];
    EXPECT_STREQ(run->getName(), "feval");
    EXPECT_TRUE(run->isVisible());
    EXPECT_FALSE(run->isStatic());
    const qcos::COSMethodSignature* r = run->getSignature();
    EXPECT_EQ(r->outputs(), (std::vector<qcos::COSNameID>{"any"}));
    EXPECT_TRUE(r->hasVarargout());
    EXPECT_EQ(r->inputs(), (std::vector<qcos::COSNameID>{"zephyrix.gpu.CUDAKernel scalar", "any"}));
    EXPECT_TRUE(r->hasVarargin());
}

TEST(KernelClass, ClassInfoAnswers)
{
    qcos::COSClassInfo* info = kernelClass()->getClassInfo();
    EXPECT_STREQ(info->getName(), "CUDAKernel");
    EXPECT_STREQ(info->getDescription(), "");
    EXPECT_TRUE(info->ownsInstanceData());
    EXPECT_TRUE(info->isMethodNameAllowed("x"));
    EXPECT_FALSE(info->isEventNameReserved("x"));
    EXPECT_TRUE(info->isHandleClass());
    EXPECT_EQ(info->getPrecedence(), 2);
    EXPECT_EQ(info->getInferiorClassCount(), 0);
    EXPECT_FALSE(info->isAbstractClass());
    EXPECT_TRUE(info->isConstructOnLoad());
    qcos::COSValue saved{};
    qcos::COSDataTypePtr type;
    EXPECT_FALSE(info->customSave(nullptr, &saved, &type)) << "no custom save";
}

TEST(KernelClass, UnwrappingAKernelArgument)
{
    qcos::COSClass* cls = kernelClass();
    Array k = makeKernel({kernelFile("saxpy.ptx"), kernelFile("saxpy.cu")});
    EXPECT_NE(Corvantis::GPU::kernelFromArray(k.get(), cls, true, 1), nullptr);

    Array pair(omCreateQCOSMatrix(1, 2, cls->getNameID()));
    omSetArrayElement(pair.get(), 0, omGetArrayElement(k.get(), 0));
    omSetArrayElement(pair.get(), 1, omGetArrayElement(k.get(), 0));
    Array number(qxCreateDoubleScalar(1));
    Array none(omCreateQCOSMatrix(0, 0, cls->getNameID()));
    const char* invalid = "Attempting to access the property or method of an invalid object.";
    struct Case {
        const qxArray* arr;
        bool checkCount;
        const char* id;
        const char* message;
    } cases[] = {
        {pair.get(), true, "zephyrix:gpu:BadCount", "Invalid number of objects."},
        {none.get(), true, "zephyrix:gpu:BadCount", "Invalid number of objects."},
        {pair.get(), false, "zephyrix:gpu:INVALIDOBJECT", invalid},
        {number.get(), false, "zephyrix:gpu:INVALIDOBJECT", invalid},
        {nullptr, false, "zephyrix:gpu:INVALIDOBJECT", invalid},
    };
    for (const Case& c : cases) {
        Raised r = raised([&] { Corvantis::GPU::kernelFromArray(c.arr, cls, c.checkCount, 1); });
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.message, c.message);
    }
    qcos::deleteObjects(k.get());
    Raised r = raised([&] { Corvantis::GPU::kernelFromArray(k.get(), cls, true, 1); });
    EXPECT_EQ(r.id, "zephyrix:gpu:INVALIDOBJECT");
}

TEST(KernelClass, SetReachingAReadOnlyPropertyChangesNothing)
{
    Array k = makeKernel({kernelFile("saxpy.ptx"), kernelFile("saxpy.cu")});
    qcos::COSInterfacePtr instance = omGetArrayElement(k.get(), 0);
    qcos::COSClass* cls = kernelClass();
    cls->findProperty("EntryPoint")->setValue(instance.get(), qcos::COSValue::fromText("other"));
    cls->findProperty("NumRHSArguments")->setValue(instance.get(), qcos::COSValue::fromDouble(9));
    cls->findProperty("Valid")->setValue(instance.get(), qcos::COSValue::fromLogical(false));
    Array entry(qcos::getProperty(k.get(), "EntryPoint"));
    EXPECT_EQ(qxArrayToStdString(entry.get()), "_Z5saxpyPffPKfi");
    Array n(qcos::getProperty(k.get(), "NumRHSArguments"));
    EXPECT_EQ(qxGetScalar(n.get()), 4);
    Array valid(qcos::getProperty(k.get(), "Valid"));
    EXPECT_EQ(qxGetScalar(valid.get()), 1);
}
