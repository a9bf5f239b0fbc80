// Guards the assembled road from the workspace to Lightroom and back: the real hand-off over a real store
// must register its version on the shooting as it stands when it ends (a photo committed meanwhile, as a
// phone does during a live shooting, once made every hand-off fail), and the version's files must be
// watched, so that Lightroom saving the sidecar by rename reaches the workspace once, as a replacement.
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Workspace/ShootingLightroomHandoff.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Mac/Adobe/ShootingExternalEditMonitor.hpp"
#include "Mac/Foundation/L.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "tests/Mac/Workspace/RemovalTestModel.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/Workspace/FakeLightroom.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace Engine = ShootingPhotoVersionEngine;

LiveShootingPhoto storedRaw(const LiveShootingSession& shooting, const std::string& id) {
  LiveShootingPhoto photo;
  photo.photoID = id;
  photo.sessionID = shooting.sessionID;
  photo.filename = id + ".NEF";
  photo.committedName = id + ".NEF";
  photo.storageState = LiveShootingStorageState::stored;
  return photo;
}

TEST(ShootingLightroomHandoff, TheVersionRegistersWhilePhotosArriveAndItsSidecarIsWatched) {
  test::FakeLightroom& lightroom = test::FakeLightroom::shared();
  lightroom.beginRecording();
  test::RemovalTestModel model;
  auto shooting = test::makeShooting("lightroom", 1'000);
  shooting.photos.push_back(storedRaw(shooting, "a"));
  (void)Engine::migrateIfNeeded(shooting);
  ASSERT_TRUE(model.store->save(shooting));
  const fs::path container = *model.store->places().containerFolder(shooting.sessionID);
  const auto raw = testing::dng(64, 48, 1, 48);
  test::writeFile(container / "Originals" / "a.NEF", std::string(raw.begin(), raw.end()));
  model.reviewing = shooting.sessionID;
  model.selected = "a";
  model.addItem("a", container / "Originals" / "a.NEF");

  auto host = model.host();
  auto adobe = lightroomHandoffThroughAdobe(Defaults::standard());
  host->lightroomHandoff = [&](const ShootingLightroomRequest& request) {
    // A photo committed into the live shooting while the copy is being prepared.
    auto live = *model.store->session(shooting.sessionID);
    live.photos.push_back(storedRaw(live, "b"));
    EXPECT_TRUE(model.store->save(live));
    return adobe(request);
  };
  auto removal = ShootingWorkspaceRemoval::make(host);
  EXPECT_TRUE(removal->canEditInLightroom("a", (container / "Originals" / "a.NEF").string()));
  EXPECT_FALSE(removal->canEditInLightroom("a", (container / "Originals" / "a.jpg").string()));

  removal->editSelectedInLightroom(false, std::nullopt);
  ASSERT_TRUE(test::runMainUntil([&] { return removal->pendingLightroomHandoffs() == 0; }));
  EXPECT_EQ(removal->lastExternalEditMessage.value(), L::text("shooting.versions.external.lightroomOpened"));

  const auto after = *model.store->session(shooting.sessionID);
  EXPECT_TRUE(after.photo("b"));  // the arrival is kept
  const auto versions = Engine::versions("a", after);
  ASSERT_EQ(versions.size(), 2u);
  const auto& version = versions.back();
  EXPECT_EQ(version.application, ShootingExternalApplication::lightroom);
  EXPECT_TRUE(version.isAvailable);
  EXPECT_EQ(version.editingState, ShootingVersionEditingState::externalOpen);
  EXPECT_NE(Engine::preferredVersionID("a", after), version.versionID);
  EXPECT_EQ(model.store->session(shooting.sessionID), after);  // and it was written

  const fs::path copy = container / version.relativeFilePath;
  const fs::path sidecar = container / *version.sidecarRelativePath;
  ASSERT_EQ(model.watched.size(), 2u);
  EXPECT_EQ(model.watched[0], (std::pair<std::string, std::string>{"a", copy.string()}));
  EXPECT_EQ(model.watched[1], (std::pair<std::string, std::string>{"a", sidecar.string()}));
  for (int i = 0; i < 500 && lightroom.launches().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(lightroom.launches(), (std::vector<std::vector<std::string>>{{copy.string()}}));

  // What the workspace watches, watched by the real monitor: Lightroom's save of the sidecar.
  auto monitor = ShootingExternalEditMonitor::make();
  std::vector<ShootingExternalChange> changes;
  monitor->onChange = [&](const ShootingExternalChange& change, Date) { changes.push_back(change); };
  for (const auto& [photoID, path] : model.watched) monitor->watch(photoID, path);
  std::ifstream keep(sidecar);  // holds the old inode, so the save cannot be handed the same number
  const fs::path temporary = sidecar.parent_path() / ".lightroom-save.xmp";
  test::writeFile(temporary, "<x:xmpmeta/>");
  fs::rename(temporary, sidecar);
  ASSERT_TRUE(test::runMainUntil([&] { return !changes.empty(); }));
  (void)MainQueue::runUntil([] { return false; }, std::chrono::seconds(1));  // room for a second report
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].path, sidecar.string());
  EXPECT_EQ(changes[0].photoID, "a");
  EXPECT_TRUE(changes[0].inodeChanged);
  monitor->stop();
}

}  // namespace
}  // namespace kelmora
