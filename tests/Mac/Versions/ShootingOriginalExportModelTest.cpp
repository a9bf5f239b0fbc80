// Guards the export of originals as the sheet drives it: rows from the remembered order, settings kept
// before the first copy and never after a refusal, one run however often export is pressed, each file
// byte-equal under its planned name, failures listed (at most eight) and a cancel that stops only
// between files.
#include "Mac/Versions/ShootingOriginalExportModel.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Mac/Foundation/L.hpp"
#include "Mac/Versions/ShootingOriginalExportPreferences.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace E = ShootingOriginalExport;
namespace Prefs = ShootingOriginalExportPreferences;
using Model = ShootingOriginalExportModel;

// Pads n with zeros to the 12 digits of the last UUID group, so id(101) ends in 000000000101 and
// IDs sort as text in the order of their numbers. A negative n would put a minus sign into the
// text.
UUID id(int n) {
  const auto digits = std::to_string(n);
  return *UUID::parse("00000000-0000-0000-0000-" + std::string(12 - digits.size(), '0') + digits);
}

// A missing file reads as an empty string, so a comparison with the expected bytes fails for it
// too.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Drives a real model over real files in a temporary folder. The one thing put in between is
// runCopy, which counts the copies and lets a test act just before each of them.
class ShootingOriginalExportModelTest : public ::testing::Test {
 protected:
  ShootingOriginalExportModelTest() {
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "out");
    // Catalog given out of order: C (sort 2), A (sort 0), B (sort 0, a larger ID than A).
    catalog = {attribute(3, "Set", 2, "Studio"), attribute(1, "Client", 0, "Anna"),
               attribute(2, "Day", 0, "Mon")};
  }
  // Attribute n has a single value, whose ID is 100 + n; items() relies on this rule to assign
  // values.
  static LiveShootingAttribute attribute(int n, std::string name, std::int64_t sortOrder,
                                         std::string valueName) {
    LiveShootingAttribute a;
    a.attributeID = id(n);
    a.displayName = std::move(name);
    a.sortOrder = sortOrder;
    LiveShootingAttributeValue v;
    v.valueID = id(100 + n);
    v.displayName = std::move(valueName);
    a.values = {v};
    return a;
  }
  // With onDisk false the items still name their files but nothing is written, which makes their
  // originals missing unless an earlier call left files there.
  std::vector<E::SourceItem> items(int count, bool onDisk = true) {
    std::vector<E::SourceItem> out;
    for (int i = 0; i < count; ++i) {
      E::SourceItem item;
      item.photoID = "p" + std::to_string(i);
      item.attributeMap.emplace();
      // Each photo carries the one value of all three attributes, so the planned names start with
      // Anna_Mon_Studio in catalog order.
      for (int a : {1, 2, 3}) item.attributeMap->set(id(a), id(100 + a));
      const fs::path file = dir / "src" / ("IMG_" + std::to_string(i) + ".jpg");
      if (onDisk) std::ofstream(file, std::ios::binary) << "bytes of " << i;
      item.resources.push_back({"IMG_" + std::to_string(i) + ".JPG", file});
      out.push_back(std::move(item));
    }
    return out;
  }
  std::shared_ptr<Model> make(std::vector<E::SourceItem> sources) {
    Model::Environment environment;
    // The hook gets the zero-based index of the copy and runs before any of its bytes are written.
    // The lambda captures the fixture, so a model must not start copies after the fixture is gone.
    environment.runCopy = [this](std::function<void()> copy) {
      if (beforeCopy) beforeCopy(copies);
      ++copies;
      copy();
    };
    return Model::make(id(9), catalog, std::move(sources), environment);
  }
  // Runs the main queue until the export ends, for at most 20 seconds. A timeout is a fatal
  // failure that returns from this helper only; the calling test goes on.
  void runToEnd(Model& model) {
    ASSERT_TRUE(MainQueue::runUntil([&] { return !*model.isExporting; }, std::chrono::seconds(20)));
  }

  // Declared first, so it is set up before the other members and the constructor body, and torn
  // down last.
  test::XdgSandbox sandbox;
  test::TempDir dir{"export-model"};
  std::vector<LiveShootingAttribute> catalog;
  std::function<void(int copyIndex)> beforeCopy;
  int copies = 0;
};

