// Guards against texts cut in a 1024 × 700 window, the smallest screens the application is used on: the
// viewer's footer ("Medium ·" without its size, "Follow" without "latest"), the receive page's "Add
// iPhone" tile past the page's right edge, the send section's Cancel cut at the bottom of its card and,
// with twenty files chosen, the phones and Send out of reach, and the wrong-code alert's title cut by a
// title bar ("The iPhone… not paired").
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "tests/Mac/Shell/Views/AssembledWindowFixture.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

namespace kelmora::small_window_texts {
namespace {

const QSize kSmallWindow(1024, 700);

// The shown one of the widgets named `name` (a rebuilt page leaves its old widgets until they go).
QWidget* shownNamed(QWidget* root, const char* name) {
  for (auto* widget : root->findChildren<QWidget*>(name)) {
    if (widget->isVisible()) return widget;
  }
  return nullptr;
}

// Where `widget` lies inside `root`, in root's coordinates.
QRect placed(QWidget* widget, QWidget* root) {
  return {widget->mapTo(root, QPoint(0, 0)), widget->size()};
}

// The viewer's footer shows each of its texts whole: a row that cannot hold them all moves its
// navigation to the second row instead of cutting "JPEG · 60 × 40" and "Follow latest".
TEST(SmallWindowTexts, TheViewerFooterShowsItsTextsWhole) {
  test::AssembledWindow f(kSmallWindow);
  // A RAW photo's size is worded the longest ("Medium · 1536 × 1024", "Thumbnail · …").
  const auto dng = f.sandbox.tmpDir() / "IMG_0006.dng";
  ASSERT_TRUE(kelmora::testing::writeRawChart(dng, {}));
  const std::string raw = f.commit("f", "IMG_0006.dng", dng);
  f.adapter->live().publishLiveShootingStatus();
  ASSERT_TRUE(f.openShooting(f.shootingID));
  for (const auto& [name, photo] : {std::pair{"jpeg", f.photoIDs[0]}, std::pair{"raw", raw}}) {
    f.topics().selection()->selectOnlyPhoto(photo, FilmstripSelectionOrigin::thumbnailClick);
    QWidget* host = nullptr;
    QLabel* resolution = nullptr;
    ASSERT_TRUE(f.until([&] {
      host = f.window->workspaceHost();
      resolution = host ? qobject_cast<QLabel*>(shownNamed(host, "viewerResolution")) : nullptr;
      // The size of this photo, not of the one before it, once nothing more loads for it (the text of a
      // larger bitmap on its way is longer and passes). Its whole text, the accessible name: a text
      // shortened to fit shows less.
      const QString whole = resolution != nullptr ? resolution->accessibleName() : QString();
      return resolution != nullptr && whole.contains(QChar(0x00D7)) &&
             whole.startsWith("JPEG") == (std::string_view(name) == "jpeg") &&
             !whole.contains(QString::fromUtf8("l\u00e4dt"));
    })) << name;
    f.shoot(*f.window, std::string("small-window-viewer-footer-") + name);
    QWidget* footer = shownNamed(host, "viewerFooter");
    ASSERT_NE(footer, nullptr);
    for (const char* object :
         {"viewerFit", "viewerHundred", "viewerResolution", "viewerFollowLatest", "viewerPrevious",
          "viewerPosition", "viewerNext", "viewerPresentation", "viewerNativeRawStatus"}) {
      QWidget* widget = shownNamed(footer, object);
      ASSERT_NE(widget, nullptr) << name << ": " << object;
      EXPECT_GE(widget->width(), widget->sizeHint().width()) << name << ": " << object << " is cut";
      EXPECT_TRUE(footer->rect().contains(placed(widget, footer)))
          << name << ": " << object << " lies outside the footer";
    }
    // No two controls overlap.
    std::vector<QRect> taken;
    for (auto* widget : footer->findChildren<QWidget*>()) {
      if (!widget->isVisible() || widget->objectName().isEmpty() ||
          widget->objectName() == "viewerNavigation")
        continue;
      const QRect at = placed(widget, footer);
      for (const QRect& other : taken)
        EXPECT_FALSE(at.intersects(other)) << name << ": " << widget->objectName().toStdString();
      taken.push_back(at);
    }
  }
}

// The receive page with three paired phones: every tile, the add tile last, lies inside the page.
TEST(SmallWindowTexts, TheReceivePageShowsEveryTileAndTheAddTileInside) {
  test::AssembledWindow f(kSmallWindow);
  // Paired as a pairing leaves them, in the trust store with their folders: the receiver makes its list of
  // paired phones again from these whenever it looks at its folders (a second after it starts, among other
  // times), and a list set on it directly is then gone.
  MacReceiverService& receiver = f.adapter->service();
  for (const auto& [id, name] :
       {std::pair{"phone-anna", "Anna's iPhone"}, std::pair{"phone-ben", "Ben's iPhone"},
        std::pair{"phone-cleo", "Cleo's iPhone"}}) {
    receiver.trustStore().setToken(id, std::string("token-") + id);
    receiver.saveFolders().ensureDeviceFolders(id, name);
    receiver.trustStore().setName(id, name);
  }
  ASSERT_EQ(receiver.pairedDeviceFolders->size(), 3u);
  f.window->model().showMainSection(MacMainMode::receive);
  // The page built once the phones were paired (one built before them may still be the shown one).
  ASSERT_TRUE(f.until([&] {
    QWidget* shown = shownNamed(f.window.get(), "receiveIPhoneSelector");
    if (shown == nullptr) return false;
    for (auto* tile : shown->findChildren<QAbstractButton*>())
      if (tile->accessibleName().contains("Cleo")) return true;
    return false;
  }));
  f.shoot(*f.window, "small-window-receive");
  QWidget* selector = shownNamed(f.window.get(), "receiveIPhoneSelector");
  ASSERT_NE(selector, nullptr);
  QWidget* viewport = f.window->sectionScroll()->viewport();
  const QString add = QString::fromStdString(L::text("mac.phones.connect"));
  int tiles = 0;
  bool addSeen = false;
  for (auto* tile : selector->findChildren<QAbstractButton*>()) {
    ++tiles;
    addSeen = addSeen || tile->accessibleName() == add;
    const QRect shown = placed(tile, viewport);
    EXPECT_TRUE(viewport->rect().contains(shown))
        << tile->accessibleName().toStdString() << " at " << shown.x() << "," << shown.y() << " "
        << shown.width() << "x" << shown.height() << " in " << viewport->width() << "x" << viewport->height();
    // Nothing between the tile and the page cuts it.
    QWidget* clip = tile->parentWidget();
    while (clip != nullptr && clip != viewport) {
      EXPECT_TRUE(QRect(QPoint(0, 0), clip->size()).contains(placed(tile, clip)))
          << tile->accessibleName().toStdString() << " cut by " << clip->metaObject()->className();
      clip = clip->parentWidget();
    }
  }
  EXPECT_EQ(tiles, 4);
  EXPECT_TRUE(addSeen);
}

// The receive page's secondary lines keep the page's own secondary colour when the page is built as the
// user comes back from a section that disables the page's area (the shooting workspace): they were drawn
// in the disabled grey, (209,209,209) on (239,239,239), until the page was next rebuilt.
TEST(SmallWindowTexts, TheReceivePageBuiltOnTheWayBackFromAShootingDrawsItsSecondaryLinesReadably) {
  test::AssembledWindow f(kSmallWindow);
  ASSERT_TRUE(f.openShooting(f.shootingID));
  ASSERT_FALSE(f.window->sectionScroll()->isEnabled()) << "the workspace disables the section area";
  QAction* receive = f.menuAction(QKeySequence(Qt::CTRL | Qt::Key_1));
  ASSERT_NE(receive, nullptr);
  receive->trigger();
  QLabel* empty = nullptr;
  // The window refreshes by itself, as it does for the user: a refresh forced here would rebuild the
  // page once more, now enabled, and hide what the user saw.
  ASSERT_TRUE(test::settle([&] {
    empty = qobject_cast<QLabel*>(shownNamed(f.window.get(), "receiveEmptyState"));
    return empty != nullptr && f.window->sectionScroll()->isEnabled();
  }));
  f.shoot(*f.window, "small-window-receive-after-shooting");
  QColor expected = f.window->sectionScroll()->palette().color(QPalette::Active, QPalette::WindowText);
  expected.setAlphaF(0.62);
  const QColor shown = empty->palette().color(QPalette::Active, QPalette::WindowText);
  EXPECT_EQ(shown, expected) << shown.name(QColor::HexArgb).toStdString() << " where "
                             << expected.name(QColor::HexArgb).toStdString() << " belongs";
  EXPECT_TRUE(empty->isEnabled());
}

// The wrong-code alert is wide enough for its whole title beside a title bar's icon and buttons: a box
// as narrow as its texts had the window manager cut its title to "The iPhone… not paired".
TEST(SmallWindowTexts, TheWrongCodeAlertHasRoomForItsWholeTitle) {
  test::AssembledWindow f(kSmallWindow);
  f.window->model().showMainSection(MacMainMode::receive);
  f.window->model().pairingFailure.set("Anna's iPhone");
  QMessageBox* box = nullptr;
  ASSERT_TRUE(f.until([&] { return (box = f.shownAlert()) != nullptr; }));
  EXPECT_EQ(box->windowTitle().toStdString(), L::text("mac.pairing.failed_title"));
  QFont bold = box->font();
  bold.setBold(true);
  // The title in bold beside a title bar's icon and three buttons, each about a line and a half square.
  const int lineHeight = QFontMetrics(bold).height();
  EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 6 * lineHeight)
      << box->width();
  f.shoot(*box, "small-window-wrong-code-alert");
  box->accept();
}

}  // namespace
}  // namespace kelmora::small_window_texts
