// Guards against Export Originals… leaving its own dialog open under the "Export finished" message: the
// run is over, yet the sheet stayed behind the message, waiting to be closed by it. Through the assembled
// window at 1024 × 700: the workspace's button opens the sheet, the folder panel picks the folder, the
// run copies the original, and the message then stands alone over the main window.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "Mac/Versions/ShootingOriginalExportModel.hpp"
#include "Mac/Versions/Views/ShootingOriginalExportSheet.hpp"
#include "tests/Mac/Shell/Views/AssembledWindowFixture.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora::original_export_road {
namespace {

QAbstractButton* shownButton(QWidget* root, const std::string& key) {
  const QString title = QString::fromStdString(L::text(key));
  for (auto* button : root->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && button->text() == title) return button;
  }
  return nullptr;
}

// The sheet while it shows. Its class has no meta-object of its own: findChild<> would take any dialog.
ShootingOriginalExportSheet* exportSheet(QWidget& window) {
  for (auto* dialog : window.findChildren<QDialog*>()) {
    if (auto* sheet = dynamic_cast<ShootingOriginalExportSheet*>(dialog); sheet && sheet->isVisible())
      return sheet;
  }
  return nullptr;
}

TEST(OriginalExportRoad, ACompletedExportClosesItsSheetAndLeavesOnlyItsMessage) {
  test::AssembledWindow f(QSize(1024, 700));
  test::TempDir out{"kelmora-export-road"};
  ASSERT_TRUE(f.openShooting(f.shootingID));
  f.topics().selection()->selectOnlyPhoto(f.photoIDs[0], FilmstripSelectionOrigin::thumbnailClick);
  QAbstractButton* action = nullptr;
  ASSERT_TRUE(f.until([&] {
    action = shownButton(f.window->workspaceHost(), "shooting.export.originals.action");
    return action != nullptr && action->isEnabled();
  }));
  action->click();
  ShootingOriginalExportSheet* sheet = nullptr;
  ASSERT_TRUE(f.until([&] { return (sheet = exportSheet(*f.window)) != nullptr; }));
  // The folder is picked in the sheet's own folder panel.
  QTimer::singleShot(0, [&] {
    if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      panel->setDirectory(QString::fromStdString(out.path().parent_path().string()));
      panel->selectFile(QString::fromStdString(out.path().string()));
      QMetaObject::invokeMethod(panel, "accept");
    }
  });
  sheet->findChild<QPushButton*>("chooseDestination")->click();
  ASSERT_TRUE(f.until([&] { return sheet->findChild<QPushButton*>("export")->isEnabled(); }));
  f.shoot(*f.window, "original-export-road-sheet");
  sheet->findChild<QPushButton*>("export")->click();

  QMessageBox* message = nullptr;
  ASSERT_TRUE(f.until([&] {
    message = f.shownAlert();
    return message != nullptr;
  }));
  EXPECT_EQ(message->windowTitle().toStdString(), L::text("shooting.export.originals.done.title"));
  EXPECT_EQ(message->parentWidget(), f.window.get()) << "the message stands over the main window";
  EXPECT_EQ(message->windowModality(), Qt::WindowModal);
  const auto sheetShown = [&] { return exportSheet(*f.window) != nullptr; };
  EXPECT_FALSE(sheetShown()) << "the sheet stays open under the message";
  f.shoot(*f.window, "original-export-road-finished");
  f.shoot(*message, "original-export-road-message");
  EXPECT_FALSE(std::filesystem::is_empty(out.path())) << "the original was copied";
  message->findChild<QPushButton*>("close")->click();
  EXPECT_TRUE(f.until([&] { return f.shownAlert() == nullptr; }));
  EXPECT_FALSE(sheetShown());
}

}  // namespace
}  // namespace kelmora::original_export_road
