#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelmora {

// The last-known copy of a shooting's record that its access entry carries (the bytes of its
// shooting.json). Immutable once made and shared by every copy: the store's table, the parked copy of
// the active library and the tables queued for the access.json writer all hold the same bytes, so
// copying a table under the store's lock costs a reference count per shooting instead of the text of
// every shooting. Its Base64 text for access.json is made once, on first use (by the writer, off the
// store's lock), so a shooting that did not change costs no new encoding at the next write. Reads like an
// optional of bytes; copies compare by content. Thread-safe.
class ShootingAccessSnapshot {
 public:
  ShootingAccessSnapshot() = default;
  // Implicit, so an entry takes its bytes as it would take an optional's value.
  ShootingAccessSnapshot(std::vector<std::uint8_t> bytes)  // NOLINT(google-explicit-constructor)
      : state_(std::make_shared<const State>(std::move(bytes))) {}
  ShootingAccessSnapshot(std::nullopt_t) {}  // NOLINT(google-explicit-constructor)
  explicit ShootingAccessSnapshot(std::string_view text)
      : ShootingAccessSnapshot(std::vector<std::uint8_t>(text.begin(), text.end())) {}

  bool has_value() const { return state_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  void reset() { state_.reset(); }
  // Only with a value.
  const std::vector<std::uint8_t>& operator*() const { return state_->bytes; }
  const std::vector<std::uint8_t>* operator->() const { return &state_->bytes; }
  // The bytes as text; empty without a value.
  std::string_view text() const {
    return state_
               ? std::string_view(reinterpret_cast<const char*>(state_->bytes.data()), state_->bytes.size())
               : std::string_view();
  }
  // The bytes as Base64 text; only with a value.
  const std::string& base64() const;

  bool operator==(const ShootingAccessSnapshot& other) const {
    if (state_ == other.state_) return true;
    return state_ && other.state_ && state_->bytes == other.state_->bytes;
  }

 private:
  struct State {
    explicit State(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    std::vector<std::uint8_t> bytes;
    mutable std::once_flag encodeOnce;
    mutable std::string base64;
  };
  std::shared_ptr<const State> state_;
};

}  // namespace kelmora
