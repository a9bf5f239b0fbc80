// Guards against a quit that throws away work still running: the window simply gone while an import
// copies (its shooting back empty over the copies it made), a question that does not say what runs or
// whose default quits, a "Keep Working" that stops the work anyway, a quit that ends before the import
// has recorded its finished copies, and a question asked when nothing runs; and against a Quit Anyway
// during a conversion that looks as if nothing happened (the window left showing the run, with its
// Cancel, while the image being encoded finishes), that speaks of copied photos, or that does not say
// which images a quit leaves unconverted (the list is empty at the next start), or whose list stays as it
// was while the conversion goes on beneath it; and against a quit that loses changes the disk refused
// without asking.
#include "Mac/Shell/Views/QuitQuestion.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <set>

#include "Mac/Conversion/ImageConvertBatchController.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/LiveShooting/ShootingFileImportPresenter.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/ShellQuit.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingSelectionRepair.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// The main window over the receiver as the application assembles them, with the quit road the
// application installs: its Quit command goes to the question, which hands a quit that goes ahead to
// ShellQuit; the end of the event loop is noted instead of taken.
struct QuitRoad : test::WorkspaceShootingFixture {
  std::unique_ptr<MacMainWindow> window;
  bool finished = false;
  bool ending = false;
  std::unique_ptr<ShellQuit> quit;
  std::unique_ptr<QuitQuestion> question;

  explicit QuitRoad(std::shared_ptr<ImageConvertBatchController> conversion = nullptr) {
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    window = std::make_unique<MacMainWindow>(
        *adapter, std::make_shared<PlaceholderIPhoneDiscovery>(), std::make_shared<PlaceholderIPhoneSend>(),
        std::move(environment), nullptr, std::make_shared<ShootingLiveViewPanes>());
    window->resize(1000, 680);
    window->show();
    quit = std::make_unique<ShellQuit>(
        *adapter, std::move(conversion),
        ShellQuit::Hooks{.ending = [this] { ending = true; }, .finish = [this] { finished = true; }});
    question = std::make_unique<QuitQuestion>(*quit, [this] { return window.get(); });
    qApp->installEventFilter(question.get());
  }
  ~QuitRoad() {
    qApp->removeEventFilter(question.get());
    question.reset();
    quit.reset();
    window.reset();
  }

  // The File menu's Quit, as the user chooses it.
  void chooseQuit() {
    for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
      if (action->text().toStdString() == L::text("mac.menu.quit")) action->trigger();
    }
    QApplication::processEvents();
  }
  QAbstractButton* button(const char* name) {
    QMessageBox* box = question->openQuestion();
    return box == nullptr ? nullptr : box->findChild<QAbstractButton*>(name);
  }
};

// Holds the import's third copy until released (released at the latest when it goes), so the quit meets
// an import that is running, whatever the speed of the machine.
struct HeldCopy {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The third staging file's creation.
  test::ScopedFileFault fault{
      {FileOperation::open, 0, "/.importing-", 2, 1, [gate = released] { gate.wait(); }}};
  bool open = false;
  void letGo() {
    if (!open) release.set_value();
    open = true;
  }
  ~HeldCopy() { letGo(); }
};

