// Guards against a first-run name sheet that lets more than 64 user-perceived characters through (or
// cuts inside one), misses the generic-name warning, or advertises a name other than the stored one.
#include "Mac/Settings/Views/MacDisplayNameSetupSheet.hpp"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Security/MacIdentity.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

TEST(MacDisplayNameSetupSheet, CapsAtSixtyFourGraphemes) {
  const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");  // one character, four UTF-16 units
  const QString accented = QString::fromUtf8("e\u0301");           // one character, two code points
  struct Case {
    QString text;
    QString expected;
  };
  for (const Case& c : std::vector<Case>{{QString(70, 'a'), QString(64, 'a')},
                                         {QString(64, 'a'), QString(64, 'a')},
                                         {flag.repeated(65), flag.repeated(64)},
                                         {QString(63, 'a') + accented + "b", QString(63, 'a') + accented},
                                         {"", ""}}) {
    EXPECT_EQ(MacDisplayNameSetupSheet::firstCharacters(c.text, 64), c.expected) << c.text.size();
  }
}

TEST(MacDisplayNameSetupSheet, OpensOnTheAdvertisedNameWarnsAndContinueStoresAndAdvertises) {
  test::XdgSandbox sandbox;
  Defaults::closeAllDomains();
  MacReceiverService::Options options;
  options.listenHost = "127.0.0.1";
  options.advertise = false;
  auto receiver = MacReceiverService::make(std::move(options));
  MainQueue::runUntilIdle();
  receiver->advertisedDisplayName = "Studio";
  {
    MacDisplayNameSetupSheet sheet(*receiver);
    sheet.show();
    EXPECT_EQ(sheet.nameField()->text(), "Studio");
    EXPECT_FALSE(sheet.genericWarning()->isVisibleTo(&sheet));
    sheet.nameField()->setText("imac");
    EXPECT_TRUE(sheet.genericWarning()->isVisibleTo(&sheet));
    // The name a fresh Debian install gives its computer is just as common on a network.
    sheet.nameField()->setText("debian");
    EXPECT_TRUE(sheet.genericWarning()->isVisibleTo(&sheet));
    test::saveReceiveScreenshot(sheet, "name-setup-sheet");
    // Pasted text is cut at once.
    QApplication::clipboard()->setText(QString(70, 'x'));
    sheet.nameField()->clear();
    sheet.nameField()->paste();
    EXPECT_EQ(sheet.nameField()->text(), QString(64, 'x'));
    EXPECT_FALSE(sheet.genericWarning()->isVisibleTo(&sheet));

    sheet.nameField()->setText("  Anna's Studio  ");
    EXPECT_TRUE(sheet.continueButton()->isEnabled());
    sheet.continueButton()->click();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
  }
  EXPECT_EQ(MacIdentity::displayName(), "Anna's Studio");
  EXPECT_TRUE(MacIdentity::isDisplayNameConfirmed());
  EXPECT_EQ(receiver->advertisedDisplayName.value(), "Anna's Studio");
  receiver.reset();
  MainQueue::runUntilIdle();
  Defaults::closeAllDomains();
}

}  // namespace
}  // namespace kelmora
