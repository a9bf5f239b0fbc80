/*
 * Asks the user for a shooting's folder or a library through one shared dialog routine, and packs
 * those questions into choosers that take no arguments. The three choose functions differ in mode,
 * prompt and preset name, and run() does the rest, blocking the caller in a nested event loop
 * until the dialog closes. overMainWindow() supplies the parent window at call time, and the two
 * install() overloads store the resulting choosers in their environments.
 */
#include "Mac/Shell/Views/ShootingPanels.hpp"

#include <QFileDialog>
#include <QStringList>

#include <string_view>

#include "Mac/Foundation/FileDialogFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Shell/Views/MainWindowDirector.hpp"
#include "Mac/Shell/Views/ShellWidgets.hpp"

namespace kelmora::ShootingPanels {

namespace {

constexpr std::string_view kLibraryExtension = ".kelmoralibrary";

QString text(std::string_view key) {
  return toQString(L::text(key));
}

// The dialog the panels share: window-modal over `parent`, Qt's own dialog so it behaves the same on
// every desktop (and offscreen).
std::optional<std::filesystem::path> run(QWidget* parent, QFileDialog::AcceptMode accept,
                                         QFileDialog::FileMode mode, std::string_view promptKey,
                                         const QString& preset) {
  // Every panel here chooses a library or a shooting's folder: one remembered place for all of them.
  constexpr std::string_view purpose = "library";
  QFileDialog dialog(parent);
  dialog.setDirectory(QString::fromStdString(FileDialogFolders::startFolder(purpose).string()));
  dialog.setObjectName("shootingPanel");
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(accept);
  dialog.setFileMode(mode);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::Accept, text(promptKey));
  dialog.setWindowTitle(text(promptKey));
  if (!preset.isEmpty()) dialog.selectFile(preset);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  // An accepted dialog that does not yield exactly one non-empty path counts as a cancel, so
  // callers have only one empty case to handle.
  if (chosen.size() != 1 || chosen.front().isEmpty()) return std::nullopt;
  std::filesystem::path path(chosen.front().toStdString());
  // In directory mode the parent is passed on: choosing /a/b gives /a, the folder in which the
  // choice was made, not the chosen folder itself.
  FileDialogFolders::remember(purpose, mode == QFileDialog::Directory ? path.parent_path() : path);
  return path;
}

}  // namespace

std::optional<std::filesystem::path> chooseFolder(QWidget* parent) {
  return run(parent, QFileDialog::AcceptOpen, QFileDialog::Directory, "shooting.storage.locate", {});
}

std::optional<std::filesystem::path> chooseNewLibrary(QWidget* parent) {
  auto chosen = run(parent, QFileDialog::AcceptSave, QFileDialog::AnyFile, "shooting.library.create",
                    text("shooting.library.newName") + toQString(kLibraryExtension));
  // The extension is appended to the whole name and never replaces a part of it: "Trip.one"
  // becomes "Trip.one.kelmoralibrary". A name that already ends in the extension is left alone.
  if (chosen && chosen->extension() != kLibraryExtension) {
    *chosen = chosen->parent_path() / (chosen->filename().string() + std::string(kLibraryExtension));
  }
  return chosen;
}

std::optional<std::filesystem::path> chooseLibrary(QWidget* parent, bool forTransfer) {
  return run(parent, QFileDialog::AcceptOpen, QFileDialog::Directory,
             forTransfer ? "shooting.library.chooseOther" : "shooting.library.open", {});
}

Chooser overMainWindow(std::function<std::optional<std::filesystem::path>(QWidget*)> panel) {
  // The window is looked up on each call, not when the chooser is made, so a chooser can be
  // installed before the main window exists.
  return [panel = std::move(panel)] { return panel(MainWindowDirector::existingMainWindow()); };
}

void install(MacMainWindowModel::Environment& environment) {
  environment.chooseNewLibrary = overMainWindow(chooseNewLibrary);
  // The lambda is needed because a default argument is not part of a function's type:
  // chooseLibrary itself takes two parameters and does not fit the panel signature.
  environment.chooseLibrary = overMainWindow([](QWidget* parent) { return chooseLibrary(parent); });
  environment.chooseTargetLibrary =
      overMainWindow([](QWidget* parent) { return chooseLibrary(parent, true); });
  environment.chooseShootingFolder = overMainWindow(chooseFolder);
}

void install(ReceiverLiveSide::Environment& environment) {
  environment.chooseLocateFolder = overMainWindow(chooseFolder);
}

}  // namespace kelmora::ShootingPanels
