// Guards against a shooting that cannot be opened from the shootings section or left again with
// Ctrl+3, a workspace view rebuilt on every refresh (losing its state), a view handed equal host values,
// and an Edit menu whose undo and redo do not reach the workspace's review marks.
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Mac/CatalogEditor/Views/ShootingAttributeEditorSheet.hpp"
#include "Mac/Overview/Views/ShootingSessionList.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingInterimFilmstrip.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"

namespace kelmora {
namespace {

struct WindowOverShooting : test::WorkspaceShootingFixture {
  std::unique_ptr<MacMainWindow> window;

  WindowOverShooting() {
    installShootingLiveViewParts();
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    window =
        std::make_unique<MacMainWindow>(*adapter, std::make_shared<PlaceholderIPhoneDiscovery>(),
                                        std::make_shared<PlaceholderIPhoneSend>(), std::move(environment));
    window->resize(1180, 760);
    window->show();
    QApplication::setActiveWindow(window.get());
    window->model().showMainSection(MacMainMode::shooting);
    window->refreshNow();
  }
  ~WindowOverShooting() { window.reset(); }

  ImageCaptureBackgroundShootingService& model() { return *adapter->workspaceModel(); }
  QAction* menuAction(const QKeySequence& keys) {
    for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
      if (action->shortcut() == keys) return action;
    }
    return nullptr;
  }
  // The overview's list while it lists the shooting.
  ShootingSessionList* listedShooting() {
    QWidget* section = window->sectionContent();
    auto* list = section == nullptr ? nullptr : section->findChild<ShootingSessionList*>();
    return list != nullptr && !list->items().empty() ? list : nullptr;
  }
};

TEST(MacMainWindowWorkspace, AShootingOpensFromTheSectionKeepsOneViewAndLeavesWithCtrl3) {
  WindowOverShooting f;
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.listedShooting() != nullptr;
  }));
  ShootingSessionList* list = f.listedShooting();
  EXPECT_EQ(list->items().front().title, "Wedding");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(f.shootingID).center());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  ShootingWorkspaceHost* host = f.window->workspaceHost();
  EXPECT_EQ(host->objectName(), "shootingWorkspaceHost");
  ShootingLiveView* view = host->view();
  EXPECT_EQ(view->inputs().openedLiveSessionID, f.shootingID);
  EXPECT_FALSE(view->inputs().showsHeader) << "the live panel stands above an opened shooting";
  EXPECT_TRUE(view->inputs().onAssignLiveGroup && view->inputs().onTransferToShooting);
  EXPECT_FALSE(view->inputs().onCreateCaptureGroup) << "the opened shooting is not capturing";
  EXPECT_NE(f.window->workspaceLayer()->findChild<QWidget*>("liveShootingPanel"), nullptr);

  // Still, HEIC, video and the Live Photo pair as one photo.
  std::vector<std::string> shown = f.model().visiblePhotoIDs();
  EXPECT_EQ(shown, f.photoIDs);
  if (auto* strip = dynamic_cast<ShootingInterimFilmstrip*>(view->filmstrip())) {
    EXPECT_EQ(strip->listedIDs(), f.photoIDs);
  }
  EXPECT_TRUE(test::settle([&] { return f.model().selectedPhotoID.value().has_value(); }));

  // Refreshes with an equal host value keep the view and hand it nothing.
  f.window->refreshNow();
  f.window->refreshNow();
  EXPECT_EQ(f.window->workspaceHost(), host);
  EXPECT_EQ(host->view(), view);
  auto& viewer = *f.adapter->workspaceAssembly()->viewer();
  EXPECT_TRUE(test::settle([&] { return viewer.largePreview.value().has_value(); }));
  test::saveScreenshot(*f.window, "workspace-opened-from-section");

  // The inspector's attributes page opens the catalog editor of the opened shooting.
  auto* edit = view->findChild<QPushButton*>("editAttributes");
  ASSERT_NE(edit, nullptr);
  edit->click();
  auto* editor = view->findChild<ShootingAttributeEditorSheet*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  editor->reject();
  QApplication::processEvents();

  QAction* leave = f.menuAction(QKeySequence(Qt::CTRL | Qt::Key_3));
  ASSERT_NE(leave, nullptr);
  leave->trigger();
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() == nullptr;
  }));
  EXPECT_FALSE(f.window->workspaceLayer()->isVisible());
  EXPECT_FALSE(f.adapter->openedLiveSessionID());
  EXPECT_EQ(f.model().reviewingLiveSessionID.value(), std::nullopt);
}

TEST(MacMainWindowWorkspace, UndoAndRedoOfAPickGoThroughTheEditMenu) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  EXPECT_EQ(f.model().undoManager(), f.window->undoManager()) << "the window's undo manager is the model's";
  QAction* undo = f.menuAction(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redo = f.menuAction(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  ASSERT_TRUE(undo && redo);
  EXPECT_FALSE(undo->isEnabled());

  const std::string photo = f.photoIDs[1];
  f.model().setAdvanceAfterRating(false);
  f.model().selectOnlyPhoto(photo, FilmstripSelectionOrigin::thumbnailClick);
  f.model().applyPick({photo});
  auto picked = [&] {
    for (const auto& item : f.model().filmstripItems.value()) {
      if (item.id == photo) return item.pick;
    }
    return false;
  };
  ASSERT_TRUE(picked());
  EXPECT_TRUE(ShootingPhotoFlags::shared().record(photo).pick);
  ASSERT_TRUE(undo->isEnabled());
  EXPECT_EQ(undo->text().toStdString(), "Undo Pick");

  undo->trigger();
  EXPECT_FALSE(picked());
  EXPECT_FALSE(ShootingPhotoFlags::shared().record(photo).pick);
  EXPECT_TRUE(redo->isEnabled());
  EXPECT_EQ(redo->text().toStdString(), "Redo Pick");
  redo->trigger();
  EXPECT_TRUE(picked());
  EXPECT_TRUE(ShootingPhotoFlags::shared().record(photo).pick);
}

}  // namespace
}  // namespace kelmora
