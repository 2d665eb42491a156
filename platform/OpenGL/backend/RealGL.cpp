/*
 * Looks up each GL entry point the framework wraps once, through EGL, and hands out the table. Any
 * name that cannot be found aborts the process with a message, so every member of the returned
 * table is callable.
 */
#include "RealGL.h"

#include <EGL/egl.h>

#include <cstdio>
#include <cstdlib>

namespace OpenGLBackend {
namespace {

// EGL hands out the dispatch entries themselves, whatever symbols the process interposes.
template <class Function>
void load(Function& function, const char* name) {
  // Resolved through EGL rather than the linker, so the lookup reaches the driver's dispatch and
  // not the framework's own exported wrappers.
  function = reinterpret_cast<Function>(eglGetProcAddress(name));
  if (!function) {
    std::fprintf(stderr, "OpenGL: the GL library has no %s\n", name);
    std::abort();
  }
}

RealGL loadAll() {
  RealGL gl;
  load(gl.bindTexture, "glBindTexture");
  load(gl.bindFramebuffer, "glBindFramebuffer");
  load(gl.bindFramebufferEXT, "glBindFramebufferEXT");
  load(gl.texImage2D, "glTexImage2D");
  load(gl.texSubImage2D, "glTexSubImage2D");
  load(gl.pixelStorei, "glPixelStorei");
  load(gl.deleteTextures, "glDeleteTextures");
  load(gl.readPixels, "glReadPixels");
  load(gl.getTexImage, "glGetTexImage");
  load(gl.clear, "glClear");
  load(gl.begin, "glBegin");
  load(gl.end, "glEnd");
  load(gl.drawArrays, "glDrawArrays");
  load(gl.drawElements, "glDrawElements");
  load(gl.shaderSource, "glShaderSource");
  return gl;
}

}  // namespace

const RealGL& realGL() {
  // A function-local static, loaded once on the first call even when several threads call at once.
  static const RealGL sRealGL = loadAll();
  return sRealGL;
}

}  // namespace OpenGLBackend
