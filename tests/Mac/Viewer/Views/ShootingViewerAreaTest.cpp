// Guards against a viewer that shows another photo than the selected one, words its footer from the
// wrong bitmap, loses the point it was on at 100 %, fills compare panes from an arbitrary selection
// member, applies a late compare load, lets pane marks miss the model, shows a depth status or focus
// mark the workspace does not hold, or zoom buttons for a zoom the photo on screen is not in.
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"

#include <QAbstractButton>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>
#include <QVariantAnimation>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingReviewMarkPair.hpp"
#include "Mac/Viewer/ShootingViewerCompare.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/Views/ShootingComparePane.hpp"
#include "Mac/Viewer/Views/ShootingDepthSection.hpp"
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Mac/Viewer/Views/ShootingViewerProcessingOverlayGate.hpp"
#include "Mac/Viewer/Views/ShootingZoomScrollView.hpp"
#include "Mac/Viewer/Views/ShootingZoomView.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssemblyKeyPaths.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/WorkspaceContract/Views/ShootingCropSessionLink.hpp"
#include "tests/Mac/Viewer/Views/ViewerAreaHarness.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewParts.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

namespace kelmora {
namespace {

using namespace viewer_test;
using S = ShootingCompareSide;

class ShootingViewerAreaTest : public ViewerAreaHarness {
 protected:
  QLabel* label(const char* name) { return viewer->findChild<QLabel*>(name); }
  ShootingImageCanvas& canvas() { return *viewer->singleZoomView()->canvas(); }
  ShootingZoomScrollView& scroll() { return *viewer->singleZoomView()->scrollView(); }
};

TEST_F(ShootingViewerAreaTest, OpensFittedAndTheHundredCommandShowsTheFilesPixels) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("detail.jpg");
  topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  build();
  ASSERT_TRUE(runUntil([&] { return previewShown(id) && canvas().layerBitmap(); }));
  settle();
  EXPECT_EQ(canvas().displaySize(), (ShootingViewerSize{6000, 4000}));
  EXPECT_EQ(scroll().zoomMode, ShootingZoomScrollView::ZoomMode::fit);
  const auto viewport = scroll().viewport()->size();
  EXPECT_NEAR(scroll().magnification(), std::min(viewport.width() / 6000.0, viewport.height() / 4000.0),
              1e-9);
  // The footer names the bitmap really on screen: the large preview until the native one arrives.
  const auto large = pipeline().largePreview.value();
  EXPECT_EQ(label("viewerResolution")->text().toStdString(),
            "JPEG \u00B7 " + std::to_string(canvas().layerBitmap()->width()) + " \u00D7 " +
                std::to_string(canvas().layerBitmap()->height()));
  EXPECT_EQ(label("viewerPosition")->text().toStdString(), "1 / 4");
  saveScreenshot(window->grab().toImage(), "viewer-fit.png");

  ASSERT_NE(context.viewer(), nullptr);
  context.viewer()->toggleZoom();  // fit -> 100 %
  settle();
  EXPECT_TRUE(viewer->viewerWantsNativeDetail());
  ASSERT_TRUE(runUntil([&] {
    settle();
    return canvas().layerBitmap() && canvas().layerBitmap()->width() == 6000;
  }));
  settle();
  const double ratio = scroll().backingScale();
  EXPECT_NEAR(scroll().magnification(), 1 / ratio, 1e-9);
  const auto centre = scroll().captureLogicalAnchor().centerFraction;
  EXPECT_NEAR(centre.x, 0.5, 0.01);
  EXPECT_NEAR(centre.y, 0.5, 0.01);
  EXPECT_EQ(label("viewerResolution")->text().toStdString(), "JPEG \u00B7 6000 \u00D7 4000");
  const auto origin = scroll().clipOrigin();
  const QImage shot = canvas().grab().toImage();
  const QImage expected = vipsCrop(viewerFixtures().detail24, static_cast<int>(std::lround(origin.x)),
                                   static_cast<int>(std::lround(origin.y)), shot.width(), shot.height());
  EXPECT_LT(meanDifference(shot, expected), 1.0);
  saveScreenshot(window->grab().toImage(), "viewer-100.png");

