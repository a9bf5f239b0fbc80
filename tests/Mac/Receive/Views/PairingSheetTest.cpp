// Guards against a pairing sheet that shows another code than the phone derives, renders a phone's
// name as markup, keeps a stale code, lets a click meant for one phone's code pair the phone whose code
// has just replaced it, or whose refuse button or Escape does not refuse the phone; and a help sheet
// that does not close with Return.
#include "Mac/Receive/Views/PairingSheet.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "Mac/Receive/Views/ReceiveDeviceTile.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/Receiver/ShellPairingHarness.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

TEST(PairingSheet, ShowsTheCodeAsGivenAndThePhonesNameAsPlainText) {
  struct Case {
    std::optional<std::string> code;
    std::optional<std::string> hint;
    QString shownCode;
    bool nameLine;
  };
  const QString dashes = QString::fromUtf8("\u2014\u2014\u2014\u2014");
  for (const Case& c :
       {Case{"482 913", "Anna's iPhone", "482 913", true}, Case{"482 913", "", "482 913", false},
        Case{"482 913", std::nullopt, "482 913", false}, Case{"", "Anna", dashes, true},
        Case{std::nullopt, std::nullopt, dashes, false},
        Case{"007 000", "<img src=/etc/passwd><b>Ben</b>", "007 000", true}}) {
    PairingSheet sheet;
    sheet.setCode(c.code, c.hint);
    EXPECT_EQ(sheet.codeLabel()->text(), c.shownCode);
    EXPECT_EQ(sheet.peerLabel()->isVisibleTo(&sheet), c.nameLine) << c.hint.value_or("<none>");
    EXPECT_EQ(sheet.peerLabel()->textFormat(), Qt::PlainText);
    if (c.nameLine) {
      EXPECT_TRUE(sheet.peerLabel()->text().contains(QString::fromStdString(*c.hint)))
          << "the name is shown as typed, never interpreted";
    }
  }
}

TEST(PairingSheet, RefuseAndEscapeRejectTheSheetAndReturnClosesTheHelp) {
  for (bool escape : {false, true}) {
    PairingSheet sheet;
    sheet.setCode("111 222", "Anna");
    sheet.show();
    int rejected = 0;
    QObject::connect(&sheet, &QDialog::rejected, [&] { ++rejected; });
    if (escape) {
      QTest::keyClick(&sheet, Qt::Key_Escape);
    } else {
      QTest::mouseClick(sheet.refuseButton(), Qt::LeftButton);
    }
    EXPECT_EQ(rejected, 1);
  }
  PairingHelpSheet help;
  help.show();
  int accepted = 0;
  QObject::connect(&help, &QDialog::accepted, [&] { ++accepted; });
  QTest::keyClick(&help, Qt::Key_Return);
  EXPECT_EQ(accepted, 1);
}

bool waitUntilAllowable(const PairingSheet& sheet) {
  return QTest::qWaitFor([&] { return sheet.allowButton()->isEnabled(); }, 5000);
}

