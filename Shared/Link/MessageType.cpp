#include "Shared/Link/MessageType.hpp"

#include <array>

namespace kelmora {
namespace {

struct MessageTypeInfo {
  std::string_view name;
  MessageDirection direction;
  MessageQueue queue;
};

constexpr auto toComputer = MessageDirection::phoneToComputer;
constexpr auto toPhone = MessageDirection::computerToPhone;
constexpr auto conn = MessageQueue::connection;
constexpr auto main = MessageQueue::main;

// Indexed by raw value - 1. Messages the computer only sends are listed with the main queue: a phone that
// sends one has it moved to the main queue, where no handler takes it.
constexpr std::array<MessageTypeInfo, lastMessageTypeByte> infos{{
    {"hello", toComputer, main},
    {"helloAck", toPhone, main},
    {"mediaHeader", toComputer, conn},
    {"mediaChunk", toComputer, conn},
    {"mediaComplete", toComputer, conn},
    {"transferAck", toPhone, main},
    {"transferNack", toPhone, main},
    {"ping", toComputer, main},
    {"pong", toPhone, main},
    {"pairRequest", toComputer, main},
    {"pairResult", toPhone, main},
    {"saveDirectoryInfo", toPhone, main},
    {"speedProbe", toComputer, main},
    {"speedProbeAck", toPhone, main},
    {"unpair", toComputer, main},
    {"deviceDisplayNameUpdate", toComputer, main},
    {"deviceDisplayNameUpdateAck", toPhone, main},
    {"folderListRequest", toComputer, main},
    {"folderListResponse", toPhone, main},
    {"folderResolveRequest", toComputer, main},
    {"folderResolveResponse", toPhone, main},
    {"shootingSessionStart", toComputer, main},
    {"shootingSessionStarted", toPhone, main},
    {"shootingSessionEnd", toComputer, main},
    {"shootingSessionSyncRequest", toComputer, main},
    {"shootingSessionSync", toPhone, main},
    {"shootingPhotoReceived", toPhone, main},
    {"backgroundShootingCapability", toPhone, main},
    {"shootingTransportState", toPhone, main},
    {"shootingCameraRollExclusion", toComputer, main},
    {"liveShootingSessionState", toPhone, main},
    {"joinLiveShootingSession", toComputer, main},
    {"liveShootingParticipantState", toPhone, main},
    {"liveShootingActiveGroup", toPhone, main},
    {"liveShootingPhotoHeader", toComputer, conn},
    {"liveShootingPhotoChunk", toComputer, conn},
    {"liveShootingPhotoComplete", toComputer, conn},
    {"liveShootingPhotoResult", toPhone, main},
    {"requestLiveShootingActiveGroup", toComputer, main},
    {"requestLiveShootingCreateGroup", toComputer, main},
    {"liveShootingGroupCatalog", toPhone, main},
    {"liveShootingAttributeCatalog", toPhone, main},
    {"requestLiveShootingActiveAttributes", toComputer, main},
    {"liveShootingActiveAttributes", toPhone, main},
    {"requestLiveShootingAddAttributeValue", toComputer, main},
}};

const MessageTypeInfo& info(MessageType type) {
  return infos[rawValue(type) - 1];
}

}  // namespace

MessageDirection direction(MessageType type) {
  return info(type).direction;
}
MessageQueue handlingQueue(MessageType type) {
  return info(type).queue;
}
std::string_view messageTypeName(MessageType type) {
  return info(type).name;
}

}  // namespace kelmora
