// The registry names every identifier the launchers can build, and nothing else.
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "families.h"
#include "gpu/main/kernelfolder.h"
#include "gpu/main/kernelregistry.h"
#include "qx.h"

using namespace kernelwalk;
using Corvantis::GPU::KernelRegistry;
using Corvantis::GPU::Registry::KernelIdentifier;

TEST(RegistryWalk, EveryDerivedIdentifierHasItsOwnEntryPoint)
{
    std::map<std::string, std::string> identifierByEntry;
    for (const std::string& id : allIdentifiers()) {
        try {
            const auto image = KernelRegistry::instance().getKernelImage(KernelIdentifier(id));
            EXPECT_FALSE(image->getText().empty()) << id;
            const auto [previous, fresh] = identifierByEntry.emplace(image->getEntryName(), id);
            EXPECT_TRUE(fresh) << id << " and " << previous->second << " share the entry "
                               << image->getEntryName();
        } catch (const qxhost::HostError& e) {
            ADD_FAILURE() << id << ": " << e.identifier() << ": " << e.message();
        }
    }
}

// The identifier of each line is what follows the image file and the entry point.
TEST(RegistryWalk, RegistryFileListsExactlyTheDerivedIdentifiers)
{
    std::ifstream in(Corvantis::GPU::kernelFolder() + "/registry");
    ASSERT_TRUE(in.is_open());
    std::set<std::string> listed;
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
        const size_t file = line.find(',');
        const size_t entry = file == std::string::npos ? file : line.find(',', file + 1);
        ASSERT_NE(entry, std::string::npos) << line;
        EXPECT_TRUE(listed.insert(line.substr(entry + 1)).second) << "listed twice: " << line;
    }
    const std::set<std::string> derived = allIdentifiers();
    for (const std::string& id : derived) {
        EXPECT_TRUE(listed.count(id)) << "not in the registry: " << id;
    }
    for (const std::string& id : listed) {
        EXPECT_TRUE(derived.count(id)) << "no launcher builds: " << id;
    }
}
