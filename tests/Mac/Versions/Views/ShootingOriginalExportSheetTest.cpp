// Guards the export sheet against showing what the model does not hold: a preview that lists more than
// 200 names, an export button enabled without a usable folder, edits that never reach the plan, and a
// run whose progress or alerts the user never sees.
#include "Mac/Versions/Views/ShootingOriginalExportSheet.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <fstream>

#include "Mac/Foundation/L.hpp"
#include "Mac/Versions/ShootingOriginalExportModel.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace E = ShootingOriginalExport;
using Model = ShootingOriginalExportModel;

// Gives each test real source files and an output folder in a temporary directory, so that the
// model's checks meet an actual disk. A test builds a model from the catalog and items, opens a
// sheet on it, acts on widgets found by object name or on the model itself, calls settle(), and
// then compares the two.
class ShootingOriginalExportSheetTest : public ::testing::Test {
 protected:
  ShootingOriginalExportSheetTest() {
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "out");
    // Two attributes with one value each, sorted Client then Set. A photo that carries both is
    // therefore named Anna_Studio_ and its number, which the expected names below rely on.
    for (int n : {1, 2}) {
      LiveShootingAttribute a;
      a.attributeID = UUID::random();
      a.displayName = n == 1 ? "Client" : "Set";
      a.sortOrder = n;
      LiveShootingAttributeValue v;
      v.valueID = UUID::random();
      v.displayName = n == 1 ? "Anna" : "Studio";
      a.values = {v};
      catalog.push_back(a);
    }
  }
  // Every item carries the first value of each catalog attribute, so names within a batch differ
  // only by number. The files are really written: a test can delete one to get a missing original.
  std::vector<E::SourceItem> items(int count) {
    std::vector<E::SourceItem> out;
    for (int i = 0; i < count; ++i) {
      E::SourceItem item;
      item.photoID = "p" + std::to_string(i);
      // The map starts out unset and has to be created before set() is called through it.
      item.attributeMap.emplace();
      for (const auto& a : catalog) item.attributeMap->set(a.attributeID, a.values.front().valueID);
      const fs::path file = dir / "src" / ("IMG_" + std::to_string(i) + ".HEIC");
      std::ofstream(file) << "photo " << i;
      item.resources.push_back({file.filename().string(), file});
      out.push_back(std::move(item));
    }
    return out;
  }
  // The sheet is shown at once because isVisible() checks depend on it. It has no parent, and its
  // reveal callback writes to this fixture, so it must not outlive the test.
  std::unique_ptr<ShootingOriginalExportSheet> sheet(std::shared_ptr<Model> model) {
    auto result = std::make_unique<ShootingOriginalExportSheet>(
        std::move(model), [this](const fs::path& path) { revealed.push_back(path); }, nullptr);
    result->show();
    return result;
  }
  // Drains the main queue, lets Qt handle its events, then drains the queue again, since those
  // events may have queued more work. Checks made before this call could still see the old state.
  static void settle() {
    MainQueue::runUntilIdle();
    QApplication::processEvents();
    MainQueue::runUntilIdle();
  }
  static QStringList rows(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }

  test::XdgSandbox sandbox;
  test::TempDir dir{"export-sheet"};
  std::vector<LiveShootingAttribute> catalog;
  std::vector<fs::path> revealed;
};

TEST_F(ShootingOriginalExportSheetTest, EditsReachThePlanAndTheButtonFollowsTheDestination) {
  auto model = Model::make(UUID::random(), catalog, items(3));
  auto view = sheet(model);
  auto* names = view->findChild<QListWidget*>("plannedNames");
  auto* exportButton = view->findChild<QPushButton*>("export");
  EXPECT_EQ(rows(names),
            (QStringList{"Anna_Studio_001.heic", "Anna_Studio_002.heic", "Anna_Studio_003.heic"}));
  EXPECT_FALSE(exportButton->isEnabled()) << "no destination yet";
  EXPECT_EQ(view->findChild<QLabel*>("destinationPath")->text().toStdString(),
            L::text("shooting.export.originals.destination.none"));
  test::saveReceiveScreenshot(*view, "original-export-sheet-attributes");

  // The expected names show what these choices do: separator 1 is a hyphen and numbering 0 drops
  // the zero padding. Starting at 7, three photos get 7, 8 and 9, and unchecking row 0 (Client)
  // takes Anna out.
  view->findChild<QComboBox*>("separator")->setCurrentIndex(1);
  view->findChild<QComboBox*>("numbering")->setCurrentIndex(0);
  view->findChild<QSpinBox*>("startNumber")->setValue(7);
  auto* attributes = view->findChild<QListWidget*>("attributeRows");
  attributes->item(0)->setCheckState(Qt::Unchecked);
  settle();
  EXPECT_EQ(rows(names), (QStringList{"Studio-7.heic", "Studio-8.heic", "Studio-9.heic"}));

  model->adoptDestination(dir / "out");
  settle();
  EXPECT_TRUE(exportButton->isEnabled());
  // The folder is replaced by a file: nothing can be written there any more.
  fs::remove_all(dir / "out");
  std::ofstream(dir / "out") << "a file now";
  // The swap on disk goes through no call of the model, so the plan is rebuilt explicitly before
  // the button is checked again.
  model->rebuildPlan();
  settle();
  EXPECT_FALSE(exportButton->isEnabled()) << "a folder that cannot be written";
}

