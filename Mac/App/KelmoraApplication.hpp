#pragma once

#include <memory>

class QMainWindow;

namespace kelmora {

// Creates the main window of the application. The caller owns it.
std::unique_ptr<QMainWindow> makeMainWindow();

// Builds the Qt application and its main window and runs the event loop on the calling thread.
// Returns the process exit code.
int runApplication(int argc, char** argv);

}  // namespace kelmora
