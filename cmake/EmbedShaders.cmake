# qx_embed_shaders(<target> NAMESPACE <ns> FILES <a.glsl> ...)
#
# Turns every GLSL file into a `const char <stem>[]` in namespace <ns>, in a generated source and
# header added to <target>. Each text begins with a newline so that it can follow the version line
# directly. The header is included as "<target>_shaders.h".
set(QX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_shaders_run.cmake)

function(qx_embed_shaders target)
    cmake_parse_arguments(ARG "" "NAMESPACE" "FILES" ${ARGN})
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
    set(out_h ${out_dir}/${target}_shaders.h)
    set(out_cpp ${out_dir}/${target}_shaders.cpp)
    set(abs_files)
    foreach(f IN LISTS ARG_FILES)
        get_filename_component(abs ${f} ABSOLUTE)
        list(APPEND abs_files ${abs})
    endforeach()
    add_custom_command(
        OUTPUT ${out_h} ${out_cpp}
        COMMAND ${CMAKE_COMMAND} -DOUT_H=${out_h} -DOUT_CPP=${out_cpp}
                -DNAMESPACE=${ARG_NAMESPACE} "-DFILES=${abs_files}" -P ${QX_EMBED_SCRIPT}
        DEPENDS ${abs_files} ${QX_EMBED_SCRIPT}
        COMMENT "Embedding shaders for ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${out_cpp} ${out_h})
    target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
