// Kernel families: the identifiers a launcher can build, derived from the type sets, and a walk
// that calls the launcher once per identifier with a small input and checks the result.
#pragma once

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kernelwalk {

struct Family {
    // A test-name fragment: letters, digits and underscores.
    std::string name;
    std::vector<std::string> identifiers;
    std::function<void()> walk;
};

// The gpu* helpers and the complex transfers.
std::vector<Family> elementwiseFamilies();
// Transposes, triangular parts, block copies, diagonals, identity and in-place scaling.
std::vector<Family> shapeFamilies();
// ANY, ALL, SUM and PROD along the first and along the second dimension.
std::vector<Family> reductionFamilies();

const std::vector<Family>& allFamilies();
// The identifiers of every family.
std::set<std::string> allIdentifiers();

void PrintTo(const Family& family, std::ostream* os);

}  // namespace kernelwalk
