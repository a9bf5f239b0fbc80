// Guards against names (shootings, phones) that are cut off without a sign, that hide the rest of the
// name, that are read as markup, or that a line break from a peer stretches over several lines.
#include "Mac/Foundation/Views/ElidedLabel.hpp"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainSidebar.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Views/ToolTipAsShown.hpp"

namespace kelmora {
namespace {

// Long enough to overflow the widths used below, and it contains a tag and an ampersand so that
// any place treating the name as markup changes what is shown.
const QString kLongName =
    QStringLiteral("Hochzeit <b>Anna</b> & Ben im Schlossgarten Sommer 2026, zweiter Tag");

TEST(ElidedLabel, ClipsWithAnEllipsisAndTellsTheWholeNameInItsTooltip) {
  ElidedLabel label(kLongName);
  label.resize(160, label.sizeHint().height());
  label.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
  EXPECT_TRUE(label.isElided());
  EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
  // chopped(1) takes off the ellipsis, which is a single character; what remains must be an
  // unaltered beginning of the name.
  EXPECT_TRUE(kLongName.startsWith(label.text().chopped(1)));
  // Qt guesses whether a tooltip is rich text, and the <b> in this name would make it so. The
  // comparison therefore uses the text as displayed, not the raw tooltip string.
  EXPECT_EQ(test::toolTipAsShown(label.toolTip()), kLongName) << "the tooltip shows the name, not markup";
  // Screen readers get the whole name even while the visible text is cut.
  EXPECT_EQ(label.accessibleName(), kLongName);
  EXPECT_EQ(label.textFormat(), Qt::PlainText) << "peer names are never markup";
  EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.contentsRect().width());

  // The preferred width has to come from the full name. If it followed the clipped text, a label
  // that was once narrowed would not get its full text back here.
  label.resize(label.sizeHint().width(), label.height());
  QApplication::processEvents();
  EXPECT_FALSE(label.isElided()) << "the whole name fits in its preferred width";
  EXPECT_EQ(label.text(), kLongName);
  EXPECT_TRUE(label.toolTip().isEmpty());

  // The line break becomes a space in the stored name itself, so the text, the tooltip and the
  // width all work from a single line.
  label.setFullText(QStringLiteral("Anna's\niPhone"));
  EXPECT_EQ(label.fullText(), QStringLiteral("Anna's iPhone"));
  // A minimum below the preferred width lets a layout squeeze the label; otherwise one long name
  // would force its window wider.
  EXPECT_LT(label.minimumSizeHint().width(), label.sizeHint().width());
}

std::filesystem::path screenshotFolder() {
  std::filesystem::path folder = test::buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(ElidedLabel, TheSidebarClipsLongShootingAndPhoneNames) {
  PlaceholderReceiver receiver;
  receiver.update([](auto& s) {
    s.isListening = true;
    s.liveHistory = {{*UUID::parse("6F1A3C7E-1111-4A2B-8C3D-000000000001"), kLongName.toStdString(),
                      Date::fromSecondsSince1970(1'700'000'000), 128}};
    // The peer and the paired folder carry the same identifier, phone-anna, so both entries refer
    // to one phone.
    s.connectedPeers = {{UUID::random(), "Annas iPhone 15 Pro Max aus dem Studio am Hafen",
                         std::string("phone-anna"), true, ShellLinkKind::wifi}};
    s.pairedDeviceFolders = {{"phone-anna", "Annas iPhone 15 Pro Max aus dem Studio am Hafen"}};
  });
  MacMainSidebarSelection selection =
      MacMainSidebarSelection::section(MacMainSidebarSelection::Row::shootings);
  // The callback reads selection by reference and the receiver is passed in from outside, so both
  // are declared before the sidebar and outlive it.
  MacMainSidebar sidebar(
      receiver, [&] { return selection; }, [](auto) {});
  sidebar.resize(220, 420);
  sidebar.show();
  sidebar.refresh(std::nullopt, false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
  QApplication::processEvents();

  // Looks up by type and object name, so a plain QLabel called recentName would give null. With
  // one shooting and one phone in the data, the first match is the intended row.
  auto* shooting = sidebar.findChild<ElidedLabel*>("recentName");
  ASSERT_NE(shooting, nullptr);
  EXPECT_TRUE(shooting->isElided());
  EXPECT_EQ(test::toolTipAsShown(shooting->toolTip()), kLongName);
  auto* phone = sidebar.findChild<ElidedLabel*>("deviceName");
  ASSERT_NE(phone, nullptr);
  EXPECT_TRUE(phone->isElided());
  EXPECT_TRUE(phone->text().endsWith(QChar(0x2026)));

  // The picture is kept for people to look at; the test checks only that it could be saved.
  auto path = screenshotFolder() / "elided-names-sidebar.png";
  ASSERT_TRUE(sidebar.grab().save(QString::fromStdString(path.string()), "PNG"));
}

}  // namespace
}  // namespace kelmora
