#pragma once

// The non-throwing entry points: JSON text to records and back.

#include "Shared/Json/JsonCoder.hpp"
#include "Shared/Json/JsonContainerCoders.hpp"
#include "Shared/Json/JsonError.hpp"
#include "Shared/Json/JsonInputText.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kelmora {

enum class JsonStyle { compact, pretty };

// Parses JSON text. Fails with `syntax` on malformed text, invalid UTF-8 or nesting deeper than
// kMaxJsonDepth. Never throws (except std::bad_alloc).
inline constexpr int kMaxJsonDepth = 512;
std::expected<nlohmann::json, JsonError> parseJsonText(JsonInputText text);

// As parseJsonText, for a document whose top-level object has one large array member `key` (a shooting's
// photos): when the fast reader takes the text, that member's elements are handed to `element` one at a
// time in order, each a value of its own that lives only during the call, and the returned document holds
// an empty array under `key`; `streamed` says so. Otherwise (no such array member, or text only the other
// reader decides) the document comes whole. Every verdict is parseJsonText's, for the whole text:
// `element` may have been handed some elements before a refusal, or before the text went to the other
// reader and came back whole, so keep what it was handed only when `streamed` is true. `expect`, when
// given, is told the member's element count (at most 2^24 - 1, past which it says that many) once,
// before the first element, so a caller can make room for what it keeps of them.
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
