// The staged kernel folder: its registry names exactly the kernel identifiers that the module's
// launchers can build, every line names an image file and an entry point that it holds, and every
// entry point takes the parameter block its launcher lays out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kFolder = QX_KERNEL_DIR;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RegistryLine {
    std::string file;
    std::string entry;
    std::string identifier;
};

// Reads the registry as the module does: lines up to the first empty one, fields split at every
// comma with empty fields kept, the identifier being everything after the second comma.
std::vector<RegistryLine> readRegistry() {
    std::ifstream in(kFolder / "registry");
    std::vector<RegistryLine> lines;
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
        const auto first = line.find(',');
        const auto second = first == std::string::npos ? first : line.find(',', first + 1);
        if (second == std::string::npos) {
            ADD_FAILURE() << "bad registry line: <" << line << ">";
            continue;
        }
        lines.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                         line.substr(second + 1)});
    }
    return lines;
}

// Class ids of the host and their C type names in kernel identifiers.
enum ClassId { Logical = 3, Double = 6, Single = 7, Int8 = 8, UInt8 = 9, Int16 = 10, UInt16 = 11,
               Int32 = 12, UInt32 = 13, Int64 = 14, UInt64 = 15 };

struct ArrayType {
    int cls;
    bool complex;
};

std::string cTypeName(ArrayType t) {
    static const std::map<int, std::pair<std::string, std::string>> names = {
        {Logical, {"bool", ""}},
        {Double, {"double", "double2"}},
        {Single, {"float", "float2"}},
        {Int8, {"signed char", "char2"}},
        {UInt8, {"unsigned char", "uchar2"}},
        {Int16, {"short", "short2"}},
        {UInt16, {"unsigned short", "ushort2"}},
        {Int32, {"int", "int2"}},
        {UInt32, {"unsigned int", "uint2"}},
        {Int64, {"long long", "longlong2"}},
        {UInt64, {"unsigned long long", "ulonglong2"}},
    };
    const auto& n = names.at(t.cls);
    return t.complex ? n.second : n.first;
}

std::string id(const std::string& kernel, ArrayType t) { return kernel + "," + cTypeName(t); }
std::string id(const std::string& kernel, ArrayType a, ArrayType b) {
    return kernel + "," + cTypeName(a) + "," + cTypeName(b);
}

const std::vector<int> kNumericClasses = {Double, Single, Int8, UInt8, Int16, UInt16,
                                          Int32, UInt32, Int64, UInt64};

// Every class and complexity a device array can have (there is no complex logical array).
std::vector<ArrayType> deviceArrayTypes() {
    std::vector<ArrayType> types = {{Logical, false}};
    for (int c : kNumericClasses) types.push_back({c, false});
    for (int c : kNumericClasses) types.push_back({c, true});
    return types;
}

bool isFloat(ArrayType t) { return t.cls == Double || t.cls == Single; }

// The identifiers that the array helpers, the complex transfers, the matrix-shape operations, the
// reductions and the scaling can ask for.
std::set<std::string> launcherIdentifiers() {
    std::set<std::string> ids;
    const auto arrays = deviceArrayTypes();
    for (const auto& t : arrays) {
        // Matrix-shape operations take any class; the conjugating transposes only complex single
        // and double (complex integers are refused before, real data takes the plain kernels).
        for (const char* k : {"transpose16", "inplacetranspose16", "triu", "tril", "diagvectomat",
                              "diagmattovec"})
            ids.insert(id(k, t));
        if (t.complex && isFloat(t)) {
            ids.insert(id("ctranspose16", t));
            ids.insert(id("inplacectranspose16", t));
        }
        // The LU factors: single and double, real and complex.
        if (isFloat(t)) {
            ids.insert(id("triloneondiag", t));
            ids.insert(id("copymatrix", t));
        }
        ids.insert(id("scale", t));
        ids.insert(id("isnotzero", t));
        ids.insert(id("isneitherzeronornan", t));
        ids.insert(id("genericones", t));
        for (const auto& b : arrays) ids.insert(id("elementwisecomparison", t, b));
        // Casts keep the complexity; a complex logical target is refused before the kernel.
        for (const auto& target : arrays)
            if (target.complex == t.complex && target.cls != t.cls)
                ids.insert(id(t.complex ? "castcplx" : "castreal", target, t));
    }
    for (int c : kNumericClasses) {
        ids.insert(id("real", {c, false}));
        ids.insert(id("imag", {c, false}));
        ids.insert(id("conj", {c, true}));
        ids.insert(id("complex", {c, false}));
        ids.insert(id("decomplex", {c, false}));
        ids.insert(id("eye", {c, false}));
    }
    ids.insert("intcolon,double");

    // Reductions: first passes and strided passes read the input; a second segmented pass reads
    // what the first wrote.
    for (const auto& t : arrays) {
        auto both = [&](const std::string& prefix, ArrayType in) {
            ids.insert(id(prefix + "segmented256", in));
            ids.insert(id(prefix + "strided", in));
        };
        auto second = [&](const std::string& prefix, ArrayType written) {
            ids.insert(id(prefix + "segmented256", written));
        };
        both("any", t);
        second("any", {Logical, false});
        both("all", t);
        second("all", {Logical, false});
        both("sumdouble", t);
        second("sumdouble", {Double, t.complex});
        const bool nativeSum = (!t.complex || isFloat(t)) && t.cls != Int64 && t.cls != UInt64;
        if (nativeSum) {
            both("sumnative", t);
            second("sumnative", t);
        }
        if (isFloat(t)) {
            both("prodnative", t);
            second("prodnative", t);
            both("proddouble", t);
            second("proddouble", {Double, t.complex});
        }
    }
    return ids;
}

