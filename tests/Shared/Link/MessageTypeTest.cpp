// Guards against message numbers that drift from the wire vocabulary shared with the phone, and against
// bulk-transfer frames being routed off the connection queue.
#include "Shared/Link/MessageType.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// The numbers are written out here on purpose. Inserting or moving a type shifts those after it,
// and the samples from the start, middle and end of the range then fail.
TEST(MessageTypeTest, NumbersFollowDeclarationOrder) {
  EXPECT_EQ(messageTypeFromByte(0), std::nullopt);
  EXPECT_EQ(messageTypeFromByte(1), MessageType::hello);
  EXPECT_EQ(messageTypeFromByte(45), MessageType::requestLiveShootingAddAttributeValue);
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
  for (int byte = 46; byte <= 255; ++byte)
    EXPECT_EQ(messageTypeFromByte(static_cast<std::uint8_t>(byte)), std::nullopt);
  EXPECT_EQ(rawValue(MessageType::pong), 9);
  EXPECT_EQ(rawValue(MessageType::folderResolveResponse), 21);
  EXPECT_EQ(rawValue(MessageType::shootingCameraRollExclusion), 30);
  EXPECT_EQ(messageTypeName(MessageType::liveShootingPhotoChunk), "liveShootingPhotoChunk");
  EXPECT_EQ(messageTypeName(MessageType::requestLiveShootingAddAttributeValue),
            "requestLiveShootingAddAttributeValue");
}

TEST(MessageTypeTest, OnlyTransferAndLivePhotoFramesStayOnTheConnectionQueue) {
  for (int byte = 1; byte <= 45; ++byte) {
    const auto type = *messageTypeFromByte(static_cast<std::uint8_t>(byte));
    // Numbers 3 to 5 and 35 to 37 are the bulk frames. A type given any other number from 1 to 45
    // must be handled on the main queue.
    const bool bulk = (byte >= 3 && byte <= 5) || (byte >= 35 && byte <= 37);
    EXPECT_EQ(handlingQueue(type), bulk ? MessageQueue::connection : MessageQueue::main) << byte;
  }
  // Samples both directions, since a request and its answer have neighbouring numbers but opposite
  // senders.
  EXPECT_EQ(direction(MessageType::hello), MessageDirection::phoneToComputer);
  EXPECT_EQ(direction(MessageType::helloAck), MessageDirection::computerToPhone);
  EXPECT_EQ(direction(MessageType::shootingCameraRollExclusion), MessageDirection::phoneToComputer);
  EXPECT_EQ(direction(MessageType::liveShootingActiveAttributes), MessageDirection::computerToPhone);
}

}  // namespace
}  // namespace kelmora
