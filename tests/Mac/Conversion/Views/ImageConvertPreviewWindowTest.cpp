// Guards against a conversion preview that walks the wrong items or starts at the wrong one, shows a
// photo sideways, previews RAW or unsupported files, keeps a late decode of an item it already left,
// or keeps its images after closing.
#include "Mac/Conversion/Views/ImageConvertPreviewWindow.hpp"

#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "Mac/Conversion/ImageConvertPreviewLoader.hpp"
#include "Mac/Conversion/Views/ImageConvertWorkspaceView.hpp"
#include "tests/Mac/Conversion/Views/ConversionViewFixture.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"

namespace kelmora {
namespace {

using testing::pumpUntil;

TEST(ImageConvertPreviewLoader, PreviewsAreUprightAndReducedButNeverOfRawFiles) {
  testing::ConversionViewFixture f;
  const auto rotated = f.dir / "rotated.jpg";
  testing::writePicture(rotated, 900, 600);
  // Orientation 6 means the stored 900 x 600 pixels are to be shown turned by a quarter, so the
  // upright picture is 600 x 900. The `#` makes exiftool take the number itself instead of a
  // description.
  ASSERT_EQ(testing::runTool({"exiftool", "-q", "-overwrite_original", "-Orientation#=6", rotated.string()})
                .exitCode,
            0);
  // Asking for 300 gives a bound of 512, so the 900-pixel side must shrink to 512 or less.
  auto upright = ImageConvertPreviewLoader::loadLocalOriented(rotated, 300);
  ASSERT_TRUE(upright);
  EXPECT_GT(upright->height(), upright->width()) << "turned by its orientation";
  EXPECT_LE(std::max(upright->width(), upright->height()), 512) << "never below 512, here the bound";
  auto large = ImageConvertPreviewLoader::loadLocalOriented(rotated, 2000);
  ASSERT_TRUE(large);
  EXPECT_EQ(std::max(large->width(), large->height()), 900) << "never enlarged";
  // Each copy holds the same JPEG bytes that decoded above, so a refusal can only come from the
  // file's name, not from its content.
  for (const char* name : {"photo.CR3", "photo.dng", "archive.zip"}) {
    std::filesystem::copy_file(rotated, f.dir / name);
    EXPECT_FALSE(ImageConvertPreviewLoader::loadLocalOriented(f.dir / name, 2000)) << name;
  }
}

TEST(ImageConvertPreviewWindow, StepsThroughTheSelectionAndReleasesItsImagesWhenClosed) {
  testing::ConversionViewFixture f;
  f.addAndWait(f.pictures(4, 400, 300));
  // A copy: the list is republished while the test waits, which would leave a reference dangling.
  const auto items = *f.session.batch()->items;
  auto& preview = ImageConvertPreviewController::shared();
  auto thumbnails = [&](const std::string& id) { return f.session.batch()->listThumbnails().peek(id); };
  // An empty selection queues the whole list, and with no starting item the preview begins at the
  // first.
  preview.open(items, {}, std::nullopt, nullptr, thumbnails);
  ASSERT_TRUE(preview.isWindowOpen());
  EXPECT_EQ(preview.queue().size(), 4u);
  EXPECT_EQ(preview.index(), 0);

  // The selection is given as items 3 and 1, but the queue follows the list: 1, then 3. The
  // starting item 3 is therefore at index 1. The window is still open from the call before, so
  // this also covers opening it again with another queue.
  preview.open(items, {items[3].id, items[1].id}, items[3].id, nullptr, thumbnails);
  ASSERT_EQ(preview.queue().size(), 2u);
  EXPECT_EQ(preview.queue()[0].id, items[1].id) << "the selection in list order";
  EXPECT_EQ(preview.index(), 1);
  EXPECT_TRUE(preview.placeholder()) << "the list's thumbnail stands in while the image loads";
  // The size label is checked after loading, as it should describe the decoded 400 x 300 image and
  // not the thumbnail standing in for it.
  ASSERT_TRUE(pumpUntil([&] { return !preview.isLoading(); }));
  ASSERT_TRUE(preview.displayImage());
  EXPECT_EQ(preview.dimensionsLabel(), "400\u00d7300");
  auto* window = preview.window();
  EXPECT_EQ(window->findChild<QLabel*>("previewPosition")->text(), preview.positionLabel());
  testing::saveScreenshot(*window, "convert-preview");

  QTest::keyClick(window, Qt::Key_Right);
  EXPECT_EQ(preview.index(), 1) << "no wrap-around at the last item";
  QTest::keyClick(window, Qt::Key_Left);
  EXPECT_EQ(preview.index(), 0);
  // Checked right after the key press with no pumping between, so the old image has to be dropped
  // by the step itself, not by the arrival of the next one.
  EXPECT_FALSE(preview.displayImage()) << "a new item starts without the old image";
  // Stepping back before the decode ends drops the first decode's result.
  QTest::keyClick(window, Qt::Key_Right);
  ASSERT_TRUE(pumpUntil([&] { return !preview.isLoading(); }));
  EXPECT_EQ(preview.index(), 1);
  // The file name shows which item the window ended on: queue index 1 is list item 3.
  EXPECT_EQ(window->findChild<QLabel*>("previewFilename")->text().toStdString(), items[3].info.filename);

  // Closing clears the image and the placeholder at once; the controller is shared by the tests
  // and outlives the window's use here.
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(preview.isWindowOpen());
  EXPECT_FALSE(preview.displayImage());
  EXPECT_FALSE(preview.placeholder());

  // A file that no longer decodes shows the failure once its thumbnail is gone too.
  std::ofstream(items[0].url, std::ios::trunc) << "broken";
  // No thumbnail lookup is passed this time, so nothing can stand in for the image that fails to
  // decode.
  preview.open(items, {items[0].id}, std::nullopt, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return !preview.isLoading(); }));
  EXPECT_TRUE(preview.loadFailed());
  preview.close();
}

TEST(ImageConvertPreviewWindow, TheListOpensAndClosesThePreviewWithSpace) {
  testing::ConversionViewFixture f;
  f.addAndWait(f.pictures(3, 200, 100));
  ImageConvertWorkspaceView view(f.session, f.profiles, f.defaults);
  view.show();
  testing::pumpIdle();
  auto& preview = ImageConvertPreviewController::shared();
  // The key goes to the list, not to the preview window, so this covers the list's own handling of
  // Space, for opening and for closing.
  QTest::keyClick(view.imageList(), Qt::Key_Space);
  ASSERT_TRUE(preview.isWindowOpen());
  EXPECT_EQ(view.selection(), (std::set<std::string>{(*f.session.batch()->items)[0].id}))
      << "nothing selected: the first item is selected and shown";
  QTest::keyClick(view.imageList(), Qt::Key_Space);
  EXPECT_FALSE(preview.isWindowOpen());
  // Opening at a given item moves the list's selection to it as well, replacing the first item
  // selected above.
  view.openPreview((*f.session.batch()->items)[2].id, true);
  EXPECT_EQ(preview.index(), 2);
  EXPECT_EQ(view.selection(), (std::set<std::string>{(*f.session.batch()->items)[2].id}));
}

}  // namespace
}  // namespace kelmora
