/*
 * Turns EXIF date texts into points in time and chooses which one dates an imported file.
 * captureDate asks exifCaptureDate, which tries the file's date fields in turn through exifDate. A
 * field that is missing or does not parse counts as absent, so the next one gets its chance.
 */
#include "Mac/Import/ShootingImportMetadata.hpp"

#include <cstdio>
#include <ctime>
#include <string>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ExifFactsReader.hpp"

namespace kelmora::ShootingImportMetadata {

namespace {

// Seconds east of UTC for "+HH:MM" / "-HH:MM" / "Z"; none for anything else (cameras write blanks
// or "   :  " when the offset is unknown).
std::optional<long> offsetSeconds(std::string_view text) {
  if (text == "Z") return 0;
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  // Digits are tested one by one, so blanks or a second sign inside the text are refused.
  auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (!digit(1) || !digit(2) || !digit(4) || !digit(5)) return std::nullopt;
  const long hours = (text[1] - '0') * 10 + (text[2] - '0');
  const long minutes = (text[4] - '0') * 10 + (text[5] - '0');
  if (hours > 14 || minutes > 59) return std::nullopt;
  // "-05:30" gives 5 * 3600 + 30 * 60 = 19800, returned as -19800.
  const long seconds = hours * 3600 + minutes * 60;
  return text[0] == '-' ? -seconds : seconds;
}

}  // namespace

std::optional<Date> exifDate(std::string_view text, std::optional<std::string_view> offset) {
  if (text.size() != 19) return std::nullopt;
  // sscanf needs a terminating NUL, which a string_view does not promise.
  const std::string owned(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  // The final %c detects trailing text. "2024:5:1 10:00:00xx" also has 19 characters, but it fills
  // `tail` and so yields 7 conversions instead of 6.
  if (std::sscanf(owned.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second,
                  &tail) != 6) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  const std::optional<long> east = offset ? offsetSeconds(*offset) : std::nullopt;
  std::time_t seconds = 0;
  if (east) {
    // timegm reads the fields as UTC, so the offset is taken off afterwards: 12:00:00 at "+02:00"
    // loses 7200 seconds and becomes 10:00:00 UTC.
    seconds = ::timegm(&fields) - *east;
  } else {
    fields.tm_isdst = -1;  // the zone's own rule for that day
    seconds = std::mktime(&fields);
  }
  // Both normalise 31 February into March; a date that moved was not a date.
  if (fields.tm_mday != day || fields.tm_mon != month - 1) return std::nullopt;
  return Date::fromSecondsSince1970(static_cast<double>(seconds));
}

std::optional<Date> exifCaptureDate(const std::filesystem::path& file) {
  const auto facts = ExifFactsReader::read(file);
  if (!facts) return std::nullopt;
  // The offset is looked up in the EXIF dictionary even when the date itself comes from the TIFF
  // one.
  auto from = [&](const MetadataDictionary& dictionary, const char* key,
                  const char* offsetKey) -> std::optional<Date> {
    const auto it = dictionary.find(key);
    if (it == dictionary.end()) return std::nullopt;
    const auto zone = facts->exif.find(offsetKey);
    return exifDate(it->second,
                    zone == facts->exif.end() ? std::nullopt : std::optional<std::string_view>(zone->second));
  };
  if (auto date = from(facts->exif, "DateTimeOriginal", "OffsetTimeOriginal")) return date;
  if (auto date = from(facts->exif, "DateTimeDigitized", "OffsetTimeDigitized")) return date;
  return from(facts->tiff, "DateTime", "OffsetTime");
}

std::optional<Date> captureDate(const std::filesystem::path& localFile, std::optional<Date> sourceCreation) {
  // On the main queue even the given `sourceCreation` is not returned, so none here does not mean
  // that the file has no date.
  if (DispatchQueue::main().isCurrent()) return std::nullopt;
  if (auto date = exifCaptureDate(localFile)) return date;
  return sourceCreation;
}

}  // namespace kelmora::ShootingImportMetadata
