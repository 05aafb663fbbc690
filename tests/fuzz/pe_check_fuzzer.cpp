// libFuzzer target for the module check: every input is read as a module file by the PE reader and
// put through every check of `panel_host check`, as the bench does with a file on disk. Whatever
// the input, the reader must stay inside it (AddressSanitizer watches the input's heap copy) and
// end; the verdict must be one of the three (0 clean, 1 problems, or refused as no module), "clean"
// exactly when it says 0, and the output must stay a few screens long however the tables repeat.
//
// Built 64-bit and 32-bit (-m32, where size_t has 32 bits and an offset near 4 GB wraps if added
// carelessly), with the C++ library's assertions and checked iterators on, and run by the test run
// (tests/fuzz/CMakeLists.txt) for a fixed number of inputs from a fixed seed over our modules and
// the crafted files. Longer runs by hand: see tests/fuzz/README.md.
#include <stddef.h>
#include <stdint.h>

#include <sstream>
#include <string>

#include "panel_host/check/module_check.h"
#include "panel_host/text/bench_error.h"
#include "tests/fuzz/fuzz_check.h"

// However the tables repeat, the lines are capped by kind: this much is far beyond any real module.
constexpr size_t MOST_OUTPUT = 256 * 1024;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    std::ostringstream out;
    int verdict = 2;
    try {
        verdict = check_module_bytes("fuzz.gau", std::string(reinterpret_cast<const char *>(bytes), size), out);
    } catch (const BenchError &refused) {
        const std::string said = refused.what();
        FUZZ_CHECK(said.rfind("fuzz.gau: not a module: ", 0) == 0, "the refusal " + said);
        return 0;
    }
    const std::string text = out.str();
    // The verdict and the output's last lines, for a check that fails.
    const auto seen = [&] {
        return "verdict " + std::to_string(verdict) + ", " + std::to_string(text.size()) + " bytes of output ending\n" +
               text.substr(text.size() > 600 ? text.size() - 600 : 0);
    };
    FUZZ_CHECK(verdict == 0 || verdict == 1, seen());
    FUZZ_CHECK(text.size() <= MOST_OUTPUT, seen());
    const std::string clean = "fuzz.gau: clean\n";
    const bool says_clean = text.size() >= clean.size() && text.compare(text.size() - clean.size(), clean.size(), clean) == 0;
    FUZZ_CHECK(says_clean == (verdict == 0), seen());
    FUZZ_CHECK((text.find(": problem: ") == std::string::npos) == (verdict == 0), seen());
    return 0;
}
