# qx::framework: the kit layer (host binding), qx::Base and the GL helpers.
add_library(qx_framework STATIC
    kit/ffgl_abi.h
    kit/ffgl_plugin.cpp kit/ffgl_plugin.h
    kit/ffgl_plugin_manager.cpp kit/ffgl_plugin_manager.h
    kit/log.cpp kit/log.h
    kit/plugin_info.cpp kit/plugin_info.h
    kit/plug_main.cpp
    base/base.cpp base/base.h
    gl/fullscreen_triangle.cpp gl/fullscreen_triangle.h
    gl/gl_api.h
    gl/gl_loader.cpp gl/gl_loader.h
    gl/gl_state.cpp gl/gl_state.h
    gl/program.cpp gl/program.h
    gl/render_target.cpp gl/render_target.h
    gl/shader_source.cpp gl/shader_source.h
    gl/texture.cpp gl/texture.h
)
add_library(qx::framework ALIAS qx_framework)
qx_embed_shaders(qx_framework NAMESPACE qx::shaders FILES
    ${PROJECT_SOURCE_DIR}/shaders/qx_prelude.glsl
    ${PROJECT_SOURCE_DIR}/shaders/qx_fullscreen_vertex.glsl
    ${PROJECT_SOURCE_DIR}/shaders/qx_copy.glsl
)
target_include_directories(qx_framework PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qx_framework
    PUBLIC GLEW::GLEW OpenGL::GL Threads::Threads qx::watcher
    PRIVATE qx::warnings)
if(GLEW_USE_STATIC_LIBS)
    # A static GLEW must not be declared as imported from a DLL.
    target_compile_definitions(qx_framework PUBLIC GLEW_STATIC)
endif()