TEST(KernelRegistry, NamesExactlyTheLauncherIdentifiers) {
    const auto lines = readRegistry();
    ASSERT_FALSE(lines.empty()) << "no registry in " << kFolder;
    std::set<std::string> registered;
    for (const auto& l : lines) {
        EXPECT_TRUE(registered.insert(l.identifier).second) << "registered twice: " << l.identifier;
    }
    const auto wanted = launcherIdentifiers();
    for (const auto& w : wanted) EXPECT_TRUE(registered.count(w)) << "not registered: " << w;
    for (const auto& r : registered) EXPECT_TRUE(wanted.count(r)) << "no launcher asks for: " << r;
    // Every line was read: the reader stops at the first empty line.
    const std::string text = readFile(kFolder / "registry");
    EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')), lines.size());
}

struct PtxParam {
    uint32_t size;
    uint32_t align;
};

// Entry points of a PTX text with the sizes and alignments of their parameters.
std::map<std::string, std::vector<PtxParam>> ptxEntries(const std::string& text) {
    static const std::regex entryRe(R"(\.entry\s+([A-Za-z_$][\w$]*)\s*\(([^)]*)\))");
    static const std::regex paramRe(
        R"(\.param\s+(?:\.align\s+(\d+)\s+)?\.([a-z]+)(\d+)\s+[\w$]+(?:\[(\d+)\])?)");
    std::map<std::string, std::vector<PtxParam>> entries;
    for (std::sregex_iterator it(text.begin(), text.end(), entryRe), end; it != end; ++it) {
        auto& params = entries[(*it)[1]];
        const std::string list = (*it)[2];
        for (std::sregex_iterator p(list.begin(), list.end(), paramRe); p != end; ++p) {
            const uint32_t bytes = std::stoul((*p)[3]) / 8;
            const uint32_t count = (*p)[4].matched ? std::stoul((*p)[4]) : 1;
            const uint32_t align = (*p)[1].matched ? std::stoul((*p)[1]) : bytes;
            params.push_back({bytes * count, align});
        }
    }
    return entries;
}

// (offset, size) of each parameter as the launcher lays out the block.
using Layout = std::vector<std::pair<uint32_t, uint32_t>>;

Layout layoutOf(const std::vector<PtxParam>& params) {
    Layout layout;
    uint32_t offset = 0;
    for (const auto& p : params) {
        offset = (offset + p.align - 1) / p.align * p.align;
        layout.push_back({offset, p.size});
        offset += p.size;
    }
    return layout;
}

