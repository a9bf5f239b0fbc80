// Guards against a send section that accepts what cannot be sent or hides what happened: drops of
// folders, web addresses and FIFOs without their message, phones that cannot receive left clickable,
// a send that Escape cannot stop, names from phones read as markup, and a phone refused for a changed
// key whose message points at an action the user cannot find. Each state is photographed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <fstream>

#include "Mac/Foundation/L.hpp"
#include "Mac/Security/IPhonePeerKeyPins.hpp"
#include "Mac/SendToPhone/MacIPhoneDiscoveryService.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendService.hpp"
#include "Mac/SendToPhone/Views/MacToIPhoneSendSection.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/TestIdentity.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tools/phone/ReceivingPhone.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using State = MacToIPhoneSendState;

void settleSection() {
  for (int i = 0; i < 4; ++i) {
    MainQueue::runUntilIdle();
    QCoreApplication::processEvents();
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
    e.limits = {5'000ms, 3'000ms, 10'000ms, 5'000ms};
    return e;
  }};
  std::unique_ptr<MacToIPhoneSendSection> section;
  Subscription feed = discovery.changes().subscribe([this] { model.updatePhones(discovery.phones()); });

  SectionFixture() {
    section = std::make_unique<MacToIPhoneSendSection>(model, discovery, nullptr, [this](QWidget*) {
      return std::vector<std::filesystem::path>{write("IMG_0001.jpg", 1'500'000), write("notes.pdf", 20'000)};
    });
    section->resize(640, 520);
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

  QLabel* label(const char* name) { return section->findChild<QLabel*>(name); }
  QPushButton* button(const char* name) { return section->findChild<QPushButton*>(name); }
  QListWidget* list(const char* name) { return section->findChild<QListWidget*>(name); }
};

TEST(MacToIPhoneSendSection, DropsGiveTheirMessages) {
  SectionFixture f;
  photograph(*f.section, "send-section-empty");
  std::filesystem::create_directory(f.dir / "folder");
  ASSERT_EQ(::mkfifo((f.dir / "pipe").c_str(), 0600), 0);

  f.drop({QUrl::fromLocalFile(QString::fromStdString((f.dir / "folder").string()))});
  EXPECT_EQ(f.label("sendNotice")->text().toStdString(), L::text("mac.send_to_iphone.drop_folders"));
  f.drop({QUrl("https://example.com/a.jpg")});
  EXPECT_EQ(f.label("sendNotice")->text().toStdString(), L::text("mac.send_to_iphone.drop_unsupported"));
  f.drop({QUrl::fromLocalFile(QString::fromStdString((f.dir / "pipe").string()))});
  EXPECT_EQ(f.label("sendNotice")->text().toStdString(), L::text("mac.send_to_iphone.drop_unsupported"));
  photograph(*f.section, "send-section-drop-refused");
  f.drop({QUrl::fromLocalFile(QString::fromStdString(f.write("a.jpg", 10).string())),
          QUrl::fromLocalFile(QString::fromStdString((f.dir / "folder").string()))});
  EXPECT_EQ(f.label("sendNotice")->text().toStdString(), L::text("mac.send_to_iphone.drop_partial"));
  EXPECT_EQ(f.list("sendFiles")->count(), 1);
}

TEST(MacToIPhoneSendSection, PhonesThatCannotReceiveAreDisabledAndNamesArePlain) {
  SectionFixture f;
  f.showPhones(nullptr);
  auto* phones = f.list("sendPhones");
  ASSERT_EQ(phones->count(), 2);
  EXPECT_EQ(phones->item(0)->text().toStdString(), "<b>Ann</b>");
  EXPECT_TRUE(phones->item(0)->flags() & Qt::ItemIsEnabled);
  EXPECT_FALSE(phones->item(1)->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(f.label("sendStatus")->textFormat(), Qt::PlainText);
  f.button("chooseFiles")->click();
  settleSection();
  EXPECT_EQ(f.list("sendFiles")->count(), 2);
  EXPECT_FALSE(f.button("send")->isEnabled());
  phones->setCurrentRow(0);
  settleSection();
  EXPECT_TRUE(f.button("send")->isEnabled());
  photograph(*f.section, "send-section-files-and-phones");
}

TEST(MacToIPhoneSendSection, SendShowsEachStateAndEscapeCancels) {
  SectionFixture f;
  ReceivingPhone::Script script;
  script.answer = ReceivingPhone::Answer::silence;
  auto phone = ReceivingPhone::start(f.phoneIdentity, script);
  ASSERT_TRUE(phone);
  f.showPhones(phone.get());
  f.button("chooseFiles")->click();
  f.list("sendPhones")->setCurrentRow(0);
  settleSection();
  f.button("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.model.state() == State::waitingForAcceptance; }, 10s));
  settleSection();
  EXPECT_NE(f.label("sendStatus")->text().toStdString().find("Ann"), std::string::npos);
  EXPECT_FALSE(f.list("sendPhones")->item(0)->flags() & Qt::ItemIsEnabled);
  photograph(*f.section, "send-section-waiting");
  QTest::keyClick(f.section.get(), Qt::Key_Escape);
  settleSection();
  EXPECT_EQ(f.model.state(), State::cancelled);
  EXPECT_TRUE(phone->waitUntil([](const auto& seen) { return seen.peerClosed; }));
}

TEST(MacToIPhoneSendSection, ProgressCompletionAndDecline) {
  SectionFixture f;
  auto phone = ReceivingPhone::start(f.phoneIdentity, {});
  ASSERT_TRUE(phone);
  f.showPhones(phone.get());
  f.button("chooseFiles")->click();
  f.list("sendPhones")->setCurrentRow(0);
  settleSection();
  bool photographedProgress = false;
  auto shots = f.model.changes().subscribe([&] {
    if (!photographedProgress && f.model.progress() && f.model.progress()->transferredBytes > 0 &&
        f.model.state() == State::transferring) {
      photographedProgress = true;
      QCoreApplication::processEvents();
      f.section->grab().save(QString::fromStdString(
          (test::buildDirectory() / "artifacts" / "screenshots" / "send-section-transferring.png").string()));
    }
  });
  f.button("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return isFinished(f.model.state()); }, 15s));
  EXPECT_EQ(f.model.state(), State::completed);
  EXPECT_TRUE(photographedProgress);
  photograph(*f.section, "send-section-completed");

  ReceivingPhone::Script declining;
  declining.answer = ReceivingPhone::Answer::reject;
  declining.rejectReason = "userDeclined";
  phone->setScript(declining);
  f.button("chooseFiles")->click();
  f.list("sendPhones")->setCurrentRow(0);
  settleSection();
  f.button("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return isFinished(f.model.state()); }, 15s));
  settleSection();
  EXPECT_EQ(f.label("sendStatus")->text().toStdString(), L::text("mac.send_to_iphone.declined"));
  photograph(*f.section, "send-section-declined");
}

// A phone found on the network, never paired, whose key differs from the one this computer trusted at
// an earlier send (it was reinstalled): the refusal says so and offers, right there, to forget the old
// key; Settings lists only paired phones, so the message cannot send the user there. After forgetting,
// the next send goes through and trusts the key the phone presents now.
TEST(MacToIPhoneSendSection, AChangedKeyOfAnUnpairedPhoneCanBeForgottenWhereTheMessageSays) {
  SectionFixture f;
  const std::string phoneID = ReceivingPhone::Script{}.installationID;
  ASSERT_TRUE(f.pins.pin(phoneID, KelmoraTLS::Fingerprint{}));
  auto phone = ReceivingPhone::start(f.phoneIdentity, {});
  ASSERT_TRUE(phone);
  f.showPhones(phone.get());
  f.button("chooseFiles")->click();
  f.list("sendPhones")->setCurrentRow(0);
  settleSection();
  ASSERT_NE(f.button("forgetPhoneKey"), nullptr) << "the section has no way to forget an old key";
  EXPECT_FALSE(f.button("forgetPhoneKey")->isVisibleTo(f.section.get()));
  f.button("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return isFinished(f.model.state()); }, 15s));
  settleSection();
  EXPECT_EQ(f.model.state(), State::failed);
  EXPECT_TRUE(phone->snapshot().received.empty());
  EXPECT_EQ(f.label("sendStatus")->text().toStdString(),
            L::format("mac.send_to_iphone.phone_key_changed", {std::string("<b>Ann</b>")}));
  ASSERT_TRUE(f.button("forgetPhoneKey")->isVisibleTo(f.section.get()))
      << "the message names an action that is not there";
  photograph(*f.section, "send-section-key-changed");

  QTest::mouseClick(f.button("forgetPhoneKey"), Qt::LeftButton);
  settleSection();
  const auto forgotten = f.pins.pinned(phoneID);
  ASSERT_TRUE(forgotten);
  EXPECT_FALSE(forgotten->has_value()) << "the old key is still trusted";
  EXPECT_EQ(f.label("sendStatus")->text().toStdString(),
            L::format("mac.send_to_iphone.phone_key_forgotten", {std::string("<b>Ann</b>")}));
  EXPECT_FALSE(f.button("forgetPhoneKey")->isVisibleTo(f.section.get()));

  f.list("sendPhones")->setCurrentRow(0);
  settleSection();
  f.button("send")->click();
  ASSERT_TRUE(MainQueue::runUntil([&] { return isFinished(f.model.state()); }, 15s));
  EXPECT_EQ(f.model.state(), State::completed);
  const auto pinned = f.pins.pinned(phoneID);
  ASSERT_TRUE(pinned && *pinned);
  EXPECT_NE(**pinned, KelmoraTLS::Fingerprint{}) << "the key the phone presents now is trusted";
}

}  // namespace
}  // namespace kelmora
