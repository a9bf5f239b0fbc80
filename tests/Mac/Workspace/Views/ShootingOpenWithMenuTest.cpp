// Guards against an Open With menu that shows a stale list (an application removed or a file deleted
// since it was built), shows applications while disabled, launches the wrong application or mangles a
// file name on the way, and a chooser that hands on a file that is no application.

#include "Mac/Workspace/Views/ShootingOpenWithMenu.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

#include <fstream>

#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewContext.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Workspace/FakeApplications.hpp"
#include "tests/Support/Workspace/ShootingWorkspaceFixture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Drives the Open With menu and its chooser against a recorded set of fake applications, checking
// both the entries shown and the launches that follow. The tests write small files into a
// temporary folder, populate the fixture's menu, read its entries back as plain text and trigger
// one by that text. A launch shows up in the recording only after a while, so the tests run the
// main queue until it appears. The applications object is shared between tests, which is why
// recording begins anew in SetUp.
class ShootingOpenWithMenuTest : public ::testing::Test {
 protected:
  test::FakeApplications& apps = test::FakeApplications::shared();
  test::TempDir folder{"kelmora-open-menu"};
  kelmora::test::StandInLiveViewContext context;  // no workspace: the files are opened as they are
  QMenu menu;

  void SetUp() override {
    // The skip returns from SetUp at once, so no recording begins and the test body does not run.
    if (!apps.active()) GTEST_SKIP() << "GLib read the XDG folders before this test set them; run it alone";
    apps.beginRecording();
  }
  fs::path jpeg(const std::string& name) {
    const fs::path path = folder.path() / name;
    // The length 11 is given because the text holds zero bytes: built from the bare literal, the
    // string would end after its first four. The unnamed stream closes at the end of the
    // statement, so the file is complete before its path is used.
    std::ofstream(path, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    return path;
  }
  // Separators become "--", so one comparison covers the entries, their order and where the
  // separator stands.
  Texts entries() {
    Texts out;
    for (QAction* action : menu.actions())
      out.push_back(action->isSeparator() ? "--" : action->text().toStdString());
    return out;
  }
  // Gives the first action with exactly this text, or null, so callers assert the result before
  // they trigger it.
  QAction* entry(const std::string& text) {
    for (QAction* action : menu.actions())
      if (action->text().toStdString() == text) return action;
    return nullptr;
  }
};

TEST_F(ShootingOpenWithMenuTest, ListsTheApplicationsAndIsBuiltAgainOnEveryShow) {
  const fs::path photo = jpeg("photo.jpg");
  populateShootingOpenWithMenu(&menu, context, {photo});
  EXPECT_EQ(menu.title().toStdString(), "Open With");
  EXPECT_TRUE(menu.isEnabled());
  // App 9 stands before App 10, which a comparison by character would turn round, as '1' sorts
  // before '9'.
  EXPECT_EQ(entries(), (Texts{"Viewer", "App 9", "App 10", "--", "Other…"}));
  menu.adjustSize();
  const fs::path shots = test::buildDirectory() / "artifacts" / "screenshots";
  fs::create_directories(shots);
  EXPECT_TRUE(menu.grab().save(QString::fromStdString((shots / "open-with-menu.png").string()), "PNG"));
  fs::remove(photo);
  // The signal is emitted by hand, so the rebuild runs without the menu popping up. With the file
  // gone, the separator goes along with the applications.
  Q_EMIT menu.aboutToShow();
  EXPECT_EQ(entries(), (Texts{"Other…"}));
}

TEST_F(ShootingOpenWithMenuTest, WithoutFilesTheMenuIsDisabledAndOffersNoApplication) {
  populateShootingOpenWithMenu(&menu, context, {});
  EXPECT_FALSE(menu.isEnabled());
  EXPECT_EQ(entries(), (Texts{"Other…"}));
  // Attaching again replaces the earlier menu instead of adding to it.
  populateShootingOpenWithMenu(&menu, context, {jpeg("photo.jpg")});
  Q_EMIT menu.aboutToShow();
  EXPECT_TRUE(menu.isEnabled());
  // Three applications, the separator and "Other…" make 5; entries added to the earlier ones would
  // give more.
  EXPECT_EQ(entries().size(), 5u);
}

TEST_F(ShootingOpenWithMenuTest, AnEntryStartsItsApplicationWithTheFilesAsTheyAre) {
  // A shell would split the first name at its space, cut the second at the semicolon and run the
  // command in the third. Each must arrive as one unchanged argument, in the order given.
  const std::vector<fs::path> files = {jpeg("a photo.jpg"), jpeg("b;rm -rf x.jpg"), jpeg("$(id).jpg")};
  populateShootingOpenWithMenu(&menu, context, files);
  QAction* app9 = entry("App 9");
  ASSERT_TRUE(app9);
  app9->trigger();
  ASSERT_TRUE(test::runMainUntil([&] { return !apps.launches().empty(); }));
  const auto launches = apps.launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].tag, "app9");
  EXPECT_EQ(launches[0].arguments, (Texts{files[0].string(), files[1].string(), files[2].string()}));
}

