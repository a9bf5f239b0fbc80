/*
 * Moves a shooting's record copy between three forms (plain text, Base64 text, a range of an open
 * file) and maps access entries to and from JSON. Copies share one state, and each conversion runs
 * at most once per state under a once_flag, so later calls reuse its result. Paths that need the
 * whole text go through readFromFile first, while writeBase64 streams a range that was not read
 * yet straight from the file and caches nothing. Most calls dereference the state unchecked and so
 * need a snapshot with a value.
 */
#include "Mac/Store/ShootingAccessEntry.hpp"

#include "Mac/Store/ShootingAccessReadFile.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonBase64.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Json/JsonError.hpp"

namespace kelmora {

ShootingAccessSnapshot ShootingAccessSnapshot::fromBase64(std::string base64, Recycler recycler) {
  ShootingAccessSnapshot snapshot;
  snapshot.state_ = std::make_shared<const State>(Form::base64, std::move(base64), std::move(recycler));
  return snapshot;
}

ShootingAccessSnapshot ShootingAccessSnapshot::inFile(std::shared_ptr<ShootingAccessReadFile> file,
                                                      std::uint64_t offset, std::uint64_t length) {
  ShootingAccessSnapshot snapshot;
  snapshot.state_ = std::make_shared<const State>(std::move(file), offset, length);
  return snapshot;
}

bool ShootingAccessSnapshot::readFromFile() const {
  if (state_->form != Form::inFile) return true;
  // The first outcome is final: after a failed read, later calls return false without trying the
  // file again.
  std::call_once(state_->readOnce, [this] {
    auto text = state_->file->readWhole(state_->offset, state_->length);
    state_->unavailable = !text;
    if (text) state_->base64 = std::move(*text);
    // Stored last, with release: available() and writeBase64 look at this flag outside the
    // once_flag, and their acquire load must also make the two fields written above visible.
    state_->readDone.store(true, std::memory_order_release);
  });
  return !state_->unavailable;
}

bool ShootingAccessSnapshot::available() const {
  if (!state_ || state_->form != Form::inFile) return true;
  // Once the text is in memory, later changes to the file no longer matter, so the file is not
  // looked at.
  if (state_->readDone.load(std::memory_order_acquire)) return !state_->unavailable;
  return state_->file->stillAsRead();
}

std::string_view ShootingAccessSnapshot::text() const {
  if (!state_) return {};
  if (state_->form != Form::text) {
    // Checked when it was read (and again when read from its file), so it decodes.
    std::call_once(state_->otherOnce, [this] {
      // Runs readOnce inside otherOnce. Nothing nests them the other way round, which would risk a
      // deadlock.
      if (readFromFile()) state_->text = base64DecodeText(state_->base64).value_or("");
    });
  }
  return state_->text;
}

const std::string& ShootingAccessSnapshot::base64() const {
  if (state_->form == Form::text) {
    std::call_once(state_->otherOnce, [this] {
      const std::string& text = state_->text;
      state_->base64 =
          base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    });
  }
  (void)readFromFile();  // an unavailable snapshot's text stays empty
  return state_->base64;
}

bool ShootingAccessSnapshot::writeBase64(const PieceWriter& write, bool* lost) const {
  if (lost) *lost = false;
  if (state_->form == Form::inFile && !state_->readDone.load(std::memory_order_acquire)) {
    const auto read = state_->file->read(state_->offset, state_->length, write);
    // Tells the two failures apart: a false return with `lost` unset means that `write` refused a
    // piece.
    if (lost) *lost = read == ShootingAccessReadFile::Read::lost;
    return read == ShootingAccessReadFile::Read::done;
  }
  if (state_->form != Form::text) {
    if (!readFromFile()) {
      if (lost) *lost = true;
      return false;
    }
    return write(state_->base64);
  }
  // Slices of whole 3-byte groups, so each slice's text is a piece of the whole text and no copy of the
  // whole Base64 text is ever made.
  constexpr std::size_t kSlice = 3 * 16'384;
  const std::string_view bytes(state_->text);
  // For example, 100,000 bytes go out as slices of 49,152, 49,152 and 1,696 bytes. Only the last
  // can end in padding, since the others divide by three. Empty text makes no call to `write` and
  // succeeds.
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    const std::string_view slice = bytes.substr(at, kSlice);
    const std::string text =
        base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(slice.data()), slice.size()));
    if (!write(text)) return false;
  }
  return true;
}

