#pragma once

#include <cstdint>
#include <functional>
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
// every shooting. The access.json writer streams its Base64 text straight into the file; `base64()`
// makes and keeps it once for callers that want it whole. A snapshot read from access.json keeps the
// file's Base64 text as it was read (checked, never decoded then) and makes its bytes on the first
// `text()`: a library shooting's copy is only ever written back, and decoding every copy at start-up
// cost more than reading the shootings themselves. Copies compare by content. Thread-safe.
class ShootingAccessSnapshot {
 public:
  // Takes back the text's buffer once the last copy of a snapshot is gone (see ShootingTextBuffers).
  using Recycler = std::function<void(std::string&& text)>;

  ShootingAccessSnapshot() = default;
  // Implicit, so an entry takes its bytes as it would take an optional's value.
  ShootingAccessSnapshot(const std::vector<std::uint8_t>& bytes)  // NOLINT(google-explicit-constructor)
      : ShootingAccessSnapshot(std::string(bytes.begin(), bytes.end())) {}
  ShootingAccessSnapshot(std::nullopt_t) {}  // NOLINT(google-explicit-constructor)
  explicit ShootingAccessSnapshot(std::string text, Recycler recycler = {})
      : state_(std::make_shared<const State>(std::move(text), std::move(recycler), false)) {}
  explicit ShootingAccessSnapshot(std::string_view text) : ShootingAccessSnapshot(std::string(text)) {}
  // From Base64 text that `isBase64` takes (anything else is a caller's error); nothing is decoded yet.
  // With `recycler`, the Base64 text's buffer goes to it once the last copy is gone.
  static ShootingAccessSnapshot fromBase64(std::string base64, Recycler recycler = {});

  bool has_value() const { return state_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  void reset() { state_.reset(); }
  // The bytes as text; empty without a value. Decodes a snapshot read as Base64 once.
  std::string_view text() const;
  // The bytes as Base64 text; only with a value.
  const std::string& base64() const;
  // Whether the snapshot was read as Base64, which `base64()` then gives as it was read.
  bool holdsBase64() const { return state_ && state_->readAsBase64; }

  bool operator==(const ShootingAccessSnapshot& other) const;

 private:
  struct State {
    State(std::string given, Recycler r, bool asBase64) : recycler(std::move(r)), readAsBase64(asBase64) {
      (asBase64 ? base64 : text) = std::move(given);
    }
    ~State() {
      if (recycler) recycler(std::move(readAsBase64 ? base64 : text));
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    Recycler recycler;
    const bool readAsBase64;
    // Of the two forms one is given; the other is made once, on first use.
    mutable std::once_flag otherOnce;
    mutable std::string text;
    mutable std::string base64;
  };
  std::shared_ptr<const State> state_;
};

}  // namespace kelmora
