// Host services (libcvservices): installation root, architecture name and feature switches.
#pragma once

#include <string>

#include "qxhost_export.h"

extern "C" {
// The host's installation root folder (set by the shell; by default the parent of the folder
// of the running executable). The text stays valid until the root is set again.
QXHOST_API const char* svQuivexRoot(void);
// The architecture folder name: "linux-x86_64".
QXHOST_API const char* svArch(void);

// Feature switch callback: receives the new integer value when the host sets the feature.
typedef void (*svFeatureCallback)(int value);
// Registers a feature switch with its initial value and callback (either may be null/0). The
// callback is not called at registration. Registering a name again replaces its callback and
// value. gateway is accepted and unused. Returns 0.
QXHOST_API int svRegisterFeature(const char* name, int initialValue, svFeatureCallback callback,
                                 void* gateway);
}

namespace qxhost {
// Sets the installation root that svQuivexRoot returns.
QXHOST_API void setQuivexRoot(const std::string& root);
// Sets a feature switch: records the value and calls the registered callback with it. Returns
// false (and records nothing) when no feature of that name is registered.
QXHOST_API bool setFeature(const std::string& name, int value);
// The current value of a registered feature; false when there is none.
QXHOST_API bool getFeature(const std::string& name, int* value);
}  // namespace qxhost