TEST_F(ShootingOriginalExportSheetTest, APreviewShowsTwoHundredNamesAndSaysHowManyMore) {
  // One photo above the limit: 200 rows are listed and the label must report 1 more. The items
  // still carry attribute values, but the model gets no attributes, so names fall back to Foto_.
  auto model = Model::make(UUID::random(), {}, items(201));
  auto view = sheet(model);
  EXPECT_EQ(view->findChild<QListWidget*>("plannedNames")->count(), 200);
  auto* truncated = view->findChild<QLabel*>("truncated");
  EXPECT_FALSE(truncated->isHidden());
  EXPECT_EQ(truncated->text().toStdString(),
            L::format("shooting.export.originals.preview.truncated", {std::int64_t{1}}));
  EXPECT_FALSE(view->findChild<QLabel*>("attributesEmpty")->isHidden()) << "a shooting without attributes";
  EXPECT_EQ(view->findChild<QListWidget*>("plannedNames")->item(0)->text(), "Foto_001.heic");
  test::saveReceiveScreenshot(*view, "original-export-sheet-without-attributes");
}

// A drag in the attribute list moves the row, and with it the value's place in every name.
TEST_F(ShootingOriginalExportSheetTest, ADraggedRowReordersTheNames) {
  auto model = Model::make(UUID::random(), catalog, items(1));
  auto view = sheet(model);
  auto* attributes = view->findChild<QListWidget*>("attributeRows");
  // Moves row 1 in front of row 0 through the list's item model, giving Set, Client. The move
  // returns false if it is refused, which would make the later checks meaningless.
  ASSERT_TRUE(attributes->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));
  settle();
  // Both rows must survive the move, and front() needs a row to exist.
  ASSERT_EQ(model->attributeRows->size(), 2u);
  EXPECT_EQ(model->attributeRows->front().displayName, "Set");
  EXPECT_EQ(view->findChild<QListWidget*>("plannedNames")->item(0)->text(), "Studio_Anna_001.heic");
  EXPECT_EQ(attributes->item(0)->text(), "Set") << "the list stays as dragged";
}

TEST_F(ShootingOriginalExportSheetTest, ListHeightStartFloorAndTheSummaryLinesFollowTheModel) {
  // Rows of 28 points and 8 more, never above 180.
  for (const auto& [attributes, height] : {std::pair{1, 36}, std::pair{7, 180}}) {
    std::vector<LiveShootingAttribute> many;
    for (int i = 0; i < attributes; ++i) {
      LiveShootingAttribute a;
      a.attributeID = UUID::random();
      a.displayName = "Attribute " + std::to_string(i);
      a.sortOrder = i;
      many.push_back(a);
    }
    // One row gives 28 + 8 = 36. Seven would give 7 * 28 + 8 = 204, which is cut to 180.
    auto view = sheet(Model::make(UUID::random(), many, items(1)));
    EXPECT_EQ(view->findChild<QListWidget*>("attributeRows")->height(), height) << attributes;
  }

  auto model = Model::make(UUID::random(), catalog, items(2));
  auto view = sheet(model);
  auto* start = view->findChild<QSpinBox*>("startNumber");
  // Going to 5 first moves the value off the floor, so the final 1 proves that 0 and -3 were
  // raised to it rather than that nothing changed.
  start->setValue(5);
  start->setValue(0);
  start->setValue(-3);
  settle();
  EXPECT_EQ(start->value(), 1);
  EXPECT_EQ(*model->startNumber, 1);

  // Reads the label anew on each call, so the same check works before and after the model changes.
  auto summary = [&] { return view->findChild<QLabel*>("summary")->text().toStdString(); };
  const std::string missing = L::format("shooting.export.originals.preview.missing", {std::int64_t{1}});
  EXPECT_EQ(summary().find(missing), std::string::npos) << "no missing originals, no line";
  // Formatted with an empty path, the search text holds just the wording of the destination line.
  EXPECT_EQ(summary().find(L::format("shooting.export.originals.preview.destination", {std::string()})),
            std::string::npos)
      << "no destination, no line";
  // Deletes the second photo's original. No rebuildPlan() follows, so adopting the destination
  // must by itself bring both lines into the summary.
  fs::remove(model->sourceItems[1].resources[0].sourceURL);
  model->adoptDestination(dir / "out");
  settle();
  EXPECT_NE(summary().find(missing), std::string::npos);
  EXPECT_NE(
      summary().find(L::format("shooting.export.originals.preview.destination", {(dir / "out").string()})),
      std::string::npos);
}

