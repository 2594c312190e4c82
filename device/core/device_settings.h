// Parsing of the device setting (environment variable CUDAEMU_DEVICES).
//
//   CUDAEMU_DEVICES = device ( ";" device )*  |  "none"
//   device          = "" | key "=" value ( "," key "=" value )*
//
// Every key is optional and defaults to the default device's value; see device/README.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device_spec.h"

namespace cudaemu {

struct DeviceSettings {
    std::vector<DeviceSpec> devices;
    std::string error;  // empty when the setting was accepted

    bool ok() const { return error.empty(); }
};

// Devices described by the text; an unset variable (nullptr) means one default device.
DeviceSettings parseDeviceSettings(const char* text);

// A byte count with an optional K, M or G suffix (powers of 1024); false when malformed.
bool parseByteCount(std::string_view text, uint64_t& bytes);

}  // namespace cudaemu
