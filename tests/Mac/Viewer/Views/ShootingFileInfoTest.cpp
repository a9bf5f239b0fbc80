// Guards the Files tab and Image Information of a photo sent live by a phone: the camera's file name
// shown nowhere (only the store's internal name, in a tooltip), "Captured" telling when the phone sent
// the photo rather than when the camera took it, the camera named twice ("Canon Canon EOS R5"), no
// exposure at all, and the orientation and original date written as the file stores them ("6",
// "2026:12:14 15:30:00"), and a size that stays beside the capture date however narrow the panel is.
// Through the real inspector over the assembled workspace, with the photo
// committed the way a phone's photo is (the live-shooting coordinator and the real store) from a file
// whose EXIF exiftool wrote.
#include <QLabel>

#include "Mac/Foundation/L.hpp"
#include "Mac/Import/ShootingImportMetadata.hpp"
#include "Mac/LivePanel/ShootingCaptureDisplay.hpp"
#include "Mac/LiveShooting/LiveShootingCommit.hpp"
#include "Mac/Viewer/Views/ShootingFileInfo.hpp"
#include "Mac/Viewer/Views/ShootingInspectorAdjustments.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "tests/Mac/Viewer/Views/ShootingInspectorHarness.hpp"
#include "tests/Support/Views/ToolTipAsShown.hpp"

