// Guards against a conversion section that does not list dropped files with their thumbnails, starts a
// run without asking where the files go, writes outputs that are not the chosen format or size, loses a
// cancel, hides a failed file from the result, lets the list be changed during a run, or keeps
// selections of items that left the list.
#include "Mac/Conversion/Views/ImageConvertWorkspaceView.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

#include "Mac/Conversion/ImageConvertDestinationStore.hpp"
#include "Mac/Conversion/Views/ImageConvertFooterBar.hpp"
#include "Mac/Conversion/Views/ImageConvertImageRows.hpp"
#include "Mac/Foundation/L.hpp"
#include "tests/Mac/Conversion/Views/ConversionViewFixture.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

using testing::pumpIdle;
using testing::pumpUntil;
using Choice = ImageConvertExportDestinationPrompt::Choice;
using Status = ImageConvertItemStatus;

// One recorded question to the destination prompt. The fixture's handler appends one for each time
// the view asks, so the size of calls tells how often it asked and the index tells which start of
// a conversion it belongs to.
struct PromptCall {
  std::filesystem::path start;
  bool allowsBeside = false;
  bool besideInitially = false;
};

// Runs a real view on the session, profiles and defaults of the shared fixture, with code
// answering the destination question. A test sets answer, calls
// beginConvertAfterDestinationChoice, waits with runEnded, and calls refreshNow before it reads
// widgets that depend on the outcome.
class ImageConvertWorkspaceViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<ImageConvertWorkspaceView>(f.session, f.profiles, f.defaults);
    view->resize(1100, 720);
    // Stands in for the folder dialog, which would block the test. The handler reads answer when
    // it is asked, not when it is installed, so a test can change the reply between two runs on
    // the same view.
    view->confirmDestination = [this](const std::filesystem::path& start, bool allows, bool initially) {
      calls.push_back({start, allows, initially});
      return answer;
    };
    view->show();
    pumpIdle();
  }

  ImageConvertBatchController& batch() { return *f.session.batch(); }
  // Also returns true at once when no run has started, so it proves only that nothing is running
  // now. Tests need a further check, such as the statuses or the written files, to show that a run
  // took place.
  bool runEnded() {
    return pumpUntil([&] { return !*batch().isRunning; });
  }

  // The name is the label's object name. A name that matches no label gives a null pointer, which
  // is dereferenced here, so renaming a label in the view means changing it in these tests too.
  QString label(const char* name) { return view->findChild<QLabel*>(name)->text(); }

  // Copies the statuses in list order, so a test can compare them by position and keep them while
  // the list is republished.
  std::vector<Status> statuses() {
    std::vector<Status> out;
    for (const auto& item : *batch().items) out.push_back(item.status);
    return out;
  }

  // Must stay declared before view: members are destroyed in reverse order, so the session,
  // profiles and defaults handed to the view outlive it.
  testing::ConversionViewFixture f;
  std::unique_ptr<ImageConvertWorkspaceView> view;
  std::vector<PromptCall> calls;
  // Empty means that the user cancelled the prompt, which is also the reply when a test sets
  // nothing.
  std::optional<Choice> answer;
};

// Names the libvips loader that accepts the file, which depends on its content and not its
// extension: JPEG data saved as .webp would give jpegload. The output is trimmed because the tool
// ends it with a line break.
std::string vipsFormat(const std::filesystem::path& path) {
  return QString::fromStdString(testing::runTool({"vipsheader", "-f", "vips-loader", path.string()}).output)
      .trimmed()
      .toStdString();
}

