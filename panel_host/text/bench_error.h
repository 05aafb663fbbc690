#pragma once
// The one kind of error the bench reports for bad input: a missing or broken module, a malformed
// bitmap, a scenario line it cannot run. The message is complete ("FILE:LINE: what"); main prints
// it as one line and exits with code 2.
#include <stdexcept>
#include <string>

struct BenchError : std::runtime_error {
    explicit BenchError(const std::string &message) : std::runtime_error(message) {}
};