namespace kelmora {
namespace {

constexpr const char* kSentName = "IMG_0042.JPG";

// The phone that sends is a participant of the shooting, which takes photos while ended.
LiveShootingSession shootingWithThePhone() {
  LiveShootingSession shooting = test::makeShooting("Portraits", 1'000);
  shooting.participants = {
      {"phone-1", std::nullopt, "Phone", LiveShootingConnectionState::connected, Date(), Date()}};
  return shooting;
}

class ShootingFileInfoTest : public test::ShootingInspectorHarness {
 protected:
  ShootingFileInfoTest() : ShootingInspectorHarness(shootingWithThePhone()) {}

  // A Canon's photo, which the phone passes on later.
  std::filesystem::path canonPhoto() {
    const auto file = fixtures.twoTone("canon.jpg");
    fixtures.exiftool({"-Make=Canon", "-Model=Canon EOS R5", "-LensModel=RF50mm F1.2 L USM",
                       "-DateTimeOriginal=2026:12:14 15:30:00", "-OffsetTimeOriginal=+01:00", "-ISO=400",
                       "-ExposureTime=1/250", "-FNumber=2.8", "-FocalLength=50", "-Orientation#=6"},
                      file);
    return file;
  }

  // Commits `file` as the live commit does for a phone's photo.
  std::string sendLive(const std::filesystem::path& file, Date sentAt, const std::string& name = kSentName) {
    const auto staged = sandbox.tmpDir() / ("staged-" + UUID::random().string());
    std::filesystem::copy_file(file, staged);
    LiveShootingCommit commit(*store, {});
    LiveShootingPhotoHeaderPayload header;
    header.sessionID = placed.sessionID;
    header.filename = name;
    header.byteCount = static_cast<std::int64_t>(std::filesystem::file_size(staged));
    header.createdAt = sentAt;
    header.sourceDeviceID = "phone-1";
    header.sourceIdentity = "asset-42";
    header.ingestWithoutActivating = true;
    const auto result = commit.commitIncoming(header, "phone-1", staged);
    EXPECT_EQ(result.reason, "committed");
    ids[name] = result.photoID;
    return result.photoID;
  }

  std::string committedName(const std::string& id) {
    const auto shooting = store->session(placed.sessionID);
    const LiveShootingPhoto* photo = shooting ? shooting->photo(id) : nullptr;
    return photo ? photo->committedName : std::string();
  }
};

TEST_F(ShootingFileInfoTest, TheFilesTabAndImageInformationNameThePhotoAsSentAndReadItsExif) {
  const Date sentAt = Date::fromSecondsSince1970(1'797'350'000);  // a day after it was taken
  const std::string id = sendLive(canonPhoto(), sentAt);
  const std::string internal = committedName(id);
  ASSERT_FALSE(internal.empty());
  ASSERT_NE(internal, kSentName) << "the store keeps the file under a name of its own";
  ASSERT_TRUE(open());
  build();
  inspector->state().sections.imageInfo = true;
  inspector->cropSession().choosePane(ShootingInspectorPane::files);
  select(kSentName);

  auto* page = inspector->filesPage();
  ShootingFileInfoPanel* info = page->infoPanel();
  ASSERT_TRUE(runUntil([&] {
    inspector->refresh();
    return !info->exifLabel()->text().isEmpty();
  }));
  EXPECT_EQ(page->nameLabel()->text(), kSentName);
  EXPECT_TRUE(page->nameLabel()->isVisible());
  EXPECT_EQ(info->nameLabel()->text(), kSentName);
  EXPECT_TRUE(info->body()->toolTip().startsWith(kSentName)) << info->body()->toolTip().toStdString();
  for (QLabel* label : page->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains(QString::fromStdString(internal))) << label->text().toStdString();
  }
  EXPECT_FALSE(info->body()->toolTip().contains(QString::fromStdString(internal)));

  // Captured is when the camera took it, not when the phone sent it.
  const auto taken = ShootingImportMetadata::exifDate("2026:12:14 15:30:00", "+01:00");
  ASSERT_TRUE(taken);
  EXPECT_EQ(store->session(placed.sessionID)->photo(id)->captureDate, taken);
  EXPECT_EQ(info->capturedLabel()->text().toStdString(), ShootingCaptureDisplay::caption(taken));
  EXPECT_EQ(info->cameraLabel()->text(), "Canon EOS R5");

  const QString exif = info->exifLabel()->text();
  const auto line = [](const char* key, const std::string& value) {
    return QString::fromStdString(L::text(key) + ": " + value);
  };
  EXPECT_TRUE(exif.contains(line("shooting.inspector.file.lens", "RF50mm F1.2 L USM"))) << exif.toStdString();
  EXPECT_TRUE(exif.contains(
      line("shooting.inspector.file.exposure", "ISO 400 \u00B7 1/250 s \u00B7 f/2.8 \u00B7 50 mm")))
      << exif.toStdString();
  EXPECT_TRUE(exif.contains(line("shooting.inspector.file.original", ShootingCaptureDisplay::caption(taken))))
      << exif.toStdString();
  EXPECT_TRUE(exif.contains(
      line("shooting.inspector.file.orientation", L::text("shooting.inspector.file.orientation.6"))))
      << exif.toStdString();
  EXPECT_FALSE(exif.contains("Canon Canon")) << exif.toStdString();
  EXPECT_FALSE(exif.contains("2026:12:14")) << exif.toStdString();
  inspector->resize(320, 1200);
  window->resize(320, 1200);
  settle();
  screenshot(*inspector, "inspector-files-sent-photo");

  // The adjustments page ends with the same panel, its facts included.
  inspector->cropSession().choosePane(ShootingInspectorPane::adjustments);
  settle();
  ShootingFileInfoPanel* adjustmentsInfo = inspector->adjustmentsPage()->fileInfo();
  ASSERT_TRUE(runUntil([&] {
    inspector->refresh();
    return !adjustmentsInfo->exifLabel()->text().isEmpty();
  }));
  EXPECT_EQ(adjustmentsInfo->nameLabel()->text(), kSentName);
  EXPECT_TRUE(adjustmentsInfo->formatLabel()->isVisible());
  screenshot(*adjustmentsInfo, "inspector-image-information");
}

// A phone's own photo without EXIF dates keeps the time the phone gave it.
TEST_F(ShootingFileInfoTest, APhotoWithoutAnExifDateIsCapturedWhenThePhoneSaysSo) {
  const Date sentAt = Date::fromSecondsSince1970(1'797'350'000);
  const std::string id = sendLive(fixtures.twoTone("plain.jpg"), sentAt);
  EXPECT_EQ(store->session(placed.sessionID)->photo(id)->captureDate, sentAt);
}

// The phone names the photo: the Files tab's tooltip shows that name as it stands, never as markup.
TEST_F(ShootingFileInfoTest, TheTooltipShowsThePhonesNameForThePhotoAsItStands) {
  const std::string name = "<img src=x.png><b>x.JPG";
  sendLive(canonPhoto(), Date::fromSecondsSince1970(1'797'350'000), name);
  ASSERT_TRUE(open());
  build();
  inspector->cropSession().choosePane(ShootingInspectorPane::files);
  select(name);
  ShootingFileInfoPanel* info = inspector->filesPage()->infoPanel();
  ASSERT_TRUE(runUntil([&] {
    inspector->refresh();
    return !info->body()->toolTip().isEmpty();
  }));
  EXPECT_TRUE(test::toolTipAsShown(info->body()->toolTip()).startsWith(QString::fromStdString(name)))
      << info->body()->toolTip().toStdString();
}

// The capture date and the size share a line while both fit whole; in a narrower panel the size moves
// under the date rather than cutting it.
TEST_F(ShootingFileInfoTest, TheSizeMovesUnderTheCaptureDateWhenBothDoNotFitOnOneLine) {
  sendLive(canonPhoto(), Date::fromSecondsSince1970(1'797'350'000));
  ASSERT_TRUE(open());
  build();
  inspector->state().sections.imageInfo = true;
  inspector->cropSession().choosePane(ShootingInspectorPane::adjustments);
  select(kSentName);
  settle();
  ShootingFileInfoPanel* info = inspector->adjustmentsPage()->fileInfo();
  QLabel* captured = info->capturedLabel();
  QLabel* size = info->sizeLabel();
  ASSERT_TRUE(size->isVisible());
  ASSERT_FALSE(captured->text().isEmpty());
  ASSERT_NE(size->text(), QStringLiteral("\u2013")) << "the file's size is known";
  QWidget* line = captured->parentWidget();
  ASSERT_EQ(size->parentWidget(), line);
  // What one line takes: the whole date, at least 8 points of space and 12 on either side, the size.
  const int oneLine =
      captured->fontMetrics().horizontalAdvance(captured->text()) + 32 + size->sizeHint().width();

  line->resize(oneLine + 20, line->heightForWidth(oneLine + 20));
  EXPECT_EQ(size->y(), captured->y());
  EXPECT_EQ(size->geometry().right(), line->width() - 1);
  EXPECT_LE(captured->geometry().right() + 32, size->x());
  const int oneLineHeight = line->heightForWidth(oneLine + 20);

  line->resize(oneLine - 20, line->heightForWidth(oneLine - 20));
  EXPECT_GE(size->y(), captured->geometry().bottom() + 1);
  EXPECT_EQ(size->x(), captured->x());
  EXPECT_EQ(size->width(), size->sizeHint().width()) << "the size is never compressed";
  EXPECT_GT(line->heightForWidth(oneLine - 20), oneLineHeight);
}

}  // namespace
}  // namespace kelmora
