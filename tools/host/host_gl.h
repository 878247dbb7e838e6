// The host side's GL declarations (private to the host and its tests; never to be mixed with the
// module's GL loader in one translation unit).
//
// On Linux the host links the GL dispatch library, which exports every core entry point, so the
// prototypes are declared directly. Windows' opengl32.dll exports only OpenGL 1.1: everything
// newer is reached through GLEW's pointers, loaded once the context is current (wgl_context.cpp).
#pragma once

#ifdef _WIN32
#include <GL/glew.h>
#else
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#endif
