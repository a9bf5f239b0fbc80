// Guards against an inspector that shows what the file does not hold or writes what the user did not
// ask for: EXIF and sizes that are not the file's, an attribute undo that loses photos' earlier values,
// white-balance controls that write the wrong record for a RAW or a JPEG name, a capture time written
// unlike the rest of the interface, a depth section for a photo without depth, a page choice that
// leaves the crop page with an unsaved draft, and a group for the next photos out of reach until some
// photo is chosen.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QToolButton>
#include <QVariantAnimation>

#include <cmath>

#include "Mac/Foundation/L.hpp"

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Develop/Views/ShootingRenderedBalanceSection.hpp"
#include "Mac/Develop/Views/ShootingWhiteBalanceSection.hpp"
#include "Mac/Import/ShootingImportMetadata.hpp"
#include "Mac/LivePanel/ShootingCaptureDisplay.hpp"
#include "Mac/Viewer/Views/ShootingAttributeRows.hpp"
#include "Mac/Viewer/Views/ShootingCropControls.hpp"
#include "Mac/Viewer/Views/ShootingDepthSection.hpp"
#include "Mac/Viewer/Views/ShootingFileInfo.hpp"
#include "Mac/Viewer/Views/ShootingInspectorAdjustments.hpp"
#include "Mac/Viewer/Views/ShootingInspectorDisclosure.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Viewer/Views/ShootingPhotoWhiteBalanceSection.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssemblyKeyPaths.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "tests/Mac/Viewer/Views/ShootingInspectorHarness.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewParts.hpp"

namespace kelmora {
namespace {

using Pane = ShootingInspectorPane;

class ShootingInspectorTest : public test::ShootingInspectorHarness {
 protected:
  std::vector<std::pair<std::set<std::string>, std::optional<UUID>>> assigned;

  void SetUp() override {
    ShootingInspectorHarness::SetUp();
    inputs.onAssignAttribute = [this](const std::set<std::string>& photos, const UUID& attribute,
                                      std::optional<UUID> value) {
      assigned.emplace_back(photos, value);
      // As the receiver does: the opened shooting changes and the filmstrip shows it.
      topics().selection()->reviseItems([&](std::vector<ShootingFilmstripItem>& items) {
        for (auto& item : items) {
          if (!photos.contains(item.id)) continue;
          if (value) {
            item.attributeAssignments[attribute.string()] = *value;
          } else {
            item.attributeAssignments.erase(attribute.string());
          }
        }
      });
    };
  }

