#pragma once

#include <functional>

class QWidget;

// The one place that finds the main window and brings it forward, or reopens it when it was closed. Code
// outside the window (the application, the document opener, the pairing actions) reaches the main window
// only through here. Main thread only.
namespace kelmora::MainWindowDirector {

// The action that opens the main window scene; each set replaces the earlier one. Unset at launch.
void setOpenMain(std::function<void()> openMain);
bool hasOpenMain();

// The main window among the application's top-level windows: the first that is no dialog or tool window
// and whose object name is "main" or whose title is "Kelmora". Null when there is none.
QWidget* existingMainWindow();

// Brings the main window forward; without one, opens it through the registered action and looks again,
// once, on the next turn of the event loop.
void reveal();

}  // namespace kelmora::MainWindowDirector
