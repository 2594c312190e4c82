// Construction from the nine-element description the host function returns: the real host
// function with nvcc kernels, and substitute descriptions for the element checks.
#include "handle_kernel_args.h"
#include "interpreter.h"
#include "kerneltest.h"

using namespace kerneltest;

namespace {

const char* const hostFunction = "zephyrix.internal.gpu.handleKernelArgs";

qxArray* logicalRow(std::vector<bool> v)
{
    qxArray* a = qxCreateLogicalMatrix_730(1, v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        qxGetLogicals(a)[i] = v[i];
    }
    return a;
}

qxArray* uint32Row(std::vector<uint32_t> v)
{
    qxArray* a = qxCreateNumericMatrix_730(1, v.size(), qxUINT32_CLASS, qxREAL);
    for (size_t i = 0; i < v.size(); ++i) {
        static_cast<uint32_t*>(qxGetData(a))[i] = v[i];
    }
    return a;
}

qxArray* textRow(std::vector<const char*> v)
{
    qxArray* a = qxCreateCellMatrix_730(1, v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        qxSetCell_730(a, i, qxCreateString(v[i]));
    }
    return a;
}

// The description of saxpy(float *y, float a, const float *x, int n).
qxArray* saxpyDescription()
{
    qxArray* d = qxCreateCellMatrix_730(1, 9);
    qxSetCell_730(d, 0, qxCreateString(readKernelFile("saxpy.ptx").c_str()));
    qxSetCell_730(d, 1, qxCreateString("_Z5saxpyPffPKfi"));
    qxSetCell_730(d, 2, qxCreateDoubleScalar(1));
    qxSetCell_730(d, 3, qxCreateDoubleScalar(4));
    qxSetCell_730(d, 4, logicalRow({true, false, true, false}));
    qxSetCell_730(d, 5, logicalRow({false, false, true, false}));
    qxSetCell_730(d, 6, uint32Row({2, 1, 1, 1}));
    qxSetCell_730(d, 7, textRow({"single", "single", "single", "int32"}));
    qxSetCell_730(d, 8, logicalRow({false, false, false, false}));
    return d;
}

// While it lives, the host function hands back a prepared description.
class SubstituteDescription {
public:
    explicit SubstituteDescription(qxArray* description) : description(description)
    {
        qxhost::registerHostFunction(hostFunction, [this](int, qxArray** plhs, int, qxArray**) {
            plhs[0] = this->description ? qxCreateDeepCopy(this->description) : nullptr;
        });
    }
    ~SubstituteDescription()
    {
        qxhost::registerHostFunction(hostFunction, qxhost::kernelargs::handleKernelArgs);
        qxDestroyArray(description);
    }

private:
    qxArray* description;
};

double numberProperty(const Array& k, const char* name)
{
    Array v(qcos::getProperty(k.get(), name));
    return qxGetScalar(v.get());
}

}  // namespace

TEST(KernelConstruction, DescriptionFillsTheKernel)
{
    Array k = makeKernel({kernelFile("saxpy.ptx"), kernelFile("saxpy.cu")});
    EXPECT_EQ(numberProperty(k, "NumRHSArguments"), 4);
    EXPECT_EQ(numberProperty(k, "MaxNumLHSArguments"), 1);
    EXPECT_EQ(numberProperty(k, "MaxThreadsPerBlock"), 1024);
    Array entry(qcos::getProperty(k.get(), "EntryPoint"));
    EXPECT_EQ(qxArrayToStdString(entry.get()), "_Z5saxpyPffPKfi");
    Array types(qcos::getProperty(k.get(), "ArgumentTypes"));
    ASSERT_EQ(qxGetNumberOfElements(types.get()), 4u);
    const char* expected[] = {"inout single vector", "in single scalar", "in single vector", "in int32 scalar"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(qxArrayToStdString(qxGetCell_730(types.get(), i)), expected[i]);
    }
}

TEST(KernelConstruction, ArgumentTypesWordsFollowConstVectorAndComplex)
{
    // Directions do not enter the words: a const pointer reads "in" whatever its direction.
    qxArray* d = saxpyDescription();
    qxSetCell_730(d, 6, uint32Row({3, 2, 2, 3}));
    qxSetCell_730(d, 7, textRow({"double", "uint8", "single", "int64"}));
    qxSetCell_730(d, 8, logicalRow({true, false, true, false}));
    SubstituteDescription substitute(d);
    Array k = makeKernel({"ignored", "ignored"});
    Array types(qcos::getProperty(k.get(), "ArgumentTypes"));
    const char* expected[] = {"inout complex double vector", "in uint8 scalar", "in complex single vector",
                              "in int64 scalar"};
    ASSERT_EQ(qxGetNumberOfElements(types.get()), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(qxArrayToStdString(qxGetCell_730(types.get(), i)), expected[i]);
    }
}

