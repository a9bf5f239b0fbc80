// Guards against a first import that shows nothing: Import Files… into a new, empty shooting listed the
// photos in the filmstrip while the viewer stayed black at "0 / 1" until the user clicked a thumbnail. An
// import into a shooting where a photo is already selected leaves that selection alone.
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Mac/LivePanel/Views/LiveShootingMacPanel.hpp"
#include "Mac/LiveShooting/ShootingFileImportPresenter.hpp"
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Mac/Viewer/Views/ShootingZoomView.hpp"
#include "tests/Mac/Shell/Views/AssembledWindowFixture.hpp"

namespace kelmora::first_import_road {
namespace {

// Runs the import through the panel's own menu, as the user does: Import › Import Files….
bool importThroughThePanel(test::AssembledWindow& f, std::vector<std::filesystem::path> files) {
  // Each missing piece is reported by its own failure and ends the import with false, so a
  // caller's assertion does not have to guess which step broke.
  auto* panel = f.window->workspaceLayer()->findChild<LiveShootingMacPanel*>("liveShootingPanel");
  if (panel == nullptr || panel->importButton() == nullptr || panel->importButton()->menu() == nullptr) {
    ADD_FAILURE() << "no import menu on the shooting's panel";
    return false;
  }
  // Takes the place of the file dialog. It holds its own copy of the paths because the panel keeps
  // the function after this call returns, and it gives nothing when asked for a folder, so only
  // the files entry can bring photos in.
  panel->choosePaths = [files](bool folder) { return folder ? std::vector<std::filesystem::path>{} : files; };
  QAction* importFiles = nullptr;
  for (QAction* action : panel->importButton()->menu()->actions()) {
    if (action->text().toStdString() == L::text("shooting.import.files")) importFiles = action;
  }
  if (importFiles == nullptr) {
    ADD_FAILURE() << "no Import Files… in the import menu";
    return false;
  }
  const auto& presenter = f.adapter->live().fileImport();
  importFiles->trigger();
  // Triggering the entry must set a snapshot at once; without one there is nothing to wait for.
  if (!presenter->snapshot.value()) {
    ADD_FAILURE() << "the menu started no import";
    return false;
  }
  // A finished import is not yet a refreshed window, so callers still wait for the photos to be
  // listed.
  return f.until([&] {
    const auto& snapshot = presenter->snapshot.value();
    return snapshot && snapshot->phase == ShootingImportPhase::finished;
  });
}

// Needs an open workspace. A missing label gives an empty string, so a polled comparison simply
// stays false.
QString position(test::AssembledWindow& f) {
  auto* label = f.window->workspaceHost()->findChild<QLabel*>("viewerPosition");
  return label != nullptr ? label->text() : QString();
}

TEST(FirstImportRoad, AFirstImportIntoANewShootingShowsItsPhotoInTheViewer) {
  test::AssembledWindow f(QSize(1024, 700));
  auto created = f.adapter->live().coordinator().createDormantSession("New shooting", Date::now());
  ASSERT_TRUE(created);
  f.adapter->live().publishLiveShootingStatus();
  ASSERT_TRUE(f.openShooting(created->sessionID));
  // Starting without a selection means that a later one can only come from the import.
  ASSERT_FALSE(f.model().selection().selectedPhotoID.value()) << "a new shooting has nothing to select";

  ASSERT_TRUE(importThroughThePanel(f, {f.fixtures.quadrants("first.jpg")}));
  ASSERT_TRUE(f.until([&] { return f.model().filters().visiblePhotoIDs().size() == 1; }));
  // The photo's identifier is not known beforehand, so it is taken from the list, which must hold
  // exactly one entry by now.
  const std::string imported = f.model().filters().visiblePhotoIDs().front();
  EXPECT_TRUE(f.until([&] { return f.model().selection().selectedPhotoID.value() == imported; }))
      << "the imported photo is listed but not selected";
  EXPECT_TRUE(f.until([&] { return position(f) == "1 / 1"; })) << position(f).toStdString();
  // The viewer draws the photo, not its empty background.
  const auto shown = [&] {
    // Looked up again on every poll, as the viewer may not exist yet. A visible zoom view is not
    // enough; its canvas must hold an image.
    ShootingViewerArea* viewer = f.viewer();
    ShootingZoomView* zoom = viewer != nullptr ? viewer->singleZoomView() : nullptr;
    return zoom != nullptr && zoom->isVisible() && zoom->canvas()->image().has_value();
  };
  EXPECT_TRUE(f.until(shown)) << "the viewer stays empty";
  f.shoot(*f.window, "first-import-shows-its-photo");
  f.adapter->live().fileImport()->dismiss();
}

TEST(FirstImportRoad, AnImportLeavesThePhotoTheUserSelected) {
  test::AssembledWindow f(QSize(1024, 700));
  ASSERT_TRUE(f.openShooting(f.shootingID));
  // The second photo is chosen so that a jump to the first one would show as clearly as a jump to
  // an imported one.
  f.topics().selection()->selectOnlyPhoto(f.photoIDs[1], FilmstripSelectionOrigin::thumbnailClick);
  ASSERT_TRUE(f.until([&] { return f.model().selection().selectedPhotoID.value() == f.photoIDs[1]; }));
  ASSERT_TRUE(
      importThroughThePanel(f, {f.fixtures.quadrants("later-a.jpg"), f.fixtures.twoTone("later-b.jpg")}));
  // Both new photos must be listed before the selection is checked, or the check could pass before
  // the import had any effect.
  ASSERT_TRUE(f.until([&] { return f.model().filters().visiblePhotoIDs().size() == f.photoIDs.size() + 2; }));
  EXPECT_EQ(f.model().selection().selectedPhotoID.value(), f.photoIDs[1]);
  EXPECT_EQ(f.model().selection().selectedPhotoIDs->size(), 1u);
  f.adapter->live().fileImport()->dismiss();
}

}  // namespace
}  // namespace kelmora::first_import_road
