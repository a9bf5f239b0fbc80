// Guards against a viewer footer that cuts its texts at 1024 × 700 (a RAW photo's "Medium · 3200 × 240"
// without its last digit, the RAW status line cut at the right at 100 % with no way to read it) and a
// presentation window that Escape does not close.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Mac/Foundation/Views/ElidedLabel.hpp"
#include "Mac/Shell/Views/SceneRegistry.hpp"
#include "Mac/Viewer/Views/ShootingPresentationScene.hpp"
#include "Mac/Viewer/Views/ShootingPresentationWindow.hpp"
#include "tests/Mac/Shell/Views/AssembledWindowFixture.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"
#include "tests/Support/Views/ToolTipAsShown.hpp"

namespace kelmora::viewer_footer_road {
namespace {

QWidget* shownNamed(QWidget* root, const char* name) {
  for (auto* widget : root->findChildren<QWidget*>(name)) {
    if (widget->isVisible()) return widget;
  }
  return nullptr;
}

// A footer text is whole, or shortened with "…" on its one line and whole in its tooltip; either way what
// shows fits its rectangle and lies inside the footer.
::testing::AssertionResult readable(QWidget* footer, QLabel* label) {
  const QString shown = label->text();
  const int advance = label->fontMetrics().horizontalAdvance(shown);
  if (advance > label->contentsRect().width())
    return ::testing::AssertionFailure() << "\"" << shown.toStdString() << "\" is " << advance << " wide in "
                                         << label->contentsRect().width();
  const QRect at(label->mapTo(footer, QPoint(0, 0)), label->size());
  if (!footer->rect().contains(at)) return ::testing::AssertionFailure() << "lies outside the footer";
  const auto* footerText = dynamic_cast<const ElidedLabel*>(label);
  const QString whole = footerText != nullptr ? footerText->fullText() : shown;
  if (shown != whole &&
      (!shown.endsWith(QChar(0x2026)) || !test::toolTipAsShown(label->toolTip()).contains(whole)))
    return ::testing::AssertionFailure()
           << "\"" << shown.toStdString() << "\" is cut without its whole text at hand";
  return ::testing::AssertionSuccess() << "\"" << shown.toStdString() << "\"";
}

// A DNG whose medium bitmap is 3200 pixels wide, at fit and at 100 % once its native develop is ready.
TEST(ViewerFooterSmallWindowRoad, TheRawSizeAndStatusAreWholeOrShortenedWithTheirTextAtHand) {
  test::AssembledWindow f(QSize(1024, 700));
  const auto dng = f.sandbox.tmpDir() / "IMG_0007.dng";
  kelmora::testing::RawChart chart;
  chart.width = 4000;
  chart.height = 3000;
  ASSERT_TRUE(kelmora::testing::writeRawChart(dng, chart));
  const std::string raw = f.commit("g", "IMG_0007.dng", dng);
  f.adapter->live().publishLiveShootingStatus();
  ASSERT_TRUE(f.openShooting(f.shootingID));
  f.model().selection().selectOnlyPhoto(raw, FilmstripSelectionOrigin::thumbnailClick);
  QWidget* footer = nullptr;
  QLabel* resolution = nullptr;
  QLabel* status = nullptr;
  const auto find = [&] {
    QWidget* host = f.window->workspaceHost();
    footer = host ? shownNamed(host, "viewerFooter") : nullptr;
    resolution = footer ? qobject_cast<QLabel*>(shownNamed(footer, "viewerResolution")) : nullptr;
    status = footer ? qobject_cast<QLabel*>(shownNamed(footer, "viewerNativeRawStatus")) : nullptr;
    return resolution != nullptr && status != nullptr;
  };
  const auto whole = [&](QLabel* label) {
    const auto* text = dynamic_cast<const ElidedLabel*>(label);
    return text != nullptr ? text->fullText() : label->text();
  };
  ASSERT_TRUE(f.until([&] { return find() && whole(resolution).startsWith("Medium \u00b7 3200"); }))
      << (resolution ? whole(resolution).toStdString() : std::string("no footer"));
  f.shoot(*f.window, "viewer-footer-small-window-raw-fit");
  EXPECT_TRUE(readable(footer, resolution)) << "at fit";
  EXPECT_TRUE(readable(footer, status)) << "at fit";

  auto* hundred = qobject_cast<QPushButton*>(shownNamed(footer, "viewerHundred"));
  ASSERT_NE(hundred, nullptr);
  hundred->click();
  ASSERT_TRUE(f.until([&] { return find() && whole(status).contains("Bereit"); }))
      << (status ? whole(status).toStdString() : std::string("no footer"));
  f.shoot(*f.window, "viewer-footer-small-window-raw-hundred");
  EXPECT_TRUE(readable(footer, resolution)) << "at 100 %";
  EXPECT_TRUE(readable(footer, status)) << "at 100 %";
}

// The presentation window opened from the footer, as the application registers its scene, closes with
// Escape, and its button says so.
TEST(ViewerFooterSmallWindowRoad, EscapeClosesThePresentationWindow) {
  test::AssembledWindow f(QSize(1024, 700));
  ShootingPresentationScene::shared().open = [] {
    return SceneRegistry::shared().open(SceneID::shootingPresentation);
  };
  ShootingPresentationScene::shared().window = [] {
    return SceneRegistry::shared().window(SceneID::shootingPresentation);
  };
  SceneRegistry::shared().registerScene(SceneID::shootingPresentation,
                                        [&] { return makeShootingPresentationWindow(f.defaults); });
  ASSERT_TRUE(f.openShooting(f.shootingID));
  QWidget* footer = nullptr;
  ASSERT_TRUE(f.until([&] {
    footer = f.window->workspaceHost() ? shownNamed(f.window->workspaceHost(), "viewerFooter") : nullptr;
    return footer != nullptr;
  }));
  auto* open = qobject_cast<QPushButton*>(shownNamed(footer, "viewerPresentation"));
  ASSERT_NE(open, nullptr);
  open->click();
  QWidget* presentation = nullptr;
  ASSERT_TRUE(f.until([&] {
    presentation = SceneRegistry::shared().window(SceneID::shootingPresentation);
    return presentation != nullptr && presentation->isVisible();
  }));
  QApplication::setActiveWindow(presentation);
  QTest::keyClick(presentation, Qt::Key_Escape);
  EXPECT_TRUE(f.until(
      [&] {
        QWidget* shown = SceneRegistry::shared().window(SceneID::shootingPresentation);
        return shown == nullptr || !shown->isVisible();
      },
      std::chrono::seconds(5)))
      << "Escape left the presentation window open";
  EXPECT_FALSE(f.model().presentationMirror().isWindowOpen.value());
  SceneRegistry::shared().reset();
  ShootingPresentationScene::shared() = {};
}

}  // namespace
}  // namespace kelmora::viewer_footer_road
