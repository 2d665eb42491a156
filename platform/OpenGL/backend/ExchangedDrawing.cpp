/*
 * Makes colour written into a texture that SurfaceTextures reports as exchanged land with red and
 * blue swapped, and read back in the surface's order. Fragment shaders are rewritten once when
 * their source is given: shaderSource joins the strings, and fragmentSource renames main and
 * appends a wrapper that a uniform switches on. drawBegins sets that uniform for a program draw;
 * for a draw without a program it swaps the current colour and the swizzles of the sampled
 * textures, keeping what it changed in per-thread state that drawEnded undoes. The two must
 * therefore bracket each draw on the same thread. clear and readFormat keep no state.
 */
#include "ExchangedDrawing.h"

#include <OpenGL/gl.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <regex>
#include <vector>

#include "RealGL.h"
#include "SurfaceTextures.h"

namespace OpenGLBackend::ExchangedDrawing {
namespace {

// Appended by fragmentSource and looked up by exchangeInProgram, so the two always agree on the
// name.
constexpr const char* kUniform = "moxicamExchangeRedBlue";

struct TargetBinding {
  GLenum target, binding;
};

// The texture targets in the order fixed function prefers them on a unit.
constexpr TargetBinding kTargets[] = {{GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP},
                                      {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D},
                                      {GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_BINDING_RECTANGLE_ARB},
                                      {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D},
                                      {GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D}};

using Colour = std::array<GLfloat, 4>;

// What a draw without a program on this thread exchanged, to put back when it ends.
struct FixedFunctionDraw {
  // The unit and name are kept so that putting back can check that the same texture is still bound
  // before swapping again.
  struct SampledTexture {
    GLenum unit;
    TargetBinding target;
    GLint name;
  };
  bool exchanged = false;
  Colour colour{};
  Colour exchangedColour{};
  std::vector<SampledTexture> textures;
};

// Per thread because each thread has its own current context; drawEnded reads only what drawBegins
// on that thread stored.
thread_local FixedFunctionDraw tDraw;

// Swaps whatever the swizzles hold instead of setting them, so a second call undoes the first, and
// a texture already sampled exchanged (R=GL_BLUE, B=GL_RED) reads as identity for the draw.
void exchangeSwizzle(GLenum target) {
  GLint red = GL_RED, blue = GL_BLUE;
  glGetTexParameteriv(target, GL_TEXTURE_SWIZZLE_R, &red);
  glGetTexParameteriv(target, GL_TEXTURE_SWIZZLE_B, &blue);
  glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, blue);
  glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, red);
}

// Exchanges red and blue of what each enabled unit samples, each texture once.
void exchangeSampledTextures(FixedFunctionDraw& draw) {
  GLint active = GL_TEXTURE0, units = 1;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  for (GLint unit = 0; unit < units; ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    for (const TargetBinding& target : kTargets) {
      // Only the first enabled target in kTargets is sampled on a unit, hence the break after it.
      if (!glIsEnabled(target.target)) continue;
      GLint name = 0;
      glGetIntegerv(target.binding, &name);
      // A texture bound on two units would otherwise be swapped twice and end up unswapped.
      bool seen = false;
      for (const auto& texture : draw.textures)
        seen |= texture.target.target == target.target && texture.name == name;
      if (!seen) {
        exchangeSwizzle(target.target);
        draw.textures.push_back({GLenum(GL_TEXTURE0 + unit), target, name});
      }
      break;
    }
  }
  glActiveTexture(GLenum(active));
}

void putBackSampledTextures(FixedFunctionDraw& draw) {
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (const auto& texture : draw.textures) {
    glActiveTexture(texture.unit);
    GLint name = 0;
    glGetIntegerv(texture.target.binding, &name);
    // A unit that binds another name by now is left alone.
    if (name == texture.name) exchangeSwizzle(texture.target.target);
  }
  glActiveTexture(GLenum(active));
  draw.textures.clear();
}

void sayUnexchangedProgram() {
  static std::atomic<bool> sSaid{false};
  if (sSaid.exchange(true)) return;
  std::fprintf(stderr,
               "OpenGL: a program that writes its colour otherwise than through gl_FragColor draws into a "
               "surface that GL holds with red and blue exchanged; its red and blue reach the surface "
               "exchanged\n");
}

void exchangeInProgram(GLuint program, bool exchanged) {
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // Querying a uniform of an unlinked program would raise a GL error.
  if (linked != GL_TRUE) return;
  const GLint location = glGetUniformLocation(program, kUniform);
  if (location >= 0)
    glUniform1i(location, exchanged ? 1 : 0);
  else if (exchanged)
    sayUnexchangedProgram();
}

}  // namespace