TEST(KernelConstruction, FaultyDescriptionElementsAreNamed)
{
    struct Case {
        const char* what;
        std::function<void(qxArray*)> spoil;
        int element;
    } cases[] = {
        {"element 7 double", [](qxArray* d) { qxSetCell_730(d, 6, qxCreateDoubleMatrix_730(1, 4, qxREAL)); }, 7},
        {"element 5 with n + 1 entries", [](qxArray* d) { qxSetCell_730(d, 4, logicalRow({1, 0, 1, 0, 0})); }, 5},
        {"element 6 missing", [](qxArray* d) { qxSetCell_730(d, 5, nullptr); }, 6},
        {"element 8 holding a number",
         [](qxArray* d) {
             qxArray* c = textRow({"single", "single", "single", "int32"});
             qxSetCell_730(c, 2, qxCreateDoubleScalar(1));
             qxSetCell_730(d, 7, c);
         },
         8},
        {"element 8 not a cell", [](qxArray* d) { qxSetCell_730(d, 7, logicalRow({1, 1, 1, 1})); }, 8},
        {"element 9 sparse",
         [](qxArray* d) { qxSetCell_730(d, 8, qxCreateSparseLogicalMatrix_730(1, 4, 1)); }, 9},
        {"elements 9 and 6 both wrong: the first reported",
         [](qxArray* d) {
             qxSetCell_730(d, 8, qxCreateDoubleScalar(0));
             qxSetCell_730(d, 5, qxCreateDoubleScalar(0));
         },
         6},
        {"n far above the tables", [](qxArray* d) { qxSetCell_730(d, 3, qxCreateDoubleScalar(4e9)); }, 5},
        {"element 2 not text", [](qxArray* d) { qxSetCell_730(d, 1, qxCreateDoubleScalar(0)); }, 2},
        {"element 4 not a scalar", [](qxArray* d) { qxSetCell_730(d, 3, qxCreateDoubleMatrix_730(1, 2, qxREAL)); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxArray* d = saxpyDescription();
        c.spoil(d);
        SubstituteDescription substitute(d);
        Raised r = raised([] { makeKernel({"ignored"}); });
        EXPECT_EQ(r.id, "zephyrix:gpu:InvalidArgument");
        EXPECT_EQ(r.message, "An invalid argument was supplied for argument " + std::to_string(c.element) + ".");
    }
}

TEST(KernelConstruction, ResultsThatAreNoDescription)
{
    qxArray* shortCell = qxCreateCellMatrix_730(1, 4);
    qxArray* notCell = qxCreateDoubleScalar(1);
    struct Case {
        qxArray* result;
        int element;
    } cases[] = {{shortCell, 5}, {notCell, 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        SubstituteDescription substitute(c.result);
        Raised r = raised([] { makeKernel({"ignored"}); });
        EXPECT_EQ(r.id, "zephyrix:gpu:InvalidArgument");
        EXPECT_EQ(r.message, "An invalid argument was supplied for argument " + std::to_string(c.element) + ".");
    }
}

TEST(KernelConstruction, EntryMissingFromTheModuleFailsAfterLoading)
{
    qxArray* d = saxpyDescription();
    qxSetCell_730(d, 1, qxCreateString("no_such_entry"));
    SubstituteDescription substitute(d);
    Raised r = raised([] { makeKernel({"ignored"}); });
    EXPECT_EQ(r.id, "zephyrix:gpu:CUDAError");
    EXPECT_NE(r.message.find("no_such_entry"), std::string::npos) << r.message;
}

TEST(KernelConstruction, HostFunctionErrorsPassThrough)
{
    Raised r = raised([] { makeKernel({kernelFile("saxpy.ptx"), "float *y, float a"}); });
    EXPECT_EQ(r.id, "Quivex:handleKernelArgs:parameterCount");
    EXPECT_EQ(r.message, "The prototype declares 2 parameters, but the PTX entry '_Z5saxpyPffPKfi' has 4.");
}
