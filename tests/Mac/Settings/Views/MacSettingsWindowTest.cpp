// Guards against a settings window that ignores or mangles the stored section (or misses a change
// written while it is open), keeps a pane's unsaved state across a switch, shows wrong counts, a General
// pane that saves a name other than the stored one or lets a draft be overwritten, and clearing
// pairings without (or despite a cancelled) confirmation.
#include "Mac/Settings/Views/MacSettingsWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/LazyRowColumn.hpp"
#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"
#include "Mac/Receive/Views/ReceiverFolderPanels.hpp"
#include "Mac/Receive/Views/SettingsIPhonesPane.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Mac/Security/MacIdentity.hpp"
#include "Mac/Settings/Views/SettingsAdvancedPane.hpp"
#include "Mac/Settings/Views/SettingsFoldersPane.hpp"
#include "Mac/Settings/Views/SettingsGeneralPane.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Updater/Updater.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"

namespace kelmora {
namespace {

struct Fixture {
  test::XdgSandbox sandbox;
  std::shared_ptr<MacReceiverService> receiver;
  std::shared_ptr<Defaults> defaults;
  std::shared_ptr<Updater> updater;

  Fixture() {
    Defaults::closeAllDomains();
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    // The rows these tests set by hand stay as set: a mount or unmount anywhere on the machine (another
    // test's network namespace, say) would otherwise have the receiver rebuild them from its empty store.
    options.watchVolumes = false;
    receiver = MacReceiverService::make(std::move(options));
    MainQueue::runUntilIdle();
    defaults = Defaults::standard();
    updater = Updater::make(defaults, "1.0.0",
                            [](const std::string&, std::size_t) -> std::expected<std::string, std::string> {
                              return std::unexpected("offline");
                            });
  }
  ~Fixture() {
    receiver.reset();
    MainQueue::runUntilIdle();
    Defaults::closeAllDomains();
  }
};

// Clicks the destructive (or the other) button of the message box that opens next.
void answerNextBox(bool destructive) {
  QTimer::singleShot(0, [destructive] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
        for (QAbstractButton* b : box->buttons()) {
          if ((box->buttonRole(b) == QMessageBox::DestructiveRole) == destructive) {
            b->click();
            return;
          }
        }
      }
    }
  });
}

template <class Pane>
Pane* paneOf(MacSettingsWindow& window) {
  return dynamic_cast<Pane*>(window.currentPane());
}

TEST(MacSettingsWindow, FollowsTheStoredSectionLiveAndRebuildsThePaneOnEachSwitch) {
  Fixture f;
  struct Case {
    std::optional<std::string> stored;
    MacSettingsSection expected;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, MacSettingsSection::general},
                                         {"Folders", MacSettingsSection::general},
                                         {"", MacSettingsSection::general},
                                         {"advanced", MacSettingsSection::advanced},
                                         {"iphones", MacSettingsSection::iphones}}) {
    if (c.stored) {
      f.defaults->setString(MacSettingsWindow::sectionKey, *c.stored);
    } else {
      f.defaults->remove(MacSettingsWindow::sectionKey);
    }
    MacSettingsWindow window(*f.receiver, f.updater, f.defaults);
    EXPECT_EQ(window.selectedSection(), c.expected) << c.stored.value_or("(none)");
    EXPECT_EQ(window.sidebar()->currentRow(), static_cast<int>(c.expected));
    // An unknown value stays stored until the user picks a row.
    EXPECT_EQ(f.defaults->string(MacSettingsWindow::sectionKey), c.stored);
  }

  f.defaults->setString(MacSettingsWindow::sectionKey, "general");
  MacSettingsWindow window(*f.receiver, f.updater, f.defaults);
  EXPECT_GE(window.minimumWidth(), 760);
  EXPECT_GE(window.minimumHeight(), 540);
  window.show();
  ASSERT_NE(paneOf<SettingsGeneralPane>(window), nullptr);
  paneOf<SettingsGeneralPane>(window)->nameField()->setText("Unsaved draft");

  // Written by another window while this one is open.
  f.defaults->setString(MacSettingsWindow::sectionKey, "iphones");
  EXPECT_NE(paneOf<SettingsIPhonesPane>(window), nullptr);
  EXPECT_EQ(window.sidebar()->currentRow(), 2);

  // The user picks rows: the choice is stored; coming back to General starts from the advertised name.
  window.sidebar()->setCurrentRow(4);
  EXPECT_EQ(f.defaults->string(MacSettingsWindow::sectionKey), "advanced");
  EXPECT_NE(paneOf<SettingsAdvancedPane>(window), nullptr);
  window.sidebar()->setCurrentRow(0);
  ASSERT_NE(paneOf<SettingsGeneralPane>(window), nullptr);
  EXPECT_EQ(paneOf<SettingsGeneralPane>(window)->nameField()->text().toStdString(),
            f.receiver->advertisedDisplayName.value());
  // Clearing the selection stores "general".
  window.sidebar()->setCurrentRow(3);
  window.sidebar()->setCurrentItem(nullptr);
  EXPECT_EQ(f.defaults->string(MacSettingsWindow::sectionKey), "general");
  EXPECT_NE(paneOf<SettingsGeneralPane>(window), nullptr);
}

