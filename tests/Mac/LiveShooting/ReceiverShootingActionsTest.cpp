// Guards against the receiver's shooting, library and transfer actions leaving the wrong shooting live,
// changing libraries under a live shooting, showing the wrong notice, deleting caches that still belong
// to a known library, and a library copy's sheet losing track of cancel, progress or its receipt.

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Library/ShootingContainerCopy.hpp"
#include "Mac/LiveShooting/ReceiverShootingActions.hpp"
#include "Mac/LiveShooting/ShootingDiskCacheCleanup.hpp"
#include "Mac/LiveShooting/ShootingLibraryTransfer.hpp"
#include "Mac/Store/LiveShootingStoreLibraryAccess.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/LiveShooting/StoreShootingHosts.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Kind = ShootingTransferSheet::Phase::Kind;

// A real store and catalog on a default library in a temporary folder. The worker is the main queue,
// so the test decides when background work runs (one MainQueue::drain() per hop).
struct ActionsWorld : ::testing::Test {
  test::XdgSandbox home;  // a deleted shooting goes to the user's Trash
  test::TempDir dir;
  // Members are built in declaration order and each of the next ones reads an earlier one: the
  // manifest is written into this package, the store opens on it, the access wraps the store and
  // the catalog takes the access. Moving one up would read a member that is not built yet.
  // Destruction runs the other way, so the temporary folder outlives the store and the catalog.
  fs::path defaultPackage = dir / "Pictures" / "Kelmora Library.kelmoralibrary";
  // Kept for its libraryID, which tests expect as the first half of each recorded thumbnail entry
  // and as a folder name in the thumbnail cache.
  KelmoraLibraryManifest defaultManifest = *LibraryManifestStorage::ensure(defaultPackage);
  LiveShootingStore store{{defaultPackage, std::nullopt}};
  LiveShootingStoreLibraryAccess access{store};
  ShootingLibraryCatalog catalog{access, dir / "Support", defaultPackage};

  std::vector<std::string> notices;
  int publishes = 0;
  int closes = 0;
  int workspaces = 0;
  std::optional<UUID> opened;
  // What presentOpened answers. Setting it to false lets a shooting go live while its view fails
  // to open.
  bool canOpen = true;
  std::set<UUID> refused;  // reactivations the coordinator refuses
  std::vector<fs::path> reveals;
  // Library ID first, then session ID, in the order removeThumbnailSession receives them.
  std::vector<std::pair<UUID, UUID>> thumbnailSessions;
  std::vector<UUID> previewSessions, indexRemovals, retired, thumbnailLibraries;
  std::vector<std::string> adoptedReviews;
  std::set<std::string> forgottenFlags;
  // Tests that replace an operation fill this before make(), which passes it to the constructor.
  // Left as it is, the actions do the real file work, as the library copy tests show.
  ReceiverShootingActions::Operations operations;
  std::shared_ptr<ReceiverShootingActions> actions;

  int refreshed = 0;
  std::vector<UUID> started;  // photo transfers asked for, by destination
  bool diskCaches = false;    // the clean-up goes to the user's disk caches instead of the lists

  // Records what the actions ask into the world's fields; refused reactivations and a workspace that
  // cannot open come from the world.
  struct Recorder final : test::StoreShootingHosts, ShootingRemovalCleanup {
    ActionsWorld& w;
    // The real clean-up, reached only while diskCaches is set.
    ShootingDiskCacheCleanup disk;
    explicit Recorder(ActionsWorld& world) : StoreShootingHosts(world.store), w(world) {}

    void notice(std::string_view key) override { w.notices.emplace_back(key); }
    std::string text(std::string_view key) override {
      // Any other key gives an empty text. The suffix carries its own leading space, and the en
      // dash in the expected name "Studio – Copy" is not part of it.
      return key == "shooting.manage.copySuffix" ? std::string(" Copy") : "";
    }
    void publishStatus() override { ++w.publishes; }
    std::optional<UUID> openedSessionID() override { return w.opened; }
    void setOpenedSessionID(const UUID& id) override { w.opened = id; }
    std::optional<LiveShootingSession> reactivate(const UUID& id) override {
      // A refusal returns before the store is touched, so whatever was ended beforehand stays
      // ended unless the actions bring it back. An ID outside the set goes through the real
      // lifecycle.
      if (w.refused.contains(id)) return std::nullopt;
      return store_.lifecycle().reactivate(id);
    }
    bool presentOpened(const LiveShootingSession&) override { return w.canOpen; }
    void closeOpened() override {
      ++w.closes;
      // Clearing the ID as well as counting lets a test check that the opened shooting is really
      // gone, not just that a close was asked for.
      w.opened.reset();
    }
    void refreshOpenedStorage() override { ++w.refreshed; }
    void presentWorkspace() override { ++w.workspaces; }
    void startPhotoTransfer(const UUID&, const UUID& to, const std::set<std::string>&, bool) override {
      // Only the destination is kept; the source, the photo IDs and the flag are not checked by
      // any test here.
      w.started.push_back(to);
    }
    void reveal(const fs::path& p) override { w.reveals.push_back(p); }
    void adoptReview(const std::string& id, const PortableShootingReview&) override {
      w.adoptedReviews.push_back(id);
    }
    // Assigned, not added: a second call would replace the IDs of the first.
    void forgetReviewFlags(const std::set<std::string>& ids) override { w.forgottenFlags = ids; }

