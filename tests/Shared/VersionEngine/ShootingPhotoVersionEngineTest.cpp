// Guards the version bookkeeping of a shooting: a photo left without its Original or with a preferred
// version that is gone, a wrong fallback after a delete, a refused operation that still changed the
// record, a repeated migration that rewrites a sound shooting, and paths that could leave the container.
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {
namespace {

namespace Engine = ShootingPhotoVersionEngine;

// Fixed values keep the tests independent of the clock. The extension of the committed name
// matters as well: the summary of the Original, "CR3", comes from it.
LiveShootingPhoto photoNamed(const std::string& id) {
  LiveShootingPhoto photo;
  photo.photoID = id;
  photo.committedName = id + ".cr3";
  photo.receivedAt = Date::fromSecondsSince1970(1'700'000'000);
  photo.storageState = LiveShootingStorageState::stored;
  return photo;
}

// Only builds the version; the caller must still register it. A new derived version starts as
// preparing, a state that blocks deletion, so the wanted state is set afterwards.
ShootingPhotoVersion derived(const LiveShootingPhoto& photo, const UUID& parent,
                             ShootingVersionEditingState state,
                             ShootingExternalApplication app = ShootingExternalApplication::lightroom) {
  auto v = Engine::makeDerivedVersion(photo, parent, app, ShootingVersionFileType::tiff, "Edit", "tif",
                                      "Edit", Date::fromSecondsSince1970(1'700'000'100), std::nullopt);
  v.editingState = state;
  return v;
}

// A shooting of photo "p" with its Original O, a Lightroom version A (parent O, preferred) and B
// (parent A), and photo "q" with its Original only.
struct Fixture {
  LiveShootingSession session;
  // Version IDs are random, so they are read back from the engine or the built version and kept
  // here for the expectations.
  UUID original, a, b;

  Fixture() {
    session.photos = {photoNamed("p"), photoNamed("q")};
    // Has to come first: the migration creates the Originals of both photos, and A needs the ID of
    // p's Original as its parent.
    EXPECT_TRUE(Engine::migrateIfNeeded(session).migrated());
    original = Engine::versions("p", session).front().versionID;
    auto first = derived(session.photos[0], original, ShootingVersionEditingState::idle);
    a = first.versionID;
    // The last argument decides whether the version becomes the preferred one. A takes that place
    // here, and B, registered with false, leaves it there.
    EXPECT_TRUE(Engine::registerVersion(first, session, true));
    auto second = derived(session.photos[0], a, ShootingVersionEditingState::externalOpen);
    b = second.versionID;
    EXPECT_TRUE(Engine::registerVersion(second, session, false));
  }
  // Keeps the order of the stored list, so comparisons with it also check where a version stands.
  std::vector<UUID> ids(const std::string& photo) const {
    std::vector<UUID> out;
    for (const auto& v : Engine::versions(photo, session)) out.push_back(v.versionID);
    return out;
  }
  std::vector<UUID> trashIDs() const {
    std::vector<UUID> out;
    // An absent trash reads as an empty list. The temporary vector lives until the loop ends, so
    // the reference to its entry stays valid.
    for (const auto& e : session.trashedPhotoVersions.value_or(std::vector<ShootingTrashedPhotoVersion>{}))
      out.push_back(e.version.versionID);
    return out;
  }
  // Deleting and recording are two steps: deleteVersion takes the version out of the list and
  // returns it, and only recordTrashedVersion puts it in the trash. Skipping the second step would
  // leave nothing to restore.
  void trash(const UUID& id) {
    auto deleted = Engine::deleteVersion(id, "p", session, false);
    ASSERT_TRUE(deleted);
    // The entry is built from the result of the deletion, because the session itself no longer
    // knows the version or which one was preferred before.
    Engine::recordTrashedVersion(
        {deleted->version, session.updatedAt, deleted->wasPreferred, deleted->preferredBefore}, session);
  }
};

// The expectations are functions, not values, since the table exists before any fixture has drawn
// its random IDs.
struct Scenario {
  const char* name;
  std::function<void(Fixture&)> steps;
  // What to expect, given the fixture's IDs.
  std::function<std::vector<UUID>(const Fixture&)> versions;
  // Compared with both the stored preferred ID and the version chosen for display.
  std::function<std::optional<UUID>(const Fixture&)> preferred;
  std::function<std::vector<UUID>(const Fixture&)> trash;
};

// Each scenario starts from the list O, A, B with A preferred, and the steps run on a fixture of
// their own.
const Scenario kScenarios[] = {
    {"a new preferred version shows first", [](Fixture&) {},
     [](const Fixture& f) {
       return std::vector{f.original, f.a, f.b};
     },
     [](const Fixture& f) { return f.a; }, [](const Fixture&) { return std::vector<UUID>{}; }},
    {"switching the display version",
     [](Fixture& f) { ASSERT_TRUE(Engine::setPreferredVersion(f.b, "p", f.session)); },
     [](const Fixture& f) {
       return std::vector{f.original, f.a, f.b};
     },
     [](const Fixture& f) { return f.b; }, [](const Fixture&) { return std::vector<UUID>{}; }},
    {"trashing the preferred version falls back to its parent",
     [](Fixture& f) {
       // B has to be preferred first, since only the loss of the preferred version triggers a
       // fallback. B's parent A still exists, so A follows it.
       ASSERT_TRUE(Engine::setPreferredVersion(f.b, "p", f.session));
       f.trash(f.b);
     },
     [](const Fixture& f) {
       return std::vector{f.original, f.a};
     },
     [](const Fixture& f) { return f.a; }, [](const Fixture& f) { return std::vector{f.b}; }},
    {"trashing a version whose parent is gone falls back to the Original",
     [](Fixture& f) {
       // Trashing A first makes O preferred and leaves B with a parent that is no longer listed.
       // When B goes too, its parent ID must not be taken over as preferred; the Original is the
       // next choice.
       f.trash(f.a);
       ASSERT_TRUE(Engine::setPreferredVersion(f.b, "p", f.session));
       f.trash(f.b);
     },
     [](const Fixture& f) { return std::vector{f.original}; }, [](const Fixture& f) { return f.original; },
     [](const Fixture& f) {
       // Entries stand in the order of deletion.
       return std::vector{f.a, f.b};
     }},
    {"trashing a version that is not preferred keeps the preferred one", [](Fixture& f) { f.trash(f.b); },
     [](const Fixture& f) {
       return std::vector{f.original, f.a};
     },
     [](const Fixture& f) { return f.a; }, [](const Fixture& f) { return std::vector{f.b}; }},
    {"restoring puts the version back at the end, not preferred, and empties the trash",
     [](Fixture& f) {
       // After A is trashed the list is O, B. Restoring appends, giving O, B, A rather than the
       // old order, and O stays preferred although A was preferred when it was deleted.
       f.trash(f.a);
       ASSERT_TRUE(Engine::restoreTrashedVersion(f.a, f.session));
     },
     [](const Fixture& f) {
       return std::vector{f.original, f.b, f.a};
     },
     [](const Fixture& f) { return f.original; },  // A's deletion fell back to its parent
     [](const Fixture&) { return std::vector<UUID>{}; }},
    {"trashing the same version twice keeps one entry, the later",
     [](Fixture& f) {
       // Restoring takes the entry out of the trash, so the second deletion must leave one entry
       // for B and not two.
       f.trash(f.b);
       ASSERT_TRUE(Engine::restoreTrashedVersion(f.b, f.session));
       f.trash(f.b);
     },
     [](const Fixture& f) {
       return std::vector{f.original, f.a};
     },
     [](const Fixture& f) { return f.a; }, [](const Fixture& f) { return std::vector{f.b}; }},
};

class VersionScenario : public ::testing::TestWithParam<Scenario> {};

// Runs once per table row. The checks after the steps hold for whatever the row did, so a new row
// gets them without more code.
TEST_P(VersionScenario, EndsWithTheExpectedListsAndPreferredVersion) {
  Fixture f;
  // An ASSERT that fails inside the steps leaves only that lambda. The expectations below still
  // run and report the state reached.
  GetParam().steps(f);
  EXPECT_EQ(f.ids("p"), GetParam().versions(f));
  EXPECT_EQ(Engine::preferredVersionID("p", f.session), GetParam().preferred(f));
  // With no temporary choice given, the version displayed must be the preferred one.
  EXPECT_EQ(Engine::resolvedDisplayVersionID("p", std::nullopt, f.session), GetParam().preferred(f));
  EXPECT_EQ(f.trashIDs(), GetParam().trash(f));
  if (GetParam().trash(f).empty()) {
    EXPECT_FALSE(f.session.trashedPhotoVersions);  // absent, not empty
  }
  // The other photo is never touched.
  ASSERT_EQ(f.ids("q").size(), 1u);
  // Whatever happened, the record is sound: a repair pass finds nothing to do.
  auto copy = f.session;
  // The migration edits its argument in place, so it runs on a copy that can then be compared with
  // the session.
  EXPECT_FALSE(Engine::migrateIfNeeded(copy).migrated());
  EXPECT_EQ(copy, f.session);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// "switching the display version" becomes "switching_the_display_version".
INSTANTIATE_TEST_SUITE_P(Versions, VersionScenario, ::testing::ValuesIn(kScenarios), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    // The cast matters because isalnum is undefined for a negative char.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

// An operation that is refused must be refused as a whole. Each case checks both the error
// returned and that the session equals the one before the call.
TEST(ShootingPhotoVersionEngine, RefusalsLeaveTheRecordAsItWas) {
  Fixture f;
  // Registered before the snapshot is taken, so the later refusal comes from its editing state and
  // not from an unknown ID.
  auto preparing = derived(f.session.photos[0], f.a, ShootingVersionEditingState::preparing);
  ASSERT_TRUE(Engine::registerVersion(preparing, f.session, false));
  const auto before = f.session;
  // The function receives the session to work on, so that a case changes its own copy and not the
  // fixture.
  struct Case {
    const char* name;
    std::function<std::optional<ShootingPhotoVersionError>(LiveShootingSession&)> run;
    ShootingPhotoVersionError expected;
  };
  // The operations return different result types; this reduces them to an optional error. Success
  // gives an empty optional, which equals no expected error and so fails the case.
  auto error = [](const auto& result) -> std::optional<ShootingPhotoVersionError> {
    if (result) return std::nullopt;
    return result.error();
  };
  // Some cases use IDs that exist but in the wrong place: A belongs to "p", not "q", and it is
  // listed but not in the trash, so both deleting it from "q" and restoring it report
  // versionNotFound.
  const Case cases[] = {
      {"original", [&](auto& s) { return error(Engine::deleteVersion(f.original, "p", s, false)); },
       ShootingPhotoVersionError::originalProtected},
      {"preparing", [&](auto& s) { return error(Engine::deleteVersion(preparing.versionID, "p", s, false)); },
       ShootingPhotoVersionError::externalEditInProgress},
      {"wrong photo", [&](auto& s) { return error(Engine::deleteVersion(f.a, "q", s, false)); },
       ShootingPhotoVersionError::versionNotFound},
      {"prefer unknown", [&](auto& s) { return error(Engine::setPreferredVersion(UUID::random(), "p", s)); },
       ShootingPhotoVersionError::versionNotFound},
      {"restore unknown", [&](auto& s) { return error(Engine::restoreTrashedVersion(f.a, s)); },
       ShootingPhotoVersionError::versionNotFound},
      {"unsafe sidecar",
       [&](auto& s) {
         auto v = derived(s.photos[0], f.a, ShootingVersionEditingState::idle);
         // The file path of this version remains valid, so the refusal shows that the sidecar path
         // is checked as well, before anything is stored or made preferred.
         v.sidecarRelativePath = "/etc/passwd";
         return error(Engine::registerVersion(v, s, true));
       },
       ShootingPhotoVersionError::invalidRelativePath},
      {"unknown photo",
       [&](auto& s) {
         auto v = derived(s.photos[0], f.a, ShootingVersionEditingState::idle);
         // Built from a photo that exists and then pointed at one that does not, so the photo ID
         // is all that is wrong with it.
         v.photoID = "gone";
         return error(Engine::registerVersion(v, s, true));
       },
       ShootingPhotoVersionError::photoNotFound},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so a change made by one cannot carry over into the next.
    auto session = before;
    EXPECT_EQ(c.run(session), c.expected) << c.name;
    EXPECT_EQ(session, before) << c.name;
  }
  // The editing guard can be lifted; a version open in an editor may always go.
  EXPECT_TRUE(Engine::deleteVersion(preparing.versionID, "p", f.session, true));
  EXPECT_TRUE(Engine::deleteVersion(f.b, "p", f.session, false));
}

TEST(ShootingPhotoVersionEngine, ReRegisteringTrashingAgainAndRestoringIntoAGonePhoto) {
  Fixture f;
  // A version registered again replaces the first one where it stood.
  auto renamed = *Engine::version(f.a, "p", f.session);
  // The copy keeps its version ID, and that ID is what makes the registration a replacement: the
  // list keeps three entries in the same order.
  renamed.displayName = "Renamed";
  ASSERT_TRUE(Engine::registerVersion(renamed, f.session, false));
  EXPECT_EQ(f.ids("p"), (std::vector{f.original, f.a, f.b}));
  EXPECT_EQ(Engine::version(f.a, "p", f.session)->displayName, "Renamed");

  // Trashed again with another entry in between: one entry, the later, at the end.
  f.trash(f.b);
  // The trash is B, A at this point. Restoring B leaves A, and trashing B again appends it, giving
  // A, B.
  f.trash(f.a);
  ASSERT_TRUE(Engine::restoreTrashedVersion(f.b, f.session));
  f.trash(f.b);
  EXPECT_EQ(f.trashIDs(), (std::vector{f.a, f.b}));

  // The photo left the shooting: the entry stays in the trash.
  auto gone = f.session;
  // Only the photo is removed; its versions and trash entries remain in the session, which is the
  // state the restore has to cope with.
  std::erase_if(gone.photos.vector(), [](const auto& photo) { return photo.photoID == "p"; });
  const auto restored = Engine::restoreTrashedVersion(f.a, gone);
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error(), ShootingPhotoVersionError::photoNotFound);
  // Both entries are still there: a failed restore must not take its entry out, or the version
  // would be lost.
  EXPECT_EQ(gone.trashedPhotoVersions->size(), 2u);

  // No parent and no Original left: the last remaining version becomes preferred.
  LiveShootingSession bare;
  // Set up by hand, without the migration, because that would add an Original and hide the last
  // fallback.
  bare.photos = {photoNamed("p")};
  // The random parent IDs match nothing in the list, so the fallback to a parent cannot apply
  // either.
  auto x = derived(bare.photos[0], UUID::random(), ShootingVersionEditingState::idle);
  auto y = derived(bare.photos[0], UUID::random(), ShootingVersionEditingState::idle);
  auto z = derived(bare.photos[0], UUID::random(), ShootingVersionEditingState::idle);
  // Both maps are optional and absent in a new session, so emplace creates them before the entry
  // is set.
  bare.photoVersions.emplace()["p"] = {x, y, z};
  bare.preferredVersionIDs.emplace()["p"] = y.versionID;
  ASSERT_TRUE(Engine::deleteVersion(y.versionID, "p", bare, false));
  // Deleting y leaves x and z; the last one, z, is chosen and not the first.
  EXPECT_EQ(Engine::preferredVersionID("p", bare), z.versionID);
}

TEST(ShootingPhotoVersionEngine, MigrationRepairsAndThenLeavesTheShootingAlone) {
  LiveShootingSession session;
  session.photos = {photoNamed("p"), photoNamed("q")};
  auto outcome = Engine::migrateIfNeeded(session);
  // The figure counts Originals created: one each for "p" and "q".
  EXPECT_EQ(outcome, (Engine::MigrationOutcome{Engine::MigrationOutcome::Migrated{2}}));
  EXPECT_EQ(session.photoVersionsMigrationVersion, 1);
  const auto sound = session;
  EXPECT_FALSE(Engine::migrateIfNeeded(session).migrated());
  EXPECT_EQ(session, sound);

  // A preferred ID naming a deleted version, and the list of a photo that left the shooting.
  (*session.preferredVersionIDs)["p"] = UUID::random();
  // Removes "q", the last photo, but leaves its version list and preferred ID behind.
  session.photos.pop_back();
  // The stored migration version is already 1, yet the repair runs: the number alone must not end
  // the work early. The outcome is Migrated with 0, since things were repaired but no Original had
  // to be created.
  EXPECT_EQ(Engine::migrateIfNeeded(session),
            (Engine::MigrationOutcome{Engine::MigrationOutcome::Migrated{0}}));
  EXPECT_EQ(Engine::preferredVersionID("p", session), Engine::versions("p", session).front().versionID);
  EXPECT_FALSE(session.photoVersions->contains("q"));
  EXPECT_FALSE(session.preferredVersionIDs->contains("q"));

  // Without photos there is nothing to create and the version map stays absent, but the number is
  // still written, so the run counts as a migration.
  LiveShootingSession empty;
  EXPECT_EQ(Engine::migrateIfNeeded(empty),
            (Engine::MigrationOutcome{Engine::MigrationOutcome::Migrated{0}}));
  EXPECT_FALSE(empty.photoVersions);
  EXPECT_EQ(empty.photoVersionsMigrationVersion, 1);
}

TEST(ShootingPhotoVersionEngine, EnsureOriginalKeepsAnOriginalAnywhereInTheList) {
  LiveShootingSession session;
  session.photos = {photoNamed("p")};
  auto extra = derived(session.photos[0], UUID::random(), ShootingVersionEditingState::idle);
  // A derived version can be registered before an Original exists; it is the only entry and the
  // preferred one.
  ASSERT_TRUE(Engine::registerVersion(extra, session, true));
  Engine::ensureOriginalVersion(session.photos[0], session);
  ASSERT_EQ(Engine::versions("p", session).size(), 2u);
  // The Original is inserted at the front, ahead of the version that was there first, and does not
  // take over as preferred.
  EXPECT_TRUE(Engine::versions("p", session).front().isOriginal);
  EXPECT_EQ(Engine::preferredVersionID("p", session), extra.versionID);  // kept
  auto moved = session;
  // Now the Original stands second. It has to be found by its flag and not by its position,
  // otherwise a second Original would be added.
  std::swap((*moved.photoVersions)["p"][0], (*moved.photoVersions)["p"][1]);
  const auto before = moved;
  Engine::ensureOriginalVersion(moved.photos[0], moved);
  EXPECT_EQ(moved, before);
}

// Two separate defences: sanitizing turns arbitrary text into one usable folder name, while the
// path check changes nothing and only accepts or refuses.
TEST(ShootingPhotoVersionPaths, SanitizingAndTheSafePathCheck) {
  struct Case {
    std::string text;
    std::string sanitized;
  };
  // Separators, colon, pipe and the null character become underscores, and outer spaces go. Text
  // that is empty, blank or only dots becomes "item", while dots inside a name stay. Long names
  // are cut to 120 characters. The explicit length 4 keeps the null character, at which a plain
  // literal would end.
  const Case sanitize[] = {{"a/b:c", "a_b_c"},  {"  x  ", "x"},
                           {"", "item"},        {"   ", "item"},
                           {"..", "item"},      {"a..b", "a..b"},
                           {".", "item"},       {std::string(200, 'a'), std::string(120, 'a')},
                           {"p\\q|r", "p_q_r"}, {std::string("n\0ul", 4), "n_ul"}};
  for (const auto& c : sanitize) EXPECT_EQ(Engine::sanitizePathComponent(c.text), c.sanitized) << c.text;
  // 120 characters of four bytes each would pass NAME_MAX; the folder name stays within 200 bytes.
  std::string wide;
  // 120 rounds of four bytes make 480 bytes, while the limit of 120 characters is not exceeded.
  // Only a limit counted in bytes shortens this name.
  for (int i = 0; i < 120; ++i) wide += "\xF0\x9F\x93\xB7";
  EXPECT_LE(Engine::sanitizePathComponent(wide).size(), Engine::maxComponentBytes);

  // A path is refused if it is blank, absolute, starts with a tilde, holds a null character or has
  // a part that is empty, "." or "..". "a/b/" fails because its last part is empty.
  const std::pair<std::string, bool> paths[] = {{"Versions/A/B/f.cr3", true},
                                                {"", false},
                                                {"  ", false},
                                                {"/abs", false},
                                                {"~/x", false},
                                                {"a//b", false},
                                                {"a/b/", false},
                                                {"a/./b", false},
                                                {"a/../b", false},
                                                {"..", false},
                                                {std::string("a\0b", 3), false}};
  for (const auto& [path, safe] : paths) EXPECT_EQ(Engine::isSafeRelativePath(path), safe) << path;
  // A photo ID of dots still lands inside "Versions".
  EXPECT_EQ(Engine::photoVersionsRelativePath(".."), "Versions/item");
}

TEST(ShootingPhotoVersionPaths, OriginalOfAPhoto) {
  LiveShootingPhoto photo;
  photo.photoID = "p";
  photo.committedName = "IMG_0001.HEIC";
  photo.receivedAt = Date::fromSecondsSince1970(100);
  // The Original's path is the committed name under "Originals", and both of its dates are the
  // time of receipt, not the current time.
  const auto a = Engine::makeOriginalVersion(photo);
  EXPECT_EQ(a.relativeFilePath, "Originals/IMG_0001.HEIC");
  EXPECT_EQ(a.createdAt, photo.receivedAt);
  EXPECT_EQ(a.modifiedAt, photo.receivedAt);
  EXPECT_TRUE(a.isOriginal);
  EXPECT_TRUE(a.isAvailable);
  EXPECT_EQ(a.displayName, "Original");
  // Each call draws a new ID, so calling it twice gives two different versions of one photo. The
  // ID has to be stored and read back, not made again.
  EXPECT_NE(Engine::makeOriginalVersion(photo).versionID, a.versionID);
  // Availability follows the storage state: these four count as available, and failed, checked
  // below, does not.
  for (auto state : {LiveShootingStorageState::received, LiveShootingStorageState::assigned,
                     LiveShootingStorageState::storing, LiveShootingStorageState::stored}) {
    photo.storageState = state;
    EXPECT_TRUE(Engine::makeOriginalVersion(photo).isAvailable) << static_cast<int>(state);
  }
  photo.storageState = LiveShootingStorageState::failed;
  EXPECT_FALSE(Engine::makeOriginalVersion(photo).isAvailable);
}

TEST(ShootingPhotoVersionPaths, FileTypesSummariesAndDerivedVersions) {
  // The extension is matched without regard to case. The second argument marks an Original and
  // outranks the extension: "psd" would otherwise not come out as original.
  EXPECT_EQ(Engine::fileType("CR3", false), ShootingVersionFileType::rawCopy);
  EXPECT_EQ(Engine::fileType("Tif", false), ShootingVersionFileType::tiff);
  EXPECT_EQ(Engine::fileType("png", false), ShootingVersionFileType::other);
  EXPECT_EQ(Engine::fileType("psd", true), ShootingVersionFileType::original);

  // The colon in the ID has to be replaced in a path. The expected folder is therefore built by
  // versionPackageRelativePath from the same raw ID instead of being spelled out.
  const auto photo = photoNamed("p:1");
  const Date now = Date::fromSecondsSince1970(1'700'000'000);
  auto dng = Engine::makeDerivedVersion(photo, UUID::random(), ShootingExternalApplication::lightroom,
                                        ShootingVersionFileType::rawCopy, "Team Red", "dng", "LR", now,
                                        std::nullopt);
  // Both this version and the NEF one are raw copies, but the DNG gets no sidecar, so the
  // extension decides as well as the file type.
  EXPECT_FALSE(dng.sidecarRelativePath);
  // No product was given: a Lightroom version then records unknown, whereas the Photoshop version
  // below has no product at all.
  EXPECT_EQ(dng.lightroomProduct, ShootingLightroomProduct::unknown);
  // A derived version begins as preparing and unavailable, so creating it does not claim that its
  // file exists.
  EXPECT_EQ(dng.editingState, ShootingVersionEditingState::preparing);
  EXPECT_FALSE(dng.isAvailable);
  EXPECT_EQ(*Engine::packageRelativeDirectory(dng), Engine::versionPackageRelativePath("p:1", dng.versionID));
  EXPECT_EQ(Engine::formatSummary(dng), "DNG");
  EXPECT_EQ(dng.previewRelativePath, *Engine::packageRelativeDirectory(dng) + "/preview.jpg");

  auto nef =
      Engine::makeDerivedVersion(photo, UUID::random(), ShootingExternalApplication::photoshop,
                                 ShootingVersionFileType::rawCopy, "x", "nef", "PS", now, std::nullopt);
  ASSERT_TRUE(nef.sidecarRelativePath);
  // The summary names the sidecar too, in contrast to the plain "DNG" above.
  EXPECT_EQ(Engine::formatSummary(nef), "NEF + XMP");
  EXPECT_FALSE(nef.lightroomProduct);

  // A stem that sanitises to nothing must not make a hidden file or a folder path.
  auto blank =
      Engine::makeDerivedVersion(photo, UUID::random(), ShootingExternalApplication::other,
                                 ShootingVersionFileType::other, "...", "", "Other", now, std::nullopt);
  // The stem "..." is replaced by "Foto", and the empty extension adds no trailing dot.
  EXPECT_TRUE(blank.relativeFilePath.ends_with("/Foto"));
  // Without an extension there is no format to name, so the summary is a dash.
  EXPECT_EQ(Engine::formatSummary(blank), "\u2014");
  LiveShootingSession session;
  session.photos = {photo};
  // Registration refuses unsafe paths, so success shows that the path built from such a stem
  // passes that check.
  EXPECT_TRUE(Engine::registerVersion(blank, session, false));
}

// The remaining listed cases of summaries, sidecars, paths, the editing guard and the display choice.
TEST(ShootingPhotoVersionPaths, SummariesSidecarsPathsAndTheEditingGuard) {
  Fixture f;
  // A reference into the session's photos; the steps below add and delete versions only, so it
  // stays valid.
  const auto& photo = f.session.photos[0];
  const Date now = Date::fromSecondsSince1970(1'700'000'000);
  // Every version made here is a child of p's Original, and none of them is registered by this
  // helper.
  auto make = [&](ShootingExternalApplication app, ShootingVersionFileType type, const char* extension) {
    return Engine::makeDerivedVersion(photo, f.original, app, type, "Edit", extension, "E", now,
                                      std::nullopt);
  };
  const auto cr3 = make(ShootingExternalApplication::lightroom, ShootingVersionFileType::rawCopy, "CR3");
  // The upper-case "CR3" still counts as raw, and the sidecar sits in the same package folder with
  // the same stem as the file.
  EXPECT_EQ(cr3.sidecarRelativePath, *Engine::packageRelativeDirectory(cr3) + "/Edit.xmp");
  EXPECT_FALSE(
      make(ShootingExternalApplication::photoshop, ShootingVersionFileType::psd, "psd").sidecarRelativePath);
  EXPECT_TRUE(make(ShootingExternalApplication::other, ShootingVersionFileType::other, "")
                  .relativeFilePath.ends_with("/Edit"));
  auto jpeg = make(ShootingExternalApplication::photoshop, ShootingVersionFileType::jpeg, "jpg");
  EXPECT_EQ(Engine::formatSummary(jpeg), "JPEG");
  const auto original = Engine::versions("p", f.session).front();  // a copy: the list is a temporary
  EXPECT_EQ(Engine::formatSummary(original), "CR3");
  // The Original lives under "Originals" and not in a package folder of its own, so there is no
  // directory to return.
  EXPECT_FALSE(Engine::packageRelativeDirectory(original));
  // An unsafe path gives no URL, so the check also applies when a path is resolved and not only
  // when a version is registered.
  EXPECT_FALSE(Engine::absoluteURL("/container", "Versions/../x.jpg"));
  // The container "/" exists, but an absent relative path must not be mistaken for the container
  // itself.
  EXPECT_FALSE(Engine::fileExists("/", std::nullopt));

  // Updating blocks deletion just as preparing does, and the last argument of deleteVersion lifts
  // the block in the same way.
  jpeg.editingState = ShootingVersionEditingState::updating;
  ASSERT_TRUE(Engine::registerVersion(jpeg, f.session, false));
  const auto before = f.session;
  const auto refused = Engine::deleteVersion(jpeg.versionID, "p", f.session, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ShootingPhotoVersionError::externalEditInProgress);
  EXPECT_EQ(f.session, before);
  EXPECT_TRUE(Engine::deleteVersion(jpeg.versionID, "p", f.session, true));

  // A temporary version of another photo does not count; one of this photo does.
  const UUID ofQ = Engine::versions("q", f.session).front().versionID;
  // The ID taken from "q" is ignored and the choice falls back to A, the preferred version of "p".
  EXPECT_EQ(Engine::resolvedDisplayVersionID("p", ofQ, f.session), f.a);
  // B is shown because it was asked for, although A remains the preferred version.
  EXPECT_EQ(Engine::resolvedDisplayVersionID("p", f.b, f.session), f.b);
}

TEST(ShootingPhotoVersionDisplay, SourceFollowsTypeAndWhatExists) {
  ShootingPhotoVersion v;
  // One preview path serves the whole table. Whether the files exist is passed in as two flags, so
  // nothing has to be on disk.
  v.previewRelativePath = "Versions/p/X/preview.jpg";
  using R = ShootingVersionUnavailableReason;
  using S = ShootingVersionDisplaySource;
  struct Case {
    ShootingVersionFileType type;
    const char* file;
    bool primary, preview;
    S expected;
  };
  // A missing JPEG is reported as such even if a preview exists, while a PSD is shown through its
  // preview only. For a PSD without one, the reason depends on the file: present gives
  // unsupportedFormat, missing gives missingPreview. Type other goes by the extension in any case:
  // "PNG" is shown directly, "webp" through the preview.
  const Case cases[] = {
      {ShootingVersionFileType::jpeg, "Versions/p/X/a.jpg", true, false,
       S::primaryFile("Versions/p/X/a.jpg")},
      {ShootingVersionFileType::jpeg, "Versions/p/X/a.jpg", false, true, S::unavailable(R::missingPrimary)},
      {ShootingVersionFileType::psd, "Versions/p/X/a.psd", false, true,
       S::previewFile("Versions/p/X/preview.jpg")},
      {ShootingVersionFileType::psd, "Versions/p/X/a.psd", true, false, S::unavailable(R::unsupportedFormat)},
      {ShootingVersionFileType::psd, "Versions/p/X/a.psd", false, false, S::unavailable(R::missingPreview)},
      {ShootingVersionFileType::other, "Versions/p/X/a.PNG", true, true,
       S::primaryFile("Versions/p/X/a.PNG")},
      {ShootingVersionFileType::other, "Versions/p/X/a.webp", true, true,
       S::previewFile("Versions/p/X/preview.jpg")},
  };
  // The same version is reused, so each row must set both the type and the path before asking.
  for (const auto& c : cases) {
    v.fileType = c.type;
    v.relativeFilePath = c.file;
    EXPECT_EQ(Engine::displaySource(v, c.primary, c.preview), c.expected) << c.file;
  }
}

}  // namespace
}  // namespace kelmora
