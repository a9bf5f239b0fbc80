#include "Shared/Session/LiveShootingSessionDecoding.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string>
#include <vector>

namespace kelmora {

namespace {

// A JSON number, or a string that parses completely as a floating-point number.
std::optional<double> number(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    double parsed = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (*begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, parsed);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return parsed;
  }
  return std::nullopt;
}

bool allNumeric(const nlohmann::json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = object.find(key);
    if (it == object.end() || !number(&*it)) return false;
  }
  return true;
}

// Fewer bytes than a photo entry's required members take with their keys alone.
constexpr std::size_t kSmallestPhotoBytes = 128;

void emit(const LiveShootingSessionDecoding::LogSink& log, LiveShootingSessionDecoding::LogLevel level,
          std::string line) {
  if (log) log(level, line);
}

}  // namespace

namespace LiveShootingSessionDecoding {

std::string_view caseName(DecodeErrorKind kind) {
  switch (kind) {
    case DecodeErrorKind::invalidJSON:
      return "invalidJSON";
    case DecodeErrorKind::notAJSONObject:
      return "notAJSONObject";
    case DecodeErrorKind::stillUndecodableAfterCropSanitization:
      return "stillUndecodableAfterCropSanitization";
  }
  return "unknown";
}

bool isAdobeNativeCropJSON(const nlohmann::json& value) {
  return value.is_object() && allNumeric(value, {"left", "top", "right", "bottom"});
}

bool isLegacyOriginSizeCropJSON(const nlohmann::json& value) {
  return value.is_object() && !isAdobeNativeCropJSON(value) &&
         allNumeric(value, {"x", "y", "width", "height"});
}

std::int64_t stripIncompatibleCropEntries(nlohmann::json& object) {
  if (!object.is_object() || object.empty()) return 0;
  const auto crops = object.find("crops");
  if (crops == object.end() || !crops->is_object()) return 0;
  nlohmann::json kept = nlohmann::json::object();
  std::int64_t dropped = 0;
  for (auto& [photoID, crop] : crops->items()) {
    if (isAdobeNativeCropJSON(crop)) {
      kept[photoID] = std::move(crop);
    } else {
      ++dropped;
    }
  }
  if (kept.empty()) {
    object.erase(crops);
  } else {
    *crops = std::move(kept);
  }
  return dropped;
}

namespace {

// What one parse streams of a shooting: the photos and every per-photo map, decoded entry by entry as
// they are read, each with whether all its entries decoded. Its members hand the parse callbacks that
// hold on to this object, so it stays where it was made.
class StreamedShooting {
 public:
  explicit StreamedShooting(std::size_t textSize) {
    streams_.push_back(JsonStreamedMember{"photos", JsonStreamedMember::Kind::array,
                                          [this](std::string_view, const nlohmann::json& element) {
                                            if (!photosDecode_) return;
                                            if (auto photo = decodeJsonValue<LiveShootingPhoto>(element)) {
                                              photos_.push_back(std::move(*photo));
                                            } else {
                                              photosDecode_ = false;
                                            }
                                          },
                                          [this, textSize](std::size_t count) {
                                            // Room for every photo at once: grown by doubling, the
                                            // list of 50,000 photos is moved sixteen times, each time
                                            // into fresh pages. A file that claims more elements than
                                            // it could hold photos gets no more room than it could.
                                            photos_.reserve(std::min(count, textSize / kSmallestPhotoBytes));
                                          }});
    LiveShootingSession::forEachNamedPhotoMap([this](const char* name, auto& map) { streamMap(name, map); },
                                              maps_);
  }
  StreamedShooting(const StreamedShooting&) = delete;
  StreamedShooting& operator=(const StreamedShooting&) = delete;

  std::vector<JsonStreamedMember>& members() { return streams_; }

  // After the parse: photos the parse did not stream (not an array) are the whole document's to decode.
  void parsed() {
    photosStreamed_ = streams_[0].streamed;
    if (!photosStreamed_) {
      photos_.clear();
      photosDecode_ = true;
    }
    cropsStreamed_ = streamed("crops");
  }
  bool cropsStreamed() const { return cropsStreamed_; }
  // The streamed crops the repair drops (not in edge form).
  std::int64_t cropsNotInEdgeForm() const { return static_cast<std::int64_t>(cropsNotInEdgeForm_.size()); }

  // The record as the whole document gives it: streamed photos and maps go in where the empty array
  // and objects stood. With `repaired`, the streamed crops are those the repair keeps. Called at most
  // once with a record answered, as the streamed values move into it.
  std::optional<LiveShootingSession> record(const nlohmann::json& value, bool repaired) {
    if (!photosDecode_) return std::nullopt;
    bool mapsHold = true;
    LiveShootingSession::forEachNamedPhotoMap(
        [&](const char* name, const auto&) {
          if (!streamed(name)) return;
          const bool crops = std::string_view(name) == "crops";
          if (!(repaired && crops ? edgeCropsDecode_ : mapsDecode_[name])) mapsHold = false;
        },
        maps_);
    if (!mapsHold) return std::nullopt;
    auto decoded = decodeJsonValue<LiveShootingSession>(value);
    if (!decoded) return std::nullopt;
    if (photosStreamed_) decoded->photos = std::move(photos_);
    LiveShootingSession::forEachNamedPhotoMap(
        [&](const char* name, auto& into, auto& read) {
          if (!streamed(name)) return;
          // A map streamed is present in the file, however few entries it had.
          into = read ? std::move(read) : std::decay_t<decltype(read)>(std::in_place);
        },
        *decoded, maps_);
    if (repaired && cropsStreamed_) {
      for (const std::string& key : cropsNotInEdgeForm_) decoded->crops->erase(key);
      if (decoded->crops->empty()) decoded->crops.reset();
    }
    return std::move(*decoded);
  }