TEST(QuitQuestion, QuitDuringAnImportAsksFirstAndKeepsEveryFinishedCopyInTheRecord) {
  QuitRoad road;
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 6; ++i) files.push_back(road.fixtures.twoTone("card" + std::to_string(i) + ".jpg"));
  HeldCopy held;
  std::optional<ShootingFileImportReport> report;
  const auto& presenter = road.adapter->live().fileImport();
  presenter->start(road.shootingID, files, std::nullopt);
  ASSERT_TRUE(test::settle([&] { return !road.quit->running().empty(); }));

  road.chooseQuit();
  QMessageBox* box = road.question->openQuestion();
  ASSERT_NE(box, nullptr) << "the quit asks while the import runs";
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->parentWidget(), road.window.get());
  EXPECT_EQ(
      box->informativeText().toStdString(),
      L::format("mac.quit.message", {L::text("mac.quit.work.import"), L::text("mac.quit.kept.import")}));
  ASSERT_NE(road.button("keepWorking"), nullptr);
  EXPECT_EQ(box->defaultButton(), road.button("keepWorking"));
  test::saveScreenshot(*road.window, "quit-question-import-window");
  test::saveScreenshot(*box, "quit-question-import");

  // Escape keeps working: nothing is cancelled and the loop does not end.
  QTest::keyClick(box, Qt::Key_Escape);
  ASSERT_TRUE(test::settle([&] { return road.question->openQuestion() == nullptr; }));
  EXPECT_FALSE(road.ending);
  EXPECT_NE(presenter->snapshot.value()->phase, ShootingImportPhase::cancelling);

  road.chooseQuit();
  ASSERT_NE(road.button("quitAnyway"), nullptr);
  road.button("quitAnyway")->click();
  EXPECT_TRUE(road.ending);
  EXPECT_FALSE(road.finished) << "the loop ends only once the import has ended";
  held.letGo();
  ASSERT_TRUE(test::settle([&] { return road.finished; }));
  const auto snapshot = presenter->snapshot.value();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->phase, ShootingImportPhase::finished);
  EXPECT_TRUE(snapshot->cancelled) << "ended the way its own cancel ends it";

  // The next start finds every copy that had finished, and nothing else, in the shooting.
  const auto root = road.adapter->live().store().root();
  const auto container = root / "Shootings" / road.shootingID.string();
  LiveShootingStore restarted({root, std::nullopt});
  const auto session = restarted.session(road.shootingID);
  ASSERT_TRUE(session);
  std::set<std::string> imported;
  for (const auto& photo : session->photos) {
    if (photo.origin == LiveShootingPhotoOrigin::fileImport) imported.insert(photo.filename);
  }
  EXPECT_EQ(imported, (std::set<std::string>{"card0.jpg", "card1.jpg"}));
  EXPECT_EQ(static_cast<std::int64_t>(imported.size()), snapshot->importedCount);
  EXPECT_EQ(restarted.intake().unnamedOriginalCount(road.shootingID), 0u);
  const auto onDisk = test::readShootingFile(container / "shooting.json");
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->photos.size(), session->photos.size()) << "written, not only held in memory";
  presenter->dismiss();
}

// Holds the conversion's second output at its creation until released (at the latest when it goes), so
// the quit meets a conversion busy with an image, as a large image's encode keeps it busy.
struct HeldOutput {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> reached{false};
  test::ScopedFileFault fault{{FileOperation::open, 0, "/kelmora-convert-", 1, 1, [this] {
                                 reached = true;
                                 released.wait();
                               }}};
  bool open = false;
  void letGo() {
    if (!open) release.set_value();
    open = true;
  }
  ~HeldOutput() { letGo(); }
};

TEST(QuitQuestion, QuitDuringAConversionHidesTheWindowsAtOnceAndKeepsTheImagesConverted) {
  auto conversion = ImageConvertBatchController::create();
  QuitRoad road(conversion);
  test::TempDir out;
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 3; ++i) files.push_back(road.fixtures.twoTone("image" + std::to_string(i) + ".jpg"));
  conversion->addURLs(files);
  ASSERT_TRUE(test::settle([&] { return !*conversion->isAddingFiles && conversion->items->size() == 3; }));
  HeldOutput held;
  auto settings = ImageConvertSettings::originalSize();
  settings.format = ImageConvertOutputFormat::heic;
  conversion->startStandalone(settings, out.path());
  ASSERT_TRUE(*conversion->isRunning);
  ASSERT_TRUE(test::settle([&] { return held.reached.load(); })) << "the second image is being written";

  road.chooseQuit();
  QMessageBox* box = road.question->openQuestion();
  ASSERT_NE(box, nullptr) << "the quit asks while the conversion runs";
  // The conversion's own words: what it keeps is images, not copied photos or received files; and, as
  // its list is not kept for the next start, which images it leaves unconverted (the one being written
  // and the one waiting).
  EXPECT_EQ(box->informativeText().toStdString(),
            L::format("mac.quit.message",
                      {L::text("mac.quit.work.conversion"), L::text("mac.quit.kept.conversion")}) +
                " " +
                L::format("mac.quit.not_converted",
                          {L::format("mac.quit.kept.last",
                                     {std::string("image1.jpg"), std::string("image2.jpg")})}));
  test::saveScreenshot(*box, "quit-question-conversion");
  ASSERT_NE(road.button("quitAnyway"), nullptr);
  road.button("quitAnyway")->click();
  EXPECT_TRUE(road.ending);
  EXPECT_FALSE(road.window->isVisible()) << "the window goes with the quit, not once the image is done";
  EXPECT_FALSE(road.finished) << "the loop ends only once the conversion has ended";
  held.letGo();
  ASSERT_TRUE(test::settle([&] { return road.finished; }));
  EXPECT_FALSE(*conversion->isRunning);
  EXPECT_EQ(*conversion->finishKind, ImageConvertExportFinishKind::cancelled);
  // The image converted before the quit is kept, whole; nothing of the one it stopped is left.
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
    kept.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"image0.heic"}));
}

