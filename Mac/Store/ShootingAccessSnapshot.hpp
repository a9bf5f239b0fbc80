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
// makes and keeps it once for callers that want it whole. Copies compare by content. Thread-safe.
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
      : state_(std::make_shared<const State>(std::move(text), std::move(recycler))) {}
  explicit ShootingAccessSnapshot(std::string_view text) : ShootingAccessSnapshot(std::string(text)) {}

  bool has_value() const { return state_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  void reset() { state_.reset(); }
  // The bytes as text; empty without a value.
  std::string_view text() const { return state_ ? std::string_view(state_->text) : std::string_view(); }
  // The bytes as Base64 text; only with a value.
  const std::string& base64() const;

  bool operator==(const ShootingAccessSnapshot& other) const {
    if (state_ == other.state_) return true;
    return state_ && other.state_ && state_->text == other.state_->text;
  }

 private:
  struct State {
    State(std::string t, Recycler r) : text(std::move(t)), recycler(std::move(r)) {}
    ~State() {
      if (recycler) recycler(std::move(text));
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    std::string text;
    Recycler recycler;
    mutable std::once_flag encodeOnce;
    mutable std::string base64;
  };
  std::shared_ptr<const State> state_;
};

}  // namespace kelmora