std::uint64_t ShootingAccessSnapshot::base64Length() const {
  switch (state_->form) {
    case Form::text:
      // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
      return (state_->text.size() + 2) / 3 * 4;
    case Form::base64:
      return state_->base64.size();
    case Form::inFile:
      return state_->length;
  }
  return 0;
}

bool ShootingAccessSnapshot::operator==(const ShootingAccessSnapshot& other) const {
  // Also covers two snapshots without a value, as both pointers are null.
  if (state_ == other.state_) return true;
  if (!state_ || !other.state_) return false;
  // The same range of one file is equal without a read, even if the file has been lost since.
  if (state_->form == Form::inFile && other.state_->form == Form::inFile &&
      state_->file == other.state_->file && state_->offset == other.state_->offset &&
      state_->length == other.state_->length) {
    return true;
  }
  // Base64 as base64Decode takes it has one text per byte string, so two texts of different lengths
  // differ, and two read as Base64 compare without decoding either.
  if (base64Length() != other.base64Length()) return false;
  if (holdsBase64() && other.holdsBase64()) {
    // Both reads must succeed: two lost snapshots hold empty strings and would otherwise compare
    // equal.
    return readFromFile() && other.readFromFile() && state_->base64 == other.state_->base64;
  }
  // At most one side holds Base64 here. With two plain texts `read` is `other`, whose readFromFile
  // returns true at once.
  const ShootingAccessSnapshot& read = holdsBase64() ? *this : other;
  return read.readFromFile() && text() == other.text();
}

void to_json(nlohmann::json& j, const ShootingAccessEntry& e) {
  JsonObjectWriter w(j);
  w.field("sessionID", e.sessionID);
  w.field("kind", e.kind);
  if (e.bookmark) w.field("bookmark", base64Encode(*e.bookmark));
  w.field("securityScoped", e.securityScoped);
  w.optional("displayPath", e.displayPath);
  w.field("name", e.name);
  w.field("createdAt", e.createdAt);
  w.field("updatedAt", e.updatedAt);
  w.field("photoCount", e.photoCount);
  w.field("groupCount", e.groupCount);
  w.field("state", e.state);
  if (e.snapshot) {
    // A snapshot its file no longer holds is left out rather than written as another text.
    const std::string& base64 = e.snapshot.base64();
    // Asked after base64(), which has done the read, so the answer matches the text in hand. Asked
    // before, a read that then failed would put an empty string into the JSON.
    if (e.snapshot.available()) w.field("snapshot", base64);
  }
}

void from_json(const nlohmann::json& j, ShootingAccessEntry& e) {
  JsonObjectReader r(j);
  r.required("sessionID", e.sessionID);
  r.required("kind", e.kind);
  e.bookmark = optionalBase64(r, "bookmark");
  r.required("securityScoped", e.securityScoped);
  r.optional("displayPath", e.displayPath);
  r.required("name", e.name);
  r.required("createdAt", e.createdAt);
  r.required("updatedAt", e.updatedAt);
  r.required("photoCount", e.photoCount);
  r.required("groupCount", e.groupCount);
  r.required("state", e.state);
  if (auto snapshot = optionalBase64(r, "snapshot")) {
    e.snapshot = std::move(*snapshot);
  } else {
    // Clears what `e` held before the call, so a reused entry does not keep an old snapshot.
    e.snapshot.reset();
  }
}

}  // namespace kelmora
