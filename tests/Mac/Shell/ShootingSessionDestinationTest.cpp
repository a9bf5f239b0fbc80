// Guards against a camera session's destination refused without its reason: the camera transfer logs why
// a folder is unavailable, and a receiver gone, an identifier that is no UUID and a destination the
// folders refuse must each say which it was instead of one word for all.

#include "Mac/Shell/ShootingSessionDestination.hpp"

#include <gtest/gtest.h>

#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

struct Case {
  const char* name;
  bool receiverGone;
  std::string destinationID;
  std::string deviceID;
  std::string reason;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ShootingSessionDestinationTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShootingSessionDestinationTest, AnUnavailableDestinationSaysWhy) {
  test::XdgSandbox sandbox;
  MacReceiverService::Options options;
  options.listenHost = "127.0.0.1";
  options.advertise = false;
  auto adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options));
  const Case& c = GetParam();
  const auto resolution = ShootingSessionDestination::resolve(
      c.receiverGone ? nullptr : &adapter->service(), Defaults::standard(), c.destinationID, c.deviceID);
  EXPECT_FALSE(resolution.folder);
  EXPECT_FALSE(resolution.release);
  EXPECT_EQ(resolution.reason, c.reason);
  adapter.reset();
  MainQueue::runUntilIdle();
}

const std::string kUnknown = UUID::random().string();

INSTANTIATE_TEST_SUITE_P(Reasons, ShootingSessionDestinationTest,
                         ::testing::Values(Case{"receiverGone", true, kUnknown, "phone-1", "noDestination"},
                                           Case{"notAUUID", false, "dest-1", "phone-1", "noDestination"},
                                           Case{"noDevice", false, kUnknown, "", "noDestination"},
                                           Case{"unknownDestination", false, kUnknown, "phone-1",
                                                "destinationInvalid"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmora
