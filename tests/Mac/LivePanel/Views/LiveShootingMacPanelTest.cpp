// Guards the live panel against going live without asking when another shooting is live, ending without
// asking, a live badge or capture controls on a shooting that is not live, an import that goes to the
// wrong shooting or group, a storage or import notice that is never cleared (or an import notice not
// shown as published), an attribute sheet left over a shooting that is no longer opened, and a panel
// that stops following the receiver; end to end, that two phones' joins and capture values reach the panel
// and a value chosen in it reaches both phones.
#include "Mac/LivePanel/Views/LiveShootingMacPanel.hpp"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Mac/CatalogEditor/AttributeCatalogEditorModel.hpp"
#include "Mac/Foundation/Views/ShootingAttributeDropdownField.hpp"
#include "Mac/Foundation/Views/ShootingLibraryWarningBanner.hpp"
#include "Mac/LivePanel/Views/LiveShootingCaptureControlSection.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveGroupActions.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/LiveShooting/ReceiverShootingActions.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Shell/Views/KelmoraMacStatusPill.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Shell/Views/ShellWidgets.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssemblyKeyPaths.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

std::string text(std::string_view key) {
  return L::text(key);
}

// The real receiver adapter (store, live side, workspace) in a sandbox, listening on loopback, with one
// dormant shooting "Wedding" opened and a panel over it.
struct PanelFixture {
  test::XdgSandbox sandbox;
  std::unique_ptr<MacReceiverShellAdapter> adapter;
  std::unique_ptr<test::AllowEveryPairing> allowance;
  UUID shootingID;
  std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
  LiveShootingMacPanel* panel = nullptr;
  std::vector<LiveShootingImportRequest> imports;
  std::vector<std::filesystem::path> picked;
  int closed = 0;

  explicit PanelFixture(bool withPanel = true, const std::string& shootingName = "Wedding") {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options));
    // The user at the computer allows each phone's pairing; these roads are about what comes after.
    allowance = std::make_unique<test::AllowEveryPairing>(adapter->service());
    MainQueue::runUntilIdle();
    auto shooting = live().coordinator().createDormantSession(shootingName, Date::now());
    EXPECT_TRUE(shooting);
    if (shooting) shootingID = shooting->sessionID;
    EXPECT_TRUE(adapter->openLiveShootingHistory(shootingID));
    MainQueue::runUntilIdle();
    if (!withPanel) return;
    LiveShootingMacPanel::Environment environment;
    environment.live = &live();
    environment.workspace = adapter->workspaceAssembly();
    environment.liveColor = shellLiveColor;
    environment.makeLiveBadge = [](const QString& badge, QWidget* parent) -> QWidget* {
      return new KelmoraMacStatusPill(badge, KelmoraMacTheme::live(), true, parent);
    };
    auto* layout = new QVBoxLayout(host.get());
    panel = new LiveShootingMacPanel(std::move(environment), host.get());
    panel->onClose = [this] { ++closed; };
    panel->onImportPaths = [this](LiveShootingImportRequest request) {
      imports.push_back(std::move(request));
    };
    panel->choosePaths = [this](bool) { return picked; };
    layout->addWidget(panel);
    layout->addStretch(1);
    host->resize(900, 220);
    host->show();
  }
  ~PanelFixture() {
    host.reset();
    allowance.reset();
    adapter.reset();
    MainQueue::runUntilIdle();
  }

  ReceiverLiveSide& live() { return adapter->live(); }
  bool settle() {
    return test::settle([&] { return true; });
  }
  // Runs the queues until the panel's state holds.
  template <class P>
  bool until(P done) {
    return test::settle([&] {
      panel->refresh();
      return done();
    });
  }
  QPushButton* alertButton(std::string_view key) {
    QMessageBox* box = panel->alert();
    if (box == nullptr) return nullptr;
    for (QAbstractButton* button : box->buttons()) {
      if (button->property("catalogKey").toString().toStdString() == key)
        return static_cast<QPushButton*>(button);
    }
    return nullptr;
  }
  std::string alertTitle() { return panel->alert() ? panel->alert()->windowTitle().toStdString() : ""; }
  void clickAlert(std::string_view key) {
    QPushButton* button = alertButton(key);
    ASSERT_NE(button, nullptr) << key;
    button->click();
    settle();
  }
};

