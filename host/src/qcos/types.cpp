// Data types by type words, and method signatures.
#include <map>
#include <memory>

#include "qcos.h"
#include "registry.h"

namespace qcos {
namespace {

std::map<unsigned, std::unique_ptr<COSDataType>>& typeTable() {
    static auto* t = new std::map<unsigned, std::unique_ptr<COSDataType>>;
    return *t;
}

// The type of words whose base is a builtin name, "any", "string", a registered class or
// (when given) ownClass; null otherwise.
COSDataTypePtr typeOf(COSNameID words, COSNameID ownClass) {
    auto& table = typeTable();
    auto it = table.find(words.id());
    if (it != table.end()) return COSDataTypePtr(it->second.get());

    std::string text = words.str();
    std::string base = text;
    COSDataType::Shape shape = COSDataType::ANY_SHAPE;
    size_t blank = text.find_last_of(' ');
    if (blank != std::string::npos) {
        std::string last = text.substr(blank + 1);
        base = text.substr(0, blank);
        if (last == "scalar")
            shape = COSDataType::SCALAR_SHAPE;
        else if (last == "vector")
            shape = COSDataType::VECTOR_SHAPE;
        else
            return COSDataTypePtr();
    }
    bool known = base == "any" || base == "string" ||
                 qxClassIDFromClassName(base.c_str()) != qxVOID_CLASS ||
                 (!ownClass.empty() && ownClass.str() == base) || findClassNoDefine(COSNameID(base));
    if (!known || (base == "string" && shape != COSDataType::ANY_SHAPE)) return COSDataTypePtr();

    COSDataType::CellKind kind = COSDataType::ARRAY_CELL;
    if (base == "string")
        kind = COSDataType::TEXT_CELL;
    else if (shape == COSDataType::SCALAR_SHAPE && base == "double")
        kind = COSDataType::DOUBLE_CELL;
    else if (shape == COSDataType::SCALAR_SHAPE && base == "logical")
        kind = COSDataType::LOGICAL_CELL;
    else if (shape == COSDataType::SCALAR_SHAPE && base == "int32")
        kind = COSDataType::INT32_CELL;
    auto type = std::make_unique<COSDataType>(text, base, shape, kind);
    COSDataTypePtr ptr(type.get());
    table.emplace(words.id(), std::move(type));
    return ptr;
}

}  // namespace

COSDataType::COSDataType(std::string words, std::string className, Shape shape, CellKind kind)
    : words_(std::move(words)), class_(std::move(className)), shape_(shape), kind_(kind) {}

COSDataTypePtr COSTypeRepository::getType(COSNameID words) { return typeOf(words, COSNameID()); }

COSDataTypePtr COSTypeScope::findType(COSNameID words) const { return typeOf(words, class_); }

COSMethodSignature* COSMethodSignature::createMethodSignature() { return new COSMethodSignature; }
COSMethodSignature::~COSMethodSignature() = default;

COSDataType::CellKind cellKindOf(COSNameID words) {
    COSDataTypePtr t = COSTypeRepository::getType(words);
    return t ? t.get()->cellKind() : COSDataType::ARRAY_CELL;
}

}  // namespace qcos
