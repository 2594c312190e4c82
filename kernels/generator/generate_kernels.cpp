// Writes the instantiation units of the built-in kernels (one CUDA C file per kernel image) and
// the registry that maps each kernel identifier to its image file and entry point.
//
//   generate_kernels <output folder>
//
// makes <output folder>/cu/<image>.cu and <output folder>/registry. nvcc then turns each unit into
// <image>.ptx (kernels/regenerate.sh).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// A C type of a kernel identifier: its name there, the C++ type of the templates, the C++ type of
// one part (the type itself for real data) and the short form used in entry and file names.
struct CType {
    std::string name;
    std::string cxx;
    std::string part;
    std::string suffix;
};

CType real(const std::string& name, const std::string& suffix) {
    return {name, name, name, suffix};
}
CType complexOf(const std::string& name, const std::string& part) {
    return {name, "qxk::cplx<" + part + ">", part, name};
}

const CType kBool = real("bool", "bool");
const CType kDouble = real("double", "double");
const CType kFloat = real("float", "float");
const CType kInt8 = real("signed char", "schar");
const CType kUInt8 = real("unsigned char", "uchar");
const CType kInt16 = real("short", "short");
const CType kUInt16 = real("unsigned short", "ushort");
const CType kInt32 = real("int", "int");
const CType kUInt32 = real("unsigned int", "uint");
const CType kInt64 = real("long long", "longlong");
const CType kUInt64 = real("unsigned long long", "ulonglong");
const CType kDouble2 = complexOf("double2", "double");
const CType kFloat2 = complexOf("float2", "float");
const CType kChar2 = complexOf("char2", "signed char");
const CType kUChar2 = complexOf("uchar2", "unsigned char");
const CType kShort2 = complexOf("short2", "short");
const CType kUShort2 = complexOf("ushort2", "unsigned short");
const CType kInt2 = complexOf("int2", "int");
const CType kUInt2 = complexOf("uint2", "unsigned int");
const CType kLongLong2 = complexOf("longlong2", "long long");
const CType kULongLong2 = complexOf("ulonglong2", "unsigned long long");

using Types = std::vector<CType>;

