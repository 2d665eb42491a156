/*
 * Copies one texture's texels into another by drawing with a shader. drawTexture takes a program
 * for the source target and channel order, built on first use and then cached, and a shared
 * sampler with nearest filtering. It attaches the destination to a framebuffer made for this call
 * and draws one triangle that covers the viewport. Each fragment fetches the source texel at its
 * own window position, so destination pixel (x, y) takes source texel (x, y). The state the pass
 * changes is saved first and put back afterwards.
 */
#include "TexturePass.h"

#include <OpenGL/gl.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "RealGL.h"

namespace OpenGLBackend {
namespace {

// One triangle over the whole viewport, made from the vertex number: no vertex array needed.
const char* const kVertexShader =
    "#version 140\n"
    "void main() {\n"
    "  gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1), 0.0, 1.0);\n"
    "}\n";

std::string fragmentShader(GLenum target, bool exchange) {
  const bool rectangle = target == GL_TEXTURE_RECTANGLE_ARB;
  // Rectangle textures use sampler2DRect, whose texelFetch takes no level argument; 2D textures
  // read level 0. The .bgra swizzle writes blue as red and red as blue.
  return std::string("#version 140\n") + (rectangle ? "uniform sampler2DRect source;\n" : "uniform sampler2D source;\n") +
         "out vec4 colour;\n"
         "void main() {\n"
         "  vec4 texel = texelFetch(source, ivec2(gl_FragCoord.xy)" +
         (rectangle ? ");\n" : ", 0);\n") + (exchange ? "  colour = texel.bgra;\n" : "  colour = texel;\n") + "}\n";
}

GLuint compile(GLenum kind, const char* text) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

// The program of a source target and a channel order; every context shares it.
GLuint program(GLenum target, bool exchange) {
  static std::mutex sMutex;
  static std::map<std::pair<GLenum, bool>, GLuint>* const sPrograms = new std::map<std::pair<GLenum, bool>, GLuint>;
  std::lock_guard<std::mutex> lock(sMutex);
  // A 0 entry marks a pair not yet built; the name written through this reference stays in the map
  // for later calls.
  GLuint& program = (*sPrograms)[{target, exchange}];
  if (program) return program;
  const std::string fragmentText = fragmentShader(target, exchange);
  const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentText.c_str());
  program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // Shaders attached to a program are only flagged for deletion here; they go when the program
  // goes.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) std::fprintf(stderr, "OpenGL: the texture copy program does not link\n");
  // glProgramUniform1i points the sampler at unit 0 without making the program current, which
  // matches the unit drawTexture binds.
  glProgramUniform1i(program, glGetUniformLocation(program, "source"), 0);
  return program;
}

// Texels read one for one, whatever the source's own filtering and mipmaps.
GLuint sampler() {
  // Bound to unit 0, this sampler overrides the source texture's own filter and wrap parameters.
  static std::once_flag sOnce;
  static GLuint sSampler = 0;
  std::call_once(sOnce, [] {
    glGenSamplers(1, &sSampler);
    glSamplerParameteri(sSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  });
  return sSampler;
}

GLenum bindingQuery(GLenum target) {
  // Any target other than a rectangle is queried as 2D.
  return target == GL_TEXTURE_RECTANGLE_ARB ? GL_TEXTURE_BINDING_RECTANGLE_ARB : GL_TEXTURE_BINDING_2D;
}

// The state the pass changes beyond what glPushAttrib keeps.
struct SavedState {
  GLint drawFramebuffer = 0, readFramebuffer = 0, program = 0, vertexArray = 0, activeTexture = 0;
  GLint texture = 0, sampler = 0;
  GLboolean rasterizerDiscard = GL_FALSE;
};

}  // namespace

void drawTexture(TextureImage source, TextureImage destination, GLsizei width, GLsizei height,
                 bool exchangeRedAndBlue) {
  const GLuint pass = program(source.target, exchangeRedAndBlue);
  SavedState saved;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved.drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &saved.readFramebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &saved.program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved.vertexArray);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &saved.activeTexture);
  // Unit 0 is made active before the texture and sampler bindings are read, so the saved values
  // are unit 0's, the ones the pass replaces.
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(bindingQuery(source.target), &saved.texture);
  glGetIntegerv(GL_SAMPLER_BINDING, &saved.sampler);
  saved.rasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD);
  glPushAttrib(GL_ALL_ATTRIB_BITS);

  // Framebuffers and vertex arrays belong to one context: these live for this pass only.
  GLuint framebuffer = 0, vertexArray = 0;
  glGenFramebuffers(1, &framebuffer);
  // Binding GL_FRAMEBUFFER replaces both the draw and the read binding, so both saved bindings are
  // put back.
  realGL().bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, destination.target, destination.name, 0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  // These are switched off after glPushAttrib, so glPopAttrib restores them.
  for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_ALPHA_TEST,
                            GL_COLOR_LOGIC_OP, GL_FRAMEBUFFER_SRGB, GL_MULTISAMPLE, GL_RASTERIZER_DISCARD,
                            GL_POLYGON_STIPPLE})
    glDisable(capability);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // Fragments cover destination pixels 0..width-1 by 0..height-1; a centre such as (2.5, 7.5)
  // truncates to texel (2, 7).
  glViewport(0, 0, width, height);
  realGL().bindTexture(source.target, source.name);
  glBindSampler(0, sampler());
  glUseProgram(pass);
  // The three vertex ids 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), a triangle that contains the
  // whole clip square.
  glDrawArrays(GL_TRIANGLES, 0, 3);

  glUseProgram(static_cast<GLuint>(saved.program));
  glBindVertexArray(static_cast<GLuint>(saved.vertexArray));
  // The pass's vertex array is deleted only after the saved one is bound.
  glDeleteVertexArrays(1, &vertexArray);
  glBindSampler(0, static_cast<GLuint>(saved.sampler));
  realGL().bindTexture(source.target, static_cast<GLuint>(saved.texture));
  realGL().bindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(saved.drawFramebuffer));
  realGL().bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(saved.readFramebuffer));
  // The pass's framebuffer is deleted only after the saved framebuffers are bound back.
  glDeleteFramebuffers(1, &framebuffer);
  glPopAttrib();
  if (saved.rasterizerDiscard) glEnable(GL_RASTERIZER_DISCARD);
  // Unit 0 was active when the attributes were pushed, so the caller's active unit is restored
  // last, after the unit 0 bindings.
  glActiveTexture(static_cast<GLenum>(saved.activeTexture));
}

}  // namespace OpenGLBackend
