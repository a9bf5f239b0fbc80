#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Platform/Undo/UndoManager.hpp"

namespace kelmora {

// The one way an edit is made undoable: the state before the change and a pair that reads and writes the
// target's state. Undoing writes the stored state back and registers the state it replaced, which the
// undo manager keeps as the redo step; so each edit type needs only the pair and a name. The target is
// held weakly: once it is gone its steps do nothing. Main thread only.
struct UndoableChange {
  template <class T, class S>
  static void registerChange(UndoManager* manager, const std::shared_ptr<T>& target, const std::string& name,
                             S before, std::function<S(T&)> capture,
                             std::function<void(T&, const S&)> apply) {
    if (!manager || !target) {
      return;
    }
    std::weak_ptr<T> weak = target;
    manager->registerUndo(target.get(), [manager, weak, name, before = std::move(before), capture, apply] {
      auto strong = weak.lock();
      if (!strong) {
        return;
      }
      S current = capture(*strong);
      apply(*strong, before);
      registerChange<T, S>(manager, strong, name, std::move(current), capture, apply);
    });
    manager->setActionName(name);
  }
};

}  // namespace kelmora
