/*
 * Builds the paths and texts of JSON errors. An error starts with the path given where it is
 * thrown, often empty; enclosing readers and writers that catch it prepend their key or index and
 * rethrow, so the path grows from the inside out.
 */
#include "Shared/Json/JsonError.hpp"

#include <fmt/format.h>

namespace kelmora {

namespace {

// A dot separates keys but never precedes a bracket: "[3]" put before "createdAt" gives
// "[3].createdAt", then "photos" before that gives "photos[3].createdAt".
std::string joinedKey(std::string_view key, const std::string& path) {
  if (path.empty()) return std::string(key);
  if (path.front() == '[') return fmt::format("{}{}", key, path);
  return fmt::format("{}.{}", key, path);
}

std::string describe(const JsonError& error) {
  if (error.path.empty()) return fmt::format("{}: {}", jsonErrorKindName(error.kind), error.message);
  return fmt::format("{} at {}: {}", jsonErrorKindName(error.kind), error.path, error.message);
}

}  // namespace

std::string_view jsonErrorKindName(JsonErrorKind kind) {
  switch (kind) {
    case JsonErrorKind::syntax:
      return "syntax";
    case JsonErrorKind::missingKey:
      return "missingKey";
    case JsonErrorKind::wrongKind:
      return "wrongKind";
    case JsonErrorKind::outOfRange:
      return "outOfRange";
    case JsonErrorKind::nonFinite:
      return "nonFinite";
    case JsonErrorKind::invalidValue:
      return "invalidValue";
  }
  // Reached only by a value that is none of the enumerators, such as a cast integer.
  return "invalidValue";
}

std::string JsonError::description() const {
  return describe(*this);
}

// The base is initialised first and copies `message`, so it can then be moved into `error_`;
// what() holds no path.
JsonDecodeError::JsonDecodeError(JsonErrorKind kind, std::string message, std::string path)
    : std::runtime_error(message), error_{kind, std::move(path), std::move(message)} {}

void JsonDecodeError::prependKey(std::string_view key) {
  error_.path = joinedKey(key, error_.path);
}

void JsonDecodeError::prependIndex(std::size_t index) {
  error_.path = joinedKey(fmt::format("[{}]", index), error_.path);
}

JsonEncodeError::JsonEncodeError(JsonErrorKind kind, std::string message, std::string path)
    : std::runtime_error(message), error_{kind, std::move(path), std::move(message)} {}

void JsonEncodeError::prependKey(std::string_view key) {
  error_.path = joinedKey(key, error_.path);
}

void JsonEncodeError::prependIndex(std::size_t index) {
  error_.path = joinedKey(fmt::format("[{}]", index), error_.path);
}

}  // namespace kelmora
