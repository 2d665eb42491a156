/*
 * Base of the image filters. It owns the render target, an FBO texture with a shader that serves
 * as the output image, and keeps it in a locked property; a second slot holds the full-size target
 * while the filter renders at another size. initializeOpenGLContext_shaderName builds the target,
 * after which textureUpdate renders the locked input into it. During rendering the filter, as the
 * target's delegate, sets the input as source and clears before drawing the source through the
 * program. It is also the program's delegate, so enabling a program comes back to
 * shaderProgram_enabled in the subclass. The blending helpers save and set blend factors around
 * the draws.
 */
#include "NSOGLImageFilterBase.h"

#include <objc/ClassMethods.h>

#include <algorithm>
#include <cmath>

#include "NSOGLImageFilterShaderSourceCode.h"
#include "namespace_OpenGL_CGLContextState.h"

OBJC_CLASS_DEFINE(NSOGLImageFilterBase)

namespace NSOGLImageFilterBlending {

void blendSourceOver() {
  // For example, straight red (1, 0, 0, 0.5) over a transparent target gives colour (0.5, 0, 0)
  // with alpha 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

SavedBlendFactors::SavedBlendFactors() {
  // The four factors are read at construction; the destructor writes them back with
  // glBlendFuncSeparate.
  glGetIntegerv(GL_BLEND_SRC_RGB, &mSourceRGB);
  glGetIntegerv(GL_BLEND_DST_RGB, &mDestinationRGB);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &mSourceAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &mDestinationAlpha);
}

SavedBlendFactors::~SavedBlendFactors() {
  glBlendFuncSeparate(static_cast<GLenum>(mSourceRGB), static_cast<GLenum>(mDestinationRGB),
                      static_cast<GLenum>(mSourceAlpha), static_cast<GLenum>(mDestinationAlpha));
}

}  // namespace NSOGLImageFilterBlending

Class NSOGLImageFilterBase::Meta::shaderLoaderClass(Class) const {
  // A class registered at run time under that name takes precedence; otherwise programs are built
  // from NSOGLShaderSourceCode.
  if (Class loader = objc_getClass("NSOGLImageFilterShaderSourceCode")) return loader;
  return NSOGLShaderSourceCode::class_();
}

Class NSOGLImageFilterBase::shaderLoaderClass(Class cls) {
  // Dispatched through the given class's metaclass, so a subclass that overrides
  // Meta::shaderLoaderClass chooses the loader.
  return objc::classMethods<NSOGLImageFilterBase>(cls).shaderLoaderClass(cls);
}

CGColorSpaceRef NSOGLImageFilterBase::textureColorSpace() {
  // A function-local static, made once on first call and never released.
  static CGColorSpaceRef const sSpace = CGColorSpaceCreateDeviceRGB();
  return sSpace;
}

RefPtr<protocol_NSOGLDynamicTexture> NSOGLImageFilterBase::outputImage() {
  return RefPtr<protocol_NSOGLDynamicTexture>(renderWithShader().get());
}

void NSOGLImageFilterBase::setRenderWithShader(NSOGLRenderTextureFBOWithShader* target) {
  mRenderWithShader.set(RefPtr<NSOGLRenderTextureFBOWithShader>(target));
}

NSOpenGLContext* NSOGLImageFilterBase::renderingContext() const {
  RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
  return target ? target->openGLContextNilUseCurrentContext() : nullptr;
}

NSString* NSOGLImageFilterBase::shaderName() const {
  RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
  RefPtr<NSOGLSLShaderProgram> program = target ? target->shaderProgram() : nullptr;
  return program ? program->shaderProgramName() : nullptr;
}

void NSOGLImageFilterBase::setShaderName(NSString* name) {
  NSString* current = shaderName();
  // An equal name, or two nulls, changes nothing, and no program is rebuilt.
  if (current == name || (current && name && current->isEqualToString(name))) return;
  RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
  if (!target) return;
  // A name the cache cannot build gives a null program, and the target is then left with no
  // program.
  NSOGLSLShaderProgram* program = NSOGLSLShaderProgram::shaderProgramWithResourceName(name);
  if (program) program->setDelegate(this);
  target->setShaderProgram(program);
}

bool NSOGLImageFilterBase::initializeOpenGLContext_shaderName(NSOpenGLContext* context, NSString* name) {
  if (!context || !name) return false;
  OpenGL::CGLContextState guard(context->CGLContextObj());
  const CGSize size = textureSize();
  // The sizes are truncated to whole pixels: 1280 x 720.
  NSOGLRenderTextureFBOWithShader* target =
      NSOGLRenderTextureFBOWithShader::textureWithShaderSourceClass_shaderName_textureWidth_textureHeight(
          shaderLoaderClass(classObject()), name, static_cast<uint64_t>(size.width),
          static_cast<uint64_t>(size.height));
  // Stored even when null, so a failed build leaves initializedGL() false.
  setRenderWithShader(target);
  if (target) {
    target->setOpenGLContextNilUseCurrentContext(context);
    target->setDelegate(this);
    if (RefPtr<NSOGLSLShaderProgram> program = target->shaderProgram()) program->setDelegate(this);
    RefPtr<protocol_NSOGLDynamicTexture> input = inputImage();
    // The input is set once here; renderBeginScene_drawableRect sets it again before each render.
    target->setSourceTexture(input.get());
  }
  return target != nullptr;
}

