# The gauges' pictures and click wave, drawn by art_gen at build time. The generator always runs
# on the build machine: in the cross build it is built as a separate native project.
if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    ExternalProject_Add(art_tool
        SOURCE_DIR ${CMAKE_SOURCE_DIR}/art
        BINARY_DIR ${CMAKE_BINARY_DIR}/art_tool
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/art_tool/art_gen
        BUILD_ALWAYS ON)
    set(ART_GEN ${CMAKE_BINARY_DIR}/art_tool/art_gen)
    set(ART_GEN_TARGET art_tool)
else()
    add_subdirectory(${CMAKE_SOURCE_DIR}/art ${CMAKE_BINARY_DIR}/art)
    set(ART_GEN $<TARGET_FILE:art_gen>)
    set(ART_GEN_TARGET art_gen)
endif()

set(ART_DIR ${CMAKE_BINARY_DIR}/art_out)
set(ART_FILES
    ${ART_DIR}/lumatog/background.bmp ${ART_DIR}/lumatog/on.bmp ${ART_DIR}/lumatog/off.bmp
    ${ART_DIR}/ombrix/background.bmp ${ART_DIR}/ombrix/on.bmp ${ART_DIR}/ombrix/off.bmp
    ${ART_DIR}/click.wav)
# The sample aircraft panel's background picture, for the bench's test panel and the release.
set(SAMPLE_PANEL_BACKGROUND ${ART_DIR}/panel/background.bmp)
add_custom_command(OUTPUT ${ART_FILES} ${SAMPLE_PANEL_BACKGROUND}
    COMMAND ${ART_GEN} ${ART_DIR} --preview ${ART_DIR}/preview
    DEPENDS ${ART_GEN_TARGET} ${ART_GEN}
    COMMENT "Drawing the gauges' bitmaps and click wave")
add_custom_target(gauge_art DEPENDS ${ART_FILES} ${SAMPLE_PANEL_BACKGROUND})
