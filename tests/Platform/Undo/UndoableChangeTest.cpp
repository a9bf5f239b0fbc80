// Guards against undo steps that lose their redo, forget their name after a round trip, leave a fork of
// the history redoable, or run actions of a target that asked for its actions to go.
#include "Platform/Undo/UndoableChange.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Undo/UndoManager.hpp"

namespace kelmora {
namespace {

struct Value {
  int state = 0;
};

void change(UndoManager& undo, const std::shared_ptr<Value>& value, int next, const std::string& name) {
  const int before = value->state;
  value->state = next;
  UndoableChange::registerChange<Value, int>(
      &undo, value, name, before, [](Value& v) { return v.state; },
      [](Value& v, const int& s) { v.state = s; });
}

TEST(UndoableChangeTest, UndoAndRedoSwapStatesAndKeepTheNameThroughAnyNumberOfSteps) {
  UndoManager undo;
  auto value = std::make_shared<Value>();
  change(undo, value, 1, "Pick");
  change(undo, value, 2, "Rating");
  EXPECT_EQ(undo.undoActionName(), "Rating");
  for (int round = 0; round < 3; ++round) {
    undo.undo();
    EXPECT_EQ(value->state, 1);
    EXPECT_EQ(undo.redoActionName(), "Rating");
    undo.undo();
    EXPECT_EQ(value->state, 0);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    undo.redo();
    EXPECT_EQ(value->state, 2);
    EXPECT_EQ(undo.undoActionName(), "Rating");
    EXPECT_FALSE(undo.canRedo());
  }
}

TEST(UndoableChangeTest, ANewChangeAfterAnUndoDropsTheRedoAndGroupsUndoTogether) {
  UndoManager undo;
  auto value = std::make_shared<Value>();
  auto other = std::make_shared<Value>();
  change(undo, value, 1, "A");
  undo.undo();
  change(undo, value, 5, "B");
  EXPECT_FALSE(undo.canRedo());

  undo.beginGroup();
  change(undo, value, 6, "C");
  change(undo, other, 7, "C");
  undo.endGroup();
  undo.undo();
  EXPECT_EQ(value->state, 5);
  EXPECT_EQ(other->state, 0);
  undo.redo();
  EXPECT_EQ(value->state, 6);
  EXPECT_EQ(other->state, 7);
}

TEST(UndoableChangeTest, NoManagerRegistersNothingAndAGoneTargetsStepsAreInert) {
  auto value = std::make_shared<Value>();
  UndoableChange::registerChange<Value, int>(
      nullptr, value, "X", 0, [](Value& v) { return v.state; }, [](Value& v, const int& s) { v.state = s; });

  UndoManager undo;
  auto other = std::make_shared<Value>();
  change(undo, value, 1, "A");
  change(undo, other, 2, "B");
  undo.removeAllActions(other.get());
  EXPECT_EQ(undo.undoActionName(), "A");
  value.reset();
  undo.undo();  // the value is gone: nothing to write, nothing to crash on
  EXPECT_FALSE(undo.canRedo());
}

}  // namespace
}  // namespace kelmora