TEST_F(ImageConvertWorkspaceViewTest, ListsDroppedFilesWithThumbnailsAndKeepsTheSelectionToListedItems) {
  auto* footer = view->footer();
  EXPECT_EQ(footer->mode(), ImageConvertFooterBar::Mode::idle);
  EXPECT_FALSE(footer->convertButton()->isEnabled());
  EXPECT_EQ(footer->convertButton()->text().toStdString(), L::text("image_convert.action.convert"));
  EXPECT_TRUE(view->findChild<QWidget*>("emptyState")->isVisible());
  EXPECT_FALSE(view->findChild<QPushButton*>("clearList")->isVisible());
  // The empty state's wrapped texts get the height of all their lines, none cut at top and bottom.
  for (const char* name : {"emptyDetail", "emptyFormats"}) {
    auto* text = view->findChild<QLabel*>(name);
    ASSERT_NE(text, nullptr) << name;
    // heightForWidth is the height the wrapped text needs at the label's present width. A single
    // line would meet this check as well, so the next one asks for more than one line's height to
    // show that the text really wraps.
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << name;
    EXPECT_GT(text->height(), text->fontMetrics().height()) << name << " wraps onto two lines";
  }
  testing::saveScreenshot(*view, "convert-empty");

  auto files = f.pictures(3, 600, 400);
  std::filesystem::create_directories(f.dir / "in/sub");
  // Lies one folder deeper than the other pictures, so the count of 4 below is reached only if a
  // dropped folder is searched through its subfolders: 3 + 1.
  testing::writePicture(f.dir / "in/sub/portrait.png", 300, 500, "PNG");
  view->addDroppedURLs({f.dir / "in"});
  // Waits for the thumbnails as well as the items, since an item can be listed before its
  // thumbnail is there. The size is tested first because all_of is true for an empty list.
  ASSERT_TRUE(pumpUntil([&] {
    return !*batch().isAddingFiles && batch().items->size() == 4 &&
           std::all_of(batch().items->begin(), batch().items->end(),
                       [&](auto& i) { return bool(batch().listThumbnails().peek(i.id)); });
  }));
  view->refreshNow();
  EXPECT_TRUE(view->imageList()->isVisible());
  EXPECT_EQ(view->imageList()->model()->rowCount(), 4);
  EXPECT_EQ(label("listCount").toStdString(), L::format("image_convert.list.count", {std::int64_t{4}}));
  EXPECT_EQ(footer->convertButton()->text().toStdString(),
            L::format("image_convert.action.convert_count", {std::int64_t{4}}));
  EXPECT_TRUE(footer->convertButton()->isEnabled());
  // 600 by 400 is a ratio of 1.5 and 300 by 500 is 0.6, so no single ratio fits the whole list.
  EXPECT_EQ(view->exportAspectLink(), ImageConvertExportAspect::Link::mixed())
      << "a portrait among landscapes";

  // A copy: the list is republished while the test waits, which would leave a reference dangling.
  const auto items = *batch().items;
  const ImageConvertBatchController::ListedItem& first = items.front();
  // Relies on the list beginning with one of the three landscape pictures; the portrait would read
  // 300 by 500.
  EXPECT_EQ(ImageConvertImageRowTexts::sizeLine(first).toStdString(),
            "600\u00d7400 \u00b7 " + L::byteCount(first.info.byteCount));
  EXPECT_EQ(ImageConvertImageRowTexts::originLabel(first).toStdString(),
            L::text("image_convert.origin.local"));

  view->setSelection({items[0].id, items[1].id});
  view->refreshNow();
  EXPECT_EQ(view->imageList()->selectionModel()->selectedIndexes().size(), 2);
  EXPECT_EQ(label("idleSummary").toStdString(),
            L::format("image_convert.footer.summary_selected", {std::int64_t{4}, std::int64_t{2}}));
  testing::saveScreenshot(*view, "convert-list");

  const std::string removedID = items[0].id;
  batch().remove({removedID});
  view->refreshNow();
  // After the removal the former second item is at index 0. It was selected too, so the selection
  // shrinks from two ids to this one.
  EXPECT_EQ(view->selection(), (std::set<std::string>{(*batch().items)[0].id}))
      << "the removed item left the selection";
  // Takes out the one item still selected, which brings the list from 3 to 2.
  view->removeSelectedFromList();
  EXPECT_EQ(batch().items->size(), 2u);
  EXPECT_TRUE(view->selection().empty());
}

