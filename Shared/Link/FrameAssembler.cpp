#include "Shared/Link/FrameAssembler.hpp"

#include <algorithm>
#include <utility>

namespace kelmora {
namespace {

// A frame announced by a header is reserved at most this far ahead of the bytes that arrived, so that a
// five-byte header cannot make the parser claim 16 MiB at once; larger payloads grow as they arrive.
constexpr std::size_t reserveAheadLimit = std::size_t{1} << 20;

std::uint32_t readBigEndian32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

}  // namespace

FrameAssembler::Step FrameAssembler::consume(std::span<const std::uint8_t>& input) {
  if (complete_) return Step::frameComplete;
  if (headerFill_ < header_.size()) {
    const auto take = std::min(header_.size() - headerFill_, input.size());
    std::copy_n(input.begin(), take, header_.begin() + static_cast<std::ptrdiff_t>(headerFill_));
    headerFill_ += take;
    input = input.subspan(take);
    if (headerFill_ < header_.size()) return Step::needMoreBytes;

    const auto length = readBigEndian32(header_.data());
    if (length == 0 || length > FrameCodec::maxFrameSize) return Step::invalidLength;
    frame_.type = header_[4];
    payloadRemaining_ = length - 1;
    keepPayload_ = acceptedTypes_.contains(frame_.type);
    beginPayload(input.size());
  }

  const auto take = std::min(payloadRemaining_, input.size());
  if (keepPayload_) {
    frame_.payload.insert(frame_.payload.end(), input.begin(),
                          input.begin() + static_cast<std::ptrdiff_t>(take));
  } else {
    skippedBytes_ += take;
  }
  payloadRemaining_ -= take;
  input = input.subspan(take);
  if (payloadRemaining_ == 0) {
    complete_ = true;
    return Step::frameComplete;
  }
  return Step::needMoreBytes;
}

void FrameAssembler::beginPayload(std::size_t available) {
  frame_.payload.clear();
  skippedBytes_ = 0;
  if (!keepPayload_) return;
  // A payload that is already all here is copied into an exactly sized vector in one go.
  frame_.payload.reserve(std::min(payloadRemaining_, std::max(available, reserveAheadLimit)));
}

FrameAssembler::Frame FrameAssembler::takeFrame() {
  Frame out = std::move(frame_);
  frame_ = Frame{};
  headerFill_ = 0;
  skippedBytes_ = 0;
  complete_ = false;
  return out;
}

void FrameAssembler::clear() {
  frame_ = Frame{};
  headerFill_ = 0;
  payloadRemaining_ = 0;
  skippedBytes_ = 0;
  keepPayload_ = false;
  complete_ = false;
}

std::size_t FrameAssembler::bufferedByteCount() const {
  return headerFill_ + frame_.payload.size() + skippedBytes_;
}

}  // namespace kelmora
