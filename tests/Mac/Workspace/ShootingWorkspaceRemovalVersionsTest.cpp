// Guards the workspace's versions and its Lightroom hand-off against a whole 100 MB version decoded
// into the thumbnail cache, a thumbnail landing on a photo that left the filmstrip, a temporary view of
// a trashed version that lingers, a hand-off that overwrites changes made while it ran (or fails because
// of them), and outcomes
// that reach the user as the wrong message or none.
#include <gtest/gtest.h>

#include <chrono>

#include "Mac/Foundation/L.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/Process/ChildProcess.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "tests/Mac/Workspace/RemovalTestModel.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace Engine = ShootingPhotoVersionEngine;
using namespace std::chrono_literals;

// The bytes of one real TIFF made by libvips' own command, once for the whole suite (starting it takes
// most of a second). Kept in memory: each test's sandbox takes its temporary folder away.
const std::string& sampleTIFF() {
  // The static local runs the lambda on first use only, and every later call returns the same
  // bytes.
  static const std::string bytes = [] {
    test::TempDir folder("kelmora-version-sample");
    const fs::path made = folder.path() / "sample.tif";
    auto run = ChildProcess::run({"vips", "gaussnoise", made.string(), "1500", "1000"}, 30s);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void and this lambda
    // returns the bytes.
    EXPECT_TRUE(run && run->succeeded());
    // The bytes are read before the return, as the folder's destructor then takes the file away.
    return FileSystem::readTextFile(made).value_or("");
  }();
  return bytes;
}