TEST(LiveShootingMacPanel, OpenedNotLiveThenLiveThenEndedAfterAsking) {
  PanelFixture f;
  LiveShootingMacPanel& panel = *f.panel;
  ASSERT_TRUE(panel.content()->isVisible());
  EXPECT_EQ(panel.nameLabel()->toolTip().toStdString(), "Wedding");
  // With room to spare the name shows whole, before and after the row gains the badge.
  EXPECT_EQ(panel.nameLabel()->text().toStdString(), "Wedding");
  EXPECT_EQ(panel.liveActionButton()->text().toStdString(), text("shooting.live.start"));
  EXPECT_FALSE(panel.liveBadge()->isVisible());
  EXPECT_FALSE(panel.captureSection()->isVisible());
  EXPECT_FALSE(panel.libraryBanner()->isVisible()) << "the sandbox library is local";
  test::saveScreenshot(*f.host, "live-panel-opened");

  // No other shooting is live: going live needs no question, and a group chosen while reviewing the
  // shooting is let go, so the filmstrip and the next import see every group again.
  auto& model = *f.adapter->workspaceModel();
  model.setLiveGroupBrowse(LiveGroupBrowseFilter::group(UUID::random()));
  panel.liveActionButton()->click();
  ASSERT_TRUE(f.until([&] { return panel.isActive(); }));
  EXPECT_EQ(panel.alert(), nullptr);
  EXPECT_EQ(model.liveGroupBrowse.value(), LiveGroupBrowseFilter::all());
  EXPECT_TRUE(panel.liveBadge()->isVisible());
  f.settle();
  auto* pill = dynamic_cast<KelmoraMacStatusPill*>(panel.liveBadge());
  ASSERT_NE(pill, nullptr);
  EXPECT_EQ(pill->displayedText().toStdString(), "LIVE")
      << "the badge is never cut: " << pill->width() << " of " << pill->sizeHint().width();
  EXPECT_EQ(panel.liveActionButton()->text().toStdString(), text("shooting.live.end"));
  EXPECT_EQ(panel.nameLabel()->text().toStdString(), "Wedding");
  EXPECT_TRUE(panel.captureSection()->isVisible());
  EXPECT_EQ(panel.liveBadge()->toolTip().toStdString(),
            L::format("shooting.live.deviceFraction", {std::int64_t{0}, std::int64_t{0}}));

  // Ending asks; cancel keeps it live, confirming ends it and the panel turns back.
  panel.liveActionButton()->click();
  EXPECT_EQ(f.alertTitle(), text("shooting.live.end.confirm.title"));
  ASSERT_TRUE(panel.alert()->defaultButton());
  EXPECT_EQ(panel.alert()->defaultButton()->property("catalogKey").toString(), "common.cancel")
      << "Return must not end the shooting";
  f.clickAlert("common.cancel");
  EXPECT_TRUE(f.until([&] { return panel.isActive(); }));
  panel.liveActionButton()->click();
  f.clickAlert("shooting.live.end");
  ASSERT_TRUE(f.until([&] { return !panel.isActive(); }));
  EXPECT_FALSE(f.live().status().liveShootingStatus->has_value());
  EXPECT_FALSE(panel.liveBadge()->isVisible());
  EXPECT_EQ(panel.liveActionButton()->text().toStdString(), text("shooting.live.start"));

  panel.backButton()->click();
  EXPECT_EQ(f.closed, 1);
}

TEST(LiveShootingMacPanel, GoingLiveWhileAnotherShootingIsLiveAsksToReplaceIt) {
  PanelFixture f;
  LiveShootingMacPanel& panel = *f.panel;
  auto other = f.live().coordinator().createDormantSession("Other", Date::now());
  ASSERT_TRUE(other);
  ASSERT_TRUE(f.live().shootingActions().activateLiveShooting(other->sessionID, false));
  ASSERT_TRUE(f.adapter->openLiveShootingHistory(f.shootingID));
  ASSERT_TRUE(f.until([&] {
    const auto& live = *f.live().status().liveShootingStatus;
    return panel.nameLabel()->toolTip() == "Wedding" && !panel.isActive() && live &&
           live->sessionID == other->sessionID;
  }));

  panel.liveActionButton()->click();
  EXPECT_EQ(f.alertTitle(), text("shooting.live.replace.title"));
  f.clickAlert("common.cancel");
  EXPECT_EQ((*f.live().status().liveShootingStatus)->sessionID, other->sessionID) << "cancel changes nothing";

  panel.liveActionButton()->click();
  f.clickAlert("shooting.live.replace.reactivate");
  ASSERT_TRUE(f.until([&] { return panel.isActive(); }));
  EXPECT_EQ((*f.live().status().liveShootingStatus)->sessionID, f.shootingID);
  EXPECT_EQ(f.live().store().session(other->sessionID)->state, LiveShootingLifecycle::ended);
}

