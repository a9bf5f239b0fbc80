// Guards the white-balance field and its progress strip against summaries rounded the wrong way or with
// the wrong texts, a preview that outlives its closed window or is stored before "apply to all", a held
// slider re-rendering at every step, an apply that asks when nothing would be overwritten (or overwrites
// a photo's own balance without asking), and a progress strip shown without a count.
#include "Mac/LivePanel/Views/ShootingWhiteBalanceMenu.hpp"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "Mac/Develop/Views/ShootingWhiteBalanceSection.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/LivePanel/Views/ShootingWhiteBalanceProgressBar.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Develop/ShootingWhiteBalanceInspectorSummary.hpp"
#include "tests/Mac/Workspace/EditsHostDefaults.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"

namespace kelmora {
namespace {

using WB = ShootingWhiteBalance;

TEST(ShootingWhiteBalanceMenu, Summaries) {
  const struct Case {
    WB balance;
    bool field;
    std::string expected;
  } cases[] = {
      {{WB::Mode::manual, 5500.5, 0.0},
       true,
       L::format("shooting.wb.field.manual", {std::int64_t{5501}, "+0"})},
      {{WB::Mode::manual, 5499.4, -3.6},
       true,
       L::format("shooting.wb.field.manual", {std::int64_t{5499}, "-4"})},
      // Halves away from zero, as the inspector's summary rounds (not printf's halves to even).
      {{WB::Mode::manual, 6000.0, 2.5},
       false,
       L::format("shooting.wb.header.manual", {std::int64_t{6000}, "+3"})},
      {{WB::Mode::manual, 6000.0, -0.4},
       true,
       L::format("shooting.wb.field.manual", {std::int64_t{6000}, "+0"})},
      {{WB::Mode::manual, 6000.0, std::nullopt}, true, L::text("shooting.wb.asShot")},
      {WB::asShot(), true, L::text("shooting.wb.asShot")},
      {WB::asShot(), false, L::text("shooting.wb.header.asShot")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shootingWhiteBalanceSummary(c.balance, c.field), c.expected);
  }
  EXPECT_NE(L::text("shooting.wb.header.asShot"), L::text("shooting.wb.asShot"));
}

// One stored tint read in the header's menu and in the inspector's summary line: the two used to
// round an exact half differently ("+2" against "+3").
TEST(ShootingWhiteBalanceMenu, HeaderAndInspectorReadOneTintAlike) {
  for (const double tint : {2.5, -2.5, 3.5, -0.4, 0.5, 149.5}) {
    const WB balance{WB::Mode::manual, 5000.0, tint};
    const auto summary = ShootingWhiteBalanceInspectorSummary::raw(false, balance);
    EXPECT_EQ(
        shootingWhiteBalanceSummary(balance, false),
        L::format("shooting.wb.header.manual", {std::int64_t{5000}, fmt::format("{:+d}", summary.tint)}))
        << tint;
  }
}

TEST(ShootingWhiteBalanceProgressBar, ShowsTheCountWhileARunIsShownElseTheNotice) {
  auto edits = test::makeEdits(std::make_shared<test::EditsHostDefaults>());
  QWidget host;
  auto* bar = new ShootingWhiteBalanceProgressBar(edits, &host);
  host.show();
  const struct Case {
    const char* name;
    bool shown;
    std::optional<ShootingWhiteBalanceProgress> progress;
    std::optional<std::string> notice;
    bool showsProgress;
    bool showsNotice;
  } cases[] = {
      {"nothing", false, std::nullopt, std::nullopt, false, false},
      {"shown without a run", true, std::nullopt, std::nullopt, false, false},
      {"a run of no photos", true, ShootingWhiteBalanceProgress{1, 0, 0, 0, 0}, "Skipped", false, true},
      {"a run not shown", false, ShootingWhiteBalanceProgress{1, 3, 12, 0, 0}, "Skipped", false, true},
      {"a run", true, ShootingWhiteBalanceProgress{1, 3, 12, 0, 0}, "Skipped", true, false},
  };
  for (const Case& c : cases) {
    edits->whiteBalanceProgressShown = c.shown;
    edits->whiteBalanceProgress = c.progress;
    edits->whiteBalanceProgressNotice = c.notice;
    EXPECT_EQ(bar->indicator()->isVisible(), c.showsProgress) << c.name;
    EXPECT_EQ(bar->noticeLabel()->isVisible(), c.showsNotice) << c.name;
    EXPECT_EQ(bar->isVisible(), c.showsProgress || c.showsNotice) << c.name;
    if (c.showsNotice) {
      EXPECT_EQ(bar->noticeLabel()->text().toStdString(), "Skipped") << c.name;
    }
  }
  EXPECT_EQ(bar->indicator()->value(), bar->indicator()->maximum() / 4);
  EXPECT_EQ(bar->countLabel()->text().toStdString(),
            L::format("shooting.wb.progress.count", {std::int64_t{3}, std::int64_t{12}}));
}

// The menu over the real workspace model and store, with a shooting under review.
struct MenuFixture {
  test::XdgSandbox sandbox;
  std::unique_ptr<MacReceiverShellAdapter> adapter;
  UUID shootingID;
  std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
  ShootingWhiteBalanceMenu* menu = nullptr;

