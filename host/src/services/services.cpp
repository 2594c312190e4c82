// Host services: installation root, architecture and feature switches.
#include "services.h"

#include <unistd.h>

#include <map>
#include <string>

namespace {

std::string executableParent() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<size_t>(n));
    // parent of the folder holding the executable
    for (int up = 0; up < 2; ++up) {
        size_t slash = exe.find_last_of('/');
        if (slash == std::string::npos) return ".";
        exe.erase(slash == 0 ? 1 : slash);
    }
    return exe;
}

std::string& rootText() {
    static std::string root = executableParent();
    return root;
}

struct Feature {
    int value = 0;
    svFeatureCallback callback = nullptr;
};

std::map<std::string, Feature>& features() {
    static std::map<std::string, Feature> table;
    return table;
}

}  // namespace

extern "C" {

const char* svQuivexRoot(void) { return rootText().c_str(); }

const char* svArch(void) { return "linux-x86_64"; }

int svRegisterFeature(const char* name, int initialValue, svFeatureCallback callback, void* gateway) {
    (void)gateway;
    if (!name) return 0;
    features()[name] = Feature{initialValue, callback};
    return 0;
}

}  // extern "C"

namespace qxhost {

void setQuivexRoot(const std::string& root) { rootText() = root; }

bool setFeature(const std::string& name, int value) {
    auto it = features().find(name);
    if (it == features().end()) return false;
    it->second.value = value;
    if (it->second.callback) it->second.callback(value);
    return true;
}

bool getFeature(const std::string& name, int* value) {
    auto it = features().find(name);
    if (it == features().end()) return false;
    if (value) *value = it->second.value;
    return true;
}

}  // namespace qxhost
