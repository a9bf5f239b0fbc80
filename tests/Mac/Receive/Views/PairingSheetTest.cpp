// Guards against a pairing sheet that shows another code than the phone derives, renders a phone's
// name as markup, keeps a stale code, lets a click meant for one phone's code pair the phone whose code
// has just replaced it, whose refuse button or Escape does not refuse the phone, that can be resized or
// moves its buttons when a line appears, or that takes a wrong code's words along when it closes; and a
// help sheet that does not close with Return.
#include "Mac/Receive/Views/PairingSheet.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Mac/Foundation/L.hpp"
#include "Mac/Receive/Views/ReceiveDeviceTile.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/Receiver/ShellPairingHarness.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// The main window over the harness's receiver, shown, its name already confirmed so that no name prompt
// stands in front of the pairing sheet.
std::unique_ptr<MacMainWindow> openWindow(test::ShellPairingHarness& harness) {
  auto defaults = Defaults::standard();
  defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
  MacMainWindowModel::Environment environment;
  environment.defaults = defaults;
  environment.reveal = [] {};
  auto window =
      std::make_unique<MacMainWindow>(harness.adapter(), std::make_shared<PlaceholderIPhoneDiscovery>(),
                                      std::make_shared<PlaceholderIPhoneSend>(), std::move(environment));
  window->show();
  return window;
}

// What a phone does before the sheet can show its code: it says hello, is answered, and its held code is
// taken.
::testing::AssertionResult saidHelloAndHasACode(test::ShellPairingHarness& harness, ScriptedPhone& phone) {
  if (!phone.sendHello(false)) return ::testing::AssertionFailure() << "the hello was not sent";
  if (!phone.waitFor(MessageType::helloAck)) return ::testing::AssertionFailure() << "no answer to the hello";
  if (!harness.waitForHeldCodes(1)) return ::testing::AssertionFailure() << "no pairing code was held";
  harness.releaseCodes();
  return ::testing::AssertionSuccess();
}

// The pairing sheet the window shows once it has caught up with the receiver, or null.
PairingSheet* shownPairingSheet(MacMainWindow& window) {
  window.refreshNow();
  return dynamic_cast<PairingSheet*>(window.visibleSheet("pairingSheet"));
}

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

// Allow waits on the main queue's clock (the window model's hold): drain it while Qt runs.
bool waitUntilAllowable(const PairingSheet& sheet) {
  return QTest::qWaitFor(
      [&] {
        MainQueue::drain();
        return sheet.allowButton()->isEnabled();
      },
      5000);
}