    void removeThumbnailSession(const UUID& l, const UUID& s) override {
      // Returning here skips the list, so with diskCaches set the recorded lists stay empty and a
      // test has to look at the folders instead.
      if (w.diskCaches) return disk.removeThumbnailSession(l, s);
      w.thumbnailSessions.emplace_back(l, s);
    }
    void removePreviewSession(const UUID& s) override {
      if (w.diskCaches) return disk.removePreviewSession(s);
      w.previewSessions.push_back(s);
    }
    void removeThumbnailLibrary(const UUID& l) override {
      if (w.diskCaches) return disk.removeThumbnailLibrary(l);
      w.thumbnailLibraries.push_back(l);
    }
    // This and retireSnapshot have no disk variant and record whatever diskCaches says.
    void removeFromSessionIndex(const UUID& s) override { w.indexRemovals.push_back(s); }
    void retireSnapshot(const UUID& s) override { w.retired.push_back(s); }
  };
  // The recorder's constructor reads world.store, so this member has to stay below the store.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>(*this);

  // One recorder fills all three host roles, so whichever role the actions call, the result lands
  // in the same world fields.
  ReceiverShootingActions::Hosts hosts() { return {recorder, recorder, recorder}; }
  // Replaces any earlier actions object. The returned reference is good for as long as the actions
  // member keeps this instance.
  ReceiverShootingActions& make() {
    actions =
        std::make_shared<ReceiverShootingActions>(store, catalog, hosts(), operations, DispatchQueue::main());
    return *actions;
  }
  void TearDown() override {
    // Queued blocks may still point at the world, so they run here, while its members are alive.
    // The catalog's saves are flushed next, before the temporary folder goes away with the
    // members.
    MainQueue::runUntilIdle();
    catalog.flushSaves();
  }

  UUID dormant(const std::string& name) {
    return store.lifecycle().createDormant(name, Date::now()).sessionID;
  }
  // Goes straight to the store's lifecycle and not through the recorder, so the refused set does
  // not apply and nothing is counted as a publish.
  UUID live(const std::string& name) {
    auto id = dormant(name);
    EXPECT_TRUE(store.lifecycle().reactivate(id));
    return id;
  }
  // Dereferences the lookup, so the ID must belong to a shooting the store still holds. After a
  // delete, check store.session() instead.
  bool isLive(const UUID& id) const { return store.session(id)->state == LiveShootingLifecycle::active; }
  std::optional<UUID> activeID() const {
    auto a = store.currentActive();
    return a ? std::optional(a->sessionID) : std::nullopt;
  }
  // A shooting with one original and a review mark, its file in Originals.
  UUID withPhoto(const std::string& name) {
    // A local value: the photo and the review added below reach the store only through the save at
    // the end.
    auto session = store.lifecycle().createDormant(name, Date::now());
    auto container = *store.places().containerFolder(session.sessionID);
    fs::create_directories(container / "Originals");
    std::ofstream(container / "Originals" / "p1.jpg") << "jpeg bytes";
    LiveShootingPhoto photo;
    photo.photoID = "p1";
    photo.sessionID = session.sessionID;
    photo.sourceDeviceID = "phone";
    photo.filename = "IMG_1.JPG";
    // Matches the file written above. The filename differs from it, so code that looked for
    // IMG_1.JPG in Originals would find nothing.
    photo.committedName = "p1.jpg";
    photo.receivedAt = Date::now();
    session.photos.push_back(LiveShootingPhoto::make(photo));
    PortableShootingReview review;
    review.rating = 4;
    // Keyed by photo ID, not by file name. The delete test expects this same key among the
    // forgotten flags, and the duplicate test expects it to be absent from the adopted ones.
    session.reviews = std::map<std::string, PortableShootingReview>{{"p1", review}};
    EXPECT_TRUE(store.save(session));
    return session.sessionID;
  }
  // Writes a manifest but does not tell the catalog. Tests that address the library by its ID call
  // registerLibrary themselves; those that pass its path do not need to.
  fs::path otherLibrary(const std::string& name) {
    auto root = dir / "Volumes" / (name + ".kelmoralibrary");
    EXPECT_TRUE(LibraryManifestStorage::ensure(root));
    return root;
  }
  // Returns a copy of the current value, empty when no sheet is shown. A copy taken earlier does
  // not follow later phases. The actions must exist before this is called.
  std::optional<ShootingTransferSheet> sheet() const { return *actions->shootingTransfer; }
};

TEST(ReceiverShootingNoticeKeys, StoreAndCatalogErrorsMapToTheirNotices) {
  // The last three errors share the general failure notice; the other four each have a key of
  // their own.
  const std::vector<std::pair<StoreError, std::string_view>> store = {
      {StoreError::storageUnavailable, "shooting.storage.resume.unavailable"},
      {StoreError::storageActive, "shooting.manage.liveFirst"},
      {StoreError::storageUnsafe, "shooting.storage.delete.unsafe"},
      {StoreError::alreadyInLibrary, "shooting.manage.move.same"},
      {StoreError::missingSession, "shooting.manage.failed"},
      {StoreError::copyFailed, "shooting.manage.failed"},
      {StoreError::deleteFailed, "shooting.manage.failed"},
  };
  for (auto [error, key] : store) EXPECT_EQ(manageNoticeKey(error), key) << key;
  const std::vector<std::pair<ShootingLibraryCatalogError, std::string_view>> library = {
      {ShootingLibraryCatalogError::invalid, "shooting.library.invalid"},
      {ShootingLibraryCatalogError::unavailable, "shooting.library.offline"},
      {ShootingLibraryCatalogError::activeShooting, "shooting.manage.liveFirst"},
      {ShootingLibraryCatalogError::unsavedChanges, "shooting.library.unsaved"},
      {ShootingLibraryCatalogError::alreadyExists, "shooting.library.exists"},
      {ShootingLibraryCatalogError::invalidName, "shooting.library.rename.empty"},
      {ShootingLibraryCatalogError::writeFailed, "shooting.manage.failed"},
  };
  for (auto [error, key] : library) EXPECT_EQ(libraryNoticeKey(error), key) << key;
}