  context.viewer()->toggleZoom();  // back to fit
  settle();
  EXPECT_EQ(scroll().zoomMode, ShootingZoomScrollView::ZoomMode::fit);
  EXPECT_FALSE(viewer->viewerWantsNativeDetail());
}

// A refresh comes with every change of the model: a gate hidden and shown again at each one restarts
// its delay, so the busy card blinks, or never shows while photos keep arriving.
TEST_F(ShootingViewerAreaTest, RefreshesLeaveTheBusyCardsGateInPlace) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("detail.jpg");
  topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  build();
  ASSERT_TRUE(runUntil([&] { return previewShown(id); }));
  // The single viewer's gate, not one of the compare panes'. The gate declares no meta-object of its
  // own, so findChild would take any widget for it.
  ShootingViewerProcessingOverlayGate* gate = nullptr;
  for (QWidget* child : viewer->findChildren<QWidget*>()) {
    auto* candidate = dynamic_cast<ShootingViewerProcessingOverlayGate*>(child);
    if (candidate && !dynamic_cast<ShootingComparePane*>(candidate->parentWidget())) gate = candidate;
  }
  ASSERT_NE(gate, nullptr);
  ASSERT_TRUE(gate->isVisible());
  struct HideCounter : QObject {
    int hides = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Hide) ++hides;
      return false;
    }
  } counter;
  gate->installEventFilter(&counter);
  // Each flip of the original-resolution flag refreshes the viewer.
  for (const bool loading : {true, false, true}) {
    pipeline().load().setLoadingOriginalResolution(loading);
    settle();
  }
  EXPECT_EQ(counter.hides, 0);
  EXPECT_TRUE(gate->isVisible());
  gate->removeEventFilter(&counter);
}

TEST_F(ShootingViewerAreaTest, TheOpenPresentationWindowShowsARenamedAttribute) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("detail.jpg");
  topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  build();
  ASSERT_TRUE(runUntil([&] { return previewShown(id); }));
  const auto& mirror = model().presentationMirror();
  model().notePresentationWindowOpened();
  LiveShootingAttribute side;
  side.attributeID = UUID::random();
  side.displayName = "Side";
  const auto shownNames = [&] {
    std::vector<std::string> names;
    for (const auto& row : mirror.frame.value().attributeRows) names.push_back(row.name);
    return names;
  };
  ShootingWorkspaceKeyPaths::liveAttributeCatalog.write(*assembly, {side});
  ASSERT_TRUE(runUntil([&] { return shownNames() == std::vector<std::string>{"Side"}; }));
  side.displayName = "Camera side";
  ShootingWorkspaceKeyPaths::liveAttributeCatalog.write(*assembly, {side});
  EXPECT_TRUE(runUntil([&] { return shownNames() == std::vector<std::string>{"Camera side"}; }));
  model().notePresentationWindowClosed();
}