TEST_F(ImageConvertWorkspaceViewTest, ConvertsToJPEGAndWebPIntoTheChosenFolderAndRemembersIt) {
  f.addAndWait(f.pictures(3, 640, 480));
  ImageConvertSettings settings = *f.profiles.settings();
  settings.format = ImageConvertOutputFormat::jpeg;
  // The two limits form a box that the picture is fitted into with its ratio kept: 640 by 480 is
  // scaled by the smaller of 320/640 and 320/480, which is 0.5, and gives 320 by 240.
  settings.maxWidth = 320;
  settings.maxHeight = 320;
  settings.destinationMode = ImageConvertDestinationMode::chosenFolder;
  f.profiles.setSettings(settings);
  const auto out = f.dir / "out";
  std::filesystem::create_directories(out);
  answer = Choice::inFolder(out);

  view->beginConvertAfterDestinationChoice();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].allowsBeside);
  // The preselected choice follows the destination mode in the settings: chosenFolder gives false
  // here, and besideOriginal gives true in the next test.
  EXPECT_FALSE(calls[0].besideInitially);
  EXPECT_FALSE(view->isChoosingExportFolder());
  ASSERT_TRUE(runEnded());
  view->refreshNow();
  for (int i = 0; i < 3; ++i) {
    const auto output = out / ("img" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(std::filesystem::exists(output)) << output;
    QImageReader reader(QString::fromStdString(output.string()));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(320, 240));
  }
  EXPECT_EQ(statuses(), (std::vector<Status>(3, Status::succeeded)));
  auto* footer = view->footer();
  EXPECT_EQ(footer->mode(), ImageConvertFooterBar::Mode::result);
  EXPECT_EQ(label("resultHeadline").toStdString(),
            "\u2713 " + L::format("image_convert.footer.exported_many", {std::int64_t{3}}));
  EXPECT_EQ(label("folderLabel").toStdString(), ImageConvertFooterResult::displayPath(out.string()));
  EXPECT_TRUE(footer->finderButton()->isVisible());
  // All converted: the section offers to clear the finished run.
  auto* prompt = view->findChild<QMessageBox*>("clearPrompt");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->defaultButton(), prompt->findChild<QPushButton*>("keepList")) << "Return clears nothing";
  testing::saveScreenshot(*view, "convert-summary");
  // The prompt does not block, so the test can look it up and click it. Keeping the list must
  // withdraw the offer and leave all three items in place.
  prompt->findChild<QPushButton*>("keepList")->click();
  pumpIdle();
  EXPECT_FALSE(*batch().offerClearCompletedRun);
  EXPECT_EQ(batch().items->size(), 3u);

  // The next prompt opens in the folder kept from this run; WebP this time.
  settings.format = ImageConvertOutputFormat::webp;
  // Only the format differs from the first run; the local copy still carries the size limits and
  // the chosen folder mode.
  f.profiles.setSettings(settings);
  view->beginConvertAfterDestinationChoice();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].start, out);
  ASSERT_TRUE(runEnded());
  for (int i = 0; i < 3; ++i) {
    const auto output = out / ("img" + std::to_string(i) + ".webp");
    ASSERT_TRUE(std::filesystem::exists(output)) << output;
    EXPECT_EQ(vipsFormat(output), "webpload");
  }
  EXPECT_EQ(ImageConvertDestinationStore::load(*f.defaults, ImageConvertDestinationStore::Kind::standalone)
                .folderPathHint,
            out.string());
}