TEST(MacSettingsWindow, BadgesCountPairedPhonesAndHideZero) {
  Fixture f;
  MacSettingsWindow window(*f.receiver, f.updater, f.defaults);
  const QString plainTitle = window.sidebar()->item(2)->text();
  EXPECT_EQ(window.badge(MacSettingsSection::iphones), 0);
  f.receiver->pairedDeviceFolders = {{"a", "A", "/a", "/a", "/a", false, std::nullopt},
                                     {"b", "B", "/b", "/b", "/b", false, std::nullopt},
                                     {"c", "C", "/c", "/c", "/c", false, std::nullopt}};
  EXPECT_EQ(window.badge(MacSettingsSection::iphones), 3);
  EXPECT_TRUE(window.sidebar()->item(2)->text().endsWith("(3)"));
  for (MacSettingsSection s :
       {MacSettingsSection::general, MacSettingsSection::editing, MacSettingsSection::advanced}) {
    EXPECT_EQ(window.badge(s), 0);
  }
  f.receiver->pairedDeviceFolders = std::vector<PairedDeviceFolderRow>{};
  EXPECT_EQ(window.sidebar()->item(2)->text(), plainTitle);
}

TEST(SettingsGeneralPane, DraftRulesAndSaveStoreAdvertiseAndShowTheStoredName) {
  Fixture f;
  f.receiver->advertisedDisplayName = "Studio";
  SettingsGeneralPane pane(*f.receiver, f.updater);
  EXPECT_EQ(pane.nameField()->text(), "Studio");
  EXPECT_FALSE(pane.saveButton()->isEnabled());  // equal to the advertised name

  struct Case {
    QString draft;
    bool saveEnabled;
    bool warning;
  };
  for (const Case& c : std::vector<Case>{{"   ", false, false},
                                         {"  Mac mini ", true, true},
                                         {"MACBOOK PRO", true, true},
                                         {"Mac mini 2", true, false},
                                         {"studio", true, false}}) {
    pane.nameField()->setText(c.draft);
    EXPECT_EQ(pane.saveButton()->isEnabled(), c.saveEnabled) << c.draft.toStdString();
    EXPECT_EQ(pane.genericWarning()->isVisibleTo(&pane), c.warning) << c.draft.toStdString();
  }

  // A typed draft survives a name change made elsewhere; a blank one takes the new name.
  pane.nameField()->setText("Typed");
  f.receiver->advertisedDisplayName = "Elsewhere";
  EXPECT_EQ(pane.nameField()->text(), "Typed");
  pane.nameField()->setText("  ");
  f.receiver->advertisedDisplayName = "Elsewhere again";
  EXPECT_EQ(pane.nameField()->text(), "Elsewhere again");

  // 70 characters: the first 64 are stored (trailing space trimmed), advertised and shown.
  const std::string long70 = std::string(63, 'a') + " " + std::string(6, 'b');
  pane.nameField()->setText(QString::fromStdString(long70));
  pane.saveButton()->click();
  EXPECT_EQ(MacIdentity::displayName(), std::string(63, 'a'));
  EXPECT_TRUE(MacIdentity::isDisplayNameConfirmed());
  EXPECT_EQ(f.receiver->advertisedDisplayName.value(), std::string(63, 'a'));
  EXPECT_EQ(pane.nameField()->text().toStdString(), std::string(63, 'a'));
  EXPECT_FALSE(pane.saveButton()->isEnabled());

  // Return on a blank draft saves the system's suggestion.
  pane.nameField()->setText(" ");
  Q_EMIT pane.nameField()->returnPressed();
  EXPECT_EQ(MacIdentity::displayName(), MacIdentity::systemSuggestedName());
  EXPECT_EQ(pane.nameField()->text().toStdString(), MacIdentity::systemSuggestedName());
}