bool NSOGLImageFilterBase::textureUpdate() {
  RefPtr<protocol_NSOGLDynamicTexture> input = inputImage();
  RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
  if (!input || !target) return false;
  // The input stays locked for the whole render. On an exception it is unlocked and the exception
  // rethrown, and the updated flag is left as it was.
  input->lock();
  try {
    target->renderScene(true);
  } catch (...) {
    input->unlock();
    throw;
  }
  input->unlock();
  setOutputImageUpdated(true);
  return true;
}

CGSize NSOGLImageFilterBase::renderSize() const {
  RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
  return target ? target->textureSize() : textureSize();
}

bool NSOGLImageFilterBase::setRenderSize(CGSize size) {
  RefPtr<NSOGLRenderTextureFBOWithShader> current = renderWithShader();
  if (!current) return false;
  // Rounded, then raised to at least 1: 639.5 becomes 640, and 0.3 becomes 0 and then 1.
  const auto width = static_cast<uint64_t>(std::max(std::lround(size.width), 1L));
  const auto height = static_cast<uint64_t>(std::max(std::lround(size.height), 1L));
  // An unchanged size answers false and leaves everything as it was.
  if (current->textureWidth() == width && current->textureHeight() == height) return false;
  RefPtr<NSOGLRenderTextureFBOWithShader> next = renderTargetOfSize(current.get(), width, height);
  if (!next) return false;
  // The drawing set up on the current target goes on on the next.
  next->setShaderProgram(current->shaderProgram().get());
  next->setSourceTexture(current->sourceTexture().get());
  *next->textureMatrix() = *current->textureMatrix();
  next->setClearContextBeforeRendering(current->clearContextBeforeRendering());
  next->setEraseColor(current->eraseColor().get());
  const CGSize full = textureSize();
  // Only a full-size target is kept for coming back; a reduced one is dropped once replaced.
  if (current->textureSize().width == full.width && current->textureSize().height == full.height)
    mFullSizeRenderWithShader.set(current);
  setRenderWithShader(next.get());
  return true;
}

RefPtr<NSOGLRenderTextureFBOWithShader> NSOGLImageFilterBase::renderTargetOfSize(
    NSOGLRenderTextureFBOWithShader* current, uint64_t width, uint64_t height) {
  const CGSize full = textureSize();
  // Coming back to full size reuses the kept target once and empties the slot; any other size gets
  // a new surface.
  if (width == static_cast<uint64_t>(full.width) && height == static_cast<uint64_t>(full.height)) {
    if (RefPtr<NSOGLRenderTextureFBOWithShader> kept = mFullSizeRenderWithShader.get()) {
      mFullSizeRenderWithShader.set(nullptr);
      return kept;
    }
  }
  NSOpenGLContext* context = current->openGLContextNilUseCurrentContext();
  // The new surface and target are made on the current target's render context.
  OpenGL::CGLContextState guard(current->renderContext());
  IOSurfaceRef surface = NSOGLRenderTextureFBOWithShader::surfaceWithWidth_height(width, height);
  if (!surface) return nullptr;
  RefPtr<NSOGLRenderTextureFBOWithShader> target = adopt(static_cast<NSOGLRenderTextureFBOWithShader*>(
      NSOGLRenderTextureFBOWithShader::alloc()->initWithIOSurface(surface)));
  CFRelease(surface);
  if (!target) return nullptr;
  // The new surface starts with all pixel values 0.
  target->setSurfacePixelsInitialValue(0);
  target->setOpenGLContextNilUseCurrentContext(context);
  target->setDelegate(this);
  return target;
}

bool NSOGLImageFilterBase::isOwnRenderTarget(protocol_NSOGLRenderScene* renderer) const {
  RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
  // Matches only when the sender is this filter's current target, viewed as a render scene.
  return target && renderer == static_cast<protocol_NSOGLRenderScene*>(target.get());
}

bool NSOGLImageFilterBase::renderBeginScene_drawableRect(protocol_NSOGLRenderScene* renderer, CGRect) {
  if (!isOwnRenderTarget(renderer)) return true;
  RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
  RefPtr<protocol_NSOGLDynamicTexture> input = inputImage();
  target->setSourceTexture(input.get());
  // Clearing is turned on each time, so the previous output does not show through the blended
  // draw.
  target->setClearContextBeforeRendering(true);
  target->setEraseColor(nullptr);
  return true;
}

bool NSOGLImageFilterBase::renderScene_drawableRect(protocol_NSOGLRenderScene* renderer, CGRect rect) {
  // Answers true even when nothing is drawn: the renderer belongs to another filter or there is no
  // input.
  if (!isOwnRenderTarget(renderer) || !inputImage()) return true;
  RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
  RefPtr<protocol_NSOGLDynamicTexture> source = target->sourceTexture();
  RefPtr<NSOGLSLShaderProgram> program = target->shaderProgram();
  NSOGLImageFilterBlending::SavedBlendFactors saved;
  NSOGLImageFilterBlending::blendSourceOver();
  // Blending is on only for this draw; the saved factors come back when the scope ends.
  glEnable(GL_BLEND);
  target->drawableDrawQuad_texture_textureMatrix_shaderProgram(rect, source.get(), target->textureMatrix(),
                                                               program.get());
  glDisable(GL_BLEND);
  return true;
}

void NSOGLImageFilterBase::dealloc() {
  // Both targets are released before NSObject tears down.
  setRenderWithShader(nullptr);
  mFullSizeRenderWithShader.set(nullptr);
  NSObject::dealloc();
}
