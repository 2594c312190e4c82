// Run-time binding of the CUDA driver library: the one-time loader and its failure record.
#pragma once

#include <string>

namespace Corvantis::GPU {

// The first failure of the driver load, raised again at every later attempt.
class DriverLoadError {
public:
    // Keeps id and message when id is non-empty.
    void store(const std::string& id, const std::string& message);
    const std::string& getId() const { return id_; }
    const std::string& getMessage() const { return message_; }
    bool isSet() const { return set_; }

private:
    std::string id_;
    std::string message_;
    bool set_ = false;
};

extern DriverLoadError driverLoadError;

// The lowest driver version accepted (CUDA 3.1).
constexpr int requiredDriverVersion = 3010;

// Loads the driver library once per process and binds its entry points; returns only when the
// driver is loaded, otherwise raises zephyrix:gpu:NoDriver or zephyrix:gpu:BadDriver (the first
// failure again on every later call).
void loadCudaDriver();

// Looks up every bound entry point in the library and fills the table (missing ones as null);
// true when all were found.
bool loadCudaDriverFunctions(void* library);

// Stores the failure in driverLoadError and raises it; the message is literal text.
[[noreturn]] void raiseDriverError(std::string id, std::string message);

}  // namespace Corvantis::GPU