TEST(ReceiverShootingReactivateDecision, DependsOnTheOpenedStateAndTheLiveShooting) {
  auto opened = test::makeShooting("opened", 1);
  auto other = UUID::random();
  using K = LiveShootingReactivateDecision::Kind;
  // A dormant opened shooting is ready when nothing is live, and also when the live ID is its own.
  EXPECT_EQ(LiveShootingReactivateDecision::decide(opened, std::nullopt).kind, K::ready);
  EXPECT_EQ(LiveShootingReactivateDecision::decide(opened, opened.sessionID).kind, K::ready);
  EXPECT_EQ(LiveShootingReactivateDecision::decide(opened, other),
            (LiveShootingReactivateDecision{K::endCurrentFirst, other}));
  // The opened shooting's own state outranks the other live one: with the same other ID, the
  // answer changes from endCurrentFirst to notEnded.
  opened.state = LiveShootingLifecycle::active;
  EXPECT_EQ(LiveShootingReactivateDecision::decide(opened, other).kind, K::notEnded);
}

TEST_F(ActionsWorld, ReactivateOpenedEndsTheCurrentOnlyWhenAskedAndRestoresItOnRefusal) {
  auto& a = make();
  EXPECT_FALSE(a.reactivateOpenedShooting(true));  // nothing opened
  auto current = live("current");
  opened = dormant("opened");
  // The argument is the permission to end the live shooting. Without it the call fails and current
  // is left running.
  EXPECT_FALSE(a.reactivateOpenedShooting(false));
  EXPECT_TRUE(isLive(current));

  // Only the opened ID is refused, so bringing the earlier shooting back still succeeds. Without
  // that step no shooting would be live after the failed attempt.
  refused.insert(*opened);
  EXPECT_FALSE(a.reactivateOpenedShooting(true));
  EXPECT_EQ(activeID(), current);  // the ended one is live again

  refused.clear();
  EXPECT_TRUE(a.reactivateOpenedShooting(true));
  EXPECT_EQ(activeID(), opened);
  // Permission to end the current one does not help here, since the current one is the opened one.
  // The call must fail without ending it.
  EXPECT_FALSE(a.reactivateOpenedShooting(true));  // already live
  EXPECT_EQ(activeID(), opened);
}

TEST_F(ActionsWorld, EndLiveShootingActsOnlyOnTheOpenedLiveShooting) {
  auto& a = make();
  auto current = live("current");
  // First nothing is opened, then a dormant shooting is. Neither call may end current, although it
  // is live throughout.
  a.endLiveShooting();
  opened = dormant("other");
  a.endLiveShooting();
  EXPECT_TRUE(isLive(current));
  opened = current;
  a.endLiveShooting();
  EXPECT_FALSE(activeID());
  // One publish for three calls: the two that did nothing were silent as well.
  EXPECT_EQ(publishes, 1);
}

TEST_F(ActionsWorld, ActivateRestoresTheEndedShootingWhenTheNewOneIsRefused) {
  auto& a = make();
  auto current = live("current");
  auto next = dormant("next");
  refused.insert(next);
  // A refused activation has two effects to undo or avoid: the earlier shooting must be live again
  // and no opened ID may be set.
  EXPECT_FALSE(a.activateLiveShooting(next, true));
  EXPECT_EQ(activeID(), current);
  EXPECT_FALSE(opened);

  refused.clear();
  // The switch itself is not rolled back when the view fails. The call returns false, but next
  // stays live and current stays ended.
  canOpen = false;  // live, yet not opened
  EXPECT_FALSE(a.activateLiveShooting(next, true));
  EXPECT_EQ(activeID(), next);
  EXPECT_FALSE(opened);

  // Ended directly in the store, so no shooting is live and the next call can succeed with false
  // as its permission.
  store.lifecycle().end(next);
  canOpen = true;
  EXPECT_TRUE(a.activateLiveShooting(next, false));
  EXPECT_EQ(opened, next);
  // Of the three attempts only the last one opened its shooting, so only that one may bring up the
  // workspace.
  EXPECT_EQ(workspaces, 1);
}

TEST_F(ActionsWorld, AdoptThatCannotOpenLeavesThePreviousShootingLive) {
  auto& a = make();
  auto current = live("current");
  auto next = dormant("next");
  EXPECT_FALSE(a.adoptLiveShooting(UUID::random()));
  // The opposite of activateLiveShooting, where a shooting that cannot open stays live: here the
  // earlier one has to be live afterwards.
  canOpen = false;
  EXPECT_FALSE(a.adoptLiveShooting(next));
  EXPECT_EQ(activeID(), current);
  // The other way to fail: the view would open, but the lifecycle refuses. The result for current
  // must be the same.
  refused.insert(next);
  canOpen = true;
  EXPECT_FALSE(a.adoptLiveShooting(next));
  EXPECT_EQ(activeID(), current);
  refused.clear();
  EXPECT_TRUE(a.adoptLiveShooting(next));
  EXPECT_EQ(activeID(), next);
  EXPECT_EQ(opened, next);
}