// Lets the conversion's outputs begin one at a time: each creation waits at the seam until the test lets
// that many through (all of them once it goes), so the test says which image is being written.
struct OutputTurnstile {
  std::mutex lock;
  std::condition_variable moved;
  int allowed = 0;
  int arrived = 0;
  test::ScopedFileFault fault{{FileOperation::open, 0, "/kelmora-convert-", 0, -1, [this] {
                                 std::unique_lock held(lock);
                                 const int number = ++arrived;
                                 moved.notify_all();
                                 moved.wait(held, [&] { return allowed >= number; });
                               }}};
  void allow(int count) {
    std::lock_guard held(lock);
    allowed = count;
    moved.notify_all();
  }
  int reached() {
    std::lock_guard held(lock);
    return arrived;
  }
  ~OutputTurnstile() { allow(std::numeric_limits<int>::max()); }
};

TEST(QuitQuestion, TheOpenQuestionFollowsTheConversionSoQuitAnywayStopsWhatItNames) {
  auto conversion = ImageConvertBatchController::create();
  QuitRoad road(conversion);
  test::TempDir out;
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 6; ++i) files.push_back(road.fixtures.twoTone("image" + std::to_string(i) + ".jpg"));
  conversion->addURLs(files);
  ASSERT_TRUE(test::settle([&] { return !*conversion->isAddingFiles && conversion->items->size() == 6; }));
  OutputTurnstile turnstile;
  turnstile.allow(1);
  auto settings = ImageConvertSettings::originalSize();
  settings.format = ImageConvertOutputFormat::heic;
  conversion->startStandalone(settings, out.path());
  ASSERT_TRUE(test::settle([&] { return turnstile.reached() == 2; })) << "the second image is being written";
  const auto named = [](std::vector<std::string> names, std::int64_t more) {
    return L::format("mac.quit.message",
                     {L::text("mac.quit.work.conversion"), L::text("mac.quit.kept.conversion")}) +
           " " +
           L::format("mac.quit.not_converted",
                     {L::format("mac.quit.not_converted.more",
                                {names[0] + ", " + names[1] + ", " + names[2], more})});
  };

  road.chooseQuit();
  QMessageBox* box = road.question->openQuestion();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->informativeText().toStdString(), named({"image1.jpg", "image2.jpg", "image3.jpg"}, 2));

  // The conversion goes on beneath the open question, which names what is left.
  turnstile.allow(2);
  ASSERT_TRUE(test::settle(
      [&] { return turnstile.reached() == 3 && conversion->unconvertedNames().front() == "image2.jpg"; }));
  QApplication::processEvents();
  EXPECT_EQ(box->informativeText().toStdString(), named({"image2.jpg", "image3.jpg", "image4.jpg"}, 1));

  road.button("quitAnyway")->click();
  turnstile.allow(std::numeric_limits<int>::max());
  ASSERT_TRUE(test::settle([&] { return road.finished; }));
  // What the question named as not converted is not written; what it did not name is.
  std::set<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
    kept.insert(entry.path().filename().string());
  }
  EXPECT_EQ(kept, (std::set<std::string>{"image0.heic", "image1.heic"}));
}

// The few turns of the main queue and the event loop in which what the store posts reaches the window.
void nextTurns() {
  for (int turn = 0; turn < 3; ++turn) {
    MainQueue::runUntilIdle();
    QApplication::processEvents();
  }
}

