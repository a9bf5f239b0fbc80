// Guards the catalog editor's keyboard: where focus lands after each key, that Ctrl+Z undoes catalog
// edits only while no text field has focus, that the move keys stop at the ends, and that deletes ask
// only about attributes and values photos carry.
#include "Mac/CatalogEditor/Views/ShootingAttributeCatalogEditor.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Platform/Dispatch/MainQueue.hpp"

namespace kelmora {
namespace {

using Focus = AttributeCatalogEditorModel::FocusTarget;

// IDs are random and the attributes are usually built inline, so tests read the IDs back from the
// model's catalog.
LiveShootingAttribute attribute(std::string name, std::int64_t order, std::vector<std::string> values = {}) {
  LiveShootingAttribute a;
  a.attributeID = UUID::random();
  a.displayName = std::move(name);
  a.sortOrder = order;
  for (std::size_t i = 0; i < values.size(); ++i) {
    LiveShootingAttributeValue v;
    v.valueID = UUID::random();
    v.displayName = values[i];
    v.sortOrder = std::int64_t(i);
    a.values.push_back(v);
  }
  return a;
}

// Runs the editor in a real, active window and drives it by key events. Members are destroyed in
// reverse order, so the model must stay declared before the window: the window deletes the editor,
// which was built on that model.
struct Harness {
  AttributeCatalogEditorModel model;
  QWidget window;
  // Owned by the window as its child widget; it must not be deleted here.
  ShootingAttributeCatalogEditor* editor;
  // Read when the editor asks, so a test can fill it after construction. A name that is absent
  // counts as 0 photos.
  std::map<std::string, std::int64_t> counts;  // by value or attribute name

  explicit Harness(std::vector<LiveShootingAttribute> catalog, bool withPhotos = false)
      : model(std::move(catalog), std::nullopt) {
    // Stays an empty function unless withPhotos is set, so most tests run the editor without any
    // photo count.
    ShootingAttributeCatalogEditor::PhotoCount count;
    if (withPhotos) {
      // Captures this, so a Harness must stay where it was built. Names are looked up in the
      // current catalog, and a given value ID must belong to the attribute, since the result of
      // value() is used unchecked.
      count = [this](const UUID& attributeID, const std::optional<UUID>& valueID) -> std::int64_t {
        for (const auto& a : model.catalog()) {
          if (a.attributeID != attributeID) continue;
          const std::string name = valueID ? a.value(*valueID)->displayName : a.displayName;
          return counts.contains(name) ? counts.at(name) : 0;
        }
        return 0;
      };
    }
    editor = new ShootingAttributeCatalogEditor(model, std::move(count), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(editor);
    window.resize(760, 560);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus changes and shortcuts need an active window. This is EXPECT because the fatal ASSERT
    // macros cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    settle();
  }
  // Work on the main queue can post Qt events and those can queue more work, so a single pass
  // could leave a follow-up undone. The fixed number of rounds keeps it from looping forever.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      MainQueue::runUntilIdle();
      QCoreApplication::processEvents();
    }
  }
  // The window's own focus widget, which is null when no child has had focus; key and type send
  // their events to it without a check.
  QWidget* focused() const { return window.focusWidget(); }
  QWidget* control(Focus target) const { return editor->control(target); }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(focused(), k, mods);
    settle();
  }
  void type(const QString& text) {
    QTest::keyClicks(focused(), text);
    settle();
  }
  // Moving focus also makes the previous field lose it, which is how tests trigger a commit on
  // leaving.
  void focus(Focus target) {
    control(target)->setFocus();
    settle();
  }
  // Needs a selected attribute; the pointer is used unchecked.
  std::vector<std::string> values() const {
    std::vector<std::string> out;
    for (const auto& v : inCatalogOrder(model.selectedAttribute()->values)) out.push_back(v.displayName);
    return out;
  }
  std::vector<std::string> attributes() const {
    std::vector<std::string> out;
    for (const auto& a : model.catalog()) out.push_back(a.displayName);
    return out;
  }
};

