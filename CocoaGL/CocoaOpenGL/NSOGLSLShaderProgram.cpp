/*
 * A GLSL program wrapper: a name, a program object, a recursive lock, an enabled flag and a
 * delegate. Programs come from a process-wide cache that is never freed, or are built directly
 * from a source class or program object. enable takes the lock, installs the program and tells the
 * delegate, which sets its uniforms then; disable uninstalls the program, tells the delegate and
 * releases the lock, so the two must be paired on one thread. Each uniform setter writes only
 * while the program is enabled and the name resolves to a location, and it drains GL errors
 * afterward.
 */
#include "NSOGLSLShaderProgram.h"

#include <AppKit/NSColor.h>
#include <CoreGraphics/CGColor.h>
#include <Foundation/NSLock.h>

#include "NSOGLSLShaderProgramCache.h"
#include "OpenGLErrors.h"

OBJC_CLASS_DEFINE(NSOGLSLShaderProgram)

NSOGLSLShaderProgramCache* NSOGLSLShaderProgram::sharedProgramCache() {
  // Built once on first use and made immortal, so programs taken from it outlive any caller.
  static NSOGLSLShaderProgramCache* const sCache = [] {
    NSOGLSLShaderProgramCache* cache =
        NSOGLSLShaderProgramCache::alloc()->initWithSourceCodeClass(NSOGLShaderSourceCode::class_());
    cache->makeImmortal();
    return cache;
  }();
  return sCache;
}

NSOGLSLShaderProgram* NSOGLSLShaderProgram::shaderProgramWithResourceName(NSString* name) {
  return sharedProgramCache()->shaderProgramWithName(name);
}

NSOGLSLShaderProgram* NSOGLSLShaderProgram::shaderProgramWithResourceName_shaderSourceClass(
    NSString* name, Class sourceClass) {
  // Built directly, outside the shared cache, and autoreleased.
  auto* program = NSOGLSLShaderProgram::alloc()->initWithResourceName_shaderSourceClass(name, sourceClass);
  return static_cast<NSOGLSLShaderProgram*>(program->autorelease());
}

NSOGLSLShaderProgram* NSOGLSLShaderProgram::shaderProgramWithResourceName_shaderProgramObject(
    NSString* name, NSOGLSLShaderProgramObject* object) {
  auto* program = NSOGLSLShaderProgram::alloc()->initWithResourceName_shaderProgramObject(name, object);
  return static_cast<NSOGLSLShaderProgram*>(program->autorelease());
}

NSOGLSLShaderProgram* NSOGLSLShaderProgram::initWithResourceName_shaderSourceClass(NSString* name,
                                                                                   Class sourceClass) {
  return initWithResourceName_shaderProgramObject(
      name,
      NSOGLSLShaderProgramObject::shaderProgramObjectWithResourceName_shaderSourceClass(name, sourceClass));
}

NSOGLSLShaderProgram* NSOGLSLShaderProgram::initWithResourceName(NSString* name) {
  // Uses the same source class as the shared cache.
  return initWithResourceName_shaderSourceClass(name, sharedProgramCache()->sourceCodeClass());
}

NSOGLSLShaderProgram* NSOGLSLShaderProgram::initWithResourceName_shaderProgramObject(
    NSString* name, NSOGLSLShaderProgramObject* object) {
  // Recursive, so the thread that enabled the program can lock it again.
  mShaderLock = adopt(static_cast<NSLock*>(NSRecursiveLock::alloc()->init()));
  mShaderProgramName = RefPtr<NSString>(name);
  mShaderProgramObject = RefPtr<NSOGLSLShaderProgramObject>(object);
  mShaderEnabled = false;
  return this;
}

void NSOGLSLShaderProgram::dealloc() {
  mShaderEnabled = false;
  mDelegate = nullptr;
  mShaderProgramName = nullptr;
  mShaderProgramObject = nullptr;
  mShaderLock = nullptr;
  NSObject::dealloc();
}