TEST(LiveShootingMacPanel, TheStorageNoticeIsShownAndClearedWhenItCloses) {
  PanelFixture f;
  const struct Case {
    LiveStorageNotice notice;
    const char* title;
  } cases[] = {
      {LiveStorageNotice::keptUnknownFiles, "shooting.storage.move"},
      {LiveStorageNotice::moveFailed, "shooting.storage.move"},
      {LiveStorageNotice::deleteUnsafe, "shooting.storage.delete"},
      {LiveStorageNotice::deleteUnavailable, "shooting.storage.unavailable"},
  };
  for (const Case& c : cases) {
    f.live().status().liveStorageNotice = c.notice;
    ASSERT_TRUE(f.until([&] { return f.panel->alert() != nullptr; })) << c.title;
    EXPECT_EQ(f.alertTitle(), text(c.title));
    f.clickAlert("common.ok");
    EXPECT_EQ(*f.live().status().liveStorageNotice, LiveStorageNotice::none);
    EXPECT_EQ(f.panel->alert(), nullptr);
  }
}

TEST(LiveShootingMacPanel, AnImportNoticeIsShownWordForWordAndClearedHoweverItsAlertCloses) {
  PanelFixture f;
  // Text that looks like a catalog key or markup is still shown as it stands.
  const std::string notices[] = {"3 files could not be read.", "shooting.import.action <b>x</b>"};
  for (const bool escape : {false, true}) {
    const std::string& notice = notices[escape ? 1 : 0];
    f.live().status().shootingImportNotice = notice;
    ASSERT_TRUE(f.until([&] { return f.panel->alert() != nullptr; })) << notice;
    EXPECT_EQ(f.alertTitle(), text("shooting.import.action"));
    EXPECT_EQ(f.panel->alert()->text().toStdString(), notice);
    EXPECT_EQ(f.panel->alert()->textFormat(), Qt::PlainText);
    if (escape) {
      QTest::keyClick(f.panel->alert(), Qt::Key_Escape);
      f.settle();
    } else {
      f.clickAlert("common.ok");
    }
    EXPECT_FALSE(f.live().status().shootingImportNotice->has_value()) << notice;
    EXPECT_EQ(f.panel->alert(), nullptr) << notice;
  }
  // A storage notice and an import notice at once: one alert, then the other.
  f.live().status().liveStorageNotice = LiveStorageNotice::moveFailed;
  f.live().status().shootingImportNotice = std::string("Import stopped.");
  ASSERT_TRUE(f.until([&] { return f.panel->alert() != nullptr; }));
  f.clickAlert("common.ok");
  ASSERT_TRUE(f.until([&] { return f.panel->alert() != nullptr; }));
  f.clickAlert("common.ok");
  EXPECT_EQ(*f.live().status().liveStorageNotice, LiveStorageNotice::none);
  EXPECT_FALSE(f.live().status().shootingImportNotice->has_value());
}

// The attribute sheet edits the shooting that was opened when it came up; closing that shooting (the
// panel stays, or the window drops the panel) takes the sheet away, its edits with it.
TEST(LiveShootingMacPanel, TheAttributeSheetGoesWhenTheOpenedShootingDoes) {
  for (const bool panelDropped : {false, true}) {
    PanelFixture f;
    f.panel->showAttributeEditor();
    QPointer<ShootingAttributeEditorSheet> sheet = f.panel->attributeEditor();
    ASSERT_TRUE(sheet) << panelDropped;
    ASSERT_TRUE(sheet->isVisible());
    sheet->model().beginNewAttribute();
    sheet->model().setNewAttributeDraft("Look");
    sheet->model().commitNewAttribute();
    ASSERT_TRUE(sheet->model().hasChanges());
    f.live().status().closeOpenedShooting();
    f.live().status().publishLiveShootingStatus();
    if (panelDropped) delete f.panel;
    ASSERT_TRUE(test::settle([&] {
      if (!panelDropped) f.panel->refresh();
      return sheet.isNull();
    })) << panelDropped;
    EXPECT_FALSE(f.live().store().session(f.shootingID)->attributes.has_value() &&
                 !f.live().store().session(f.shootingID)->attributes->empty())
        << "nothing was saved";
  }
}

