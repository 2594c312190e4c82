// A small class for testing object dispatch in scripts (qxsh --test-class): qxtest.Counter.
#pragma once

namespace qxsh {

void registerTestClass();

}  // namespace qxsh