TEST_F(ActionsWorld, DeleteRefusesTheLiveShootingAndCleansUpAfterAnEndedOne) {
  auto& a = make();
  auto current = live("current");
  a.deleteLiveShooting(current);
  // Deletion may finish in later main queue hops, so each delete is followed by running the queue
  // until idle before anything is checked.
  MainQueue::runUntilIdle();
  EXPECT_EQ(notices, std::vector<std::string>{"shooting.manage.liveFirst"});
  EXPECT_TRUE(store.session(current));

  auto doomed = withPhoto("doomed");
  // Read before the delete, because afterwards the store no longer holds the shooting whose folder
  // is being asked for.
  auto container = *store.places().containerFolder(doomed);
  opened = doomed;
  a.deleteLiveShooting(doomed);
  MainQueue::runUntilIdle();
  EXPECT_FALSE(store.session(doomed));
  EXPECT_FALSE(fs::exists(container));
  // Thumbnails are filed under library and session, previews under the session alone, which is why
  // the two expectations differ in shape.
  EXPECT_EQ(thumbnailSessions, (std::vector<std::pair<UUID, UUID>>{{defaultManifest.libraryID, doomed}}));
  EXPECT_EQ(previewSessions, std::vector<UUID>{doomed});
  EXPECT_EQ(indexRemovals, std::vector<UUID>{doomed});
  EXPECT_EQ(retired, std::vector<UUID>{doomed});
  EXPECT_EQ(forgottenFlags, std::set<std::string>{"p1"});
  // The close comes from the second delete, whose target was the opened shooting. The refused
  // first one ran while nothing was opened.
  EXPECT_EQ(closes, 1);
}

TEST_F(ActionsWorld, DeleteKeepsThumbnailsWithoutAReadableManifestButDropsPreviews) {
  auto& a = make();
  auto doomed = dormant("doomed");
  // Opening the stream truncates library.json, so the libraryID can no longer be read. The
  // thumbnail folder cannot be named without it, while the preview folder needs just the session
  // ID.
  std::ofstream(defaultPackage / "library.json") << "{ not json";
  a.deleteLiveShooting(doomed);
  MainQueue::runUntilIdle();
  EXPECT_TRUE(thumbnailSessions.empty());
  EXPECT_EQ(previewSessions, std::vector<UUID>{doomed});
}

TEST_F(ActionsWorld, DuplicateCopiesFilesAndReviewsUnderANewIdentityAndRefusesTheLiveShooting) {
  auto& a = make();
  auto current = live("current");
  a.duplicateLiveShooting(current);
  MainQueue::runUntilIdle();
  EXPECT_EQ(notices, std::vector<std::string>{"shooting.manage.liveFirst"});
  // Only current is there, so the refused duplicate left no half-made shooting behind.
  EXPECT_EQ(store.sessions().size(), 1u);

  auto source = withPhoto("Studio");
  a.duplicateLiveShooting(source);
  MainQueue::runUntilIdle();
  // The same source again: "Studio – Copy" is taken by now, so the second copy has to become
  // "Studio – Copy 2".
  a.duplicateLiveShooting(source);
  MainQueue::runUntilIdle();
  std::set<std::string> names;
  std::vector<std::string> copiedIDs;
  for (const auto& s : store.sessions()) {
    names.insert(s.name);
    if (s.sessionID == source || s.sessionID == current) continue;
    EXPECT_EQ(test::readText(*store.places().containerFolder(s.sessionID) / "Originals" / "p1.jpg"),
              "jpeg bytes");
    // The photo records must be rewritten too. A copied record that kept the source's session ID
    // would point back at the source.
    EXPECT_EQ(s.photos.at(0).sessionID, s.sessionID);
    copiedIDs.push_back(s.photos.at(0).photoID);
  }
  EXPECT_EQ(names, (std::set<std::string>{"current", "Studio", "Studio \xE2\x80\x93 Copy",
                                          "Studio \xE2\x80\x93 Copy 2"}));
  // The copies' marks are adopted under their own new photo keys.
  std::sort(copiedIDs.begin(), copiedIDs.end());
  // Both lists are sorted because the store's order of sessions and the order in which reviews
  // were adopted need not agree.
  std::sort(adoptedReviews.begin(), adoptedReviews.end());
  EXPECT_EQ(adoptedReviews, copiedIDs);
  // Adopting under "p1" would put the copy's marks on the source's photo, which still uses that
  // key.
  EXPECT_EQ(std::count(adoptedReviews.begin(), adoptedReviews.end(), "p1"), 0);
  // One for each finished duplicate; the refusal at the start published nothing.
  EXPECT_EQ(publishes, 2);
}

TEST_F(ActionsWorld, ShowInFinderRevealsAnExistingContainerOnly) {
  auto& a = make();
  auto id = dormant("here");
  // An unknown ID has no container, so it is skipped without a reveal. The single entry expected
  // below belongs to the second call.
  a.showLiveShootingInFinder(UUID::random());
  a.showLiveShootingInFinder(id);
  EXPECT_EQ(reveals, std::vector<fs::path>{*store.places().containerFolder(id)});
}