  MenuFixture() {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options));
    MainQueue::runUntilIdle();
    shootingID = adapter->live().coordinator().createDormantSession("Wedding", Date::now())->sessionID;
    EXPECT_TRUE(adapter->openLiveShootingHistory(shootingID));
    MainQueue::runUntilIdle();
    auto* workspace = adapter->workspaceAssembly();
    menu = new ShootingWhiteBalanceMenu(workspace->model(), workspace->edits(), true, host.get());
    host->show();
  }
  ~MenuFixture() {
    host.reset();
    adapter.reset();
    MainQueue::runUntilIdle();
  }
  ShootingWorkspaceEdits& edits() { return *adapter->workspaceAssembly()->edits(); }
  std::optional<WB> stored() { return adapter->live().store().session(shootingID)->whiteBalance; }
};

TEST(ShootingWhiteBalanceMenu, APreviewLivesInTheOpenWindowAndIsStoredOnlyByApplyToAll) {
  MenuFixture f;
  ShootingWhiteBalanceMenu& menu = *f.menu;
  EXPECT_EQ(menu.summary(), L::text("shooting.wb.asShot"));
  QTest::mouseClick(menu.label(), Qt::LeftButton);
  ASSERT_TRUE(menu.isOpen());
  ShootingWhiteBalanceSection& section = *menu.section();
  EXPECT_TRUE(section.settings().rawNote);
  EXPECT_TRUE(section.settings().showsReset);
  EXPECT_FALSE(section.settings().detail) << "no manual balance used yet";

  // Switching to manual previews the seed at once.
  section.secondChoice()->click();
  EXPECT_TRUE(*f.edits().shootingPreviewActive);
  ASSERT_TRUE(f.edits().shootingPreviewBalance->has_value());
  EXPECT_TRUE((*f.edits().shootingPreviewBalance)->isManual());
  EXPECT_TRUE(*f.edits().shootingPreviewCommitShowsBusy);

  // A held slider previews drafts; letting it go commits the value it stopped at.
  f.edits().shootingPreviewCommitShowsBusy = false;
  QSlider& temperature = *section.temperatureSlider();
  temperature.setSliderDown(true);
  temperature.setSliderPosition(6000 / 50);  // positions count 50 K steps
  EXPECT_EQ((*f.edits().shootingPreviewBalance)->temperatureKelvin, 6000.0);
  EXPECT_FALSE(*f.edits().shootingPreviewCommitShowsBusy) << "a draft is not a committed preview";
  EXPECT_EQ(section.settings().balance.temperatureKelvin, 6000.0) << "the section shows the preview";
  temperature.setSliderDown(false);
  EXPECT_TRUE(*f.edits().shootingPreviewCommitShowsBusy);
  EXPECT_EQ(menu.summary(), L::text("shooting.wb.asShot")) << "the label tells the stored balance";
  EXPECT_FALSE(f.stored()) << "a preview is not stored";

  // Reset previews as shot and clears nothing stored.
  section.resetButton()->click();
  EXPECT_TRUE(*f.edits().shootingPreviewActive);
  EXPECT_FALSE(f.edits().shootingPreviewBalance->has_value());
  EXPECT_FALSE(section.settings().balance.isManual());

  // Closing the window throws the preview away.
  menu.setOpen(false);
  EXPECT_FALSE(*f.edits().shootingPreviewActive);
  EXPECT_FALSE(f.stored());

  // Apply to all without photo overrides stores it at once, without asking.
  menu.setOpen(true);
  section.secondChoice()->click();
  temperature.setValue(4800 / 50);
  menu.applyAllButton()->click();
  EXPECT_EQ(menu.confirmation(), nullptr);
  ASSERT_TRUE(test::settle([&] { return f.stored().has_value(); }));
  EXPECT_EQ(f.stored()->temperatureKelvin, 4800.0);
  EXPECT_FALSE(*f.edits().shootingPreviewActive);
  EXPECT_EQ(menu.summary(), L::format("shooting.wb.field.manual", {std::int64_t{4800}, "+0"}));
  EXPECT_TRUE(menu.isOpen()) << "the window stays open after applying";
  EXPECT_EQ(section.settings().balance.temperatureKelvin, 4800.0) << "the stored balance, preview ended";
  test::saveScreenshot(*menu.section()->window(), "white-balance-menu-open");
}

