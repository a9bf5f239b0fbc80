/*
 * Keeps one factory and one window slot per scene, both indexed by the scene's enum value. open()
 * reuses a live window or builds one through the factory, names it, places it and brings it
 * forward. Closing a window deletes it, which empties its slot without any notice to the registry.
 */
#include "Mac/Shell/Views/SceneRegistry.hpp"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>

namespace kelmora {

struct SceneRegistry::State {
  // Both arrays have one entry per SceneID value, so a fourth scene needs them enlarged.
  std::array<Factory, 3> factories;
  // QPointer turns null when Qt deletes the widget, which is how a closed window leaves its slot.
  std::array<QPointer<QWidget>, 3> windows;
};

namespace {
std::size_t slot(SceneID scene) {
  return static_cast<std::size_t>(scene);
}

// A new window the window manager would place anywhere (or, without one, in a corner) opens centred
// over the main window, else on the main screen, and never beyond the screen's usable area.
void placeOverMainWindow(QWidget* window, const QWidget* main) {
  const bool overMain = main != nullptr && main != window && main->isVisible();
  QScreen* screen = overMain ? main->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect anchor = overMain ? main->frameGeometry() : area;
  // Limiting the size to the area also keeps the clamps below valid, as std::clamp needs a lower
  // bound no greater than the upper. Only the position is applied; the window itself isn't
  // resized.
  QSize size = window->size().boundedTo(area.size());
  QRect placed(QPoint(0, 0), size);
  placed.moveCenter(anchor.center());
  // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919, a window 800
  // wide may start at 1120 at most and then ends exactly at 1919.
  placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() - size.width() + 1));
  placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() - size.height() + 1));
  window->move(placed.topLeft());
}
}  // namespace

SceneRegistry::SceneRegistry() : state_(std::make_unique<State>()) {}
SceneRegistry::~SceneRegistry() = default;

SceneRegistry& SceneRegistry::shared() {
  static SceneRegistry registry;
  return registry;
}

std::string_view SceneRegistry::identifier(SceneID scene) {
  switch (scene) {
    case SceneID::main:
      return "main";
    case SceneID::shootingPresentation:
      return "shooting-presentation";
    case SceneID::settings:
      return "settings";
  }
  return "main";
}

void SceneRegistry::registerScene(SceneID scene, Factory factory) {
  state_->factories[slot(scene)] = std::move(factory);
}

bool SceneRegistry::hasScene(SceneID scene) const {
  return static_cast<bool>(state_->factories[slot(scene)]);
}

QWidget* SceneRegistry::window(SceneID scene) const {
  return state_->windows[slot(scene)].data();
}

QWidget* SceneRegistry::open(SceneID scene) {
  QPointer<QWidget>& existing = state_->windows[slot(scene)];
  if (existing) {
    bringWindowForward(existing);
    return existing;
  }
  const Factory& factory = state_->factories[slot(scene)];
  if (!factory) {
    return nullptr;
  }
  std::unique_ptr<QWidget> made = factory();
  if (!made) {
    return nullptr;
  }
  // Ownership passes from the unique_ptr to Qt here: the delete-on-close attribute set below frees
  // the window.
  QWidget* window = made.release();
  window->setObjectName(
      QString::fromUtf8(identifier(scene).data(), static_cast<int>(identifier(scene).size())));
  window->setAttribute(Qt::WA_DeleteOnClose, true);
  existing = window;
  // WA_Moved means the factory has already positioned the window, and that position is kept. The
  // main window's placement is left alone as well.
  if (scene != SceneID::main && !window->testAttribute(Qt::WA_Moved)) {
    placeOverMainWindow(window, state_->windows[slot(SceneID::main)].data());
  }
  bringWindowForward(window);
  return window;
}

void SceneRegistry::reset() {
  // By reference, so the slots themselves are cleared.
  for (auto& window : state_->windows) {
    delete window.data();
    window = nullptr;
  }
  state_->factories = {};
}

void bringWindowForward(QWidget* window) {
  if (window == nullptr) {
    return;
  }
  if (window->isMinimized()) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace kelmora
