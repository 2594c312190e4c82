// Helpers for tests that expect host errors and warnings.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "qx.h"

namespace gputest {

struct RaisedError {
    bool raised = false;
    std::string id;
    std::string message;
};

inline RaisedError catchHostError(const std::function<void()>& fn)
{
    RaisedError e;
    try {
        fn();
    } catch (const qxhost::HostError& err) {
        e.raised = true;
        e.id = err.identifier();
        e.message = err.message();
    }
    return e;
}

// While this lives, host warnings are remembered but not printed; the last warning starts empty.
class QuietWarnings {
public:
    QuietWarnings() : previous_(qxhost::setWarningSink([](const std::string&, const std::string&) {}))
    {
        qxhost::setLastWarning("", "");
    }
    ~QuietWarnings() { qxhost::setWarningSink(previous_); }
    QuietWarnings(const QuietWarnings&) = delete;
    QuietWarnings& operator=(const QuietWarnings&) = delete;

private:
    qxhost::WarningSink previous_;
};

}  // namespace gputest

// Runs the statement and checks that it raises a host error with that identifier and message.
#define EXPECT_HOST_ERROR(statement, expectedId, expectedMessage)                            \
    do {                                                                                    \
        const gputest::RaisedError raised_ = gputest::catchHostError([&] { statement; });    \
        EXPECT_TRUE(raised_.raised) << "no host error from: " #statement;                   \
        EXPECT_EQ(raised_.id, expectedId);                                                  \
        EXPECT_EQ(raised_.message, expectedMessage);                                        \
    } while (0)