  std::shared_ptr<ShootingWorkspaceEdits> edits() { return assembly->edits(); }
  void choose(Pane pane) {
    inspector->cropSession().choosePane(pane);
    settle();
  }
};

TEST_F(ShootingInspectorTest, TheFilesPageShowsTheFilesOwnExifAndDecimalSizes) {
  const auto file = cameraJpeg("DSCF0001.JPG");
  commit("DSCF0001.JPG", file);
  ASSERT_TRUE(open());
  build();
  choose(Pane::files);
  select("DSCF0001.JPG");
  auto* page = inspector->filesPage();
  ASSERT_TRUE(runUntil([&] {
    inspector->refresh();
    return !page->infoPanel()->exifLabel()->text().isEmpty();
  }));
  const QString exif = page->infoPanel()->exifLabel()->text();
  EXPECT_EQ(page->infoPanel()->cameraLabel()->text(), "Fujifilm X-T5");
  EXPECT_TRUE(exif.contains("XF33mmF1.4 R LM WR")) << exif.toStdString();
  // The original date in the interface's own words, the orientation in words.
  const auto taken = ShootingImportMetadata::exifDate("2026:05:17 14:03:22", std::nullopt);
  EXPECT_TRUE(exif.contains(QString::fromStdString(ShootingCaptureDisplay::caption(taken))))
      << exif.toStdString();
  EXPECT_TRUE(exif.contains("Orientation: Turned 90\u00B0 clockwise")) << exif.toStdString();

  // The facts: the pixels as the file stores them, the format and the size in decimal megabytes, as
  // file managers show it.
  ASSERT_TRUE(runUntil([&] {
    inspector->refresh();
    return page->factsLabel()->text().startsWith("6000 \u00D7 4000");
  })) << page->factsLabel()->text().toStdString();
  const auto bytes = static_cast<double>(std::filesystem::file_size(file));
  const QString expected =
      QString::number(std::round(bytes / 1e5) / 10, 'f', 1).remove(QRegularExpression("\\.0$"));
  EXPECT_EQ(page->factsLabel()->text(), QString("6000 \u00D7 4000 \u00B7 JPG \u00B7 %1 MB").arg(expected));
  EXPECT_EQ(page->factsLabel()->textFormat(), Qt::PlainText);
  inspector->state().sections.imageInfo = true;

  // The hand-overs to export and conversion show only where the view offers them, for the action photos.
  const auto actionButton = [&](const char* key) {
    for (auto* b : page->findChildren<QPushButton*>()) {
      if (b->accessibleName() == QString::fromStdString(L::text(key))) return b;
    }
    return static_cast<QPushButton*>(nullptr);
  };
  QPushButton* exportButton = actionButton("shooting.export.originals.action");
  QPushButton* convertButton = actionButton("image_convert.shooting.action");
  ASSERT_TRUE(exportButton && convertButton);
  inspector->refresh();
  EXPECT_TRUE(exportButton->isHidden());
  EXPECT_TRUE(convertButton->isHidden());
  std::vector<std::pair<std::string, std::set<std::string>>> handed;
  context.beginOriginalExport = [&](const std::set<std::string>& photos) {
    handed.emplace_back("export", photos);
  };
  context.beginConvertExport = [&](const std::set<std::string>& photos) {
    handed.emplace_back("convert", photos);
  };
  inspector->refresh();
  EXPECT_FALSE(exportButton->isHidden());
  EXPECT_TRUE(exportButton->isEnabled());
  exportButton->click();
  convertButton->click();
  const std::set<std::string> one{ids.at("DSCF0001.JPG")};
  EXPECT_EQ(handed,
            (std::vector<std::pair<std::string, std::set<std::string>>>{{"export", one}, {"convert", one}}));
  screenshot(*inspector, "inspector-files");

  // The crop's output size is of the upright photo, whatever the file stores.
  ASSERT_TRUE(runUntil([&] { return previewShown("DSCF0001.JPG"); }));
  inspector->tabButton(Pane::crop)->click();
  settle();
  ASSERT_TRUE(inspector->cropSession().editing());
  EXPECT_EQ(inspector->cropPage()->outputSize()->text(), "4000 \u00D7 6000 px");
}

TEST_F(ShootingInspectorTest, SizeTextsAreDecimalUnits) {
  ShootingFilmstripItem item;
  item.path = "/nowhere/IMG_1.HEIC";
  item.pixelWidth = 4032;
  item.pixelHeight = 3024;
  item.mediaType = ShootingMediaType::livePhoto;
  EXPECT_EQ(ShootingFileInfoText::formatSummary(item), "HEIC \u00B7 Live Photo \u00B7 4032 \u00D7 3024");
  const struct {
    std::int64_t bytes;
    const char* text;
  } sizes[] = {{999, "1 KB"}, {1'500'000, "1.5 MB"}, {24'300'000, "24.3 MB"}, {2'250'000'000, "2.25 GB"}};
  for (const auto& s : sizes) {
    EXPECT_EQ(ShootingFileInfoText::fileDetail(item, L::byteCount(s.bytes)),
              std::string("4032 \u00D7 3024 \u00B7 HEIC \u00B7 ") + s.text);
  }
  ShootingFilmstripItem dng = item;
  dng.path = "/nowhere/a.dng";
  EXPECT_EQ(ShootingFileInfoText::selectionSummary({item, dng, item}, 3'000'000), "3 MB\nDNG, HEIC");
  ShootingFilmstripItem bare;
  bare.path = "/nowhere/noextension";
  EXPECT_EQ(ShootingFileInfoText::formatSummary(bare), "Unknown format");
  EXPECT_FALSE(ShootingFileInfoText::fileDetail(bare, std::nullopt));
}

// The file information writes the capture time as the rest of the interface does (with its seconds).
TEST(ShootingFileInfoText, TheCapturedTextIsTheSharedCaptureCaption) {
  EXPECT_EQ(ShootingFileInfoText::captureCaption(nullptr), "") << "no item, no captured text";
  ShootingFilmstripItem item;
  item.path = "/nowhere/a.jpg";
  EXPECT_EQ(ShootingFileInfoText::captureCaption(&item), L::text("shooting.inspector.file.capturedUnknown"));
  item.captureDate = Date::fromSecondsSince1970(1'700'000'022);  // 42 seconds past the minute
  EXPECT_EQ(ShootingFileInfoText::captureCaption(&item), ShootingCaptureDisplay::caption(item.captureDate));
  EXPECT_NE(ShootingFileInfoText::captureCaption(&item).find("42"), std::string::npos);
}

TEST_F(ShootingInspectorTest, AnAttributeAssignmentUndoesToEachPhotosEarlierValue) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) commit(name, fixtures.twoTone(name));
  ASSERT_TRUE(open());
  LiveShootingAttribute colour;
  colour.attributeID = UUID::random();
  colour.displayName = "Look & Feel";
  const UUID a = UUID::random(), b = UUID::random();
  colour.values = {{a, "Warm", 1, Date::now(), std::nullopt},
                   {b, "Cold & Blue", 0, Date::now(), std::nullopt}};
  ShootingWorkspaceKeyPaths::liveAttributeCatalog.write(*assembly, {colour});
  inputs.onAssignAttribute({ids["a.jpg"], ids["b.jpg"]}, colour.attributeID, a);
  assigned.clear();
  build();
  choose(Pane::attributes);
  topics().selection()->selectOnlyPhoto(ids["a.jpg"], FilmstripSelectionOrigin::thumbnailClick);
  for (const char* name : {"b.jpg", "c.jpg"}) {
    topics().selection()->togglePhotoSelection(ids[name], FilmstripSelectionOrigin::thumbnailClick);
  }
  settle();
  auto* page = inspector->attributesPage();
  auto* button = page->rows()->findChild<QToolButton*>(
      QString::fromStdString("attribute-" + colour.attributeID.string()));
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), "Mixed");
  EXPECT_EQ(page->header()->text().toStdString(), L::shootingPhotosSelected(3));
  const auto actions = button->menu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[1]->text(), "Cold && Blue");  // sorted by order; "&" shown, not a mnemonic
  actions[1]->trigger();
  ASSERT_EQ(assigned.size(), 1u);
  EXPECT_EQ(assigned[0].first.size(), 3u);
  EXPECT_EQ(assigned[0].second, b);
  EXPECT_EQ(undo->undoActionName(), "Attribute");
  settle();
  screenshot(*inspector, "inspector-attributes");

