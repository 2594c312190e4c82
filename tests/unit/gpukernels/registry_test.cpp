// Kernel identifiers, the text hash, the kernel folder and the registry reader.
#include <string>

#include <gtest/gtest.h>

#include "gpu/main/kernelfolder.h"
#include "gpu/main/kernelidentifier.h"
#include "gpu/main/kernelregistry.h"
#include "gpu/main/stringhash.h"
#include "hosterror.h"
#include "tempfolder.h"

using namespace Corvantis::GPU;
using gpukernelstest::TempFolder;

namespace {

std::string noKernelMessage(const std::string& id)
{
    return "Internal error: no kernel was found for identifier \"" + id + "\".";
}

}  // namespace

TEST(KernelIdentifier, TypeNamesJoinedByCommas)
{
    EXPECT_EQ(makeKernelIdentifier("transpose16", qxDOUBLE_CLASS, qxREAL).text(),
              "transpose16,double");
    EXPECT_EQ(makeKernelIdentifier("conj", qxINT8_CLASS, qxCOMPLEX).text(), "conj,char2");
    EXPECT_EQ(makeTwoTypeKernelIdentifier("castreal", qxINT8_CLASS, qxREAL, qxDOUBLE_CLASS, qxREAL)
                  .text(),
              "castreal,signed char,double");
    EXPECT_EQ(makeTwoTypeKernelIdentifier("elementwisecomparison", qxUINT64_CLASS, qxCOMPLEX,
                                          qxLOGICAL_CLASS, qxREAL)
                  .text(),
              "elementwisecomparison,ulonglong2,bool");
    EXPECT_EQ(joinKernelIdentifier("k", {}).text(), "k");
    EXPECT_EQ(joinKernelIdentifier("k", {"", "int"}).text(), "k,,int");
}

TEST(KernelIdentifier, ClassesWithoutCTypeLeaveAnEmptyField)
{
    EXPECT_EQ(makeKernelIdentifier("eye", qxCHAR_CLASS, qxREAL).text(), "eye,");
    EXPECT_EQ(makeKernelIdentifier("eye", qxCELL_CLASS, qxREAL).text(), "eye,");
    EXPECT_EQ(makeKernelIdentifier("eye", qxLOGICAL_CLASS, qxCOMPLEX).text(), "eye,");
    EXPECT_EQ(makeTwoTypeKernelIdentifier("x", qxCHAR_CLASS, qxREAL, qxCHAR_CLASS, qxREAL).text(),
              "x,,");
}

TEST(StringHash, KnownValues)
{
    EXPECT_EQ(stringHash(""), 0u);
    EXPECT_EQ(stringHash("abc"), 0xa16fb515711u);
    // A byte above 0x7f counts as negative: -1 + 0x9e3779b9 for the one byte 0xff.
    EXPECT_EQ(stringHash("\xff"), 0x9e3779b8u);
    EXPECT_NE(stringHash("ab"), stringHash("ba"));
}

TEST(KernelFolder, PathAppendRule)
{
    struct Case {
        const char* path;
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"", "root", "root"},
        {"root", "sub", "root/sub"},
        {"root/", "sub", "root/sub"},
        {"C:", "sub", "C:sub"},
        {"root", "/sub", "root/sub"},
        {"root", "\\sub\\a.ptx", "root/sub/a.ptx"},
        {"root", "sub\\a.ptx", "root/sub/a.ptx"},
        {"", "C:\\Quivex\\R1", "C:/Quivex/R1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(appendToPath(c.path, c.text), c.result) << c.path << " + " << c.text;
    }
    EXPECT_EQ(kernelFolderFor("C:\\Program Files\\Quivex", "win64"),
              "C:/Program Files/Quivex/toolbox/brixtone/gpu/ptx/win64");
    EXPECT_EQ(kernelFolderFor("/opt/quivex/", "linux-x86_64"),
              "/opt/quivex/toolbox/brixtone/gpu/ptx/linux-x86_64");
}

TEST(ReadTextFile, EveryLineEndsWithALineBreak)
{
    const TempFolder folder;
    struct Case {
        const char* content;
        const char* text;
    };
    const Case cases[] = {
        {"a\nb\n", "a\nb\n\n"},
        {"a\nb", "a\nb\n"},
        {"", "\n"},
        {"\n\n", "\n\n\n"},
    };
    for (const Case& c : cases) {
        folder.write("f.txt", c.content);
        EXPECT_EQ(readTextFile(folder.file("f.txt")), c.text) << c.content;
    }
    const std::string missing = folder.file("missing.ptx");
    EXPECT_HOST_ERROR(readTextFile(missing), "zephyrix:gpu:FileNotFound",
                      "File not found: " + missing);
    // A folder opens but cannot be read.
    folder.write("sub/f.txt", "");
    EXPECT_HOST_ERROR(readTextFile(folder.file("sub")), "zephyrix:gpu:FileReadError",
                      "An error occurred reading from: " + folder.file("sub"));
}