TEST(LiveShootingMacPanel, AnImportGoesToTheOpenedShootingWithTheFilteredGroupWhenItHasIt) {
  PanelFixture f;
  LiveShootingMacPanel& panel = *f.panel;
  f.picked = {f.sandbox.root() / "a.jpg", f.sandbox.root() / "folder"};
  ASSERT_TRUE(f.live().groupActions().createLiveGroupForAssignment("Ceremony", {}));
  ASSERT_TRUE(f.until([&] { return !(*f.live().status().openedLiveStatus)->groups.empty(); }));
  const UUID ceremony = (*f.live().status().openedLiveStatus)->groups.front().id;
  auto& workspace = *f.adapter->workspaceAssembly();
  const struct Case {
    const char* name;
    LiveGroupBrowseFilter browse;
    std::optional<UUID> expected;
  } cases[] = {
      {"a group of the shooting", LiveGroupBrowseFilter::group(ceremony), ceremony},
      {"all photos", LiveGroupBrowseFilter::all(), std::nullopt},
      {"photos without a group", LiveGroupBrowseFilter::unassigned(), std::nullopt},
      {"a group the shooting no longer has", LiveGroupBrowseFilter::group(UUID::random()), std::nullopt},
  };
  for (const Case& c : cases) {
    ShootingWorkspaceKeyPaths::liveGroupBrowse.write(workspace, c.browse);
    f.imports.clear();
    panel.importImages(false);
    ASSERT_EQ(f.imports.size(), 1u) << c.name;
    EXPECT_EQ(f.imports[0].sessionID, f.shootingID) << c.name;
    EXPECT_EQ(f.imports[0].paths, f.picked) << c.name;
    EXPECT_EQ(f.imports[0].groupID, c.expected) << c.name;
  }
  // A cancelled picker imports nothing.
  f.picked.clear();
  f.imports.clear();
  panel.importImages(true);
  EXPECT_TRUE(f.imports.empty());
}

// End to end through the real main window: two paired phones join the live shooting and report capture
// values; the panel follows; a value chosen in the panel reaches both phones; ending asks first.
// The name is cut to what its own font leaves room for at every width, and again when that font changes
// (a style or font set on the window after the panel was made): a cut made with the old font's widths
// left "…" where the whole name had room.
TEST(LiveShootingMacPanel, TheShootingsNameIsCutOnlyWhereItHasNoRoom) {
  const QString name =
      QStringLiteral("Hochzeit Anna und Benedikt im Schlossgarten von Sanssouci, Sommer 2026");
  PanelFixture f(true, name.toStdString());
  QLabel* label = f.panel->nameLabel();
  const auto expectFitted = [&](const char* step) {
    const int room = label->contentsRect().width();
    const QString fitted = label->fontMetrics().elidedText(name, Qt::ElideRight, room);
    EXPECT_EQ(label->text().toStdString(), fitted.toStdString()) << step << " at " << room << " px";
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), room) << step;
  };
  for (int width : {1180, 900, 600, 420}) {
    f.host->resize(width, 220);
    f.settle();
    expectFitted("resized");
  }
  f.host->resize(1180, 220);
  f.settle();
  ASSERT_EQ(label->text(), name) << "the whole name fits at 1180 px";
  // A larger font cuts it, the panel's own font brings it back whole.
  const QFont own = label->font();
  QFont large = own;
  large.setPointSizeF(own.pointSizeF() * 2.5);
  label->setFont(large);
  f.settle();
  expectFitted("larger font");
  // Cut with the larger font's widths (a resize in between, as a window's relayout gives), then the
  // panel's own font: the whole name has room again and must show whole.
  f.host->resize(1100, 220);
  f.settle();
  f.host->resize(1180, 220);
  f.settle();
  ASSERT_NE(label->text(), name);
  label->setFont(own);
  f.settle();
  expectFitted("own font again");
  EXPECT_EQ(label->text().toStdString(), name.toStdString());
  EXPECT_EQ(label->toolTip(), name);
  test::saveScreenshot(*f.host, "live-panel-long-name");
}