// One photo, "a", with its original version and one derived version that is preferred. The
// shooting member is a working copy: the store holds the state that counts, and addVersion
// refreshes the copy from it.
struct WorkspaceVersionsTest : ::testing::Test {
  test::RemovalTestModel model;
  LiveShootingSession shooting = test::makeShooting("versions", 1'000);
  fs::path container;
  ShootingPhotoVersion derived;
  std::shared_ptr<ShootingWorkspaceRemoval> removal;

  void SetUp() override {
    shooting.favoritesMigrationVersion = 1;
    LiveShootingPhoto photo;
    photo.photoID = "a";
    photo.sessionID = shooting.sessionID;
    photo.committedName = "a.nef";
    photo.storageState = LiveShootingStorageState::stored;
    shooting.photos.push_back(photo);
    (void)Engine::migrateIfNeeded(shooting);
    ASSERT_TRUE(model.store->save(shooting));
    container = *model.store->places().containerFolder(shooting.sessionID);
    test::writeFile(container / "Originals" / "a.nef");
    // Needs the save above, because addVersion starts by loading the shooting from the store.
    derived = addVersion("Edit");
    model.reviewing = shooting.sessionID;
    model.selected = "a";
    model.addItem("a", container / "Originals" / "a.nef");
    removal = ShootingWorkspaceRemoval::make(model.host());
  }
  // A derived, preferred version of "a" whose file is a real 1500 x 1000 TIFF.
  ShootingPhotoVersion addVersion(const std::string& name) {
    // Loads the current shooting first, so a second call adds to the versions already stored
    // instead of overwriting them with an old copy.
    shooting = *model.store->session(shooting.sessionID);
    // The new version is derived from the first one in the list, which is the original, so
    // versions added one after another are siblings and not a chain.
    auto v =
        Engine::makeDerivedVersion(*shooting.photo("a"), Engine::versions("a", shooting).front().versionID,
                                   ShootingExternalApplication::photoshop, ShootingVersionFileType::tiff,
                                   name, "tif", "PS", Date::now().wholeSeconds(), std::nullopt);
    v.editingState = ShootingVersionEditingState::idle;
    EXPECT_TRUE(Engine::registerVersion(v, shooting, true));
    EXPECT_TRUE(model.store->save(shooting));
    // Version paths are stored relative to the shooting's container and have to be joined with it
    // before any file access.
    const auto file = container / v.relativeFilePath;
    fs::create_directories(file.parent_path());
    test::writeFile(file, sampleTIFF());
    return v;
  }
  // Previews and hand-offs finish on the main queue after the call that began them has returned.
  // This runs that queue until both counts are zero, so results may be checked only after it. A
  // timeout fails the test, but the ASSERT leaves only this function and the calling test goes on.
  void drain() {
    ASSERT_TRUE(test::runMainUntil(
        [&] { return removal->pendingVersionPreviews() == 0 && removal->pendingLightroomHandoffs() == 0; }));
  }
};

TEST_F(WorkspaceVersionsTest, PreferredVersionBecomesAThumbnailSizedFilmstripImage) {
  EXPECT_EQ(removal->preferredVersionID("a"), derived.versionID);
  removal->applyPreferredVersionFilmstripPreview("a", shooting.sessionID);
  EXPECT_FALSE(model.item("a")->thumbReady);  // decoded off the main queue
  drain();
  const auto* item = model.item("a");
  ASSERT_TRUE(item->thumbReady);
  ASSERT_TRUE(item->thumb.bitmap);
  // The 1500 x 1000 source is scaled by 360 / 1500 = 0.24, which gives 1000 x 0.24 = 240 for the
  // height. A full decode would show 1500 here.
  EXPECT_EQ(item->thumb.bitmap->width(), 360);
  EXPECT_EQ(item->thumb.bitmap->height(), 240);
  EXPECT_EQ(model.storedBitmaps, std::vector<std::string>{"a"});

  // The preferred version is looked up in the reviewed shooting, so without one there is no answer
  // even though the photo is still in the filmstrip.
  model.reviewing.reset();
  EXPECT_FALSE(removal->preferredVersionID("a"));
}

TEST_F(WorkspaceVersionsTest, AThumbnailForAPhotoThatLeftTheFilmstripIsDropped) {
  removal->applyPreferredVersionFilmstripPreview("a", shooting.sessionID);
  // The item goes after the decode was requested and before its result is delivered, so the check
  // for the item has to happen on delivery. Without it the bitmap would still be stored for "a".
  model.items.clear();
  drain();
  EXPECT_TRUE(model.storedBitmaps.empty());
}

TEST_F(WorkspaceVersionsTest, VersionCountNeverShowsBelowOne) {
  // A count of 0 is shown as 1, while 1 and 3 pass unchanged.
  for (auto [count, shown] : {std::pair{0, 1}, {1, 1}, {3, 3}}) {
    removal->updateFilmstripVersionCount("a", count);
    EXPECT_EQ(model.item("a")->versionCount, shown) << count;
  }
  removal->updateFilmstripVersionCount("absent", 3);  // no item: nothing
}

// The photo starts with three versions: the original, derived and second. The first trash leaves
// two and the next leaves only the original, which is why the count shown goes from 2 to 1.
TEST_F(WorkspaceVersionsTest, TrashingTheViewedVersionEndsTheTemporaryViewAndRefreshes) {
  const auto second = addVersion("Second");  // preferred now
  removal->temporaryViewVersionID = second.versionID;
  removal->temporaryViewPhotoID = std::string("a");

  removal->trashPhotoVersion(derived.versionID);  // another one: the view stays
  EXPECT_EQ(removal->temporaryViewVersionID.value(), second.versionID);
  EXPECT_EQ(model.item("a")->versionCount, 2);
  EXPECT_TRUE(model.reloadedThumbnails.empty());  // a derived version is still preferred

  removal->trashPhotoVersion(second.versionID);
  EXPECT_FALSE(removal->temporaryViewVersionID.value());
  EXPECT_FALSE(removal->temporaryViewPhotoID.value());
  EXPECT_EQ(model.item("a")->versionCount, 1);
  // With both derived versions gone the original is what remains, so the filmstrip image has to be
  // loaded again from the photo itself.
  EXPECT_EQ(model.reloadedThumbnails, std::vector<std::string>{"a"});  // not the trashed version's image
  // The revision rises once for each successful trash, and so do the dropped previews and viewer
  // selections checked below.
  EXPECT_EQ(removal->photoVersionDisplayRevision.value(), 2);
  EXPECT_EQ(model.droppedPreviews, (std::vector<std::string>{"a", "a"}));
  ASSERT_EQ(model.viewerSelections.size(), 2u);
  EXPECT_EQ(model.viewerSelections.back().first, "a");
  EXPECT_FALSE(removal->lastExternalEditMessage.value());
  // The trashed version is moved into a package within the shooting's container, not erased.
  EXPECT_TRUE(fs::exists(container / Engine::trashPackageRelativePath("a", second.versionID)));
  // Lets any preview begun by the trashes finish while the model and its folder still exist.
  drain();
}

// Two refusals with different messages: the original version is protected, and an unknown ID gets
// the general failure. Neither raises the display revision, so views are not refreshed for
// nothing.
TEST_F(WorkspaceVersionsTest, RefusedVersionTrashesSayWhy) {
  const auto original = Engine::versions("a", *model.store->session(shooting.sessionID)).front();
  removal->trashPhotoVersion(original.versionID);
  EXPECT_EQ(removal->lastExternalEditMessage.value(), L::text("shooting.versions.delete.originalProtected"));
  removal->trashPhotoVersion(UUID::random());
  EXPECT_EQ(removal->lastExternalEditMessage.value(), L::text("shooting.versions.delete.failed"));
  EXPECT_EQ(removal->photoVersionDisplayRevision.value(), 0);
}

TEST_F(WorkspaceVersionsTest, WithoutLightroomTheHandoffSaysSoAndChangesNothing) {
  // The whole stored shooting is kept for comparison, so any field the failed hand-off changed
  // would show up.
  const auto before = model.store->session(shooting.sessionID);
  removal->editSelectedInLightroom(false, std::nullopt);
  drain();
  EXPECT_EQ(removal->lastExternalEditMessage.value(), L::text("shooting.versions.external.lightroomMissing"));
  EXPECT_EQ(model.store->session(shooting.sessionID), before);

  // Cleared so that the message from the first hand-off cannot be taken for one from the second,
  // which has no selected photo and must stay silent.
  removal->lastExternalEditMessage = std::nullopt;
  model.selected.reset();
  removal->editSelectedInLightroom(false, std::nullopt);
  drain();
  EXPECT_FALSE(removal->lastExternalEditMessage.value());
}

// Replaces the Lightroom hand-off with a recorder: each request is appended to requests and then
// passed to answer, whose result the workspace handles as if it were real. A test must set answer
// before it starts an edit, because calling an empty std::function throws.
struct WorkspaceLightroomTest : WorkspaceVersionsTest {
  std::vector<ShootingLightroomRequest> requests;
  std::function<std::expected<ShootingLightroomResult, ShootingLightroomError>(
      const ShootingLightroomRequest&)>
      answer;
  void SetUp() override {
    WorkspaceVersionsTest::SetUp();
    auto host = model.host();
    host->lightroomHandoff = [this](const ShootingLightroomRequest& request) {
      requests.push_back(request);
      return answer(request);
    };
    // The removal object is made anew from the changed host, since the one from the base SetUp was
    // built without the replaced hand-off.
    removal = ShootingWorkspaceRemoval::make(host);
  }
  static ShootingLightroomError failure(ShootingLightroomError::Kind kind) {
    ShootingLightroomError error;
    error.kind = kind;
    return error;
  }
  // A result that gives the derived version a sidecar, opened in Lightroom.
  ShootingLightroomResult made(const ShootingLightroomRequest&, std::vector<std::string> unsupported) {
    // Builds the result from the derived version whatever the request asked for. It keeps that
    // version's ID, so registering it updates the stored version, and the new sidecar path is what
    // tests look for to see that this happened.
    ShootingLightroomResult result;
    result.openedWith = "Lightroom Classic";
    result.version = derived;
    result.version.sidecarRelativePath = derived.relativeFilePath + ".xmp";
    result.unsupportedNames = std::move(unsupported);
    return result;
  }
};

// Three edits are started before a single drain, with the viewed version changed in between. Each
// request therefore has to take its version IDs when the edit is called, not when the hand-off
// runs, and the requests have to arrive in call order. The answer is an error, so nothing is
// registered along the way.
TEST_F(WorkspaceLightroomTest, TheVersionTheEditStartsFrom) {
  answer = [](const ShootingLightroomRequest&) {
    return std::unexpected(failure(ShootingLightroomError::Kind::notRAW));
  };
  const UUID viewed = UUID::random();
  const UUID earlier = UUID::random();
  removal->editSelectedInLightroom(false, std::nullopt);  // the preferred version
  removal->temporaryViewVersionID = viewed;
  // The viewed version becomes the starting point and the continued one is still passed on beside
  // it.
  removal->editSelectedInLightroom(false, earlier);  // the viewed one, whatever is continued
  removal->temporaryViewVersionID = std::nullopt;
  removal->editSelectedInLightroom(false, earlier);  // continuing: no preferred version
  drain();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].selectedVersionID, derived.versionID);
  EXPECT_EQ(requests[1].selectedVersionID, viewed);
  EXPECT_EQ(requests[1].continueVersionID, earlier);
  // When an earlier version is continued and none is being viewed, the starting version stays
  // empty instead of falling back to the preferred one.
  EXPECT_FALSE(requests[2].selectedVersionID);
  EXPECT_EQ(requests[2].container, container);
  EXPECT_TRUE(requests[2].openInApp);
  EXPECT_EQ(removal->lastExternalEditMessage.value(), L::text("shooting.versions.external.needsRAW"));
}