TEST(SettingsGeneralPane, TogglesWriteAutoStartAndTheUpdateFlags) {
  Fixture f;
  f.receiver->setAutoStart(true);
  f.updater->setAutomaticallyChecksForUpdates(true);
  f.updater->setAutomaticallyDownloadsUpdates(true);
  {
    // No feed address: updates come from the package manager, and the pane says so.
    SettingsGeneralPane pane(*f.receiver, f.updater);
    EXPECT_FALSE(pane.autoCheck()->isEnabled());
    EXPECT_FALSE(pane.autoDownload()->isEnabled());
    EXPECT_FALSE(pane.autoDownload()->isChecked()) << "nothing is ever downloaded";
    EXPECT_EQ(pane.packageManagerLine()->text().toStdString(),
              L::text("mac.settings.updates.package_manager"));
  }
  f.defaults->set(Updater::feedURLKey, "https://updates.example.org/feed.json");
  SettingsGeneralPane pane(*f.receiver, f.updater);
  const bool wasListening = f.receiver->isListening.value();
  pane.autoReceive()->setChecked(false);
  EXPECT_FALSE(f.receiver->autoStart.value());
  EXPECT_EQ(f.defaults->boolValue(MacReceiverService::autoStartKey), false);
  EXPECT_EQ(f.receiver->isListening.value(), wasListening);

  EXPECT_TRUE(pane.autoCheck()->isEnabled());
  EXPECT_TRUE(pane.autoCheck()->isChecked());
  EXPECT_FALSE(pane.autoDownload()->isEnabled()) << "even with automatic checks on";
  pane.autoCheck()->setChecked(false);
  EXPECT_FALSE(f.updater->automaticallyChecksForUpdates());
  EXPECT_FALSE(f.updater->automaticallyDownloadsUpdates()) << "switching checks off also clears downloads";
  pane.autoCheck()->setChecked(true);
  EXPECT_TRUE(f.updater->automaticallyChecksForUpdates());
  EXPECT_FALSE(f.updater->automaticallyDownloadsUpdates());
}

TEST(SettingsAdvancedPane, ClearsPairingsOnlyWhenConfirmed) {
  Fixture f;
  f.receiver->trustStore().issueToken("phone-anna");
  f.receiver->trustStore().setName("phone-anna", "Anna's iPhone");
  SettingsAdvancedPane pane(*f.receiver);
  pane.show();

  answerNextBox(false);
  pane.clearPairingsButton()->click();
  EXPECT_TRUE(f.receiver->trustStore().isPaired("phone-anna"));

  answerNextBox(true);
  pane.clearPairingsButton()->click();
  EXPECT_FALSE(f.receiver->trustStore().isPaired("phone-anna"));
  EXPECT_TRUE(f.receiver->pairedDeviceFolders->empty());
  // The key repair says what it does, not the system's word for it.
  for (QPushButton* button : pane.findChildren<QPushButton*>())
    EXPECT_FALSE(button->text().contains("access control", Qt::CaseInsensitive))
        << button->text().toStdString();
}

