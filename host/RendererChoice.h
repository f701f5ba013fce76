#pragma once

// How the windows are drawn. With a graphics processor Qt Quick draws
// through OpenGL. Without one, Mesa emulates OpenGL on the processor
// (llvmpipe): loading it maps and relocates LLVM (about 11 MB of private
// memory), every kind of material becomes about a megabyte of compiled code,
// and every frame is drawn whole. Qt Quick's own software renderer draws the
// same screens with a fraction of the memory and processor time and redraws
// only what changed.
namespace RendererChoice {

// True when the X display offers no way to draw OpenGL on a graphics
// processor: neither DRI3 nor DRI2 (Mesa's hardware drivers) nor NV-GLX
// (NVIDIA's). Asks the X server only; loading the OpenGL driver to ask it
// would itself cost what drawing in software saves. False off X11.
bool openGLIsEmulated();

// Chooses the software renderer when OpenGL is emulated, unless the user
// chose a renderer through the environment. Call before the first window.
// True when the windows will draw in software (they then share no OpenGL
// context, and none needs to be made at start).
bool apply();

} // namespace RendererChoice
