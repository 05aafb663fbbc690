// An output over a folder, two outputs with one file, or an output over an input, refused before
// the run.
#include "panel_host/output/output_paths.h"

#include <utility>

#include "panel_host/os/file_replace.h"
#include "panel_host/output/output_files.h"
#include "panel_host/text/bench_error.h"

namespace {

struct KnownFile {
    const RunFile *file;
    std::string identity;  // the file that its name writes
    std::string target;    // an input: the file that its name leads to, through a symbolic link
};

}  // namespace

void check_run_files(const std::vector<RunFile> &files) {
    std::vector<KnownFile> known;
    for (const RunFile &file : files) {
        if (file.output && path_kind(file.path) == PathKind::folder)
            throw BenchError("cannot write " + file.role + ": a folder has that name");
        const std::string identity = file_identity(file.path);
        known.push_back({&file, identity, file.output ? identity : target_identity(file.path)});
    }
    // Inputs first, so that an output over an input is told as such even where the input comes
    // later in the list.
    for (const KnownFile &output : known) {
        if (!output.file->output) continue;
        for (const KnownFile &input : known) {
            if (input.file->output) continue;
            if (output.identity == input.identity || output.identity == input.target)
                throw BenchError(output.file->role + " would replace " + input.file->role +
                                 ": an output cannot be a file that the run reads");
        }
    }
    for (size_t i = 0; i < known.size(); ++i) {
        if (!known[i].file->output) continue;
        for (size_t j = 0; j < i; ++j) {
            if (!known[j].file->output) continue;
            if (known[j].identity == known[i].identity)
                throw BenchError(known[j].file->role + " and " + known[i].file->role +
                                 " are one file: each output needs a name of its own");
            // One named as the other's part file or set-aside older file.
            for (const auto &[longer, shorter] : {std::pair{j, i}, std::pair{i, j}})
                if (has_bench_suffix(known[longer].identity, known[shorter].identity))
                    throw BenchError(known[j].file->role + " and " + known[i].file->role +
                                     " are one file through the bench's own names (an output is written as NAME.part "
                                     "and its older file set aside as NAME.older until the run ends): each output "
                                     "needs a name of its own");
        }
    }
}