 private:
  // An entry that does not decode fails the record as the whole map's decode would. The crops the
  // repair drops are noted as they pass, and whether all the others decoded: the repaired record keeps
  // those, without another pass over the text.
  template <class Map>
  void streamMap(const char* name, Map& map) {
    using Value = typename Map::value_type::mapped_type;
    bool& decodes = mapsDecode_[name];
    decodes = true;
    const bool isCrops = std::string_view(name) == "crops";
    streams_.push_back(JsonStreamedMember{
        name,
        JsonStreamedMember::Kind::object,
        [this, &map, &decodes, isCrops](std::string_view key, const nlohmann::json& element) {
          const bool edgeForm = !isCrops || isAdobeNativeCropJSON(element);
          if (!edgeForm) cropsNotInEdgeForm_.emplace_back(key);
          if (!decodes && !(isCrops && edgeForm && edgeCropsDecode_)) return;
          auto value = decodeJsonValue<Value>(element);
          if (!value) {
            decodes = false;
            if (isCrops && edgeForm) edgeCropsDecode_ = false;
            return;
          }
          if (!map) map.emplace();
          // Names come in order and each once (the parse refuses a repeated one).
          map->emplace_hint(map->end(), std::string(key), std::move(*value));
        },
        {}});
  }
  bool streamed(std::string_view name) const {
    return std::any_of(streams_.begin(), streams_.end(),
                       [&](const JsonStreamedMember& s) { return s.key == name && s.streamed; });
  }

  std::vector<JsonStreamedMember> streams_;
  std::vector<LiveShootingPhoto> photos_;
  bool photosDecode_ = true;
  bool photosStreamed_ = false;
  bool cropsStreamed_ = false;
  LiveShootingSession maps_;
  std::map<std::string_view, bool> mapsDecode_;
  std::vector<std::string> cropsNotInEdgeForm_;
  bool edgeCropsDecode_ = true;
};

}  // namespace

std::expected<Result, DecodeError> decode(JsonInputText bytes, const LogSink& log) {
  // One parse serves both attempts: the repair works on the parsed value itself, so no number is
  // re-read from text and 64-bit integers stay exact. The photos and every per-photo map, nearly all of
  // a large shooting, are decoded entry by entry as they are read, so no value of every photo or of a
  // whole map is ever built: a value tree of a shooting's maps takes several times the memory of its
  // records, and building and freeing it grew faster than the shooting (its blocks no longer fit the
  // caches, and the allocator sorts them all out again when they go). The repair touches only the
  // crops, whose entries are judged as they pass, so every verdict holds for both attempts.
  StreamedShooting streamed(bytes.view().size());
  auto parsed = parseJsonTextStreamingMembers(bytes, streamed.members());
  if (!parsed)
    return std::unexpected(DecodeError{DecodeErrorKind::invalidJSON, parsed.error().description()});
  streamed.parsed();
  if (auto strict = streamed.record(*parsed, false)) {
    return Result{std::move(*strict), 0, false};
  }
  nlohmann::json& object = *parsed;
  if (!object.is_object()) {
    return std::unexpected(DecodeError{DecodeErrorKind::notAJSONObject, "notAJSONObject"});
  }
  const auto idIt = object.find("sessionID");
  const std::string idForLog =
      idIt != object.end() && idIt->is_string() ? idIt->get<std::string>() : std::string("(unknown)");

  const std::int64_t dropped =
      streamed.cropsStreamed() ? streamed.cropsNotInEdgeForm() : stripIncompatibleCropEntries(object);
  auto repaired = streamed.record(object, true);
  if (!repaired) {
    emit(log, LogLevel::error,
         fmt::format("shooting.json still undecodable after crop sanitization sessionID={} droppedCrops={}",
                     idForLog, dropped));
    return std::unexpected(
        DecodeError{DecodeErrorKind::stillUndecodableAfterCropSanitization,
                    std::string(caseName(DecodeErrorKind::stillUndecodableAfterCropSanitization))});
  }
  if (dropped > 0) {
    emit(log, LogLevel::notice,
         fmt::format("Dropped {} legacy crop entries; shooting loaded sessionID={} name={}", dropped,
                     repaired->sessionID.string(), repaired->name));
  }
  return Result{std::move(*repaired), dropped, true};
}

std::optional<Result> decodeIfPossible(JsonInputText bytes, const LogSink& log) {
  auto result = decode(bytes, log);
  if (result) return std::move(*result);
  emit(log, LogLevel::error, fmt::format("shooting.json decode failed: {}", result.error().message));
  return std::nullopt;
}

}  // namespace LiveShootingSessionDecoding

}  // namespace kelmora
