#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Json/JsonTextAppend.hpp"

#include "Shared/Json/JsonCoder.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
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

std::string duplicateKeyMessage(std::string_view key) {
  return fmt::format("duplicate key \"{:.40}\"", key);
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
    auto& members = open_.back()->get_ref<json::object_t&>();
    const auto [member, inserted] = members.try_emplace(name);
    if (!inserted) {
      error_ = duplicateKeyMessage(name);
      return false;
    }
    member_ = &member->second;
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

// simdjson picks its implementation on first use and keeps it in a function-local static, which goes at
// exit in the reverse order of construction: picked after an exit handler was registered, it is gone by
// the time that handler runs, and a document read there (the writes flushed at exit read library.json)
// calls a pure virtual function and aborts the program. Picked while the program starts, it outlives
// every handler registered from main on.
[[maybe_unused]] const bool kImplementationPicked = [] {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  return parser.parse(simdjson::padded_string(std::string_view("[]"))).get(root) == simdjson::SUCCESS;
}();

// Set once the thread's kept parser is destroyed: an exit handler runs after the main thread's
// thread-local objects are gone, and a document read there gets a parser of its own. A bool has no
// destructor, so it can still be read then.
bool& keptParserGone() {
  thread_local bool gone = false;
  return gone;
}

// The number of JsonReaderBuffersKept alive on this thread.
int& keptBuffersHolds() {
  thread_local int holds = 0;
  return holds;
}

// The advice of the innermost JsonReaderBuffersKept on this thread that gave one.
JsonFreshBufferAdvice& freshBufferAdvice() {
  thread_local JsonFreshBufferAdvice advice = nullptr;
  return advice;
}

// Sizes `parser` for a text of `size` bytes. simdjson makes a document's tape and string buffer only as
// it parses, so with an advice on the thread they are made here, where they can be handed over before
// their first use: for a large shooting they are most of the memory a read touches.
bool allocateParser(simdjson::dom::parser& parser, std::size_t size) {
  if (parser.allocate(size, kMaxJsonDepth) != simdjson::SUCCESS) return false;
  const JsonFreshBufferAdvice advice = freshBufferAdvice();
  if (advice == nullptr) return true;
  if (parser.doc.allocate(size) != simdjson::SUCCESS) return false;
  // At least these sizes (simdjson rounds up): a tape word and a structural index per byte of text at
  // most, five string bytes for three of text.
  advice(parser.doc.tape.get(), (size + 3) * sizeof(std::uint64_t));
  advice(parser.doc.string_buf.get(), 5 * size / 3);
  advice(parser.implementation->structural_indexes.get(), (size + 3) * sizeof(std::uint32_t));
  return true;
}

// The fast reader's parser of this thread, kept between documents (see FastDocumentBuilder::build).
struct KeptParser {
  static constexpr std::size_t kLargestKeptCapacity = 16u << 20;

  simdjson::dom::parser parser;
  bool inUse = false;
  KeptParser() = default;
  KeptParser(const KeptParser&) = delete;
  KeptParser& operator=(const KeptParser&) = delete;
  ~KeptParser() { keptParserGone() = true; }

  // Gives back buffers grown past kLargestKeptCapacity, unless a document is being read or a
  // JsonReaderBuffersKept on the thread keeps them.
  void giveBackLargeBuffers() {
    if (!inUse && keptBuffersHolds() == 0 && parser.capacity() > kLargestKeptCapacity)
      parser = simdjson::dom::parser{};
  }
};

// Null once the thread's kept parser is gone.
KeptParser* keptParser() {
  if (keptParserGone()) return nullptr;
  thread_local KeptParser kept;
  return &kept;
}

// The first reader of every document: simdjson validates the text (syntax, UTF-8, nesting) far faster
// than nlohmann's parser, and the value is built from its tape. It gives up, and the text is read again
// by nlohmann's parser above, on anything it refuses and on an integral double of 2^53 or more, whose
// literal alone says which integer it denotes; so every verdict on unusual input stays that parser's.
class FastDocumentBuilder {
 public:
  using json = nlohmann::json;
  enum class Outcome { built, refused, fallBack };

  // The top-level object's members named in `streams` are handed over entry by entry and left empty
  // in `out`, as JsonStreamedMember says.
  Outcome build(JsonInputText input, json& out, std::span<JsonStreamedMember> streams = {}) {
    const std::string_view text = input.view();
    // An empty view may carry no buffer at all, which simdjson would copy from; the other reader
    // refuses empty text as it always has.
    if (text.empty()) return Outcome::fallBack;
    // One parser per thread, kept between documents: its buffers grow to the largest document read
    // and are reused, so reading a shooting again touches no fresh pages (a fifth of the read of a
    // 10,000-photo shooting went to those page faults). The buffers of a document larger than a plain
    // shooting of about 20,000 photos are given back after use, so no thread keeps much memory, unless a
    // JsonReaderBuffersKept on the thread says more large documents follow.
    // A document read while the kept parser still holds another (from a streamed element's reader)
    // gets a parser of its own.
    KeptParser* kept = keptParser();
    std::optional<simdjson::dom::parser> own;
    simdjson::dom::parser& parser = kept == nullptr || kept->inUse ? own.emplace() : kept->parser;
    if (parser.capacity() < text.size() && !allocateParser(parser, text.size())) return Outcome::fallBack;
    struct Hold {
      KeptParser* kept;
      ~Hold() {
        if (kept == nullptr) return;
        kept->inUse = false;
        kept->giveBackLargeBuffers();
      }
    } hold{kept != nullptr && &parser == &kept->parser ? kept : nullptr};
    if (hold.kept != nullptr) hold.kept->inUse = true;
    simdjson::dom::element root;
    static_assert(kJsonReadAheadBytes >= simdjson::SIMDJSON_PADDING);
    if (parser.parse(text.data(), text.size(), !input.hasReadAheadRoom()).get(root) != simdjson::SUCCESS)
      return Outcome::fallBack;
    if (streams.empty() || root.type() != simdjson::dom::element_type::OBJECT) return place(root, out);
    // Entries are handed over as they are read; a refusal or a fall-back later in the text still makes
    // the document's verdict, and the caller keeps what it was handed only when told it was streamed.
    return placeObject(simdjson::dom::object(root), out, streams);
  }

  const std::string& error() const { return error_; }

 private:
  static constexpr double kTwo53 = 9007199254740992.0;

  // The members named in `streams` are handed over entry by entry and left empty in `out`.
  Outcome placeObject(simdjson::dom::object object, json& out, std::span<JsonStreamedMember> streams = {}) {
    if (!out.is_object()) out = json::object();
    auto& members = out.get_ref<json::object_t&>();
    // Members before `stale` hold this object's fields; from it on they are left from the value placed
    // here before, and each is reused while the fields come in the same order, so no key can repeat
    // one already placed. Once a field is out of that order, the leftovers go and every later field
    // is inserted, a duplicate key then failing to insert.
    auto stale = members.begin();
    for (const auto field : object) {
      json::object_t::iterator member;
      if (stale != members.end() && stale->first == field.key) {
        member = stale++;
      } else {
        stale = members.erase(stale, members.end());
        const auto count = members.size();
        // Our files are written with sorted keys, so the end is nearly always the right place.
        member = members.emplace_hint(members.end(), std::piecewise_construct,
                                      std::forward_as_tuple(field.key), std::forward_as_tuple());
        if (members.size() == count) {
          error_ = duplicateKeyMessage(field.key);
          return Outcome::refused;
        }
      }
      if (JsonStreamedMember* stream = streamOf(streams, field.key, field.value.type())) {
        if (const auto outcome = handOver(field.value, member->second, *stream); outcome != Outcome::built)
          return outcome;
        continue;
      }
      if (const auto outcome = place(field.value, member->second); outcome != Outcome::built) return outcome;
    }
    members.erase(stale, members.end());
    return Outcome::built;
  }

  static JsonStreamedMember* streamOf(std::span<JsonStreamedMember> streams, std::string_view key,
                                      simdjson::dom::element_type type) {
    using Kind = JsonStreamedMember::Kind;
    for (JsonStreamedMember& stream : streams) {
      if (stream.key != key) continue;
      if (stream.kind == Kind::array && type == simdjson::dom::element_type::ARRAY) return &stream;
      if (stream.kind == Kind::object && type == simdjson::dom::element_type::OBJECT) return &stream;
    }
    return nullptr;
  }

  // Hands `value`'s entries to `stream` and leaves `out` empty of the same kind. The entries are placed
  // in turn into one value, which keeps the members and string buffers of the one before where the
  // next has them too: the photos of a shooting share their keys, so a photo costs no allocation of its
  // own here, where a value built afresh for each made and freed some fifty, and left the allocator
  // sorting their small blocks out.
  Outcome handOver(simdjson::dom::element value, json& out, JsonStreamedMember& stream) {
    json scratch;
    if (stream.kind == JsonStreamedMember::Kind::array) {
      out = json::array();
      const simdjson::dom::array elements(value);
      if (stream.expect) stream.expect(elements.size());
      for (const auto element : elements) {
        if (const auto outcome = place(element, scratch); outcome != Outcome::built) return outcome;
        stream.entry({}, scratch);
      }
    } else {
      out = json::object();
      const simdjson::dom::object members(value);
      if (stream.expect) stream.expect(members.size());
      // A name repeated is refused as the whole read refuses it. Our files come with sorted keys, so
      // each name past the one before is new; only names out of that order are looked up among all.
      std::vector<std::string_view> names;
      std::optional<std::unordered_set<std::string_view>> seen;
      for (const auto field : members) {
        if (!seen && !names.empty() && field.key <= names.back()) seen.emplace(names.begin(), names.end());
        if (seen ? !seen->insert(field.key).second : false) {
          error_ = duplicateKeyMessage(field.key);
          return Outcome::refused;
        }
        if (!seen) names.push_back(field.key);
        if (const auto outcome = place(field.value, scratch); outcome != Outcome::built) return outcome;
        stream.entry(field.key, scratch);
      }
    }
    stream.streamed = true;
    return Outcome::built;
  }

  Outcome place(simdjson::dom::element element, json& out) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
      case Type::OBJECT:
        return placeObject(simdjson::dom::object(element), out);
      case Type::ARRAY: {
        const simdjson::dom::array elements(element);
        if (!out.is_array()) out = json::array();
        auto& array = out.get_ref<json::array_t&>();
        array.reserve(elements.size());
        // Elements left here from the value placed before are placed into, as members are.
        std::size_t placed = 0;
        for (const auto value : elements) {
          json& slot = placed < array.size() ? array[placed] : array.emplace_back();
          if (const auto outcome = place(value, slot); outcome != Outcome::built) return outcome;
          ++placed;
        }
        array.erase(array.begin() + static_cast<std::ptrdiff_t>(placed), array.end());
        return Outcome::built;
      }
      case Type::STRING:
        // A string left here from the value placed before keeps its buffer.
        if (out.is_string()) {
          out.get_ref<json::string_t&>().assign(element.get_string().value_unsafe());
        } else {
          out = json::string_t(element.get_string().value_unsafe());
        }
        return Outcome::built;
      case Type::INT64: {
        // nlohmann keeps non-negative literals as unsigned; the document looks the same either way.
        const std::int64_t value = element.get_int64().value_unsafe();
        out = value >= 0 ? json(static_cast<std::uint64_t>(value)) : json(value);
        return Outcome::built;
      }
      case Type::UINT64:
        out = element.get_uint64().value_unsafe();
        return Outcome::built;
      case Type::DOUBLE: {
        const double value = element.get_double().value_unsafe();
        if (value != std::trunc(value) || (value == 0 && std::signbit(value))) {
          out = value;
          return Outcome::built;
        }
        // Below 2^53 an integral double is the integer itself, whatever the literal looked like.
        if (std::fabs(value) >= kTwo53) return Outcome::fallBack;
        out = value >= 0 ? json(static_cast<std::uint64_t>(value)) : json(static_cast<std::int64_t>(value));
        return Outcome::built;
      }
      case Type::BOOL:
        out = element.get_bool().value_unsafe();
        return Outcome::built;
      case Type::NULL_VALUE:
        out = nullptr;
        return Outcome::built;
    }
    return Outcome::fallBack;
  }

  std::string error_;
};

