#include <fstream>
#include <sstream>

#include "test_memory.h"

std::string readKernelFile(const std::string& name) {
    std::ifstream f(std::string(PTX_TEST_DIR) + "/" + name, std::ios::binary);
    if (!f) throw std::runtime_error("cannot open " + name);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
