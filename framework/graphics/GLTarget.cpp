/*
 * Builds and frees a framebuffer with two renderbuffers attached. Creation stores each GL name in
 * the target as soon as it is generated, so a failure can be undone by the ordinary destroy
 * function.
 */
#include "framework/graphics/GLTarget.h"

#include "framework/graphics/NanoVGGL.h"

namespace iplug {
namespace igraphics {

bool CreateGLTarget(GLTarget& target, int width, int height) {
  glGenFramebuffers(1, &target.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glGenRenderbuffers(1, &target.color);
  glBindRenderbuffer(GL_RENDERBUFFER, target.color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.color);
  glGenRenderbuffers(1, &target.stencil);
  glBindRenderbuffer(GL_RENDERBUFFER, target.stencil);
  // Depth and stencil share one packed buffer, hence the combined attachment point below.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            target.stencil);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    // Deleting the bound framebuffer also returns the binding to the default one.
    DestroyGLTarget(target);
    return false;
  }
  target.width = width;
  target.height = height;
  return true;
}

void DestroyGLTarget(GLTarget& target) {
  if (target.framebuffer) glDeleteFramebuffers(1, &target.framebuffer);
  if (target.color) glDeleteRenderbuffers(1, &target.color);
  if (target.stencil) glDeleteRenderbuffers(1, &target.stencil);
  // Zeroed names make a second call do nothing.
  target = GLTarget();
}

}  // namespace igraphics
}  // namespace iplug