TEST_F(ShootingViewerAreaTest, CompareSeedsSwapsTakesDropsAndMarksInItsPanes) {
  ASSERT_TRUE(open());
  const std::string a = ids.at("detail.jpg"), b = ids.at("p2400.jpg"), c = ids.at("portrait6.jpg"),
                    d = ids.at("photo.heic");
  // Selected in the strip's order b, c (the primary is c): the seed takes the primary, then b.
  topics().selection()->selectOnlyPhoto(b, FilmstripSelectionOrigin::programmatic);
  topics().selection()->togglePhotoSelection(c, FilmstripSelectionOrigin::programmatic);
  build();
  const auto primary = model().selection().selectedPhotoID.value();
  viewer->setViewerMode(ShootingViewerMode::compare);
  settle();
  EXPECT_EQ(viewer->viewerMode(), ShootingViewerMode::compare);
  EXPECT_EQ(viewer->compareState().leftID, primary);
  EXPECT_EQ(viewer->compareState().rightID, primary == c ? std::optional(b) : std::optional(c));
  EXPECT_EQ(viewer->compareState().focus, S::left);
  EXPECT_TRUE(model().blocksFollowLatestNavigation());
  EXPECT_EQ(pipeline().compare().compareRetainPhotoIDs(), (std::set<std::string>{b, c}));
  ASSERT_TRUE(runUntil([&] {
    settle();
    return viewer->comparePanes().image(S::left) && viewer->comparePanes().image(S::right);
  }));
  saveScreenshot(window->grab().toImage(), "viewer-compare.png");

  // The photo of the other pane swaps over; the selection follows the focused pane.
  const auto left = *viewer->compareState().leftID, right = *viewer->compareState().rightID;
  viewer->assignCompareSide(S::left, right);
  settle();
  EXPECT_EQ(viewer->compareState().leftID, right);
  EXPECT_EQ(viewer->compareState().rightID, left);
  EXPECT_EQ(model().selection().selectedPhotoID.value(), right);

  // A drop of "id1,id2" puts the first into the pane; a load for the photo it replaced is stale.
  const std::int64_t before = viewer->comparePanes().right->loadTicket;
  QMimeData mime;
  mime.setText(QString::fromStdString(a + "," + d));
  ShootingComparePane* pane = viewer->comparePane(S::right);
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pane, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pane, &drop);
  settle();
  EXPECT_EQ(viewer->compareState().rightID, a);
  EXPECT_EQ(viewer->compareState().focus, S::right);
  viewer->comparePanes().applyLoadResult(S::right, before, left, viewer->comparePanes().image(S::left),
                                         "stale", ShootingCompareDisplay::Tier::developed);
  EXPECT_EQ(viewer->comparePanes().right->photoID, a);
  EXPECT_NE(viewer->comparePanes().right->editRevision, "stale");

  // The filmstrip's plain click fills the focused pane.
  ASSERT_NE(context.viewer(), nullptr);
  EXPECT_EQ(context.viewer()->compareFocusSide(), 1);

  // Pick and reject in a pane reach the model, through the mark pair in its viewer style.
  ASSERT_NE(pane->markPair(), nullptr);
  EXPECT_EQ(pane->markPair()->style(), ShootingReviewMarkPair::Style::viewerOverlay);
  pane->findChild<QToolButton*>("comparePick")->click();
  settle();
  EXPECT_TRUE(pane->markPair()->isPicked());
  const auto marked = [&](const std::string& id) {
    for (const auto& item : model().selection().filmstripItems.value()) {
      if (item.id == id) return std::pair(item.pick, item.reject);
    }
    return std::pair(false, false);
  };
  EXPECT_EQ(marked(a), std::pair(true, false));
  pane->findChild<QToolButton*>("compareReject")->click();
  settle();
  EXPECT_EQ(marked(a), std::pair(false, true));
  pane->findChild<QToolButton*>("compareReject")->click();
  settle();
  EXPECT_EQ(marked(a), std::pair(false, false));

  // Navigation steps the focused pane; leaving compare mode empties the panes and the retain set.
  const auto visible = model().filters().visibleFilmstripLayout().items;
  std::optional<std::string> after;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    if (visible[i].id == a) after = visible[i + 1 < visible.size() ? i + 1 : i - 1].id;
  }
  ASSERT_TRUE(after);
  // The command the key handler's arrows call.
  ASSERT_NE(context.viewer(), nullptr);
  context.viewer()->navigate(visible.back().id == a ? -1 : 1);
  settle();
  EXPECT_EQ(viewer->compareState().rightID, after);
  viewer->setViewerMode(ShootingViewerMode::single);
  settle();
  EXPECT_EQ(context.viewer()->compareFocusSide(), std::nullopt);
  EXPECT_FALSE(viewer->comparePanes().image(S::left));
  EXPECT_TRUE(pipeline().compare().compareRetainPhotoIDs().empty());
  EXPECT_FALSE(model().blocksFollowLatestNavigation());
  EXPECT_EQ(viewer->compareState().rightID, after);  // the assignments outlive compare mode
}

