#pragma once

// The non-throwing entry points: JSON text to records and back.

#include "Shared/Json/JsonCoder.hpp"
#include "Shared/Json/JsonContainerCoders.hpp"
#include "Shared/Json/JsonError.hpp"
#include "Shared/Json/JsonInputText.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kelmora {

enum class JsonStyle { compact, pretty };

// Parses JSON text. Fails with `syntax` on malformed text, invalid UTF-8 or nesting deeper than
// kMaxJsonDepth. Never throws (except std::bad_alloc).
inline constexpr int kMaxJsonDepth = 512;
std::expected<nlohmann::json, JsonError> parseJsonText(JsonInputText text);

// A large top-level member of a document, handed over entry by entry (see parseJsonTextStreamingMembers).
struct JsonStreamedMember {
  enum class Kind { array, object };
  std::string_view key;
  Kind kind = Kind::array;
  // Each element of an array (with an empty name) or each member of an object (with its name), in
  // order, in a value that lives only during the call.
  std::function<void(std::string_view name, const nlohmann::json& value)> entry;
  // When given, told the number of entries once, before the first (past 2^24 - 1 elements of an array,
  // that many).
  std::function<void(std::size_t)> expect;
  // Set by the parse: the member was handed over and the returned document holds it empty.
  bool streamed = false;
};

// As parseJsonText, for a document whose top-level object has large members (a shooting's photos and
// their versions): when the fast reader takes the text, each member named in `members` that has the
// kind asked is handed to its `entry` and left empty in the returned document, its `streamed` then
// true. Otherwise (no such member, another kind, or text only the other reader decides) the member
// stays in the document. Every verdict is parseJsonText's, for the whole text: entries may have been
// handed over before a refusal, or before the text went to the other reader and came back whole, so
// keep what a member was handed only when its `streamed` is true.
std::expected<nlohmann::json, JsonError> parseJsonTextStreamingMembers(JsonInputText text,
                                                                       std::span<JsonStreamedMember> members);

// The same for one array member `key`, its elements handed to `element`; `streamed` says whether it was,
// `expect` as in JsonStreamedMember.
std::expected<nlohmann::json, JsonError> parseJsonTextStreamingMember(
    JsonInputText text, std::string_view key, const std::function<void(const nlohmann::json&)>& element,
    bool& streamed, const std::function<void(std::size_t)>& expect = {});

// Told of a fresh buffer the fast reader made for a document, before its pages are first touched: the
// platform can ask for huge pages there (a large document's buffers hold several times its text, and on
// fresh memory each 4 KiB page costs a page fault).
using JsonFreshBufferAdvice = void (*)(void* data, std::size_t bytes);

// While one lives on a thread, the fast reader of that thread keeps its buffers between documents
// whatever their size (otherwise those of a document past about 16 MB are given back after it), so
// large documents read in turn reuse memory already touched instead of fresh pages for each, a page
// fault per page. The buffers go with the last one of the thread. With `advice`, the buffers the reader
// makes meanwhile are handed to it (the innermost one given holds). Not to be moved between threads.
class JsonReaderBuffersKept {
 public:
  explicit JsonReaderBuffersKept(JsonFreshBufferAdvice advice = nullptr);
  ~JsonReaderBuffersKept();
  JsonReaderBuffersKept(const JsonReaderBuffersKept&) = delete;
  JsonReaderBuffersKept& operator=(const JsonReaderBuffersKept&) = delete;

 private:
  JsonFreshBufferAdvice previousAdvice_;
};

// Writes `value` with sorted keys, "/" escaped as "\/", integers exact and doubles with a fraction or
// exponent. Fails with `nonFinite` for NaN or infinities and `invalidValue` for strings that are not
// UTF-8. Compact has no white space; pretty indents by two spaces.
std::expected<std::string, JsonError> writeJsonText(const nlohmann::json& value,
                                                    JsonStyle style = JsonStyle::compact);

// Decodes an already parsed value. Never throws JsonDecodeError.
template <typename T>
std::expected<T, JsonError> decodeJsonValue(const nlohmann::json& j) {
  try {
    T out{};
    JsonCoder<T>::read(j, out);
    return out;
  } catch (const JsonDecodeError& e) {
    return std::unexpected(e.error());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonError{JsonErrorKind::wrongKind, {}, e.what()});
  }
}

template <typename T>
std::expected<T, JsonError> decodeJson(std::string_view text) {
  auto parsed = parseJsonText(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return decodeJsonValue<T>(*parsed);
}

// Encodes to a JSON value. Never throws JsonEncodeError.
template <typename T>
std::expected<nlohmann::json, JsonError> encodeJsonValue(const T& value) {
  try {
    nlohmann::json j;
    JsonCoder<T>::write(j, value);
    return j;
  } catch (const JsonEncodeError& e) {
    return std::unexpected(e.error());
  }
}

template <typename T>
std::expected<std::string, JsonError> encodeJson(const T& value) {
  auto j = encodeJsonValue(value);
  if (!j) return std::unexpected(std::move(j.error()));
  return writeJsonText(*j, JsonStyle::compact);
}

template <typename T>
std::expected<std::string, JsonError> encodeJsonPretty(const T& value) {
  auto j = encodeJsonValue(value);
  if (!j) return std::unexpected(std::move(j.error()));
  return writeJsonText(*j, JsonStyle::pretty);
}

}  // namespace kelmora
