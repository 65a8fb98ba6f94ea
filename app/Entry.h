// The process entry's frame: runs the start-up steps and the message loop, and shows an
// exception that escapes them in the error box.
#pragma once

#include <functional>

#include "toolkit/Application.h"

namespace kvarza {

// Runs steps (initialise, title, create the forms, run the loop). A kvarza::Exception
// that escapes them is shown by the application's error display; any other thrown object
// as a box with an empty text. Returns the exit code: 0 when the steps ended normally
// (the main window was closed), 1 when start-up failed and its box has been shown.
int RunEntry(TApplication& application, const std::function<void()>& steps);

}  // namespace kvarza
