// Guards the export of originals from a real library shooting through the sheet the workspace opens:
// attribute values that are not safe in a file name, long non-ASCII values whose names with their
// temporary names would pass 255 bytes, a destination that already holds numbered, hidden and folder
// entries, Live Photo pairs split across two numbers, copies that differ from their originals or leave
// temporary files behind, settings written only after the first copy, a name taken while the run goes
// on, and a cancel that does not stop after the file under way.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "Mac/Foundation/L.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingOriginalExportCopy.hpp"
#include "Mac/Versions/ShootingOriginalExportModel.hpp"
#include "Mac/Versions/ShootingOriginalExportPreferences.hpp"
#include "Mac/Versions/Views/ShootingOriginalExportSheet.hpp"
#include "Mac/Workspace/Views/ShootingOriginalExportPresentation.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "Shared/Text/UnicodeText.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace E = ShootingOriginalExport;
namespace Prefs = ShootingOriginalExportPreferences;

std::string repeated(std::string_view unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// The client values; photo n gets value n % count. The whole expected stem (with the set "Studio"), or
// none for the long values, whose stems are checked by their bytes.
struct ClientValue {
  std::string name;
  std::optional<std::string> stem;
  std::string character;  // of a long value: the one character it repeats
};
const std::vector<ClientValue>& clientValues() {
  static const std::vector<ClientValue> values = {
      {"Anna", "Anna_Studio"},
      {"ANNA", "ANNA_Studio"},  // shares Anna's counter
      {"AC/DC", "AC_DC_Studio"},
      {"12:30", "12_30_Studio"},
      {"back\\slash", "back_slash_Studio"},
      {"it's \"Quoted\"", "it's_Quoted_Studio"},
      {std::string("bell\aend\x1b"), "bellend_Studio"},  // control characters are dropped
      {"CON", "_CON_Studio"},
      {"...", "Studio"},
      {repeated("\xC3\x84", 150), std::nullopt, "\xC3\x84"},           // Ä, two bytes
      {repeated("e\xCC\x81", 150), std::nullopt, "e\xCC\x81"},         // e and a combining acute: three bytes
      {repeated("\xE5\x86\x99", 150), std::nullopt, "\xE5\x86\x99"}};  // 写, three bytes
  return values;
}

enum class Kind { jpeg, heic, livePhoto };

// A library shooting whose photos are committed through the store from files made by other tools,
// named by two attributes (client, set), opened in a workspace model, and a destination folder.
class ShootingOriginalExportLibraryTest : public ::testing::Test {
 protected:
  LiveShootingSession placed = test::makeShooting("Hostile names", 1'000);
  test::WorkspaceHarness h{{placed}};
  testing::ImageFixtures fixtures;
  UUID client = UUID::random(), set = UUID::random(), studio = UUID::random();
  std::vector<UUID> clientValueIDs;
  std::map<std::string, std::size_t> valueOfPhoto;  // photo ID -> client value index
  std::map<std::string, Kind> kindOfPhoto;
  std::vector<std::string> photoIDs;
  fs::path out = h.sandbox.tmpDir() / "Export";
  QWidget window;

  void SetUp() override {
    fs::create_directories(out);
    for (std::size_t i = 0; i < clientValues().size(); ++i) clientValueIDs.push_back(UUID::random());
  }

  void TearDown() override { MainQueue::runUntilIdle(); }

  // `count` photos: two JPEGs, two HEICs and a Live Photo pair in each five (or JPEGs only), each file
  // made distinct by one exiftool run so that a copy of the wrong original cannot pass.
  void makeShooting(int count, bool jpegOnly = false) {
    const fs::path jpeg = fixtures.twoTone("base.jpg");
    const fs::path heic = jpegOnly ? fs::path() : fixtures.twoTone("base.heic");
    const fs::path mov = jpegOnly ? fs::path() : fixtures.livePhotoVideo("base.mov", "live");
    const fs::path staging = h.sandbox.tmpDir() / "staging";
    fs::create_directories(staging);
    struct Planned {
      std::string identity, name;
      fs::path file;
      Kind kind;
    };
    std::vector<Planned> planned;
    std::ofstream args(staging / "args.txt");
    auto stage = [&](const fs::path& base, const std::string& name, int n) {
      const fs::path file = staging / name;
      fs::copy_file(base, file);
      args << "-overwrite_original\n-XMP-dc:Title=original " << n << " " << name << "\n"
           << file.string() << "\n-execute\n";
      return file;
    };
    for (int i = 0; i < count; ++i) {
      const Kind kind = jpegOnly || i % 5 < 2 ? Kind::jpeg : i % 5 < 4 ? Kind::heic : Kind::livePhoto;
      const std::string identity = "id-" + std::to_string(i);
      const std::string stem = testing::ImageFixtures::numbered("IMG_", i, "");
      if (kind == Kind::jpeg)
        planned.push_back({identity, stem + ".JPG", stage(jpeg, stem + ".JPG", i), kind});
      if (kind != Kind::jpeg)
        planned.push_back({identity, stem + ".HEIC", stage(heic, stem + ".HEIC", i), kind});
      if (kind == Kind::livePhoto)
        planned.push_back({identity, stem + ".MOV", stage(mov, stem + ".MOV", i), kind});
    }
    args.close();
    const auto tagged = testing::runTool({"exiftool", "-q", "-@", (staging / "args.txt").string()});
    ASSERT_EQ(tagged.exitCode, 0) << tagged.errors;

    for (std::size_t i = 0; i < planned.size(); ++i) {
      const auto& p = planned[i];
      const bool live = p.kind == Kind::livePhoto;
      const bool video = live && p.name.ends_with(".MOV");
      const auto id = commit(p.identity, p.name, p.file,
                             live ? std::optional(ShootingMediaType::livePhoto) : std::nullopt,
                             video ? ShootingResourceRole::pairedVideo : ShootingResourceRole::primary);
      ASSERT_FALSE(id.empty()) << p.name;
      if (!valueOfPhoto.contains(id)) {
        valueOfPhoto[id] = photoIDs.size() % clientValues().size();
        kindOfPhoto[id] = p.kind;
        photoIDs.push_back(id);
      }
    }
    ASSERT_TRUE(h.store->attributes().mutateAttributes(placed.sessionID, [&](LiveShootingSession& s) {
      std::vector<LiveShootingAttributeValue> values;
      for (std::size_t i = 0; i < clientValues().size(); ++i)
        values.push_back(
            {clientValueIDs[i], clientValues()[i].name, static_cast<std::int64_t>(i), Date(), {}});
      s.attributes = std::vector<LiveShootingAttribute>{
          {client, "Client", 0, Date(), values, {}},
          {set, "Set", 1, Date(), {{studio, "Studio", 0, Date(), {}}}, {}}};
      std::map<std::string, LiveShootingPhotoAttributeMap> maps;
      for (const auto& id : photoIDs) {
        maps[id].set(client, clientValueIDs[valueOfPhoto.at(id)]);
        maps[id].set(set, studio);
      }
      s.photoAttributes = maps;
      return true;
    }));
    const auto shooting = h.store->session(placed.sessionID);
    ASSERT_TRUE(shooting);
    ASSERT_TRUE(h.topics.history()->presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
      return h.store->places().originalURL(placed.sessionID, photo.committedName);
    }));
  }

  std::string commit(const std::string& identity, const std::string& name, const fs::path& file,
                     std::optional<ShootingMediaType> type, ShootingResourceRole role) {
    ShootingIntake::CommitRequest r;
    r.sessionID = placed.sessionID;
    r.sourceURL = file;
    r.sourceDeviceID = "phone-1";
    r.filename = name;
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    r.mediaType = type;
    r.resourceRole = role;
    r.resourceCount = type == ShootingMediaType::livePhoto ? 2 : 1;
    auto outcome = h.store->intake().commitOriginal(r);
    return outcome ? outcome->photoID : std::string{};
  }

  // The sheet as the workspace's export action opens it over the window.
  ShootingOriginalExportSheet& present(const std::vector<std::string>& ids) {
    presentShootingOriginalExport(&window, *h.model, std::set<std::string>(ids.begin(), ids.end()));
    settle();
    auto* sheet = window.findChild<ShootingOriginalExportSheet*>();
    if (!sheet) throw std::runtime_error("no sheet");
    // Kept once closed (a completed run closes it), so that a test may still read its model.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    return *sheet;
  }
  static void settle() {
    MainQueue::runUntilIdle();
    QApplication::processEvents();
    MainQueue::runUntilIdle();
  }
  static void runToEnd(ShootingOriginalExportModel& model) {
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
          QApplication::processEvents();
          return !*model.isExporting;
        },
        std::chrono::seconds(60)));
    settle();
  }
  // Each copy opens one file in the destination, under a hidden name, to write the bytes into.
  std::string hiddenInOut() const { return (out / ".").string(); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The planned files whose copy `cmp` finds different from its original, one name a line.
  std::string differing(const E::Plan& plan) const {
    std::string names;
    for (const auto& file : plan.files) {
      const auto compared =
          testing::runTool({"cmp", "-s", file.sourceURL.string(), (out / file.destinationFileName).string()});
      if (compared.exitCode != 0) names += file.destinationFileName + "\n";
    }
    return names;
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(ShootingOriginalExportLibraryTest, TwoHundredOriginalsWithHostileValuesArriveWholeUnderSafeNames) {
  makeShooting(200);
  ASSERT_EQ(photoIDs.size(), 200u);
  std::ofstream(out / "anna_studio_041.JPG") << "theirs";
  std::ofstream(out / ".Anna_Studio_099.jpg") << "hidden";
  fs::create_directory(out / "AC_DC_Studio_001.jpg");

  auto& sheet = present(photoIDs);
  auto& model = sheet.model();
  // The folder is chosen in the sheet's folder panel.
  bool panelSeen = false;
  QTimer::singleShot(0, [&] {
    auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!panel) return;
    panelSeen = true;
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_FALSE(panel->testOption(QFileDialog::ReadOnly)) << "a new folder can be made";
    panel->setDirectory(QString::fromStdString(out.parent_path().string()));
    panel->selectFile(QString::fromStdString(out.string()));
    QMetaObject::invokeMethod(panel, "accept");
  });
  sheet.findChild<QPushButton*>("chooseDestination")->click();
  settle();
  EXPECT_TRUE(panelSeen);
  ASSERT_EQ(*model.destinationDisplayPath, out.string());
  const E::Plan plan = *model.plan;
  ASSERT_EQ(plan.files.size(), 240u) << "200 originals and 40 paired videos";
  auto* names = sheet.findChild<QListWidget*>("plannedNames");
  EXPECT_EQ(names->count(), 200) << "the preview stops at 200 names";
  EXPECT_EQ(sheet.findChild<QLabel*>("truncated")->text().toStdString(),
            L::format("shooting.export.originals.preview.truncated", {std::int64_t{40}}));
  // Rows of the long names, so that the picture shows how they are cut.
  const auto longRows = names->findItems(QString::fromUtf8("\xC3\x84"), Qt::MatchStartsWith);
  if (!longRows.isEmpty()) names->scrollToItem(longRows.front(), QAbstractItemView::PositionAtTop);
  test::saveReceiveScreenshot(sheet, "original-export-sheet-library-names");
  for (int row = 0; row < names->count(); ++row)
    EXPECT_EQ(names->item(row)->text().toStdString(),
              plan.files[static_cast<std::size_t>(row)].destinationFileName);

  // Names: one number per photo (a pair shares it), counted per stem whatever its letter case, after the
  // highest number of the destination; the long values cut by bytes on a character boundary.
  std::map<std::string, std::int64_t> next = {{"anna_studio", 42}, {"ac_dc_studio", 2}};
  std::map<std::string, std::int64_t> numberOfPhoto;
  std::set<std::string> lowered;
  for (const auto& file : plan.files) {
    SCOPED_TRACE(file.destinationFileName);
    const auto& value = clientValues()[valueOfPhoto.at(file.photoID)];
    const Kind kind = kindOfPhoto.at(file.photoID);
    const std::string& name = file.destinationFileName;
    EXPECT_TRUE(lowered.insert(lowercased(name)).second) << "two planned names differ only in case";
    EXPECT_LE(name.size() + E::kTemporaryNameOverhead, E::kMaxFileNameBytes);
    EXPECT_LE(E::temporaryCopyName(name).size(), E::kMaxFileNameBytes);
    const std::string extension = name.substr(name.rfind('.') + 1);
    EXPECT_EQ(extension, kind == Kind::jpeg                                          ? "jpg"
                         : lowercased(file.sourceURL.extension().string()) == ".mov" ? "mov"
                                                                                     : "heic");
    const std::string stem = name.substr(0, name.rfind('_'));
    const std::int64_t number = std::stoll(name.substr(stem.size() + 1, name.rfind('.') - stem.size() - 1));
    if (auto known = numberOfPhoto.find(file.photoID); known != numberOfPhoto.end()) {
      EXPECT_EQ(number, known->second) << "the pair's video takes the still's number";
      continue;
    }
    if (value.stem) {
      EXPECT_EQ(stem, *value.stem);
    } else {
      // A whole number of the value's characters, as many as the bytes allow.
      EXPECT_EQ(stem, repeated(value.character, static_cast<int>(stem.size() / value.character.size())));
      EXPECT_GE(stem.size(), 180u);
    }
    const std::string key = lowercased(stem);
    auto [counter, fresh] = next.try_emplace(key, 1);
    EXPECT_EQ(number, counter->second);
    counter->second = number + 1;
    numberOfPhoto[file.photoID] = number;
  }
  EXPECT_EQ(next.at("anna_studio"), 42 + 34) << "Anna and ANNA count on one counter";
  EXPECT_FALSE(lowered.contains("anna_studio_041.jpg"));
  EXPECT_FALSE(lowered.contains("ac_dc_studio_001.jpg"));

  // The settings are stored before the first copy begins.
  std::optional<Prefs::Stored> storedAtFirstCopy;
  std::atomic<int> temporaryFiles{0};
  test::ScopedFileFault watch({FileOperation::open, 0, hiddenInOut(), 0, -1, [&] {
                                 if (temporaryFiles++ == 0) storedAtFirstCopy = Prefs::load();
                               }});
  sheet.findChild<QPushButton*>("export")->click();
  runToEnd(model);
  EXPECT_EQ(temporaryFiles.load(), 240);
  ASSERT_TRUE(storedAtFirstCopy);
  EXPECT_EQ(storedAtFirstCopy->folderPathHint, out.string());
  EXPECT_EQ(storedAtFirstCopy->attributeIDsBySession.at(placed.sessionID.string()),
            (std::vector<UUID>{client, set}));

  EXPECT_EQ(*model.completedCount, 240);
  EXPECT_FALSE(sheet.isVisible()) << "the completed run left its sheet open under the message";
  auto* alert = window.findChild<QMessageBox*>("exportDoneAlert");
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->text().toStdString(),
            L::format("shooting.export.originals.done.message", {std::int64_t{240}, out.string()}));
  EXPECT_EQ(differing(plan), "");
  const auto listed = entries();
  EXPECT_EQ(listed.size(), 240u + 3u);
  for (const auto& name : listed) EXPECT_EQ(name.find(".kelmora-export-"), std::string::npos) << name;
  EXPECT_EQ(contents(out / "anna_studio_041.JPG"), "theirs");
  EXPECT_EQ(contents(out / ".Anna_Studio_099.jpg"), "hidden");
  EXPECT_TRUE(fs::is_empty(out / "AC_DC_Studio_001.jpg"));
  alert->findChild<QPushButton*>("close")->click();
  settle();
}

