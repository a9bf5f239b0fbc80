// The road from a preset to a live shooting that phones feed, through the assembled application (the
// real main window and its sheets, store, presets file, the adapter-built receiver on loopback, two
// scripted phones). Guards against a preset that does not reach presets.json or the new shooting, a panel
// that does not follow the phones, a value chosen on the computer that does not reach the phones, an
// attribute save that deletes what a phone added while the sheet was open, and a live start or end that
// does not ask first.
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <gtest/gtest.h>

#include "Mac/CatalogEditor/AttributeCatalogEditorModel.hpp"
#include "Mac/CatalogEditor/Views/AttributeEditorSheetButtons.hpp"
#include "Mac/CatalogEditor/Views/ShootingAttributeCatalogEditor.hpp"
#include "Mac/CatalogEditor/Views/ShootingAttributeEditorSheet.hpp"
#include "Mac/Develop/Views/ShootingWhiteBalanceSection.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingAttributeDropdownField.hpp"
#include "Mac/LivePanel/Views/LiveShootingCaptureControlSection.hpp"
#include "Mac/LivePanel/Views/LiveShootingMacPanel.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Presets/Views/ShootingCreateSheet.hpp"
#include "Mac/Presets/Views/ShootingPresetEditorSheet.hpp"
#include "Mac/Presets/Views/ShootingPresetsMacView.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "tests/Mac/Presets/Views/PresetViewTestSupport.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// Drives one long story through the main window: a preset is made and saved, a shooting created
// from it goes live, two phones join and send photos, and an attribute sheet is saved over changes
// the phones made meanwhile. The fixture owns the preset store, the receiver adapter and the
// window, and each step checks its effect in the store, in the JSON files or on the phones. Work
// arrives through the main queue and Qt events, so the steps pump or poll before they check. Later
// steps use IDs and photos from earlier ones, so their order matters.
QString ltext(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// Owns the whole application for one test. The adapter keeps a raw pointer to the preset store and
// the window is built on the adapter, so construction runs presets, adapter, window and the
// destructor takes them down in reverse.
struct RoadFixture {
  test::XdgSandbox sandbox;
  std::unique_ptr<ShootingPresetStore> presets;
  std::unique_ptr<MacReceiverShellAdapter> adapter;
  std::unique_ptr<test::AllowEveryPairing> allowance;
  std::unique_ptr<MacMainWindow> window;

  RoadFixture() {
    presets =
        std::make_unique<ShootingPresetStore>(std::nullopt, ShootingPresetStore::defaultCopyName(), "en");
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    ReceiverLiveSide::Environment live;
    live.presets = presets.get();
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options), std::move(live));
    // The user at the computer allows each phone's pairing; these roads are about what comes after.
    allowance = std::make_unique<test::AllowEveryPairing>(adapter->service());
    // Lets work queued while the adapter was built run before a window looks at its state.
    MainQueue::runUntilIdle();
    // The settings file lies inside the sandbox, so the flag set below stays out of the user's own
    // settings.
    auto defaults = std::make_shared<Defaults>("app.kelmora", sandbox.configHome() / "road-test.json",
                                               Defaults::Options{.autoFlushDelay = std::nullopt});
    defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    window = std::make_unique<MacMainWindow>(
        *adapter, std::make_shared<PlaceholderIPhoneDiscovery>(), std::make_shared<PlaceholderIPhoneSend>(),
        std::move(environment), nullptr, std::make_shared<ShootingLiveViewPanes>());
    window->resize(900, 680);
    window->show();
    window->model().showMainSection(MacMainMode::shooting);
  }
  // The window goes first because it refers to the adapter. A shooting still live is ended while
  // the adapter can reach the store, so the next test does not start with it. The pairing
  // allowance, made from the adapter's service, goes before the adapter, and the presets go last,
  // once the queue has drained.
  ~RoadFixture() {
    window.reset();
    if (auto active = live().store().currentActive()) live().store().lifecycle().end(active->sessionID);
    allowance.reset();
    adapter.reset();
    MainQueue::runUntilIdle();
    presets.reset();
  }

  ReceiverLiveSide& live() { return adapter->live(); }
  // Reads the published status rather than the store, so it shows what the interface sees. It is
  // empty when nothing is live.
  std::optional<UUID> liveID() {
    const auto& status = live().status().liveShootingStatus.value();
    return status ? std::optional(status->sessionID) : std::nullopt;
  }
  // Polls until a visible child of this type and object name appears. On timeout it records a
  // failure but returns null and lets the test go on, so callers must check the pointer.
  template <class Sheet>
  Sheet* sheet(const char* name) {
    Sheet* found = nullptr;
    EXPECT_TRUE(test::settle([&] {
      window->refreshNow();
      // Each poll starts again from null, so a sheet that has closed since an earlier poll cannot
      // be returned.
      found = nullptr;
      for (Sheet* candidate : window->findChildren<Sheet*>(name)) {
        if (candidate->isVisible()) found = candidate;  // not one already closed
      }
      return found != nullptr;
    })) << name;
    return found;
  }
  // Looks the panel up afresh on each call and gives null while the workspace has none, so callers
  // poll for it after a refresh.
  LiveShootingMacPanel* panel() {
    return window->workspaceLayer()->findChild<LiveShootingMacPanel*>("liveShootingPanel");
  }
  // Reads the file on disk, not the store's memory. An unreadable file becomes JSON null instead
  // of an exception, so the checks on its fields are what fail.
  nlohmann::json shootingFile(const UUID& sessionID) {
    const auto path = live().store().root() / "Shootings" / sessionID.string() / "shooting.json";
    return nlohmann::json::parse(FileSystem::readTextFile(path).value_or("null"));
  }
  // Makes a shooting in the window's creation sheet, from the preset at `presetIndex` of its picker, and
  // asks it to go live; returns the sheet, which may still ask.
  QPointer<ShootingCreateSheet> create(const QString& name, int presetIndex) {
    window->model().newShooting();
    QPointer<ShootingCreateSheet> sheet = this->sheet<ShootingCreateSheet>("newLiveSheet");
    // The lookup has already recorded the failure; this only avoids using a null sheet.
    if (!sheet) return sheet;
    sheet->nameField()->setText(name);
    // QLineEdit emits textEdited only for typing, not for setText, so the signal is sent by hand
    // to stand for the user's edit.
    Q_EMIT sheet->nameField()->textEdited(name);
    // Index 0 is the entry for no preset; the stored presets start at 1.
    sheet->presetPicker()->setCurrentIndex(presetIndex);
    sheet->startLiveToggle()->setChecked(true);
    sheet->createButton()->click();
    test::settleEvents();
    return sheet;
  }
};

