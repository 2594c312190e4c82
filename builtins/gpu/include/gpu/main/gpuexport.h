// Visibility of the module's exported classes and data. The module is built with hidden
// visibility; what other host modules may use is marked with GPU_EXPORT.
#pragma once

#define GPU_EXPORT __attribute__((visibility("default")))