TEST(PairingSheet, AllowIsTheDefaultButtonAndAsksAgainForAnotherCode) {
  PairingSheet sheet;
  sheet.setCode("111 222", "Anna");
  sheet.setConsent(false, std::nullopt);
  sheet.show();
  EXPECT_TRUE(sheet.allowButton()->isDefault());
  EXPECT_FALSE(sheet.allowButton()->isEnabled()) << "a code that just appeared is not allowed blindly";
  EXPECT_FALSE(sheet.changedLabel()->isVisibleTo(&sheet)) << "the first code replaces nothing";
  ASSERT_TRUE(waitUntilAllowable(sheet));
  EXPECT_FALSE(sheet.allowedLabel()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.shownCode(), "111 222");
  sheet.setConsent(true, std::string("Wrong pairing code from <b>Anna</b>"));
  EXPECT_FALSE(sheet.allowButton()->isEnabled()) << "allowed once is enough";
  EXPECT_TRUE(sheet.allowedLabel()->isVisibleTo(&sheet));
  EXPECT_TRUE(sheet.noticeLabel()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.noticeLabel()->textFormat(), Qt::PlainText);
  sheet.setCode("333 444", "Ben");  // another phone's code: its own allowance
  sheet.setConsent(false, std::nullopt);
  EXPECT_TRUE(sheet.changedLabel()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.changedLabel()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(sheet.changedLabel()->text().contains("Ben"));
  EXPECT_FALSE(sheet.noticeLabel()->isVisibleTo(&sheet));
  ASSERT_TRUE(waitUntilAllowable(sheet));
  sheet.setCode(std::nullopt, std::nullopt);
  EXPECT_FALSE(sheet.allowButton()->isEnabled()) << "nothing to allow without a code";
  EXPECT_FALSE(sheet.changedLabel()->isVisibleTo(&sheet));
}

// A phone can work the code out by itself: in the running application it pairs only once the user at
// the computer pressed Allow, and a wrong code shows on the sheet.
TEST(PairingSheet, InTheWindowAPhoneWithTheRightCodePairsOnlyAfterAllow) {
  test::ShellPairingHarness harness;
  ASSERT_TRUE(harness.listen());
  auto defaults = Defaults::standard();
  defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
  MacMainWindowModel::Environment environment;
  environment.defaults = defaults;
  environment.reveal = [] {};
  MacMainWindow window(harness.adapter(), std::make_shared<PlaceholderIPhoneDiscovery>(),
                       std::make_shared<PlaceholderIPhoneSend>(), std::move(environment));
  window.show();

  auto phone = harness.connect("PHONE-E", "Eli's iPhone");
  ASSERT_TRUE(phone->sendHello(false));
  ASSERT_TRUE(phone->waitFor(MessageType::helloAck));
  ASSERT_TRUE(harness.waitForHeldCodes(1));
  harness.releaseCodes();
  window.refreshNow();
  auto* sheet = dynamic_cast<PairingSheet*>(window.visibleSheet("pairingSheet"));
  ASSERT_NE(sheet, nullptr);

  std::string wrong = *phone->pairingCode();
  wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
  ASSERT_TRUE(phone->sendPairRequest(wrong));
  auto mismatch = phone->waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->reason, "code_mismatch");
  window.refreshNow();
  EXPECT_TRUE(sheet->noticeLabel()->isVisibleTo(sheet));
  EXPECT_TRUE(sheet->noticeLabel()->text().contains("Eli's iPhone"))
      << sheet->noticeLabel()->text().toStdString();

  const auto tileStatus = [&] {
    QApplication::processEvents();  // the rebuilt section shows on the next turn, the old one goes
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* widget : window.findChildren<QWidget*>("receiveDeviceTile")) {
      auto* tile = dynamic_cast<ReceiveDeviceTile*>(widget);
      if (tile && tile->isVisibleTo(&window)) return tile->statusText().toStdString();
    }
    return std::string("no tile");
  };
  window.model().mainMode.set(MacMainMode::receive);
  window.refreshNow();
  EXPECT_EQ(tileStatus(), L::text("mac.phones.awaiting_code"));
  ASSERT_TRUE(phone->sendPairRequest(*phone->pairingCode()));
  EXPECT_FALSE(phone->waitFor(MessageType::pairResult, 1500ms)) << "no answer before Allow";
  EXPECT_FALSE(harness.adapter().service().trustStore().isPaired("PHONE-E"));
  // The code was typed: the phone's tile no longer asks for it, it waits for the user here.
  window.refreshNow();
  EXPECT_EQ(tileStatus(), L::text("mac.phones.awaiting_allowance"));
  ASSERT_TRUE(waitUntilAllowable(*sheet));
  test::saveReceiveScreenshot(*sheet, "pairing-sheet-allow");
  QTest::mouseClick(sheet->allowButton(), Qt::LeftButton);
  auto result = phone->waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->success) << result->reason.value_or("");
  EXPECT_TRUE(phone->pairingToken());
  ASSERT_TRUE(MainQueue::runUntil([&] { return !*window.model().showPairingSheet; }, 5s));
  EXPECT_TRUE(harness.adapter().service().trustStore().isPaired("PHONE-E"));
}