TEST_F(ShootingOriginalExportSheetTest, ARunShowsProgressThenTheCompletionAlertThatRevealsAndCloses) {
  // Declared before the model and the sheet so that it outlives them: the hook below stores into
  // it by reference.
  std::function<void()> heldCopy;
  Model::Environment environment;
  // Holds each copy instead of running it, which freezes the run at 0 of 2 until the test lets it
  // go on.
  environment.runCopy = [&](std::function<void()> copy) { heldCopy = std::move(copy); };
  auto model = Model::make(UUID::random(), catalog, items(2), environment);
  model->adoptDestination(dir / "out");
  auto view = sheet(model);
  // A click on a disabled button does nothing, so the destination has to be adopted beforehand.
  view->findChild<QPushButton*>("export")->click();
  settle();
  auto* overlay = view->findChild<QWidget*>("progressOverlay");
  ASSERT_TRUE(heldCopy);
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_EQ(view->findChild<QLabel*>("progressText")->text().toStdString(),
            L::format("shooting.export.originals.progress", {std::int64_t{0}, std::int64_t{2}}));
  test::saveReceiveScreenshot(*view, "original-export-sheet-progress");
  // One pass per photo: the second copy is handed over only once the first has finished.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(heldCopy);
    // Emptying the holder before the call leaves room for the next copy, and keeps the assertion
    // above from passing on one that has already run.
    auto copy = std::exchange(heldCopy, nullptr);
    copy();
    settle();
  }
  // The sheet closes as its run completes; its message stands alone (this sheet is over no window).
  EXPECT_EQ(view->result(), QDialog::Accepted);
  EXPECT_FALSE(view->isVisible());
  QMessageBox* alert = nullptr;
  // The alert is searched for among the top-level windows because the sheet it reports on is
  // already closed.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == "exportDoneAlert" && top->isVisible()) alert = qobject_cast<QMessageBox*>(top);
  }
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text().toStdString(),
            L::format("shooting.export.originals.done.message", {std::int64_t{2}, (dir / "out").string()}));
  test::saveReceiveScreenshot(*alert, "original-export-done-alert");
  alert->findChild<QPushButton*>("reveal")->click();
  settle();
  // Revealing passes on a single path, the last of the two exported files, and does so once.
  EXPECT_EQ(revealed, std::vector<fs::path>{dir / "out" / "Anna_Studio_002.heic"});
}

TEST_F(ShootingOriginalExportSheetTest, ARefusalShowsTheFailureAlertAndTheSheetStays) {
  auto model = Model::make(UUID::random(), catalog, items(1));
  auto view = sheet(model);
  // Started on the model directly, as the export button is disabled while there is no destination.
  model->startExport();
  settle();
  auto* alert = view->findChild<QMessageBox*>("exportFailedAlert");
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text().toStdString(), L::text("shooting.export.originals.error.destination"));
  test::saveReceiveScreenshot(*alert, "original-export-failed-alert");
  // Dismissing the alert must not take the sheet down with it.
  alert->reject();
  settle();
  EXPECT_TRUE(view->isVisible());

  // A folder that cannot be adopted keeps the old destination and says why.
  std::ofstream(dir / "plain-file") << "x";
  // The path exists, so it is refused for being a file and not for being absent.
  model->adoptDestination(dir / "plain-file");
  settle();
  auto* note = view->findChild<QLabel*>("destinationNote");
  EXPECT_FALSE(note->isHidden());
  EXPECT_EQ(note->text().toStdString(), L::text("mac.folder.needs_reselection"));
  test::saveReceiveScreenshot(*view, "original-export-sheet-unavailable-destination");
}

}  // namespace
}  // namespace kelmora
