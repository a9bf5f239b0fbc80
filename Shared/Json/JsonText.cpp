#include "Shared/Json/JsonDocument.hpp"

#include "Shared/Json/JsonCoder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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

// The exact integer a number literal denotes ("3.0", "1e2", "-9223372036854775808.0"), when it has one
// and it fits 64 bits. nlohmann hands such literals over as a double, which can round a value that does
// not fit onto one that does.
std::optional<nlohmann::json> exactInteger(std::string_view literal) {
  std::size_t i = 0;
  const bool negative = i < literal.size() && literal[i] == '-';
  if (negative) ++i;
  std::string digits;
  long long pointPosition = 0;  // digits before the decimal point
  for (; i < literal.size() && literal[i] >= '0' && literal[i] <= '9'; ++i, ++pointPosition) {
    digits.push_back(literal[i]);
  }
  if (i < literal.size() && literal[i] == '.') {
    for (++i; i < literal.size() && literal[i] >= '0' && literal[i] <= '9'; ++i) digits.push_back(literal[i]);
  }
  if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
    ++i;
    const bool negativeExponent = i < literal.size() && literal[i] == '-';
    if (i < literal.size() && (literal[i] == '-' || literal[i] == '+')) ++i;
    long long exponent = 0;
    for (; i < literal.size() && literal[i] >= '0' && literal[i] <= '9'; ++i) {
      exponent = std::min(exponent * 10 + (literal[i] - '0'), 1'000'000LL);  // far past any 64-bit value
    }
    pointPosition += negativeExponent ? -exponent : exponent;
  }
  const std::size_t leading = std::min(digits.find_first_not_of('0'), digits.size());
  digits.erase(0, leading);
  pointPosition -= static_cast<long long>(leading);
  digits.erase(digits.find_last_not_of('0') + 1);
  if (digits.empty()) {
    if (negative) return std::nullopt;  // -0.0 stays a double, keeping its sign
    return nlohmann::json(std::uint64_t{0});
  }
  if (pointPosition < static_cast<long long>(digits.size())) return std::nullopt;  // a fraction
  if (pointPosition > 20) return std::nullopt;                                     // past 2^64
  digits.append(static_cast<std::size_t>(pointPosition) - digits.size(), '0');
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (!negative) return nlohmann::json(magnitude);
  constexpr std::uint64_t int64MinMagnitude = std::uint64_t{1} << 63;
  if (magnitude > int64MinMagnitude) return std::nullopt;
  return nlohmann::json(magnitude == int64MinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                       : -static_cast<std::int64_t>(magnitude));
}

// Builds the document as nlohmann's own parser does, except that a number literal with a fraction or an
// exponent is kept as an integer when it denotes one exactly, so integer decoding judges the literal,
// not a rounded double.
class DocumentBuilder {
 public:
  using json = nlohmann::json;

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(json::number_integer_t value) { return place(value); }
  bool number_unsigned(json::number_unsigned_t value) { return place(value); }
  bool number_float(json::number_float_t value, const json::string_t& literal) {
    if (auto integer = exactInteger(literal)) return place(std::move(*integer));
    return place(value);
  }
  bool string(json::string_t& value) { return place(std::move(value)); }
  bool binary(json::binary_t& value) { return place(json::binary(std::move(value))); }
  bool start_object(std::size_t) {
    open_.push_back(placed(json::object()));
    return true;
  }
  bool key(json::string_t& name) {
    member_ = &(*open_.back())[name];
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(placed(json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception& error) {
    error_ = error.what();
    return false;
  }

  json& document() { return root_; }
  const std::string& error() const { return error_; }

 private:
  bool place(json value) {
    placed(std::move(value));
    return true;
  }
  json* placed(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    if (open_.back()->is_array()) {
      open_.back()->push_back(std::move(value));
      return &open_.back()->back();
    }
    *member_ = std::move(value);
    return member_;
  }

  json root_;
  std::vector<json*> open_;
  json* member_ = nullptr;
  std::string error_;
};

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
  DocumentBuilder builder;
  try {
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return std::move(builder.document());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonError{JsonErrorKind::syntax, {}, e.what()});
  }
  return std::unexpected(JsonError{JsonErrorKind::syntax, {}, builder.error()});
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
