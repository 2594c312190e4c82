// The package info through which the module registers its packages.
#pragma once

#include "qcos.h"

namespace Corvantis::GPU {

class NamedPackage : public qcos::COSPackageInfo {
public:
    // name is constant text; it is not copied or owned.
    explicit NamedPackage(const char* name) : name(name) {}
    const char* getName() const override { return name; }
    void packageRegistered(qcos::COSPackage*) override {}

private:
    const char* name;
};

}  // namespace Corvantis::GPU