TEST_F(ActionsWorld, LocateReportsTheStoreRefusalAndRefreshesTheOpenedShooting) {
  // Two levels of optional hold three outcomes. An empty outer value means success, an outer value
  // holding a StoreError means the store refused, and an outer value that is itself empty means a
  // failure without a store error.
  std::optional<std::optional<StoreError>> answer = std::optional(StoreError::storageUnavailable);
  // Captures answer by reference, so changing the variable between calls steers the same operation
  // through all three outcomes.
  operations.locateExternal = [&](const UUID&,
                                  const fs::path&) -> std::expected<void, std::optional<StoreError>> {
    if (answer) return std::unexpected(*answer);
    return {};
  };
  make();
  auto id = dormant("moved");
  opened = id;
  actions->locateLiveShooting(id, dir / "elsewhere");
  answer = std::optional<StoreError>();  // a bookmark failure
  actions->locateLiveShooting(id, dir / "elsewhere");
  EXPECT_EQ(notices,
            (std::vector<std::string>{"shooting.storage.resume.unavailable", "shooting.manage.failed"}));
  // Empties the outer level, unlike the assignment above, which emptied just the inner one. From
  // here on the operation succeeds.
  answer.reset();
  actions->locateLiveShooting(id, dir / "elsewhere");
  EXPECT_EQ(refreshed, 1);
  // Three attempts, one publish and one refresh: the failed ones showed their notice and changed
  // nothing else.
  EXPECT_EQ(publishes, 1);
}

TEST_F(ActionsWorld, LibraryGateRefusesEveryChangeWhileAShootingIsLive) {
  auto& a = make();
  auto other = otherLibrary("Other");
  // Registered beforehand, so the refusals by ID below come from the live shooting and not from a
  // library the catalog does not know.
  ASSERT_TRUE(catalog.registerLibrary(other));
  auto otherID = LibraryManifestStorage::read(other)->libraryID;
  auto current = live("current");
  opened = current;
  auto fresh = dir / "Volumes" / "Fresh.kelmoralibrary";
  a.createShootingLibrary(fresh);
  a.openShootingLibrary(other);
  a.activateShootingLibrary(otherID);
  a.useLocalShootingLibrary();
  a.forgetShootingLibrary(otherID);
  // One notice for each of the five calls, all the same. The checks after it confirm that no call
  // got as far as creating, switching, forgetting, closing or publishing.
  EXPECT_EQ(notices, std::vector<std::string>(5, "shooting.manage.liveFirst"));
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(store.root(), defaultPackage);
  EXPECT_TRUE(thumbnailLibraries.empty());
  EXPECT_EQ(opened, current);
  EXPECT_EQ(publishes, 0);
}

TEST_F(ActionsWorld, LibraryChangesShowTheCatalogRefusalOrCloseTheOpenedShooting) {
  auto& a = make();
  auto existing = otherLibrary("Existing");
  // A folder with the package extension but no manifest, which makes opening it invalid. Existing
  // does have a manifest, so creating a library there reports that it exists.
  fs::create_directories(dir / "Plain.kelmoralibrary");
  a.createShootingLibrary(existing);
  a.openShootingLibrary(dir / "Plain.kelmoralibrary");
  a.activateShootingLibrary(UUID::random());
  EXPECT_EQ(notices, (std::vector<std::string>{"shooting.library.exists", "shooting.library.invalid",
                                               "shooting.library.offline"}));
  // All three refusals must leave the store on its first library.
  EXPECT_EQ(store.root(), defaultPackage);

  opened = dormant("open");
  a.openShootingLibrary(existing);
  EXPECT_EQ(store.root(), existing);
  EXPECT_FALSE(opened);
  // Switching libraries takes the opened shooting out of reach, so a successful change closes it.
  // The three refused changes before it add nothing to this count.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(publishes, 1);
}

TEST_F(ActionsWorld, ForgettingTheLocalDefaultKeepsItsThumbnailsAndForgettingAnotherDropsThem) {
  auto& a = make();
  auto other = otherLibrary("Other");
  ASSERT_TRUE(catalog.registerLibrary(other));
  auto otherID = LibraryManifestStorage::read(other)->libraryID;

  a.forgetShootingLibrary(defaultManifest.libraryID);
  EXPECT_TRUE(thumbnailLibraries.empty());
  EXPECT_EQ(closes, 1);  // the gate's success path still runs
  // An ID the catalog does not know drops no thumbnails and, as the last check shows, raises no
  // notice either.
  a.forgetShootingLibrary(UUID::random());
  EXPECT_TRUE(thumbnailLibraries.empty());

  a.forgetShootingLibrary(otherID);
  EXPECT_EQ(thumbnailLibraries, std::vector<UUID>{otherID});
  EXPECT_TRUE(notices.empty());
}

TEST_F(ActionsWorld, TheDiskCacheCleanupOfDeleteAndForgetClearsOnlyTheirFoldersOfTheUsersDiskCaches) {
  test::XdgSandbox sandbox;
  diskCaches = true;
  make();
  auto other = otherLibrary("Other");
  ASSERT_TRUE(catalog.registerLibrary(other));
  const UUID otherID = LibraryManifestStorage::read(other)->libraryID;
  const UUID doomed = dormant("doomed"), kept = dormant("kept");
  // Asked for after the sandbox above is in place, so that both roots are resolved inside it and
  // the deletions below do not touch real caches.
  const fs::path thumbs = ShootingThumbnailDiskCache::root(), previews = ShootingPreviewDiskCache::root();
  const std::string library = defaultManifest.libraryID.string();
  // Five folders: doomed and kept in each of the two caches, plus one session under the other
  // library. Thumbnails are laid out as library then session, previews as session alone.
  for (const fs::path& folder :
       {thumbs / library / doomed.string(), thumbs / library / kept.string(), previews / doomed.string(),
        previews / kept.string(), thumbs / otherID.string() / UUID::random().string()}) {
    fs::create_directories(folder);
    // A file in each folder makes sure that removal copes with folders that are not empty.
    std::ofstream(folder / "p1_1.jpg") << "jpeg";
  }

  actions->deleteLiveShooting(doomed);
  MainQueue::runUntilIdle();
  EXPECT_FALSE(fs::exists(thumbs / library / doomed.string()));
  EXPECT_FALSE(fs::exists(previews / doomed.string()));
  EXPECT_TRUE(fs::exists(thumbs / library / kept.string()));
  EXPECT_TRUE(fs::exists(previews / kept.string()));

  actions->forgetShootingLibrary(defaultManifest.libraryID);
  // Forgetting the local default leaves its cache in place, so the kept shooting's thumbnails
  // survive.
  EXPECT_TRUE(fs::exists(thumbs / library / kept.string()));
  actions->forgetShootingLibrary(otherID);
  // The whole library folder has to go, including the random session in it that no store knows
  // about.
  EXPECT_FALSE(fs::exists(thumbs / otherID.string()));
  EXPECT_TRUE(fs::exists(thumbs / library));
}

