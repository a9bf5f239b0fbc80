// Guards against a conversion section that the main window does not show, whose conversions through the
// real window write nothing, or that loses the photos a shooting hands over: not listed, not selected,
// not named by the shooting's export rule, or with no way back to the shooting.
#include <QApplication>
#include <QImageReader>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Mac/Conversion/ImageConvertProfilesStore.hpp"
#include "Mac/Conversion/ImageConvertSessionStore.hpp"
#include "Mac/Conversion/ShootingConvertExportRender.hpp"
#include "Mac/Conversion/Views/ImageConvertFooterBar.hpp"
#include "Mac/Conversion/Views/ImageConvertWorkspaceView.hpp"
#include "Mac/Filmstrip/FilmstripBitmapCache.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"

namespace kelmora {
namespace {

using Choice = ImageConvertExportDestinationPrompt::Choice;

// Runs conversions through the real main window, once with files dropped on the section and once
// with photos handed over from the fixture's shooting. Both paths fill the batch of the shared
// session store; the section shows that batch, asks for a destination through a replaceable
// callback and starts the run, whose files are then read back. The store outlives each window, so
// the fixture empties its batch on the way in and on the way out.
struct WindowWithConversion : test::WorkspaceShootingFixture {
  std::unique_ptr<MacMainWindow> window;
  ImageConvertSessionStore& session = ImageConvertSessionStore::shared();

  WindowWithConversion() {
    session.batch()->clearAll();
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    window = std::make_unique<MacMainWindow>(
        *adapter, std::make_shared<PlaceholderIPhoneDiscovery>(), std::make_shared<PlaceholderIPhoneSend>(),
        std::move(environment), nullptr, std::make_shared<ShootingLiveViewPanes>());
    window->resize(1280, 800);
    window->show();
    window->refreshNow();
  }
  ~WindowWithConversion() {
    session.batch()->clearAll();
    window.reset();
  }

