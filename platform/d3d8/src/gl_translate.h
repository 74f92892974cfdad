#pragma once
// Direct3D values in OpenGL's terms: comparison, blend and stencil functions, colours, matrices.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "d3d8/d3d8.h"

namespace d3d8::gl {

GLenum Compare(DWORD cmp);
GLenum BlendFactor(DWORD blend, bool source);
GLenum BlendEquation(DWORD op);
GLenum StencilOp(DWORD op);
GLenum PrimitiveMode(D3DPRIMITIVETYPE type);

struct Color {
    float rgba[4];
};
Color FromD3DColor(D3DCOLOR c);
inline Color FromColorValue(const D3DCOLORVALUE& c) { return {{c.r, c.g, c.b, c.a}}; }

}  // namespace d3d8::gl
