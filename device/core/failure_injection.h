// Test-only failure injection (environment variable CUDAEMU_FAIL):
//   CUDAEMU_FAIL = rule ( "," rule )*
//   rule         = entry [ "@" N ] "=" code
// makes the entry point named entry return code, from its first call or, with "@N", after N
// calls that succeeded. Off when the variable is unset or empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cudaemu {

class FailureInjection {
public:
    // Replaces the rules by those of text (nullptr: none) and restarts the counts. Returns the
    // fault of a malformed text (then no rule is active), empty when accepted.
    std::string load(const char* text);

    // The code the named entry point must return now, or 0 to go on; counts the call.
    int check(std::string_view entry);

    bool active() const { return !rules_.empty(); }

private:
    struct Rule {
        std::string entry;
        uint64_t succeedFirst = 0;
        int code = 0;
        uint64_t calls = 0;
    };
    std::vector<Rule> rules_;
};

}  // namespace cudaemu