TEST_F(WorkspaceLightroomTest, AmbiguousEarlierVersionsBecomeCandidatesInVersionOrder) {
  const auto second = addVersion("Second");
  answer = [&](const ShootingLightroomRequest&) {
    auto error = failure(ShootingLightroomError::Kind::lightroomVersionAmbiguous);
    // Given in the reverse of version order on purpose: the candidates must come out as derived,
    // then second, so copying the error's list as it stands would fail.
    error.candidateVersionIDs = {second.versionID, derived.versionID};
    return std::unexpected(error);
  };
  removal->editSelectedInLightroom(false, std::nullopt);
  drain();
  ASSERT_EQ(removal->lightroomVersionPickCandidates.value().size(), 2u);
  EXPECT_EQ(removal->lightroomVersionPickCandidates.value()[0].versionID, derived.versionID);
  EXPECT_EQ(removal->lightroomVersionPickCandidates.value()[1].versionID, second.versionID);
  // An ambiguous hand-off asks the user to pick, so it leaves no error message.
  EXPECT_FALSE(removal->lastExternalEditMessage.value());

  // The second edit names the picked version. Its success has to empty the candidates, or the user
  // would be asked again.
  answer = [&](const ShootingLightroomRequest& request) { return made(request, {"Masks", "Healing"}); };
  removal->editSelectedInLightroom(false, derived.versionID);
  drain();
  EXPECT_TRUE(removal->lightroomVersionPickCandidates.value().empty());
  // The edits that could not be carried over are joined with a comma and a space into the one
  // argument of the message.
  EXPECT_EQ(removal->lastExternalEditMessage.value(),
            L::format("shooting.versions.external.partialXMP", {std::string("Masks, Healing")}));
  const auto stored = Engine::version(derived.versionID, "a", *model.store->session(shooting.sessionID));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->sidecarRelativePath, derived.relativeFilePath + ".xmp");
  EXPECT_EQ(removal->photoVersionDisplayRevision.value(), 1);
  // Both the version's file and its sidecar are watched, the file first, and both paths are
  // absolute.
  ASSERT_EQ(model.watched.size(), 2u);
  EXPECT_EQ(model.watched[0],
            (std::pair<std::string, std::string>{"a", (container / derived.relativeFilePath).string()}));
  EXPECT_EQ(model.watched[1].second, (container / derived.relativeFilePath).string() + ".xmp");
}

