// Guards against a viewer footer that cuts its texts at 1024 × 700 (a RAW photo's "Medium · 3200 × 240"
// without its last digit, the RAW status line cut at the right at 100 % with no way to read it) and a
// presentation window that Escape does not close.
#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Mac/Foundation/Views/ElidedLabel.hpp"
#include "Mac/Shell/Views/SceneRegistry.hpp"
#include "Mac/Viewer/Views/ShootingPresentationScene.hpp"
#include "Mac/Viewer/Views/ShootingPresentationWindow.hpp"
#include "Mac/Viewer/Views/ShootingViewerFooterLayout.hpp"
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
  f.topics().selection()->selectOnlyPhoto(raw, FilmstripSelectionOrigin::thumbnailClick);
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
  // The size is short enough to stand whole: the footer makes room for it rather than shortening it.
  const auto sizeIsWhole = [&](const char* expected, const char* when) {
    EXPECT_EQ(whole(resolution).toStdString(), expected) << when;
    EXPECT_EQ(resolution->text().toStdString(), whole(resolution).toStdString()) << when << " it is cut";
    EXPECT_GE(resolution->contentsRect().width(),
              resolution->fontMetrics().horizontalAdvance(whole(resolution)))
        << when;
  };
  ASSERT_TRUE(f.until([&] { return find() && whole(resolution).startsWith("Medium \u00b7 3200"); }))
      << (resolution ? whole(resolution).toStdString() : std::string("no footer"));
  f.shoot(*f.window, "viewer-footer-small-window-raw-fit");
  EXPECT_TRUE(readable(footer, resolution)) << "at fit";
  sizeIsWhole("Medium \u00b7 3200 \u00d7 2400", "at fit");
  EXPECT_TRUE(readable(footer, status)) << "at fit";

  auto* hundred = qobject_cast<QPushButton*>(shownNamed(footer, "viewerHundred"));
  ASSERT_NE(hundred, nullptr);
  hundred->click();
  ASSERT_TRUE(f.until([&] {
    return find() && whole(status).contains("Bereit") && whole(resolution).startsWith("Original");
  })) << (status ? whole(status).toStdString() + " / " + whole(resolution).toStdString()
                 : std::string("no footer"));
  f.shoot(*f.window, "viewer-footer-small-window-raw-hundred");
  EXPECT_TRUE(readable(footer, resolution)) << "at 100 %";
  sizeIsWhole("Original \u00b7 4000 \u00d7 3000", "at 100 %");
  EXPECT_TRUE(readable(footer, status)) << "at 100 %";
}

// A control of a fixed natural width.
class Box : public QWidget {
 public:
  Box(int width, QWidget* parent) : QWidget(parent), width_(width) {}
  QSize sizeHint() const override { return {width_, 20}; }
  QSize minimumSizeHint() const override { return {10, 20}; }

 private:
  int width_;
};

// As the footer narrows, the navigation leaves the first row for the first later row that holds it,
// then the first row's trailing controls follow it to the last row, the latest first, until what stays
// is whole; widening brings each back to its place in the first row's order.
TEST(ViewerFooterSmallWindowRoad, ANarrowingFooterMovesTheNavigationThenTheTrailingControlsAndBack) {
  QWidget footer;
  auto* lines = new QVBoxLayout(&footer);
  lines->setContentsMargins(14, 7, 14, 7);
  std::array<QHBoxLayout*, 3> rows{};
  for (auto*& row : rows) {
    row = new QHBoxLayout;
    row->setSpacing(12);
    lines->addLayout(row);
  }
  auto* size = new Box(100, &footer);
  auto* zoom = new Box(60, &footer);
  auto* follow = new Box(60, &footer);
  auto* presentation = new Box(200, &footer);
  auto* navigation = new Box(50, &footer);
  for (QWidget* w : std::initializer_list<QWidget*>{size, zoom, follow}) rows[0]->addWidget(w);
  rows[0]->addStretch(1);
  rows[0]->addWidget(navigation);
  rows[1]->addWidget(presentation);
  rows[1]->addStretch(1);
  rows[2]->addStretch(1);
  ShootingViewerFooterLayout layout(
      footer, {{rows[0], {size, zoom, follow}}, {rows[1], {presentation}}, {rows[2], {}}}, *navigation,
      {zoom, follow});
  footer.show();
  struct Case {
    int width;
    std::size_t navigationRow;
    std::size_t wrapped;
  };
  // The first row needs 334 with the navigation, 272 without, 200 without `follow`, 128 with `size` alone;
  // the second holds the navigation from 290.
  for (const Case& c :
       {Case{400, 0, 0}, Case{334, 0, 0}, Case{330, 1, 0}, Case{290, 1, 0}, Case{280, 2, 0}, Case{272, 2, 0},
        Case{250, 2, 1}, Case{150, 2, 2}, Case{100, 2, 2}, Case{300, 1, 0}, Case{400, 0, 0}}) {
    footer.resize(c.width, 200);
    layout.place();
    lines->activate();
    EXPECT_EQ(layout.navigationRow(), c.navigationRow) << "at " << c.width;
    EXPECT_EQ(layout.wrappedCount(), c.wrapped) << "at " << c.width;
    // Each row in its order: the first row's controls, then the moved ones and the group in the last.
    std::vector<QWidget*> first{size, zoom, follow};
    first.resize(3 - c.wrapped);
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(rows[0]->indexOf(first[i]), static_cast<int>(i)) << "at " << c.width;
      if (c.width >= 128) {
        EXPECT_GE(first[i]->width(), first[i]->sizeHint().width()) << "at " << c.width;
      }
    }
    std::vector<QWidget*> moved{zoom, follow};
    moved.erase(moved.begin(), moved.end() - static_cast<std::ptrdiff_t>(c.wrapped));
    for (std::size_t i = 0; i < moved.size(); ++i)
      EXPECT_EQ(rows[2]->indexOf(moved[i]), static_cast<int>(i)) << "at " << c.width;
    EXPECT_GE(rows[c.navigationRow]->indexOf(navigation), 0) << "at " << c.width;
  }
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