bool NSOGLSLShaderProgram::shaderCanBeEnabled() {
  NSOGLSLShaderProgramObject* object = mShaderProgramObject.get();
  // The program needs a non-zero program id and a valid program object.
  return object && object->programID() != 0 && object->validProgramObject();
}

void NSOGLSLShaderProgram::tellDelegate(bool enabled) {
  RefPtr<NSObject> delegate = mDelegate.get();
  if (auto* listener = dynamic_cast<NSOGLSLShaderProgramDelegate*>(delegate.get()))
    listener->shaderProgram_enabled(this, enabled);
}

bool NSOGLSLShaderProgram::enable() {
  OpenGL::drainErrors();
  // The lock is taken even when enabling fails, so disable must still be called to release it.
  mShaderLock->lock();
  bool enabled = shaderCanBeEnabled();
  if (enabled) {
    glUseProgramObjectARB(mShaderProgramObject->programID());
    // A GL error from installing the program counts as failure: the flag stays false and the
    // delegate is not told.
    if (glGetError() != GL_NO_ERROR) {
      OpenGL::drainErrors();
      enabled = false;
    }
  }
  // The flag is set before the delegate is told, so the delegate's uniform setters pass
  // settableLocation.
  mShaderEnabled = enabled;
  if (enabled) {
    tellDelegate(true);
    OpenGL::drainErrors();
  }
  return enabled;
}

void NSOGLSLShaderProgram::disable() {
  // The program is uninstalled and the flag cleared before the delegate hears of it, so uniform
  // writes made from that call are skipped.
  glUseProgramObjectARB(0);
  OpenGL::drainErrors();
  mShaderEnabled = false;
  tellDelegate(false);
  OpenGL::drainErrors();
  // The unlock comes last, balancing the lock taken in enable.
  mShaderLock->unlock();
}

GLint NSOGLSLShaderProgram::uniformLocation(NSString* name) {
  return mShaderProgramObject ? mShaderProgramObject->uniformLocation(name) : -1;
}

GLint NSOGLSLShaderProgram::settableLocation(NSString* name) {
  // -1 while disabled, so every setter skips its write outside enable and disable.
  return mShaderEnabled ? uniformLocation(name) : -1;
}

namespace {

template <class Set>
void setUniform(GLint location, Set set) {
  // -1 stands for no location, whether the program is disabled or has no uniform of that name.
  if (location == -1) return;
  set(location);
  OpenGL::drainErrors();
}

}  // namespace

void NSOGLSLShaderProgram::setUniform_floatValue(NSString* name, float value) {
  setUniform(settableLocation(name), [&](GLint at) { glUniform1f(at, value); });
}

void NSOGLSLShaderProgram::setUniform_unsignedValue(NSString* name, uint32_t value) {
  setUniform(settableLocation(name), [&](GLint at) { glUniform1i(at, static_cast<GLint>(value)); });
}

void NSOGLSLShaderProgram::setTextureSampler_unitNumber(NSString* name, GLint unit) {
  setUniform(settableLocation(name), [&](GLint at) { glUniform1i(at, unit); });
}

void NSOGLSLShaderProgram::setUniform_vec2Value(NSString* name, const float* value) {
  // A null array is skipped, as in the other array setters.
  if (value) setUniform(settableLocation(name), [&](GLint at) { glUniform2f(at, value[0], value[1]); });
}

void NSOGLSLShaderProgram::setUniform_sizeValue(NSString* name, CGSize size) {
  setUniform(settableLocation(name), [&](GLint at) {
    glUniform2f(at, static_cast<float>(size.width), static_cast<float>(size.height));
  });
}

void NSOGLSLShaderProgram::setUniform_vec3Value(NSString* name, const float* value) {
  if (value)
    setUniform(settableLocation(name), [&](GLint at) { glUniform3f(at, value[0], value[1], value[2]); });
}