TEST(QuitQuestion, QuitWithUnsavedChangesAsksAndGoesAheadOnceTheyAreWritten) {
  QuitRoad road;
  const auto container = road.adapter->live().store().root() / "Shootings" / road.shootingID.string();
  std::optional<test::ScopedFileFault> full;
  full.emplace(FileFault{FileOperation::write, ENOSPC, container.string()});
  ASSERT_FALSE(
      road.adapter->live().store().selectionRepair().selectReference(road.shootingID, UUID::random()));
  nextTurns();

  road.chooseQuit();
  QMessageBox* box = road.question->openQuestion();
  ASSERT_NE(box, nullptr) << "a quit would lose the changes the disk refused";
  EXPECT_EQ(box->informativeText().toStdString(),
            L::format("mac.quit.message.nothing_kept", {L::text("mac.quit.work.unsaved")}) + " " +
                L::format("mac.quit.unsaved", {std::string("\u201cWedding\u201d")}));
  EXPECT_EQ(box->defaultButton(), road.button("keepWorking"));
  test::saveScreenshot(*box, "quit-question-unsaved");

  // The disk takes them after all: nothing is lost any more, and the quit asked for goes ahead.
  full.reset();
  EXPECT_TRUE(road.adapter->live().store().unsaved().retryUnsaved().empty());
  nextTurns();
  EXPECT_EQ(road.question->openQuestion(), nullptr);
  EXPECT_TRUE(road.finished);
}

TEST(QuitQuestion, TheQuestionNamesWhatEachRunningPieceKeeps) {
  using Work = ShellQuit::Work;
  struct Case {
    std::vector<Work> work;
    std::string expected;
    std::vector<std::string> unconverted = {};
  };
  const Case cases[] = {
      {{Work::importOrTransfer},
       "Still running: an import or transfer. Quitting stops it; photos already copied are kept."},
      {{Work::conversion},
       "Still running: a conversion. Quitting stops it; images already converted are kept."},
      {{Work::importOrTransfer, Work::conversion, Work::arrivingFile},
       "Still running: an import or transfer, a conversion, a file arriving from a phone. Quitting stops it; "
       "photos already copied, images already converted and files already received are kept."},
      {{Work::conversion},
       "Still running: a conversion. Quitting stops it; images already converted are kept. Not converted, "
       "and "
       "not listed again at the next start: a.jpg.",
       {"a.jpg"}},
      {{Work::conversion},
       "Still running: a conversion. Quitting stops it; images already converted are kept. Not converted, "
       "and "
       "not listed again at the next start: a.jpg, b.heic and c.png.",
       {"a.jpg", "b.heic", "c.png"}},
      {{Work::conversion},
       "Still running: a conversion. Quitting stops it; images already converted are kept. Not converted, "
       "and "
       "not listed again at the next start: a.jpg, b.heic, c.png and 2 more.",
       {"a.jpg", "b.heic", "c.png", "d.tif", "e.jpg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellQuit::question(c.work, c.unconverted), c.expected);
  // Unsaved changes keep nothing; with other work, only that work's keeping is promised.
  EXPECT_EQ(ShellQuit::question({Work::unsavedChanges}, {}, {"Wedding"}),
            "Still running: saving changes that could not be written to disk. Quitting stops it. Not saved, "
            "and lost if you quit now: the changes to \u201cWedding\u201d.");
  EXPECT_EQ(
      ShellQuit::question({Work::conversion, Work::unsavedChanges}, {"a.jpg"}, {"Wedding", "Studio"}),
      "Still running: a conversion, saving changes that could not be written to disk. Quitting stops it; "
      "images already converted are kept. Not converted, and not listed again at the next start: a.jpg. "
      "Not saved, and lost if you quit now: the changes to \u201cWedding\u201d and \u201cStudio\u201d.");
}

TEST(QuitQuestion, WithNothingRunningTheQuitGoesAheadWithoutAQuestion) {
  QuitRoad road;
  ASSERT_TRUE(road.quit->running().empty());
  road.chooseQuit();
  EXPECT_EQ(road.question->openQuestion(), nullptr) << "no question when nothing runs";
  EXPECT_FALSE(road.ending) << "the quit is Qt's own, as before";
  // A quit that goes ahead with nothing running (a termination signal) ends the loop at once.
  road.quit->endWorkThenFinish();
  EXPECT_TRUE(road.finished);
}

}  // namespace
}  // namespace kelmora