// A shooting under review browses by group: the chips above the viewer give way to the pair the viewer
// makes for the workspace's workflow row, which must switch both ways, or compare entered from the
// filmstrip's menu could never be left again.
TEST_F(ShootingViewerAreaTest, TheModeChipsSwitchBothWaysAndLeavingCompareEmptiesThePanes) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(model().liveGroupBrowseEnabled.value());
  topics().selection()->selectOnlyPhoto(ids.at("detail.jpg"), FilmstripSelectionOrigin::programmatic);
  topics().selection()->togglePhotoSelection(ids.at("p2400.jpg"), FilmstripSelectionOrigin::programmatic);
  build();
  auto* above = viewer->findChild<QToolButton*>("viewerModeSingle");
  ASSERT_NE(above, nullptr);
  EXPECT_FALSE(above->isVisible()) << "no switcher above the viewer while a group is browsed";
  QWidget* row = viewer->makeModeChips(window.get());
  ASSERT_NE(row, nullptr);
  row->show();
  auto* single = row->findChild<QToolButton*>("viewerModeSingle");
  auto* compare = row->findChild<QToolButton*>("viewerModeCompare");
  ASSERT_TRUE(single && compare);
  EXPECT_TRUE(single->isVisible() && compare->isVisible());
  EXPECT_TRUE(single->isChecked());
  EXPECT_FALSE(compare->isChecked());

  compare->click();
  settle();
  EXPECT_EQ(viewer->viewerMode(), ShootingViewerMode::compare);
  EXPECT_TRUE(compare->isChecked());
  EXPECT_FALSE(single->isChecked());
  ASSERT_TRUE(runUntil([&] {
    settle();
    return viewer->comparePanes().image(S::left) && viewer->comparePanes().image(S::right);
  }));
  saveScreenshot(window->grab().toImage(), "viewer-compare-chips.png");
  // The active chip again: no re-entry, the panes keep their photos.
  const auto leftTicket = viewer->comparePanes().left->loadTicket;
  compare->click();
  settle();
  EXPECT_TRUE(compare->isChecked());
  EXPECT_EQ(viewer->comparePanes().left->loadTicket, leftTicket);
  EXPECT_TRUE(viewer->comparePanes().image(S::left));

  single->click();
  settle();
  EXPECT_EQ(viewer->viewerMode(), ShootingViewerMode::single);
  EXPECT_TRUE(single->isChecked());
  EXPECT_FALSE(compare->isChecked());
  EXPECT_FALSE(viewer->comparePanes().image(S::left));
  EXPECT_FALSE(viewer->comparePanes().image(S::right));
  EXPECT_TRUE(pipeline().compare().compareRetainPhotoIDs().empty());
  EXPECT_FALSE(model().blocksFollowLatestNavigation());
}

// Space after a zoom step shows the file's pixels; only 100 % goes back to fit.
TEST_F(ShootingViewerAreaTest, SpaceFromAZoomStepGoesToHundredPercent) {
  ASSERT_TRUE(open());
  topics().selection()->selectOnlyPhoto(ids.at("detail.jpg"), FilmstripSelectionOrigin::programmatic);
  build();
  ASSERT_TRUE(runUntil([&] { return previewShown(ids.at("detail.jpg")) && canvas().layerBitmap(); }));
  viewer->zoomBy(1.5);
  settle();
  ASSERT_EQ(viewer->zoom().kind.kind, ShootingZoomKind::Case::scale);
  context.viewer()->toggleZoom();
  settle();
  EXPECT_EQ(viewer->zoom().kind.kind, ShootingZoomKind::Case::hundred);
  EXPECT_NEAR(scroll().magnification(), 1 / scroll().backingScale(), 1e-9);
  context.viewer()->toggleZoom();
  settle();
  EXPECT_EQ(viewer->zoom().kind.kind, ShootingZoomKind::Case::fit);
}