TEST_F(ShootingOriginalExportLibraryTest, NamesTakenDuringTheRunFailWithTheirLineAndStayUntouched) {
  makeShooting(10, true);
  auto& sheet = present(photoIDs);
  auto& model = sheet.model();
  model.adoptDestination(out);
  settle();
  const E::Plan plan = *model.plan;
  ASSERT_EQ(plan.files.size(), 10u);
  // While the first file is written, another program takes the nine names after it.
  std::atomic<int> temporaryFiles{0};
  test::ScopedFileFault watch({FileOperation::open, 0, hiddenInOut(), 0, -1, [&] {
                                 if (temporaryFiles++ != 0) return;
                                 for (std::size_t i = 1; i < plan.files.size(); ++i)
                                   std::ofstream(out / plan.files[i].destinationFileName) << "taken " << i;
                               }});
  sheet.findChild<QPushButton*>("export")->click();
  runToEnd(model);
  EXPECT_EQ(temporaryFiles.load(), 1) << "a taken name is refused before anything is written";
  const std::string head =
      L::format("shooting.export.originals.done.partial", {std::int64_t{1}, std::int64_t{9}, out.string()});
  const std::string message = *model.completionMessage;
  ASSERT_EQ(message.rfind(head + "\n\n", 0), 0u) << message;
  std::vector<std::string> lines;
  std::istringstream rest(message.substr(head.size() + 2));
  for (std::string line; std::getline(rest, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u) << "nine failures list eight";
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], plan.files[i + 1].destinationFileName + ": " +
                            L::text("shooting.export.originals.error.exists"));
  EXPECT_EQ(window.findChild<QMessageBox*>("exportDoneAlert")->text().toStdString(), message);
  std::string theirs;
  for (std::size_t i = 1; i < plan.files.size(); ++i) {
    EXPECT_EQ(contents(out / plan.files[i].destinationFileName), "taken " + std::to_string(i));
    theirs += plan.files[i].destinationFileName + "\n";
  }
  EXPECT_EQ(differing(plan), theirs) << "only the first file is the original's copy";
  EXPECT_EQ(entries().size(), 10u) << "no temporary file is left";
}