Types operator+(Types a, const Types& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The ten numeric classes, then logical, then the ten numeric classes as complex.
const Types kNumericReal = {kDouble, kFloat, kInt8, kUInt8, kInt16, kUInt16, kInt32, kUInt32,
                            kInt64, kUInt64};
const Types kReal = Types{kBool} + kNumericReal;
const Types kComplex = {kDouble2, kFloat2, kChar2, kUChar2, kShort2, kUShort2, kInt2, kUInt2,
                        kLongLong2, kULongLong2};
const Types kEvery = kReal + kComplex;
const Types kFloating = {kDouble, kFloat, kDouble2, kFloat2};
const Types kFloatingComplex = {kDouble2, kFloat2};
// Classes that a native sum accepts: every real class but the 64-bit integers, and complex single
// and double.
const Types kNativeSum = {kBool, kDouble, kFloat, kInt8, kUInt8, kInt16, kUInt16, kInt32, kUInt32,
                          kDouble2, kFloat2};

// One kernel instance: the C types of its identifier and the macro line that defines its entry.
struct Instance {
    std::vector<CType> types;
    std::string macro;
    std::vector<std::string> leadingArgs;  // macro arguments before the C++ types
    bool partTypes = false;                // the macro takes part types instead of element types
};

struct Family {
    std::string kernel;
    std::string header;
    bool splitByFirstType = false;  // one image per first type instead of one per kernel
    std::vector<Instance> instances;
};

Family oneType(const std::string& kernel, const std::string& header, const Types& types,
               bool partTypes = false) {
    Family f{kernel, header, false, {}};
    for (const auto& t : types) f.instances.push_back({{t}, "QXK_ENTRY_" + kernel, {}, partTypes});
    return f;
}

// Every ordered pair of distinct types of one list (target first).
Family castPairs(const std::string& kernel, const Types& types) {
    Family f{kernel, "cast.cuh", true, {}};
    for (const auto& to : types)
        for (const auto& from : types)
            if (to.name != from.name) f.instances.push_back({{to, from}, "QXK_ENTRY_" + kernel, {}});
    return f;
}

Family reduction(const std::string& prefix, const std::string& op, bool segmented,
                 const Types& types) {
    Family f{prefix + (segmented ? "segmented256" : "strided"), "reduction.cuh", false, {}};
    for (const auto& t : types)
        f.instances.push_back(
            {{t}, segmented ? "QXK_ENTRY_SEGMENTED" : "QXK_ENTRY_STRIDED", {"qxk::" + op}});
    return f;
}

std::vector<Family> catalogue() {
    std::vector<Family> all;
    all.push_back(oneType("transpose16", "transpose.cuh", kEvery));
    all.push_back(oneType("ctranspose16", "transpose.cuh", kFloatingComplex));
    all.push_back(oneType("inplacetranspose16", "transpose.cuh", kEvery));
    all.push_back(oneType("inplacectranspose16", "transpose.cuh", kFloatingComplex));
    all.push_back(oneType("triu", "triangular.cuh", kEvery));
    all.push_back(oneType("tril", "triangular.cuh", kEvery));
    all.push_back(oneType("triloneondiag", "triangular.cuh", kFloating));
    all.push_back(oneType("copymatrix", "triangular.cuh", kFloating));
    all.push_back(oneType("diagvectomat", "diagonal.cuh", kEvery));
    all.push_back(oneType("diagmattovec", "diagonal.cuh", kEvery));
    all.push_back(oneType("eye", "diagonal.cuh", kNumericReal));
    all.push_back(oneType("scale", "scale.cuh", kEvery));
    all.push_back(oneType("isnotzero", "nonzero.cuh", kEvery));
    all.push_back(oneType("isneitherzeronornan", "nonzero.cuh", kEvery));
    all.push_back(oneType("real", "complexparts.cuh", kNumericReal));
    all.push_back(oneType("imag", "complexparts.cuh", kNumericReal));
    all.push_back(oneType("conj", "complexparts.cuh", kComplex));
    all.push_back(castPairs("castreal", kReal));
    all.push_back(castPairs("castcplx", kComplex));
    {
        Family f{"elementwisecomparison", "comparison.cuh", true, {}};
        for (const auto& a : kEvery)
            for (const auto& b : kEvery)
                f.instances.push_back({{a, b}, "QXK_ENTRY_elementwisecomparison", {}});
        all.push_back(f);
    }
    {
        Family f{"genericones", "fill.cuh", false, {}};
        for (const auto& t : kReal) f.instances.push_back({{t}, "QXK_ENTRY_genericones_real", {}});
        for (const auto& t : kComplex)
            f.instances.push_back({{t}, "QXK_ENTRY_genericones_complex", {}, true});
        all.push_back(f);
    }
    all.push_back(oneType("intcolon", "fill.cuh", {kDouble}));
    all.push_back(oneType("complex", "complexparts.cuh", kNumericReal));
    all.push_back(oneType("decomplex", "complexparts.cuh", kNumericReal));
    const struct {
        const char* prefix;
        const char* op;
        Types types;
    } reductions[] = {
        {"any", "AnyReduce", kEvery},
        {"all", "AllReduce", kEvery},
        {"sumnative", "SumNativeReduce", kNativeSum},
        {"sumdouble", "SumDoubleReduce", kEvery},
        {"prodnative", "ProdNativeReduce", kFloating},
        {"proddouble", "ProdDoubleReduce", kFloating},
    };
    for (bool segmented : {true, false})
        for (const auto& r : reductions) all.push_back(reduction(r.prefix, r.op, segmented, r.types));
    return all;
}

std::string entryName(const Family& f, const Instance& in) {
    std::string name = f.kernel;
    for (const auto& t : in.types) name += "_" + t.suffix;
    return name;
}

std::string imageStem(const Family& f, const Instance& in) {
    return f.splitByFirstType ? f.kernel + "_" + in.types.front().suffix : f.kernel;
}

std::string identifier(const Family& f, const Instance& in) {
    std::string id = f.kernel;
    for (const auto& t : in.types) id += "," + t.name;
    return id;
}

std::string macroLine(const Family& f, const Instance& in) {
    std::string line = in.macro + "(" + entryName(f, in);
    for (const auto& a : in.leadingArgs) line += ", " + a;
    for (const auto& t : in.types) line += ", " + (in.partTypes ? t.part : t.cxx);
    return line + ")\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: generate_kernels <output folder>\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out / "cu");

    // Image stem -> (header, unit text); kept in first-use order for the registry.
    std::vector<std::string> stems;
    std::map<std::string, std::string> units;
    std::string registry;
    for (const auto& f : catalogue()) {
        for (const auto& in : f.instances) {
            const std::string stem = imageStem(f, in);
            auto it = units.find(stem);
            if (it == units.end()) {
                stems.push_back(stem);
                it = units.emplace(stem, "// Entry points of the image " + stem +
                                             ".ptx; written by kernels/generator.\n#include \"" +
                                             f.header + "\"\n\n").first;
            }
            it->second += macroLine(f, in);
            registry += stem + ".ptx," + entryName(f, in) + "," + identifier(f, in) + "\n";
        }
    }
    for (const auto& stem : stems) {
        std::ofstream unit(out / "cu" / (stem + ".cu"), std::ios::binary);
        unit << units[stem];
        if (!unit) {
            std::cerr << "cannot write " << (out / "cu" / (stem + ".cu")) << "\n";
            return 1;
        }
    }
    std::ofstream reg(out / "registry", std::ios::binary);
    reg << registry;
    if (!reg) {
        std::cerr << "cannot write " << (out / "registry") << "\n";
        return 1;
    }
    return 0;
}
