#include "Shared/Json/JsonDocument.hpp"

#include "Shared/Json/JsonCoder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace kelmora {

namespace json_detail {

void throwWrongKind(const nlohmann::json& j, std::string_view expected) {
  throw JsonDecodeError(JsonErrorKind::wrongKind,
                        fmt::format("expected {}, found {}", expected, j.type_name()));
}

void throwOutOfRange(const nlohmann::json& j, std::string_view target) {
  throw JsonDecodeError(JsonErrorKind::outOfRange, fmt::format("{} does not fit {}", j.dump(), target));
}

void throwUnknownEnumText(const std::string& text) {
  throw JsonDecodeError(JsonErrorKind::invalidValue, fmt::format("unknown case \"{:.40}\"", text));
}

void throwUnnamedEnumCase(long long rawValue) {
  throw JsonEncodeError(JsonErrorKind::invalidValue,
                        fmt::format("enumeration case {} has no text", rawValue));
}

double floatAsShortestDouble(float value) {
  char buffer[64];
  const auto printed = std::to_chars(buffer, buffer + sizeof buffer, value);
  double result = value;
  std::from_chars(buffer, printed.ptr, result);
  return result;
}

}  // namespace json_detail

namespace {

// nlohmann's parser keeps its own stack, but dumping and our decoders recurse; bound the depth
// before a hostile file can exhaust the stack.
bool nestingWithinLimit(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

void requireFinite(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::number_float:
      if (!std::isfinite(j.get<double>())) {
        throw JsonEncodeError(JsonErrorKind::nonFinite, "non-finite number");
      }
      break;
    case nlohmann::json::value_t::array: {
      std::size_t index = 0;
      for (const auto& element : j.get_ref<const nlohmann::json::array_t&>()) {
        try {
          requireFinite(element);
        } catch (JsonEncodeError& e) {
          e.prependIndex(index);
          throw;
        }
        ++index;
      }
      break;
    }
    case nlohmann::json::value_t::object:
      for (const auto& [key, element] : j.get_ref<const nlohmann::json::object_t&>()) {
        try {
          requireFinite(element);
        } catch (JsonEncodeError& e) {
          e.prependKey(key);
          throw;
        }
      }
      break;
    default:
      break;
  }
}

// "/" can only occur inside strings in JSON text, and the writer never emits a backslash before one,
// so every "/" in the output becomes "\/".
std::string escapeSlashes(std::string text) {
  const auto slashes = static_cast<std::size_t>(std::count(text.begin(), text.end(), '/'));
  if (slashes == 0) return text;
  std::string escaped;
  escaped.reserve(text.size() + slashes);
  for (const char c : text) {
    if (c == '/') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace

std::expected<nlohmann::json, JsonError> parseJsonText(std::string_view text) {
  if (!nestingWithinLimit(text)) {
    return std::unexpected(
        JsonError{JsonErrorKind::syntax, {}, fmt::format("nesting deeper than {} levels", kMaxJsonDepth)});
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonError{JsonErrorKind::syntax, {}, e.what()});
  }
}

std::expected<std::string, JsonError> writeJsonText(const nlohmann::json& value, JsonStyle style) {
  try {
    requireFinite(value);
  } catch (const JsonEncodeError& e) {
    return std::unexpected(e.error());
  }
  try {
    const int indent = style == JsonStyle::pretty ? 2 : -1;
    return escapeSlashes(value.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict));
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonError{JsonErrorKind::invalidValue, {}, e.what()});
  }
}

}  // namespace kelmora