TEST(PairingSheet, AllowIsTheDefaultButtonWaitsWhenToldAndAsksAgainForAnotherCode) {
  PairingSheet sheet;
  sheet.setCode("111 222", "Anna");
  sheet.setConsent(false, std::nullopt);
  sheet.show();
  int allows = 0;
  QObject::connect(sheet.allowButton(), &QPushButton::clicked, [&] { ++allows; });
  EXPECT_TRUE(sheet.allowButton()->isDefault());
  EXPECT_FALSE(sheet.allowButton()->isEnabled()) << "a new sheet waits until the window lets Allow go";
  sheet.setHold(false, false);
  EXPECT_TRUE(sheet.allowButton()->isEnabled());
  EXPECT_FALSE(sheet.changedLabel()->isVisibleTo(&sheet)) << "the first code replaces nothing";
  EXPECT_FALSE(sheet.allowedLabel()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.shownCode(), "111 222");
  sheet.setConsent(true, std::string("Wrong pairing code from <b>Anna</b>"));
  EXPECT_FALSE(sheet.allowButton()->isEnabled()) << "allowed once is enough";
  EXPECT_TRUE(sheet.allowedLabel()->isVisibleTo(&sheet));
  EXPECT_TRUE(sheet.noticeLabel()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.noticeLabel()->textFormat(), Qt::PlainText);

  sheet.setCode("333 444", "<b>Ben</b>");  // another phone's code: its own allowance
  sheet.setHold(true, true);
  sheet.setConsent(false, std::nullopt);
  EXPECT_TRUE(sheet.changedLabel()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.changedLabel()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(sheet.changedLabel()->text().contains("<b>Ben</b>"));
  EXPECT_FALSE(sheet.noticeLabel()->isVisibleTo(&sheet));
  EXPECT_FALSE(sheet.allowButton()->isEnabled());
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_EQ(allows, 0) << "Return waits with Allow";
  sheet.setHold(false, true);
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_EQ(allows, 1);
  sheet.setCode(std::nullopt, std::nullopt);
  EXPECT_FALSE(sheet.allowButton()->isEnabled()) << "nothing to allow without a code";
  EXPECT_EQ(sheet.codeLabel()->text(), QString::fromUtf8("\u2014\u2014\u2014\u2014"));
}

// The code is large (40 points where the body text is 13), Refuse stands at the leading edge and Allow
// at the trailing one, and the sheet keeps its width while it grows to every line it shows.
TEST(PairingSheet, ShowsTheCodeLargeRefuseAndAllowAtOppositeEdgesAndGrowsToItsLines) {
  PairingSheet sheet;
  sheet.setCode("482 913", "Anna's iPhone");
  sheet.setHold(false, false);
  sheet.show();
  QApplication::processEvents();
  EXPECT_NEAR(sheet.codeLabel()->font().pointSizeF() / sheet.font().pointSizeF(), 40.0 / 13.0, 0.01);
  EXPECT_EQ(sheet.width(), 420);
  EXPECT_GE(sheet.height(), 300);
  const QRect refuse = sheet.refuseButton()->geometry();
  const QRect allow = sheet.allowButton()->geometry();
  EXPECT_EQ(refuse.left(), 24);
  EXPECT_EQ(allow.right(), sheet.width() - 24 - 1);
  EXPECT_EQ(refuse.top(), allow.top());
  EXPECT_GE(sheet.codeLabel()->width(), sheet.codeLabel()->sizeHint().width()) << "the code is cut";
  const int before = sheet.height();
  sheet.setHold(false, true);
  sheet.setConsent(true, std::string("Wrong pairing code from Anna's iPhone"));
  QApplication::processEvents();
  EXPECT_EQ(sheet.width(), 420);
  EXPECT_GT(sheet.height(), before);
  EXPECT_GE(sheet.height(), sheet.heightForWidth(sheet.width())) << "a line is clipped";
  test::saveReceiveScreenshot(sheet, "pairing-sheet-all-lines");
}

// A phone can work the code out by itself: in the running application it pairs only once the user at
// the computer pressed Allow, and a wrong code shows on the sheet.
TEST(PairingSheet, InTheWindowAPhoneWithTheRightCodePairsOnlyAfterAllow) {
  test::ShellPairingHarness harness;
  ASSERT_TRUE(harness.listen());
  const auto shown = openWindow(harness);
  MacMainWindow& window = *shown;

  auto phone = harness.connect("PHONE-E", "Eli's iPhone");
  ASSERT_TRUE(saidHelloAndHasACode(harness, *phone));
  auto* sheet = shownPairingSheet(window);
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
  const auto shown = openWindow(harness);
  MacMainWindow& window = *shown;
  const auto& trust = harness.adapter().service().trustStore();

  auto first = harness.connect("PHONE-F1", "Eli's iPhone");
  ASSERT_TRUE(saidHelloAndHasACode(harness, *first));
  auto* sheet = shownPairingSheet(window);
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

// A phone waits at the sheet; a second phone under the same name says hello, as the application goes
// through it: the first pairing is retired ("pairing_busy"), there is no code for the code delay, then
// the second phone's code. The one sheet stays through all of it, says that a different iPhone now asks,
// and keeps Allow and Return waiting for two seconds after the new code showed, so a user who clicks
// (0.5 to 3 s after the hello) thinking of the first phone pairs nobody; once the new code has been on
// screen for that long, Allow pairs the phone whose code it is, and only it. Main-queue test clock.
TEST(PairingSheet, InTheWindowAPhoneTakingTheShownOnesPlaceKeepsTheSheetSaysSoAndHoldsAllow) {
  using namespace std::chrono;
  for (const milliseconds click : {500ms, 1000ms, 1500ms, 2000ms, 3000ms}) {
    SCOPED_TRACE(testing::Message() << "Allow clicked " << click.count() << " ms after the hello");
    MainQueueTestClock clock;
    test::ShellPairingHarness harness(test::ShellPairingHarness::Codes::afterTheDelay);
    ASSERT_TRUE(harness.listen());
    const auto shown = openWindow(harness);
    MacMainWindow& window = *shown;
    const auto& trust = harness.adapter().service().trustStore();

    auto first = harness.connect("PHONE-V", "Eli's iPhone");
    ASSERT_TRUE(first->sendHello(false));
    ASSERT_TRUE(first->waitFor(MessageType::helloAck));
    clock.advance(MacReceiverService::pairingCodeDelay);
    window.refreshNow();
    auto* sheet = dynamic_cast<PairingSheet*>(window.visibleSheet("pairingSheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->codeLabel()->text().toStdString(), first->pairingCode());
    clock.advance(MacMainWindowModel::pairingAllowHold);
    window.refreshNow();
    ASSERT_TRUE(sheet->allowButton()->isEnabled()) << "the first phone waits at a sheet ready for Allow";
    EXPECT_FALSE(sheet->changedLabel()->isVisibleTo(sheet));

    auto second = harness.connect("PHONE-X", "Eli's iPhone");
    ASSERT_TRUE(second->sendHello(false));
    ASSERT_TRUE(second->waitFor(MessageType::helloAck));
    const auto hello = clock.now();
    auto retired = first->waitForRecord<PairResultPayload>(MessageType::pairResult);
    ASSERT_TRUE(retired);
    EXPECT_EQ(retired->reason, "pairing_busy");
    window.refreshNow();
    ASSERT_EQ(window.visibleSheet("pairingSheet"), sheet) << "the sheet closed in the gap without a code";
    EXPECT_EQ(sheet->codeLabel()->text(), QString::fromUtf8("\u2014\u2014\u2014\u2014"));
    EXPECT_FALSE(sheet->allowButton()->isEnabled());

    clock.advance(MacReceiverService::pairingCodeDelay);
    window.refreshNow();
    ASSERT_EQ(window.visibleSheet("pairingSheet"), sheet) << "a second sheet opened for the new code";
    ASSERT_EQ(sheet->codeLabel()->text().toStdString(), second->pairingCode());
    // The second phone knows its own code and sends it at once: only the user's Allow stands between.
    ASSERT_TRUE(second->sendPairRequest(*second->pairingCode()));
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
          for (const auto& peer : harness.adapter().connectedPeers())
            if (peer.deviceID == "PHONE-X" && peer.awaitingAllowance) return true;
          return false;
        },
        10s));

    clock.advance(hello + click - clock.now());
    window.refreshNow();
    EXPECT_TRUE(sheet->changedLabel()->isVisibleTo(sheet)) << "the replacement is not said";
    EXPECT_TRUE(sheet->changedLabel()->text().contains("Eli's iPhone"));
    const bool held = click < MacReceiverService::pairingCodeDelay + MacMainWindowModel::pairingAllowHold;
    EXPECT_EQ(sheet->allowButton()->isEnabled(), !held);
    QTest::mouseClick(sheet->allowButton(), Qt::LeftButton);
    if (held) {
      QTest::keyClick(sheet, Qt::Key_Return);
      EXPECT_FALSE(second->waitFor(MessageType::pairResult, 300ms)) << "a click within two seconds paired";
      EXPECT_FALSE(trust.isPaired("PHONE-X"));
      if (click == 500ms) test::saveReceiveScreenshot(*sheet, "pairing-sheet-request-replaced");
    } else {
      auto paired = second->waitForRecord<PairResultPayload>(MessageType::pairResult);
      ASSERT_TRUE(paired);
      EXPECT_TRUE(paired->success) << paired->reason.value_or("");
      EXPECT_TRUE(trust.isPaired("PHONE-X")) << "Allow pairs the phone whose code was on screen";
    }
    EXPECT_FALSE(trust.isPaired("PHONE-V"));
  }
}

// In the window the sheet is 420 wide and exactly as tall as its lines, never below 300, with its
// minimum and maximum size alike: a height left free made it a resizable window, which a window manager
// framed with a resize handle, a thin strip under it. A wrong-code line makes it taller, still fixed.
TEST(PairingSheet, InTheWindowTheSheetIsAsLargeAsItsLinesSoNoResizeHandle) {
  test::ShellPairingHarness harness;
  ASSERT_TRUE(harness.listen());
  const auto shown = openWindow(harness);
  MacMainWindow& window = *shown;
  auto phone = harness.connect("PHONE-G", "Gil's iPhone");
  ASSERT_TRUE(saidHelloAndHasACode(harness, *phone));
  auto* sheet = shownPairingSheet(window);
  ASSERT_NE(sheet, nullptr);
  // The lines' own height at the sheet's width, under the sheet's floor of 300: in a compact font both
  // the code's lines and those with the wrong-code line fit under that floor.
  const auto linesHeight = [&] {
    auto* column = static_cast<QBoxLayout*>(sheet->layout());
    return column->QBoxLayout::heightForWidth(420);
  };
  const auto expectFixedToLines = [&](const char* when) {
    QApplication::processEvents();
    EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize()) << when;
    EXPECT_EQ(sheet->width(), 420) << when;
    EXPECT_EQ(sheet->height(), std::max(300, linesHeight())) << when;
  };
  expectFixedToLines("code shown");
  const int linesBefore = linesHeight();

  std::string wrong = *phone->pairingCode();
  wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
  ASSERT_TRUE(phone->sendPairRequest(wrong));
  ASSERT_TRUE(phone->waitForRecord<PairResultPayload>(MessageType::pairResult));
  window.refreshNow();
  ASSERT_TRUE(sheet->noticeLabel()->isVisibleTo(sheet));
  expectFixedToLines("wrong-code line shown");
  EXPECT_GT(linesHeight(), linesBefore) << "the wrong-code line adds no height";
}