// A little more than the compact text of `value` usually takes: its strings with some room for escapes,
// numbers at their longest.
std::size_t likelyCompactSize(const nlohmann::json& value) {
  const auto text = [](const std::string& s) { return s.size() + s.size() / 16 + 3; };
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      std::size_t size = 2;
      for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
        size += text(key) + 1 + likelyCompactSize(member);
      }
      return size;
    }
    case nlohmann::json::value_t::array: {
      std::size_t size = 2;
      for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) {
        size += 1 + likelyCompactSize(element);
      }
      return size;
    }
    case nlohmann::json::value_t::string:
      return text(value.get_ref<const std::string&>());
    default:
      return 24;
  }
}

// Writes compact text as nlohmann's dump followed by escapeSlashes would, in one pass and without the
// copies. Gives up (false) on anything that is not plainly writable (a non-finite number, text that is
// not UTF-8, binary values); the caller then takes the slow path for its error.
class CompactWriter {
 public:
  using json = nlohmann::json;

  explicit CompactWriter(std::string& out) : out_(out) {}

  bool write(const json& value) {
    switch (value.type()) {
      case json::value_t::object: {
        out_.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
          if (!first) out_.push_back(',');
          first = false;
          if (!writeString(key)) return false;
          out_.push_back(':');
          if (!write(member)) return false;
        }
        out_.push_back('}');
        return true;
      }
      case json::value_t::array: {
        out_.push_back('[');
        bool first = true;
        for (const auto& element : value.get_ref<const json::array_t&>()) {
          if (!first) out_.push_back(',');
          first = false;
          if (!write(element)) return false;
        }
        out_.push_back(']');
        return true;
      }
      case json::value_t::string:
        return writeString(value.get_ref<const json::string_t&>());
      case json::value_t::boolean:
        out_.append(value.get<bool>() ? "true" : "false");
        return true;
      case json::value_t::null:
        out_.append("null");
        return true;
      case json::value_t::number_integer:
        return writeInteger(value.get<std::int64_t>());
      case json::value_t::number_unsigned:
        return writeInteger(value.get<std::uint64_t>());
      case json::value_t::number_float: {
        const double number = value.get<double>();
        if (!std::isfinite(number)) return false;
        char buffer[64];
        const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, number);
        out_.append(buffer, static_cast<std::size_t>(end - buffer));
        return true;
      }
      case json::value_t::binary:
      case json::value_t::discarded:
        return false;
    }
    return false;
  }

 private:
  template <class Integer>
  bool writeInteger(Integer number) {
    char buffer[24];
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, number);
    out_.append(buffer, static_cast<std::size_t>(printed.ptr - buffer));
    return true;
  }

  // The length of the well-formed UTF-8 sequence at `at` (2 to 4), or 0.
  static std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    const std::size_t left = text.size() - at;
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
      if (left < 3 || !continuation(1) || !continuation(2)) return 0;
      if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
      if (lead == 0xED && byte(1) > 0x9F) return 0;  // a surrogate
      return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
      if (left < 4 || !continuation(1) || !continuation(2) || !continuation(3)) return 0;
      if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
      if (lead == 0xF4 && byte(1) > 0x8F) return 0;  // past U+10FFFF
      return 4;
    }
    return 0;
  }

  bool writeString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_.push_back('"');
    std::size_t plainFrom = 0;
    const auto flush = [&](std::size_t upTo) { out_.append(text.data() + plainFrom, upTo - plainFrom); };
    for (std::size_t i = 0; i < text.size();) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x80) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) return false;
        i += length;
        continue;
      }
      if (c >= 0x20 && c != '"' && c != '\\' && c != '/') {
        ++i;
        continue;
      }
      flush(i);
      out_.push_back('\\');
      switch (c) {
        case '"':
          out_.push_back('"');
          break;
        case '\\':
          out_.push_back('\\');
          break;
        case '/':
          out_.push_back('/');
          break;
        case '\b':
          out_.push_back('b');
          break;
        case '\t':
          out_.push_back('t');
          break;
        case '\n':
          out_.push_back('n');
          break;
        case '\f':
          out_.push_back('f');
          break;
        case '\r':
          out_.push_back('r');
          break;
        default:
          out_.append("u00");
          out_.push_back(kHex[c >> 4]);
          out_.push_back(kHex[c & 0xF]);
          break;
      }
      plainFrom = ++i;
    }
    flush(text.size());
    out_.push_back('"');
    return true;
  }

  std::string& out_;
};

}  // namespace