  undo->undo();
  ASSERT_EQ(assigned.size(), 3u);  // one call per earlier value
  std::map<std::optional<UUID>, std::set<std::string>> calls{{assigned[1].second, assigned[1].first},
                                                             {assigned[2].second, assigned[2].first}};
  EXPECT_EQ(calls[a], (std::set<std::string>{ids["a.jpg"], ids["b.jpg"]}));
  EXPECT_EQ(calls[std::nullopt], (std::set<std::string>{ids["c.jpg"]}));
  undo->redo();
  ASSERT_EQ(assigned.size(), 4u);
  EXPECT_EQ(assigned[3].second, b);

  inputs.onAssignAttribute = nullptr;
  settle();
  EXPECT_FALSE(page->rows()->findChild<QToolButton*>()->isEnabled());
}

// A group for the next photos needs no photo chosen: the attributes page offers it, with nothing
// selected, exactly while the opened shooting is the one capturing, and it opens the window's sheet.
TEST_F(ShootingInspectorTest, TheCaptureGroupIsOfferedWithoutPhotosWhileCapturing) {
  ASSERT_TRUE(open());  // nothing taken yet
  int presented = 0;
  context.presentCaptureGroup = [&] { ++presented; };
  build();
  choose(Pane::attributes);
  auto* page = inspector->attributesPage();
  EXPECT_FALSE(page->captureGroupButton()->isVisible()) << "not while the shooting does not capture";
  inputs.captureGroupActive = true;
  inputs.onCreateCaptureGroup = [](const std::string&) {};
  page->refresh();
  settle();
  ASSERT_TRUE(page->captureGroupButton()->isVisible());
  EXPECT_TRUE(page->captureGroupButton()->isEnabled());
  EXPECT_TRUE(page->hint()->isVisible()) << "no photos to act on";
  screenshot(*inspector, "inspector-capture-group");
  page->captureGroupButton()->click();
  EXPECT_EQ(presented, 1);
}