uint32_t partSize(const std::string& cType) {
    static const std::map<std::string, uint32_t> sizes = {
        {"bool", 1}, {"signed char", 1}, {"unsigned char", 1}, {"char2", 1}, {"uchar2", 1},
        {"short", 2}, {"unsigned short", 2}, {"short2", 2}, {"ushort2", 2},
        {"int", 4}, {"unsigned int", 4}, {"float", 4}, {"int2", 4}, {"uint2", 4}, {"float2", 4},
        {"long long", 8}, {"unsigned long long", 8}, {"double", 8},
        {"longlong2", 8}, {"ulonglong2", 8}, {"double2", 8}};
    return sizes.at(cType);
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The parameter block of each kernel: pointers are 8-byte slots, N and the matrix sizes int32.
Layout expectedLayout(const std::string& identifier) {
    const auto comma = identifier.find(',');
    const std::string kernel = identifier.substr(0, comma);
    const std::string type = identifier.substr(comma + 1);
    static const std::map<std::string, Layout> fixed = {
        {"transpose16", {{0, 8}, {8, 8}, {16, 4}, {20, 4}}},
        {"ctranspose16", {{0, 8}, {8, 8}, {16, 4}, {20, 4}}},
        {"inplacetranspose16", {{0, 8}, {8, 4}, {12, 4}}},
        {"inplacectranspose16", {{0, 8}, {8, 4}, {12, 4}}},
        {"triu", {{0, 8}, {8, 8}, {16, 4}, {20, 4}, {24, 4}}},
        {"tril", {{0, 8}, {8, 8}, {16, 4}, {20, 4}, {24, 4}}},
        {"triloneondiag", {{0, 8}, {8, 8}, {16, 4}, {20, 4}, {24, 4}}},
        {"copymatrix", {{0, 8}, {8, 8}, {16, 4}, {20, 4}, {24, 4}, {28, 4}}},
        {"diagvectomat", {{0, 8}, {8, 8}, {16, 8}, {24, 8}, {32, 4}}},
        {"diagmattovec", {{0, 8}, {8, 8}, {16, 8}, {24, 8}, {32, 4}}},
        {"eye", {{0, 8}, {8, 8}, {16, 4}}},
        {"scale", {{0, 8}, {8, 8}, {16, 4}}},
        {"isnotzero", {{0, 8}, {8, 8}, {16, 4}}},
        {"isneitherzeronornan", {{0, 8}, {8, 8}, {16, 4}}},
        {"real", {{0, 8}, {8, 8}, {16, 4}}},
        {"imag", {{0, 8}, {8, 8}, {16, 4}}},
        {"conj", {{0, 8}, {8, 8}, {16, 4}}},
        {"castreal", {{0, 8}, {8, 8}, {16, 4}}},
        {"castcplx", {{0, 8}, {8, 8}, {16, 4}}},
        {"elementwisecomparison", {{0, 8}, {8, 8}, {16, 8}, {24, 1}, {28, 4}}},
        {"intcolon", {{0, 8}, {8, 8}, {16, 8}, {24, 4}}},
        {"complex", {{0, 8}, {8, 8}, {16, 1}, {24, 8}, {32, 1}, {36, 4}}},
        {"decomplex", {{0, 8}, {8, 8}, {16, 8}, {24, 4}}},
    };
    if (auto it = fixed.find(kernel); it != fixed.end()) return it->second;
    if (kernel == "genericones") {
        const uint32_t s = partSize(type);
        const bool complex = endsWith(type, "2");
        // N follows the last part at the next multiple of 4.
        static const std::map<uint32_t, uint32_t> realN = {{1, 12}, {2, 12}, {4, 12}, {8, 16}};
        static const std::map<uint32_t, uint32_t> complexN = {{1, 12}, {2, 12}, {4, 16}, {8, 24}};
        if (complex) return {{0, 8}, {8, s}, {8 + s, s}, {complexN.at(s), 4}};
        return {{0, 8}, {8, s}, {realN.at(s), 4}};
    }
    if (endsWith(kernel, "segmented256")) return {{0, 8}, {8, 8}, {16, 8}, {24, 8}};
    if (endsWith(kernel, "strided")) return {{0, 8}, {8, 8}, {16, 8}, {24, 8}, {32, 8}};
    ADD_FAILURE() << "no layout known for " << identifier;
    return {};
}

TEST(KernelImages, EveryLineNamesAnEntryWithItsParameterBlock) {
    std::map<std::string, std::map<std::string, std::vector<PtxParam>>> images;
    for (const auto& l : readRegistry()) {
        auto it = images.find(l.file);
        if (it == images.end()) {
            const fs::path path = kFolder / l.file;
            ASSERT_TRUE(fs::is_regular_file(path)) << l.file << " (for " << l.identifier << ")";
            it = images.emplace(l.file, ptxEntries(readFile(path))).first;
        }
        const auto entry = it->second.find(l.entry);
        ASSERT_NE(entry, it->second.end()) << l.entry << " is not an entry of " << l.file;
        const Layout expected = expectedLayout(l.identifier);
        EXPECT_EQ(layoutOf(entry->second), expected) << l.identifier << " (" << l.entry << ")";
    }
}

TEST(KernelImages, TargetStatusWordAndGrouping) {
    // Kernel name of each image's lines: one kernel family per image.
    std::map<std::string, std::set<std::string>> kernelsByFile;
    for (const auto& l : readRegistry())
        kernelsByFile[l.file].insert(l.identifier.substr(0, l.identifier.find(',')));
    static const std::regex statusWord(
        R"(\.global\s+\.align\s+4\s+\.[usb]32\s+__KVR_PTX_ERROR_CODE\s*;)");
    for (const auto& [file, kernels] : kernelsByFile) {
        EXPECT_EQ(kernels.size(), 1u) << file << " holds several kernel families";
        const std::string text = readFile(kFolder / file);
        EXPECT_LT(text.size(), 300u * 1024) << file;
        EXPECT_NE(text.find("\n.target sm_75\n"), std::string::npos) << file;
        EXPECT_NE(text.find("\n.address_size 64\n"), std::string::npos) << file;
        // The casts report a NaN converted to logical through the image's status word.
        const std::string& kernel = *kernels.begin();
        if (kernel == "castreal" || kernel == "castcplx") {
            EXPECT_TRUE(std::regex_search(text, statusWord)) << file << " has no status word";
        }
    }
}

}  // namespace