std::string fragmentSource(const std::string& source) {
  // A source that never writes gl_FragColor, or writes gl_FragData, is returned unchanged.
  if (source.find("gl_FragColor") == std::string::npos || source.find("gl_FragData") != std::string::npos)
    return source;
  // Every "main(" is renamed, keeping its spacing: "void main (void)" becomes "void
  // moxicamUnexchangedMain (void)"; the wrapper main is then appended after the source.
  static const std::regex kMain(R"(\bmain(\s*\())");
  if (!std::regex_search(source, kMain)) return source;
  return std::regex_replace(source, kMain, "moxicamUnexchangedMain$1") + "\nuniform bool " + kUniform +
         ";\n"
         "void main() {\n"
         "  moxicamUnexchangedMain();\n"
         "  if (" +
         kUniform + ") gl_FragColor = gl_FragColor.bgra;\n}\n";
}

void shaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
  GLint type = GL_NONE;
  // With no strings, type stays GL_NONE and the call goes through unchanged, so GL reports its own
  // error.
  if (count > 0 && strings) glGetShaderiv(shader, GL_SHADER_TYPE, &type);
  if (type != GL_FRAGMENT_SHADER) {
    realGL().shaderSource(shader, count, strings, lengths);
    return;
  }
  std::string source;
  for (GLsizei i = 0; i < count; ++i) {
    if (!strings[i]) {
      realGL().shaderSource(shader, count, strings, lengths);
      return;
    }
    // A negative or absent length means the string ends at its NUL, as glShaderSource takes it.
    source.append(strings[i], lengths && lengths[i] >= 0 ? size_t(lengths[i]) : std::strlen(strings[i]));
  }
  const std::string given = fragmentSource(source);
  const GLchar* text = given.c_str();
  realGL().shaderSource(shader, 1, &text, nullptr);
}

void drawBegins() {
  FixedFunctionDraw& draw = tDraw;
  // Cleared first so that a return below leaves drawEnded nothing to undo.
  draw.exchanged = false;
  const bool exchanged = SurfaceTextures::framebufferExchanged(GL_DRAW_FRAMEBUFFER);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (program != 0) {
    exchangeInProgram(GLuint(program), exchanged);
    return;
  }
  if (!exchanged) return;
  draw.exchanged = true;
  glGetFloatv(GL_CURRENT_COLOR, draw.colour.data());
  const Colour& c = draw.colour;
  // For example, a current colour of (1, 0.5, 0, 1) becomes (0, 0.5, 1, 1).
  draw.exchangedColour = {c[2], c[1], c[0], c[3]};
  glColor4fv(draw.exchangedColour.data());
  exchangeSampledTextures(draw);
}

void drawEnded() {
  FixedFunctionDraw& draw = tDraw;
  if (!draw.exchanged) return;
  draw.exchanged = false;
  putBackSampledTextures(draw);
  // A colour given during the draw stays the caller's.
  Colour now{};
  glGetFloatv(GL_CURRENT_COLOR, now.data());
  // A colour set during the draw differs from exchangedColour and is kept.
  if (now == draw.exchangedColour) glColor4fv(draw.colour.data());
}

void clear(GLbitfield mask) {
  if (!(mask & GL_COLOR_BUFFER_BIT) || !SurfaceTextures::framebufferExchanged(GL_DRAW_FRAMEBUFFER)) {
    realGL().clear(mask);
    return;
  }
  GLfloat c[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
  // A clear colour of (1, 0, 0, 1) clears to (0, 0, 1, 1); the caller's value is restored right
  // after.
  glClearColor(c[2], c[1], c[0], c[3]);
  realGL().clear(mask);
  glClearColor(c[0], c[1], c[2], c[3]);
}

// For example, GL_RGBA on an exchanged target reads as GL_BGRA; formats without red or blue pass
// unchanged.
GLenum readFormat(GLenum format, bool exchanged) {
  if (!exchanged) return format;
  switch (format) {
    case GL_RGBA:
      return GL_BGRA;
    case GL_BGRA:
      return GL_RGBA;
    case GL_RGB:
      return GL_BGR;
    case GL_BGR:
      return GL_RGB;
    case GL_RED:
      return GL_BLUE;
    case GL_BLUE:
      return GL_RED;
    default:
      return format;
  }
}

}  // namespace OpenGLBackend::ExchangedDrawing
