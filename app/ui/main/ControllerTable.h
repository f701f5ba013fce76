#pragma once

// Tells the navigator how each screen controller is made, and the session
// guards how the home screen's controllers are removed.
namespace ControllerTable {

void define();

} // namespace ControllerTable
