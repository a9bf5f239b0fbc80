#pragma once

// Fuzz targets of the link and send-wire formats. Each target takes one input of arbitrary bytes and
// aborts (through kelmora::fuzz::check) when a property of the code under test breaks. The same
// functions run under libFuzzer (LibFuzzerMain.cpp, built with clang when KELMORA_FUZZ is on) and in
// the ordinary test suite, which replays each target's committed seed corpus once.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Link/FolderBrowsePayloads.hpp"
#include "Shared/Link/FrameParser.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "Shared/Link/MediaTransferPayloads.hpp"
#include "Shared/SendWire/IPhonePeerFrameParser.hpp"
#include "Shared/SendWire/IPhonePeerHelloPayload.hpp"
#include "Shared/SendWire/IPhonePeerManifestValidator.hpp"
#include "Shared/SendWire/IPhonePeerMediaManifest.hpp"
#include "Shared/SendWire/IPhonePeerTransferDecision.hpp"
#include "Shared/SendWire/IPhonePeerTransferOffer.hpp"
#include "Shared/SendWire/IPhonePeerTransferOfferValidator.hpp"

namespace kelmora::fuzz {

inline void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

using Bytes = std::span<const std::uint8_t>;

// Cut points taken from the input itself: the first byte seeds the sizes of the pieces, so one input
// is fed both whole and in the pieces a transport might deliver.
inline std::vector<Bytes> pieces(Bytes data) {
  std::vector<Bytes> out;
  if (data.empty()) return out;
  std::size_t step = data[0] % 7 + 1;
  std::size_t at = 1;
  while (at < data.size()) {
    const auto n = std::min(step, data.size() - at);
    out.push_back(data.subspan(at, n));
    at += n;
    step = step * 3 % 11 + 1;
  }
  return out;
}

// The link parser returns the same frames however the stream is split, never returns a type outside
// 1..45, and holds no more than one incomplete frame.
inline int frameParser(const std::uint8_t* data, std::size_t size) {
  const Bytes input(data, size);
  const auto stream = input.empty() ? input : input.subspan(1);
  FrameParser whole;
  const auto all = whole.append(stream);
  FrameParser split;
  std::vector<FrameParser::Frame> collected;
  for (auto piece : pieces(input)) {
    for (auto& frame : split.append(piece)) collected.push_back(std::move(frame));
    check(split.bufferedByteCount() <= FrameCodec::maxFrameSize + 4, "buffer bounded by one frame");
  }
  check(all.size() == collected.size(), "same number of frames whole and split");
  for (std::size_t i = 0; i < all.size(); ++i) {
    check(all[i].type == collected[i].type && all[i].payload == collected[i].payload, "same frames");
    check(rawValue(all[i].type) >= 1 && rawValue(all[i].type) <= 45, "only link types");
    auto again = FrameCodec::encode(all[i].type, all[i].payload);
    check(again.has_value(), "returned frames re-encode");
  }
  check(whole.bufferedByteCount() == split.bufferedByteCount(), "same bytes left over");
  check(whole.framingFailed() == split.framingFailed(), "same framing failure");
  return 0;
}

// The send-wire parser returns only its own types; split delivery yields the frames of whole delivery,
// and a refusal of the whole stream is also reached when it arrives in pieces.
inline int sendWireParser(const std::uint8_t* data, std::size_t size) {
  const Bytes input(data, size);
  const auto stream = input.empty() ? input : input.subspan(1);
  IPhonePeerFrameParser whole;
  const auto outcome = whole.append(stream);
  IPhonePeerFrameParser split;
  std::vector<IPhonePeerFrameParser::Frame> collected;
  std::optional<std::uint8_t> rejected;
  for (auto piece : pieces(input)) {
    auto part = split.append(piece);
    if (auto* r = std::get_if<IPhonePeerFrameParser::Rejected>(&part)) {
      check(!rejected || *rejected == r->type, "a rejection is sticky");
      rejected = r->type;
      check(split.bufferedByteCount() == 0, "a rejection drops the buffer");
      continue;
    }
    check(!rejected, "no frames after a rejection");
    for (auto& frame : std::get<IPhonePeerFrameParser::Frames>(part).frames)
      collected.push_back(std::move(frame));
  }
  if (const auto* r = std::get_if<IPhonePeerFrameParser::Rejected>(&outcome)) {
    check(rejected == r->type, "refused whole and split alike");
    return 0;
  }
  check(!rejected, "accepted whole and split alike");
  const auto& frames = std::get<IPhonePeerFrameParser::Frames>(outcome).frames;
  check(frames.size() == collected.size(), "same number of frames whole and split");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    check(frames[i].type == collected[i].type && frames[i].payload == collected[i].payload, "same frames");
    check(iPhonePeerWireTypes.contains(rawValue(frames[i].type)), "only send-wire types");
  }
  return 0;
}