// The zoom buttons show how the photo on screen is zoomed, and Space toggles from there. Another photo
// is shown fitted: a 100 % left from the JPEG before (through a video) must not stay checked on the DNG
// shown at fit, nor turn the next Space into a fit.
TEST_F(ShootingViewerAreaTest, TheZoomButtonsFollowThePhotoShownAndSpaceTogglesFromIt) {
  testing::ImageFixtures files;
  const std::string clip = ShootingWorkspaceFixture::commit("clip", "clip.mp4", files.video("clip.mp4", 0),
                                                            {.type = ShootingMediaType::video});
  const auto chart = files.path("IMG_0006.dng");
  ASSERT_TRUE(testing::writeRawChart(chart, {}));
  const std::string raw = ShootingWorkspaceFixture::commit("raw", "IMG_0006.dng", chart);
  ASSERT_TRUE(open());
  build();
  auto* fit = viewer->findChild<QAbstractButton*>("viewerFit");
  auto* hundred = viewer->findChild<QAbstractButton*>("viewerHundred");
  ASSERT_TRUE(fit && hundred);
  const auto checked = [&] { return std::pair{fit->isChecked(), hundred->isChecked()}; };
  select("detail.jpg");
  ASSERT_TRUE(runUntil([&] { return previewShown(ids.at("detail.jpg")) && canvas().layerBitmap(); }));
  EXPECT_EQ(checked(), std::pair(true, false));
  context.viewer()->toggleZoom();
  settle();
  ASSERT_EQ(scroll().zoomMode, ShootingZoomScrollView::ZoomMode::manual);
  EXPECT_EQ(checked(), std::pair(false, true));

  topics().selection()->selectOnlyPhoto(clip, FilmstripSelectionOrigin::programmatic);
  settle();
  topics().selection()->selectOnlyPhoto(raw, FilmstripSelectionOrigin::programmatic);
  ASSERT_TRUE(runUntil([&] {  // its develop, not the filmstrip's smaller thumbnail before it
    settle();
    return pipeline().largePreviewToken() == raw && canvas().layerBitmap() &&
           canvas().layerBitmap()->width() == 600;
  }));
  EXPECT_EQ(scroll().zoomMode, ShootingZoomScrollView::ZoomMode::fit);
  EXPECT_EQ(checked(), std::pair(true, false)) << "the DNG is shown fitted";
  saveScreenshot(window->grab().toImage(), "viewer-dng-fit-after-100.png");

  context.viewer()->toggleZoom();
  settle();
  EXPECT_EQ(scroll().zoomMode, ShootingZoomScrollView::ZoomMode::manual) << "Space goes to 100 %";
  EXPECT_NEAR(scroll().magnification(), 1 / scroll().backingScale(), 1e-9);
  EXPECT_EQ(checked(), std::pair(false, true));

  // A free zoom (a step here) is neither fit nor 100 %; Space from it shows the file's pixels.
  viewer->zoomBy(1.25);
  settle();
  EXPECT_EQ(checked(), std::pair(false, false));
  context.viewer()->toggleZoom();
  settle();
  EXPECT_EQ(checked(), std::pair(false, true));
}

TEST(ShootingZoomCommandTest, TheSpaceCommandLeavesOnlyHundredPercentForFit) {
  using K = ShootingZoomKind::Case;
  const struct {
    ShootingZoomKind from;
    K to;
  } cases[] = {{ShootingZoomCommand::fit(), K::hundred},
               {ShootingZoomCommand::none(), K::hundred},
               {ShootingZoomCommand::scale(1.5), K::hundred},
               {ShootingZoomCommand::scale(0.8), K::hundred},
               {ShootingZoomCommand::hundred(), K::fit}};
  for (const auto& c : cases) {
    const ShootingZoomCommand from{7, c.from};
    const ShootingZoomCommand to = from.toggled();
    EXPECT_EQ(to.kind.kind, c.to) << static_cast<int>(c.from.kind) << " x" << c.from.scale;
    EXPECT_EQ(to.token, 8);
  }
}

// The position counts the photos the filmstrip shows: a filter coming or going changes that count
// without any change of the items.
TEST_F(ShootingViewerAreaTest, ThePositionFollowsTheReviewFilterBothWays) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("p2400.jpg");
  model().setAdvanceAfterRating(false);
  topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  topics().marks()->applyPick({id});
  build();
  const auto position = [&] { return label("viewerPosition")->text().toStdString(); };
  const auto expected = [&] {
    const auto visible = model().filters().visibleFilmstripLayout().items;
    std::size_t index = 0;
    for (std::size_t i = 0; i < visible.size(); ++i) {
      if (visible[i].id == id) index = i + 1;
    }
    return std::to_string(index) + " / " + std::to_string(visible.size());
  };
  EXPECT_EQ(position(), expected());
  topics().filters()->updateReviewFilter(ShootingReviewFilter::picks);
  settle();
  EXPECT_EQ(position(), "1 / 1");
  topics().filters()->updateReviewFilter(ShootingReviewFilter::all);
  settle();
  EXPECT_EQ(position(), expected());
  EXPECT_NE(position(), "1 / 1");
}

