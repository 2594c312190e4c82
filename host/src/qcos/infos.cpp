// Default answers of the info bases, and their storage.
#include "qcos.h"

namespace qcos {

void* COSHostAllocated::operator new(std::size_t size) noexcept { return utCalloc(size, 1); }
void COSHostAllocated::operator delete(void* p) noexcept { utFree(p); }

COSMethodInfo::~COSMethodInfo() = default;
const char* COSMethodInfo::getDescription() const { return ""; }
const char* COSMethodInfo::getDetailedDescription() const { return ""; }
MemberAccess COSMethodInfo::getMemberAccess() const { return PUBLIC_ACCESS; }
COSMethodSignature* COSMethodInfo::getSignature() const { return nullptr; }
bool COSMethodInfo::isFirstArgDispatch() const { return true; }
bool COSMethodInfo::isStatic() const { return false; }
bool COSMethodInfo::isAbstract() const { return false; }
bool COSMethodInfo::isSealed() const { return false; }
bool COSMethodInfo::isVisible() const { return true; }
bool COSMethodInfo::isDestructible() const { return true; }
bool COSMethodInfo::isLocked() const { return false; }
bool COSMethodInfo::doesMethodOverrideAllSignatures() const { return false; }

COSPropInfo::~COSPropInfo() = default;

COSPropT::COSPropT(COSNameID definingClass, COSNameID name, COSDataTypePtr type, MemberAccess getAccess,
                   MemberAccess setAccess, uint32_t flags, const char* description)
    : definingClass_(definingClass), name_(name), type_(type), getAccess_(getAccess),
      setAccess_(setAccess), flags_(flags), description_(description ? description : "") {}
COSPropT::~COSPropT() = default;

COSClassInfo::~COSClassInfo() = default;
const char* COSClassInfo::getDescription() const { return ""; }
const char* COSClassInfo::getDetailedDescription() const { return ""; }
MemberAccess COSClassInfo::getAccess() const { return PUBLIC_ACCESS; }
void COSClassInfo::defineMembers(COSClass*) {}
void* COSClassInfo::createInstanceData() { return nullptr; }
void COSClassInfo::destroyInstanceData(COSInstance*, void*) {}
bool COSClassInfo::ownsInstanceData() const { return true; }
bool COSClassInfo::isHidden() const { return false; }
bool COSClassInfo::isPropertyNameReservedByThisClass(COSNameID) const { return false; }
bool COSClassInfo::isMethodNameAllowed(COSNameID) const { return true; }
bool COSClassInfo::isEventNameReserved(COSNameID) const { return false; }
bool COSClassInfo::isHandleClass() const { return false; }
bool COSClassInfo::isEnumeration() const { return false; }
int COSClassInfo::getPrecedence() const { return 0; }
int COSClassInfo::getInferiorClassCount() const { return 0; }
void* COSClassInfo::getCustomConnector() const { return nullptr; }
bool COSClassInfo::areChildrenSaved() const { return true; }
bool COSClassInfo::isAbstractClass() const { return false; }
bool COSClassInfo::isSealed() const { return false; }
bool COSClassInfo::isPropertyTruncationAllowed() const { return false; }
bool COSClassInfo::isConstructOnLoad() const { return false; }
bool COSClassInfo::hasCustomDisplay() const { return false; }
void COSClassInfo::instanceLoaded(COSInstance*) {}
bool COSClassInfo::customSave(COSInstance*, COSValue*, COSDataTypePtr*) { return false; }
void COSClassInfo::customLoad(COSInstance*, const COSValue&, const COSDataTypePtr&) {}
const char* COSClassInfo::getModule() const { return ""; }
bool COSClassInfo::areClassFunctionsAllowed() const { return true; }
bool COSClassInfo::doEventsHaveSeparateNamespace() const { return false; }

COSPackageInfo::~COSPackageInfo() = default;
const char* COSPackageInfo::getDescription() const { return ""; }
const char* COSPackageInfo::getDetailedDescription() const { return ""; }
MemberAccess COSPackageInfo::getAccess() const { return PUBLIC_ACCESS; }
bool COSPackageInfo::isHidden() const { return false; }
bool COSPackageInfo::isSealed() const { return false; }
const char* COSPackageInfo::getFunctionFolder() const { return ""; }
void* COSPackageInfo::getMethodSelector() const { return nullptr; }
void COSPackageInfo::packageRegistered(COSPackage*) {}
bool COSPackageInfo::isDestructible() const { return true; }
bool COSPackageInfo::isLocked() const { return false; }

COSOutOfMemoryException::~COSOutOfMemoryException() = default;
const char* COSOutOfMemoryException::getIdentifier() const noexcept { return "Quivex:nomem"; }
const char* COSOutOfMemoryException::getMessage() const noexcept { return "Out of memory."; }

}  // namespace qcos
