#pragma once

// How the window is drawn. With a graphics processor the scene graph draws
// through OpenGL. Without one, Mesa emulates OpenGL on the processor
// (llvmpipe): every kind of material the screens use becomes about a
// megabyte of compiled code, and every frame is drawn whole. Qt Quick's own
// software renderer then does the same work with a fraction of the memory and
// redraws only what changed.
namespace RendererChoice {

// True when the display's OpenGL driver says it is not hardware accelerated.
// Answers false where it cannot ask (no X11 display, no such query).
bool openGLIsEmulated();

// Chooses the software renderer when OpenGL is emulated, unless the user
// picked a renderer through the environment. Call before the first window.
void apply();

} // namespace RendererChoice
