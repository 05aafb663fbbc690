// libFuzzer target for the module check: every input is read as a module file by the PE reader and
// put through every check of `panel_host check`, as the bench does with a file on disk. Whatever
// the input, the reader must stay inside it (AddressSanitizer watches the input's heap copy) and
// end; the verdict must be one of the three (0 clean, 1 problems, or refused as no module), "clean"
// exactly when it says 0, and the output must stay a few screens long however the tables repeat.
//
// Built 64-bit and 32-bit (-m32, where size_t has 32 bits and an offset near 4 GB wraps if added
// carelessly), and run briefly by the test run (tests/fuzz/CMakeLists.txt) over our modules and
// the crafted files. A longer run by hand, from the native build folder:
//   mkdir -p /tmp/pe_corpus
//   tests/fuzz/pe_check_fuzzer_m32 -max_total_time=3600 -jobs=8 /tmp/pe_corpus tests/fuzz/pe_corpus
#include <stddef.h>
#include <stdint.h>

#include <sstream>
#include <string>

#include "panel_host/check/module_check.h"
#include "panel_host/text/bench_error.h"

static void check(bool holds) {
    if (!holds) __builtin_trap();
}

// However the tables repeat, the lines are capped by kind: this much is far beyond any real module.
constexpr size_t MOST_OUTPUT = 256 * 1024;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    std::ostringstream out;
    int verdict = 2;
    try {
        verdict = check_module_bytes("fuzz.gau", std::string(reinterpret_cast<const char *>(bytes), size), out);
    } catch (const BenchError &refused) {
        check(std::string(refused.what()).rfind("fuzz.gau: not a module: ", 0) == 0);
        return 0;
    }
    const std::string text = out.str();
    check(verdict == 0 || verdict == 1);
    check(text.size() <= MOST_OUTPUT);
    const std::string clean = "fuzz.gau: clean\n";
    const bool says_clean = text.size() >= clean.size() && text.compare(text.size() - clean.size(), clean.size(), clean) == 0;
    check(says_clean == (verdict == 0));
    check((text.find(": problem: ") == std::string::npos) == (verdict == 0));
    return 0;
}
