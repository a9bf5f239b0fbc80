// Guards the catalog editor's working copy: names refused or taken as they should be (the hidden
// legacy-group attribute included), selection, drafts and errors kept consistent across edits, undo and
// redo, and the final catalog carrying the drafts without changing the working copy.
#include "Mac/CatalogEditor/AttributeCatalogEditorModel.hpp"

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"

namespace kelmora {
namespace {

using Model = AttributeCatalogEditorModel;
using Focus = Model::FocusTarget;
using Field = Model::ErrorField;

// Each call draws a fresh random ID, so a test must keep the returned object to address that value
// later; a second call with the same name gives a different value.
LiveShootingAttributeValue value(std::string name, std::int64_t order) {
  LiveShootingAttributeValue v;
  v.valueID = UUID::random();
  v.displayName = std::move(name);
  v.sortOrder = order;
  return v;
}

// Values get sort orders 0, 1, 2 from their place in the list, so "Blue" in {"Red", "Green",
// "Blue"} has order 2 and an index into values is also its opening position. The attribute's own
// order comes from the caller and may tie with another's.
LiveShootingAttribute attribute(std::string name, std::int64_t order, std::vector<std::string> values = {}) {
  LiveShootingAttribute a;
  a.attributeID = UUID::random();
  a.displayName = std::move(name);
  a.sortOrder = order;
  for (std::size_t i = 0; i < values.size(); ++i) a.values.push_back(value(values[i], std::int64_t(i)));
  return a;
}

// The model works on copies of these attributes, so look, light and group keep their opening IDs
// and names while a test edits the model. That is why tests address attributes and values through
// the fixture even after a deletion.
struct CatalogEditorModelTest : ::testing::Test {
  LiveShootingAttribute look = attribute("Look", 0, {"Red", "Green", "Blue"});
  LiveShootingAttribute light = attribute("Light", 1, {"Soft"});
  // The role, not the name or position, marks this attribute as the hidden one. Its name still
  // counts as taken, which the "GROUP" cases rely on.
  LiveShootingAttribute group = [] {
    auto g = attribute("Group", 2, {"A"});
    g.role = LiveShootingAttributeRole::legacyGroup;
    return g;
  }();
  // Collects announcements in the order they arrive, from every model made in the same test. Tests
  // that expect silence clear it first.
  std::vector<std::string> announced;

