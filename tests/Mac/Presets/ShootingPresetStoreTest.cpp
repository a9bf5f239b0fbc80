// Guards the preset store: a list out of name order or reordered among equal names, a reload that
// shows the file from before the last save, an edit that renews identifiers it must keep (or keeps a
// legacy-group role), an unreadable presets.json overwritten by the next save (also when it cannot be
// moved aside), a kept-aside notice lost to the next reload before the user saw it, and a change still
// waiting for its write when the application quits.
#include "Mac/Presets/ShootingPresetStore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <semaphore>
#include <thread>

#include "Mac/Presets/ShootingPresetFileStorage.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

struct PresetStoreTest : ::testing::Test {
  test::TempDir dir;
  fs::path file = dir / "ShootingPresets" / "presets.json";

  std::unique_ptr<ShootingPresetStore> open() {
    return std::make_unique<ShootingPresetStore>(
        file, [](std::string_view name) { return std::string(name) + " copy"; }, "en");
  }
  static std::vector<std::string> names(const ShootingPresetStore& store) {
    std::vector<std::string> out;
    for (const auto& p : store.presets().value()) out.push_back(p.name);
    return out;
  }
  static ShootingPreset named(const std::string& name) {
    ShootingPreset p;
    p.presetID = UUID::random();
    p.name = name;
    p.createdAt = Date::fromSecondsSince1970(1'700'000'000);
    p.updatedAt = p.createdAt;
    return p;
  }
};

TEST_F(PresetStoreTest, ListIsInNameOrderStableAmongEqualNames) {
  struct Case {
    std::vector<std::string> inFile;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{"beta", "Alpha", "alpha"}, {"Alpha", "alpha", "beta"}},
      {{"alpha", "Alpha", "beta"}, {"alpha", "Alpha", "beta"}},
      {{"Preset 9", "Preset 10"}, {"Preset 10", "Preset 9"}},
  };
  for (const auto& c : cases) {
    std::vector<ShootingPreset> presets;
    for (const auto& n : c.inFile) presets.push_back(named(n));
    ASSERT_TRUE(ShootingPresetFileStorage::save(file, presets));
    EXPECT_EQ(names(*open()), c.listed);
  }
}

TEST_F(PresetStoreTest, ChangesArePublishedAtOnceAndReadBackFromTheFile) {
  auto store = open();
  EXPECT_TRUE(store->presets()->empty());
  auto studio = store->create("  Studio \n", std::string(" with blanks "));
  EXPECT_EQ(studio.name, "Studio");
  EXPECT_EQ(studio.detail, " with blanks ");
  auto beach = store->create("Beach", std::nullopt);
  EXPECT_EQ(names(*store), (std::vector<std::string>{"Beach", "Studio"}));

  studio.name = "Arena";
  studio = store->upsert(studio);
  EXPECT_EQ(names(*store), (std::vector<std::string>{"Arena", "Beach"}));  // one entry, placed by name

  auto copy = store->duplicate(beach.presetID, std::nullopt);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, "Beach copy");
  EXPECT_NE(copy->presetID, beach.presetID);
  EXPECT_FALSE(store->duplicate(UUID::random(), std::nullopt));

  store->remove(beach.presetID);
  store->reload();  // waits for the writes: shows what was just saved
  EXPECT_EQ(names(*store), (std::vector<std::string>{"Arena", "Beach copy"}));
  EXPECT_EQ(*open()->presets(), *store->presets());

  // Deleting an unknown preset still writes the (unchanged) list.
  fs::remove(file);
  store->remove(UUID::random());
  store->waitForWrites();
  EXPECT_EQ(ShootingPresetFileStorage::load(file).presets, *store->presets());
}

TEST_F(PresetStoreTest, ReplacingTheCatalogKeepsIdentifiersAndDropsRoles) {
  auto store = open();
  const auto preset = store->create("Teams", std::nullopt);
  std::vector<LiveShootingAttribute> catalog;
  for (std::int64_t order : {3, 7, 7}) {
    LiveShootingAttribute a;
    a.attributeID = UUID::random();
    a.displayName = "A" + std::to_string(catalog.size());
    a.sortOrder = order;
    LiveShootingAttributeValue v;
    v.valueID = UUID::random();
    v.sortOrder = 9;
    v.legacyGroupID = UUID::random();
    a.values = {v};
    catalog.push_back(a);
  }
  auto legacy = catalog[0];
  legacy.attributeID = UUID::random();
  legacy.role = LiveShootingAttributeRole::legacyGroup;
  catalog.insert(catalog.begin(), legacy);
  store->replaceAttributes(preset.presetID, catalog,
                           ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 20000.0, std::nullopt});
  const auto stored = *store->preset(preset.presetID);
  ASSERT_EQ(stored.attributes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(stored.attributes[i].attributeID, catalog[i + 1].attributeID);
    EXPECT_EQ(stored.attributes[i].sortOrder, static_cast<std::int64_t>(i));
    EXPECT_EQ(stored.attributes[i].values[0].valueID, catalog[i + 1].values[0].valueID);
    EXPECT_EQ(stored.attributes[i].values[0].sortOrder, 0);
    EXPECT_FALSE(stored.attributes[i].values[0].legacyGroupID);
  }
  EXPECT_EQ(stored.whiteBalance->temperatureKelvin, 10000);

  store->remove(preset.presetID);
  store->waitForWrites();
  const auto before = FileSystem::readTextFile(file);
  store->replaceAttributes(preset.presetID, catalog, std::nullopt);  // deleted meanwhile: nothing
  store->waitForWrites();
  EXPECT_EQ(FileSystem::readTextFile(file), before);
}

