// Guards against a stall watch that takes a video whose pictures stand for seconds for a stalled engine
// (restarting it, which blanks the picture and jumps ahead, so the video ends early), and one that
// misses an engine that really stopped handing over frames or restarts it somewhere else.

#include "Mac/Workspace/Views/ShootingPlayerMedia.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

#include "Mac/Workspace/Views/ShootingVideoSurface.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

// A bound for real playback, never a measure: the clips play in real time.
constexpr int kPlaybackBoundMs = 60000;

// The engine over one real file on the offscreen platform, the surface's pictures noted as they change.
struct Playback {
  ShootingVideoSurface surface;
  std::unique_ptr<ShootingPlayerMedia> media;
  std::vector<QRgb> shown;  // the centre of each picture shown in turn, 0 for the blank surface
  bool ended = false;
  qint64 lastKey = -1;

  explicit Playback(ShootingPlayerQtMediaSeams seams = {})
      : media(makeShootingPlayerQtMedia(&surface, std::move(seams))) {}
  ~Playback() {
    media.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void start(const std::filesystem::path& file) {
    ShootingPlayerMedia::Events events;
    events.ended = [this] { ended = true; };
    media->load(file, std::move(events));
    media->play();
  }

  // Runs the event loop and the main queue until `done` holds or the bound passes.
  bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > kPlaybackBoundMs) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      MainQueue::drain();
      note();
    }
    return true;
  }

  void note() {
    const QImage& frame = surface.frame();
    if (frame.cacheKey() == lastKey) return;
    lastKey = frame.cacheKey();
    shown.push_back(frame.isNull() ? 0 : frame.pixel(frame.width() / 2, frame.height() / 2) | 0xff000000);
  }
};

// The fixture's colour of picture `index` (red, lime, blue, white), as a plain colour comes out of
// H.264: within a few levels.
bool isColour(QRgb colour, int index) {
  static constexpr int kChannels[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const int* want = kChannels[index % 4];
  return colour != 0 && std::abs(qRed(colour) - want[0]) < 12 && std::abs(qGreen(colour) - want[1]) < 12 &&
         std::abs(qBlue(colour) - want[2]) < 12;
}

TEST(ShootingPlayerQtMedia, AVideoWhosePicturesStandForSecondsPlaysEachInTurnToItsEndWithoutARestart) {
  ASSERT_TRUE(testing::toolsInstalled({"ffmpeg"}));
  testing::ImageFixtures fixtures;
  const auto clip = fixtures.steppedVideo("sparse.mp4", 4, 3);  // 12 s, a new picture every 3 s
  int restarts = 0;
  ShootingPlayerQtMediaSeams seams;
  seams.restarted = [&] { ++restarts; };
  Playback playback(std::move(seams));
  playback.start(clip);
  ASSERT_TRUE(playback.runUntil([&] { return playback.ended; }));

  EXPECT_EQ(restarts, 0);
  EXPECT_NEAR(playback.media->currentSeconds(), 12.0, 0.2);
  // Each picture once, in order, and the surface never blank between them (a restart blanks it and
  // shows the next picture early).
  std::vector<QRgb> pictures;
  for (const QRgb colour : playback.shown) {
    if (pictures.empty() && colour == 0) continue;  // before the first picture
    pictures.push_back(colour);
  }
  ASSERT_EQ(pictures.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(isColour(pictures[i], i)) << i << ": " << std::hex << pictures[i];
}

// The stall is made: the engine's frames stop reaching the player while it plays, and the watch's
// clock is the test's. Only a wait past the file's longest picture (1 s here) and two seconds more is
// a stall; the new engine plays on from where the stalled one stood, to the item's own end.
TEST(ShootingPlayerQtMedia, AnEngineThatStopsHandingOverFramesIsRestartedWhereItStood) {
  ASSERT_TRUE(testing::toolsInstalled({"ffmpeg"}));
  testing::ImageFixtures fixtures;
  const auto clip = fixtures.steppedVideo("steps.mp4", 6, 1);
  double now = 1000;
  bool framesPass = true;
  int restarts = 0;
  ShootingPlayerQtMediaSeams seams;
  seams.now = [&] { return now; };
  seams.passesFrame = [&] { return framesPass; };
  seams.restarted = [&] { ++restarts; };
  Playback playback(std::move(seams));
  playback.start(clip);
  ASSERT_TRUE(playback.runUntil([&] { return !playback.surface.frame().isNull(); }));

  framesPass = false;
  now += 2.9;  // within the file's own second and the two beyond it
  const double dropped = playback.media->currentSeconds();
  // The watch looks several times while the engine plays on unseen.
  ASSERT_TRUE(playback.runUntil([&] { return playback.media->currentSeconds() >= dropped + 0.8; }));
  EXPECT_EQ(restarts, 0);
  const double stood = playback.media->currentSeconds();
  now += 0.2;
  ASSERT_TRUE(playback.runUntil([&] { return restarts > 0; }));
  EXPECT_EQ(restarts, 1);
  EXPECT_FALSE(playback.ended);

  framesPass = true;
  ASSERT_TRUE(playback.runUntil([&] { return !playback.surface.frame().isNull(); }));
  EXPECT_GE(playback.media->currentSeconds(), stood - 0.05)
      << "the new engine starts where the old one stood";
  ASSERT_TRUE(playback.runUntil([&] { return playback.ended; })) << "the item's own end still comes";
  EXPECT_EQ(restarts, 1);
  EXPECT_NEAR(playback.media->currentSeconds(), 6.0, 0.2);
}

}  // namespace
}  // namespace kelmora