TEST_F(ActionsWorld, PhotoTransferStartsOnlyForAnotherHeldShootingWithPhotos) {
  make();
  auto source = dormant("source");
  auto target = dormant("target");
  // Each of the first four calls breaks one condition: no opened shooting, no photos, the source
  // as its own target, an unknown target. Only the fifth meets them all, hence the single entry.
  actions->beginShootingTransfer(target, {"p1"}, false);  // nothing opened
  opened = source;
  actions->beginShootingTransfer(target, {}, false);
  actions->beginShootingTransfer(source, {"p1"}, false);
  actions->beginShootingTransfer(UUID::random(), {"p1"}, false);
  actions->beginShootingTransfer(target, {"p1"}, true);
  EXPECT_EQ(started, std::vector<UUID>{target});
}

TEST_F(ActionsWorld, MovingIsRefusedForTheLiveShootingAndForAnInvalidPackage) {
  auto& a = make();
  auto current = live("current");
  // The question itself shows the notice, which is the first of the two expected below. For the
  // ended shooting it stays silent.
  EXPECT_FALSE(a.mayMoveLiveShootingToLibrary(current));
  auto ended = dormant("ended");
  EXPECT_TRUE(a.mayMoveLiveShootingToLibrary(ended));
  fs::create_directories(dir / "NoManifest.kelmoralibrary");
  a.moveLiveShootingToLibrary(ended, dir / "NoManifest.kelmoralibrary");
  EXPECT_EQ(notices, (std::vector<std::string>{"shooting.manage.liveFirst", "shooting.library.invalid"}));
  // The package is checked before a sheet is shown, so this refusal appears as a notice alone.
  EXPECT_FALSE(sheet());
}

TEST_F(ActionsWorld, LibraryCopyRunsToConfirmAndKeepGivesTheCopyItsOwnIdentity) {
  auto& a = make();
  auto other = otherLibrary("Archive");
  ASSERT_TRUE(catalog.registerLibrary(other));
  auto otherID = LibraryManifestStorage::read(other)->libraryID;
  auto source = withPhoto("Studio");

  a.moveLiveShooting(source, otherID);
  ASSERT_TRUE(sheet());
  // The copying phase, with empty progress, is set within the call itself; no queue hop has run
  // yet.
  EXPECT_EQ(sheet()->phase, ShootingTransferSheet::Phase::copying({}));
  EXPECT_EQ(sheet()->shootingName, "Studio");
  EXPECT_EQ(sheet()->libraryName, "Archive");
  auto firstID = sheet()->id;
  MainQueue::drain();  // the copy itself
  MainQueue::drain();  // its progress and outcome
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->phase.kind, Kind::confirm);
  // The sheet gets a new ID on its way from copying to confirm, so code that holds on to an old ID
  // would miss the change.
  EXPECT_NE(sheet()->id, firstID);
  ASSERT_TRUE(a.transferReceipt());
  // Copied out now, because keeping the shooting clears the receipt that holds the path.
  auto copied = a.transferReceipt()->destinationContainer;
  EXPECT_EQ(test::readText(copied / "Originals" / "p1.jpg"), "jpeg bytes");

  a.keepTransferredShooting();
  MainQueue::runUntilIdle();
  EXPECT_FALSE(sheet());
  // The copy first lands under the source's session ID. Keeping it gives it a new one, so the
  // folder with the old name must be gone.
  EXPECT_FALSE(fs::exists(copied));
  std::vector<fs::path> containers;
  for (const auto& entry : fs::directory_iterator(other / "Shootings")) containers.push_back(entry.path());
  ASSERT_EQ(containers.size(), 1u);
  auto kept = test::readShootingFile(containers[0] / "shooting.json");
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->sessionID, source);
  // The folder name and the ID inside shooting.json have to change together.
  EXPECT_EQ(containers[0].filename(), kept->sessionID.string());
  EXPECT_TRUE(store.session(source));  // the source stays

  a.keepTransferredShooting();  // a second press finds no receipt
  EXPECT_FALSE(sheet());
}

TEST_F(ActionsWorld, DeletingTheSourceAfterACopyClosesTheOpenedShooting) {
  auto& a = make();
  auto other = otherLibrary("Archive");
  auto source = withPhoto("Studio");
  opened = source;
  // Addressed by its path: this library was never registered with the catalog.
  a.moveLiveShootingToLibrary(source, other);
  MainQueue::runUntilIdle();
  ASSERT_EQ(sheet()->phase.kind, Kind::confirm);
  a.deleteTransferredSource();
  MainQueue::runUntilIdle();
  EXPECT_FALSE(sheet());
  EXPECT_FALSE(store.session(source));
  EXPECT_FALSE(opened);
  // The copy was not kept under a new identity, so it still has the source's ID, which no longer
  // clashes once the source is deleted.
  EXPECT_TRUE(fs::exists(other / "Shootings" / source.string() / "Originals" / "p1.jpg"));
}

