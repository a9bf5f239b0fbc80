// Guards against a result's folder row that cuts the folder at a fixed width where the footer has room
// for all of it, or that stays a row when the folder is too wide for one, pushing the footer's buttons
// aside instead of putting the folder under the file-manager button.
#include "Mac/Conversion/Views/ImageConvertFooterBar.hpp"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "Mac/Conversion/Views/ImageConvertWorkspaceView.hpp"
#include "tests/Mac/Conversion/Views/ConversionViewFixture.hpp"

namespace kelmora {
namespace {

using testing::pumpIdle;

// A folder whose shown path (its components joined by " › ") is some 800 points wide in the label's font:
// beside the button in a window 1500 points wide, too wide for that in one of 820.
constexpr const char* longFolder =
    "/srv/Photographs/2026/Weddings/Anna and Ben in the hills above the lake/Selected for the album and the "
    "prints/Exports for the web and the phones/Web";
constexpr const char* shortFolder = "/srv/Exports";

struct FolderRowCase {
  const char* name;
  int windowWidth;
  const char* folder;
  bool stacked;
};

void PrintTo(const FolderRowCase& c, std::ostream* out) {
  *out << c.name;
}

class ImageConvertFooterFolderRowTest : public ::testing::TestWithParam<FolderRowCase> {
 protected:
  testing::ConversionViewFixture f;
};

TEST_P(ImageConvertFooterFolderRowTest, ShowsTheWholeFolderBesideTheButtonOrUnderItWhenTooWide) {
  const FolderRowCase& c = GetParam();
  ImageConvertWorkspaceView view(f.session, f.profiles, f.defaults);
  view.resize(c.windowWidth, 720);
  view.show();
  pumpIdle();
  ImageConvertFooterResult result;
  result.succeeded = result.total = 1;
  result.outputPaths = {std::string(c.folder) + "/img0.jpg"};
  f.session.batch()->runResult.set(result);
  view.refreshNow();
  pumpIdle();

  ImageConvertFooterBar& footer = *view.footer();
  ASSERT_EQ(footer.mode(), ImageConvertFooterBar::Mode::result);
  QPushButton& finder = *footer.finderButton();
  QLabel& folder = *footer.findChild<QLabel*>("folderLabel");
  ASSERT_TRUE(finder.isVisible());
  ASSERT_TRUE(folder.isVisible());
  const QString display = QString::fromStdString(ImageConvertFooterResult::displayPath(c.folder));
  EXPECT_FALSE(folder.toolTip().isEmpty());
  const QRect button(finder.mapTo(&footer, QPoint(0, 0)), finder.size());
  const QRect label(folder.mapTo(&footer, QPoint(0, 0)), folder.size());
  if (!c.stacked) {
    EXPECT_EQ(folder.text().toStdString(), display.toStdString()) << "a folder that fits is shown whole";
    EXPECT_GE(label.left(), button.right() + 8);
    EXPECT_NEAR(label.center().y(), button.center().y(), 2) << "beside the button";
  } else {
    EXPECT_GE(label.top(), button.bottom()) << "under the button";
    EXPECT_NEAR(label.left(), button.left(), 1);
    EXPECT_TRUE(folder.text().contains(QChar(0x2026))) << "shortened in the middle";
    EXPECT_TRUE(folder.text().startsWith(display.left(3)));
    EXPECT_TRUE(folder.text().endsWith(display.right(3)));
    EXPECT_LE(folder.fontMetrics().horizontalAdvance(folder.text()), folder.width());
  }
  // The status area gives way first: the trailing button keeps its whole width, inside the window.
  QPushButton& convert = *footer.convertButton();
  EXPECT_GE(convert.width(), convert.sizeHint().width());
  EXPECT_LE(convert.mapTo(&view, QPoint(convert.width(), 0)).x(), view.width());
  EXPECT_LT(label.right(), convert.mapTo(&footer, QPoint(0, 0)).x());
  testing::saveScreenshot(view, std::string("convert-footer-folder-") + c.name);
}

INSTANTIATE_TEST_SUITE_P(Widths, ImageConvertFooterFolderRowTest,
                         ::testing::Values(FolderRowCase{"long_folder_wide_window", 1500, longFolder, false},
                                           FolderRowCase{"long_folder_narrow_window", 820, longFolder, true},
                                           FolderRowCase{"short_folder_narrow_window", 820, shortFolder,
                                                         false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmora
