/*
 * Keeps undo and redo history as two stacks of action groups. Running a step takes the newest
 * group off one stack and executes it, while the mode sends whatever its actions register to the
 * other stack, as one group. Listeners hear of changes through a single signal.
 */
#include "Platform/Undo/UndoManager.hpp"

#include <algorithm>
#include <utility>

namespace kelmora {

std::vector<UndoManager::Group>& UndoManager::registrationStack() {
  return mode_ == Mode::undoing ? redoStack_ : undoStack_;
}

void UndoManager::registerUndo(Target target, Action action) {
  auto& stack = registrationStack();
  // In a group, the first registration pushes a new entry on the stack and records that stack;
  // later ones match it and join. Three registrations between beginGroup and endGroup thus make
  // one group, and a group without registrations leaves no trace.
  const bool joinsOpenGroup = openDepth_ > 0 && openStack_ == &stack && !stack.empty();
  if (!joinsOpenGroup) {
    if (mode_ == Mode::normal) {
      redoStack_.clear();  // a new change forks the history: what was undone cannot come back
    }
    stack.push_back(Group{});
    if (openDepth_ > 0) {
      openStack_ = &stack;
    }
  }
  stack.back().entries.push_back(Entry{target, std::move(action)});
  changes_.send();
}

void UndoManager::setActionName(std::string name) {
  auto& stack = registrationStack();
  if (!stack.empty()) {
    stack.back().name = std::move(name);
    changes_.send();
  }
}

void UndoManager::beginGroup() {
  // Nested groups only raise the depth, so the outermost pair decides what is undone together.
  if (openDepth_++ == 0) {
    openStack_ = nullptr;  // the first registration opens the group
  }
}

void UndoManager::endGroup() {
  if (openDepth_ > 0 && --openDepth_ == 0) {
    openStack_ = nullptr;
  }
}

std::string UndoManager::undoActionName() const {
  return undoStack_.empty() ? std::string() : undoStack_.back().name;
}

std::string UndoManager::redoActionName() const {
  return redoStack_.empty() ? std::string() : redoStack_.back().name;
}

void UndoManager::step(std::vector<Group>& from, Mode mode) {
  if (from.empty() || mode_ != Mode::normal) {
    return;
  }
  // Taken off the stack before it runs, so the actions can change the stacks without touching the
  // list being iterated.
  Group group = std::move(from.back());
  from.pop_back();
  mode_ = mode;
  beginGroup();
  // The newest action first, as it was the last change made.
  for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it) {
    it->action();
  }
  endGroup();
  // Back to normal before the signal below, so a listener sees the step as finished.
  mode_ = Mode::normal;
  // The inverse step keeps the name, so "Undo Pick" becomes "Redo Pick" and back.
  auto& inverse = mode == Mode::undoing ? redoStack_ : undoStack_;
  if (!inverse.empty() && inverse.back().name.empty()) {
    inverse.back().name = group.name;
  }
  changes_.send();
}

void UndoManager::undo() {
  step(undoStack_, Mode::undoing);
}

void UndoManager::redo() {
  step(redoStack_, Mode::redoing);
}

void UndoManager::removeAllActions() {
  undoStack_.clear();
  redoStack_.clear();
  changes_.send();
}

void UndoManager::removeAllActions(Target target) {
  for (auto* stack : {&undoStack_, &redoStack_}) {
    for (auto& group : *stack) {
      std::erase_if(group.entries, [&](const Entry& entry) { return entry.target == target; });
    }
    std::erase_if(*stack, [](const Group& group) { return group.entries.empty(); });
  }
  changes_.send();
}

}  // namespace kelmora