LiveShootingAttribute legacyGroup() {
  auto g = attribute("Group", 9, {"A"});
  g.role = LiveShootingAttributeRole::legacyGroup;
  return g;
}

// The request is gone once the view has moved the focus, so an old request cannot pull focus back
// later. With no editable attribute the editor opens the new-attribute field by itself, and Escape
// then hides the list, as there is nothing to show in it.
TEST(ShootingAttributeCatalogEditor, FirstAppearancePutsFocusWhereTypingStarts) {
  Harness filled({attribute("Look", 0, {"Red"}), legacyGroup()});
  EXPECT_EQ(filled.focused(), filled.control(Focus::newValue));
  EXPECT_FALSE(filled.model.focusRequest());

  for (auto catalog :
       {std::vector<LiveShootingAttribute>{}, std::vector<LiveShootingAttribute>{legacyGroup()}}) {
    Harness empty(catalog);
    EXPECT_EQ(empty.focused(), empty.control(Focus::newAttribute));
    EXPECT_TRUE(empty.control(Focus::attributeList)->isVisible());  // the list, not the empty text
    empty.key(Qt::Key_Escape);
    EXPECT_FALSE(empty.model.isAddingAttribute());
    EXPECT_FALSE(empty.control(Focus::attributeList)->isVisible());
    EXPECT_FALSE(empty.model.focusRequest());
  }
}

// Walks through entry without the mouse: Return adds a value and stays, Return on an empty field
// opens a new attribute, and adding that leads to its first value.
TEST(ShootingAttributeCatalogEditor, TypingThroughAttributesAndValues) {
  Harness h({attribute("Look", 0, {"Red"})});
  h.type("Pink");
  h.key(Qt::Key_Return);
  EXPECT_EQ(h.values(), (std::vector<std::string>{"Red", "Pink"}));
  EXPECT_EQ(qobject_cast<QLineEdit*>(h.control(Focus::newValue))->text(), "");
  EXPECT_EQ(h.focused(), h.control(Focus::newValue));

  h.key(Qt::Key_Return);  // an empty field moves on to a new attribute
  EXPECT_EQ(h.focused(), h.control(Focus::newAttribute));
  h.type("Light");
  h.key(Qt::Key_Return);
  EXPECT_EQ(h.model.selectedAttribute()->displayName, "Light");
  EXPECT_EQ(h.focused(), h.control(Focus::newValue));

  h.key(Qt::Key_N, Qt::ControlModifier);  // from a text field too
  EXPECT_EQ(h.focused(), h.control(Focus::newAttribute));
  h.type("Mood");
  h.focus(Focus::attributeList);  // leaving the field adds the attribute as Return would
  EXPECT_EQ(h.attributes(), (std::vector<std::string>{"Look", "Light", "Mood"}));
  h.key(Qt::Key_N, Qt::ControlModifier);
  h.focus(Focus::attributeList);  // a blank field closes
  EXPECT_FALSE(h.model.isAddingAttribute());
}