TEST(LiveShootingMacPanel, RoadTestWithTwoPhonesThroughTheMainWindow) {
  PanelFixture f(false);
  f.adapter->start();
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.adapter->isListening(); }, 10s));
  auto defaults = std::make_shared<Defaults>("app.kelmora", f.sandbox.configHome() / "panel-test.json",
                                             Defaults::Options{.autoFlushDelay = std::nullopt});
  defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
  MacMainWindowModel::Environment environment;
  environment.defaults = defaults;
  auto window = std::make_unique<MacMainWindow>(
      *f.adapter, std::make_shared<PlaceholderIPhoneDiscovery>(), std::make_shared<PlaceholderIPhoneSend>(),
      std::move(environment), nullptr, std::make_shared<ShootingLiveViewPanes>());
  window->resize(760, 640);
  window->show();
  window->model().showMainSection(MacMainMode::shooting);

  // A catalog of several attributes (so the fields wrap) and two groups (the group attribute).
  // The window shows the panel over the opened shooting; its start button makes it live.
  LiveShootingMacPanel* panel = nullptr;
  ASSERT_TRUE(test::settle([&] {
    window->refreshNow();
    panel = window->workspaceLayer()->findChild<LiveShootingMacPanel*>("liveShootingPanel");
    return panel != nullptr && panel->content()->isVisible();
  }));
  panel->liveActionButton()->click();
  ASSERT_TRUE(test::settle([&] { return panel->isActive(); }));
  f.live().groupActions().createAndActivateLiveGroup("Ceremony");
  f.live().groupActions().createAndActivateLiveGroup("Party");
  const auto current = f.live().store().session(f.shootingID);
  ASSERT_TRUE(current);
  std::vector<LiveShootingAttribute> catalog =
      current->attributes.value_or(std::vector<LiveShootingAttribute>{});
  const auto original = catalog;
  const UUID look = UUID::random(), red = UUID::random(), blue = UUID::random();
  catalog.push_back({look,
                     "Look",
                     10,
                     Date::now(),
                     {{red, "Red", 0, Date::now(), {}}, {blue, "Blue", 1, Date::now(), {}}},
                     {}});
  for (const char* name : {"Client", "Location", "Outfit", "Lens"}) {
    catalog.push_back(
        {UUID::random(), name, 20, Date::now(), {{UUID::random(), "First", 0, Date::now(), {}}}, {}});
  }
  ASSERT_TRUE(f.live().store().attributes().replaceEditableAttributes(f.shootingID, original, catalog));
  f.live().groupActions().refreshOpenedAttributes();
  const std::int64_t revision = f.live().store().session(f.shootingID)->attributesCatalogRevision.value_or(0);

  ASSERT_EQ(window->workspaceLayer()->findChild<LiveShootingMacPanel*>("liveShootingPanel"), panel)
      << "one panel across the window's refreshes";

  // Two phones pair and join: the badge tells both connected.
  const auto port = f.adapter->service().advertisedServicePort().value_or(0);
  auto phoneA = test::connectPairedPhone(port, test::mainQueuePhoneOptions("PHONE-A"));
  auto phoneB = test::connectPairedPhone(port, test::mainQueuePhoneOptions("PHONE-B"));
  ASSERT_TRUE(phoneA && phoneB);
  ASSERT_TRUE(phoneA->join(f.shootingID));
  ASSERT_TRUE(phoneB->join(f.shootingID));
  const auto fraction = [](std::int64_t connected, std::int64_t total) {
    return QString::fromStdString(L::format("shooting.live.deviceFraction", {connected, total}));
  };
  ASSERT_TRUE(test::settle([&] { return panel->liveBadge()->toolTip() == fraction(2, 2); }));

  // A photo from each phone reaches the shooting the panel shows.
  const std::vector<std::uint8_t> still(1'500, 0x4b);
  for (auto* phone : {phoneA.get(), phoneB.get()}) {
    auto result = phone->commitLivePhoto(phone->makeLiveHeader(f.shootingID, "IMG.JPG", still.size()), still);
    ASSERT_TRUE(result && result->result == LiveShootingPhotoAck::received);
  }
  ASSERT_TRUE(test::settle([&] { return (*f.live().status().openedLiveStatus)->photoCount == 2; }));

  // Phone B reports Blue for its next photos; phone A (the lower device ID) reports nothing of Look, so
  // the panel shows phone A's values.
  ASSERT_TRUE(phoneB->requestActiveAttributes(f.shootingID, revision, {{attributeKey(look), blue}}));
  ASSERT_TRUE(test::settle(
      [&] { return (*f.live().status().openedLiveStatus)->deviceActiveAttributes.size() == 1; }));
  ASSERT_TRUE(phoneA->requestActiveAttributes(f.shootingID, revision, {}));
  ASSERT_TRUE(test::settle(
      [&] { return (*f.live().status().openedLiveStatus)->deviceActiveAttributes.size() == 2; }));
  auto picker = [&](const std::string& title) -> ShootingAttributeDropdownField* {
    for (auto* field : panel->captureSection()->pickers()) {
      if (field->title().toStdString() == title) return field;
    }
    return nullptr;
  };
  ASSERT_TRUE(test::settle([&] {
    panel->refresh();
    return picker("Look") != nullptr;
  }));
  EXPECT_EQ(picker("Look")->value().toStdString(), text("shooting.attributes.notSelected"));
  EXPECT_FALSE(picker("Look")->emphasized()) << "phone B's Blue is not shown: phone A comes first";

  // Red chosen in the panel: the change is pushed to both phones, and the next photo of each carries it
  // (the computer's capture values are applied to photos that bring no values of their own).
  const std::size_t pushesA = phoneA->liveState().pushes, pushesB = phoneB->liveState().pushes;
  ShootingAttributeDropdownField* lookPicker = picker("Look");
  QTest::mouseClick(lookPicker, Qt::LeftButton);
  ASSERT_TRUE(lookPicker->isOpen());
  ASSERT_NE(lookPicker->list(), nullptr);
  std::string redOption;
  for (const auto& option : lookPicker->options()) {
    if (option.title == "Red") redOption = option.id;
  }
  ASSERT_EQ(redOption, red.string());
  lookPicker->choose(redOption);
  EXPECT_FALSE(lookPicker->isOpen());
  ASSERT_TRUE(test::settle([&] {
    return (*f.live().status().openedLiveStatus)->activeCaptureAttributes ==
           std::map<std::string, UUID>{{attributeKey(look), red}};
  }));
  EXPECT_TRUE(MainQueue::runUntil(
      [&] { return phoneA->liveState().pushes > pushesA && phoneB->liveState().pushes > pushesB; }, 10s));
  for (auto* phone : {phoneA.get(), phoneB.get()}) {
    auto result =
        phone->commitLivePhoto(phone->makeLiveHeader(f.shootingID, "NEXT.JPG", still.size()), still);
    ASSERT_TRUE(result && result->result == LiveShootingPhotoAck::received) << phone->options().deviceID;
    const auto stored = f.live().store().session(f.shootingID);
    ASSERT_TRUE(stored && stored->photoAttributes);
    const auto it = stored->photoAttributes->find(result->photoID);
    ASSERT_NE(it, stored->photoAttributes->end()) << phone->options().deviceID;
    EXPECT_EQ(it->second.valueID(look), red) << phone->options().deviceID;
  }
  ASSERT_TRUE(test::settle([&] { return (*f.live().status().openedLiveStatus)->photoCount == 4; }));

  window->resize(620, 640);
  ASSERT_TRUE(test::settle([&] {
    window->refreshNow();
    return panel->captureSection()->fields()->height() > 40;
  })) << "the capture fields wrap onto a second row";
  test::saveScreenshot(*window, "live-panel-live-wrapped");
  EXPECT_GE(panel->liveBadge()->width(), panel->liveBadge()->sizeHint().width()) << "the badge is never cut";

  // Ending asks first; the phones then see the shooting ended.
  panel->liveActionButton()->click();
  ASSERT_NE(panel->alert(), nullptr);
  EXPECT_TRUE(f.live().status().liveShootingStatus->has_value()) << "nothing ends before the answer";
  for (QAbstractButton* button : panel->alert()->buttons()) {
    if (button->property("catalogKey").toString() == "shooting.live.end") button->click();
  }
  ASSERT_TRUE(test::settle([&] { return !panel->isActive(); }));
  EXPECT_TRUE(phoneA->waitForLiveState(
      [&](const ScriptedPhone::LiveState& state) {
        auto it = state.shootings.find(f.shootingID);
        return it != state.shootings.end() && it->second.state == LiveShootingLifecycle::ended;
      },
      10s));
  window.reset();
}

}  // namespace
}  // namespace kelmora
