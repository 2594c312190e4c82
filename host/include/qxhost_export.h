// Symbol visibility of the host libraries: everything they publish keeps default visibility,
// also when a client (the module) is compiled with -fvisibility=hidden.
#pragma once

#define QXHOST_API __attribute__((visibility("default")))
