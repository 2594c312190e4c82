// The committed .ptx files are what nvcc makes of the committed .cu sources.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Regenerate, CommittedPtxMatchesTheSources)
{
    fs::path dir = PTX_CORPUS_DIR;
    fs::path out = fs::temp_directory_path() / ("ptxcorpus-regen-" + std::to_string(::getpid()));
    fs::remove_all(out);
    std::string command = "bash '" + (dir / "regenerate.sh").string() + "' '" + out.string() + "' 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    if (WEXITSTATUS(status) == 3) {
        fs::remove_all(out);
        GTEST_SKIP() << "nvcc is not installed (set NVCC to its path to run this check)";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0) << command;
    int sources = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".cu") continue;
        ++sources;
        fs::path ptx = e.path().filename().replace_extension(".ptx");
        ASSERT_TRUE(fs::exists(dir / ptx)) << ptx << " is not committed";
        EXPECT_TRUE(readWhole(dir / ptx) == readWhole(out / ptx)) << ptx << " differs from what nvcc makes of its source";
    }
    EXPECT_GT(sources, 0);
    fs::remove_all(out);
}

}  // namespace
