// Guards against a develop panel that jumps under the pointer: during an Exposure drag in a 1024 × 700
// window "Highlights clipped 87%" wrapped to a second line and pushed everything below the histogram
// about 10 px down, so the slider the user holds moved away from the pointer. The clipping figures keep
// one arrangement for a width, whatever they say.
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "Mac/Viewer/Views/ShootingClippingLabels.hpp"
#include "Mac/Viewer/Views/ShootingDevelopInspector.hpp"
#include "Mac/Viewer/Views/ShootingInspectorAdjustments.hpp"
#include "Shared/Develop/ShootingDevelopAnalysis.hpp"
#include "tests/Mac/Shell/Views/AssembledWindowFixture.hpp"

namespace kelmora::develop_panel_drag {
namespace {

ShootingDevelopInspector* developPanel(test::AssembledWindow& f) {
  ShootingWorkspaceHost* host = f.window->workspaceHost();
  if (host == nullptr) return nullptr;
  // The page has no meta-object of its own, so findChild<> cannot tell it from other widgets.
  for (QWidget* widget : host->findChildren<QWidget*>()) {
    if (auto* page = dynamic_cast<ShootingInspectorAdjustments*>(widget); page && page->isVisible())
      return page->develop();
  }
  return nullptr;
}

// The label that shows `key`'s figure.
QLabel* figure(QWidget* panel, std::string_view key) {
  const QString title = QString::fromStdString(L::text(key));
  for (QLabel* label : panel->findChildren<QLabel*>()) {
    if (label->text().startsWith(title)) return label;
  }
  return nullptr;
}

int percent(const QString& text) {
  const qsizetype blank = text.lastIndexOf(' ');
  return text.mid(blank + 1).chopped(1).toInt();
}

TEST(DevelopPanelDragRoad, TheExposureSliderStaysUnderThePointerWhileTheClippingFiguresGrow) {
  test::AssembledWindow f(QSize(1024, 700));
  // Grey noise: raising the exposure clips its highlights, as it does a real photo's.
  const auto noise = f.fixtures.path("noise.v");
  const auto grey = f.fixtures.path("grey.jpg");
  ASSERT_EQ(
      testing::runTool({"vips", "gaussnoise", noise.string(), "900", "600", "--mean", "128", "--sigma", "40"})
          .exitCode,
      0);
  ASSERT_EQ(testing::runTool({"vips", "cast", noise.string(), grey.string() + "[Q=85]", "uchar"}).exitCode,
            0);
  const std::string photo = f.commit("e", "IMG_0005.jpg", grey);
  f.adapter->live().publishLiveShootingStatus();
  ASSERT_TRUE(f.openShooting(f.shootingID));
  f.topics().selection()->selectOnlyPhoto(photo, FilmstripSelectionOrigin::thumbnailClick);
  ShootingDevelopInspector* panel = nullptr;
  ASSERT_TRUE(f.until([&] {
    panel = developPanel(f);
    return panel != nullptr && panel->isVisible() && panel->histogramView()->histogram().sampleCount > 0;
  }));
  QSlider* exposure = nullptr;
  for (const auto& row : panel->sliders()) {
    if (row.title->text().toStdString() == L::text("shooting.develop.exposure")) exposure = row.slider;
  }
  ASSERT_NE(exposure, nullptr);
  QLabel* highlights = figure(panel, "shooting.develop.clip.highlights");
  ASSERT_NE(highlights, nullptr);
  ASSERT_NE(figure(panel, "shooting.develop.clip.shadows"), nullptr);
  const int before = percent(highlights->text());
  const auto top = [&](QWidget* widget) { return widget->mapTo(f.window.get(), QPoint(0, 0)).y(); };
  const int sliderTop = top(exposure);
  const int autoTop = top(panel->autoButton());
  const int clipsHeight = highlights->parentWidget()->height();
  f.shoot(*f.window, "develop-drag-before");

  // The pointer takes the handle and moves right in steps; the figures follow the previews of the drag
  // and the photo developed once the handle is let go, while the pointer is still over the slider.
  const QPoint handle(exposure->width() / 2, exposure->height() / 2);
  QTest::mousePress(exposure, Qt::LeftButton, Qt::NoModifier, handle);
  ASSERT_TRUE(exposure->isSliderDown());
  const auto steady = [&](const std::string& when) {
    EXPECT_EQ(top(exposure), sliderTop) << when << ": " << highlights->text().toStdString();
    EXPECT_EQ(top(panel->autoButton()), autoTop) << when;
    EXPECT_EQ(highlights->parentWidget()->height(), clipsHeight) << when;
  };
  QPoint to = handle;
  for (int step = 1; step <= 4; ++step) {
    to = QPoint(handle.x() + (exposure->width() / 2 - 2) * step / 4, handle.y());
    QTest::mouseMove(exposure, to);
    f.until([] { return false; }, std::chrono::seconds(0));
    steady("step " + std::to_string(step));
  }
  QTest::mouseRelease(exposure, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_TRUE(f.until([&] { return percent(highlights->text()) >= before + 20; }))
      << "the drag clipped no highlights, so the case shows nothing: " << highlights->text().toStdString();
  steady("released");
  f.shoot(*f.window, "develop-drag-highlights-clipped");
  // Each figure is shown whole at this width.
  for (const char* key : {"shooting.develop.clip.shadows", "shooting.develop.clip.highlights"}) {
    QLabel* label = figure(panel, key);
    ASSERT_NE(label, nullptr) << key;
    EXPECT_FALSE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
    EXPECT_EQ(label->height(), label->sizeHint().height()) << "a figure wrapped or cut: " << key;
  }
}

// The arrangement follows the width alone: side by side where both figures fit at their widest, else
// one above the other, and the height for a width is the same for 0 % and 100 %.
TEST(DevelopPanelDragRoad, TheClippingFiguresArrangeByWidthAlone) {
  ShootingClippingLabels clips("Shadows clipped", "Highlights clipped");
  clips.show();
  const int across = clips.sizeHint().width();
  struct Case {
    const char* name;
    int width;
    bool sideBySide;
  };
  for (const Case& c : {Case{"wide", across + 40, true}, Case{"just wide enough", across, true},
                        Case{"one pixel short", across - 1, false}, Case{"narrow", across / 3, false}}) {
    clips.setFractions(0, 0);
    const int low = clips.heightForWidth(c.width);
    clips.setFractions(1, 0.87);
    EXPECT_EQ(clips.heightForWidth(c.width), low) << c.name;
    EXPECT_EQ(clips.sideBySideAt(c.width), c.sideBySide) << c.name;
    clips.resize(c.width, clips.heightForWidth(c.width));
    const QRect shadows = clips.shadows()->geometry(), highlights = clips.highlights()->geometry();
    EXPECT_EQ(shadows.top() == highlights.top(), c.sideBySide) << c.name;
    EXPECT_FALSE(shadows.intersects(highlights)) << c.name;
    EXPECT_LE(highlights.right(), std::max(c.width, across) - 1) << c.name;
  }
  clips.resize(across / 3, clips.heightForWidth(across / 3));
  EXPECT_TRUE(clips.highlights()->text().endsWith(QChar(0x2026))) << "too narrow a figure is elided";
  EXPECT_EQ(clips.highlights()->toolTip(), clips.highlightsText());
}

}  // namespace
}  // namespace kelmora::develop_panel_drag