// Two phones under one name: the second one's hello retires the first ("pairing_busy") and its code
// takes the sheet's place. The swap is said on the sheet and Allow waits a moment, so a click meant for
// the first phone does not pair the second; a click the sheet still made for the first code allows
// nothing; only a click on the code shown pairs, and it pairs exactly that phone.
TEST(PairingSheet, InTheWindowASecondPhoneUnderTheSameNameIsNotAllowedByAClickMeantForTheFirst) {
  test::ShellPairingHarness harness;
  ASSERT_TRUE(harness.listen());
  auto defaults = Defaults::standard();
  defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
  MacMainWindowModel::Environment environment;
  environment.defaults = defaults;
  environment.reveal = [] {};
  MacMainWindow window(harness.adapter(), std::make_shared<PlaceholderIPhoneDiscovery>(),
                       std::make_shared<PlaceholderIPhoneSend>(), std::move(environment));
  window.show();
  const auto& trust = harness.adapter().service().trustStore();

  auto first = harness.connect("PHONE-F1", "Eli's iPhone");
  ASSERT_TRUE(first->sendHello(false));
  ASSERT_TRUE(first->waitFor(MessageType::helloAck));
  ASSERT_TRUE(harness.waitForHeldCodes(1));
  harness.releaseCodes();
  window.refreshNow();
  auto* sheet = dynamic_cast<PairingSheet*>(window.visibleSheet("pairingSheet"));
  ASSERT_NE(sheet, nullptr);
  const std::string firstCode = first->pairingCode().value_or("");
  ASSERT_EQ(sheet->codeLabel()->text().toStdString(), firstCode);
  ASSERT_TRUE(waitUntilAllowable(*sheet));

  auto second = harness.connect("PHONE-F2", "Eli's iPhone");
  ASSERT_TRUE(second->sendHello(false));
  ASSERT_TRUE(second->waitFor(MessageType::helloAck));
  ASSERT_TRUE(harness.waitForHeldCodes(1));
  harness.releaseCodes();
  auto retired = first->waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(retired);
  EXPECT_EQ(retired->reason, "pairing_busy");

  // The receiver shows the second code already; the sheet has not caught up: its Allow is for the
  // first code, which is gone, and allows nothing.
  ASSERT_EQ(sheet->codeLabel()->text().toStdString(), firstCode);
  QTest::mouseClick(sheet->allowButton(), Qt::LeftButton);
  ASSERT_TRUE(second->sendPairRequest(*second->pairingCode()));
  EXPECT_FALSE(second->waitFor(MessageType::pairResult, 1500ms)) << "a stale click allowed the new phone";

  window.refreshNow();
  ASSERT_EQ(window.visibleSheet("pairingSheet"), sheet);
  EXPECT_EQ(sheet->codeLabel()->text().toStdString(), second->pairingCode());
  EXPECT_TRUE(sheet->changedLabel()->isVisibleTo(sheet));
  EXPECT_TRUE(sheet->changedLabel()->text().contains("Eli's iPhone"));
  EXPECT_FALSE(sheet->allowButton()->isEnabled()) << "Allow waits a moment after the code changed";
  QTest::mouseClick(sheet->allowButton(), Qt::LeftButton);
  QTest::keyClick(sheet, Qt::Key_Return);
  EXPECT_FALSE(second->waitFor(MessageType::pairResult, 300ms)) << "a click right after the swap paired";
  EXPECT_FALSE(trust.isPaired("PHONE-F2"));
  QApplication::processEvents();  // the sheet grows to its new line
  EXPECT_GE(sheet->height(), sheet->heightForWidth(sheet->width())) << "the new line is clipped";
  test::saveReceiveScreenshot(*sheet, "pairing-sheet-request-changed");

  ASSERT_TRUE(waitUntilAllowable(*sheet));
  QTest::mouseClick(sheet->allowButton(), Qt::LeftButton);
  auto paired = second->waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(paired);
  EXPECT_TRUE(paired->success) << paired->reason.value_or("");
  EXPECT_TRUE(trust.isPaired("PHONE-F2"));
  EXPECT_FALSE(trust.isPaired("PHONE-F1"));
}

// The running application's path: the real receiver's code opens the window's sheet, the sheet follows
// the receiver, and Escape refuses the phone with "pairing_rejected".
TEST(PairingSheet, InTheWindowEscapeRefusesThePhoneWhoseCodeItShows) {
  test::ShellPairingHarness harness;
  ASSERT_TRUE(harness.listen());
  auto defaults = Defaults::standard();
  defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
  MacMainWindowModel::Environment environment;
  environment.defaults = defaults;
  environment.reveal = [] {};
  MacMainWindow window(harness.adapter(), std::make_shared<PlaceholderIPhoneDiscovery>(),
                       std::make_shared<PlaceholderIPhoneSend>(), std::move(environment));
  window.show();

  auto phone = harness.connect("PHONE-D", "Dana's iPhone");
  ASSERT_TRUE(phone->sendHello(false));
  ASSERT_TRUE(phone->waitFor(MessageType::helloAck));
  ASSERT_TRUE(harness.waitForHeldCodes(1));
  harness.releaseCodes();
  window.refreshNow();
  auto* sheet = dynamic_cast<PairingSheet*>(window.visibleSheet("pairingSheet"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->codeLabel()->text().toStdString(), phone->pairingCode());
  EXPECT_TRUE(sheet->peerLabel()->text().contains("Dana's iPhone"));
  test::saveReceiveScreenshot(*sheet, "pairing-sheet");

  QTest::keyClick(sheet, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(*window.model().showPairingSheet);
  auto result = phone->waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->reason, "pairing_rejected");
  EXPECT_TRUE(phone->waitUntilClosed());
  EXPECT_TRUE(MainQueue::runUntil([&] { return harness.adapter().connectedPeers().empty(); }, 5s));
}

}  // namespace
}  // namespace kelmora
