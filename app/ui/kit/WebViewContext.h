#pragma once

// A web view draws through an OpenGL context shared with Qt's. The host makes
// it at start when the windows draw through OpenGL; when they draw in
// software nobody needs one until the first web view opens.
namespace WebViewContext {

// Makes and hands Qt the shared context when there is none yet. Call before
// the first web view is made.
void ensure();

} // namespace WebViewContext