// The running application's path: the real receiver's code opens the window's sheet, the sheet follows
// the receiver, and Escape refuses the phone with "pairing_rejected".
TEST(PairingSheet, InTheWindowEscapeRefusesThePhoneWhoseCodeItShows) {
  test::ShellPairingHarness harness;
  ASSERT_TRUE(harness.listen());
  const auto shown = openWindow(harness);
  MacMainWindow& window = *shown;

  auto phone = harness.connect("PHONE-D", "Dana's iPhone");
  ASSERT_TRUE(saidHelloAndHasACode(harness, *phone));
  auto* sheet = shownPairingSheet(window);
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

// A pointer on its way to Allow when a second phone's code replaces the first: the line that says so,
// and then a wrong-code line, make the sheet taller, but Refuse and Allow stay where they were on screen.
TEST(PairingSheet, InTheWindowTheButtonsStayPutWhenLinesAppear) {
  test::ShellPairingHarness harness;
  ASSERT_TRUE(harness.listen());
  const auto shown = openWindow(harness);
  MacMainWindow& window = *shown;
  auto first = harness.connect("PHONE-H1", "Hal's iPhone");
  ASSERT_TRUE(saidHelloAndHasACode(harness, *first));
  auto* sheet = shownPairingSheet(window);
  ASSERT_NE(sheet, nullptr);
  QApplication::processEvents();
  const auto buttonsOnScreen = [&] {
    QApplication::processEvents();
    return std::pair(sheet->refuseButton()->mapToGlobal(QPoint(0, 0)),
                     sheet->allowButton()->mapToGlobal(QPoint(0, 0)));
  };
  const auto before = buttonsOnScreen();
  const int heightBefore = sheet->height();

  auto second = harness.connect("PHONE-H2", "Hal's iPhone");
  ASSERT_TRUE(second->sendHello(false));
  ASSERT_TRUE(second->waitFor(MessageType::helloAck));
  ASSERT_TRUE(harness.waitForHeldCodes(1));
  harness.releaseCodes();
  ASSERT_TRUE(first->waitForRecord<PairResultPayload>(MessageType::pairResult));
  window.refreshNow();
  ASSERT_EQ(window.visibleSheet("pairingSheet"), sheet);
  ASSERT_TRUE(sheet->changedLabel()->isVisibleTo(sheet));
  const auto afterSwap = buttonsOnScreen();
  EXPECT_GT(sheet->height(), heightBefore) << "the swap line has no room";
  EXPECT_EQ(afterSwap.first, before.first) << "Refuse moved under the pointer";
  EXPECT_EQ(afterSwap.second, before.second) << "Allow moved under the pointer";
  EXPECT_LE(sheet->changedLabel()->geometry().bottom(), sheet->allowButton()->geometry().top())
      << "the new line covers the buttons";

  std::string wrong = *second->pairingCode();
  wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
  ASSERT_TRUE(second->sendPairRequest(wrong));
  ASSERT_TRUE(second->waitForRecord<PairResultPayload>(MessageType::pairResult));
  window.refreshNow();
  ASSERT_TRUE(sheet->noticeLabel()->isVisibleTo(sheet));
  EXPECT_EQ(buttonsOnScreen(), before) << "the wrong-code line moved the buttons";
  test::saveReceiveScreenshot(*sheet, "pairing-sheet-grown-upwards");
}

// The user is in a shooting when a phone asks to pair; the sheet opens over it. A wrong code typed on the
// phone, after which the phone hangs up or is refused for too many, takes the code away and closes the
// sheet: an alert over the shooting then says so, naming the phone, since the receive section's status
// line is out of sight. A pairing that went through after a wrong code, and a sheet the user refused,
// raise no alert.
TEST(PairingSheet, InTheWindowAWrongCodeOverAShootingIsSaidWhereTheUserLooks) {
  enum class After { hangUp, twoMoreWrongCodes, rightCodeAllowed, userRefuses };
  struct Case {
    const char* name;
    After after;
    bool pairedPhoneBeside;  // another phone, paired, stays connected: the status line then speaks of it
    bool alert;
  };
  for (const Case& c : {Case{"the phone hangs up", After::hangUp, false, true},
                        Case{"it hangs up beside a paired phone", After::hangUp, true, true},
                        Case{"too many wrong codes", After::twoMoreWrongCodes, false, true},
                        Case{"then the right code, allowed", After::rightCodeAllowed, false, false},
                        Case{"the right code beside a paired phone", After::rightCodeAllowed, true, false},
                        Case{"the user refuses", After::userRefuses, false, false}}) {
    SCOPED_TRACE(c.name);
    test::ShellPairingHarness harness;
    ASSERT_TRUE(harness.listen());
    auto defaults = Defaults::standard();
    defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    environment.reveal = [] {};
    MacMainWindow window(harness.adapter(), std::make_shared<PlaceholderIPhoneDiscovery>(),
                         std::make_shared<PlaceholderIPhoneSend>(), std::move(environment), nullptr,
                         std::make_shared<ShootingLiveViewPanes>());
    window.resize(1180, 760);
    window.show();
    std::shared_ptr<ScriptedPhone> beside;
    if (c.pairedPhoneBeside) {
      beside = harness.connect("PHONE-P", "Pia's iPhone");
      ASSERT_TRUE(beside->sendHello(false));
      ASSERT_TRUE(beside->waitFor(MessageType::helloAck));
      ASSERT_TRUE(harness.waitForHeldCodes(1));
      harness.releaseCodes();
      window.refreshNow();
      auto* first = dynamic_cast<PairingSheet*>(window.visibleSheet("pairingSheet"));
      ASSERT_NE(first, nullptr);
      ASSERT_TRUE(beside->sendPairRequest(*beside->pairingCode()));
      ASSERT_TRUE(waitUntilAllowable(*first));
      QTest::mouseClick(first->allowButton(), Qt::LeftButton);
      auto paired = beside->waitForRecord<PairResultPayload>(MessageType::pairResult);
      ASSERT_TRUE(paired && paired->success);
      ASSERT_TRUE(MainQueue::runUntil(
          [&] {
            window.refreshNow();
            return window.visibleSheet("pairingSheet") == nullptr;
          },
          10s));
      ASSERT_EQ(window.visibleSheet("pairingFailedAlert"), nullptr);
    }
    auto shooting = harness.adapter().live().coordinator().createDormantSession("Wedding", Date::now());
    ASSERT_TRUE(shooting);
    ASSERT_TRUE(window.model().receiver().openLiveShootingHistory(shooting->sessionID));
    window.model().mainMode.set(MacMainMode::shooting);
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
          window.refreshNow();
          return window.workspaceHost() != nullptr && window.workspaceHost()->isVisible();
        },
        10s));

    auto phone = harness.connect("PHONE-W", "Wen's iPhone");
    ASSERT_TRUE(saidHelloAndHasACode(harness, *phone));
    auto* sheet = shownPairingSheet(window);
    ASSERT_NE(sheet, nullptr);
    const auto typeWrongCode = [&] {
      std::string wrong = *phone->pairingCode();
      wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
      ASSERT_TRUE(phone->sendPairRequest(wrong));
      auto refused = phone->waitForRecord<PairResultPayload>(MessageType::pairResult);
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->reason, "code_mismatch");
      window.refreshNow();
    };
    typeWrongCode();
    ASSERT_EQ(window.visibleSheet("pairingSheet"), sheet) << "one wrong code leaves the phone another try";
    switch (c.after) {
      case After::hangUp:
        phone->close();
        break;
      case After::twoMoreWrongCodes:
        typeWrongCode();
        typeWrongCode();
        break;
      case After::rightCodeAllowed:
        ASSERT_TRUE(phone->sendPairRequest(*phone->pairingCode()));
        ASSERT_TRUE(waitUntilAllowable(*sheet));
        QTest::mouseClick(sheet->allowButton(), Qt::LeftButton);
        ASSERT_TRUE(phone->waitForRecord<PairResultPayload>(MessageType::pairResult));
        break;
      case After::userRefuses:
        QTest::keyClick(sheet, Qt::Key_Escape);
        break;
    }
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
          window.refreshNow();
          return !*window.model().showPairingSheet;
        },
        10s));
    MainQueue::runUntilIdle();  // the receiver's turn ends: whether the pairing went through is known
    window.refreshNow();
    QApplication::processEvents();
    EXPECT_EQ(window.visibleSheet("pairingSheet"), nullptr);
    EXPECT_TRUE(window.workspaceHost()->isVisible()) << "the user is still in the shooting";
    auto* alert = qobject_cast<QMessageBox*>(window.visibleSheet("pairingFailedAlert"));
    ASSERT_EQ(alert != nullptr, c.alert);
    if (!alert) continue;
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_TRUE(alert->informativeText().contains("Wen's iPhone")) << alert->informativeText().toStdString();
    EXPECT_TRUE(
        alert->informativeText().contains(QString::fromStdString(L::text("mac.pairing.failed_detail"))));
    if (c.after == After::hangUp) test::saveReceiveScreenshot(*alert, "pairing-failed-alert");
    alert->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    window.refreshNow();
    EXPECT_EQ(window.visibleSheet("pairingFailedAlert"), nullptr) << "the alert came back after OK";
  }
}

}  // namespace
}  // namespace kelmora