// The version is registered on the shooting as it stands then: a change made meanwhile stays, and the
// hand-off still succeeds (comparing whole shootings once failed every hand-off during a live shooting).
TEST_F(WorkspaceLightroomTest, AChangeMadeWhileTheHandoffRanIsKeptAndTheVersionStillRegisters) {
  answer = [&](const ShootingLightroomRequest& request) {
    // The rename is saved from inside the hand-off, so it falls between the start of the edit and
    // the registration of its result. Saving a shooting loaded before the hand-off would bring the
    // old name back.
    auto meanwhile = *model.store->session(shooting.sessionID);
    meanwhile.name = "renamed meanwhile";
    EXPECT_TRUE(model.store->save(meanwhile));
    return made(request, {});
  };
  removal->editSelectedInLightroom(true, std::nullopt);
  drain();
  const auto after = *model.store->session(shooting.sessionID);
  EXPECT_EQ(after.name, "renamed meanwhile");
  EXPECT_EQ(Engine::version(derived.versionID, "a", after)->sidecarRelativePath,
            derived.relativeFilePath + ".xmp");
  EXPECT_EQ(removal->lastExternalEditMessage.value(), L::text("shooting.versions.external.lightroomOpened"));

  // A launcher that refused leaves the version registered and says so.
  answer = [&](const ShootingLightroomRequest& request) {
    auto result = made(request, {});
    // An empty openedWith tells the workspace that no application took the file, although the
    // version itself was made.
    result.openedWith.reset();
    return result;
  };
  removal->editSelectedInLightroom(true, std::nullopt);
  drain();
  EXPECT_EQ(removal->lastExternalEditMessage.value(), L::text("shooting.versions.external.openFailed"));
}

