// Guards against attribute changes that slip through a change of the shooting's photos or groups, lose
// the culling and review state, or store a refused engine result; and against a catalog editor's save
// that deletes what phones added meanwhile, or claims success for a shooting it did not write.

#include <gtest/gtest.h>

#include "Mac/CatalogEditor/AttributeCatalogEditorModel.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// Runs attribute edits through a real store in a temporary directory and compares the session in
// memory with the decoded shooting.json. The tests share a saved shooting with photos p1 and p2
// and one attribute, "Look", whose ID the later calls need. Plain edits go through closures or
// value calls on store.attributes(). An editor's save instead passes the catalog as it was opened
// together with the edited one, so the store can tell what the editor removed from what others
// added in between.
struct AttributesTest : ::testing::Test {
  test::TempDir dir;
  LiveShootingStore store{{dir.path(), std::nullopt}};
  LiveShootingSession shooting = store.lifecycle().createDormant("attrs", Date::now());
  UUID attributeID;

  void SetUp() override {
    // The local copy is replaced by the store's own session before photos are appended, so the
    // save below builds on the state the store holds.
    shooting = *store.session(shooting.sessionID);
    for (const char* id : {"p1", "p2"}) {
      LiveShootingPhoto photo;
      photo.photoID = id;
      photo.sessionID = shooting.sessionID;
      shooting.photos.push_back(photo);
    }
    ASSERT_TRUE(store.save(shooting));
    // The new attribute's ID exists only once the engine has run, so it is captured from inside
    // the closure. Returning has_value() passes an engine refusal on as "do not store".
    store.attributes().mutateAttributes(shooting.sessionID, [&](LiveShootingSession& s) {
      auto added = LiveShootingAttributeEngine::addAttribute(s, "Look");
      if (added) attributeID = added->attributeID;
      return added.has_value();
    });
  }
  // Decodes the file anew on each call, so comparisons see what reached the disk and not the
  // store's memory. The result is dereferenced directly, so the shooting must have been saved
  // before.
  LiveShootingSession onDisk() {
    return *test::readShootingFile(dir / "Shootings" / shooting.sessionID.string() / "shooting.json");
  }
};

TEST_F(AttributesTest, IdentityChangesAreDroppedAndReviewStateIsPutBack) {
  const auto before = onDisk();
  const auto stored = store.session(shooting.sessionID);
  auto result = store.attributes().mutateAttributes(shooting.sessionID, [](LiveShootingSession& s) {
    s.photos.clear();
    return true;
  });
  // The closure returns true, yet emptying the photos makes the store drop the whole mutation. The
  // caller gets back the session as it was stored, not an empty result.
  EXPECT_EQ(result, stored);
  EXPECT_EQ(onDisk(), before);

  store.attributes().mutateAttributes(shooting.sessionID, [](LiveShootingSession& s) {
    // Touching the reviews does not sink the mutation as clearing the photos does: the reviews
    // return to their former state, here none, while the rename made in the same closure is kept.
    s.reviews.emplace()["p1"].rating = 5;
    s.name = "renamed";
    return true;
  });
  EXPECT_EQ(onDisk().name, "renamed");
  EXPECT_FALSE(onDisk().reviews);
  EXPECT_FALSE(store.attributes().mutateAttributes(UUID::random(), [](auto&) { return true; }));
}

TEST_F(AttributesTest, ValuesAreAddedAssignedAndRefusalsStoreNothing) {
  auto value = store.attributes().addAttributeValue(shooting.sessionID, attributeID, "Red", std::nullopt);
  ASSERT_TRUE(value);
  // " red " matches "Red" despite its spaces and case, so the call returns the existing value's
  // ID. A second value would split the photos of one colour over two IDs.
  EXPECT_EQ(
      store.attributes().addAttributeValue(shooting.sessionID, attributeID, " red ", std::nullopt)->valueID,
      value->valueID);
  EXPECT_FALSE(store.attributes().addAttributeValue(shooting.sessionID, UUID::random(), "x", std::nullopt));
  EXPECT_EQ(store.attributes().assignAttribute(shooting.sessionID, {"p1"}, attributeID, value->valueID), 1);
  EXPECT_TRUE(onDisk().photoAttributes);
  const auto before = onDisk();
  // The attribute exists but has no value with this ID. The assignment is refused, and p1 keeps
  // the value it was given above.
  EXPECT_FALSE(store.attributes().assignAttribute(shooting.sessionID, {"p1"}, attributeID, UUID::random()));
  EXPECT_EQ(onDisk(), before);
}

// Sorts through inCatalogOrder first, so the expected lists state the order in the catalog and do
// not depend on how the values are stored.
std::vector<std::string> valueNames(const LiveShootingAttribute& attribute) {
  std::vector<std::string> names;
  for (const auto& value : inCatalogOrder(attribute.values)) names.push_back(value.displayName);
  return names;
}