// With a phone paired and a folder shared, no button of the iPhones pane is cut ("Stop", "Ch", "Forg")
// or pushed out of sight by a long path, at the size the window opens with.
TEST(MacSettingsWindow, TheIPhonesPaneWithAPairedPhoneShowsEveryButtonWhole) {
  Fixture f;
  const std::string home = f.sandbox.home().string();
  const std::filesystem::path wedding =
      f.sandbox.home() / "Pictures" / "Weddings 2024" / "Kim and Alex, Lakeside";
  std::filesystem::create_directories(wedding);
  f.receiver->pairedDeviceFolders = {{"2F0C4A1E-8D5B-4C3A-9E7F-1A2B3C4D5E6F", "Anna's iPhone 15 Pro",
                                      home + "/Pictures/Kelmora/Received from Anna's iPhone 15 Pro",
                                      home + "/Pictures/Kelmora/Fallback for Anna's iPhone 15 Pro",
                                      home + "/Pictures/Kelmora/Received from Anna's iPhone 15 Pro", false,
                                      std::nullopt}};
  f.defaults->setString(MacSettingsWindow::sectionKey, "iphones");
  MacSettingsWindow window(*f.receiver, f.updater, f.defaults);
  window.show();
  // The user shares a folder through the pane's own card.
  const auto savedPanel = ReceiverFolderPanels::panel();
  ReceiverFolderPanels::panel() = [&](QWidget*, const MacReceiverService::FolderPanelRequest&) {
    return std::optional<std::filesystem::path>(wedding);
  };
  QAction* share = nullptr;
  // The menu's items as the user opens it: they are listed when the menu is about to show.
  DeviceSharedFoldersCard* card = nullptr;
  for (QWidget* widget : paneOf<SettingsIPhonesPane>(window)->findChildren<QWidget*>()) {
    if (auto* found = dynamic_cast<DeviceSharedFoldersCard*>(widget)) card = found;
  }
  ASSERT_NE(card, nullptr);
  for (QAction* action : card->shareMenu()->actions()) {
    if (action->objectName() == "shareOtherFolder") share = action;
  }
  ASSERT_NE(share, nullptr);
  share->trigger();  // the card opens the picker once the menu has closed
  QApplication::processEvents();
  ReceiverFolderPanels::panel() = savedPanel;
  QApplication::processEvents();
  for (const QSize size : {window.size()}) {
    window.resize(size);
    QApplication::processEvents();
    auto* pane = paneOf<SettingsIPhonesPane>(window);
    ASSERT_NE(pane, nullptr);
    auto* detail = pane->findChild<QScrollArea*>("iphoneDetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(detail->horizontalScrollBar()->isVisible()) << "long paths give way instead of widening";
    int checked = 0;
    for (QPushButton* button : pane->findChildren<QPushButton*>()) {
      if (!button->isVisibleTo(pane)) continue;
      ++checked;
      const QRect shown(button->mapTo(detail->viewport(), QPoint(0, 0)), button->size());
      EXPECT_GE(button->width(), button->sizeHint().width())
          << button->text().toStdString() << " at " << size.width() << "x" << size.height();
      EXPECT_LE(shown.right(), detail->viewport()->width())
          << button->text().toStdString() << " at " << size.width() << "x" << size.height();
    }
    auto* identifier = pane->findChild<QLabel*>("iphoneDeviceID");
    ASSERT_NE(identifier, nullptr);
    EXPECT_GE(identifier->width(), identifier->fontMetrics().horizontalAdvance(identifier->text()))
        << "with room to spare the identifier shows whole";
    EXPECT_GE(checked, 8) << "library, share, unshare, the folder lines' four, forget";
    test::saveReceiveScreenshot(window, "settings-iphones-paired-" + std::to_string(size.width()));
  }
}

// No phone paired: the title and the wrapped explanation show whole, at the window's first size and at
// its smallest, never cut to half a line.
TEST(MacSettingsWindow, TheIPhonesPaneWithoutAPhoneShowsItsWholeExplanation) {
  Fixture f;
  f.defaults->setString(MacSettingsWindow::sectionKey, "iphones");
  MacSettingsWindow window(*f.receiver, f.updater, f.defaults);
  window.show();
  QApplication::processEvents();
  for (const QSize size : {window.size(), window.minimumSize()}) {
    window.resize(size);
    QApplication::processEvents();
    auto* pane = paneOf<SettingsIPhonesPane>(window);
    ASSERT_NE(pane, nullptr);
    for (const char* name : {"iphonesEmptyTitle", "iphonesEmptyBody"}) {
      auto* label = pane->findChild<QLabel*>(name);
      ASSERT_NE(label, nullptr) << name;
      ASSERT_TRUE(label->isVisibleTo(pane)) << name;
      const int needed =
          label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
      EXPECT_GE(label->height(), needed) << name << " at " << size.width() << "x" << size.height();
      EXPECT_GE(label->width(), label->minimumSizeHint().width()) << name;
      const QRect shown(label->mapTo(&window, QPoint(0, 0)), label->size());
      EXPECT_TRUE(window.rect().contains(shown)) << name << " at " << size.width() << "x" << size.height();
    }
    test::saveReceiveScreenshot(window, "settings-iphones-empty-" + std::to_string(size.width()));
  }
}

TEST(MacSettingsWindow, Screenshots) {
  Fixture f;
  f.receiver->advertisedDisplayName = "Mac mini";
  f.receiver->pairedDeviceFolders = {
      {"phone-anna", "Anna's iPhone", "/srv/photos", "/srv/photos", "/srv/photos", false, std::nullopt}};
  MacSettingsWindow window(*f.receiver, f.updater, f.defaults);
  window.resize(820, 600);
  window.show();
  for (MacSettingsSection s : MacSettingsSections::all) {
    f.defaults->setString(MacSettingsWindow::sectionKey, MacSettingsSections::rawValue(s));
    QApplication::processEvents();
    test::saveReceiveScreenshot(window, "settings-" + std::string(MacSettingsSections::rawValue(s)));
  }
}

// The label `name` of the shown row of `locationID` in the Folders pane, or empty.
QString folderRowText(QWidget* pane, const UUID& locationID, const char* name) {
  for (QWidget* row : pane->findChildren<QWidget*>("folderRow")) {
    if (!row->isVisibleTo(pane) ||
        row->property("locationID").toString().toStdString() != locationID.string())
      continue;
    if (auto* label = row->findChild<QLabel*>(name)) return label->text();
  }
  return {};
}

std::vector<std::string> listedPhones(QWidget* pane) {
  std::vector<std::string> names;
  for (auto* list : pane->findChildren<QListWidget*>("iphonesList")) {
    if (!list->isVisibleTo(pane)) continue;
    for (int i = 0; i < list->count(); ++i) names.push_back(list->item(i)->text().toStdString());
  }
  return names;
}

void settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    MainQueue::runUntilIdle();
  }
}