TEST_F(ImageConvertWorkspaceViewTest, BesideTheOriginalsIsOfferedAndAnUnusableFolderIsReported) {
  auto files = f.pictures(2, 200, 100);
  f.addAndWait(files);
  ImageConvertSettings settings = *f.profiles.settings();
  settings.format = ImageConvertOutputFormat::png;
  settings.destinationMode = ImageConvertDestinationMode::besideOriginal;
  f.profiles.setSettings(settings);

  answer = std::nullopt;  // the user cancels
  view->beginConvertAfterDestinationChoice();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].allowsBeside && calls[0].besideInitially);
  // No folder has been stored yet in this test, so the prompt has only the fallback to open in.
  EXPECT_EQ(calls[0].start, ImageConvertExportDestinationPrompt::localFallbackDirectory());
  EXPECT_FALSE(*batch().isRunning);
  EXPECT_FALSE(*batch().importNotice);

  // Neither of these two folders is created. The refusal comes before the call returns, so the
  // checks below need no waiting.
  answer = Choice::inFolder(f.dir / "missing" / "folder");
  view->beginConvertAfterDestinationChoice();
  EXPECT_FALSE(*batch().isRunning);
  EXPECT_EQ(*batch().importNotice, L::text("mac.folder.needs_reselection"));
  // A refused folder must not be remembered, or the next prompt would open in a place that cannot
  // be used.
  EXPECT_FALSE(ImageConvertDestinationStore::load(*f.defaults, ImageConvertDestinationStore::Kind::standalone)
                   .folderPathHint);

  answer = Choice::besideOriginal();
  view->beginConvertAfterDestinationChoice();
  ASSERT_TRUE(runEnded());
  for (const auto& file : files) {
    auto output = file;
    // The pictures are .jpg files, so a .png of the same name can only come from the run: img0.jpg
    // gives img0.png in the same folder.
    output.replace_extension(".png");
    EXPECT_TRUE(std::filesystem::exists(output)) << output;
  }
  EXPECT_EQ(f.profiles.settings()->destinationMode, ImageConvertDestinationMode::besideOriginal)
      << "the run's copy of the settings is not stored";
}

TEST_F(ImageConvertWorkspaceViewTest, CancelMidwayEndsAsCancelledAndLeavesTheRestUnconverted) {
  // Enough large pictures that work is still left when the first one is done. With a few small
  // ones the run could finish before the cancel reaches it.
  f.addAndWait(f.pictures(48, 1200, 900));
  ImageConvertSettings settings = *f.profiles.settings();
  settings.format = ImageConvertOutputFormat::jpeg;
  f.profiles.setSettings(settings);
  std::filesystem::create_directories(f.dir / "out");
  answer = Choice::inFolder(f.dir / "out");
  view->beginConvertAfterDestinationChoice();
  ASSERT_TRUE(*batch().isRunning);
  view->refreshNow();
  auto* footer = view->footer();
  EXPECT_EQ(footer->mode(), ImageConvertFooterBar::Mode::running);
  EXPECT_TRUE(footer->cancelButton()->isVisible());
  EXPECT_FALSE(footer->convertButton()->isVisible());
  EXPECT_FALSE(view->findChild<QPushButton*>("importFiles")->isEnabled());
  EXPECT_FALSE(view->findChild<QPushButton*>("clearList")->isEnabled());

  // The second condition stops the wait early if the run ends before any progress is seen. One
  // completed file puts the cancel in the middle of the run and not at its start.
  ASSERT_TRUE(pumpUntil([&] { return batch().progress->completed >= 1 || !*batch().isRunning; }));
  view->refreshNow();
  testing::saveScreenshot(*view, "convert-running");
  const std::size_t listed = batch().items->size();
  view->removeSelectedFromList();
  // Goes past the disabled buttons straight to the batch, which has to refuse the removal itself
  // while it runs.
  batch().remove({(*batch().items)[0].id});
  EXPECT_EQ(batch().items->size(), listed) << "nothing leaves the list during a run";
  footer->cancelButton()->click();
  ASSERT_TRUE(runEnded());
  view->refreshNow();
  // The first star reads the published value and the second, on the next line, unwraps the
  // optional, so this check has to come before it.
  ASSERT_TRUE(*batch().runResult);
  const auto& result = **batch().runResult;
  EXPECT_TRUE(result.cancelled);
  EXPECT_LT(result.succeeded, 48);
  const auto after = statuses();
  EXPECT_GE(std::count(after.begin(), after.end(), Status::cancelled), 1);
  // The folder was created empty for this run, so each entry in it must be a finished output. A
  // partial or temporary file would push the count above the successes.
  EXPECT_EQ(std::filesystem::exists(f.dir / "out")
                ? std::distance(std::filesystem::directory_iterator(f.dir / "out"),
                                std::filesystem::directory_iterator{})
                : 0,
            result.succeeded)
      << "no temporary file is left behind";
  EXPECT_FALSE(view->findChild<QMessageBox*>("clearPrompt"));
}