TEST_F(ShootingOriginalExportLibraryTest, ACancelPressedDuringTheFirstCopyStopsAfterIt) {
  makeShooting(5, true);
  auto& sheet = present(photoIDs);
  auto& model = sheet.model();
  model.adoptDestination(out);
  settle();
  // The first copy waits, inside its write, until the sheet's cancel has been pressed.
  std::mutex mutex;
  std::condition_variable released;
  bool pressed = false;
  std::atomic<bool> writing{false};
  test::ScopedFileFault hold({FileOperation::open, 0, hiddenInOut(), 0, 1, [&] {
                                writing = true;
                                std::unique_lock lock(mutex);
                                released.wait(lock, [&] { return pressed; });
                              }});
  sheet.findChild<QPushButton*>("export")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return writing.load(); }, std::chrono::seconds(20)));
  settle();
  EXPECT_TRUE(sheet.findChild<QWidget*>("progressOverlay")->isVisible());
  sheet.findChild<QPushButton*>("cancelExport")->click();
  {
    std::lock_guard lock(mutex);
    pressed = true;
  }
  released.notify_all();
  runToEnd(model);
  EXPECT_EQ(entries(), std::vector<std::string>{model.plan->files[0].destinationFileName});
  EXPECT_EQ(*model.completionMessage,
            L::format("shooting.export.originals.cancelled.partial", {std::int64_t{1}, out.string()}));
  EXPECT_EQ(*model.completionRevealURL, out);
}

}  // namespace
}  // namespace kelmora
