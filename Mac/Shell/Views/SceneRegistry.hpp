#pragma once

#include <functional>
#include <memory>
#include <string_view>

class QWidget;

namespace kelmora {

// The application's window scenes, in declaration order. The conversion preview is no scene here: its
// one controller owns the window ("image-convert-preview") for the life of the process.
enum class SceneID { main, shootingPresentation, settings };

// The window registry: each scene has at most one top-level window, made on demand by the scene's factory
// and brought forward when it is opened again. A window carries its scene identifier as object name and is
// deleted when closed, so the next open builds it anew. Main thread only.
class SceneRegistry {
 public:
  using Factory = std::function<std::unique_ptr<QWidget>()>;

  static SceneRegistry& shared();

  // "main", "shooting-presentation", "settings".
  static std::string_view identifier(SceneID scene);

  // Replaces the scene's factory.
  void registerScene(SceneID scene, Factory factory);
  bool hasScene(SceneID scene) const;
  // The scene's open window, or null.
  QWidget* window(SceneID scene) const;
  // Brings the scene's window forward, building it first when none is open. Null without a factory.
  QWidget* open(SceneID scene);
  // Forgets every factory and closes every window (tests).
  void reset();

  SceneRegistry();
  ~SceneRegistry();
  SceneRegistry(const SceneRegistry&) = delete;
  SceneRegistry& operator=(const SceneRegistry&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Shows a window, restores it from the minimised state, raises it and asks for the focus.
void bringWindowForward(QWidget* window);

}  // namespace kelmora
