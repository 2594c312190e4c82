// Marshalling of call arguments: host conversions and the bytes and places of scalars in the
// parameter block.
#include <cstring>

#include <boost/make_shared.hpp>

#include "cudakernel/ptxargument.h"
#include "gpu/main/module.h"
#include "gpu/main/modulestore.h"
#include "kerneltest.h"

using namespace Corvantis::GPU;
using namespace kerneltest;

namespace {

// A host scalar of class cls, complex when im is given.
Array hostScalar(qxClassID cls, double re, const double* im = nullptr)
{
    Array a(qxCreateNumericMatrix_730(1, 1, cls, im ? qxCOMPLEX : qxREAL));
    qxhost::setFromDouble(a.get(), 0, re, im ? *im : 0.0);
    return a;
}

// A call of the scalars kernel of the script tests, whose parameters it does not launch with.
struct ScratchCall {
    ScratchCall()
    {
        boost::shared_ptr<CuDev> dev = CuDevMgr::getInstance().getCurrentDev();
        module = dev->getModuleStore()->loadModulePtrFromImage(readKernelFile("scalars.ptx"));
        call = boost::make_shared<KernelCall>(dev, module->getFunction("_Z7scalarsPdc7double2s6float2xhb"), module);
    }
    boost::shared_ptr<Module> module;
    boost::shared_ptr<KernelCall> call;
};

}  // namespace

TEST(Marshalling, ScalarSizesAndAlignmentsByClass)
{
    kernelClass();
    struct Case {
        qxClassID cls;
        bool complex;
        uint64_t size;
        uint64_t alignment;
    } cases[] = {
        {qxLOGICAL_CLASS, false, 1, 1}, {qxINT8_CLASS, false, 1, 1},   {qxUINT8_CLASS, true, 2, 2},
        {qxINT16_CLASS, false, 2, 2},   {qxUINT16_CLASS, true, 4, 4},  {qxINT32_CLASS, false, 4, 4},
        {qxSINGLE_CLASS, true, 8, 8},   {qxUINT32_CLASS, false, 4, 4}, {qxDOUBLE_CLASS, false, 8, 8},
        {qxDOUBLE_CLASS, true, 16, 16}, {qxINT64_CLASS, true, 16, 16}, {qxUINT64_CLASS, false, 8, 8},
    };
    const double im = -2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(qxArrayClassIDName(c.cls)) + (c.complex ? " complex" : ""));
        // A double host value converted to the declared class.
        Array value = hostScalar(qxDOUBLE_CLASS, 3, c.complex ? &im : nullptr);
        ScalarPtxArgument arg(value.get(), c.cls, c.complex ? qxCOMPLEX : qxREAL);
        EXPECT_EQ(arg.getSize(), c.size);
        EXPECT_EQ(arg.getAlignment(), c.alignment);
        EXPECT_FALSE(arg.producesOutput());
    }
}

TEST(Marshalling, ScalarsLieAtMultiplesOfTheirAlignment)
{
    kernelClass();
    ScratchCall s;
    const double im = 0.25;
    Array c = hostScalar(qxINT8_CLASS, 1);
    Array z = hostScalar(qxDOUBLE_CLASS, 1, &im);
    Array w = hostScalar(qxSINGLE_CLASS, 1, &im);
    // A 1-byte scalar, then a complex double: 15 bytes of padding, 16 bytes of value.
    ScalarPtxArgument(c.get(), qxINT8_CLASS, qxREAL).addToCall(*s.call);
    EXPECT_EQ(s.call->getParamOffset(), 1u);
    ScalarPtxArgument(z.get(), qxDOUBLE_CLASS, qxCOMPLEX).addToCall(*s.call);
    EXPECT_EQ(s.call->getParamOffset(), 32u);
    ScalarPtxArgument(c.get(), qxINT8_CLASS, qxREAL).addToCall(*s.call);
    ScalarPtxArgument(w.get(), qxSINGLE_CLASS, qxCOMPLEX).addToCall(*s.call);
    EXPECT_EQ(s.call->getParamOffset(), 48u);
}

TEST(Marshalling, HostInputConversion)
{
    kernelClass();
    Array d(qxCreateDoubleMatrix_730(1, 2, qxREAL));
    qxGetPr(d.get())[0] = 1.5;
    qxGetPr(d.get())[1] = -2;
    EXPECT_EQ(convertHostInput(d.get(), qxDOUBLE_CLASS, qxREAL), nullptr);

    Array s(convertHostInput(d.get(), qxSINGLE_CLASS, qxREAL));
    ASSERT_NE(s.get(), nullptr);
    EXPECT_EQ(qxGetClassID(s.get()), qxSINGLE_CLASS);
    EXPECT_EQ(static_cast<float*>(qxGetData(s.get()))[0], 1.5f);

    Array z(convertHostInput(d.get(), qxINT16_CLASS, qxCOMPLEX));
    ASSERT_NE(z.get(), nullptr);
    EXPECT_EQ(qxGetClassID(z.get()), qxINT16_CLASS);
    ASSERT_TRUE(qxIsComplex(z.get()));
    EXPECT_EQ(static_cast<int16_t*>(qxGetData(z.get()))[0], 2);  // rounded half away from zero
    EXPECT_EQ(static_cast<int16_t*>(qxGetImagData(z.get()))[1], 0);

    Raised r = raised([&] { Array back(convertHostInput(z.get(), qxINT16_CLASS, qxREAL)); });
    EXPECT_EQ(r.id, "zephyrix:gpu:InvalidComplexData");
    EXPECT_EQ(r.message, "Complex data was supplied where real data was required.");
    Array text(qxCreateString("ab"));
    r = raised([&] { Array cell(convertHostInput(text.get(), qxCELL_CLASS, qxREAL)); });
    EXPECT_EQ(r.id, "zephyrix:gpu:UnableToCreateCastCopy");
    EXPECT_EQ(r.message, "Unable to create GPU input of the correct type.");
}