TEST_F(ActionsWorld, CancelBeforeTheCopyLooksClosesTheSheetAndLeavesNothingInTheTarget) {
  auto& a = make();
  auto other = otherLibrary("Archive");
  auto source = withPhoto("Studio");
  a.moveLiveShootingToLibrary(source, other);
  // No hop has run since the move was asked for, so the copy has not started. The sheet turns to
  // cancelling at once and closes when the cancelled outcome arrives.
  a.cancelShootingTransfer();
  EXPECT_EQ(sheet()->phase.kind, Kind::cancelling);
  MainQueue::runUntilIdle();
  EXPECT_FALSE(sheet());
  EXPECT_FALSE(a.transferReceipt());
  EXPECT_TRUE(notices.empty());
  EXPECT_FALSE(fs::exists(other / "Shootings" / source.string()));
  if (fs::exists(other / "Shootings")) {
    // Reports any entry by its path, so a leftover staging folder would fail the test as well as a
    // finished container.
    for (const auto& entry : fs::directory_iterator(other / "Shootings")) ADD_FAILURE() << entry.path();
  }
}

TEST_F(ActionsWorld, LibraryCopyOnTheGlobalQueueReachesConfirm) {
  // Without a queue argument the copy does not run on the main queue. Counting drains would not
  // work here, so the test waits for the phase itself.
  actions = std::make_shared<ReceiverShootingActions>(store, catalog, hosts(), operations);
  auto other = otherLibrary("Archive");
  auto source = withPhoto("Studio");
  actions->moveLiveShootingToLibrary(source, other);
  ASSERT_TRUE(test::runMainUntil([&] { return sheet() && sheet()->phase.kind == Kind::confirm; }));
  EXPECT_EQ(actions->transferReceipt()->sourceSessionID, source);
}

TEST_F(ActionsWorld, LibraryCopyRefusesItsOwnLibraryAPackageWithoutManifestAndTheLiveShooting) {
  auto source = withPhoto("Studio");
  auto current = live("current");
  fs::create_directories(dir / "Bare.kelmoralibrary");
  auto other = otherLibrary("Archive");
  // Calls the copy directly, without sheet or notices. Each row has its own reason to be refused,
  // so an error of the wrong kind shows which check was passed over.
  const std::vector<std::tuple<UUID, fs::path, StoreError>> refusals = {
      {source, defaultPackage, StoreError::alreadyInLibrary},
      {source, dir / "Bare.kelmoralibrary", StoreError::storageUnavailable},
      {current, other, StoreError::storageActive},
      {UUID::random(), other, StoreError::missingSession},
  };
  for (const auto& [id, root, error] : refusals) {
    auto result = ShootingLibraryTransfer::copyShootingToLibrary(store, id, root);
    // Must stop the test on an unexpected success, since error() may not be read from a result
    // that holds a value.
    ASSERT_FALSE(result);
    EXPECT_EQ(std::get<StoreError>(result.error()), error);
  }
  EXPECT_FALSE(fs::exists(other / "Shootings" / source.string()));

  std::vector<ShootingTransferProgress> reports;
  // The second callback, which answers whether to cancel, is left empty: a copy without it runs to
  // its end.
  ShootingCopyReporter reporter{[&](const ShootingTransferProgress& p) { reports.push_back(p); }, {}};
  ASSERT_TRUE(ShootingLibraryTransfer::copyShootingToLibrary(store, source, other, reporter));
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front().filesCopied, 0);
  EXPECT_GE(reports.back().filesCopied, 1);  // the original at least
  // The last report must reach the totals, for files as for bytes; otherwise a finished copy would
  // show an incomplete bar.
  EXPECT_EQ(reports.back().filesCopied, reports.back().filesTotal);
  EXPECT_EQ(reports.back().bytesCopied, reports.back().bytesTotal);
}

TEST_F(ActionsWorld, ALibraryCopyCancelledMidwayRemovesItsStagingAndKeepsThePreviousCopy) {
  auto source = withPhoto("Studio");
  auto other = otherLibrary("Archive");
  // A finished copy under the same ID comes first, so the cancelled one below has something it
  // could damage.
  ASSERT_TRUE(ShootingLibraryTransfer::copyShootingToLibrary(store, source, other));
  auto previous = other / "Shootings" / source.string();
  int reports = 0;
  ShootingCopyReporter reporter{[&](const ShootingTransferProgress&) { ++reports; },
                                [&] { return reports > 0; }};
  auto result = ShootingLibraryTransfer::copyShootingToLibrary(store, source, other, reporter);
  ASSERT_FALSE(result);
  EXPECT_EQ(std::get<ShootingStorageError>(result.error()), ShootingStorageError::cancelled);
  EXPECT_FALSE(fs::exists(ShootingContainerCopy::stagingFolder(other, source)));
  EXPECT_EQ(test::readText(previous / "Originals" / "p1.jpg"), "jpeg bytes");
}

// The sheet's phase machine with a copy that does what the test says.
struct SheetPhases : ActionsWorld {
  std::function<std::expected<LibraryReceipt, ShootingLibraryCopyError>(const ShootingCopyReporter&)> copy;
  fs::path other = otherLibrary("Archive");
  UUID source = dormant("Studio");

