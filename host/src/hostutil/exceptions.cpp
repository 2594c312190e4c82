// The host's exception classes (their key functions live here).
#include "hostutil.h"

namespace Corvantis {
namespace System {

IException::~IException() = default;
IUserException::~IUserException() = default;

SimpleException::SimpleException(const std::string& identifier, const std::string& message)
    : id_(identifier), msg_(message) {}
SimpleException::~SimpleException() = default;

}  // namespace System
}  // namespace Corvantis
