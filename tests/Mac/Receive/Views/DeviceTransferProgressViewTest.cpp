// Guards the card of a file coming in from an iPhone against a percentage or bar that disagrees with the
// bytes (a file of unknown size, more bytes than announced, 99.5 % rounded), a speed shown or read out
// before any byte arrived, a Live Photo half not marked first, and a destination line for a phone that
// has no folder yet.
#include "Mac/Receive/Views/DeviceTransferProgressView.hpp"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"

namespace kelmora {
namespace {

InboundTransferProgress progress(std::uint64_t received, std::uint64_t count, double speed = 0,
                                 MediaKind kind = MediaKind::photo) {
  InboundTransferProgress p;
  p.filename = "IMG_0001.HEIC";
  p.bytesReceived = received;
  p.byteCount = count;
  p.kind = kind;
  p.bytesPerSecond = speed;
  return p;
}

std::string text(const QWidget& card, const char* name) {
  const auto* label = card.findChild<QLabel*>(name);
  return label == nullptr ? std::string() : label->text().toStdString();
}

TEST(DeviceTransferProgressView, ThePercentageAndTheBarFollowTheBytes) {
  const struct Case {
    const char* name;
    std::uint64_t received, count;
    const char* percent;
    bool barFull;
    bool barEmpty;
  } cases[] = {
      {"unknown size", 50, 0, "0%", false, true},
      {"more than announced", 250, 200, "100%", true, false},
      {"99.5 % rounds up", 199, 200, "100%", false, false},
      {"0.5 % rounds up", 1, 200, "1%", false, false},
      {"half", 100, 200, "50%", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceTransferProgressView card(progress(c.received, c.count), "Shoot");
    EXPECT_EQ(text(card, "progressPercent"), c.percent);
    const auto* bar = card.findChild<QProgressBar*>("progressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value() == bar->maximum(), c.barFull);
    EXPECT_EQ(bar->value() == bar->minimum(), c.barEmpty);
    // Both counts as they are, each in the shared byte formatter's words.
    const std::string bytes = text(card, "progressBytes");
    EXPECT_NE(bytes.find(L::byteCount(static_cast<std::int64_t>(c.received))), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(L::byteCount(static_cast<std::int64_t>(c.count))), std::string::npos) << bytes;
    EXPECT_EQ(text(card, "progressFilename"), "IMG_0001.HEIC");
  }
}

TEST(DeviceTransferProgressView, TheSpokenSentenceAndTheOptionalLines) {
  const std::string live = L::text("mac.transfer.live_photo");
  ASSERT_NE(live, "mac.transfer.live_photo");

  // The very start of a file: no speed on screen or in the sentence; no folder for an unpaired phone.
  const DeviceTransferProgressView starting(progress(0, 200), "");
  EXPECT_EQ(starting.findChild<QLabel*>("progressSpeed"), nullptr);
  EXPECT_EQ(starting.findChild<QLabel*>("progressDestination"), nullptr);
  EXPECT_EQ(starting.findChild<QLabel*>("progressLivePhoto"), nullptr);
  const std::string bytes = text(starting, "progressBytes");
  EXPECT_EQ(starting.accessibleName().toStdString(), "IMG_0001.HEIC, 0%, " + bytes);

  // A Live Photo half on its way: marked above the name and first in the sentence, the speed last.
  const DeviceTransferProgressView half(progress(100, 200, 2'000'000, MediaKind::livePhoto), "Shoot");
  EXPECT_EQ(text(half, "progressLivePhoto"), live);
  EXPECT_EQ(text(half, "progressDestination"), "Shoot");
  const std::string speed = L::formatSpeed(2'000'000);
  EXPECT_EQ(text(half, "progressSpeed"), speed);
  EXPECT_EQ(half.accessibleName().toStdString(),
            live + ", IMG_0001.HEIC, 50%, " + text(half, "progressBytes") + ", " + speed);
}

}  // namespace
}  // namespace kelmora
