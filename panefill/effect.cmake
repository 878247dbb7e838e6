# panefill::effect: the PaneFill plug-in class; the panefill module: what the host loads.
add_library(panefill_effect STATIC
    analysis_grid.cpp analysis_grid.h
    analysis_pass.cpp analysis_pass.h
    compositing_pass.cpp compositing_pass.h
    coverage_readback.cpp coverage_readback.h
    pane_fill.cpp pane_fill.h
    pane_fill_render.cpp
    slot_uniforms.cpp slot_uniforms.h
)
add_library(panefill::effect ALIAS panefill_effect)
qx_embed_shaders(panefill_effect NAMESPACE panefill::shaders FILES
    ${PROJECT_SOURCE_DIR}/shaders/panefill_analyze.glsl
    ${PROJECT_SOURCE_DIR}/shaders/panefill_mix.glsl
)
target_include_directories(panefill_effect PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(panefill_effect PUBLIC qx::framework panefill::windows PRIVATE qx::warnings)

# Hosts list plug-ins by file name, so the module is "panefill.so" with no "lib" prefix. Only
# plugMain and SetLogCallback leave it: the version script hides everything else, including
# what the static libraries bring in.
add_library(panefill MODULE plugin_entry.cpp)
target_link_libraries(panefill PRIVATE panefill::effect qx::warnings)
# Nothing inside the module calls the two exports, so the linker is told to take them from the
# framework archive.
target_link_options(panefill PRIVATE -Wl,--undefined=plugMain -Wl,--undefined=SetLogCallback)
set_target_properties(panefill PROPERTIES
    PREFIX ""
    OUTPUT_NAME panefill
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
if(WIN32)
    # A host machine may lack the compiler's runtime libraries.
    target_link_options(panefill PRIVATE -static -static-libgcc -static-libstdc++)
elseif(NOT APPLE)
    target_link_options(panefill PRIVATE
        -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/panefill.map
        -Wl,--no-undefined
        # The background worker's threads run module code until the process ends, so the
        # module must stay mapped when a host unloads it.
        -Wl,-z,nodelete)
    set_property(TARGET panefill APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/panefill.map)
endif()
