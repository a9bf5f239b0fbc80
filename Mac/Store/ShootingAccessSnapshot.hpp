#pragma once

#include <atomic>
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

class ShootingAccessReadFile;

// The last-known copy of a shooting's record that its access entry carries (the bytes of its
// shooting.json). Immutable once made and shared by every copy: the store's table, the parked copy of
// the active library and the tables queued for the access.json writer all hold the same bytes, so
// copying a table under the store's lock costs a reference count per shooting instead of the text of
// every shooting. The access.json writer streams its Base64 text straight into the file (`writeBase64`);
// `base64()` makes and keeps it once for callers that want it whole.
//
// A snapshot read from access.json is held in one of two forms, both checked as Base64 and never decoded
// at the read: the file's Base64 text, or (as the store's load reads it) only where that text lies in the
// file, which stays open (ShootingAccessReadFile). A library shooting's copy is only ever written back,
// and copying or decoding every copy at start-up cost more than reading the shootings themselves. Such a
// snapshot reads its text from the file when first asked for it whole, and the writer streams it from the
// old file into the new one. Should the file no longer hold the text as it was read, the snapshot is
// unavailable (`available()` false): its text reads as empty and the writer leaves it out, never writing
// other bytes in its place. Copies compare by content. Thread-safe.
class ShootingAccessSnapshot {
 public:
  // Takes back the text's buffer once the last copy of a snapshot is gone (see ShootingTextBuffers).
  using Recycler = std::function<void(std::string&& text)>;
  using PieceWriter = std::function<bool(std::string_view piece)>;

  ShootingAccessSnapshot() = default;
  // Implicit, so an entry takes its bytes as it would take an optional's value.
  ShootingAccessSnapshot(const std::vector<std::uint8_t>& bytes)  // NOLINT(google-explicit-constructor)
      : ShootingAccessSnapshot(std::string(bytes.begin(), bytes.end())) {}
  ShootingAccessSnapshot(std::nullopt_t) {}  // NOLINT(google-explicit-constructor)
  explicit ShootingAccessSnapshot(std::string text, Recycler recycler = {})
      : state_(std::make_shared<const State>(Form::text, std::move(text), std::move(recycler))) {}
  explicit ShootingAccessSnapshot(std::string_view text) : ShootingAccessSnapshot(std::string(text)) {}
  // From Base64 text that `isBase64` takes (anything else is a caller's error); nothing is decoded yet.
  // With `recycler`, the Base64 text's buffer goes to it once the last copy is gone.
  static ShootingAccessSnapshot fromBase64(std::string base64, Recycler recycler = {});
  // The Base64 text at [offset, offset + length) of `file`, as its scan found and checked it.
  static ShootingAccessSnapshot inFile(std::shared_ptr<ShootingAccessReadFile> file, std::uint64_t offset,
                                       std::uint64_t length);

  bool has_value() const { return state_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  void reset() { state_.reset(); }
  // The bytes as text; empty without a value or when unavailable. Decodes a snapshot read as Base64 once
  // (and reads one still in its file first).
  std::string_view text() const;
  // The bytes as Base64 text; only with a value. Empty when unavailable.
  const std::string& base64() const;
  // Whether the snapshot was read as Base64, which `base64()` then gives as it was read.
  bool holdsBase64() const { return state_ && state_->form != Form::text; }
  // False only for a snapshot still in its file that the file no longer holds as it was read (looked at
  // now, unless its text was read already).
  bool available() const;
  // Hands the Base64 text to `write` in pieces, never making it whole: from the file for a snapshot still
  // in it. False when `write` fails or the snapshot turns out unavailable part way (the caller's output
  // is then incomplete); `lost` then says which.
  bool writeBase64(const PieceWriter& write, bool* lost = nullptr) const;

  bool operator==(const ShootingAccessSnapshot& other) const;

 private:
  enum class Form { text, base64, inFile };
  struct State {
    State(Form f, std::string given, Recycler r) : recycler(std::move(r)), form(f) {
      (form == Form::text ? text : base64) = std::move(given);
    }
    State(std::shared_ptr<ShootingAccessReadFile> f, std::uint64_t at, std::uint64_t bytes)
        : form(Form::inFile), file(std::move(f)), offset(at), length(bytes) {}
    ~State() {
      if (recycler) recycler(std::move(form == Form::text ? text : base64));
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    Recycler recycler;
    const Form form;
    // Still in the file: where its Base64 text lies.
    const std::shared_ptr<ShootingAccessReadFile> file;
    const std::uint64_t offset = 0;
    const std::uint64_t length = 0;
    mutable std::once_flag readOnce;            // reads `base64` from the file
    mutable std::atomic<bool> readDone{false};  // once readOnce has run: `unavailable` holds
    mutable bool unavailable = false;
    // Of the two forms one is given; the other is made once, on first use.
    mutable std::once_flag otherOnce;
    mutable std::string text;
    mutable std::string base64;
  };
  // The Base64 text's length, known without reading or encoding anything.
  std::uint64_t base64Length() const;
  // Reads a snapshot still in its file once; false when unavailable.
  bool readFromFile() const;
  std::shared_ptr<const State> state_;
};

}  // namespace kelmora