TEST_F(AttributesTest, AnEditorSaveKeepsWhatWasAddedWhileItWasOpen) {
  const auto red = store.attributes().addAttributeValue(shooting.sessionID, attributeID, "Red", std::nullopt);
  UUID otherID;
  store.attributes().mutateAttributes(shooting.sessionID, [&](LiveShootingSession& s) {
    otherID = LiveShootingAttributeEngine::addAttribute(s, "Other")->attributeID;
    return true;
  });
  // This copy has to be taken before the later additions, because it becomes the baseline of the
  // merge. Other is in it but not in the final catalog, so it was deleted; Green is in neither, so
  // it was added meanwhile and stays.
  const auto opened = *store.session(shooting.sessionID)->attributes;

  // The editor adds Blue, renames Red and deletes Other...
  AttributeCatalogEditorModel editor(opened, std::nullopt);
  // No call adds the value after this, so "Blue" is still a draft when finalCatalog() is asked for
  // the result.
  editor.setValueDraft("Blue", attributeID);
  // Nothing is selected explicitly. The rename relies on the editor opening with Red selected, the
  // one value that "Look" has at this point.
  editor.beginRenameSelectedValue();
  editor.setRenameDraft("Crimson");
  ASSERT_TRUE(editor.commitRename());
  editor.deleteAttribute(otherID);

  // ...while phones add values (one also named Blue) and attributes, and photos receive them.
  const auto green =
      store.attributes().addAttributeValue(shooting.sessionID, attributeID, "Green", std::nullopt);
  const auto blue =
      store.attributes().addAttributeValue(shooting.sessionID, attributeID, "blue", std::nullopt);
  const auto other = store.attributes().addAttributeValue(shooting.sessionID, otherID, "Y", std::nullopt);
  ASSERT_TRUE(store.attributes().assignAttribute(shooting.sessionID, {"p1"}, attributeID, green->valueID));
  ASSERT_TRUE(store.attributes().assignAttribute(shooting.sessionID, {"p2"}, attributeID, blue->valueID));
  ASSERT_TRUE(store.attributes().assignAttribute(shooting.sessionID, {"p2"}, otherID, other->valueID));
  store.attributes().mutateAttributes(shooting.sessionID, [&](LiveShootingSession& s) {
    return LiveShootingAttributeEngine::addAttribute(s, "Gained").has_value();
  });
  // Read after the last of the phones' changes, so the +1 checked at the end counts the editor's
  // save alone.
  const auto revision = store.session(shooting.sessionID)->attributesCatalogRevision.value_or(0);

  const auto final = editor.finalCatalog();
  ASSERT_TRUE(final);
  ASSERT_TRUE(store.attributes().replaceEditableAttributes(shooting.sessionID, editor.original(), *final));

  const auto saved = onDisk();
  ASSERT_TRUE(saved.attributes);
  ASSERT_EQ(saved.attributes->size(), 2u);
  const auto& look = (*saved.attributes)[0];
  EXPECT_EQ(look.attributeID, attributeID);
  // Red appears under its new name, Green survives though the editor never saw it, and the
  // editor's "Blue" merges into the phone's "blue" instead of standing beside it.
  EXPECT_EQ(valueNames(look), (std::vector<std::string>{"Crimson", "Green", "blue"}));
  EXPECT_EQ(look.values[0].valueID, red->valueID);
  EXPECT_EQ((*saved.attributes)[1].displayName, "Gained");
  ASSERT_TRUE(saved.photoAttributes);
  EXPECT_EQ(saved.photoAttributes->at("p1").valueID(attributeID), green->valueID);
  // The merge keeps the phone's ID for "blue". With the editor's ID in its place, p2 would point
  // at a value the catalog no longer has.
  EXPECT_EQ(saved.photoAttributes->at("p2").valueID(attributeID), blue->valueID);
  // Deleting Other wins even over the value Y, added and assigned after the editor opened: the
  // photo's entry goes with the attribute.
  EXPECT_FALSE(saved.photoAttributes->at("p2").valueID(otherID));
  EXPECT_EQ(saved.attributesCatalogRevision.value_or(0), revision + 1);
}

TEST_F(AttributesTest, AnEditorSaveThatCannotBeStoredSaysWhyAndChangesNothing) {
  using Kind = EditableAttributesSaveFailure::Kind;
  const auto opened = *store.session(shooting.sessionID)->attributes;
  auto edited = opened;
  edited[0].displayName = "Mood";

  auto missing = store.attributes().replaceEditableAttributes(UUID::random(), opened, edited);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Kind::notLoaded);

  const auto before = *store.session(shooting.sessionID);
  const auto file = onDisk();
  {
    // The fault hits the rename that puts the new shooting.json in place. It ends with this scope,
    // so the retry further down can succeed.
    test::ScopedFileFault fault({FileOperation::rename, EIO, "shooting.json"});
    auto failed = store.attributes().replaceEditableAttributes(shooting.sessionID, opened, edited);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::notWritten);
  }
  // The session in memory has to go back as well, or the Mac would show a name that the file does
  // not hold.
  EXPECT_EQ(*store.session(shooting.sessionID), before);
  EXPECT_EQ(onDisk(), file);
  // The failed edit must not wait in the retry queue. It would otherwise be written later,
  // although the editor was told that it was not stored.
  EXPECT_FALSE(store.unsaved().unsavedSessions().contains(shooting.sessionID));

  ASSERT_TRUE(store.attributes().replaceEditableAttributes(shooting.sessionID, opened, edited));
  EXPECT_EQ((*onDisk().attributes)[0].displayName, "Mood");
}

}  // namespace
}  // namespace kelmora
