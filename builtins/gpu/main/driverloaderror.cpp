// The record of the first driver-load failure.
#include "main/cudadriver.h"

namespace Corvantis::GPU {

void DriverLoadError::store(const std::string& id, const std::string& message)
{
    if (id.empty()) {
        return;
    }
    id_ = id;
    message_ = message;
    set_ = true;
}

}  // namespace Corvantis::GPU
