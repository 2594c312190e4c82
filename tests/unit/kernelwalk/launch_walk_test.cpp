// Family by family, each identifier is loaded and launched once through its launcher on a
// device whose module cache starts empty; the trace shows which entry points were looked up.
#include <map>

#include <gtest/gtest.h>

#include "families.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/kernelregistry.h"
#include "gpu/main/modulestore.h"
#include "qx.h"
#include "walkarrays.h"

using namespace kernelwalk;
using Corvantis::GPU::CuDevMgr;
using Corvantis::GPU::KernelRegistry;
using Corvantis::GPU::Registry::KernelIdentifier;

namespace {

// Derived identifiers by their registered entry points; the registry test reports the ones the
// registry does not name.
std::map<std::string, std::string> identifierByEntry()
{
    std::map<std::string, std::string> byEntry;
    for (const std::string& id : allIdentifiers()) {
        try {
            byEntry[KernelRegistry::instance().getKernelImage(KernelIdentifier(id))->getEntryName()] =
                id;
        } catch (const qxhost::HostError&) {
        }
    }
    return byEntry;
}

class LaunchWalk : public ::testing::TestWithParam<Family> {};

}  // namespace

TEST_P(LaunchWalk, EveryIdentifierLoadsAndRunsOnce)
{
    const Family& family = GetParam();
    const std::map<std::string, std::string> byEntry = identifierByEntry();
    CuDevMgr::getInstance().getCurrentDev()->getModuleStore()->clearAll();

    const std::string trace = traceOf(family.walk);

    std::set<std::string> loaded;
    for (const std::string& entry : entriesLookedUp(trace)) {
        const auto found = byEntry.find(entry);
        if (found == byEntry.end()) {
            ADD_FAILURE() << "entry point " << entry << " belongs to no derived identifier";
        } else {
            loaded.insert(found->second);
        }
    }
    for (const std::string& id : family.identifiers) {
        EXPECT_TRUE(loaded.count(id)) << id << " was never loaded";
    }
}

INSTANTIATE_TEST_SUITE_P(Families, LaunchWalk, ::testing::ValuesIn(allFamilies()),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return info.param.name;
                         });
