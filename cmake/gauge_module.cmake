# add_gauge_module(NAME RESOURCES file.rc SOURCES ...) builds one gauge module from the shared frame,
# the sound library and the deliverable's own sources. Gauge code is C++20 (the rest of the project
# C++17) for `constinit`: the compiler proves that every record of a module is in its data as
# linked, so a module needs no start-up code; whatever links a gauge's code is built the same way.
#
# Windows: a freestanding DLL named NAME.gau in dist/, importing only the calls the gauge makes.
# Native:  NAME_objects (an object library that the unit tests link) and NAME.so under gauges/, a
#          loadable module with hidden symbols that exports Linkage, ImportTable and its resource
#          table, linked against the stand-in platform library.

# Gauge code is standard C++ without the compilers' extensions to the language (-Wpedantic), and
# any warning fails the build, in the native build as in the product.
set(GAUGE_WARNING_OPTIONS -Wall -Wextra -Wpedantic -Werror)

# The product is freestanding (no C runtime) and small: -Os without frame pointers, arguments pushed
# for __stdcall callees (no re-adjustment after each call), the 4-byte stack alignment that Win32
# guarantees, and data aligned as the ABI asks rather than padded to 32 bytes. Every function in a
# section of its own and link-time optimisation over the whole module: calls between source files
# are inlined and what nothing calls is dropped. Frames stay far below a page, so no stack probe.
# Block copies are expanded in place as 4-byte string moves, and no loop is turned into a call to a
# runtime's memcpy or memset (-fno-builtin, -fno-tree-loop-distribute-patterns): there is none.
set(GAUGE_WIN32_COMPILE_OPTIONS
    -march=pentium -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-stack-protector -fno-threadsafe-statics -fno-tree-loop-distribute-patterns
    -fno-builtin -fomit-frame-pointer -mno-accumulate-outgoing-args -mno-stack-arg-probe
    -mpreferred-stack-boundary=2 -malign-data=abi -minline-all-stringops -mstringop-strategy=rep_4byte
    -ffunction-sections -fno-ident -flto ${GAUGE_WARNING_OPTIONS})
# Preferred load address of each module. Left to itself the linker derives a base from the output
# path, so every checkout shipped a different module, and some of those bases collide with what the
# loading process already holds. Each gauge gets a fixed base of its own instead, 1 MiB apart (a
# module's image is well under 64 KiB): far above an executable's 0x400000, away from 0x10000000,
# where most DLLs built with default options ask to sit, and below the 0x60000000 and higher range
# where linkers place system and auto-based DLLs. The relocation table stays in the file, so a host
# that has the range taken still loads the module elsewhere.
set(GAUGE_IMAGE_BASE_lumatog 0x32100000)
set(GAUGE_IMAGE_BASE_ombrix 0x32200000)
# The link generates the code (link-time optimisation), so it takes the compile options too. The
# version script tells it which symbols leave the module (the .def exports and the entry point).
# The linker script lays out fewer sections. No time stamp and no compiler ident: the same sources
# give the same bytes.
# GAUGE_WIN32_PE_OPTIONS are what the loader reads: the entry point, the versions, the base policy and
# the relocations; the test fixtures of tests/pe link with these alone.
set(GAUGE_WIN32_PE_OPTIONS
    -nostdlib -s -Wl,--entry=_DllMain@12 -Wl,--subsystem,windows:4.0
    -Wl,--disable-auto-image-base -Wl,--enable-reloc-section
    -Wl,--major-subsystem-version=4 -Wl,--minor-subsystem-version=0
    -Wl,--major-os-version=4 -Wl,--minor-os-version=0)
set(GAUGE_WIN32_LINK_OPTIONS
    ${GAUGE_WIN32_COMPILE_OPTIONS} -Wl,--gc-sections
    -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/gauge_module.ver
    -Wl,-T,${CMAKE_CURRENT_LIST_DIR}/gauge_module.ld -Wl,--orphan-handling=error -Wl,--no-insert-timestamp
    ${GAUGE_WIN32_PE_OPTIONS})