TEST_F(ImageConvertWorkspaceViewTest, AFileThatFailsIsNamedInTheResult) {
  auto files = f.pictures(3, 300, 200);
  f.addAndWait(files);
  // The second file went bad after it was listed.
  std::ofstream(files[1], std::ios::trunc) << "not an image any more";
  std::filesystem::create_directories(f.dir / "out");
  answer = Choice::inFolder(f.dir / "out");
  // Has to exist before the conversion begins, or the line that marks the start of the run would
  // be missed.
  test::LogCapture log;
  view->beginConvertAfterDestinationChoice();
  ASSERT_TRUE(runEnded());
  view->refreshNow();
  // The third file still succeeds, so a failure in the middle does not stop the files after it.
  EXPECT_EQ(statuses(), (std::vector<Status>{Status::succeeded, Status::failed, Status::succeeded}));
  // The run leaves its start, the failure with its cause and its end with the counts in our log.
  EXPECT_TRUE(log.contains("CONVERT run started jobs=3 format=" +
                           std::string(rawValue(f.profiles.settings()->format))));
  // The log hides the file's name, while the summary shown to the user, checked below, does name
  // img1.jpg.
  EXPECT_TRUE(log.contains("CONVERT job failed file=<private> error=decodeFailed"));
  EXPECT_TRUE(log.contains("CONVERT run ended total=3 succeeded=2 failed=1 cancelled=false"));
  EXPECT_EQ(ImageConvertImageRowTexts::statusLabel((*batch().items)[1], ImageConvertOutputFormat::jpeg)
                .toStdString(),
            L::text("image_convert.status.failed"));
  EXPECT_EQ(label("resultHeadline").toStdString(),
            L::format("image_convert.footer.partial_one", {std::int64_t{2}, std::int64_t{3}}));
  // The summary is one line with the counts, 2 of 3, followed by a line for the failed file.
  EXPECT_EQ(*batch().lastSummary,
            L::format("image_convert.summary.partial", {std::int64_t{2}, std::int64_t{3}}) + "\n" +
                L::format("image_convert.error.file_failed", {std::string("img1.jpg")}));
  EXPECT_FALSE(view->findChild<QMessageBox*>("clearPrompt")) << "only an all-successful run offers to clear";
  testing::saveScreenshot(*view, "convert-partial");
}

// The folder dialog once came up under the toolkit's own title, "Find Directory", which reads as a
// search rather than the question where the converted files go.
TEST_F(ImageConvertWorkspaceViewTest, TheDestinationDialogAsksWhereTheFilesGo) {
  f.addAndWait(f.pictures(1, 64, 48));
  // The section as the application makes it, with its own folder dialog.
  view = std::make_unique<ImageConvertWorkspaceView>(f.session, f.profiles, f.defaults);
  view->resize(1100, 720);
  view->show();
  pumpIdle();
  QString title;
  bool seen = false;
  // Has to be queued before the conversion is started: that call stays inside the dialog's own
  // event loop, where this timer fires. Without the reject the call would not return.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    seen = true;
    title = dialog->windowTitle();
    testing::saveScreenshot(*dialog, "convert-destination-dialog");
    dialog->reject();
  });
  view->beginConvertAfterDestinationChoice();
  ASSERT_TRUE(seen) << "starting a conversion asks for the destination";
  EXPECT_EQ(title.toStdString(), L::text("image_convert.destination.title"));
  // The check above compares the title with the text table and would pass for any wording found
  // there; this one pins the words themselves.
  EXPECT_EQ(title.toStdString(), "Choose Where to Save the Converted Images");
  EXPECT_FALSE(*batch().isRunning) << "a cancelled dialog starts nothing";
}

}  // namespace
}  // namespace kelmora
