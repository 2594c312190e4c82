// Host workspace memory of the library calls: taken with qxMalloc, freed with qxFree when the
// call ends, also when it leaves with an error.
#pragma once

#include <cstddef>

#include "qx.h"

namespace Corvantis::GPU::dataops {

class HostWorkspace {
public:
    explicit HostWorkspace(size_t bytes) : memory(qxMalloc(bytes)) {}
    ~HostWorkspace() { qxFree(memory); }
    HostWorkspace(const HostWorkspace&) = delete;
    HostWorkspace& operator=(const HostWorkspace&) = delete;

    // False when the host had no memory to give.
    bool allocated() const { return memory != nullptr; }
    template <typename T>
    T* as() const
    {
        return static_cast<T*>(memory);
    }

private:
    void* memory;
};

}  // namespace Corvantis::GPU::dataops