# The win32-debug preset keeps the modules' debug information: DWARF 4 from the link (which
# generates the code), no strip, and a copy of the script that places the DWARF sections after the
# module's own, not loaded (as the toolchain's default script does), instead of discarding them.
if(ZEL_KEEP_DEBUG_INFO)
    file(READ ${CMAKE_CURRENT_LIST_DIR}/gauge_module.ld script)
    string(REPLACE "    *(.debug*)\n    *(.zdebug*)\n" "" script "${script}")
    set(dwarf "")
    foreach(section aranges pubnames info abbrev line frame str loc macinfo macro ranges rnglists loclists
                    line_str addr str_offsets types pubtypes)
        string(APPEND dwarf "  .debug_${section} BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_${section}) }\n")
    endforeach()
    string(REPLACE "  /DISCARD/ :" "${dwarf}  /DISCARD/ :" script "${script}")
    file(WRITE ${CMAKE_BINARY_DIR}/gauge_module_debug.ld "${script}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gauge_module.ld)
    set(GAUGE_DEBUG_LINKER_SCRIPT ${CMAKE_BINARY_DIR}/gauge_module_debug.ld)
    list(TRANSFORM GAUGE_WIN32_LINK_OPTIONS REPLACE "^-Wl,-T,.*" "-Wl,-T,${CMAKE_BINARY_DIR}/gauge_module_debug.ld")
    list(REMOVE_ITEM GAUGE_WIN32_PE_OPTIONS -s)
    list(REMOVE_ITEM GAUGE_WIN32_LINK_OPTIONS -s)
    list(APPEND GAUGE_WIN32_LINK_OPTIONS -gdwarf-4)
endif()

function(add_gauge_module name)
    cmake_parse_arguments(GAUGE "" "RESOURCES" "SOURCES" ${ARGN})
    set(rc ${CMAKE_CURRENT_SOURCE_DIR}/${GAUGE_RESOURCES})
    if(WIN32)
        add_library(${name} SHARED ${GAUGE_SOURCES} ${rc} ${CMAKE_SOURCE_DIR}/gauge_frame/gauge_module.def)
        set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".gau"
            RUNTIME_OUTPUT_DIRECTORY ${ZEL_OUTPUT_DIR})
        target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${ART_DIR})
        target_compile_features(${name} PRIVATE cxx_std_20)
        target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${GAUGE_WIN32_COMPILE_OPTIONS}>)
        if(NOT DEFINED GAUGE_IMAGE_BASE_${name})
            message(FATAL_ERROR "gauge module ${name} has no GAUGE_IMAGE_BASE_${name} in gauge_module.cmake")
        endif()
        target_link_options(${name} PRIVATE ${GAUGE_WIN32_LINK_OPTIONS} -Wl,--image-base=${GAUGE_IMAGE_BASE_${name}})
        set_target_properties(${name} PROPERTIES LINK_DEPENDS
            "${CMAKE_SOURCE_DIR}/cmake/gauge_module.ld;${CMAKE_SOURCE_DIR}/cmake/gauge_module.ver;${GAUGE_DEBUG_LINKER_SCRIPT}")
        target_link_libraries(${name} PRIVATE gauge_sound_sources kernel32 user32 dsound)
        set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ART_FILES}")
        add_dependencies(${name} gauge_art)
        add_custom_command(TARGET ${name} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E echo "${name}.gau: $<TARGET_FILE:${name}>"
            COMMAND stat -c "%n %s bytes" $<TARGET_FILE:${name}>)
    else()
        set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc.i)
        set(table ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.cpp)
        add_custom_command(OUTPUT ${table}
            COMMAND ${CMAKE_CXX_COMPILER} -E -P -x c -DRC_INVOKED -I${CMAKE_SOURCE_DIR} ${rc} -o ${script}
            COMMAND embed_resources ${script} ${ART_DIR} ${table}
            DEPENDS ${rc} ${ART_FILES} embed_resources ${CMAKE_SOURCE_DIR}/gauge_frame/resource_ids.h
            COMMENT "Embedding the resources of ${name}")
        add_library(${name}_objects OBJECT ${GAUGE_SOURCES})
        set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
            CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
        target_include_directories(${name}_objects PUBLIC ${CMAKE_SOURCE_DIR})
        target_compile_features(${name}_objects PUBLIC cxx_std_20)
        target_compile_options(${name}_objects PRIVATE ${GAUGE_WARNING_OPTIONS})
        target_link_libraries(${name}_objects PRIVATE gauge_sound_sources PUBLIC gauge_platform)
        add_library(${name}_resources OBJECT ${table})
        set_target_properties(${name}_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
        target_include_directories(${name}_resources PRIVATE ${CMAKE_SOURCE_DIR})
        add_library(${name} MODULE)
        target_link_libraries(${name} PRIVATE ${name}_objects ${name}_resources)
        set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
            LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/gauges)
    endif()
endfunction()