// The crop frame comes as the crop edit opens and goes as it closes, on the crop session's announcement
// alone: nothing else runs in between.
TEST_F(ShootingViewerAreaTest, TheCropFrameFollowsTheCropEditAsItIsAnnounced) {
  test::StandInLiveViewParts parts;
  context.shownParts = &parts;
  int canvases = 0;
  parts.makeCropCanvas = [&](ShootingLiveViewContext&, QWidget* parent) -> QWidget* {
    ++canvases;
    auto* canvas = new QWidget(parent);
    canvas->setObjectName("standInCropCanvas");
    return canvas;
  };
  bool editing = false;
  context.cropEditing = [&] { return editing; };
  ASSERT_TRUE(open());
  topics().selection()->selectOnlyPhoto(ids.at("photo.heic"), FilmstripSelectionOrigin::programmatic);
  build();
  // Any bitmap on screen will do: the frame is drawn over the shown image.
  ASSERT_TRUE(runUntil([&] { return pipeline().largePreview.value().has_value(); }));
  settle();
  EXPECT_EQ(canvases, 0);

  editing = true;
  context.cropSessionLink().notify();
  EXPECT_EQ(canvases, 1);
  auto* canvas = viewer->findChild<QWidget*>("standInCropCanvas");
  ASSERT_NE(canvas, nullptr);
  EXPECT_FALSE(canvas->isHidden());
  editing = false;
  context.cropSessionLink().notify();
  EXPECT_TRUE(canvas->isHidden());
  EXPECT_EQ(canvases, 1);
}

// Depth rendering has no data for these photos: the pill stays hidden and clicks set no focus. What the
// workspace holds still shows: a status at the top-trailing corner, a focus point as its ring.
TEST_F(ShootingViewerAreaTest, TheDepthPillAndFocusRingShowWhatTheWorkspaceHolds) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("detail.jpg");
  topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  build();
  ASSERT_TRUE(runUntil([&] { return previewShown(id) && canvas().layerBitmap(); }));
  settle();
  ShootingWorkspaceEdits& edits = *assembly->edits();
  // JPEGs are read for depth too, on the depth queue: wait for the read to answer.
  ASSERT_TRUE(runUntil([&] { return edits.depthAvailability.value() != KelmoraDepthAvailability::loading; }));
  EXPECT_EQ(edits.depthAvailability.value(), KelmoraDepthAvailability::noDepth);
  ShootingDepthStatusPill* pill = viewer->depthStatusPill();
  ASSERT_NE(pill, nullptr);
  EXPECT_TRUE(pill->isHidden());
  EXPECT_FALSE(canvas().acceptsDepthFocus);
  EXPECT_FALSE(canvas().focusRingCentre());

  KelmoraDepthInteractionStatus status;
  status.phase = KelmoraDepthStatusPhase::processing;
  status.slow = true;
  edits.depthInteractionStatus = status;
  settle();
  EXPECT_FALSE(pill->isHidden());
  EXPECT_TRUE(pill->text().contains(QString::fromStdString(L::text("shooting.depth.status.slow"))));
  pill->fade()->setCurrentTime(pill->fade()->duration());  // shown at full strength in the screenshot
  const QWidget* over = pill->parentWidget();
  EXPECT_EQ(pill->geometry().top(), 12);
  EXPECT_EQ(over->width() - pill->geometry().right() - 1, 12);

  KelmoraDepthEdit edit;
  edit.focusPointNormalized = {0.25, 0.5};
  edits.depthEdit = edit;
  settle();
  const auto centre = canvas().focusRingCentre();
  ASSERT_TRUE(centre);
  // A quarter of the fitted picture across, half way down; 1.8 % of 4000 document points, magnified.
  const double m = scroll().magnification();
  const auto origin = scroll().clipOrigin();
  EXPECT_NEAR(centre->x(), (1500 - origin.x) * m, 1.0);
  EXPECT_NEAR(centre->y(), (2000 - origin.y) * m, 1.0);
  EXPECT_NEAR(canvas().focusRingRadius(), 72 * m, 1e-6);
  saveScreenshot(window->grab().toImage(), "viewer-depth-status-focus.png");
  edits.depthEdit = std::nullopt;
  edits.depthInteractionStatus = KelmoraDepthInteractionStatus{};
  settle();
  EXPECT_FALSE(canvas().focusRingCentre());
  pill->fade()->setCurrentTime(pill->fade()->duration());  // the fade-out, ended
  EXPECT_TRUE(pill->isHidden());
}

TEST(ShootingComparePaneTest, DroppedTextNamesThePhoto) {
  EXPECT_EQ(ShootingComparePane::droppedPhotoID("a,b"), "a");
  EXPECT_EQ(ShootingComparePane::droppedPhotoID("a\nb"), "a");
  EXPECT_EQ(ShootingComparePane::droppedPhotoID(",\na"), "a");
  EXPECT_EQ(ShootingComparePane::droppedPhotoID(",\n,"), ",\n,");
  EXPECT_EQ(ShootingComparePane::droppedPhotoID(""), std::nullopt);
}

}  // namespace
}  // namespace kelmora