TEST(ShootingAttributeCatalogEditor, KeysOfTheLists) {
  Harness h({attribute("Look", 0, {"Red", "Green", "Blue"}), attribute("Light", 1)});
  // The steps run on one model, so each expects the state left by all those before it and their
  // order matters.
  struct Step {
    Focus where;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::vector<std::string> attributes;
    // The values of Look, whichever attribute is selected at the time.
    std::vector<std::string> values;
    Focus focusAfter;
  };
  const Qt::KeyboardModifiers move = Qt::ControlModifier | Qt::AltModifier;
  const std::vector<std::string> looks{"Red", "Green", "Blue"};
  // After Escape has selected Blue, Down cannot move it, and Up gives Red, Blue, Green. Plain Up
  // then selects Red, so Return opens Red's rename, Delete in that field edits text alone, and
  // Delete in the list removes Red. The final undo restores it in front.
  const Step steps[] = {
      {Focus::attributeList, Qt::Key_Up, move, {"Look", "Light"}, looks, Focus::attributeList},  // first:
                                                                                                 // stays
      {Focus::attributeList, Qt::Key_Down, move, {"Light", "Look"}, looks, Focus::attributeList},
      {Focus::attributeList, Qt::Key_Down, move, {"Light", "Look"}, looks, Focus::attributeList},  // last
      {Focus::attributeList, Qt::Key_Z, Qt::ControlModifier, {"Look", "Light"}, looks, Focus::attributeList},
      {Focus::attributeList,
       Qt::Key_Z,
       Qt::ControlModifier | Qt::ShiftModifier,
       {"Light", "Look"},
       looks,
       Focus::attributeList},
      {Focus::attributeList, Qt::Key_Return, {}, {"Light", "Look"}, looks, Focus::attributeName},
      {Focus::attributeName, Qt::Key_Z, Qt::ControlModifier, {"Light", "Look"}, looks, Focus::attributeName},
      {Focus::valueList, Qt::Key_Down, move, {"Light", "Look"}, looks, Focus::valueList},  // nothing selected
      {Focus::newValue, Qt::Key_Escape, {}, {"Light", "Look"}, looks, Focus::valueList},   // selects Blue
      {Focus::valueList, Qt::Key_Down, move, {"Light", "Look"}, looks, Focus::valueList},
      {Focus::valueList, Qt::Key_Up, move, {"Light", "Look"}, {"Red", "Blue", "Green"}, Focus::valueList},
      {Focus::valueList, Qt::Key_Up, {}, {"Light", "Look"}, {"Red", "Blue", "Green"}, Focus::valueList},
      {Focus::valueList, Qt::Key_Return, {}, {"Light", "Look"}, {"Red", "Blue", "Green"}, Focus::renameValue},
      {Focus::renameValue,
       Qt::Key_Delete,
       {},
       {"Light", "Look"},
       {"Red", "Blue", "Green"},
       Focus::renameValue},
      {Focus::renameValue, Qt::Key_Escape, {}, {"Light", "Look"}, {"Red", "Blue", "Green"}, Focus::valueList},
      {Focus::valueList, Qt::Key_Delete, {}, {"Light", "Look"}, {"Blue", "Green"}, Focus::valueList},
      {Focus::valueList,
       Qt::Key_Z,
       Qt::ControlModifier,
       {"Light", "Look"},
       {"Red", "Blue", "Green"},
       Focus::valueList},
  };
  h.model.select(h.model.catalog()[0].attributeID);
  h.settle();
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const auto& s = steps[i];
    // Steps on the value controls need Look selected. Selecting it again must keep its selected
    // value, or the move of Blue would find nothing to move.
    if (s.where == Focus::valueList || s.where == Focus::newValue) {
      for (const auto& a : h.model.catalog()) {
        if (a.displayName == "Look") h.model.select(a.attributeID);
      }
      h.settle();
    }
    // Focus is set only where it differs, so otherwise the key meets the focus exactly as the last
    // step left it.
    if (h.focused() != h.control(s.where)) h.focus(s.where);
    h.key(s.key, s.mods);
    EXPECT_EQ(h.attributes(), s.attributes);
    // Look is found by name because the steps change its index.
    for (const auto& a : h.model.catalog()) {
      if (a.displayName != "Look") continue;
      std::vector<std::string> names;
      for (const auto& v : inCatalogOrder(a.values)) names.push_back(v.displayName);
      EXPECT_EQ(names, s.values);
    }
    EXPECT_EQ(h.focused(), h.control(s.focusAfter));
  }
}

TEST(ShootingAttributeCatalogEditor, NameFieldReturnAndEscape) {
  Harness h({attribute("Look", 0, {"Red"}), attribute("Light", 1)});
  h.focus(Focus::attributeName);
  auto* name = qobject_cast<QLineEdit*>(h.control(Focus::attributeName));
  // Selected text is replaced by typing; otherwise "light" would be added to "Look" and collide
  // with nothing.
  name->selectAll();
  h.type("light");
  h.key(Qt::Key_Return);  // a duplicate: focus stays, the error shows under the row
  EXPECT_EQ(h.focused(), name);
  ASSERT_TRUE(h.model.inlineError());
  h.key(Qt::Key_Escape);
  EXPECT_EQ(name->text(), "Look");
  EXPECT_FALSE(h.model.inlineError());
  EXPECT_EQ(h.focused(), h.control(Focus::attributeList));

  h.focus(Focus::attributeName);
  name->selectAll();
  h.type("Mood");
  h.key(Qt::Key_Return);
  EXPECT_EQ(h.attributes()[0], "Mood");
  EXPECT_EQ(h.focused(), h.control(Focus::newValue));
  h.focus(Focus::attributeName);
  name->selectAll();
  h.type("Tone");
  h.focus(Focus::attributeList);  // leaving the field commits it
  EXPECT_EQ(h.attributes()[0], "Tone");
}

