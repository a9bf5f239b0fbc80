#include "Mac/Shell/Views/SceneRegistry.hpp"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <array>

namespace kelmora {

struct SceneRegistry::State {
  std::array<Factory, 4> factories;
  std::array<QPointer<QWidget>, 4> windows;
};

namespace {
std::size_t slot(SceneID scene) {
  return static_cast<std::size_t>(scene);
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
    case SceneID::imageConvertPreview:
      return "image-convert-preview";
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
  QWidget* window = made.release();
  window->setObjectName(
      QString::fromUtf8(identifier(scene).data(), static_cast<int>(identifier(scene).size())));
  window->setAttribute(Qt::WA_DeleteOnClose, true);
  existing = window;
  bringWindowForward(window);
  return window;
}

void SceneRegistry::reset() {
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
