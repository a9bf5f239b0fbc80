// Guards against shooting and library actions whose panels are never installed, are not window-modal over
// the main window, or report a choice when the user cancelled.
#include "Mac/Shell/Views/ShootingPanels.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QTimer>

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// The default modality and parent match none of the expected values, but the default mode and
// accept mode do match some, so `seen` is what tells a panel that never came up from one shown
// with these settings.
struct SeenPanel {
  bool seen = false;
  Qt::WindowModality modality = Qt::NonModal;
  QWidget* parent = nullptr;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
};

// Cancels the next panel once it runs, noting how it was shown.
void cancelNextPanel(SeenPanel& seen) {
  // A chooser returns its answer directly, so the cancel is queued before the call and fires from
  // the event loop that runs while the panel is up. `seen` is held by reference and must live
  // until then.
  QTimer::singleShot(0, [&seen] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      // The active modal widget may be null or no file dialog; then a visible top-level file
      // dialog is taken, the last one found if there are several.
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible())
          dialog = candidate;
      }
    }
    ASSERT_NE(dialog, nullptr);
    // Read while the panel is still up, because rejecting it ends the chooser's wait and the
    // dialog may be gone afterwards.
    seen = {true, dialog->windowModality(), dialog->parentWidget(), dialog->fileMode(), dialog->acceptMode()};
    dialog->reject();
  });
}

TEST(ShootingPanels, EveryChooserIsInstalledWindowModalOverTheMainWindowAndCancelChoosesNothing) {
  // The choosers are handed no window by this test, so this one must exist and be shown before
  // they run; it is the parent expected below.
  QMainWindow main;
  main.setObjectName("main");
  main.show();

  MacMainWindowModel::Environment window;
  ShootingPanels::install(window);
  ReceiverLiveSide::Environment live;
  ShootingPanels::install(live);

  struct Case {
    const char* name;
    ShootingPanels::Chooser chooser;
    QFileDialog::FileMode mode;
    QFileDialog::AcceptMode accept;
  };
  for (const Case& c :
       {Case{"locate", live.chooseLocateFolder, QFileDialog::Directory, QFileDialog::AcceptOpen},
        Case{"shootingFolder", window.chooseShootingFolder, QFileDialog::Directory, QFileDialog::AcceptOpen},
        Case{"newLibrary", window.chooseNewLibrary, QFileDialog::AnyFile, QFileDialog::AcceptSave},
        Case{"openLibrary", window.chooseLibrary, QFileDialog::Directory, QFileDialog::AcceptOpen},
        Case{"targetLibrary", window.chooseTargetLibrary, QFileDialog::Directory, QFileDialog::AcceptOpen}}) {
    // A chooser that was not installed stops the test here, before it is called and before a
    // cancel is queued for a panel that would never appear.
    ASSERT_TRUE(c.chooser) << c.name;
    SeenPanel seen;
    cancelNextPanel(seen);
    EXPECT_EQ(c.chooser(), std::nullopt) << c.name;
    EXPECT_TRUE(seen.seen) << c.name;
    EXPECT_EQ(seen.modality, Qt::WindowModal) << c.name;
    EXPECT_EQ(seen.parent, &main) << c.name;
    EXPECT_EQ(seen.mode, c.mode) << c.name;
    EXPECT_EQ(seen.accept, c.accept) << c.name;
  }
}

}  // namespace
}  // namespace kelmora
