#pragma once
// `panel_host check MODULE.gau`: the static checks a panel designer wants before putting a gauge
// module, ours or another author's, on a panel. Read from the file alone: none of the module's code
// runs (no DllMain). Each check prints one line, "FILE: ok: what" or "FILE: problem: what".
#include <ostream>
#include <string>

// Runs every check of `file`, printing a line each and a last line with the count of problems.
// Returns 0 when there is none, 1 otherwise. Throws BenchError "FILE: not a module: why" when the
// file is no 32-bit DLL or exports neither gauge record. The functions imported from Windows' DLLs
// are checked against the exports of those DLLs in `system_folder` (the Windows bench's system
// folder); with none, or where a DLL cannot be read there, a line says that they are not checked.
int check_module_file(const std::string &file, std::ostream &out, const std::string &system_folder);
// The same checks of a module file's bytes, already read, under the name `file`, with no system folder.
int check_module_bytes(const std::string &file, std::string bytes, std::ostream &out);
