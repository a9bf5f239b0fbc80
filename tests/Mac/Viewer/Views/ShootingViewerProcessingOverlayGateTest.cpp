// Guards against a busy card that flashes over quick loads, is revealed by a stale delayed request, or
// appears after its gate was hidden.
#include "Mac/Viewer/Views/ShootingViewerProcessingOverlayGate.hpp"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>

#include "Platform/Dispatch/MainQueue.hpp"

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
  const auto labels = gate->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0]->text().toStdString(), "Loading the original…");

  // Hidden while waiting: the pending reveal is stale.
  gate->setInputs(false, false);
  gate->setInputs(true, false);
  gate->hide();
  clock.advance(500ms);
  EXPECT_FALSE(gate->revealed());
}

}  // namespace
}  // namespace kelmora
