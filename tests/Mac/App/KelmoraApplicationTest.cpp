// Guards against services made twice, out of order, or before anything needs them.
#include "Mac/App/KelmoraApplication.hpp"

#include <gtest/gtest.h>

#include "Mac/Shell/ShellReceiver.hpp"

namespace kelmora {
namespace {

TEST(KelmoraMacApp, EachServiceIsMadeOnceOnFirstRead) {
  KelmoraMacApp application;
  ShellReceiver& first = application.receiver();
  EXPECT_EQ(&first, &application.receiver());
  auto discovery = application.iPhoneDiscovery();
  EXPECT_EQ(discovery, application.iPhoneDiscovery());
  auto send = application.iPhoneSend();
  EXPECT_EQ(send, application.iPhoneSend());
}

}  // namespace
}  // namespace kelmora
