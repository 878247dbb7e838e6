// The one place the framework and the effect include OpenGL from: every entry point beyond
// OpenGL 1.1 is reached through GLEW's function pointers.
#pragma once

#include <GL/glew.h>
