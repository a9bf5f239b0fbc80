// Guards the road a new user takes through the assembled window, with the real receiver on loopback and
// a scripted phone: pairing, a photo received into the folder, a shooting made live that the phone
// feeds, reviewing and comparing its photos, the conversion section and the settings window. Each
// screen is photographed; a step that no longer reaches its screen fails here first.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "Mac/Foundation/Views/ShootingSelectionSwitch.hpp"
#include "Mac/LivePanel/Views/LiveShootingMacPanel.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Settings/Views/MacSettingsWindow.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "Platform/Updater/Updater.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"

namespace kelmora::new_user_road {
namespace {

using namespace std::chrono_literals;

// The application's pieces as it assembles them: the receiver adapter listening on loopback, the main
// window over it, and the settings window its Settings… command opens. The user allows every pairing.
struct Road {
  test::XdgSandbox sandbox;
  kelmora::testing::ImageFixtures fixtures;
  std::unique_ptr<MacReceiverShellAdapter> adapter;
  std::unique_ptr<test::AllowEveryPairing> allowance;
  std::shared_ptr<Defaults> defaults;
  std::shared_ptr<Updater> updater;
  std::unique_ptr<MacSettingsWindow> settings;
  std::unique_ptr<MacMainWindow> window;

  Road() {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options));
    allowance = std::make_unique<test::AllowEveryPairing>(adapter->service());
    adapter->start();
    EXPECT_TRUE(MainQueue::runUntil([&] { return adapter->isListening(); }, 10s));
    defaults = std::make_shared<Defaults>("app.kelmora", sandbox.configHome() / "road.json",
                                          Defaults::Options{.autoFlushDelay = std::nullopt});
    defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
    updater = Updater::make(defaults, "1.0.0",
                            [](const std::string&, std::size_t) -> std::expected<std::string, std::string> {
                              return std::unexpected("offline");
                            });
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    environment.reveal = [] {};
    environment.openSettings = [this] {
      if (!settings) settings = std::make_unique<MacSettingsWindow>(adapter->service(), updater, defaults);
      settings->show();
    };
    window = std::make_unique<MacMainWindow>(
        *adapter, std::make_shared<PlaceholderIPhoneDiscovery>(), std::make_shared<PlaceholderIPhoneSend>(),
        std::move(environment), nullptr, std::make_shared<ShootingLiveViewPanes>());
    window->resize(1180, 760);
    window->show();
    QApplication::setActiveWindow(window.get());
  }
  ~Road() {
    settings.reset();
    window.reset();
    allowance.reset();
    adapter.reset();
    MainQueue::runUntilIdle();
  }

  std::uint16_t port() { return adapter->service().advertisedServicePort().value_or(0); }
  ImageCaptureBackgroundShootingService& workspace() { return *adapter->workspaceModel(); }
  const ShootingWorkspaceTopics& topics() { return adapter->workspaceAssembly()->topics(); }
  QAction* menuAction(const QKeySequence& keys) {
    for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
      if (action->shortcut() == keys) return action;
    }
    return nullptr;
  }
  template <class P>
  bool until(P done) {
    return test::settle([&] {
      window->refreshNow();
      return done();
    });
  }
  // The viewer of the open workspace (its classes have no meta-object, so findChild<> cannot find it).
  ShootingViewerArea* viewer() {
    ShootingWorkspaceHost* host = window->workspaceHost();
    if (host == nullptr) return nullptr;
    for (QWidget* widget : host->findChildren<QWidget*>()) {
      if (auto* area = dynamic_cast<ShootingViewerArea*>(widget)) return area;
    }
    return nullptr;
  }
};

// A widget added to a shown parent is shown a turn later: let those turns pass before the photograph.
void shot(QWidget& widget, const std::string& name) {
  for (int turn = 0; turn < 3; ++turn) {
    MainQueue::runUntilIdle();
    QApplication::processEvents();
  }
  test::saveScreenshot(widget, name);
}

