#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelmora::IPhonePeerTransferOfferLimits {

// What a receiver accepts in an offer and a manifest. Lengths count user-perceived characters.
inline constexpr std::int64_t maxItemCount = 500;
inline constexpr std::int64_t maxTotalByteCount = 100000000000;
inline constexpr std::size_t maxDisplayNameLength = 64;
inline constexpr std::size_t maxInstallationIDLength = 64;
inline constexpr std::size_t maxMediaTypesCount = 8;
inline constexpr std::size_t maxMediaTypeLength = 32;
inline constexpr std::size_t maxRejectReasonLength = 32;
inline constexpr std::size_t maxAppVersionLength = 16;

// Media types that count as photos, and those the photo library also takes; matched trimmed and
// without regard to letter case.
inline constexpr std::string_view photoMediaTypes[] = {"image", "photo", "photos", "jpeg",
                                                       "jpg",   "heic",  "heif",   "livePhoto"};
inline constexpr std::string_view photoLibraryCompatibleMediaTypes[] = {
    "image", "photo", "photos", "jpeg", "jpg", "heic", "heif", "livePhoto", "video", "movie", "mov", "mp4"};

// Time limits of one send.
inline constexpr std::chrono::seconds offerArrivalTimeout{10};
inline constexpr std::chrono::seconds receiverDecisionTimeout{90};  // the sender waits exactly this long
inline constexpr std::chrono::seconds mediaManifestTimeout{30};
inline constexpr std::chrono::seconds mediaIdleTimeout{120};
inline constexpr std::chrono::seconds mediaPhaseTimeout{600};  // sender's wait for finalAck
// The computer as sender gives up when the connection is not ready, or no helloAck came, within these.
inline constexpr std::chrono::seconds senderConnectionReadyTimeout{12};
inline constexpr std::chrono::seconds senderHelloAckTimeout{8};

// The largest mediaChunk payload.
inline constexpr std::int64_t mediaChunkSize = 1048576;

}  // namespace kelmora::IPhonePeerTransferOfferLimits
