#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Observation/Signal.hpp"

namespace kelmora {

// The undo and redo stacks of one window. An action registered while an undo runs goes onto the redo
// stack, one registered while a redo runs onto the undo stack, and one registered otherwise onto the undo
// stack, clearing the redo stack; so an action that registers its own inverse gives undo and redo.
// Actions registered within one group (beginGroup/endGroup, or the actions one undo step registers) are
// undone together. Each action belongs to a target, so a model that goes away removes its actions.
// Main thread only.
class UndoManager {
 public:
  using Target = const void*;
  using Action = std::function<void()>;

  UndoManager() = default;
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;

  void registerUndo(Target target, Action action);
  // Names the group being registered (the Edit menu shows "Undo <name>").
  void setActionName(std::string name);

  void beginGroup();
  void endGroup();

  bool canUndo() const { return !undoStack_.empty(); }
  bool canRedo() const { return !redoStack_.empty(); }
  std::string undoActionName() const;
  std::string redoActionName() const;
  bool isUndoing() const { return mode_ == Mode::undoing; }
  bool isRedoing() const { return mode_ == Mode::redoing; }

  // Runs the newest group of the stack; nothing when it is empty or a step is running.
  void undo();
  void redo();

  void removeAllActions();
  void removeAllActions(Target target);

  // Sent after a registration, an undo, a redo or a removal changed what canUndo, canRedo or the names say.
  const Signal<>& changes() const { return changes_; }

 private:
  enum class Mode { normal, undoing, redoing };
  struct Entry {
    Target target;
    Action action;
  };
  struct Group {
    std::vector<Entry> entries;
    std::string name;
  };

  void step(std::vector<Group>& from, Mode mode);
  std::vector<Group>& registrationStack();

  std::vector<Group> undoStack_;
  std::vector<Group> redoStack_;
  // The group being filled: explicit groups, or the inverse actions of the running step.
  std::vector<Group>* openStack_ = nullptr;
  int openDepth_ = 0;
  Mode mode_ = Mode::normal;
  Signal<> changes_;
};

}  // namespace kelmora
