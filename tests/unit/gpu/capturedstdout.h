// Standard output captured while a piece of test code runs.
#pragma once

#include <functional>
#include <iostream>
#include <sstream>
#include <string>

namespace gputest {

// What fn writes to std::cout; std::cout writes where it did before, also when fn throws.
inline std::string stdoutOf(const std::function<void()>& fn)
{
    std::ostringstream captured;
    struct Restore {
        std::streambuf* previous;
        ~Restore() { std::cout.rdbuf(previous); }
    } restore{std::cout.rdbuf(captured.rdbuf())};
    fn();
    return captured.str();
}

}  // namespace gputest
