// Packages and classes. The registry lives for the whole process (never torn down at exit, so
// no module code runs after its statics are gone).
#include "registry.h"

#include <map>
#include <memory>

namespace qcos {
namespace {

struct Registry {
    std::map<unsigned, std::unique_ptr<COSPackage>> packages;  // by dotted name id
    std::vector<COSPackage*> order;
    std::map<unsigned, std::unique_ptr<COSClass>> classes;  // by qualified name id
    std::vector<COSClass*> classOrder;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

COSPackage* registerPackage(COSPackageInfo* info, COSPackage* parent) {
    if (!info) return nullptr;
    std::string name = info->getName() ? info->getName() : "";
    if (parent) name = parent->getName() + std::string(".") + name;
    COSNameID id(name);
    Registry& r = registry();
    auto it = r.packages.find(id.id());
    if (it != r.packages.end()) {
        delete info;
        return it->second.get();
    }
    auto pkg = std::make_unique<COSPackage>(id, parent, info);
    COSPackage* p = pkg.get();
    r.packages.emplace(id.id(), std::move(pkg));
    r.order.push_back(p);
    info->packageRegistered(p);
    return p;
}

}  // namespace

COSClass* findClassNoDefine(COSNameID qualifiedName) {
    auto& classes = registry().classes;
    auto it = classes.find(qualifiedName.id());
    return it == classes.end() ? nullptr : it->second.get();
}

// ---- packages ----

COSPackage::COSPackage(COSNameID name, COSPackage* parent, COSPackageInfo* info)
    : name_(name), parent_(parent), info_(info) {
    if (parent_) parent_->subs_.push_back(this);
}

COSPackage::~COSPackage() { delete info_; }

COSPackage* COSPackage::getPackage(const char* qualifiedName) {
    if (!qualifiedName) return nullptr;
    auto& packages = registry().packages;
    auto it = packages.find(COSNameID(qualifiedName).id());
    return it == packages.end() ? nullptr : it->second.get();
}

COSPackage* COSPackage::addPackage(COSPackageInfo* info) { return registerPackage(info, nullptr); }

std::vector<COSPackage*> COSPackage::allPackages() { return registry().order; }

COSPackage* COSPackage::addSubPackage(COSPackageInfo* info) { return registerPackage(info, this); }

COSClass* COSPackage::addClassInfo(COSClassInfo* info) {
    if (!info) return nullptr;
    std::string qualified = getName() + std::string(".") + (info->getName() ? info->getName() : "");
    COSNameID id(qualified);
    if (findClassNoDefine(id)) {
        delete info;
        qxErrMsgIdAndTxt("Quivex:class:duplicate", "A class named '%s' exists already.", qualified.c_str());
    }
    auto cls = std::make_unique<COSClass>(id, this, info);
    COSClass* c = cls.get();
    registry().classes.emplace(id.id(), std::move(cls));
    registry().classOrder.push_back(c);
    classes_.push_back(c);
    return c;
}

// ---- classes ----

COSClass::COSClass(COSNameID name, COSPackage* package, COSClassInfo* info)
    : name_(name), package_(package), info_(info),
      id_(qxhost::registerObjectClass(name.str())), scope_(name) {}

COSClass::~COSClass() {
    clearMembers();
    delete info_;
}

COSClass* COSClass::getClass(const char* qualifiedName) {
    return qualifiedName ? getClass(COSNameID(qualifiedName)) : nullptr;
}

COSClass* COSClass::getClass(COSNameID qualifiedName) {
    COSClass* c = findClassNoDefine(qualifiedName);
    if (c) c->ensureDefined();
    return c;
}

COSClass* COSClass::fromClassID(qxClassID id) {
    const char* name = qxhost::objectClassName(id);
    return name ? getClass(name) : nullptr;
}

std::vector<COSClass*> COSClass::allClasses() { return registry().classOrder; }

const char* COSClass::getShortName() const noexcept {
    const std::string& full = name_.str();
    size_t dot = full.find_last_of('.');
    return full.c_str() + (dot == std::string::npos ? 0 : dot + 1);
}

void COSClass::ensureDefined() {
    if (state_ != UNDEFINED) return;
    state_ = DEFINING;
    try {
        info_->defineMembers(this);
        state_ = DEFINED;
    } catch (...) {
        clearMembers();
        state_ = UNDEFINED;
        throw;
    }
}

void COSClass::clearMembers() {
    for (COSMethodInfo* m : methods_) delete m;
    for (COSPropInfo* p : properties_) delete p;
    methods_.clear();
    properties_.clear();
    declared_.clear();
}

COSInterfacePtr COSClass::newInstance() {
    ensureDefined();
    return COSInterfacePtr(new COSInstance(this));
}

void COSClass::initInstance(COSInterfacePtr instance) {
    if (!instance) return;
    void* data = info_->createInstanceData();
    instance->setInstanceData(name_, data);
}

void COSClass::addPropertyInfo(COSPropInfo* property) {
    if (property) properties_.push_back(property);
}

void COSClass::addMethodInfo(COSMethodInfo* method) {
    if (method) methods_.push_back(method);
}

void COSClass::declareMethod(const char* name, int attributes, int flags) {
    if (name) declared_.push_back(Declared{name, false, attributes, flags});
}

void COSClass::declareStaticMethod(const char* name, int attributes, int flags) {
    if (name) declared_.push_back(Declared{name, true, attributes, flags});
}

COSMethodInfo* COSClass::findMethod(const char* name) {
    ensureDefined();
    for (COSMethodInfo* m : methods_)
        if (name && m->getName() && std::string(m->getName()) == name) return m;
    return nullptr;
}

bool COSClass::isMethodDeclared(const char* name) {
    ensureDefined();
    for (const Declared& d : declared_)
        if (name && d.name == name) return true;
    return false;
}

bool COSClass::isStaticMethodDeclared(const char* name) {
    ensureDefined();
    for (const Declared& d : declared_)
        if (name && d.isStatic && d.name == name) return true;
    return false;
}

COSPropInfo* COSClass::findProperty(const char* name) {
    ensureDefined();
    for (COSPropInfo* p : properties_)
        if (name && p->getName() && std::string(p->getName()) == name) return p;
    return nullptr;
}

const std::vector<COSMethodInfo*>& COSClass::methods() {
    ensureDefined();
    return methods_;
}

const std::vector<COSPropInfo*>& COSClass::properties() {
    ensureDefined();
    return properties_;
}

std::vector<std::string> COSClass::declaredMethodNames() {
    ensureDefined();
    std::vector<std::string> names;
    for (const Declared& d : declared_) names.push_back(d.name);
    return names;
}

// ---- instances ----

COSInstance::~COSInstance() {
    for (auto& entry : data_) {
        COSClass* owner = findClassNoDefine(entry.first);
        if (owner && entry.second) {
            try {
                owner->getClassInfo()->destroyInstanceData(this, entry.second);
            } catch (...) {
                // nothing can be reported from a release
            }
        }
    }
}

void* COSInstance::getInstanceData(COSNameID classNameId) const {
    for (const auto& entry : data_)
        if (entry.first == classNameId) return entry.second;
    return nullptr;
}

void COSInstance::setInstanceData(COSNameID classNameId, void* data) {
    for (auto& entry : data_) {
        if (entry.first != classNameId) continue;
        void* old = entry.second;
        entry.second = data;
        COSClass* owner = findClassNoDefine(classNameId);
        if (old && old != data && owner) owner->getClassInfo()->destroyInstanceData(this, old);
        return;
    }
    data_.emplace_back(classNameId, data);
}

}  // namespace qcos