// A failure's own description is shown word for word when there is one, as with "The copy
// failed.", and otherwise the text is chosen by the kind of error.
TEST_F(WorkspaceLightroomTest, EachOutcomeHasItsMessage) {
  struct Case {
    ShootingLightroomError::Kind kind;
    std::optional<std::string> description;
    std::string expected;
  } cases[] = {
      {ShootingLightroomError::Kind::metadataToolMissing, std::nullopt,
       L::text("shooting.versions.external.metadataToolMissing")},
      {ShootingLightroomError::Kind::packageFailed, std::string("The copy failed."), "The copy failed."},
      {ShootingLightroomError::Kind::other, std::nullopt, L::text("shooting.versions.external.failed")},
  };
  for (const auto& c : cases) {
    // The lambda refers to the loop's current case, so the drain has to finish before the next
    // round replaces both.
    answer = [&](const ShootingLightroomRequest&) {
      auto error = failure(c.kind);
      error.description = c.description;
      return std::unexpected(error);
    };
    removal->editSelectedInLightroom(false, std::nullopt);
    drain();
    EXPECT_EQ(removal->lastExternalEditMessage.value(), c.expected);
  }
  answer = [&](const ShootingLightroomRequest& request) {
    auto result = made(request, {});
    // The result still names an application that opened the file, but the missing preferred one
    // takes precedence: the user sees the fallback message and not the plain opened one.
    result.missingPreferredApp = true;
    return result;
  };
  removal->editSelectedInLightroom(false, std::nullopt);
  drain();
  EXPECT_EQ(removal->lastExternalEditMessage.value(),
            L::text("shooting.versions.external.lightroomFallback"));
}

}  // namespace
}  // namespace kelmora
