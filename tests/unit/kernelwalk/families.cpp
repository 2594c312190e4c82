#include "families.h"

namespace kernelwalk {

const std::vector<Family>& allFamilies()
{
    static const std::vector<Family> families = [] {
        std::vector<Family> all;
        for (auto part : {elementwiseFamilies, shapeFamilies, reductionFamilies}) {
            for (Family& f : part()) {
                all.push_back(std::move(f));
            }
        }
        return all;
    }();
    return families;
}

std::set<std::string> allIdentifiers()
{
    std::set<std::string> ids;
    for (const Family& f : allFamilies()) {
        ids.insert(f.identifiers.begin(), f.identifiers.end());
    }
    return ids;
}

void PrintTo(const Family& family, std::ostream* os)
{
    *os << family.name << " (" << family.identifiers.size() << " identifiers)";
}

}  // namespace kernelwalk