void NSOGLSLShaderProgram::setUniform_rgbColorValue(NSString* name, const float* value) {
  setUniform_vec3Value(name, value);
}

void NSOGLSLShaderProgram::setUniform_vec4Value(NSString* name, const float* value) {
  if (value)
    setUniform(settableLocation(name),
               [&](GLint at) { glUniform4f(at, value[0], value[1], value[2], value[3]); });
}

void NSOGLSLShaderProgram::setUniform_rgbaColorValue(NSString* name, const float* value) {
  setUniform_vec4Value(name, value);
}

void NSOGLSLShaderProgram::setUniform_matrix2Value(NSString* name, const float* value) {
  if (value)
    setUniform(settableLocation(name), [&](GLint at) { glUniformMatrix2fv(at, 1, GL_FALSE, value); });
}

void NSOGLSLShaderProgram::setUniform_matrix3Value(NSString* name, const float* value) {
  if (value)
    setUniform(settableLocation(name), [&](GLint at) { glUniformMatrix3fv(at, 1, GL_FALSE, value); });
}

void NSOGLSLShaderProgram::setUniform_matrix4Value(NSString* name, const float* value) {
  if (value)
    setUniform(settableLocation(name), [&](GLint at) { glUniformMatrix4fv(at, 1, GL_FALSE, value); });
}

void NSOGLSLShaderProgram::setUniform_colorValue_withAlpha(NSString* name, NSColor* color, bool withAlpha) {
  if (!color) return;
  // Opaque white stays when the colour cannot be converted to calibrated RGB.
  float rgba[4] = {1, 1, 1, 1};
  if (NSColor* calibrated = color->colorUsingColorSpaceName(NSCalibratedRGBColorSpace)) {
    rgba[0] = static_cast<float>(calibrated->redComponent());
    rgba[1] = static_cast<float>(calibrated->greenComponent());
    rgba[2] = static_cast<float>(calibrated->blueComponent());
    rgba[3] = static_cast<float>(calibrated->alphaComponent());
  }
  // Without alpha, only the first three components are sent, as a vec3.
  if (withAlpha)
    setUniform_vec4Value(name, rgba);
  else
    setUniform_vec3Value(name, rgba);
}

void NSOGLSLShaderProgram::setUniform_colorValueRGB(NSString* name, NSColor* color) {
  setUniform_colorValue_withAlpha(name, color, false);
}

void NSOGLSLShaderProgram::setUniform_colorValueRGBA(NSString* name, NSColor* color) {
  setUniform_colorValue_withAlpha(name, color, true);
}

void NSOGLSLShaderProgram::setUniform_colorValue(NSString* name, NSColor* color) {
  // The same as setUniform_colorValueRGBA: alpha included.
  setUniform_colorValue_withAlpha(name, color, true);
}

void NSOGLSLShaderProgram::setUniform_ciColorValue(NSString* name, CIColor* color) {
  if (!color) return;
  const float rgba[4] = {static_cast<float>(color->red()), static_cast<float>(color->green()),
                         static_cast<float>(color->blue()), static_cast<float>(color->alpha())};
  setUniform_rgbaColorValue(name, rgba);
}

void NSOGLSLShaderProgram::setUniform_cgColorValue(NSString* name, CGColorRef color) {
  if (!color) return;
  const size_t count = CGColorGetNumberOfComponents(color);
  const CGFloat* components = CGColorGetComponents(color);
  float rgba[4] = {0, 0, 0, 1};
  // Four or more components are taken as RGBA. Two are gray and alpha, so (0.5, 1) becomes (0.5,
  // 0.5, 0.5, 1). Any other count leaves opaque black.
  if (count >= 4) {
    for (int i = 0; i < 4; ++i) rgba[i] = static_cast<float>(components[i]);
  } else if (count == 2) {
    rgba[0] = rgba[1] = rgba[2] = static_cast<float>(components[0]);
    rgba[3] = static_cast<float>(components[1]);
  }
  setUniform_rgbaColorValue(name, rgba);
}