TEST_F(ShootingOriginalExportModelTest, RowsFollowTheRememberedOrderThenTheCatalog) {
  auto fresh = make(items(1));
  std::vector<std::string> names;
  for (const auto& row : *fresh->attributeRows) names.push_back(row.displayName + (row.enabled ? "+" : "-"));
  EXPECT_EQ(names, (std::vector<std::string>{"Client+", "Day+", "Set+"})) << "equal sortOrder by ID text";

  // Only id(2) is both remembered and in the catalog, so Day moves to the front and stays on,
  // while Client and Set follow in catalog order, switched off.
  Prefs::Stored stored;
  stored.attributeIDsBySession[id(9).string()] = {id(2), id(77)};
  stored.startNumber = 0;
  Prefs::save(stored);
  auto remembered = make(items(1));
  names.clear();
  for (const auto& row : *remembered->attributeRows)
    names.push_back(row.displayName + (row.enabled ? "+" : "-"));
  EXPECT_EQ(names, (std::vector<std::string>{"Day+", "Client-", "Set-"})) << "unknown IDs give no row";
  // The stored start number 0 is raised to 1.
  EXPECT_EQ(*remembered->startNumber, 1);
  EXPECT_FALSE(remembered->canExport()) << "no destination";
  EXPECT_EQ(remembered->plan->files.size(), 1u) << "names are previewed without a folder";
}

TEST_F(ShootingOriginalExportModelTest, ExportsEachFileAndKeepsTheSettingsBeforeTheFirstCopy) {
  // Number 001 is taken before planning, so the three photos get 002 to 004, hence the i + 2
  // below.
  std::ofstream(dir / "out" / "Anna_Mon_Studio_001.jpg") << "theirs";
  auto model = make(items(3));
  model->adoptDestination(dir / "out");
  ASSERT_TRUE(model->canExport());
  std::optional<Prefs::Stored> storedAtFirstCopy;
  beforeCopy = [&](int index) {
    // Loaded inside the first hook, before that copy runs: settings saved only at the end of the
    // run would not be there yet.
    if (index == 0) storedAtFirstCopy = Prefs::load();
  };
  model->startExport();
  model->startExport();  // a second press starts nothing
  runToEnd(*model);
  EXPECT_EQ(copies, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(contents(dir / "out" / ("Anna_Mon_Studio_00" + std::to_string(i + 2) + ".jpg")),
              "bytes of " + std::to_string(i));
  }
  EXPECT_EQ(contents(dir / "out" / "Anna_Mon_Studio_001.jpg"), "theirs");
  ASSERT_TRUE(storedAtFirstCopy);
  EXPECT_EQ(storedAtFirstCopy->folderPathHint, (dir / "out").string());
  EXPECT_EQ(storedAtFirstCopy->attributeIDsBySession.at(id(9).string()),
            (std::vector<UUID>{id(1), id(2), id(3)}));
  EXPECT_TRUE(*model->showCompletionAlert);
  // After a full run the last file copied is revealed.
  EXPECT_EQ(*model->completionRevealURL, dir / "out" / "Anna_Mon_Studio_004.jpg");
  EXPECT_EQ(*model->completionMessage,
            L::format("shooting.export.originals.done.message", {std::int64_t{3}, (dir / "out").string()}));
  EXPECT_EQ(*model->completedCount, 3);
}

TEST_F(ShootingOriginalExportModelTest, RefusalsWriteNoSettings) {
  auto nowhere = make(items(2));
  nowhere->startExport();
  EXPECT_TRUE(*nowhere->showErrorAlert);
  EXPECT_EQ(*nowhere->errorMessage, L::text("shooting.export.originals.error.destination"));
  // Making the first model's items wrote IMG_0.jpg and IMG_1.jpg, the same paths the next model
  // uses. They must go, or its originals would be found.
  fs::remove_all(dir / "src");
  fs::create_directories(dir / "src");
  auto nothing = make(items(2, false));
  nothing->adoptDestination(dir / "out");
  nothing->startExport();
  EXPECT_TRUE(*nothing->showErrorAlert);
  EXPECT_EQ(*nothing->errorMessage, L::text("shooting.export.originals.error.nothing"));
  EXPECT_EQ(nothing->plan->missingOriginalCount, 2);
  // Covers both refusals: nothing was stored under the key by either of them.
  EXPECT_FALSE(Defaults::standard()->data(Prefs::storedKey.name));
  EXPECT_EQ(copies, 0);
}

TEST_F(ShootingOriginalExportModelTest, NineFailuresOfTenListEight) {
  auto model = make(items(10));
  model->adoptDestination(dir / "out");
  // Each planned name but the first is taken after planning, as another program might.
  beforeCopy = [&](int index) {
    // Looks up the planned file by copy index, which holds because files are copied in plan order.
    if (index > 0) std::ofstream(dir / "out" / model->plan->files[index].destinationFileName) << "taken";
  };
  model->startExport();
  runToEnd(*model);
  const std::string message = *model->completionMessage;
  const std::string head = L::format("shooting.export.originals.done.partial",
                                     {std::int64_t{1}, std::int64_t{9}, (dir / "out").string()});
  ASSERT_EQ(message.rfind(head + "\n\n", 0), 0u) << message;
  const std::string lines = message.substr(head.size() + 2);
  // Eight listed failures are parted by seven line breaks. File 001 succeeds and 002 to 010 fail,
  // so the list ends at 009 and 010 is left out.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 7) << lines;
  EXPECT_NE(lines.find("Anna_Mon_Studio_002.jpg: " + L::text("shooting.export.originals.error.exists")),
            std::string::npos);
  EXPECT_EQ(lines.find("Anna_Mon_Studio_010.jpg"), std::string::npos) << "the ninth failure is only counted";
  EXPECT_EQ(contents(dir / "out" / "Anna_Mon_Studio_005.jpg"), "taken");
}

