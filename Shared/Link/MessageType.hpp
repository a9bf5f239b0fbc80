#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelmora {

// The one-byte message number of every link frame. The numbers are shared with the companion app and are
// never changed or reused: a case's value is its position in this list, counting from 1.
enum class MessageType : std::uint8_t {
  hello = 1,
  helloAck,
  mediaHeader,
  mediaChunk,
  mediaComplete,
  transferAck,
  transferNack,
  ping,
  pong,
  pairRequest,
  pairResult,
  saveDirectoryInfo,
  speedProbe,
  speedProbeAck,
  unpair,
  deviceDisplayNameUpdate,
  deviceDisplayNameUpdateAck,
  folderListRequest,
  folderListResponse,
  folderResolveRequest,
  folderResolveResponse,
  shootingSessionStart,
  shootingSessionStarted,
  shootingSessionEnd,
  shootingSessionSyncRequest,
  shootingSessionSync,
  shootingPhotoReceived,
  backgroundShootingCapability,
  shootingTransportState,
  shootingCameraRollExclusion,
  liveShootingSessionState,
  joinLiveShootingSession,
  liveShootingParticipantState,
  liveShootingActiveGroup,
  liveShootingPhotoHeader,
  liveShootingPhotoChunk,
  liveShootingPhotoComplete,
  liveShootingPhotoResult,
  requestLiveShootingActiveGroup,
  requestLiveShootingCreateGroup,
  liveShootingGroupCatalog,
  liveShootingAttributeCatalog,
  requestLiveShootingActiveAttributes,
  liveShootingActiveAttributes,
  requestLiveShootingAddAttributeValue,
};

inline constexpr std::uint8_t firstMessageTypeByte = 1;
inline constexpr std::uint8_t lastMessageTypeByte = 45;

// Which end sends a message. A phone that sends a computer-to-phone number is ignored, not disconnected.
enum class MessageDirection { phoneToComputer, computerToPhone };

// Where the computer handles a received message: file-transfer and live-photo frames stay on the
// connection's own queue (they carry bulk bytes in order); everything else is moved to the main queue.
enum class MessageQueue { connection, main };

constexpr std::uint8_t rawValue(MessageType type) {
  return static_cast<std::uint8_t>(type);
}

// The message type whose number `byte` is; none for 0 and for every byte above 45.
constexpr std::optional<MessageType> messageTypeFromByte(std::uint8_t byte) {
  if (byte < firstMessageTypeByte || byte > lastMessageTypeByte) return std::nullopt;
  return static_cast<MessageType>(byte);
}

MessageDirection direction(MessageType type);
MessageQueue handlingQueue(MessageType type);

// The case name ("hello", "mediaChunk"), for log lines.
std::string_view messageTypeName(MessageType type);

}  // namespace kelmora
