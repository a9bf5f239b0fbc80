#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kelmora {

// Why a JSON document or record could not be read or written.
enum class JsonErrorKind {
  syntax,        // the text is not JSON
  missingKey,    // a required key is absent or null
  wrongKind,     // a value has the wrong JSON kind (string where a number belongs, ...)
  outOfRange,    // a number does not fit the target type (too large, or not integral for an integer)
  nonFinite,     // NaN or an infinity was about to be written
  invalidValue,  // right kind, unacceptable content (unknown enum text, malformed UUID or date, bad UTF-8)
};

std::string_view jsonErrorKindName(JsonErrorKind kind);

// A failed decode or encode, as returned by the non-throwing entry points. `path` locates the value
// ("photos[3].createdAt"); it is empty for the document itself.
struct JsonError {
  JsonErrorKind kind = JsonErrorKind::invalidValue;
  std::string path;
  std::string message;

  // "wrongKind at photos[3].createdAt: expected a string"
  std::string description() const;
};

// Thrown inside decoding (record from_json functions and the coding helpers); the top-level
// decodeJson turns it into a JsonError. Enclosing readers prefix the key path as it propagates.
class JsonDecodeError : public std::runtime_error {
 public:
  JsonDecodeError(JsonErrorKind kind, std::string message, std::string path = {});

  JsonErrorKind kind() const noexcept { return error_.kind; }
  const std::string& path() const noexcept { return error_.path; }
  const JsonError& error() const noexcept { return error_; }

  // Adds an enclosing object key ("a" + "b.c" -> "a.b.c") or array index ("[2]" + "b" -> "[2].b").
  void prependKey(std::string_view key);
  void prependIndex(std::size_t index);

 private:
  JsonError error_;
};

// Thrown inside encoding (record to_json functions and the coding helpers); encodeJson turns it into
// a JsonError.
class JsonEncodeError : public std::runtime_error {
 public:
  JsonEncodeError(JsonErrorKind kind, std::string message, std::string path = {});

  JsonErrorKind kind() const noexcept { return error_.kind; }
  const std::string& path() const noexcept { return error_.path; }
  const JsonError& error() const noexcept { return error_; }

  void prependKey(std::string_view key);
  void prependIndex(std::size_t index);

 private:
  JsonError error_;
};

}  // namespace kelmora
