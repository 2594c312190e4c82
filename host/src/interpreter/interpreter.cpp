// Host interpreter: host functions by name.
#include "interpreter.h"

#include <map>

namespace {
std::map<std::string, qxhost::HostFunction>& functions() {
    static std::map<std::string, qxhost::HostFunction> table;
    return table;
}
}  // namespace

namespace qxhost {

void registerHostFunction(const std::string& name, HostFunction fn) {
    if (fn)
        functions()[name] = std::move(fn);
    else
        functions().erase(name);
}

bool hasHostFunction(const std::string& name) { return functions().count(name) != 0; }

std::vector<std::string> hostFunctionNames() {
    std::vector<std::string> names;
    for (const auto& entry : functions()) names.push_back(entry.first);
    return names;
}

}  // namespace qxhost

extern "C" {

int inCallFcn(int nlhs, qxArray** plhs, int nrhs, qxArray** prhs, const char* name) {
    auto it = functions().find(name ? name : "");
    if (it == functions().end())
        qxErrMsgIdAndTxt("Quivex:UndefinedFunction", "Undefined function '%s'.", name ? name : "");
    qxhost::HostFunction fn = it->second;  // a copy: the function may change the table
    fn(nlhs, plhs, nrhs, prhs);
    return 0;
}

}  // extern "C"