TEST_F(PresetStoreTest, UnreadableFileIsKeptAsideAndNeverOverwritten) {
  fs::create_directories(file.parent_path());
  const std::string broken = R"({"version":1,"presets":[{"presetID":"not a uuid"}]})";
  std::ofstream(file) << broken;
  auto store = open();
  EXPECT_TRUE(store->presets()->empty());
  ASSERT_TRUE(store->keptAside().value());
  const fs::path asidePath = *store->keptAside().value();
  store->reload();  // the manager reloads on appear: the notice must still be there
  ASSERT_EQ(store->keptAside().value(), asidePath);
  (void)store->create("New", std::nullopt);
  store->waitForWrites();
  std::ifstream aside(asidePath);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), broken);
  EXPECT_EQ(names(*open()), (std::vector<std::string>{"New"}));
  store->acknowledgeKeptAside();
  EXPECT_FALSE(store->keptAside().value());
}

TEST_F(PresetStoreTest, AFileThatCannotBeMovedAsideIsNeverWrittenOver) {
  fs::create_directories(file.parent_path());
  const std::string broken = R"({"version":1,"presets":[{"presetID":"not a uuid"}]})";
  std::ofstream(file) << broken;
  std::unique_ptr<ShootingPresetStore> store;
  {
    test::ScopedFileFault noRename({FileOperation::rename, EIO, "presets.json"});
    test::ScopedFileFault noLink({FileOperation::link, EIO, "presets.json"});
    store = open();
    EXPECT_FALSE(store->keptAside().value());
    (void)store->create("New", std::nullopt);
    store->waitForWrites();
    EXPECT_EQ(names(*store), (std::vector<std::string>{"New"})) << "the change is kept in the list";
    EXPECT_EQ(FileSystem::readTextFile(file).value(), broken);
  }
  // Once the file can be moved, the next save moves it first and then writes everything.
  (void)store->create("Second", std::nullopt);
  store->waitForWrites();
  ASSERT_TRUE(store->keptAside().value());
  EXPECT_EQ(FileSystem::readTextFile(*store->keptAside().value()).value(), broken);
  EXPECT_EQ(names(*open()), (std::vector<std::string>{"New", "Second"}));
}

TEST_F(PresetStoreTest, AFailedWriteKeepsTheChangeInTheListAndTheOldFile) {
  auto store = open();
  (void)store->create("Kept", std::nullopt);
  store->waitForWrites();
  const auto before = FileSystem::readTextFile(file).value();
  {
    test::ScopedFileFault full({FileOperation::write, ENOSPC, "presets.json"});
    (void)store->create("Pending", std::nullopt);
    store->waitForWrites();
  }
  EXPECT_EQ(names(*store), (std::vector<std::string>{"Kept", "Pending"}));
  EXPECT_EQ(FileSystem::readTextFile(file).value(), before);
  (void)store->create("Later", std::nullopt);
  store->waitForWrites();
  EXPECT_EQ(names(*open()), (std::vector<std::string>{"Kept", "Later", "Pending"}));
}

// At exit the queue starts nothing that waits on it: what is still waiting is written on the spot, and
// the waiting write, should it still run, leaves the newer list alone.
TEST_F(PresetStoreTest, AFlushWritesTheNewestWaitingListAndTheQueuedWritesNeverPutBackAnOlderOne) {
  auto writes = DispatchQueue::serial("app.kelmora.test.preset-writes");
  auto store = std::make_unique<ShootingPresetStore>(
      file, [](std::string_view name) { return std::string(name) + " copy"; }, "en", writes);
  std::binary_semaphore release(0);
  writes.async([&] { release.acquire(); });
  (void)store->create("First", std::nullopt);
  (void)store->create("Second", std::nullopt);
  EXPECT_FALSE(fs::exists(file)) << "the writes are held";
  store->flushNow();
  EXPECT_EQ(names(*open()), (std::vector<std::string>{"First", "Second"}));
  store->flushNow();  // nothing waits: nothing is written
  release.release();
  store->waitForWrites();
  EXPECT_EQ(names(*open()), (std::vector<std::string>{"First", "Second"}));
}

// The shared store, in a process that quits right after a change.
TEST(PresetStoreExit, AChangeMadeJustBeforeExitIsOnDisk) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test runs this body again in a child: the folder is handed over through the environment.
  constexpr const char* kFolder = "KELMORA_TEST_PRESET_EXIT_DATA";
  std::optional<test::TempDir> own;
  if (std::getenv(kFolder) == nullptr) {
    own.emplace();
    ::setenv(kFolder, own->path().c_str(), 1);
  }
  const fs::path data = std::getenv(kFolder);
  EXPECT_EXIT(
      {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        // Every worker busy until exit, so the queued write cannot start before the queues stop.
        const unsigned workers = std::max(4u, ProcessInfo::activeProcessorCount()) + 1;
        for (unsigned i = 0; i < workers; ++i) {
          DispatchQueue::global().async([] {
            while (!DispatchQueue::processExiting()) std::this_thread::yield();
          });
        }
        (void)ShootingPresetStore::shared().create("Studio", std::nullopt);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv(kFolder);
  const auto saved = ShootingPresetFileStorage::load(data / "Kelmora" / "ShootingPresets" / "presets.json");
  ASSERT_EQ(saved.presets.size(), 1u);
  EXPECT_EQ(saved.presets[0].name, "Studio");
}

TEST(PresetStoreCopyName, TheDefaultCopyNameIsTheCatalogText) {
  EXPECT_EQ(ShootingPresetStore::defaultCopyName()("Studio"), "Studio Copy");
}

}  // namespace
}  // namespace kelmora
