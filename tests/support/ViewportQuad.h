#pragma once
// A quad over the whole viewport (under identity matrices) whose texture coordinates run over the
// whole of a rectangle texture of width x height texels, by immediate mode: drawn into a
// framebuffer of that size, every fragment samples at a texel's centre.
#include <OpenGL/gl.h>

namespace moxicam::test {

inline void drawViewportQuad(int width, int height) {
  const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  glBegin(GL_QUADS);
  for (const auto& corner : corners) {
    glTexCoord2f(GLfloat(corner[0] * width), GLfloat(corner[1] * height));
    glVertex2f(GLfloat(corner[0] * 2 - 1), GLfloat(corner[1] * 2 - 1));
  }
  glEnd();
}

}  // namespace moxicam::test