TEST(KernelRegistry, LinesAndTheIdentifiersTheyRegister)
{
    const TempFolder folder;
    folder.write("registry",
                 "a.ptx,k,eye,double\n"
                 "b.ptx,k2,eye,,double\n"
                 "a.ptx,,x\n"
                 "c.ptx,k3,x,\n"
                 "a.ptx,old,dup,int\n"
                 "b.ptx,new,dup,int\n");
    folder.write("a.ptx", "text of a\n");
    folder.write("b.ptx", "text of b");
    folder.write("c.ptx", "");
    KernelRegistry registry(folder.path());

    struct Case {
        const char* id;
        const char* entry;
        const char* text;
        const char* file;
    };
    const Case cases[] = {
        {"eye,double", "k", "text of a\n\n", "a.ptx"},
        {"eye,,double", "k2", "text of b\n", "b.ptx"},
        {"x", "", "text of a\n\n", "a.ptx"},
        {"x,", "k3", "\n", "c.ptx"},
        {"dup,int", "new", "text of b\n", "b.ptx"},
    };
    for (const Case& c : cases) {
        const auto image = registry.getKernelImage(Registry::KernelIdentifier(c.id));
        EXPECT_EQ(image->getEntryName(), c.entry) << c.id;
        EXPECT_EQ(image->getText(), c.text) << c.id;
        EXPECT_EQ(image->getHash(), stringHash(c.file)) << c.id;
    }
    EXPECT_HOST_ERROR(registry.getKernelImage(Registry::KernelIdentifier("eye")),
                      "zephyrix:gpu:NoKernel", noKernelMessage("eye"));
}

TEST(KernelRegistry, FileNotFound)
{
    const TempFolder folder;
    EXPECT_HOST_ERROR(KernelRegistry registry(folder.path()), "zephyrix:gpu:FileNotFound",
                      "File not found: " + folder.path() + "/registry");
}

TEST(KernelRegistry, BadLines)
{
    const TempFolder folder;
    struct Case {
        const char* content;
        const char* line;
    };
    const Case cases[] = {
        {"a.ptx,k\n", "a.ptx,k"},
        {"a.ptx,k,eye,double\n   \n", "   "},
        {"nofields", "nofields"},
    };
    for (const Case& c : cases) {
        folder.write("registry", c.content);
        EXPECT_HOST_ERROR(KernelRegistry registry(folder.path()), "zephyrix:gpu:InvalidRegistry",
                          std::string("Internal error: bad registry line: <") + c.line + ">");
    }
}

TEST(KernelRegistry, AnEmptyLineEndsTheRegistry)
{
    const TempFolder folder;
    folder.write("registry", "\na.ptx,k,eye,double\n");
    KernelRegistry empty(folder.path());
    EXPECT_HOST_ERROR(empty.getKernelImage(Registry::KernelIdentifier("eye,double")),
                      "zephyrix:gpu:NoKernel", noKernelMessage("eye,double"));

    // Lines after the empty one are never read, malformed or not.
    folder.write("a.ptx", "a");
    folder.write("registry", "a.ptx,k,eye,double\n\nmalformed\na.ptx,k,zeros,double\n");
    KernelRegistry firstLineOnly(folder.path());
    EXPECT_EQ(firstLineOnly.getKernelImage(Registry::KernelIdentifier("eye,double"))->getText(),
              "a\n");
    EXPECT_HOST_ERROR(firstLineOnly.getKernelImage(Registry::KernelIdentifier("zeros,double")),
                      "zephyrix:gpu:NoKernel", noKernelMessage("zeros,double"));
}

TEST(KernelRegistry, IdentifierOfAClassWithoutCTypeIsNotFound)
{
    const TempFolder folder;
    folder.write("registry", "a.ptx,k,eye,double\n");
    KernelRegistry registry(folder.path());
    EXPECT_HOST_ERROR(registry.getKernelImage(makeKernelIdentifier("eye", qxCHAR_CLASS, qxREAL)),
                      "zephyrix:gpu:NoKernel", noKernelMessage("eye,"));
}

TEST(KernelRegistry, OneImageFileIsReadOnceAndShared)
{
    const TempFolder folder;
    folder.write("registry", "sub\\both.ptx,k1,one,double\nsub\\both.ptx,k2,two,double\n");
    folder.write("sub/both.ptx", "first\n");
    KernelRegistry registry(folder.path());

    const auto one = registry.getKernelImage(Registry::KernelIdentifier("one,double"));
    EXPECT_EQ(one, registry.getKernelImage(Registry::KernelIdentifier("one,double")));
    // The file changes on disk; the second kernel still gets the text read first.
    folder.write("sub/both.ptx", "second\n");
    const auto two = registry.getKernelImage(Registry::KernelIdentifier("two,double"));
    EXPECT_EQ(one->getImage(), two->getImage());
    EXPECT_EQ(two->getText(), "first\n\n");
    EXPECT_EQ(two->getEntryName(), "k2");
    EXPECT_EQ(two->getHash(), stringHash("sub\\both.ptx"));
}

TEST(KernelRegistry, AFailedImageReadIsRetried)
{
    const TempFolder folder;
    folder.write("registry", "late.ptx,k,late,double\n");
    KernelRegistry registry(folder.path());
    EXPECT_HOST_ERROR(registry.getKernelImage(Registry::KernelIdentifier("late,double")),
                      "zephyrix:gpu:FileNotFound", "File not found: " + folder.file("late.ptx"));
    folder.write("late.ptx", "now here");
    EXPECT_EQ(registry.getKernelImage(Registry::KernelIdentifier("late,double"))->getText(),
              "now here\n");
}

#ifdef GPUKERNELS_INSTALLED_FOLDER
TEST(KernelRegistry, TheInstalledRegistry)
{
    KernelRegistry registry(GPUKERNELS_INSTALLED_FOLDER);
    const auto transpose = registry.getKernelImage(Registry::KernelIdentifier("transpose16,double"));
    EXPECT_EQ(transpose->getEntryName(), "transpose16_double");
    EXPECT_EQ(transpose->getHash(), stringHash("transpose16.ptx"));
    EXPECT_NE(transpose->getText().find(".entry transpose16_double"), std::string::npos);
    const auto cast = registry.getKernelImage(
        makeTwoTypeKernelIdentifier("castreal", qxINT8_CLASS, qxREAL, qxDOUBLE_CLASS, qxREAL));
    EXPECT_EQ(cast->getEntryName(), "castreal_schar_double");
}
#endif