// Adds an attribute and its values through the drafts of the editor model, the way the sheet's
// fields would.
void addAttribute(AttributeCatalogEditorModel& model, const std::string& name,
                  const std::vector<std::string>& values) {
  model.beginNewAttribute();
  model.setNewAttributeDraft(name);
  model.commitNewAttribute();
  // The values go to the selected attribute, so the commit must have selected the new one. A
  // failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(model.selectedAttributeID());
  for (const auto& value : values) {
    model.setValueDraft(value, *model.selectedAttributeID());
    model.addValueFromDraft();
  }
}

// Gives the display names in sortOrder, whatever their order in the file: Cool with 1 written
// before Warm with 0 still gives Warm, Cool.
std::vector<std::string> valueNames(const nlohmann::json& attribute) {
  std::vector<std::pair<std::int64_t, std::string>> ordered;
  for (const auto& value : attribute["values"])
    ordered.emplace_back(value["sortOrder"], value["displayName"]);
  // A stable sort keeps file order for equal sortOrder values, so the result does not vary.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (const auto& [order, name] : ordered) names.push_back(name);
  return names;
}

TEST(PresetToLiveShootingRoad, APresetBecomesALiveShootingThatTwoPhonesFeed) {
  RoadFixture f;
  f.adapter->start();
  // The phones connect to this listener later, so the test stops here if it is not up within ten
  // seconds.
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.adapter->isListening(); }, 10s));

  // The manager makes a preset with two attributes and 4800 K.
  f.window->model().showPresets();
  QPointer<ShootingPresetsMacView> manager = f.sheet<ShootingPresetsMacView>("presetsSheet");
  ASSERT_TRUE(manager);
  EXPECT_TRUE(manager->showsEmptyDetail());
  manager->askNew();
  ASSERT_NE(manager->nameAlert(), nullptr);
  manager->nameAlert()->setTextValue("Studio");
  manager->nameAlert()->accept();
  test::settleEvents();
  ShootingPresetEditorSheet* editor = manager->editorSheet();
  ASSERT_NE(editor, nullptr);
  addAttribute(editor->model(), "Look", {"Warm", "Cool"});
  addAttribute(editor->model(), "Team", {"A", "B"});
  // The second choice is the manual balance; without it the slider value would not be the one the
  // shooting later shows as manual.
  editor->whiteBalanceSection()->secondChoice()->click();
  // 4800 / 50 is position 96 with no remainder, so exactly 4800 must come back from the file. A
  // value such as 4820 would also land on 96 and lose its 20.
  editor->whiteBalanceSection()->temperatureSlider()->setValue(4800 / 50);  // positions count 50 K steps
  editor->save();
  test::settleEvents();
  manager->doneButton()->click();
  test::settleEvents();
  EXPECT_FALSE(*f.window->model().showShootingPresets);

  // presets.json read back: version 1, dates as numbers.
  f.presets->waitForWrites();
  // Read from disk after the pending writes, so a preset held only in memory does not pass.
  const auto file = nlohmann::json::parse(FileSystem::readTextFile(f.presets->fileURL()).value());
  EXPECT_EQ(file["version"], 1);
  ASSERT_EQ(file["presets"].size(), 1u);
  const auto& stored = file["presets"][0];
  EXPECT_EQ(stored["name"], "Studio");
  EXPECT_TRUE(stored["createdAt"].is_number());
  EXPECT_TRUE(stored["updatedAt"].is_number());
  EXPECT_TRUE(stored["attributes"][0]["createdAt"].is_number());
  EXPECT_EQ(stored["whiteBalance"]["temperatureKelvin"], 4800);

  // The creation sheet makes a live shooting from it: the catalog under fresh IDs, the balance, a raised
  // revision.
  QPointer<ShootingCreateSheet> creation = f.create("Gala", 1);
  // A closed sheet may already be deleted, which empties the QPointer, or merely be hidden; both
  // count as closed.
  EXPECT_TRUE(!creation || !creation->isVisible()) << "nothing else was live: no question";
  const auto gala = f.liveID();
  ASSERT_TRUE(gala);
  // Opened and live are tracked separately, and here both must name the new shooting.
  EXPECT_EQ(f.live().status().openedLiveSessionID.value(), gala);
  // This is a copy of the file as it was at creation. The later steps take the IDs of Look and
  // Cool from it.
  const auto made = f.shootingFile(*gala);
  ASSERT_EQ(made["attributes"].size(), 2u);
  EXPECT_EQ(made["attributes"][0]["displayName"], "Look");
  // The name matches but the ID must not, so the shooting has its own catalog rather than sharing
  // identities with the preset.
  EXPECT_NE(made["attributes"][0]["attributeID"], stored["attributes"][0]["attributeID"]);
  EXPECT_NE(made["attributes"][0]["values"][0]["valueID"], stored["attributes"][0]["values"][0]["valueID"]);
  EXPECT_EQ(made["whiteBalance"]["mode"], "manual");
  EXPECT_EQ(made["whiteBalance"]["temperatureKelvin"], 4800);
  // A missing key reads as 0 and fails, so the file must really carry a raised revision.
  EXPECT_GE(made.value("attributesCatalogRevision", 0), 1);
  const UUID look = UUID::parse(made["attributes"][0]["attributeID"].get<std::string>()).value();

  LiveShootingMacPanel* panel = nullptr;
  // The panel may not exist, or not be active, right after creation, so it is fetched again after
  // each refresh.
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    panel = f.panel();
    return panel != nullptr && panel->isActive();
  }));

  // Two phones join and send; the panel's badge and the counts follow.
  const auto port = f.adapter->service().advertisedServicePort().value_or(0);
  auto phoneA = test::connectPairedPhone(port, test::mainQueuePhoneOptions("PHONE-A"));
  auto phoneB = test::connectPairedPhone(port, test::mainQueuePhoneOptions("PHONE-B"));
  ASSERT_TRUE(phoneA && phoneB);
  ASSERT_TRUE(phoneA->join(*gala));
  ASSERT_TRUE(phoneB->join(*gala));
  // Builds the expected text from the same catalog entry as the panel, so the check does not
  // depend on the wording.
  const auto fraction = [](std::int64_t connected, std::int64_t total) {
    return QString::fromStdString(L::format("shooting.live.deviceFraction", {connected, total}));
  };
  ASSERT_TRUE(test::settle([&] { return panel->liveBadge()->toolTip() == fraction(2, 2); }));
  // The content is filler; what matters is that each header announces still.size(), the number of
  // bytes really sent.
  const std::vector<std::uint8_t> still(1'500, 0x4b);
  for (auto* phone : {phoneA.get(), phoneB.get()}) {
    auto result = phone->commitLivePhoto(phone->makeLiveHeader(*gala, "IMG.JPG", still.size()), still);
    ASSERT_TRUE(result && result->result == LiveShootingPhotoAck::received);
  }
  // The acknowledgement can arrive before the published status has caught up, so the count is
  // polled.
  ASSERT_TRUE(test::settle([&] { return (*f.live().status().openedLiveStatus)->photoCount == 2; }));

  // A value chosen in the panel reaches both phones: each one's next photo carries it.
  ShootingAttributeDropdownField* lookPicker = nullptr;
  ASSERT_TRUE(test::settle([&] {
    // The pickers are collected anew on each poll after a refresh, and Look is found by its title,
    // not its position.
    panel->refresh();
    for (auto* field : panel->captureSection()->pickers()) {
      if (field->title() == "Look") lookPicker = field;
    }
    return lookPicker != nullptr;
  }));
  // Options are chosen by ID, so the ID behind the title Warm is looked up first; it stays empty
  // if the panel does not offer Warm.
  std::string warm;
  for (const auto& option : lookPicker->options()) {
    if (option.title == "Warm") warm = option.id;
  }
  ASSERT_FALSE(warm.empty());
  // Counted before the choice: the phones have had pushes already, and only a higher number proves
  // a new one.
  const std::size_t pushesA = phoneA->liveState().pushes, pushesB = phoneB->liveState().pushes;
  lookPicker->choose(warm);
  // The computer's own status must hold the choice first; the wait after it is for the phones.
  ASSERT_TRUE(test::settle([&] {
    return (*f.live().status().openedLiveStatus)->activeCaptureAttributes.contains(attributeKey(look));
  }));
  ASSERT_TRUE(MainQueue::runUntil(
      [&] { return phoneA->liveState().pushes > pushesA && phoneB->liveState().pushes > pushesB; }, 10s));
  // No snapshot is passed here, unlike for the Gold and Cool photos below, so the test itself
  // never tells a phone about Warm.
  for (auto* phone : {phoneA.get(), phoneB.get()}) {
    auto result = phone->commitLivePhoto(phone->makeLiveHeader(*gala, "NEXT.JPG", still.size()), still);
    ASSERT_TRUE(result && result->result == LiveShootingPhotoAck::received);
    const auto photo = f.live().store().session(*gala)->photoAttributes->at(result->photoID);
    EXPECT_EQ(photo.valueID(look)->string(), warm) << phone->options().deviceID;
  }

  // The attribute sheet opened from the panel: phone A adds a value and sends a photo with it meanwhile.
  panel->showAttributeEditor();
  QPointer<ShootingAttributeEditorSheet> attributes = panel->attributeEditor();
  ASSERT_TRUE(attributes);
  test::settleEvents();
  // Taken before the phone adds a value; it serves as the fallback if the store later reports no
  // revision.
  const std::int64_t revision = f.live().store().session(*gala)->attributesCatalogRevision.value_or(0);
  const auto gold = phoneA->requestAddAttributeValue(*gala, look, "Gold");
  ASSERT_TRUE(gold);
  // The sheet is already open, so Gold enters the store behind its back. The photo below refers to
  // Gold and must wait until the catalog contains it.
  ASSERT_TRUE(test::settle([&] {
    const auto shooting = f.live().store().session(*gala);
    for (const auto& attribute : *shooting->attributes) {
      if (attribute.attributeID == look && attribute.value(*gold) != nullptr) return true;
    }
    return false;
  }));
  // An explicit snapshot overrides the pushed choice of Warm: it maps Look to Gold and carries the
  // revision read after Gold was added.
  LiveCaptureSnapshot withGold;
  withGold.attributes = LiveShootingAssignmentMap{{attributeKey(look), *gold}};
  withGold.catalogRevision = f.live().store().session(*gala)->attributesCatalogRevision.value_or(revision);
  auto golden = phoneA->commitLivePhoto(
      phoneA->makeLiveHeader(*gala, "GOLD.JPG", still.size(), std::nullopt, withGold), still);
  ASSERT_TRUE(golden && golden->result == LiveShootingPhotoAck::received);
  ASSERT_EQ(f.live().store().session(*gala)->photoAttributes->at(golden->photoID).valueID(look), gold);

  // Phone B sends a photo with Cool, which no photo had when the sheet opened: deleting Cool in the sheet
  // asks, counting that photo.
  const UUID cool = UUID::parse(made["attributes"][0]["values"][1]["valueID"].get<std::string>()).value();
  // The ID above was taken by position, so this makes sure that position 1 really is Cool before
  // the ID is used.
  ASSERT_EQ(made["attributes"][0]["values"][1]["displayName"], "Cool");
  LiveCaptureSnapshot withCool;
  withCool.attributes = LiveShootingAssignmentMap{{attributeKey(look), cool}};
  withCool.catalogRevision = withGold.catalogRevision;
  auto cooled = phoneB->commitLivePhoto(
      phoneB->makeLiveHeader(*gala, "COOL.JPG", still.size(), std::nullopt, withCool), still);
  ASSERT_TRUE(cooled && cooled->result == LiveShootingPhotoAck::received);
  attributes->editor()->requestDeleteValue(look, cool);
  test::settleEvents();
  ASSERT_NE(attributes->editor()->deleteAlert(), nullptr)
      << "the sheet's copy has no Cool photo: asks anyway";
  // The count is 1, phone B's photo alone: the other four carry Warm, or Gold, or were sent before
  // any choice.
  EXPECT_EQ(attributes->editor()->deleteAlert()->informativeText().toStdString(),
            L::format("shooting.attributes.delete.value.message", {std::string("Cool"), std::int64_t(1)}));
  // Cancelling keeps Cool in the sheet, which the saved list below relies on.
  ASSERT_TRUE(test::clickButton(attributes->editor()->deleteAlert(), ltext("common.cancel")));
  test::settleEvents();

  // The sheet adds Blue and saves: Gold and its photo stay, after the sheet's values, and Cool keeps its
  // photo; the phones get the catalog.
  attributes->model().select(look);
  // Blue stays an uncommitted draft, since addValueFromDraft is not called. Saving has to take it
  // in, as the names read back show.
  attributes->model().setValueDraft("Blue", look);
  const std::size_t catalogPushes = phoneB->liveState().pushes;
  attributes->buttons()->saveButton()->click();
  test::settleEvents();
  // The QPointer is empty only once the sheet has been deleted, so this also shows that the save
  // closed it.
  EXPECT_FALSE(attributes) << "saved";
  const auto saved = f.shootingFile(*gala);
  // The sheet held Warm and Cool and gained Blue, while the store gained Gold. The merge gives the
  // sheet's three in their order, then Gold.
  EXPECT_EQ(valueNames(saved["attributes"][0]), (std::vector<std::string>{"Warm", "Cool", "Blue", "Gold"}));
  EXPECT_EQ(f.live().store().session(*gala)->photoAttributes->at(golden->photoID).valueID(look), gold);
  EXPECT_EQ(f.live().store().session(*gala)->photoAttributes->at(cooled->photoID).valueID(look), cool);
  EXPECT_TRUE(phoneB->waitForLiveState(
      [&](const ScriptedPhone::LiveState& state) {
        // A state no newer than the count taken before the save is passed over; only a push after
        // it may satisfy the wait.
        if (state.pushes <= catalogPushes) return false;
        auto it = state.attributeCatalogs.find(*gala);
        if (it == state.attributeCatalogs.end()) return false;
        for (const auto& attribute : it->second.attributes) {
          for (const auto& value : attribute.values) {
            if (value.displayName == "Blue") return true;
          }
        }
        return false;
      },
      10s));

  // Ending asks first.
  panel->liveActionButton()->click();
  ASSERT_NE(panel->alert(), nullptr);
  EXPECT_EQ(panel->alert()->windowTitle(), ltext("shooting.live.end.confirm.title"));
  EXPECT_EQ(f.liveID(), gala) << "nothing ends before the answer";
  ASSERT_TRUE(test::clickButton(panel->alert(), ltext("common.cancel")));
  test::settleEvents();
  EXPECT_EQ(f.liveID(), gala);

  // Starting another shooting while this one is live asks to replace it; replacing ends it first.
  QPointer<ShootingCreateSheet> second = f.create("Afterparty", 0);
  // Unlike the first creation, the sheet must still be there, because it holds the unanswered
  // question.
  ASSERT_TRUE(second);
  ASSERT_NE(second->replaceAlert(), nullptr);
  EXPECT_EQ(second->replaceAlert()->windowTitle(), ltext("shooting.live.replace.title"));
  EXPECT_EQ(f.liveID(), gala) << "nothing is replaced before the answer";
  ASSERT_TRUE(test::clickButton(second->replaceAlert(), ltext("shooting.live.replace.reactivate")));
  test::settleEvents();
  const auto afterparty = f.liveID();
  ASSERT_TRUE(afterparty);
  EXPECT_NE(*afterparty, *gala);
  EXPECT_EQ(f.live().store().session(*gala)->state, LiveShootingLifecycle::ended);
  // The end must reach a phone as well as the store, and phone A learns of it by a push.
  EXPECT_TRUE(phoneA->waitForLiveState(
      [&](const ScriptedPhone::LiveState& state) {
        auto it = state.shootings.find(*gala);
        return it != state.shootings.end() && it->second.state == LiveShootingLifecycle::ended;
      },
      10s));

  // The panel follows the new live shooting; ending it asks and then ends it.
  ASSERT_TRUE(test::settle([&] {
    // The panel could still be active for Gala, so the name is checked too before its button is
    // pressed.
    f.window->refreshNow();
    panel = f.panel();
    return panel != nullptr && panel->isActive() && panel->nameLabel()->toolTip() == "Afterparty";
  }));
  panel->liveActionButton()->click();
  ASSERT_NE(panel->alert(), nullptr);
  // The button is found by its catalogKey property instead of its text. If none matches, nothing
  // is clicked and the wait below fails.
  for (QAbstractButton* button : panel->alert()->buttons()) {
    if (button->property("catalogKey").toString() == "shooting.live.end") button->click();
  }
  ASSERT_TRUE(test::settle([&] { return !f.liveID().has_value(); }));
  EXPECT_FALSE(panel->isActive());
}

}  // namespace
}  // namespace kelmora
