/*
 * Builds a folder dialog, runs it and turns the way it ended into an export destination.
 * confirmExportDestination() makes the dialog with makeDialog(), blocks in exec() and hands an
 * accepted one to choiceOf(). The two helpers are tied by the checkbox's object name, so the name
 * set in one must match the name looked up in the other.
 */
#include "Mac/Conversion/Views/ImageConvertFolderPicker.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

#include <memory>

#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"

namespace kelmora::ImageConvertFolderPicker {

namespace T = ImageConvertViewTexts;

QFileDialog* makeDialog(QWidget* parent, const std::filesystem::path& startingAt, bool allowsBesideOriginal,
                        bool besideOriginalInitially) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName("destinationPrompt");
  // The toolkit's own title for a folder dialog ("Find Directory") reads as a search.
  dialog->setWindowTitle(T::text("image_convert.destination.title"));
  // The built-in dialog, so that the checkbox can sit inside it on every desktop.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setLabelText(QFileDialog::Accept, T::text("image_convert.destination.choose"));
  dialog->setDirectory(QString::fromStdString(startingAt.string()));
  if (allowsBesideOriginal) {
    auto* beside = new QCheckBox(T::text("image_convert.destination.beside"), dialog);
    beside->setObjectName("besideOriginal");
    beside->setChecked(besideOriginalInitially);
    beside->setMinimumHeight(24);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
      // The first free row lies below the built-in controls: with rows 0 to 3 in use rowCount() is
      // 4, so the checkbox goes to row 4, across all columns.
      grid->addWidget(beside, grid->rowCount(), 0, 1, grid->columnCount());
    }
  }
  return dialog;
}

std::optional<ImageConvertExportDestinationPrompt::Choice> choiceOf(QFileDialog& dialog) {
  // No checkbox means the option was not offered. A checked one wins over whichever folder is
  // selected.
  if (auto* beside = dialog.findChild<QCheckBox*>("besideOriginal");
      beside != nullptr && beside->isChecked()) {
    return ImageConvertExportDestinationPrompt::Choice::besideOriginal();
  }
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return ImageConvertExportDestinationPrompt::Choice::inFolder(chosen.front().toStdString());
}

std::optional<ImageConvertExportDestinationPrompt::Choice> confirmExportDestination(
    QWidget* parent, const std::filesystem::path& startingAt, bool allowsBesideOriginal,
    bool besideOriginalInitially) {
  // The dialog may also have a parent; its destructor takes it off the parent's list of children,
  // so it is not deleted twice.
  std::unique_ptr<QFileDialog> dialog(
      makeDialog(parent, startingAt, allowsBesideOriginal, besideOriginalInitially));
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return choiceOf(*dialog);
}

}  // namespace kelmora::ImageConvertFolderPicker
