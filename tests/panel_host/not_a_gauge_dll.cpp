// A Windows DLL that is no gauge module: it exports one function and neither gauge record, for
// `panel_host check`.
extern "C" __declspec(dllexport) int add_one(int value) { return value + 1; }
