# The hostile test gauges, each built from crash_gauge.cpp with one definition (NAME:DEFINITION), for
# both builds: natively beside the fixture gauge (tests/panel_host/CMakeLists.txt), for Windows among
# the Windows test programs (tests/wine/programs/CMakeLists.txt).
set(HOSTILE_GAUGES
    crash_in_update:CRASH_IN_UPDATE
    crash_in_mouse:CRASH_IN_MOUSE
    crash_in_load:CRASH_IN_LOAD
    crash_stdout_locked:CRASH_WITH_STDOUT_LOCKED
    hang_in_update:HANG_IN_UPDATE
    hang_in_load:HANG_IN_LOAD
    abort_in_update:ABORT_IN_UPDATE
    throw_in_update:THROW_IN_UPDATE
    exit_in_update:EXIT_IN_UPDATE
    overflow_in_update:OVERFLOW_IN_UPDATE
    overwrite_panels:OVERWRITE_PANELS
    bad_element_list:BAD_ELEMENT_LIST
    bad_flag_address:BAD_FLAG_ADDRESS
    probe_in_load:PROBE_IN_LOAD
    mouse_at_limits:MOUSE_AT_LIMITS)