  // The announcer captures the fixture, so a model must not outlive the test body. It is installed
  // after construction, so the list records only what is announced from then on.
  std::unique_ptr<Model> make(std::vector<LiveShootingAttribute> catalog) {
    auto model = std::make_unique<Model>(std::move(catalog), std::nullopt);
    model->setAnnouncer([this](const std::string& text) { announced.push_back(text); });
    return model;
  }
  std::unique_ptr<Model> standard() { return make({look, light, group}); }
  static std::vector<std::string> names(const std::vector<LiveShootingAttribute>& catalog) {
    std::vector<std::string> out;
    for (const auto& a : catalog) out.push_back(a.displayName);
    return out;
  }
  // Lists names in the order inCatalogOrder gives, not as the vector stores them, so moves are
  // judged by catalog order. The pointer is not checked: pass selectedAttribute() only while an
  // attribute is selected.
  static std::vector<std::string> valueNames(const LiveShootingAttribute* a) {
    std::vector<std::string> out;
    for (const auto& v : inCatalogOrder(a->values)) out.push_back(v.displayName);
    return out;
  }
};

// The input has orders 2, 1, 1, 0 and opens as First (0), Second (1), Tie (1), Group (2): equal
// orders keep the sequence they were given in.
TEST_F(CatalogEditorModelTest, OpensSortedWithTheFirstEditableAttributeSelected) {
  auto second = attribute("Second", 1);
  auto tie = attribute("Tie", 1);
  auto m = make({group, second, tie, attribute("First", 0)});
  EXPECT_EQ(names(m->catalog()), (std::vector<std::string>{"First", "Second", "Tie", "Group"}));
  EXPECT_EQ(m->attributeNameDraft(), "First");
  EXPECT_FALSE(m->hasChanges());
  // The original is held in sorted form too, so sorting on opening does not count as a change.
  EXPECT_EQ(m->original(), m->catalog());

  // A catalog holding just the legacy group opens like an empty one, because the hidden attribute
  // cannot be selected.
  for (auto catalog : {std::vector<LiveShootingAttribute>{}, std::vector<LiveShootingAttribute>{group}}) {
    auto empty = make(catalog);
    EXPECT_FALSE(empty->selectedAttributeID());
    EXPECT_EQ(empty->attributeNameDraft(), "");
    EXPECT_FALSE(empty->hasChanges());
  }
}

TEST_F(CatalogEditorModelTest, AttributeNameDraftsCommitRevertOrAreRefused) {
  struct Case {
    std::string draft;
    bool accepted;
    // The name in the catalog after the commit. Any name other than "Look" also means one undo
    // entry, which the loop derives from this field.
    std::string storedName;
    // Differs from the stored name where the typed text is kept: a refusal leaves it for
    // correction, and "  Look " is accepted without tidying the field.
    std::string draftAfter;
    bool error;
  };
  const Case cases[] = {
      {"  Look ", true, "Look", "  Look ", false},  // blanks around: no change at all
      {"   \n", true, "Look", "Look", false},       // blanks only: the stored name comes back
      {"LOOK", true, "LOOK", "LOOK", false},        // letter case alone is a rename
      {" light", false, "Look", " light", true},    // another attribute's name
      {"group ", false, "Look", "group ", true},    // the hidden legacy-group attribute's name
      {" Mood ", true, "Mood", "Mood", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.draft);
    auto m = standard();
    m->setAttributeNameDraft(c.draft);
    EXPECT_EQ(m->commitAttributeName(), c.accepted);
    EXPECT_EQ(m->selectedAttribute()->displayName, c.storedName);
    EXPECT_EQ(m->attributeNameDraft(), c.draftAfter);
    EXPECT_EQ(m->inlineError().has_value(), c.error);
    // "LOOK" and "Mood" each make one entry; the refused and unchanged names make none.
    EXPECT_EQ(m->undoDepth(), c.storedName != "Look" ? 1u : 0u);
  }
  auto m = standard();
  m->setAttributeNameDraft("  Look ");
  EXPECT_FALSE(m->hasChanges());
}

// Selecting another attribute first tries to commit the open name draft. "Light" belongs to the
// other attribute, so Look keeps its name, the refusal is announced once, and no error is left
// under the newly selected attribute.
TEST_F(CatalogEditorModelTest, SelectingAwayFromARefusedNameAnnouncesAndDropsIt) {
  auto m = standard();
  m->setAttributeNameDraft("Light");
  m->select(light.attributeID);
  EXPECT_EQ(announced.size(), 1u);
  EXPECT_FALSE(m->inlineError());
  EXPECT_EQ(m->catalog()[0].displayName, "Look");
  EXPECT_EQ(m->attributeNameDraft(), "Light");
  EXPECT_FALSE(m->selectedValueID());
}

TEST_F(CatalogEditorModelTest, UndoAndRedoKeepTheSelectionValid) {
  auto m = standard();
  // An edit that changes nothing makes no entry and keeps the redo stack.
  m->moveSelectedAttribute(-1);
  EXPECT_FALSE(m->canUndo());
  m->undo();  // empty: nothing
  EXPECT_EQ(m->catalog(), m->original());

  // The text is set before the field opens, and beginNewAttribute keeps it, so the commit adds
  // "Mood".
  m->setNewAttributeDraft("Mood");
  m->beginNewAttribute();
  m->commitNewAttribute();
  // The ID is copied because the undo below removes the attribute, yet its draft is still looked
  // up by that ID.
  const auto mood = *m->selectedAttributeID();
  m->setValueDraft("Calm", mood);
  m->undo();
  EXPECT_EQ(m->selectedAttributeID(), look.attributeID);  // the selected attribute is gone: first editable
  EXPECT_EQ(m->attributeNameDraft(), "Look");
  EXPECT_EQ(m->valueDraft(mood), "Calm");  // drafts survive
  EXPECT_TRUE(m->canRedo());
  m->redo();
  // A new attribute goes after the last editable one and before the hidden group, and redo puts it
  // back in that place.
  EXPECT_EQ(names(m->catalog()), (std::vector<std::string>{"Look", "Light", "Mood", "Group"}));
  // This undo leaves the addition of Mood on the redo stack, so the move below has something to
  // discard.
  m->undo();
  m->select(light.attributeID);
  m->setSelectedValueID(light.values[0].valueID);
  m->beginRenameSelectedValue();
  m->moveSelectedAttribute(-1);  // a new edit empties the redo stack
  EXPECT_FALSE(m->canRedo());
  m->undo();
  EXPECT_EQ(m->selectedAttributeID(), light.attributeID);
  EXPECT_EQ(m->selectedValueID(), light.values[0].valueID);
  EXPECT_FALSE(m->renamingValueID());  // undo closes a rename
  // Undo closes the rename but leaves its text, whereas committing a blank rename empties it.
  EXPECT_EQ(m->renameDraft(), "Soft");
}

// Undo brings Look back to the front, and with nothing selected it becomes the selection. Soft
// belongs to Light, so a value ID left over would point outside the selected attribute.
TEST_F(CatalogEditorModelTest, UndoClearsAValueSelectionOfAnotherAttribute) {
  auto m = standard();
  m->select(light.attributeID);
  m->deleteAttribute(look.attributeID);  // selects Light (the neighbour) again
  m->setSelectedValueID(light.values[0].valueID);
  m->select(std::nullopt);
  m->undo();
  EXPECT_EQ(m->selectedAttributeID(), look.attributeID);
  EXPECT_FALSE(m->selectedValueID());
}

TEST_F(CatalogEditorModelTest, HasChangesCountsDraftsWithText) {
  struct Case {
    // Runs on a fresh model each time, so no case sees the edits of another.
    std::function<void(Model&)> edit;
    bool changed;
  };
  const Case cases[] = {
      {[](Model& m) { m.setValueDraft("  ", m.catalog()[0].attributeID); }, false},
      {[&](Model& m) { m.setValueDraft("x", light.attributeID); }, true},  // not the selected attribute
      {[](Model& m) { m.setNewAttributeDraft(" y "); }, true},             // the field need not be open
      {[](Model& m) { m.setAttributeNameDraft("look"); }, true},
      {[](Model& m) {
         // Text in an open rename is not counted as a change until it is committed.
         m.beginRenameSelectedValue();
         m.setRenameDraft("Crimson");
       },
       false},
      {[](Model& m) {
         // What counts is the catalog compared with the opening one, not the undo depth: both
         // moves can be undone, yet nothing differs.
         m.moveSelectedAttribute(1);
         m.moveSelectedAttribute(-1);
       },
       false},  // moved there and back: the same catalog as at opening
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    auto m = standard();
    cases[i].edit(*m);
    EXPECT_EQ(m->hasChanges(), cases[i].changed);
  }
}

// finalCatalog puts the pending drafts into a result of its own, leaving catalog() as it was. On a
// refusal it returns nothing, but selects the attribute concerned, sets the inline error and
// requests focus. The steps share one model, and each refusal is cleared before the next is set
// up.
TEST_F(CatalogEditorModelTest, FinalCatalogCommitsDraftsOrNamesTheRefusedField) {
  auto m = standard();
  m->setValueDraft(" Pink ", look.attributeID);
  m->setNewAttributeDraft("Closed field");
  auto final = m->finalCatalog();
  ASSERT_TRUE(final);
  EXPECT_EQ(names(*final), (std::vector<std::string>{"Look", "Light", "Group"}));  // field closed: ignored
  EXPECT_EQ(valueNames(&(*final)[0]), (std::vector<std::string>{"Red", "Green", "Blue", "Pink"}));
  EXPECT_EQ(m->catalog(), m->original());

  // Blanks and letter case are ignored, so "soft " collides with Light's "Soft". The message
  // quotes the typed text without its blanks.
  m->setValueDraft("soft ", light.attributeID);
  announced.clear();
  EXPECT_FALSE(m->finalCatalog());
  // Look was selected until now. The refused draft is Light's, so the selection has to follow it
  // for the error and the focus to meet the right field.
  EXPECT_EQ(m->selectedAttributeID(), light.attributeID);
  ASSERT_TRUE(m->inlineError());
  EXPECT_EQ(m->inlineError()->field, Field::newValue(light.attributeID));
  EXPECT_EQ(m->inlineError()->message, L::format("shooting.attributes.duplicate_value", {"soft", "Light"}));
  EXPECT_EQ(m->focusRequest(), Focus::newValue);
  EXPECT_TRUE(announced.empty());

  m->setValueDraft("", light.attributeID);
  m->beginNewAttribute();
  // The new-attribute draft was ignored above while its field was closed; with the field open it
  // is checked, here against the hidden group's name.
  m->setNewAttributeDraft("GROUP");
  EXPECT_FALSE(m->finalCatalog());
  EXPECT_EQ(m->inlineError()->field, Field::newAttribute());
  EXPECT_EQ(m->focusRequest(), Focus::newAttribute);

  // An open field with empty text is not refused, so the next refusal comes from the name draft.
  m->setNewAttributeDraft("");
  m->setAttributeNameDraft("Look");  // Light's name draft now collides
  EXPECT_FALSE(m->finalCatalog());
  EXPECT_EQ(m->focusRequest(), Focus::attributeName);
}

TEST_F(CatalogEditorModelTest, RenamesOfValues) {
  auto m = standard();
  m->beginRenameSelectedValue();  // nothing selected: the first value by order
  EXPECT_EQ(m->renamingValueID(), look.values[0].valueID);
  EXPECT_EQ(m->selectedValueID(), look.values[0].valueID);
  EXPECT_EQ(m->renameDraft(), "Red");
  EXPECT_EQ(m->focusRequest(), Focus::renameValue);

  // " GREEN" matches the second value once blanks and case are ignored. Here the message quotes
  // the stored name "Green", not the typed text.
  m->setRenameDraft(" GREEN");
  EXPECT_FALSE(m->commitRename());
  EXPECT_EQ(m->inlineError()->message, L::format("shooting.attributes.duplicate_value", {"Green", "Look"}));
  EXPECT_EQ(m->renameDraft(), " GREEN");  // stays open with the rejected text
  // There is one inline error for all fields, so refusing "blue" replaces the rename's error.
  // cancelRename must therefore check whose error it is before clearing it.
  m->setValueDraft("blue", look.attributeID);
  EXPECT_FALSE(m->addValueFromDraft());
  m->cancelRename();  // leaves the other field's error
  ASSERT_TRUE(m->inlineError());
  EXPECT_EQ(m->inlineError()->field, Field::newValue(look.attributeID));

  m->beginRenameSelectedValue();
  m->setRenameDraft("Green");
  EXPECT_FALSE(m->commitRename());
  m->cancelRename();  // clears its own error
  EXPECT_FALSE(m->inlineError());

  m->beginRenameSelectedValue();
  m->setRenameDraft("  ");
  EXPECT_TRUE(m->commitRename());  // empty: ends unchanged
  EXPECT_FALSE(m->renamingValueID());
  EXPECT_EQ(m->renameDraft(), "");
  m->beginRenameSelectedValue();
  m->setRenameDraft(" Crimson ");
  EXPECT_TRUE(m->commitRename());
  EXPECT_EQ(valueNames(m->selectedAttribute())[0], "Crimson");
}

// Covers the three ways out of the new-attribute field: blank text closes it without adding, a
// refused name keeps it open with the text as typed, and an accepted name adds, selects and moves
// focus on to the first value.
TEST_F(CatalogEditorModelTest, NewAttributes) {
  auto m = standard();
  m->beginNewAttribute();
  EXPECT_TRUE(m->isAddingAttribute());
  EXPECT_EQ(m->focusRequest(), Focus::newAttribute);
  m->setNewAttributeDraft("  \t");
  m->commitNewAttribute();
  EXPECT_FALSE(m->isAddingAttribute());
  EXPECT_EQ(m->focusRequest(), Focus::attributeList);

  for (std::string name : {"look", " Light ", "GROUP"}) {
    SCOPED_TRACE(name);
    // From the second pass on, the field is still open from the refusal before, so beginning again
    // must be harmless.
    m->beginNewAttribute();
    m->setNewAttributeDraft(name);
    m->commitNewAttribute();
    EXPECT_TRUE(m->isAddingAttribute());
    EXPECT_EQ(m->newAttributeDraft(), name);
    EXPECT_EQ(m->inlineError()->field, Field::newAttribute());
    EXPECT_EQ(announced.back(), m->inlineError()->message);
  }
  EXPECT_EQ(m->undoDepth(), 0u);

  // Typed into the field the loop left open, so no new beginNewAttribute is needed.
  m->setNewAttributeDraft(" Mood ");
  m->commitNewAttribute();
  EXPECT_EQ(names(m->catalog()), (std::vector<std::string>{"Look", "Light", "Mood", "Group"}));
  EXPECT_EQ(m->selectedAttribute()->displayName, "Mood");
  EXPECT_EQ(m->attributeNameDraft(), "Mood");
  EXPECT_FALSE(m->isAddingAttribute());
  EXPECT_FALSE(m->inlineError());
  EXPECT_EQ(m->focusRequest(), Focus::newValue);
  EXPECT_EQ(announced.back(), L::format("shooting.attributes.announce.attribute_added", {"Mood"}));

  auto empty = make({group});
  empty->beginNewAttribute();
  // There is no editable attribute to return to, so cancelling requests no focus at all.
  empty->cancelNewAttribute();
  EXPECT_FALSE(empty->focusRequest());
}

// addValueFromDraft returns true when there was nothing to add (no attribute selected or an empty
// draft), and false both when the value was refused and when it was added. A caller can take true
// as the sign to move on from the field.
TEST_F(CatalogEditorModelTest, ValuesFromTheDraft) {
  auto none = make({group});
  EXPECT_TRUE(none->addValueFromDraft());

  auto m = standard();
  EXPECT_TRUE(m->addValueFromDraft());
  EXPECT_EQ(m->undoDepth(), 0u);
  m->setValueDraft(" RED ", look.attributeID);
  EXPECT_FALSE(m->addValueFromDraft());
  EXPECT_EQ(m->inlineError()->message, L::format("shooting.attributes.duplicate_value", {"RED", "Look"}));
  EXPECT_EQ(m->valueDraft(look.attributeID), " RED ");

  m->setValueDraft("x", light.attributeID);  // another attribute's field: A's error stays
  EXPECT_TRUE(m->inlineError());
  m->setValueDraft("Pink", look.attributeID);
  EXPECT_FALSE(m->inlineError());
  EXPECT_FALSE(m->addValueFromDraft());
  EXPECT_EQ(valueNames(m->selectedAttribute()).back(), "Pink");
  // Adding leaves an empty draft entry in place instead of erasing it; deleting the attribute is
  // what removes the entry.
  ASSERT_TRUE(m->valueDrafts().contains(look.attributeID));
  EXPECT_EQ(m->valueDraft(look.attributeID), "");
  EXPECT_FALSE(m->selectedValueID());
  // The count is taken after the addition: three values plus Pink make 4.
  EXPECT_EQ(announced.back(), L::format("shooting.attributes.announce.value_added", {"Pink"}) + ", " +
                                  L::attributeValueCount(4));

  m->beginNewAttribute();
  m->setNewAttributeDraft("Mood");
  m->commitNewAttribute();
  m->setValueDraft("Calm", *m->selectedAttributeID());
  m->addValueFromDraft();
  EXPECT_EQ(announced.back(), L::format("shooting.attributes.announce.value_added", {"Calm"}) + ", " +
                                  L::attributeValueCount(1));
}

// Offsets beyond the ends are clamped, and the value is taken out and put back in, not swapped.
// Start 2 with offset -7 lands at 0 and gives Blue, Red, Green; a swap would give Blue, Green,
// Red.
TEST_F(CatalogEditorModelTest, MovesStopAtTheEnds) {
  struct Case {
    std::size_t start;
    std::int64_t offset;
    std::vector<std::string> order;
    bool moved;
  };
  const Case cases[] = {
      {0, -1, {"Red", "Green", "Blue"}, false}, {2, 1, {"Red", "Green", "Blue"}, false},
      {0, 10, {"Green", "Blue", "Red"}, true},  {2, -7, {"Blue", "Red", "Green"}, true},
      {1, 1, {"Red", "Blue", "Green"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    auto m = standard();
    announced.clear();
    m->setSelectedValueID(look.values[c.start].valueID);
    m->moveSelectedValue(c.offset);
    EXPECT_EQ(valueNames(m->selectedAttribute()), c.order);
    EXPECT_EQ(m->canUndo(), c.moved);
    EXPECT_EQ(announced.empty(), !c.moved);
  }
  auto m = standard();
  // Look stops at index 1 although the offset is 5, because the hidden group must stay behind the
  // editable attributes. The announced position counts from 1, hence 2.
  m->moveSelectedAttribute(5);
  EXPECT_EQ(names(m->catalog()), (std::vector<std::string>{"Light", "Look", "Group"}));
  EXPECT_EQ(announced.back(), L::format("shooting.attributes.announce.position", {"Look", std::int64_t(2)}));
  // Look is already the last editable attribute, so this makes no second undo entry.
  m->moveSelectedAttribute(1);
  EXPECT_EQ(m->undoDepth(), 1u);
}

// The value that moves into the gap is selected, or the one before it if the last was deleted:
// without Green it is Blue, without Blue it is Green. With no values left, focus goes to the field
// for a new one.
TEST_F(CatalogEditorModelTest, DeletingValuesSelectsTheNeighbour) {
  struct Case {
    // Indexes into the fixture's own list, which deletions in the model do not shift.
    std::vector<std::size_t> deletions;
    std::optional<std::string> selected;
    Focus focus;
  };
  const Case cases[] = {
      {{1}, "Blue", Focus::valueList},
      {{2}, "Green", Focus::valueList},
      {{0, 1, 2}, std::nullopt, Focus::newValue},
  };
  for (const auto& c : cases) {
    auto m = standard();
    for (auto index : c.deletions) m->deleteValue(look.values[index].valueID);
    const auto* selected =
        m->selectedValueID() ? m->selectedAttribute()->value(*m->selectedValueID()) : nullptr;
    EXPECT_EQ(selected ? std::optional<std::string>(selected->displayName) : std::nullopt, c.selected);
    EXPECT_EQ(m->focusRequest(), c.focus);
    EXPECT_EQ(announced.back(), L::format("shooting.attributes.announce.deleted",
                                          {look.values[c.deletions.back()].displayName}));
  }
}

TEST_F(CatalogEditorModelTest, DeletingAttributesMovesToTheNeighbourAndKeepsTheLegacyGroup) {
  auto m = standard();
  m->setValueDraft("draft", look.attributeID);
  m->deleteAttribute(group.attributeID);  // never offered: nothing happens
  EXPECT_EQ(m->undoDepth(), 0u);
  m->select(light.attributeID);
  m->deleteAttribute(look.attributeID);
  EXPECT_EQ(m->selectedAttributeID(), light.attributeID);
  // Deleting an attribute drops its value draft, unlike undoing its addition, which keeps the
  // draft.
  EXPECT_FALSE(m->valueDrafts().contains(look.attributeID));
  EXPECT_EQ(m->focusRequest(), Focus::attributeList);
  // Just the hidden group remains, and it cannot be selected, so both selection and focus request
  // end up empty.
  m->deleteAttribute(light.attributeID);
  EXPECT_FALSE(m->selectedAttributeID());
  EXPECT_FALSE(m->focusRequest());
  EXPECT_EQ(names(m->catalog()), (std::vector<std::string>{"Group"}));
}

}  // namespace
}  // namespace kelmora