void clickButton(QMessageBox& box, std::string_view key) {
  for (QAbstractButton* button : box.buttons()) {
    if (button->text().toStdString() == L::text(key)) return button->click();
  }
  ADD_FAILURE() << "no button " << key;
}

// With a photo's own balance the apply asks first, and a cancel keeps the preview while the window is
// open, or throws it away when the window closed first.
TEST(ShootingWhiteBalanceMenu, ApplyOverAPhotosOwnBalanceAsksAndACancelKeepsOrDropsThePreview) {
  MenuFixture f;
  ShootingWhiteBalanceMenu& menu = *f.menu;
  ASSERT_TRUE(f.adapter->live().store().edits().setPhotoWhiteBalance(f.shootingID, "photo-1",
                                                                     WB{WB::Mode::manual, 3200.0, 7.0}));
  for (const bool closeFirst : {false, true}) {
    menu.setOpen(true);
    EXPECT_EQ(menu.section()->settings().detail,
              L::format("shooting.wb.lastManual", {std::int64_t{3200}, "+7"}));
    menu.section()->secondChoice()->click();
    ASSERT_TRUE(*f.edits().shootingPreviewActive);
    menu.applyAllButton()->click();
    ASSERT_NE(menu.confirmation(), nullptr) << closeFirst;
    EXPECT_TRUE(menu.isOpen()) << "the question is asked over the open window";
    if (closeFirst) {
      menu.setOpen(false);
      EXPECT_TRUE(*f.edits().shootingPreviewActive) << "closing under the question keeps it";
    }
    clickButton(*menu.confirmation(), "common.cancel");
    EXPECT_EQ(menu.confirmation(), nullptr);
    EXPECT_EQ(*f.edits().shootingPreviewActive, !closeFirst) << closeFirst;
    EXPECT_FALSE(f.stored()) << closeFirst;
    menu.setOpen(false);
  }
  // Confirmed, the shooting's balance is stored.
  menu.setOpen(true);
  menu.section()->secondChoice()->click();
  menu.applyAllButton()->click();
  ASSERT_NE(menu.confirmation(), nullptr);
  clickButton(*menu.confirmation(), "shooting.wb.applyAll.confirm");
  ASSERT_TRUE(test::settle([&] { return f.stored().has_value(); }));
  EXPECT_TRUE(f.stored()->isManual());
}

}  // namespace
}  // namespace kelmora