// A cancel is looked at between files only. Pressed during copy 0, it lets that copy finish and
// stops the run before copy 1; pressed during copy 2 of three, it has no later file to stop.
TEST_F(ShootingOriginalExportModelTest, ACancelStopsBeforeTheNextFile) {
  const fs::path out = dir / "out";
  struct Case {
    const char* name;
    int cancelAt;  // the copy under way when cancel is pressed
    bool firstFails;
    int copies;
    std::string message;
    fs::path reveal;
  };
  const Case cases[] = {
      {"during the first", 0, false, 1,
       L::format("shooting.export.originals.cancelled.partial", {std::int64_t{1}, out.string()}), out},
      {"after a failed first", 0, true, 1, L::text("shooting.export.originals.cancelled.empty"), out},
      // No check comes after the last file: the run ends as if nothing was pressed.
      {"during the last", 2, false, 3,
       L::format("shooting.export.originals.done.message", {std::int64_t{3}, out.string()}),
       out / "Anna_Mon_Studio_003.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the folder makes each case plan from 001 again, and the reset counter makes the
    // hook's index start at 0.
    fs::remove_all(out);
    fs::create_directories(out);
    copies = 0;
    auto model = make(items(3));
    model->adoptDestination(out);
    beforeCopy = [&](int index) {
      if (index == c.cancelAt) model->cancelExport();  // while that file is being copied
      // The name is taken after planning, so copy 0 fails. With the cancel pressed in the same
      // hook nothing has been exported, which selects the "empty" message instead of the partial
      // one.
      if (c.firstFails && index == 0) {
        std::ofstream(out / model->plan->files[0].destinationFileName) << "taken";
      }
    };
    model->startExport();
    runToEnd(*model);
    EXPECT_EQ(copies, c.copies) << "the copy under way finishes, no other starts";
    // A cancelled run reveals the folder, even when one file was copied.
    EXPECT_EQ(*model->completionRevealURL, c.reveal);
    EXPECT_EQ(*model->completionMessage, c.message);
    EXPECT_FALSE(model->hasRunningExport());
  }
}

// The names of a run's copies are made durable by one sync of the folder after the last copy, and a
// folder that cannot be synced is reported: the run never says "exported" for names a power cut may lose.
TEST_F(ShootingOriginalExportModelTest, TheFolderIsSyncedOnceBeforeTheRunIsReported) {
  const fs::path out = dir / "out";
  for (const bool folderSyncFails : {false, true}) {
    SCOPED_TRACE(folderSyncFails ? "the folder's sync fails" : "the folder syncs");
    fs::remove_all(out);
    fs::create_directories(out);
    int syncs = 0;
    // Every fsync under the folder: the three copies' own, then the folder's (the fourth), which fails in
    // the second case.
    test::ScopedFileFault fourth(
        {FileOperation::fsync, folderSyncFails ? EIO : 0, out.string(), 3, 1, [&] { ++syncs; }});
    // Shares the counter with the fault above. The total of 4 holds only if each sync is counted
    // once: the fourth there, the other three here. Error 0 lets a sync be counted without
    // failing.
    test::ScopedFileFault others({FileOperation::fsync, 0, out.string(), 0, -1, [&] { ++syncs; }});
    auto model = make(items(3));
    model->adoptDestination(out);
    model->startExport();
    runToEnd(*model);
    EXPECT_EQ(syncs, 4);
    // The copies stay in place in both cases; a failed folder sync changes the report, not the
    // files.
    for (int i = 1; i <= 3; ++i)
      EXPECT_TRUE(fs::exists(out / ("Anna_Mon_Studio_00" + std::to_string(i) + ".jpg")));
    if (!folderSyncFails) {
      EXPECT_EQ(*model->completionMessage,
                L::format("shooting.export.originals.done.message", {std::int64_t{3}, out.string()}));
    } else {
      // All three files still count as exported, and the folder adds one failure, listed under its
      // own name "out". Only the start of the message is compared.
      EXPECT_EQ(
          model->completionMessage->rfind(L::format("shooting.export.originals.done.partial",
                                                    {std::int64_t{3}, std::int64_t{1}, out.string()}) +
                                              "\n\nout: " + L::text("shooting.export.originals.error.access"),
                                          0),
          0u)
          << *model->completionMessage;
    }
  }
}

}  // namespace
}  // namespace kelmora
