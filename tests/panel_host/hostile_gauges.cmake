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
    mouse_at_limits:MOUSE_AT_LIMITS
    divide_in_update:DIVIDE_IN_UPDATE
    overwrite_last_panels:OVERWRITE_LAST_PANELS
    bad_gauge_name:BAD_GAUGE_NAME
    thread_crash_later:THREAD_CRASH_LATER
    thread_exit_later:THREAD_EXIT_LATER
    thread_crash_soon:THREAD_CRASH_SOON
    thread_exit_between:THREAD_EXIT_BETWEEN
    exit_at_once_in_install:EXIT_AT_ONCE_IN_INSTALL
    exit_process_in_install:EXIT_PROCESS_IN_INSTALL
    terminate_in_install:TERMINATE_IN_INSTALL
    sleep_in_update:SLEEP_IN_UPDATE
    raise_in_load:RAISE_IN_LOAD)
# The native build's only: what the Windows build's C runtime lacks.
set(NATIVE_HOSTILE_GAUGES
    quick_exit_in_update:QUICK_EXIT_IN_UPDATE
    exit_x32_in_install:EXIT_X32_IN_INSTALL
    double_free_in_update:DOUBLE_FREE_IN_UPDATE)