namespace {

// Both readers in turn; the members named in `streams` are handed over where the fast reader takes the
// text (see the header).
std::expected<nlohmann::json, JsonError> parse(JsonInputText input, std::span<JsonStreamedMember> streams) {
  const auto noneStreamed = [&] {
    for (JsonStreamedMember& stream : streams) stream.streamed = false;
  };
  noneStreamed();
  const std::string_view text = input.view();
  {
    FastDocumentBuilder fast;
    nlohmann::json document;
    switch (fast.build(input, document, streams)) {
      case FastDocumentBuilder::Outcome::built:
        return document;
      case FastDocumentBuilder::Outcome::refused:
        noneStreamed();
        return std::unexpected(JsonError{JsonErrorKind::syntax, {}, fast.error()});
      case FastDocumentBuilder::Outcome::fallBack:
        noneStreamed();
        break;
    }
  }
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

}  // namespace

JsonReaderBuffersKept::JsonReaderBuffersKept(JsonFreshBufferAdvice advice)
    : previousAdvice_(freshBufferAdvice()) {
  ++keptBuffersHolds();
  if (advice != nullptr) freshBufferAdvice() = advice;
}

JsonReaderBuffersKept::~JsonReaderBuffersKept() {
  freshBufferAdvice() = previousAdvice_;
  --keptBuffersHolds();
  if (KeptParser* kept = keptParser()) kept->giveBackLargeBuffers();
}

std::expected<nlohmann::json, JsonError> parseJsonText(JsonInputText text) {
  return parse(text, {});
}

std::expected<nlohmann::json, JsonError> parseJsonTextStreamingMembers(
    JsonInputText text, std::span<JsonStreamedMember> members) {
  return parse(text, members);
}

std::expected<nlohmann::json, JsonError> parseJsonTextStreamingMember(
    JsonInputText text, std::string_view key, const std::function<void(const nlohmann::json&)>& element,
    bool& streamed, const std::function<void(std::size_t)>& expect) {
  JsonStreamedMember member{key, JsonStreamedMember::Kind::array,
                            [&](std::string_view, const nlohmann::json& value) { element(value); }, expect};
  auto parsed = parse(text, std::span(&member, 1));
  streamed = member.streamed;
  return parsed;
}

bool appendJsonText(const nlohmann::json& value, std::string& out) {
  return CompactWriter(out).write(value);
}

std::expected<std::string, JsonError> writeJsonText(const nlohmann::json& value, JsonStyle style) {
  if (style == JsonStyle::compact) {
    std::string text;
    // Growing a large text by doubling copies it again and again into fresh pages; room for the
    // likely size up front makes it one pass (pages of room never written are never touched).
    text.reserve(likelyCompactSize(value));
    if (CompactWriter(text).write(value)) return text;
  }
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