// A pane switched away from may be shown again instead of made anew; it must then show what a new one
// would: phones paired, folders shared and the phone chosen elsewhere while it was hidden.
TEST(MacSettingsWindow, APaneShownAgainShowsWhatChangedWhileItWasHidden) {
  Fixture f;
  test::AllowEveryPairing allowance(*f.receiver);
  f.receiver->start();
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.receiver->isListening.value(); }, std::chrono::seconds(10)));
  const std::filesystem::path weddings = f.sandbox.home() / "Weddings";
  std::filesystem::create_directories(weddings);
  UUID weddingsID;
  f.receiver->saveFolders().withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
    weddingsID = f.receiver->transferLocations().addGranted(weddings, primary).id;
  });
  f.receiver->refreshTransferLocationRows();
  const UUID primaryID = f.receiver->transferLocations().primaryID();

  f.defaults->setString(MacSettingsWindow::sectionKey, "folders");
  MacSettingsWindow window(*f.receiver, f.updater, f.defaults);
  window.show();
  settle();
  QWidget* folders = window.currentPane();
  const QString none = QString::fromStdString(L::text("mac.folders.shared_with_none"));
  ASSERT_EQ(folderRowText(folders, primaryID, "folderSharing"), none);
  f.defaults->setString(MacSettingsWindow::sectionKey, "iphones");
  settle();
  QWidget* iphones = window.currentPane();
  EXPECT_TRUE(listedPhones(iphones).empty());
  f.defaults->setString(MacSettingsWindow::sectionKey, "general");
  settle();

  // Two phones pair (each is given the default folder) and Weddings is shared with the first.
  const std::uint16_t port = f.receiver->advertisedServicePort().value_or(0);
  auto annaOptions = test::mainQueuePhoneOptions("PHONE-ANNA");
  annaOptions.deviceName = "Anna's iPhone";
  auto benOptions = test::mainQueuePhoneOptions("PHONE-BEN");
  benOptions.deviceName = "Ben's iPhone";
  auto anna = test::connectPairedPhone(port, annaOptions);
  auto ben = test::connectPairedPhone(port, benOptions);
  ASSERT_TRUE(anna && ben);
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.receiver->pairedDeviceFolders.value().size() == 2; },
                                  std::chrono::seconds(10)));
  f.receiver->shareFolder(weddingsID, "PHONE-ANNA");
  const auto shownPhone = [&] {
    auto* name = window.currentPane()->findChild<QLabel*>("iphoneName");
    return name != nullptr ? name->text().toStdString() : std::string();
  };
  const auto cardListsWeddings = [&] {
    for (QLabel* label : window.currentPane()->findChildren<QLabel*>()) {
      if (label->isVisibleTo(window.currentPane()) && label->text() == "Weddings") return true;
    }
    return false;
  };

  f.defaults->setString(MacSettingsWindow::sectionKey, "iphones");
  settle();
  EXPECT_EQ(window.currentPane(), iphones) << "the iPhones pane is shown again";
  EXPECT_EQ(listedPhones(window.currentPane()), (std::vector<std::string>{"Anna's iPhone", "Ben's iPhone"}));
  EXPECT_EQ(shownPhone(), "Anna's iPhone");
  EXPECT_TRUE(cardListsWeddings()) << "Anna's card lists the folder shared with her";

  // The main window opens the settings at one phone while they show another pane: that phone is shown.
  f.defaults->setString(MacSettingsWindow::sectionKey, "general");
  settle();
  f.defaults->setString(SettingsIPhonesPane::selectedDeviceKey, "PHONE-BEN");
  f.defaults->setString(MacSettingsWindow::sectionKey, "iphones");
  settle();
  EXPECT_EQ(shownPhone(), "Ben's iPhone");
  EXPECT_FALSE(cardListsWeddings());

  f.defaults->setString(MacSettingsWindow::sectionKey, "folders");
  settle();
  EXPECT_EQ(window.currentPane(), folders) << "the Folders pane is shown again";
  const auto sharedWith = [](std::string names) {
    return QString::fromStdString(L::format("mac.folders.shared_with", {CatalogArgument(names)}));
  };
  EXPECT_EQ(folderRowText(window.currentPane(), primaryID, "folderSharing"),
            sharedWith("Anna's iPhone, Ben's iPhone"));
  EXPECT_EQ(folderRowText(window.currentPane(), weddingsID, "folderSharing"), sharedWith("Anna's iPhone"));
  EXPECT_EQ(window.badge(MacSettingsSection::iphones), 2);
}

