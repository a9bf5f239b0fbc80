// Guards against a destination prompt that offers writing beside the originals for shooting photos, does
// not preset the choice from the settings, or answers with a folder when the user asked for the
// originals' folders.
#include "Mac/Conversion/Views/ImageConvertFolderPicker.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

#include "Mac/Foundation/L.hpp"
#include "tests/Mac/Conversion/Views/ConversionViewFixture.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using Choice = ImageConvertExportDestinationPrompt::Choice;

TEST(ImageConvertFolderPicker, OffersBesideTheOriginalsOnlyWhenAllowed) {
  test::TempDir dir("kelmora-picker");
  std::filesystem::create_directories(dir / "out");
  {
    // The last argument asks for the box to be preset, yet the third one, false, rules it out: no
    // box is made at all, rather than an unchecked one.
    std::unique_ptr<QFileDialog> dialog(
        ImageConvertFolderPicker::makeDialog(nullptr, dir.path(), false, true));
    EXPECT_EQ(dialog->findChild<QCheckBox*>("besideOriginal"), nullptr)
        << "shooting photos always go to a folder";
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept).toStdString(),
              L::text("image_convert.destination.choose"));
    // With no box in the dialog, the answer can only be the selected folder.
    dialog->selectFile(QString::fromStdString((dir / "out").string()));
    EXPECT_EQ(ImageConvertFolderPicker::choiceOf(*dialog), Choice::inFolder(dir / "out"));
  }
  // The same call with the third argument true: now the box exists and takes its state from the
  // last argument.
  std::unique_ptr<QFileDialog> dialog(ImageConvertFolderPicker::makeDialog(nullptr, dir.path(), true, true));
  auto* beside = dialog->findChild<QCheckBox*>("besideOriginal");
  ASSERT_NE(beside, nullptr);
  EXPECT_TRUE(beside->isChecked());
  EXPECT_EQ(beside->text().toStdString(), L::text("image_convert.destination.beside"));
  // Selects the same folder as before, so the box alone accounts for the different answer.
  dialog->selectFile(QString::fromStdString((dir / "out").string()));
  EXPECT_EQ(ImageConvertFolderPicker::choiceOf(*dialog), Choice::besideOriginal())
      << "the folder selected is ignored while the box is on";
  // Unchecking brings the folder back as the answer without selecting it again: `choiceOf` reads
  // the dialog's state at the moment it is called.
  beside->setChecked(false);
  EXPECT_EQ(ImageConvertFolderPicker::choiceOf(*dialog), Choice::inFolder(dir / "out"));
  dialog->resize(640, 420);
  dialog->show();
  // Lets the dialog lay itself out and paint before it is grabbed.
  testing::pumpIdle();
  testing::saveScreenshot(*dialog, "convert-destination-prompt");
}

}  // namespace
}  // namespace kelmora
