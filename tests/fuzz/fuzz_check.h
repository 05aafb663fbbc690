#pragma once
// A fuzzer's checks. One that does not hold prints where it is, what did not hold and the values it
// compared, then traps, so that libFuzzer writes out the input that made it fail.
#include <cstdio>
#include <string>

[[noreturn]] inline void fuzz_check_failed(const char *file, int line, const char *condition, const std::string &values) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    if (!values.empty()) std::fprintf(stderr, "  where %s\n", values.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// FUZZ_CHECK(condition, values): `values`, a std::string built only when the check fails, gives what
// was compared ("verdict 1, output ...").
#define FUZZ_CHECK(condition, values)                                                         \
    do {                                                                                      \
        if (!(condition)) fuzz_check_failed(__FILE__, __LINE__, #condition, std::string(values)); \
    } while (0)