// What the user did in a pane does not survive a switch, whether the pane comes back made anew or shown
// again: the Folders pane's notice, its scroll position, the iPhones card's banner.
TEST(MacSettingsWindow, APaneShownAgainKeepsNothingTheUserDidInIt) {
  Fixture f;
  std::vector<TransferLocationRow> rows;
  const UUID primaryID = f.receiver->transferLocations().primaryID();
  rows.push_back(
      {primaryID, "Kelmora", (f.sandbox.home() / "Pictures/Kelmora").string(), true, std::nullopt, false});
  for (int i = 0; i < 60; ++i) {
    rows.push_back({UUID::random(), "Shoot " + std::to_string(i), "/srv/shoots/" + std::to_string(i), false,
                    std::nullopt, false});
  }
  f.receiver->transferLocationRows = rows;
  const std::string home = f.sandbox.home().string();
  f.receiver->pairedDeviceFolders = {{"phone-anna", "Anna's iPhone", home + "/Received", home + "/Fallback",
                                      home + "/Received", false, std::nullopt}};
  f.defaults->setString(MacSettingsWindow::sectionKey, "folders");
  MacSettingsWindow window(*f.receiver, f.updater, f.defaults);
  window.resize(820, 600);
  window.show();
  settle();
  const auto switchAwayAndBack = [&](const char* section) {
    f.defaults->setString(MacSettingsWindow::sectionKey, "general");
    settle();
    f.defaults->setString(MacSettingsWindow::sectionKey, section);
    settle();
  };

  // Scrolled down the library: back at its top.
  auto* scroll = window.currentPane()->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  settle();
  // The window is made wider meanwhile: the pane and its rows take the new width.
  f.defaults->setString(MacSettingsWindow::sectionKey, "general");
  settle();
  window.resize(1000, 640);
  settle();
  f.defaults->setString(MacSettingsWindow::sectionKey, "folders");
  settle();
  scroll = window.currentPane()->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
  EXPECT_EQ(window.currentPane()->width(), window.currentPane()->parentWidget()->width());
  auto* rowList = dynamic_cast<SettingsFoldersPane*>(window.currentPane())->rowList();
  ASSERT_NE(rowList->rowWidget(0), nullptr);
  EXPECT_EQ(rowList->rowWidget(0)->width(), rowList->width());
  EXPECT_GT(rowList->width(), 700);

  // The notice of adding a folder that is already in the library: gone.
  const auto studio = f.sandbox.home() / "Studio";
  std::filesystem::create_directories(studio);
  const auto saved = ReceiverFolderPanels::panel();
  ReceiverFolderPanels::panel() = [&](QWidget*, const MacReceiverService::FolderPanelRequest&) {
    return std::optional<std::filesystem::path>(studio);
  };
  for (int i = 0; i < 2; ++i) {
    window.currentPane()->findChild<QPushButton*>("addFolder")->click();
    settle();
  }
  ReceiverFolderPanels::panel() = saved;
  settle();
  const auto noticeShown = [&] {
    for (QLabel* label : window.currentPane()->findChildren<QLabel*>("folderNotice")) {
      if (label->isVisibleTo(window.currentPane())) return true;
    }
    return false;
  };
  ASSERT_TRUE(noticeShown());
  switchAwayAndBack("folders");
  EXPECT_FALSE(noticeShown());
  EXPECT_EQ(dynamic_cast<SettingsFoldersPane*>(window.currentPane())->notice(), std::nullopt);

  // The banner of a folder just shared with the phone: gone.
  f.defaults->setString(MacSettingsWindow::sectionKey, "iphones");
  settle();
  DeviceSharedFoldersCard* card = nullptr;
  for (QWidget* widget : window.currentPane()->findChildren<QWidget*>()) {
    if (auto* found = dynamic_cast<DeviceSharedFoldersCard*>(widget)) card = found;
  }
  ASSERT_NE(card, nullptr);
  const auto shared = f.sandbox.home() / "Pictures" / "Shared";
  std::filesystem::create_directories(shared);
  ReceiverFolderPanels::panel() = [&](QWidget*, const MacReceiverService::FolderPanelRequest&) {
    return std::optional<std::filesystem::path>(shared);
  };
  card->shareNew();
  ReceiverFolderPanels::panel() = saved;
  settle();
  const auto bannerShown = [&] {
    for (QWidget* row : window.currentPane()->findChildren<QWidget*>("shareBannerRow")) {
      if (row->isVisibleTo(window.currentPane())) return true;
    }
    return false;
  };
  ASSERT_TRUE(bannerShown());
  switchAwayAndBack("iphones");
  EXPECT_FALSE(bannerShown());
}

}  // namespace
}  // namespace kelmora