  void SetUp() override {
    // Looks up copy when the operation runs, so a test can assign a new one between two starts
    // without another make(). The ID and the path are ignored.
    operations.copyToLibrary = [this](const UUID&, const fs::path&, const ShootingCopyReporter& r) {
      return copy(r);
    };
    make();
  }
  void start() {
    actions->moveLiveShootingToLibrary(source, other);
    MainQueue::drain();  // the copy; its reports and outcome wait for the next drain
  }
};

TEST_F(SheetPhases, ProgressAfterCancelIsDroppedAndASuccessStillConfirms) {
  copy = [&](const ShootingCopyReporter& r) -> std::expected<LibraryReceipt, ShootingLibraryCopyError> {
    // Reported from inside the copy, so the report and the success wait together for the second
    // drain, which ends in confirm.
    r.onProgress({5, 10, 1, 2});
    return LibraryReceipt{source, {}, other, other / "Shootings" / "x"};
  };
  actions->moveLiveShootingToLibrary(source, other);
  MainQueue::drain();
  MainQueue::drain();
  EXPECT_EQ(sheet()->phase.kind, Kind::confirm);
  actions->cancelShootingTransfer();  // too late: nothing happens
  EXPECT_EQ(sheet()->phase.kind, Kind::confirm);

  copy = [&](const ShootingCopyReporter& r) -> std::expected<LibraryReceipt, ShootingLibraryCopyError> {
    r.onProgress({1, 10, 0, 2});
    return std::unexpected(ShootingStorageError::cancelled);
  };
  // Returns with the copy already finished but its report and outcome still queued. Cancelling at
  // this point puts the new phase ahead of both.
  start();
  actions->cancelShootingTransfer();
  auto cancelling = *sheet();
  // The progress is still empty, because the queued report has not been delivered.
  EXPECT_EQ(cancelling.phase, ShootingTransferSheet::Phase::cancelling({}));
  MainQueue::drain();
  EXPECT_FALSE(sheet());  // the report was dropped; the cancelled copy closed the sheet
}

TEST_F(SheetPhases, FailuresPickTheirPhaseAndRevealFindsWhatIsLeft) {
  auto staging = other / "Shootings" / ".migrating-x";
  // Only the parent of the staging folder exists at first, which prepares the first of the two
  // reveals below.
  fs::create_directories(other / "Shootings");
  copy = [&](const ShootingCopyReporter&) -> std::expected<LibraryReceipt, ShootingLibraryCopyError> {
    return std::unexpected(ShootingTransferCleanupFailure{staging.string()});
  };
  start();
  MainQueue::drain();
  EXPECT_EQ(sheet()->phase, ShootingTransferSheet::Phase::cancelCleanupFailed(staging.string()));
  // Cancel has no effect once the clean-up has failed; the phase and the path it holds must stay
  // for the reveal.
  actions->cancelShootingTransfer();
  EXPECT_EQ(sheet()->phase.kind, Kind::cancelCleanupFailed);
  actions->revealTransferResidue();  // staging gone, its parent exists
  fs::create_directories(staging);
  actions->revealTransferResidue();

  copy = [&](const ShootingCopyReporter&) -> std::expected<LibraryReceipt, ShootingLibraryCopyError> {
    // This failure carries no path, so the reveals after it fall back on the target library, and
    // on its parent folder once the library is removed.
    return std::unexpected(ShootingStorageError::destinationFailed);
  };
  start();
  MainQueue::drain();
  EXPECT_EQ(sheet()->phase.kind, Kind::failed);
  EXPECT_FALSE(actions->transferReceipt());
  actions->revealTransferResidue();
  fs::remove_all(other);
  actions->revealTransferResidue();
  // In order: the parent while staging is missing, staging itself, the library, then the library's
  // parent. Each reveal picks the nearest folder that exists.
  EXPECT_EQ(reveals, (std::vector<fs::path>{staging.parent_path(), staging, other.lexically_normal(),
                                            other.parent_path()}));
}

TEST_F(SheetPhases, FailedKeepAndDeleteShowTheirPhasesWithTheSheetTexts) {
  copy = [&](const ShootingCopyReporter&) -> std::expected<LibraryReceipt, ShootingLibraryCopyError> {
    // The copy claims success but names a container that does not exist, so the sheet reaches
    // confirm and the failure comes with the next step.
    return LibraryReceipt{source, {}, other, other / "Shootings" / "missing"};
  };
  start();
  MainQueue::drain();
  actions->keepTransferredShooting();  // the copy's shooting.json is not there
  MainQueue::runUntilIdle();
  EXPECT_EQ(sheet()->phase.kind, Kind::failed);
  EXPECT_EQ(sheet()->shootingName, "Studio");

  actions->dismissShootingTransfer();
  // A second copy gives the sheet a fresh receipt, which the delete below depends on.
  start();
  MainQueue::drain();
  ASSERT_TRUE(actions->transferReceipt());
  // Done after the copy, because a live shooting would already be refused when the move is asked
  // for.
  ASSERT_TRUE(store.lifecycle().reactivate(source));  // a live source cannot be deleted
  actions->deleteTransferredSource();
  MainQueue::runUntilIdle();
  EXPECT_EQ(sheet()->phase.kind, Kind::deleteFailed);
  EXPECT_EQ(sheet()->libraryName, "Archive");
  // The refused delete must leave the source in the store.
  EXPECT_TRUE(store.session(source));
}

}  // namespace
}  // namespace kelmora