  // Null when the layer is some other widget, such as a placeholder, which is what the tests
  // assert against.
  ImageConvertWorkspaceView* section() {
    return dynamic_cast<ImageConvertWorkspaceView*>(window->imageConvertLayer());
  }
  // Also true when no run ever began, so the outcome has to be checked separately after it.
  bool runEnded() {
    return test::settle([&] { return !*session.batch()->isRunning; });
  }
};

TEST(MacMainWindowConversion, TheSectionConvertsFilesThroughTheWindow) {
  WindowWithConversion f;
  f.window->model().showMainSection(MacMainMode::imageConvert);
  f.window->refreshNow();
  ImageConvertWorkspaceView* section = f.section();
  ASSERT_NE(section, nullptr) << "the section is the conversion workspace, not a placeholder";
  const auto in = f.sandbox.tmpDir() / "in";
  std::filesystem::create_directories(in);
  std::filesystem::copy_file(f.fixtures.twoTone("one.jpg"), in / "one.jpg");
  std::filesystem::copy_file(f.fixtures.quadrants("two.png"), in / "two.png");
  section->addDroppedURLs({in});
  // The second condition matters because the list can reach 2 while files are still being added.
  ASSERT_TRUE(test::settle(
      [&] { return f.session.batch()->items->size() == 2 && !*f.session.batch()->isAddingFiles; }));

  // The settings are shared as well, so the format is set and the size limits are dropped here
  // instead of relying on what the profile happens to hold.
  ImageConvertSettings settings = *ImageConvertProfilesStore::shared().settings();
  settings.format = ImageConvertOutputFormat::jpeg;
  settings.maxWidth.reset();
  settings.maxHeight.reset();
  ImageConvertProfilesStore::shared().setSettings(settings);
  const auto out = f.sandbox.tmpDir() / "out";
  std::filesystem::create_directories(out);
  // Answers in place of the destination prompt and must be set before the button is clicked.
  section->confirmDestination = [&](const auto&, bool, bool) { return std::optional(Choice::inFolder(out)); };
  section->refreshNow();
  section->footer()->convertButton()->click();
  ASSERT_TRUE(f.runEnded());
  // The dropped two.png must come out as two.jpg. A missing or unreadable output gives an empty
  // format, so this one check covers existence too.
  for (const char* name : {"one.jpg", "two.jpg"}) {
    QImageReader reader(QString::fromStdString((out / name).string()));
    EXPECT_EQ(reader.format(), "jpeg") << name;
  }
  section->refreshNow();
  test::saveScreenshot(*f.window, "main-imageConvert-converted");
}

TEST(MacMainWindowConversion, PhotosHandedOverFromAShootingArriveSelectedAndConvertUnderTheirExportNames) {
  WindowWithConversion f;
  f.window->model().showMainSection(MacMainMode::shooting);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  auto model = f.adapter->workspaceModel();
  ShootingWorkspaceAssembly* assembly = f.adapter->workspaceAssembly();
  // The callback below is kept by the session, so it holds the thumbnails weakly and does not
  // prolong their life; once they are gone it returns an empty bitmap.
  std::weak_ptr<ShootingWorkspaceThumbnails> thumbnails = assembly->thumbnails();
  ASSERT_TRUE(
      test::settle([&] { return assembly->thumbnails()->bitmapCache().get(f.photoIDs[0]).has_value(); }));

  // What the workspace's convert command does once the shell wires it: hand over and switch section.
  int navigations = 0;
  // Takes the shell's part and counts the requests. The count is checked straight after the
  // handover, so the notification must be delivered during that call.
  auto navigate = NotificationCenter::shared().observe<ImageConvertNavigateNotification>([&](const auto&) {
    ++navigations;
    f.window->model().showMainSection(MacMainMode::imageConvert);
  });
  // The third identifier belongs to no photo of the shooting: of the three handed over, two are
  // listed, while the return context below keeps all three as given.
  const std::vector<std::string> handed{f.photoIDs[0], f.photoIDs[1], "not-in-this-shooting"};
  f.session.handoffFromShooting(handed,
                                std::make_shared<ShootingConvertExportRender>(
                                    model,
                                    [thumbnails](const std::string& id) {
                                      auto t = thumbnails.lock();
                                      auto image = t ? t->bitmapCache().get(id) : std::nullopt;
                                      return image ? image->bitmap : ImageBitmapRef{};
                                    }),
                                "Wedding", f.shootingID);
  EXPECT_EQ(navigations, 1);
  f.window->refreshNow();
  ImageConvertWorkspaceView* section = f.section();
  ASSERT_NE(section, nullptr);
  section->refreshNow();

  // A copy: the list is republished while the test waits, which would leave a reference dangling.
  const auto items = *f.session.batch()->items;
  ASSERT_EQ(items.size(), 2u) << "a photo the workspace does not show is not listed";
  // The batch's identifier combines shooting and photo, so a bare photo identifier would not find
  // the item.
  EXPECT_EQ(items[0].id, ImageConvertSessionStore::shootingItemID(f.shootingID, f.photoIDs[0]));
  EXPECT_EQ(items[0].info.filename, "IMG_0001.jpg") << "the camera's own name is shown";
  EXPECT_TRUE(test::settle([&] {
    // Read again on each poll, so the reference lives only as long as one look at the list.
    const auto& listed = *f.session.batch()->items;
    const auto& thumbnails = f.session.batch()->listThumbnails();
    return thumbnails.peek(listed[0].id) && thumbnails.peek(listed[1].id);
  })) << "list thumbnails arrive from the workspace or from the files";
  section->refreshNow();
  // The handover leaves its selection pending, and the section takes it over when it refreshes;
  // the pending set must then be empty.
  EXPECT_EQ(section->selection(), (std::set<std::string>{items[0].id, items[1].id}));
  EXPECT_TRUE(f.session.pendingSelectionIDs->empty());
  EXPECT_EQ(f.session.returnContext->value().photoIDs, handed);
  EXPECT_EQ(ImageConvertProfilesStore::shared().settings()->destinationMode,
            ImageConvertDestinationMode::chosenFolder)
      << "shooting photos always go to a chosen folder";
  EXPECT_EQ(section->exportAspectLink(), ImageConvertExportAspect::Link::linked(60, 40));
  // This pointer is clicked at the very end, so the footer has to keep the same button through all
  // the refreshes in between.
  auto* back = section->footer()->backButton();
  EXPECT_TRUE(back->isVisible());
  for (int i = 0; i < 3; ++i) {
    f.window->refreshNow();
    QApplication::processEvents();
  }
  test::saveScreenshot(*f.window, "main-imageConvert-handoff");

  // Handing the same photos over again lists nothing new but selects them again.
  section->setSelection({});
  f.session.handoffFromShooting({f.photoIDs[1]}, f.session.shootingService(), "Wedding", f.shootingID);
  section->refreshNow();
  EXPECT_EQ(f.session.batch()->items->size(), 2u);
  EXPECT_EQ(section->selection(), (std::set<std::string>{items[1].id}));

  const auto out = f.sandbox.tmpDir() / "shooting-out";
  std::filesystem::create_directories(out);
  std::vector<bool> allowsBeside;
  // Records what the prompt was told. Expecting a list with a single false checks two things: the
  // prompt was asked once, and the option in question was not allowed for shooting photos.
  section->confirmDestination = [&](const auto&, bool allows, bool) {
    allowsBeside.push_back(allows);
    return std::optional(Choice::inFolder(out));
  };
  ImageConvertSettings settings = *ImageConvertProfilesStore::shared().settings();
  settings.format = ImageConvertOutputFormat::jpeg;
  ImageConvertProfilesStore::shared().setSettings(settings);
  // Planned while the folder is still empty, before the run writes its files there.
  auto planned = f.session.shootingService()->plannedDestinationNames({f.photoIDs[0], f.photoIDs[1]},
                                                                      ImageConvertOutputFormat::jpeg, out);
  std::set<std::string> names;
  section->beginConvertAfterDestinationChoice();
  EXPECT_EQ(allowsBeside, std::vector<bool>{false});
  ASSERT_TRUE(f.runEnded());
  // The first star reads the published value, the second the optional result, which is there only
  // once a run has ended.
  const auto& result = **f.session.batch()->runResult;
  // Only one item is selected at this point, yet both are converted: the run covers the listed
  // photos, not the selection.
  EXPECT_EQ(result.succeeded, 2);
  ASSERT_EQ(result.outputPaths.size(), 2u);
  for (const auto& path : result.outputPaths) {
    QImageReader reader(QString::fromStdString(path));
    EXPECT_EQ(reader.format(), "jpeg") << path;
    EXPECT_EQ(std::filesystem::path(path).parent_path(), out);
    names.insert(std::filesystem::path(path).filename().string());
  }
  // Compared as sets, so the order in which the files were finished does not matter.
  EXPECT_EQ(names, (std::set<std::string>{planned[f.photoIDs[0]], planned[f.photoIDs[1]]}));
  EXPECT_NE(planned[f.photoIDs[0]], "IMG_0001.jpg") << "named by the shooting's export rule, not the file";

  int backs = 0;
  auto back_ = NotificationCenter::shared().observe<ImageConvertNavigateBackToShootingNotification>(
      [&](const auto&) { ++backs; });
  section->refreshNow();
  // One click must send exactly one request to go back to the shooting.
  back->click();
  EXPECT_EQ(backs, 1);
}

}  // namespace
}  // namespace kelmora
