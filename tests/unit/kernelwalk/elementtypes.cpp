#include "elementtypes.h"

#include <stdexcept>

namespace kernelwalk {

namespace {

std::vector<ElementType> without(std::vector<ElementType> types, bool (*drop)(const ElementType&))
{
    std::vector<ElementType> kept;
    for (const ElementType& t : types) {
        if (!drop(t)) {
            kept.push_back(t);
        }
    }
    return kept;
}

}  // namespace

bool ElementType::isUnsigned() const
{
    return cls == qxUINT8_CLASS || cls == qxUINT16_CLASS || cls == qxUINT32_CLASS ||
           cls == qxUINT64_CLASS;
}

const std::vector<ElementType>& realTypes()
{
    static const std::vector<ElementType> types = {
        {qxLOGICAL_CLASS, false, "bool"},
        {qxDOUBLE_CLASS, false, "double"},
        {qxSINGLE_CLASS, false, "float"},
        {qxINT8_CLASS, false, "signed char"},
        {qxUINT8_CLASS, false, "unsigned char"},
        {qxINT16_CLASS, false, "short"},
        {qxUINT16_CLASS, false, "unsigned short"},
        {qxINT32_CLASS, false, "int"},
        {qxUINT32_CLASS, false, "unsigned int"},
        {qxINT64_CLASS, false, "long long"},
        {qxUINT64_CLASS, false, "unsigned long long"},
    };
    return types;
}

const std::vector<ElementType>& numericTypes()
{
    static const std::vector<ElementType> types =
        without(realTypes(), [](const ElementType& t) { return t.isLogical(); });
    return types;
}

const std::vector<ElementType>& complexTypes()
{
    static const std::vector<ElementType> types = {
        {qxDOUBLE_CLASS, true, "double2"},
        {qxSINGLE_CLASS, true, "float2"},
        {qxINT8_CLASS, true, "char2"},
        {qxUINT8_CLASS, true, "uchar2"},
        {qxINT16_CLASS, true, "short2"},
        {qxUINT16_CLASS, true, "ushort2"},
        {qxINT32_CLASS, true, "int2"},
        {qxUINT32_CLASS, true, "uint2"},
        {qxINT64_CLASS, true, "longlong2"},
        {qxUINT64_CLASS, true, "ulonglong2"},
    };
    return types;
}

const std::vector<ElementType>& allTypes()
{
    static const std::vector<ElementType> types = [] {
        std::vector<ElementType> all = realTypes();
        all.insert(all.end(), complexTypes().begin(), complexTypes().end());
        return all;
    }();
    return types;
}

const std::vector<ElementType>& floatingTypes()
{
    static const std::vector<ElementType> types =
        without(allTypes(), [](const ElementType& t) { return !t.isFloating(); });
    return types;
}

const std::vector<ElementType>& nativeSumTypes()
{
    static const std::vector<ElementType> types = without(allTypes(), [](const ElementType& t) {
        const bool wide = t.cls == qxINT64_CLASS || t.cls == qxUINT64_CLASS;
        return wide || (t.complex && !t.isFloating());
    });
    return types;
}

namespace {

const ElementType& findType(const std::vector<ElementType>& types, qxClassID cls)
{
    for (const ElementType& t : types) {
        if (t.cls == cls) {
            return t;
        }
    }
    throw std::invalid_argument("no element type of that class");
}

}  // namespace

ElementType realOf(const ElementType& t)
{
    return findType(realTypes(), t.cls);
}

ElementType complexOf(const ElementType& t)
{
    return findType(complexTypes(), t.cls);
}

std::string identifier(const std::string& kernel, const ElementType& t)
{
    return kernel + "," + t.cname;
}

std::string identifier(const std::string& kernel, const ElementType& t, const ElementType& u)
{
    return kernel + "," + t.cname + "," + u.cname;
}

std::vector<std::string> identifiers(const std::vector<std::string>& kernels,
                                     const std::vector<ElementType>& types)
{
    std::vector<std::string> ids;
    for (const std::string& kernel : kernels) {
        for (const ElementType& t : types) {
            ids.push_back(identifier(kernel, t));
        }
    }
    return ids;
}

}  // namespace kernelwalk