TEST_F(ShootingInspectorTest, WhiteBalanceWritesTheRawOverrideForADngNameAndTheShiftForAJpeg) {
  // Named like the files the surface rule looks at; the pixels are any readable image.
  commit("raw.dng", fixtures.twoTone("raw.jpg"));
  commit("photo.jpg", fixtures.twoTone("photo.jpg"));
  ASSERT_TRUE(open());
  build();
  choose(Pane::adjustments);
  select("raw.dng");
  auto* page = inspector->adjustmentsPage();
  auto* section = page->whiteBalance();
  ASSERT_TRUE(page->whiteBalancePanel()->isVisible());
  EXPECT_TRUE(section->inheritCheckBox()->isChecked());
  EXPECT_FALSE(section->rawSection()->isEnabled());
  EXPECT_TRUE(section->rawSection()->isVisible());

  const auto rawOverride = [&]() -> std::optional<ShootingWhiteBalance> {
    const auto shooting = store->session(placed.sessionID);
    if (!shooting || !shooting->whiteBalanceOverrides) return std::nullopt;
    auto it = shooting->whiteBalanceOverrides->find(ids["raw.dng"]);
    return it == shooting->whiteBalanceOverrides->end() ? std::nullopt : std::optional(it->second);
  };
  section->inheritCheckBox()->click();  // follow the shooting no more: an explicit as-shot override
  ASSERT_TRUE(runUntil([&] { return rawOverride().has_value(); }));
  EXPECT_EQ(rawOverride()->mode, ShootingWhiteBalance::Mode::asShot);
  settle();
  EXPECT_FALSE(section->inheritCheckBox()->isChecked());
  EXPECT_TRUE(page->whiteBalancePanel()->findChild<QLabel*>() != nullptr);

  section->rawSection()->secondChoice()->click();
  ASSERT_TRUE(runUntil([&] { return rawOverride() && rawOverride()->isManual(); }));
  settle();
  EXPECT_TRUE(section->rawSection()->isEnabled());
  // A drag: drafts while held, the value stored at release.
  QSlider* temperature = section->rawSection()->temperatureSlider();
  temperature->setSliderDown(true);
  temperature->setValue(6000 / 50);
  temperature->setSliderDown(false);
  ASSERT_TRUE(runUntil([&] { return rawOverride() && rawOverride()->temperatureKelvin == 6000.0; }));
  settle();
  EXPECT_EQ(ShootingPhotoWhiteBalance::read(inspector->state()).summary(),
            "Manual \u00B7 6000 K \u00B7 Tint +" + std::to_string(std::llround(*rawOverride()->tint)));
  page->whiteBalancePanel()->resetButton()->click();  // reset keeps the photo apart, as shot
  ASSERT_TRUE(runUntil([&] { return rawOverride() && !rawOverride()->isManual(); }));
  settle();
  EXPECT_EQ(ShootingPhotoWhiteBalance::read(inspector->state()).summary(), "As Shot");
  screenshot(*inspector, "inspector-adjustments-raw");

  select("photo.jpg");
  EXPECT_FALSE(section->rawSection()->isVisible());
  EXPECT_TRUE(section->renderedSection()->isVisible());
  const auto shift = [&]() -> std::optional<ShootingRenderedWhiteBalance> {
    const auto shooting = store->session(placed.sessionID);
    if (!shooting || !shooting->renderedWhiteBalanceOverrides) return std::nullopt;
    auto it = shooting->renderedWhiteBalanceOverrides->find(ids["photo.jpg"]);
    return it == shooting->renderedWhiteBalanceOverrides->end() ? std::nullopt : std::optional(it->second);
  };
  EXPECT_EQ(ShootingPhotoWhiteBalance::read(inspector->state()).summary(), "Shooting");
  section->inheritCheckBox()->click();
  ASSERT_TRUE(runUntil([&] { return shift().has_value(); }));
  settle();
  EXPECT_EQ(ShootingPhotoWhiteBalance::read(inspector->state()).summary(), "Neutral");
  for (auto [slider, value] : {std::pair{section->renderedSection()->temperatureSlider(), 12},
                               std::pair{section->renderedSection()->tintSlider(), -4}}) {
    slider->setSliderDown(true);
    slider->setValue(value);
    slider->setSliderDown(false);
    settle();
  }
  ASSERT_TRUE(
      runUntil([&] { return shift() && shift()->temperatureShift == 12 && shift()->tintShift == -4; }));
  settle();
  EXPECT_EQ(ShootingPhotoWhiteBalance::read(inspector->state()).summary(),
            "Manual \u00B7 +12 \u00B7 Tint -4");
  EXPECT_FALSE(page->whiteBalancePanel()->resetButton()->isHidden());
  EXPECT_TRUE(page->whiteBalancePanel()->resetButton()->isEnabled());
  screenshot(*inspector, "inspector-adjustments-jpeg");
  EXPECT_FALSE(rawOverride()->isManual());  // the RAW photo's record was left alone
}