TEST(ShootingAttributeCatalogEditor, DeletesAskOnlyAboutWhatPhotosCarry) {
  Harness h({attribute("Look", 0, {"Red", "Green"}), attribute("Light", 1)}, true);
  h.counts["Red"] = 3;
  h.counts["Look"] = 3;
  // A copy, so its IDs stay usable after the values and the attribute are gone from the model.
  const auto look = h.model.catalog()[0];
  h.editor->requestDeleteValue(look.attributeID, look.values[1].valueID);  // Green: no photo
  EXPECT_FALSE(h.editor->pendingDeleteID());
  EXPECT_EQ(h.values(), (std::vector<std::string>{"Red"}));

  h.editor->requestDeleteValue(look.attributeID, look.values[0].valueID);
  ASSERT_TRUE(h.editor->pendingDeleteID());
  // The prefix tells a pending value delete from an attribute delete, which uses "attr-".
  EXPECT_EQ(*h.editor->pendingDeleteID(), QString::fromStdString("val-" + look.values[0].valueID.string()));
  ASSERT_TRUE(h.editor->deleteAlert());
  EXPECT_TRUE(h.editor->deleteAlert()->informativeText().contains("3"));
  EXPECT_TRUE(h.editor->deleteAlert()->informativeText().contains("Red"));
  // Return takes the way out: deleting is never the default.
  EXPECT_EQ(h.editor->deleteAlert()->buttonRole(h.editor->deleteAlert()->defaultButton()),
            QMessageBox::RejectRole);
  QTest::keyClick(h.editor->deleteAlert(), Qt::Key_Return);
  h.settle();
  EXPECT_FALSE(h.editor->pendingDeleteID());
  EXPECT_EQ(h.values(), (std::vector<std::string>{"Red"}));
  // The one entry is Green's deletion; dismissing the alert adds none.
  EXPECT_EQ(h.model.undoDepth(), 1u);

  h.editor->requestDeleteAttribute(look.attributeID);
  EXPECT_EQ(*h.editor->pendingDeleteID(), QString::fromStdString("attr-" + look.attributeID.string()));
  // The button is found by its role, so the test does not depend on the wording.
  for (auto* button : h.editor->deleteAlert()->buttons()) {
    if (h.editor->deleteAlert()->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
  }
  QApplication::setActiveWindow(&h.window);  // as the window manager does once the alert is gone
  h.settle();
  EXPECT_EQ(h.attributes(), (std::vector<std::string>{"Light"}));
  EXPECT_EQ(h.focused(), h.control(Focus::attributeList));
}

// A refusal reaches the user twice: as the inline error and as the accessible name of the status
// label, both with the same text. Focus stays in the field for correction.
TEST(ShootingAttributeCatalogEditor, AnnouncementsRenameTheStatusLabel) {
  Harness h({attribute("Look", 0, {"Red"})});
  h.type("red");
  h.key(Qt::Key_Return);
  auto* status = h.editor->findChild<QLabel*>("announcements");
  ASSERT_TRUE(status);
  ASSERT_TRUE(h.model.inlineError());
  EXPECT_EQ(status->accessibleName().toStdString(), h.model.inlineError()->message);
  EXPECT_EQ(h.focused(), h.control(Focus::newValue));
  // The native shortcut text differs between platforms, so it is computed instead of written out.
  const QString hint = QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText);
  EXPECT_TRUE(h.editor->findChild<QPushButton*>("newAttributeButton")->text().endsWith(hint));
}

}  // namespace
}  // namespace kelmora
