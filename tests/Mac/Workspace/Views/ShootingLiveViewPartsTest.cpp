// Guards against a workspace view that ignores the parts it is given, builds them before its own
// commands are in the context, never hands the player the shown video, keeps the key monitor after
// leaving the window, or does not ask the session menu and review controls where they belong.
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHeader.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewParts.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"
#include "tests/Support/Views/ShootingInterimInspector.hpp"
#include "tests/Support/Views/ShootingInterimViewer.hpp"

namespace kelmora {
namespace {

struct Record {
  // Starts true and is only ever cleared, so a single part built too early fails the check even
  // when later ones are built in time.
  bool commandsBeforeParts = true;
  std::vector<std::string> strips;       // "leading 260"
  std::vector<std::string> playerShows;  // photo IDs, "" for none
  int playbackToggles = 0;
  // Monitors alive now, not monitors ever made: the constructor adds one and the destructor takes
  // it away, so 1 and then 0 proves both creation and release.
  int monitors = 0;
  int sessionMenus = 0;
};

class StandInStrip : public ShootingFilmstripPart {
 public:
  StandInStrip(Record& record, QWidget* parent) : ShootingFilmstripPart(parent), record_(record) {}
  void setStrip(FilmstripPlacement placement, double extent, int, bool live) override {
    // Live sizes, as sent during a drag, are left out. The extent is cut to a whole number, so
    // 260.0 is noted as "leading 260".
    if (!live) record_.strips.push_back(std::string(rawValue(placement)) + " " + std::to_string(int(extent)));
  }
  int effectiveColumns() const override { return 1; }
  std::optional<int> rowDelta(int) const override { return std::nullopt; }
  void revealSelection() override {}

 private:
  Record& record_;
};

class StandInPlayer : public ShootingPlayerPart {
 public:
  StandInPlayer(Record& record, QWidget* parent) : ShootingPlayerPart(parent), record_(record) {}
  void show(const ShootingFilmstripItem* item) override {
    // A null item asks the player to show nothing. It is noted as "", which keeps a cleared player
    // apart from one that was never called.
    record_.playerShows.push_back(item ? item->id : "");
  }
  bool togglePlayback() override {
    ++record_.playbackToggles;
    return true;
  }

 private:
  Record& record_;
};

struct Monitor : QObject {
  explicit Monitor(Record& record) : record_(record) { ++record_.monitors; }
  ~Monitor() override { --record_.monitors; }
  Record& record_;
};

TEST(ShootingLiveViewParts, TheViewBuildsTheGivenPartsAndHandsThemWhatTheyShow) {
  test::WorkspaceShootingFixture f;
  Record record;
  // The callbacks set below capture locals by reference, so they may run only while this test body
  // does.
  auto parts = std::make_shared<test::StandInLiveViewParts>();
  auto commandsSet = [&](ShootingLiveViewContext& context) {
    if (!context.commands()) record.commandsBeforeParts = false;
  };
  parts->makeFilmstrip = [&](ShootingLiveViewContext& context, QWidget* parent) -> ShootingFilmstripPart* {
    commandsSet(context);
    return new StandInStrip(record, parent);
  };
  parts->makePlayer = [&](ShootingLiveViewContext& context, QWidget* parent) -> ShootingPlayerPart* {
    commandsSet(context);
    return new StandInPlayer(record, parent);
  };
  parts->makeKeyMonitor = [&](ShootingLiveViewContext&, QWidget*) -> std::unique_ptr<QObject> {
    return std::make_unique<Monitor>(record);
  };
  parts->sessionMenu = [&](QMenu* menu, ShootingLiveViewContext&) {
    ++record.sessionMenus;
    menu->addAction("Rename…");
  };
  parts->makeReviewControls = [](ShootingLiveViewContext&, QWidget* parent) -> QWidget* {
    // The parent deletes the label, and the object name is how the test finds it again inside the
    // inspector.
    auto* label = new QLabel("marks", parent);
    label->setObjectName("standInReviewControls");
    return label;
  };

  ASSERT_TRUE(f.open());
  ShootingWorkspaceHost::Sources sources{
      f.adapter->workspaceAssembly(), &f.adapter->service(), &f.adapter->live(), nullptr, {}};
  auto host = std::make_unique<ShootingWorkspaceHost>(ShootingWorkspaceHost::makeInputs(sources), f.defaults,
                                                      nullptr, parts);
  ShootingLiveView& view = *host->view();
  EXPECT_TRUE(record.commandsBeforeParts);
  EXPECT_EQ(record.monitors, 0) << "no key monitor before the view is in a window";
  host->resize(1000, 640);
  host->show();
  EXPECT_EQ(record.monitors, 1);
  ASSERT_FALSE(record.strips.empty());
  EXPECT_EQ(record.strips.back(), "leading 260");
  // The parts set no inspector and no viewer, so the view has to fall back to its own; the review
  // controls must still end up inside that inspector.
  auto* inspector = dynamic_cast<ShootingInterimInspector*>(view.inspector());
  ASSERT_NE(inspector, nullptr) << "no inspector built: the view's own";
  auto* viewer = dynamic_cast<ShootingInterimViewer*>(view.viewer());
  ASSERT_NE(viewer, nullptr) << "no viewer built: the view's own";
  EXPECT_NE(inspector->findChild<QLabel*>("standInReviewControls"), nullptr);

  // A video goes to the player; a still afterwards clears it.
  f.adapter->workspaceAssembly()->topics().selection()->selectOnlyPhoto(
      f.photoIDs[2], FilmstripSelectionOrigin::thumbnailClick);
  ASSERT_FALSE(record.playerShows.empty());
  EXPECT_EQ(record.playerShows.back(), f.photoIDs[2]);
  EXPECT_TRUE(view.context().viewer()->togglePlayback());
  EXPECT_EQ(record.playbackToggles, 1);
  // Read before the toggle, because the last check needs two steps: with 5 here, the toggle to
  // hundred percent takes one and the reset to fit another, so at least 7 is needed and 6 fails.
  const int zoomToken = viewer->zoom().token;
  view.context().viewer()->toggleZoom();
  EXPECT_EQ(viewer->zoom().kind.kind, ShootingZoomKind::Case::hundred);
  f.adapter->workspaceAssembly()->topics().selection()->selectOnlyPhoto(
      f.photoIDs[0], FilmstripSelectionOrigin::thumbnailClick);
  EXPECT_EQ(record.playerShows.back(), "");
  EXPECT_EQ(viewer->zoom().kind.kind, ShootingZoomKind::Case::fit) << "a new photo opens fitted";
  EXPECT_GT(viewer->zoom().token, zoomToken + 1);

  // The header's session menu asks the given parts' one each time it opens.
  QMenu* menu = view.header()->sessionMenuButton()->menu();
  ASSERT_NE(menu, nullptr);
  // Emitted by hand, so the menu fills itself as it would on opening without a popup on the
  // screen.
  Q_EMIT menu->aboutToShow();
  EXPECT_EQ(record.sessionMenus, 1);
  // One entry means the given part alone fills the menu and the header adds none of its own.
  EXPECT_EQ(menu->actions().size(), 1);

  // Hidden before it is destroyed: otherwise the monitor could go with the view and the check
  // would say nothing about leaving the window.
  host->hide();
  EXPECT_EQ(record.monitors, 0) << "the key monitor goes with the window";
  host.reset();
}

}  // namespace
}  // namespace kelmora