TEST_F(ShootingInspectorTest, TheDepthSectionShowsOnlyWhileDepthIsAvailable) {
  commit("portrait.jpg", fixtures.twoTone("portrait.jpg"));
  ASSERT_TRUE(open());
  build();
  choose(Pane::adjustments);
  select("portrait.jpg");
  auto* depth = inspector->adjustmentsPage()->depth();
  for (const auto availability : {KelmoraDepthAvailability::noDepth, KelmoraDepthAvailability::loading,
                                  KelmoraDepthAvailability::failed}) {
    edits()->depthAvailability.set(availability);
    settle();
    EXPECT_FALSE(depth->isVisible());
  }
  edits()->depthAvailability.set(KelmoraDepthAvailability::available);
  settle();
  EXPECT_TRUE(depth->isVisible());
  EXPECT_EQ(depth->apertureValue()->text(), "f/4.0");
  EXPECT_FALSE(depth->resetButton()->isEnabled());  // no depth edit yet

  // The pill the viewer lays over its image follows the status and hides while idle.
  auto* pill = makeShootingDepthStatusPill(context, window.get());
  EXPECT_TRUE(pill->isHidden());
  KelmoraDepthInteractionStatus status;
  status.phase = KelmoraDepthStatusPhase::processing;
  edits()->depthInteractionStatus.set(status);
  EXPECT_FALSE(pill->isHidden());
  EXPECT_EQ(pill->text(), "Refocusing\u2026");
  // Each change of phase or of the slow flag eases in over 0.25 s; going idle eases out, then hides.
  auto finishFade = [&] {
    EXPECT_EQ(pill->fade()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pill->fade()->duration(), 250);
    EXPECT_EQ(pill->fade()->easingCurve().type(), QEasingCurve::OutCubic);
    pill->fade()->setCurrentTime(pill->fade()->duration());
  };
  finishFade();
  EXPECT_DOUBLE_EQ(pill->opacity(), 1.0);
  status.slow = true;
  edits()->depthInteractionStatus.set(status);
  finishFade();
  edits()->depthInteractionStatus.set(status);  // no change: nothing runs
  EXPECT_NE(pill->fade()->state(), QAbstractAnimation::Running);
  edits()->depthInteractionStatus.set(KelmoraDepthInteractionStatus{});
  EXPECT_FALSE(pill->isHidden());  // still fading out
  finishFade();
  EXPECT_DOUBLE_EQ(pill->opacity(), 0.0);
  EXPECT_TRUE(pill->isHidden());
}

TEST_F(ShootingInspectorTest, TheStoredPageIsKeptAndTestOrUnknownReadAsAdjustments) {
  commit("a.jpg", fixtures.twoTone("a.jpg"));
  ASSERT_TRUE(open());
  Defaults::standard()->setString("shooting.workspace.inspectorPane", "test");
  // The review controls another part builds sit in the header when the view's parts have them.
  test::StandInLiveViewParts parts;
  parts.makeReviewControls = [](ShootingLiveViewContext&, QWidget* parent) -> QWidget* {
    auto* controls = new QLabel("review controls", parent);
    controls->setObjectName("review");
    return controls;
  };
  context.shownParts = &parts;
  build();
  context.shownParts = nullptr;
  EXPECT_TRUE(inspector->findChild<QLabel*>("review"));
  EXPECT_TRUE(inspector->tabButton(Pane::adjustments)->isChecked());
  EXPECT_TRUE(inspector->adjustmentsPage()->isVisible());
  EXPECT_EQ(Defaults::standard()->string("shooting.workspace.inspectorPane"),
            "test");  // until a tab is chosen
  inspector->tabButton(Pane::files)->click();
  EXPECT_EQ(Defaults::standard()->string("shooting.workspace.inspectorPane"), "files");
  EXPECT_TRUE(inspector->filesPage()->isVisible());
  EXPECT_FALSE(inspector->cropFooter()->isVisible());
  // The crop commands the keys and the viewer reach answer from the inspector's own session.
  EXPECT_EQ(context.inspector(), inspector);
  EXPECT_EQ(inspector->cropEditing(), inspector->cropSession().editing().has_value());
}

}  // namespace
}  // namespace kelmora
