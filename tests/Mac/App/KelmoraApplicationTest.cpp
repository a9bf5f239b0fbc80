// Guards against services made twice, out of order, or before anything needs them, and a real receiver
// that starts listening before the window asks it to.
#include "Mac/App/KelmoraApplication.hpp"

#include <gtest/gtest.h>

#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/ShellReceiver.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

TEST(KelmoraMacApp, EachServiceIsMadeOnceOnFirstRead) {
  // Discovery reads this computer's installation id, which is made and stored on first read.
  test::XdgSandbox sandbox;
  int made = 0;
  KelmoraMacApp application([&made]() -> std::unique_ptr<ShellReceiver> {
    ++made;
    return std::make_unique<PlaceholderReceiver>();
  });
  EXPECT_EQ(made, 0) << "nothing is made before it is read";
  ShellReceiver& first = application.receiver();
  EXPECT_EQ(&first, &application.receiver());
  EXPECT_EQ(made, 1);
  auto discovery = application.iPhoneDiscovery();
  EXPECT_EQ(discovery, application.iPhoneDiscovery());
  auto send = application.iPhoneSend();
  EXPECT_EQ(send, application.iPhoneSend());
}

TEST(KelmoraMacApp, TheRealReceiverIsBuiltWithoutListening) {
  test::XdgSandbox sandbox;
  {
    KelmoraMacApp application(std::vector<std::string>{"kelmora"});
    ShellReceiver& receiver = application.receiver();
    MainQueue::runUntilIdle();
    EXPECT_FALSE(receiver.isListening());
    EXPECT_FALSE(receiver.pairingSAS());
    EXPECT_TRUE(receiver.connectedPeers().empty());
  }
  MainQueue::runUntilIdle();
}

}  // namespace
}  // namespace kelmora
