// Guards the viewer footer's native RAW status line through the assembled workspace over a real DNG:
// a status that never leaves "waiting", at fit or after a zoom, a finished develop that does not say so or
// hides its cost, a status left over from the photo before, and a cached native image that is developed again
// instead of being reported as a cache hit.
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"
#include "tests/Mac/Viewer/Views/ViewerAreaHarness.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

namespace kelmora {
namespace {

using namespace viewer_test;

class ShootingViewerNativeRawStatusTest : public ViewerAreaHarness {
 protected:
  void SetUp() override {
    ViewerAreaHarness::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ShootingRawDevelopment::removeAll();
    testing::RawChart chart;  // larger than the fitted picture, so 100 % needs the sensor's pixels
    chart.width = 4000;
    chart.height = 2666;
    const auto file = sandbox.tmpDir() / "chart.dng";
    ASSERT_TRUE(testing::writeRawChart(file, chart));
    commit("chart.dng", file);
  }
  void TearDown() override {
    ViewerAreaHarness::TearDown();
    ShootingRawDevelopment::removeAll();
  }
  QString footer() const { return viewer->findChild<QLabel*>("viewerNativeRawStatus")->text(); }
  bool fitShown(const std::string& name) {
    return pipeline().largePreviewToken() == ids.at(name) && pipeline().largePreview.value().has_value() &&
           pipeline().viewerPreviewTier.value() == ShootingPreviewTier::largePreviewReady;
  }
};

TEST_F(ShootingViewerNativeRawStatusTest, FooterFollowsTheNativeDevelopOfTheShownPhoto) {
  ASSERT_TRUE(open());
  build();
  select("detail.jpg");
  EXPECT_EQ(footer(), QStringLiteral("RAW Native: Nicht erforderlich"));

  select("chart.dng");
  EXPECT_EQ(footer(), QStringLiteral("RAW Native: Wartet (500 ms)"));
  ASSERT_TRUE(runUntil([&] { return fitShown("chart.dng"); }));
  EXPECT_FALSE(footer().startsWith(QStringLiteral("RAW Native: Läuft")))
      << "the fitted develop is not native";
  // Nothing develops natively by itself: once the start delay has passed the wait ends.
  ASSERT_TRUE(runUntil([&] { return footer() == QStringLiteral("RAW Native: Abgebrochen"); }))
      << footer().toStdString();

  viewer->zoomHundred();
  EXPECT_TRUE(footer().startsWith(QStringLiteral("RAW Native: Läuft · Zoom · "))) << footer().toStdString();
  ASSERT_TRUE(runUntil([&] { return footer().endsWith(QStringLiteral(" · Native angezeigt")); }))
      << footer().toStdString();
  const QRegularExpression ready(
      QStringLiteral("^RAW Native: Bereit · Queue \\d+\\.\\d s · RAW \\d+\\.\\d s · Native angezeigt$"));
  EXPECT_TRUE(ready.match(footer()).hasMatch()) << footer().toStdString();
  settle();
  saveScreenshot(window->grab().toImage(), "viewer-native-raw-status.png");

  // Back to the JPEG and again to the DNG: its native image comes from the cache.
  select("detail.jpg");
  EXPECT_EQ(footer(), QStringLiteral("RAW Native: Nicht erforderlich"));
  select("chart.dng");
  EXPECT_EQ(footer(), QStringLiteral("RAW Native: Cache-Hit"));
  viewer->zoomHundred();
  ASSERT_TRUE(runUntil([&] {
    return footer() == QStringLiteral("RAW Native: Cache-Hit · Native angezeigt");
  })) << footer().toStdString();
}

}  // namespace
}  // namespace kelmora