TEST_F(ShootingOpenWithMenuTest, TheWorkspacesPhotosOpenThroughTheWorkspaceAndItsFailuresAreShown) {
  test::OpenedShootingFixture shooting(2);
  ASSERT_EQ(shooting.visible.size(), 2u);
  context.shownWorkspace = shooting.assembly.get();
  const std::vector<fs::path> files = {shooting.fileOf(shooting.visible[1]),
                                       shooting.fileOf(shooting.visible[0])};
  populateShootingOpenWithMenu(&menu, context, files);
  EXPECT_EQ(entries(), (Texts{"Viewer", "App 9", "App 10", "--", "Other…"}));
  QAction* app10 = entry("App 10");
  ASSERT_TRUE(app10);
  app10->trigger();
  ASSERT_TRUE(test::runMainUntil([&] { return !apps.launches().empty(); }));
  ASSERT_EQ(apps.launches().size(), 1u);
  auto launched = apps.launches()[0].arguments;
  // Both sides are sorted, so this test leaves open the order in which the workspace hands the
  // files on.
  std::sort(launched.begin(), launched.end());
  Texts expected = {files[0].string(), files[1].string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(launched, expected);

  // The files went away after the menu was built: the workspace's message reaches the user.
  for (const auto& file : files) fs::remove(file);
  app10->trigger();
  QMessageBox* shown = nullptr;
  ASSERT_TRUE(test::runMainUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) shown = box;
    return shown != nullptr;
  }));
  EXPECT_EQ(shown->text().toStdString(), "The photo's file could not be found.");
  shown->close();
  // Still the one launch from before: the second trigger ended in the message and started nothing.
  EXPECT_EQ(apps.launches().size(), 1u);
}

TEST_F(ShootingOpenWithMenuTest, TheChooserHandsOnOnlyApplications) {
  std::vector<std::optional<fs::path>> answers;
  // Opens the chooser, finds its dialog by object name among the top-level widgets and answers it:
  // an empty path cancels, another path is picked. False means that no visible dialog was found.
  auto choose = [&](const fs::path& pick) {
    ShootingOpenWithMenu::chooseApplication(
        nullptr, [&](std::optional<fs::path> chosen) { answers.push_back(chosen); });
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "kelmora.openWith.chooser" && widget->isVisible())
        dialog = static_cast<QFileDialog*>(widget);
    if (!dialog) return false;
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->nameFilters().join(";").contains("*.desktop"));
    if (pick.empty()) {
      dialog->reject();
    } else {
      Q_EMIT dialog->fileSelected(QString::fromStdString(pick.string()));
      // QFileDialog makes done() protected while QDialog has it public, so the call goes through
      // the base class; being virtual, it still reaches the file dialog's own version.
      static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    }
    // The closed dialog deletes itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
  };
  ASSERT_TRUE(choose(apps.desktopFile("player")));
  ASSERT_TRUE(choose(jpeg("photo.jpg")));
  ASSERT_TRUE(choose({}));
  // Cancelling answers too, so three choices give three answers, and a caller waiting for one is
  // not left hanging.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], apps.desktopFile("player"));
  EXPECT_EQ(answers[1], std::nullopt);
  EXPECT_EQ(answers[2], std::nullopt);
}

}  // namespace
}  // namespace kelmora
