// The driver as the module sees it: a library loaded by name, with all 113 entry points.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cuda_driver_api.h"

namespace {

std::vector<std::string> declaredEntryPoints()
{
    std::ifstream in(CUDAEMU_DRIVER_HEADER);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::regex proto(R"(CUDAEMU_DRIVER_API CUresult (cu\w+)\()");
    std::vector<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), proto), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

std::vector<std::string> missingIn(void* library, const std::vector<std::string>& names)
{
    std::vector<std::string> missing;
    for (const auto& n : names)
        if (dlsym(library, n.c_str()) == nullptr)
            missing.push_back(n);
    return missing;
}

}  // namespace

TEST(DriverLibrary, ExportsEveryEntryPointAndTheVariantLacksOne)
{
    std::vector<std::string> names = declaredEntryPoints();
    ASSERT_EQ(names.size(), 113u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 113u);

    void* driver = dlopen(CUDAEMU_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(driver, nullptr) << dlerror();
    EXPECT_TRUE(missingIn(driver, names).empty());

    void* variant = dlopen(CUDAEMU_DRIVER_MISSING_ENTRY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(variant, nullptr) << dlerror();
    EXPECT_EQ(missingIn(variant, names), std::vector<std::string>{"cuTexRefGetFlags"});
}

TEST(DriverLibrary, EntryPointsWithoutAnEmulationReturnErrors)
{
    void* driver = dlopen(CUDAEMU_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(driver, nullptr) << dlerror();
    auto eventCreate = reinterpret_cast<CUresult (*)(CUevent*, unsigned int)>(dlsym(driver, "cuEventCreate"));
    auto init = reinterpret_cast<CUresult (*)(unsigned int)>(dlsym(driver, "cuInit"));
    auto streamQuery = reinterpret_cast<CUresult (*)(CUstream)>(dlsym(driver, "cuStreamQuery"));
    ASSERT_TRUE(eventCreate && init && streamQuery);
    EXPECT_EQ(eventCreate(nullptr, 0), CUDA_ERROR_NOT_INITIALIZED);
    ASSERT_EQ(init(0), CUDA_SUCCESS);
    EXPECT_EQ(eventCreate(nullptr, 0), CUDA_ERROR_UNKNOWN);
    EXPECT_EQ(streamQuery(reinterpret_cast<CUstream>(0x1234)), CUDA_ERROR_UNKNOWN);
}