TEST(NewUserRoad, PairReceiveShootReviewCompareConvertAndSettings) {
  Road road;
  ASSERT_GT(road.port(), 0);
  road.window->model().showMainSection(MacMainMode::receive);
  ASSERT_TRUE(road.until([] { return true; }));
  shot(*road.window, "road-1-receive-first-start");

  // Pairing, then a photo received into the receive folder: the history counts it.
  auto phone = test::connectPairedPhone(road.port(), test::mainQueuePhoneOptions("PHONE-ROAD"));
  ASSERT_TRUE(phone);
  ASSERT_TRUE(phone->sendFile(road.fixtures.twoTone("IMG_0001.jpg"), MediaKind::photo));
  ASSERT_TRUE(road.until([&] {
    const auto& history = road.adapter->service().transferHistoryByDevice.value();
    const auto it = history.find("PHONE-ROAD");
    return it != history.end() && !it->second.empty() && !it->second.front().finalPath.empty();
  }));
  const auto received = road.adapter->service().transferHistoryByDevice.value().at("PHONE-ROAD").front();
  EXPECT_TRUE(std::filesystem::exists(received.finalPath)) << received.finalPath;
  ASSERT_TRUE(
      road.until([&] { return road.window->findChild<QWidget*>("globalReceivedHistory") != nullptr; }));
  shot(*road.window, "road-2-received-into-folder");

  // A shooting, opened and made live from its panel; the phone joins and sends two photos into it.
  auto shooting = road.adapter->live().coordinator().createDormantSession("Wedding", Date::now());
  ASSERT_TRUE(shooting);
  const UUID id = shooting->sessionID;
  ASSERT_TRUE(road.adapter->openLiveShootingHistory(id));
  road.window->model().showMainSection(MacMainMode::shooting);
  LiveShootingMacPanel* panel = nullptr;
  ASSERT_TRUE(road.until([&] {
    panel = road.window->workspaceLayer()->findChild<LiveShootingMacPanel*>("liveShootingPanel");
    return panel != nullptr && panel->content()->isVisible();
  }));
  panel->liveActionButton()->click();
  ASSERT_TRUE(road.until([&] { return panel->isActive(); }));
  ASSERT_TRUE(phone->join(id));
  for (const char* name : {"IMG_0002.JPG", "IMG_0003.JPG"}) {
    const auto bytes = test::fileBytes(road.fixtures.quadrants(std::string("q-") + name + ".jpg"));
    auto result = phone->commitLivePhoto(phone->makeLiveHeader(id, name, bytes.size()), bytes);
    ASSERT_TRUE(result && result->result == LiveShootingPhotoAck::received) << name;
  }
  ASSERT_TRUE(road.until([&] { return road.workspace().filters().visiblePhotoIDs().size() == 2; }));
  ASSERT_TRUE(road.until([&] {
    ShootingViewerArea* viewer = road.viewer();
    return viewer != nullptr && viewer->isVisible() &&
           road.workspace().selection().selectedPhotoID.value().has_value();
  }));
  // The selection switch counts what the viewer steps through.
  const auto allCount = [&] {
    auto* toggle = road.window->workspaceHost()->findChild<ShootingSelectionSwitch*>();
    return toggle ? toggle->segment(ShootingSelectionSwitchRules::Segment::all)->count() : -1;
  };
  EXPECT_TRUE(road.until([&] { return allCount() == 2; })) << "All " << allCount();
  shot(*road.window, "road-3-live-shooting");

  // Review: a pick on the selected photo shows in the filmstrip's items.
  const std::string first = road.workspace().filters().visiblePhotoIDs().front();
  road.topics().selection()->selectOnlyPhoto(first, FilmstripSelectionOrigin::thumbnailClick);
  road.topics().marks()->applyPick({first});
  ASSERT_TRUE(road.until([&] {
    for (const auto& item : road.workspace().selection().filmstripItems.value()) {
      if (item.id == first) return item.pick;
    }
    return false;
  }));

  // Compare from the chip the window shows (above the viewer, or in the workflow row while a group is
  // browsed), and back to one photo from the other chip.
  const auto shownChip = [&](const char* name) -> QAbstractButton* {
    for (auto* chip : road.window->findChildren<QAbstractButton*>(name))
      if (chip->isVisible()) return chip;
    return nullptr;
  };
  auto* compare = shownChip("viewerModeCompare");
  auto* single = shownChip("viewerModeSingle");
  ASSERT_TRUE(compare && single);
  road.topics().selection()->selectAllVisiblePhotos();
  compare->click();
  ASSERT_TRUE(road.until([&] { return road.viewer()->viewerMode() == ShootingViewerMode::compare; }));
  shot(*road.window, "road-4-compare");
  single->click();
  ASSERT_TRUE(road.until([&] { return road.viewer()->viewerMode() == ShootingViewerMode::single; }));

  // The conversion section, and back.
  QAction* convert = road.menuAction(QKeySequence(Qt::CTRL | Qt::Key_4));
  ASSERT_NE(convert, nullptr);
  convert->trigger();
  ASSERT_TRUE(
      road.until([&] { return road.window->findChild<QWidget*>("imageConvertWorkspace") != nullptr; }));
  shot(*road.window, "road-5-convert");

  // Settings… opens the settings window; its iPhones pane lists the paired phone.
  QAction* openSettings = road.menuAction(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  ASSERT_NE(openSettings, nullptr);
  openSettings->trigger();
  ASSERT_TRUE(road.until([&] { return road.settings && road.settings->isVisible(); }));
  shot(*road.settings, "road-6-settings-general");
  road.defaults->setString(MacSettingsWindow::sectionKey, "iphones");
  ASSERT_TRUE(road.until([&] { return road.settings->selectedSection() == MacSettingsSection::iphones; }));
  EXPECT_EQ(road.settings->badge(MacSettingsSection::iphones), 1);
  shot(*road.settings, "road-7-settings-iphones");
}

}  // namespace
}  // namespace kelmora::new_user_road
