# Windows programs of a test run run under Wine, in a private prefix under the build folder, through
# one command of one word: WINE_EMULATOR, a script written here that runs tests/wine/with_wine with
# that prefix and the program and its arguments after it. The Windows build's toolchain makes it the
# emulator of every Windows target (CMAKE_CROSSCOMPILING_EMULATOR: ctest puts it before a test
# whose command is a target, $<TARGET_PROPERTY:TARGET,CROSSCOMPILING_EMULATOR> names it where a
# checker runs the target); the native build's tests that run the Windows build's files by path put
# it before them (WITH_WINE, tests/CMakeLists.txt).
set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(WINE_EMULATOR ${CMAKE_BINARY_DIR}/under_wine)
get_filename_component(WITH_WINE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/with_wine ABSOLUTE)
file(CONFIGURE OUTPUT ${WINE_EMULATOR}
    CONTENT "#!/bin/sh\n# Runs a Windows program under Wine in this build's test prefix:  under_wine PROGRAM [ARGS...]\nexec \"@WITH_WINE_SCRIPT@\" \"@WINE_PREFIX@\" \"$@\"\n"
    @ONLY)
file(CHMOD ${WINE_EMULATOR} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

# A test that runs a Windows program which opens Wine's audio (every gauge install does) takes these
# properties: the prefix, and one such program at a time. Wine keeps its list of audio devices in the
# prefix's registry, and concurrent programs opening audio in a fresh prefix have been seen to fail
# with AUDCLNT_E_DEVICE_INVALIDATED.
set(WINE_AUDIO_TEST_PROPERTIES FIXTURES_REQUIRED wine_prefix RESOURCE_LOCK wine_audio)

# The prefix fixture of a build's tests: every test that runs a Windows program requires
# `wine_prefix`; the prefix is made once, before any of them, and its server stopped after the last.
function(add_wine_prefix_fixture)
    set(script ${CMAKE_SOURCE_DIR}/tests/wine/wine_prefix)
    add_test(NAME wine.prefix_setup COMMAND ${script} setup ${WINE_PREFIX})
    set_tests_properties(wine.prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 400)
    add_test(NAME wine.prefix_cleanup COMMAND ${script} cleanup ${WINE_PREFIX})
    set_tests_properties(wine.prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix)
endfunction()
