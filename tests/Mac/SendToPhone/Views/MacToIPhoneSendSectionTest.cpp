// Guards against a send section that accepts what cannot be sent or hides what happened: drops of
// folders and FIFOs without their message (and a web address given one, as if a file were refused), a
// drop taken while a send runs and then dropped, phones that cannot receive left clickable or shown
// without how they are known, a send that Escape cannot stop from wherever the focus is, progress without
// its bar, an ended send in the wrong words or colour, a completed send without Send Again, names from
// phones read as markup, and a phone refused for a changed key whose message points at an action the user
// cannot find or whose next button sends nothing, whose forgetting reads as a failure; a phone still said
// to be gone once it is back, and a send started below a long list out of sight. Each state is photographed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <fstream>

#include "Mac/App/SendToPhoneShellAdapters.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Security/IPhonePeerKeyPins.hpp"
#include "Mac/SendToPhone/MacIPhoneDiscoveryService.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendService.hpp"
#include "Mac/SendToPhone/Views/MacToIPhoneSendSection.hpp"
#include "Mac/SendToPhone/Views/SendToIPhonePeerRow.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/TestIdentity.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Views/DrawnContrast.hpp"
#include "tools/phone/ReceivingPhone.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using State = MacToIPhoneSendState;

void settleSection() {
  for (int i = 0; i < 4; ++i) {
    MainQueue::runUntilIdle();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void photograph(QWidget& widget, const std::string& name) {
  settleSection();
  const auto folder = test::buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(widget.grab().save(QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
}

struct SectionFixture {
  test::TempDir dir{"kelmora-send-section"};
  TlsIdentity computer = testing::makeSelfSignedP256("Studio");
  TlsIdentity phoneIdentity = testing::makeSelfSignedP256("Ann's phone");
  IPhonePeerKeyPins pins{Keychain(dir / "keychain")};
  MacToIPhoneSendSession::Limits limits{5'000ms, 3'000ms, 10'000ms, 5'000ms};
  MacIPhoneDiscoveryService discovery{
      "0A1B2C3D-0000-4000-8000-00000000C0DE", [](ServiceBrowser::EventHandler) {
        return std::expected<std::unique_ptr<ServiceBrowser>, ServiceDiscoveryError>(
            std::unexpected(ServiceDiscoveryError{}));
      }};
  MacToIPhoneSendService model{[this] {
    MacToIPhoneSendSession::Environment e;
    e.installationID = "0A1B2C3D-0000-4000-8000-00000000C0DE";
    e.displayName = "Studio";
    e.identity = [this] { return std::optional<TlsIdentity>(computer); };
    e.pins = &pins;
    e.limits = limits;
    return e;
  }};
  std::unique_ptr<MacToIPhoneSendSection> section;
  Subscription feed = discovery.changes().subscribe([this] { model.updatePhones(discovery.phones()); });

  SectionFixture() {
    section = std::make_unique<MacToIPhoneSendSection>(model, discovery, nullptr, [this](QWidget*) {
      return std::vector<std::filesystem::path>{write("IMG_0001.jpg", 1'500'000), write("notes.pdf", 20'000)};
    });
    section->resize(640, 760);
    section->show();
    settleSection();
  }

  std::filesystem::path write(const std::string& name, std::size_t size) {
    std::ofstream(dir / name, std::ios::binary) << std::string(size, 'x');
    return dir / name;
  }

  void drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    section->ingestDrop(data);
    settleSection();
  }

  void showPhones(const ReceivingPhone* phone) {
    MacIPhoneDiscoveryService::BrowseResult online{
        {"Kelmora (<b>Ann</b>)", "_kelmora._tcp", "local", "127.0.0.1",
         phone ? phone->port() : std::uint16_t(9), 0},
        {{"i", ReceivingPhone::Script{}.installationID}, {"pmin", "10"}, {"pmax", "10"}, {"plat", "ios"}}};
    discovery.updateKnownIPhones({{"PAIRED-OFFLINE", "Bob's phone"}});
    discovery.applyBrowseResults({online});
    settleSection();
  }

  template <class T = QWidget>
  T* find(const char* name) {
    return section->findChild<T*>(name);
  }
  QLabel* label(const char* name) { return find<QLabel>(name); }
  QPushButton* button(const char* name) { return find<QPushButton>(name); }
  bool shows(const char* name) {
    auto* widget = find(name);
    return widget != nullptr && widget->isVisibleTo(section.get());
  }
  std::vector<SendToIPhonePeerRow*> rows() {
    std::vector<SendToIPhonePeerRow*> out;
    // The row class declares no meta-object of its own, so it is told apart from other buttons here.
    for (auto* button : section->findChildren<QAbstractButton*>())
      if (auto* row = dynamic_cast<SendToIPhonePeerRow*>(button); row && row->isVisibleTo(section.get()))
        out.push_back(row);
    return out;
  }
  std::vector<QFrame*> fileRows() {
    std::vector<QFrame*> out;
    for (auto* row : section->findChildren<QFrame*>("sendFileRow"))
      if (row->isVisibleTo(section.get())) out.push_back(row);
    return out;
  }
  void choosePhone(std::size_t index) {
    QTest::mouseClick(rows().at(index), Qt::LeftButton);
    settleSection();
  }
  // The action buttons the user sees, by name.
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (const char* name : {"cancelSend", "sendAgain", "send"})
      if (shows(name)) out.push_back(name);
    return out;
  }
};

QString textOf(QWidget* widget, QAccessible::Text kind) {
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
  return element ? element->text(kind) : QString();
}

// A real drop on the section's drop target; whether the target took it.
bool dropOnTarget(QWidget* target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Straight to the target's handler: the application delivers drops only from a real drag session.
  static_cast<QObject*>(target)->event(&event);
  return event.isAccepted() && event.dropAction() != Qt::IgnoreAction;
}

QColor textColor(QLabel* label) {
  return label->palette().color(QPalette::WindowText);
}

TEST(MacToIPhoneSendSection, DropsGiveTheirMessages) {
  SectionFixture f;
  EXPECT_TRUE(f.shows("phonesEmpty")) << "no phone at all: the card that says none was found";
  EXPECT_FALSE(f.shows("selectedFiles"));
  photograph(*f.section, "send-section-empty");
  std::filesystem::create_directory(f.dir / "folder");
  ASSERT_EQ(::mkfifo((f.dir / "pipe").c_str(), 0600), 0);

  f.drop({QUrl::fromLocalFile(QString::fromStdString((f.dir / "folder").string()))});
  EXPECT_EQ(f.label("dropRejection")->text().toStdString(), L::text("mac.send_to_iphone.drop_folders"));
  // An item that gives no file is skipped without a message: the drop checks no file, so it names none.
  f.drop({QUrl("https://example.com/a.jpg")});
  EXPECT_FALSE(f.shows("dropRejection"));
  EXPECT_TRUE(f.model.files().empty());
  f.drop({QUrl::fromLocalFile(QString::fromStdString((f.dir / "pipe").string()))});
  EXPECT_EQ(f.label("dropRejection")->text().toStdString(), L::text("mac.send_to_iphone.drop_unsupported"));
  photograph(*f.section, "send-section-drop-refused");
  ASSERT_NE(f.find("dropArea"), nullptr);
  {
    // A drag of files over the area highlights it until it leaves.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((f.dir / "a.jpg").string()))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(f.find("dropArea"))->event(&enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(f.section->dropTargeted());
    EXPECT_TRUE(f.find<ReceiveWidgets::DashboardCard>("dropArea")->highlighted());
    photograph(*f.section, "send-section-drag-over");
    QDragLeaveEvent leave;
    static_cast<QObject*>(f.find("dropArea"))->event(&leave);
    EXPECT_FALSE(f.section->dropTargeted());
    EXPECT_FALSE(f.find<ReceiveWidgets::DashboardCard>("dropArea")->highlighted());
  }
  EXPECT_TRUE(dropOnTarget(f.find("dropArea"),
                           {QUrl::fromLocalFile(QString::fromStdString(f.write("a.jpg", 10).string())),
                            QUrl::fromLocalFile(QString::fromStdString((f.dir / "folder").string()))}));
  settleSection();
  EXPECT_EQ(f.label("dropRejection")->text().toStdString(), L::text("mac.send_to_iphone.drop_partial"));
  EXPECT_EQ(f.fileRows().size(), 1u);
}

TEST(MacToIPhoneSendSection, ProgressBarValues) {
  struct Case {
    std::int64_t transferred, total;
    double fraction;
  };
  for (const auto& c : {Case{0, 0, 1.0}, Case{5, 10, 0.5}, Case{-3, 10, 0.0}, Case{20, 10, 1.0}})
    EXPECT_EQ(MacToIPhoneSendSection::progressFraction(c.transferred, c.total), c.fraction)
        << c.transferred << " of " << c.total;
}

// The phone rows: grouped under headers, each saying how it is known, the chosen one checked; rows that
// cannot receive cannot be chosen and say so to assistive technology. Each file can be removed alone.
TEST(MacToIPhoneSendSection, PhoneRowsFilesAndTheirRemoveButtons) {
  SectionFixture f;
  f.showPhones(nullptr);
  EXPECT_FALSE(f.shows("phonesEmpty"));
  for (const char* header : {"availableHeader", "knownHeader"}) {
    ASSERT_TRUE(f.shows(header)) << header;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(f.find(header));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Heading) << header;
  }
  EXPECT_EQ(textOf(f.find("knownHeader"), QAccessible::Name).toStdString(),
            L::text("mac.send_to_iphone.known_section"));
  auto rows = f.rows();
  ASSERT_EQ(rows.size(), 2u);
  auto* ann = rows[0];
  auto* bob = rows[1];
  EXPECT_EQ(ann->findChild<QLabel*>("peerName")->text().toStdString(), "<b>Ann</b>");
  EXPECT_EQ(ann->findChild<QLabel*>("peerName")->textFormat(), Qt::PlainText);
  EXPECT_EQ(ann->findChild<QLabel*>("peerPresence")->text().toStdString(),
            L::text("mac.send_to_iphone.nearby"));
  EXPECT_EQ(ann->findChild<QLabel*>("peerOffline"), nullptr);
  EXPECT_EQ(bob->findChild<QLabel*>("peerPresence")->text().toStdString(),
            L::text("mac.send_to_iphone.known"));
  EXPECT_EQ(bob->findChild<QLabel*>("peerOffline")->text().toStdString(),
            L::text("mac.send_to_iphone.offline"));
  EXPECT_TRUE(ann->isEnabled());
  EXPECT_FALSE(bob->isEnabled());
  EXPECT_EQ(textOf(bob, QAccessible::Name).toStdString(), "Bob's phone");
  EXPECT_EQ(textOf(bob, QAccessible::Value).toStdString(),
            L::text("mac.send_to_iphone.known") + ", " + L::text("mac.send_to_iphone.offline"));
  EXPECT_EQ(textOf(bob, QAccessible::Help).toStdString(), L::text("mac.send_to_iphone.offline_hint"));
  EXPECT_EQ(textOf(ann, QAccessible::Help).toStdString(), L::text("mac.send_to_iphone.select_phone_hint"));
  EXPECT_NEAR(bob->markColor().alphaF(), ReceiveWidgets::secondaryColor(bob->palette()).alphaF() * 0.4, 0.01);

  f.button("chooseFiles")->click();
  settleSection();
  auto files = f.fileRows();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]->findChild<QLabel*>("fileDetail")->text().toStdString(),
            L::byteCount(1'500'000) + " · " + f.model.files()[0].typeLabel());
  EXPECT_FALSE(f.button("send")->isEnabled()) << "no phone chosen yet";
  QTest::mouseClick(bob, Qt::LeftButton);
  settleSection();
  EXPECT_EQ(f.model.selectedPhoneID(), std::nullopt) << "an offline phone cannot be chosen";
  f.choosePhone(0);
  EXPECT_EQ(f.model.selectedPhoneID(), ReceivingPhone::Script{}.installationID);
  ann = f.rows()[0];
  EXPECT_TRUE(ann->isChosen());
  EXPECT_EQ(ann->markColor(), ann->palette().color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(textOf(ann, QAccessible::Value).toStdString(),
            L::text("mac.send_to_iphone.nearby") + ", " + L::text("mac.send_to_iphone.selected"));
  EXPECT_TRUE(f.button("send")->isEnabled());
  photograph(*f.section, "send-section-files-and-phones");

  auto* remove = f.fileRows()[0]->findChild<QToolButton*>("removeFile");
  EXPECT_EQ(remove->accessibleName().toStdString(), L::macSendRemove("IMG_0001.jpg"));
  QTest::mouseClick(remove, Qt::LeftButton);
  settleSection();
  ASSERT_EQ(f.fileRows().size(), 1u);
  EXPECT_EQ(f.fileRows()[0]->findChild<QLabel*>("fileName")->text().toStdString(), "notes.pdf");
  EXPECT_EQ(f.model.files().size(), 1u);
}

// While a send runs nothing about it can change: the rows, remove, clear and choose are disabled, and a
// drop is refused by the target instead of being taken and then dropped.
TEST(MacToIPhoneSendSection, WhileASendRunsDropsAreRefusedAndEscapeCancels) {
  SectionFixture f;
  ReceivingPhone::Script script;
  script.answer = ReceivingPhone::Answer::silence;
  auto phone = ReceivingPhone::start(f.phoneIdentity, script);
  ASSERT_TRUE(phone);
  f.showPhones(phone.get());
  f.button("chooseFiles")->click();
  settleSection();
  f.choosePhone(0);
  // What the card said while the phone had answered the hello and the offer was on its way.
  std::optional<std::string> whileWaitingForReceiver;
  auto watch = f.model.changes().subscribe([&] {
    if (f.model.state() == State::waitingForReceiver)
      whileWaitingForReceiver = f.label("sendStatus")->text().toStdString();
  });
  f.button("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.model.state() == State::waitingForAcceptance; }, 10s));
  settleSection();
  EXPECT_EQ(whileWaitingForReceiver, L::macSendWaitingFor("<b>Ann</b>"));
  EXPECT_EQ(f.label("sendStatus")->text().toStdString(), L::text("mac.send_to_iphone.waiting_acceptance"));
  EXPECT_TRUE(f.shows("choosingDestination"));
  EXPECT_FALSE(f.shows("sendProgress"));
  EXPECT_EQ(f.actions(), std::vector<std::string>{"cancelSend"});
  for (auto* row : f.rows()) {
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(textOf(row, QAccessible::Help).toStdString(), L::text("mac.send_to_iphone.offline_hint"));
  }
  EXPECT_TRUE(f.rows()[0]->isChosen()) << "the chosen phone keeps its check mark";
  EXPECT_FALSE(f.button("chooseFiles")->isEnabled());
  EXPECT_FALSE(f.button("clearFiles")->isEnabled());
  EXPECT_FALSE(f.fileRows()[0]->findChild<QToolButton*>("removeFile")->isEnabled());
  ASSERT_NE(f.find("dropArea"), nullptr);
  EXPECT_FALSE(dropOnTarget(f.find("dropArea"),
                            {QUrl::fromLocalFile(QString::fromStdString(f.write("late.jpg", 10).string()))}));
  settleSection();
  EXPECT_EQ(f.model.files().size(), 2u);
  EXPECT_FALSE(f.shows("dropRejection"));
  photograph(*f.section, "send-section-waiting");

  // Escape cancels from wherever the focus is in the window, not only inside the section.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* elsewhere = new QLineEdit(&window);
  layout->addWidget(elsewhere);
  layout->addWidget(f.section.get());
  struct GiveBack {
    QWidget* section;
    ~GiveBack() { section->setParent(nullptr); }
  } giveBack{f.section.get()};
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  elsewhere->setFocus();
  ASSERT_TRUE(elsewhere->hasFocus());
  QTest::keyClick(elsewhere, Qt::Key_Escape);
  settleSection();
  EXPECT_EQ(f.model.state(), State::cancelled);
  EXPECT_TRUE(phone->waitUntil([](const auto& seen) { return seen.peerClosed; }));
  EXPECT_EQ(f.label("sendResult")->text().toStdString(), L::text("mac.send_to_iphone.cancelled"));
  EXPECT_NE(textColor(f.label("sendResult")), QColor(0xe0, 0x2f, 0x25)) << "a cancel is no failure";
  EXPECT_EQ(f.actions(), std::vector<std::string>{"send"});
}

TEST(MacToIPhoneSendSection, ProgressCompletionAndSendAgain) {
  SectionFixture f;
  auto phone = ReceivingPhone::start(f.phoneIdentity, {});
  ASSERT_TRUE(phone);
  f.showPhones(phone.get());
  f.button("chooseFiles")->click();
  settleSection();
  f.choosePhone(0);
  bool photographedProgress = false;
  std::string bytesShown;
  int barValue = -1;
  auto shots = f.model.changes().subscribe([&] {
    if (!photographedProgress && f.model.progress() && f.model.progress()->transferredBytes > 0 &&
        f.model.state() == State::transferring) {
      photographedProgress = true;
      QCoreApplication::processEvents();
      const auto& p = *f.model.progress();
      bytesShown = f.label("progressBytes")->text().toStdString();
      EXPECT_EQ(bytesShown, L::macSendBytesOf(p.transferredBytes, p.totalBytes));
      EXPECT_TRUE(f.shows("sendProgress"));
      barValue = f.find<QProgressBar>("sendProgress")->value();
      EXPECT_EQ(barValue, static_cast<int>(std::lround(1000.0 * p.transferredBytes / p.totalBytes)));
      EXPECT_EQ(f.label("progressFile")->text().toStdString(), p.filename);
      EXPECT_EQ(f.find("sendProgress")->accessibleDescription().toStdString(),
                L::macSendTransferring(p.currentIndex, p.totalItems) + ", " + bytesShown);
      f.section->grab().save(QString::fromStdString(
          (test::buildDirectory() / "artifacts" / "screenshots" / "send-section-transferring.png").string()));
    }
  });
  f.button("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return isFinished(f.model.state()); }, 15s));
  settleSection();
  EXPECT_EQ(f.model.state(), State::completed);
  EXPECT_TRUE(photographedProgress);
  EXPECT_GT(barValue, 0);
  EXPECT_FALSE(f.shows("selectedFiles"));
  EXPECT_TRUE(f.shows("completedStatus"));
  EXPECT_EQ(f.label("completedDetail")->text().toStdString(), L::macSendCompletedDetail(2, "<b>Ann</b>"));
  EXPECT_EQ(f.actions(), std::vector<std::string>{"sendAgain"});
  photograph(*f.section, "send-section-completed");
  f.button("sendAgain")->click();
  settleSection();
  EXPECT_EQ(f.model.state(), State::idle);
  EXPECT_FALSE(f.shows("completedStatus"));
  EXPECT_FALSE(f.shows("sendResult"));
  EXPECT_EQ(f.actions(), std::vector<std::string>{"send"});
}

// An ended send says how in red, in the words the user can act on: a phone that never answered reads
// as a lost connection.
TEST(MacToIPhoneSendSection, EndedSendsSayHowInRed) {
  struct Case {
    const char* name;
    ReceivingPhone::Answer answer;
    std::optional<std::string> reason;
    const char* key;
  };
  const Case cases[] = {
      {"declined", ReceivingPhone::Answer::reject, "userDeclined", "mac.send_to_iphone.declined"},
      {"busy", ReceivingPhone::Answer::reject, "busy", "mac.send_to_iphone.busy"},
      {"no answer", ReceivingPhone::Answer::silence, std::nullopt, "mac.send_to_iphone.connection_lost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SectionFixture f;
    f.limits.decision = 300ms;
    ReceivingPhone::Script script;
    script.answer = c.answer;
    script.rejectReason = c.reason;
    auto phone = ReceivingPhone::start(f.phoneIdentity, script);
    ASSERT_TRUE(phone);
    f.showPhones(phone.get());
    f.button("chooseFiles")->click();
    settleSection();
    f.choosePhone(0);
    f.button("send")->click();
    ASSERT_TRUE(MainQueue::runUntil([&] { return isFinished(f.model.state()); }, 20s));
    settleSection();
    EXPECT_EQ(f.label("sendResult")->text().toStdString(), L::text(c.key));
    EXPECT_EQ(textColor(f.label("sendResult")), QColor(0xe0, 0x2f, 0x25));
    EXPECT_EQ(f.actions(), std::vector<std::string>{"send"});
    EXPECT_TRUE(f.shows("selectedFiles")) << "the files stay, to be sent again";
    if (c.answer == ReceivingPhone::Answer::silence) photograph(*f.section, "send-section-timed-out");
  }
}

// A phone found on the network, never paired, whose key differs from the one this computer trusted at
// an earlier send (it was reinstalled): the refusal says so and offers, right there, to forget the old
// key; Settings lists only paired phones, so the message cannot send the user there. After forgetting,
// the one button the user sees sends, and the send trusts the key the phone presents now.
TEST(MacToIPhoneSendSection, AChangedKeyOfAnUnpairedPhoneCanBeForgottenWhereTheMessageSays) {
  SectionFixture f;
  const std::string phoneID = ReceivingPhone::Script{}.installationID;
  ASSERT_TRUE(f.pins.pin(phoneID, KelmoraTLS::Fingerprint{}));
  auto phone = ReceivingPhone::start(f.phoneIdentity, {});
  ASSERT_TRUE(phone);
  f.showPhones(phone.get());
  f.button("chooseFiles")->click();
  settleSection();
  f.choosePhone(0);
  ASSERT_NE(f.button("forgetPhoneKey"), nullptr) << "the section has no way to forget an old key";
  EXPECT_FALSE(f.shows("forgetPhoneKey"));
  f.button("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return isFinished(f.model.state()); }, 15s));
  settleSection();
  EXPECT_EQ(f.model.state(), State::failed);
  EXPECT_TRUE(phone->snapshot().received.empty());
  EXPECT_EQ(f.label("sendResult")->text().toStdString(),
            L::format("mac.send_to_iphone.phone_key_changed", {std::string("<b>Ann</b>")}));
  ASSERT_TRUE(f.shows("forgetPhoneKey")) << "the message names an action that is not there";
  photograph(*f.section, "send-section-key-changed");

  QTest::mouseClick(f.button("forgetPhoneKey"), Qt::LeftButton);
  settleSection();
  const auto forgotten = f.pins.pinned(phoneID);
  ASSERT_TRUE(forgotten);
  EXPECT_FALSE(forgotten->has_value()) << "the old key is still trusted";
  EXPECT_EQ(f.label("sendResult")->text().toStdString(),
            L::format("mac.send_to_iphone.phone_key_forgotten", {std::string("<b>Ann</b>")}));
  EXPECT_NE(textColor(f.label("sendResult")), QColor(0xe0, 0x2f, 0x25)) << "good news shown as a failure";
  EXPECT_FALSE(f.shows("forgetPhoneKey"));

  // "Send again", as the message says: the button there must send, not only reset the section.
  ASSERT_EQ(f.actions(), std::vector<std::string>{"send"});
  ASSERT_TRUE(f.button("send")->isEnabled());
  f.button("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return isFinished(f.model.state()); }, 15s));
  EXPECT_EQ(f.model.state(), State::completed);
  EXPECT_EQ(phone->snapshot().files.size(), 2u);
  const auto pinned = f.pins.pinned(phoneID);
  ASSERT_TRUE(pinned && *pinned);
  EXPECT_NE(**pinned, KelmoraTLS::Fingerprint{}) << "the key the phone presents now is trusted";
}

// The send section in the assembled window (its model fed the phones discovery lists, as the application
// wires them), one phone online, at a size of the test's choosing.
struct SendWindowRoad {
  test::XdgSandbox sandbox;
  TlsIdentity phoneIdentity = testing::makeSelfSignedP256("Ann's phone");
  ReceivingPhone::Script script;
  std::unique_ptr<ReceivingPhone> phone;
  MacIPhoneDiscoveryService* discovery = nullptr;
  std::shared_ptr<IPhoneDiscoveryShellAdapter> discoveryAdapter;
  std::shared_ptr<IPhoneSendShellAdapter> sendAdapter;
  PlaceholderReceiver receiver;
  std::shared_ptr<Defaults> defaults =
      std::make_shared<Defaults>("app.kelmora", sandbox.configHome() / "send-road.json",
                                 Defaults::Options{.autoFlushDelay = std::nullopt});
  std::unique_ptr<MacMainWindow> window;
  MacToIPhoneSendSection* section = nullptr;
  test::TempDir files{"kelmora-send-road"};
  MacIPhoneDiscoveryService::BrowseResult online;

  explicit SendWindowRoad(QSize size) {
    script.answer = ReceivingPhone::Answer::silence;
    phone = ReceivingPhone::start(phoneIdentity, script);
    EXPECT_TRUE(phone);
    if (!phone) return;
    auto discoveryService = std::make_unique<MacIPhoneDiscoveryService>(
        "0A1B2C3D-0000-4000-8000-00000000C0DE", [](ServiceBrowser::EventHandler) {
          return std::expected<std::unique_ptr<ServiceBrowser>, ServiceDiscoveryError>(
              std::unexpected(ServiceDiscoveryError{}));
        });
    discovery = discoveryService.get();
    discoveryAdapter = std::make_shared<IPhoneDiscoveryShellAdapter>(std::move(discoveryService));
    sendAdapter = std::make_shared<IPhoneSendShellAdapter>(*discoveryAdapter);
    defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    environment.reveal = [] {};
    window = std::make_unique<MacMainWindow>(receiver, discoveryAdapter, sendAdapter, std::move(environment));
    window->resize(size);
    window->show();
    window->model().mainMode.set(MacMainMode::send);
    window->refreshNow();
    settleSection();
    section = window->findChild<MacToIPhoneSendSection*>("sendToIPhoneSection");
    EXPECT_NE(section, nullptr);
    online = {{"Kelmora (Ann)", "_kelmora._tcp", "local", "127.0.0.1", phone->port(), 0},
              {{"i", script.installationID}, {"pmin", "10"}, {"pmax", "10"}, {"plat", "ios"}}};
    discovery->applyBrowseResults({online});
    settleSection();
  }

  MacToIPhoneSendService& model() { return *sendAdapter->sendModel(); }
  // Drops `count` files of 20 kB on the section, the last `videos` of them videos.
  bool dropFiles(int count, int videos = 0) {
    QList<QUrl> urls;
    for (int i = 1; i <= count; ++i) {
      const auto path = files / ("IMG_" + std::to_string(1000 + i) + (i > count - videos ? ".mov" : ".jpg"));
      std::ofstream(path, std::ios::binary) << std::string(20'000, 'x');
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    }
    QMimeData dropped;
    dropped.setUrls(urls);
    const bool taken = section->ingestDrop(dropped);
    settleSection();
    return taken;
  }
  SendToIPhonePeerRow* row() {
    for (auto* button : section->findChildren<QAbstractButton*>())
      if (auto* peer = dynamic_cast<SendToIPhonePeerRow*>(button); peer && peer->isVisibleTo(section))
        return peer;
    return nullptr;
  }
  // The widget named `name` lies wholly inside what the window shows of the section now.
  bool inView(const char* name) {
    auto* widget = section->findChild<QWidget*>(name);
    return widget != nullptr && inView(widget);
  }
  bool inView(QWidget* widget) {
    if (!widget->isVisibleTo(section)) return false;
    for (QWidget* clip = widget->parentWidget(); clip != nullptr; clip = clip->parentWidget()) {
      const QRect shown(widget->mapTo(clip, QPoint(0, 0)), widget->size());
      if (!QRect(QPoint(0, 0), clip->size()).contains(shown)) return false;
      if (clip == window.get()) break;
    }
    return true;
  }
};

// With twenty files chosen in a window of the smallest height, a phone that went and came back is no
// longer said to be gone, and a send started below the long list shows its card and Cancel without the
// user scrolling to find them.
TEST(MacToIPhoneSendSection, InTheWindowAPhoneBackIsNotSaidGoneAndASendBelowManyFilesComesIntoView) {
  SendWindowRoad road(QSize(900, 560));
  ASSERT_NE(road.section, nullptr);
  ASSERT_TRUE(road.dropFiles(20));
  ASSERT_EQ(road.model().files().size(), 20u);
  auto* unavailable = road.section->findChild<QLabel*>("phoneUnavailable");
  ASSERT_NE(road.row(), nullptr);
  road.row()->click();
  settleSection();
  ASSERT_EQ(road.model().selectedPhoneID(), road.script.installationID);

  // The phone leaves the network: its choice goes, and the section says why.
  road.discovery->applyBrowseResults({});
  settleSection();
  EXPECT_FALSE(road.model().selectedPhoneID());
  EXPECT_TRUE(unavailable->isVisibleTo(road.section));
  EXPECT_EQ(unavailable->text().toStdString(), L::text("mac.send_to_iphone.phone_unavailable"));
  // It is back: saying it is gone would now be wrong; the user chooses it again.
  road.discovery->applyBrowseResults({road.online});
  settleSection();
  EXPECT_FALSE(unavailable->isVisibleTo(road.section)) << "a phone listed again is still said to be gone";
  EXPECT_FALSE(road.model().selectedPhoneID()) << "nothing the user did not choose becomes the target";
  ASSERT_NE(road.row(), nullptr);
  road.row()->click();
  settleSection();

  road.section->findChild<QPushButton*>("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return road.model().state() == State::waitingForAcceptance; }, 10s));
  settleSection();
  EXPECT_TRUE(road.inView("transferStatus")) << "the send's card opened out of sight";
  EXPECT_TRUE(road.inView("cancelSend")) << "Cancel opened out of sight";
  photograph(*road.window, "send-section-many-files-running");
  QTest::mouseClick(road.section->findChild<QPushButton*>("cancelSend"), Qt::LeftButton);
  settleSection();
  EXPECT_EQ(road.model().state(), State::cancelled);
  EXPECT_TRUE(road.inView("sendResult"));
  EXPECT_TRUE(road.inView("send"));
}

// In a 1024 × 700 window with twenty files chosen, the phone to send to and Send stay in reach without
// scrolling past the list, and the started send's card shows Cancel whole.
TEST(MacToIPhoneSendSection, InASmallWindowThePhonesSendAndCancelStayInReachOfManyFiles) {
  SendWindowRoad road(QSize(1024, 700));
  ASSERT_NE(road.section, nullptr);
  ASSERT_TRUE(road.dropFiles(20));
  ASSERT_EQ(road.model().files().size(), 20u);
  photograph(*road.window, "send-section-small-window-many-files");
  ASSERT_NE(road.row(), nullptr);
  EXPECT_TRUE(road.inView(road.row())) << "the phone list is below the fold";
  EXPECT_TRUE(road.inView("send")) << "Send is below the fold";
  road.row()->click();
  settleSection();
  road.section->findChild<QPushButton*>("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return road.model().state() == State::waitingForAcceptance; }, 10s));
  settleSection();
  photograph(*road.window, "send-section-small-window-started");
  EXPECT_TRUE(road.inView("transferStatus"));
  auto* cancel = road.section->findChild<QPushButton*>("cancelSend");
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(road.inView(cancel)) << "Cancel is cut";
  EXPECT_GE(cancel->height(), cancel->sizeHint().height()) << "Cancel is cut at the bottom";
  QTest::mouseClick(cancel, Qt::LeftButton);
  settleSection();
  EXPECT_EQ(road.model().state(), State::cancelled);
}

// The same window as a photographer meets it: photos and videos (the summary's second line) and a phone
// paired earlier that is offline now (a second group of phones). Send and the started send's Cancel stand
// whole inside the page, their texts whole on them, and the offline phone's "Known" is readable (4.5:1)
// on its disabled row.
TEST(MacToIPhoneSendSection, InASmallWindowWithAnOfflinePhoneSendAndCancelAreWholeAndKnownIsReadable) {
  SendWindowRoad road(QSize(1024, 700));
  ASSERT_NE(road.section, nullptr);
  road.discovery->updateKnownIPhones({{"PAIRED-OFFLINE", "Bob's phone"}});
  settleSection();
  ASSERT_TRUE(road.dropFiles(20, 4));
  ASSERT_EQ(road.model().files().size(), 20u);
  const auto whole = [&](const char* name) {
    auto* button = road.section->findChild<QPushButton*>(name);
    if (button == nullptr) return ::testing::AssertionFailure() << name << " is missing";
    if (!road.inView(button)) return ::testing::AssertionFailure() << name << " is not wholly in the page";
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    if (text > button->contentsRect().width() || button->height() < button->sizeHint().height())
      return ::testing::AssertionFailure()
             << name << " is cut: " << button->width() << "x" << button->height();
    return ::testing::AssertionSuccess();
  };
  ASSERT_NE(road.row(), nullptr);
  road.row()->click();
  settleSection();
  photograph(*road.window, "send-section-small-window-offline-phone");
  EXPECT_TRUE(whole("send"));

  SendToIPhonePeerRow* offline = nullptr;
  for (auto* row : road.section->findChildren<SendToIPhonePeerRow*>())
    if (row->isVisibleTo(road.section) && !row->isEnabled()) offline = row;
  ASSERT_NE(offline, nullptr);
  road.section->findChild<QScrollArea*>("sendScroll")->ensureWidgetVisible(offline);
  settleSection();
  auto* known = offline->findChild<QLabel*>("peerPresence");
  ASSERT_NE(known, nullptr);
  ASSERT_EQ(known->text().toStdString(), L::text("mac.send_to_iphone.known"));
  const QImage shot = road.window->grab().toImage();
  EXPECT_GE(test::drawnContrast(shot, *road.window, *known), 4.5) << "\"Known\" on an offline phone's row";

  road.section->findChild<QPushButton*>("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return road.model().state() == State::waitingForAcceptance; }, 10s));
  settleSection();
  photograph(*road.window, "send-section-small-window-offline-phone-started");
  EXPECT_TRUE(whole("cancelSend"));
  road.model().cancel();
  settleSection();
}

}  // namespace
}  // namespace kelmora
