// Guards against a busy card that flashes over quick loads, is revealed by a stale delayed request, or
// appears after its gate was hidden.
#include "Mac/Viewer/Views/ShootingViewerProcessingOverlayGate.hpp"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>

#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

TEST(ShootingViewerProcessingOverlayGateTest, RevealsOnlyAfterUnbrokenBusyTime) {
  MainQueueTestClock clock;
  QWidget window;
  window.resize(400, 300);
  auto* gate = new ShootingViewerProcessingOverlayGate(&window);
  gate->resize(400, 300);
  window.show();

  gate->setInputs(true, false);
  clock.advance(170ms);
  gate->setInputs(false, false);  // ended before the delay: never shown
  clock.advance(100ms);
  EXPECT_FALSE(gate->revealed());

  gate->setInputs(true, false);
  clock.advance(100ms);
  gate->setInputs(false, false);
  gate->setInputs(true, false);  // only this request may reveal, 0.18 s after it
  clock.advance(100ms);
  EXPECT_FALSE(gate->revealed());
  clock.advance(80ms);
  EXPECT_TRUE(gate->revealed());

  // The text follows the original-resolution flag without hiding the card.
  gate->setInputs(true, true);
  EXPECT_TRUE(gate->revealed());
  auto* message = gate->findChild<QLabel*>("processingMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text().toStdString(), "Loading the original…");
  auto* symbol = gate->findChild<QLabel*>("processingSymbol");
  ASSERT_NE(symbol, nullptr);
  EXPECT_TRUE(symbol->isVisible()) << "the card shows its hourglass above the message";
  EXPECT_GT(symbol->pixmap().deviceIndependentSize().height(), message->fontMetrics().height())
      << "the hourglass is drawn at the larger title size";
  EXPECT_LT(symbol->y(), message->y());
  test::saveReceiveScreenshot(window, "viewer-processing-card");

  // Hidden while waiting: the pending reveal is stale.
  gate->setInputs(false, false);
  gate->setInputs(true, false);
  gate->hide();
  clock.advance(500ms);
  EXPECT_FALSE(gate->revealed());
}

}  // namespace
}  // namespace kelmora
