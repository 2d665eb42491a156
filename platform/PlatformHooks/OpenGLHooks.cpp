/*
 * The two CGL drawable entry points forward every argument, in order, to the function that
 * CFPlatform::hook returns for their address, their name and CGLCreateContext, and return its
 * CGLError.
 */
#include <CFPlatform/CFPlatformHooks.h>
#include <OpenGL/OpenGL.h>
#include <OpenGL/backend/CGLDrawable.h>

CGLError _CGLAttachDrawable(CGLContextObj ctx, GLint width, GLint height, CGLDrawablePresenter presenter,
                            void* info) {
  return CFPlatform::hook(&_CGLAttachDrawable, "_CGLAttachDrawable", &CGLCreateContext)(ctx, width, height,
                                                                                        presenter, info);
}

CGLError _CGLDetachDrawable(CGLContextObj ctx) {
  return CFPlatform::hook(&_CGLDetachDrawable, "_CGLDetachDrawable", &CGLCreateContext)(ctx);
}