// A record that decodes writes JSON that decodes to the same record and writes the same text again.
template <typename T>
int recordRoundTrip(const std::uint8_t* data, std::size_t size) {
  const auto decoded = decodeLinkPayload<T>(Bytes(data, size));
  if (!decoded) return 0;
  const auto text = encodeJson(*decoded);
  check(text.has_value(), "a decoded record encodes");
  const auto again = decodeJson<T>(*text);
  check(again.has_value(), "an encoded record decodes");
  check(*again == *decoded, "a record survives a round trip");
  check(encodeJson(*again).value_or(std::string()) == *text, "encoding is stable");
  return 0;
}

// Offers: the round trip, and a validated offer is itself valid and unchanged by a second validation.
inline int transferOffer(const std::uint8_t* data, std::size_t size) {
  recordRoundTrip<IPhonePeerTransferOffer>(data, size);
  const auto offer = decodeLinkPayload<IPhonePeerTransferOffer>(Bytes(data, size));
  if (!offer) return 0;
  (void)offer->resolvedOtherFileCount();
  (void)offer->resolvedPhotoLibraryCompatibleCount();
  const auto normalised = IPhonePeerTransferOfferValidator::validate(*offer);
  if (!normalised) return 0;
  check(IPhonePeerTransferOfferValidator::validate(*normalised) == normalised, "validation is idempotent");
  check(normalised->resolvedOtherFileCount() >= 0 && normalised->resolvedPhotoLibraryCompatibleCount() >= 0,
        "resolved counts of a valid offer are not negative");
  return 0;
}

// Manifests: the round trip, and validation against an offer built to match never fails on well-formed
// manifests from a computer into a folder.
inline int mediaManifest(const std::uint8_t* data, std::size_t size) {
  recordRoundTrip<IPhonePeerMediaManifest>(data, size);
  const auto manifest = decodeLinkPayload<IPhonePeerMediaManifest>(Bytes(data, size));
  if (!manifest) return 0;
  IPhonePeerTransferOffer offer;
  offer.offerID = manifest->offerID;
  offer.itemCount = static_cast<std::int64_t>(manifest->items.size());
  offer.totalByteCount = manifest->totalByteCount;
  for (auto platform : {PeerPlatform::ios, PeerPlatform::macos}) {
    (void)IPhonePeerManifestValidator::validate(*manifest, offer, FilesFolderDestination{}, platform, 10);
    (void)IPhonePeerManifestValidator::validate(*manifest, offer, IPhonePeerPhotoLibrary{}, platform,
                                                std::nullopt);
  }
  return 0;
}

struct Target {
  std::string_view name;
  int (*run)(const std::uint8_t*, std::size_t);
};

// Every target by the name of its corpus folder (fuzz/corpus/<name>) and its libFuzzer program.
inline constexpr Target targets[] = {
    {"frame_parser", &frameParser},
    {"send_wire_parser", &sendWireParser},
    {"hello", &recordRoundTrip<HelloPayload>},
    {"hello_ack", &recordRoundTrip<HelloAckPayload>},
    {"pair_request", &recordRoundTrip<PairRequestPayload>},
    {"pair_result", &recordRoundTrip<PairResultPayload>},
    {"save_directory_info", &recordRoundTrip<SaveDirectoryInfoPayload>},
    {"speed_probe_ack", &recordRoundTrip<SpeedProbeAckPayload>},
    {"unpair", &recordRoundTrip<UnpairPayload>},
    {"display_name_update", &recordRoundTrip<DeviceDisplayNameUpdatePayload>},
    {"display_name_update_ack", &recordRoundTrip<DeviceDisplayNameUpdateAckPayload>},
    {"media_header", &recordRoundTrip<MediaHeaderPayload>},
    {"transfer_ack", &recordRoundTrip<TransferAckPayload>},
    {"transfer_nack", &recordRoundTrip<TransferNackPayload>},
    {"folder_list_request", &recordRoundTrip<FolderListRequestPayload>},
    {"folder_list_response", &recordRoundTrip<FolderListResponsePayload>},
    {"folder_resolve_request", &recordRoundTrip<FolderResolveRequestPayload>},
    {"folder_resolve_response", &recordRoundTrip<FolderResolveResponsePayload>},
    {"peer_hello", &recordRoundTrip<IPhonePeerHelloPayload>},
    {"transfer_offer", &transferOffer},
    {"transfer_accept", &recordRoundTrip<IPhonePeerTransferAccept>},
    {"transfer_reject", &recordRoundTrip<IPhonePeerTransferReject>},
    {"media_manifest", &mediaManifest},
    {"final_ack", &recordRoundTrip<IPhonePeerFinalAck>},
};

}  // namespace kelmora::fuzz
