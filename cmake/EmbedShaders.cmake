# qx_embed_shaders(<target> NAMESPACE <ns> [PREFIX_HEADER <h> PREFIX <macro>] FILES <a.glsl> ...)
#
# Turns every GLSL file into a `const char <stem>[]` in namespace <ns>, in a generated source and
# header added to <target>. Each text begins with a newline so that it can follow the version line
# directly. With PREFIX, each text is the string literal that macro (defined in the header
# PREFIX_HEADER, which <target> must reach) followed by the file's text; the macro's text must
# begin with a newline too. The header is included as "<target>_shaders.h".
set(QX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_shaders_run.cmake)

function(qx_embed_shaders target)
    cmake_parse_arguments(ARG "" "NAMESPACE;PREFIX_HEADER;PREFIX" "FILES" ${ARGN})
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
                -DNAMESPACE=${ARG_NAMESPACE} "-DFILES=${abs_files}"
                "-DPREFIX_HEADER=${ARG_PREFIX_HEADER}" "-DPREFIX=${ARG_PREFIX}"
                -P ${QX_EMBED_SCRIPT}
        DEPENDS ${abs_files} ${QX_EMBED_SCRIPT}
        COMMENT "Embedding shaders for ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${out_cpp} ${out_h})
    target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
