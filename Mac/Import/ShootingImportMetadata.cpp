#include "Mac/Import/ShootingImportMetadata.hpp"

#include <cstdio>
#include <ctime>
#include <string>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ImageReader.hpp"

namespace kelmora::ShootingImportMetadata {

std::optional<Date> exifDate(std::string_view text) {
  if (text.size() != 19) return std::nullopt;
  const std::string owned(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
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
  const std::time_t seconds = ::timegm(&fields);
  // timegm normalises 31 February into March; a date that moved was not a date.
  if (fields.tm_mday != day || fields.tm_mon != month - 1) return std::nullopt;
  return Date::fromSecondsSince1970(static_cast<double>(seconds));
}

std::optional<Date> exifCaptureDate(const std::filesystem::path& file) {
  const auto info = ImageReader::probe(file);
  if (!info) return std::nullopt;
  auto from = [](const MetadataDictionary& dictionary, const char* key) -> std::optional<Date> {
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? std::nullopt : exifDate(it->second);
  };
  if (auto date = from(info->metadata.exif, "DateTimeOriginal")) return date;
  if (auto date = from(info->metadata.exif, "DateTimeDigitized")) return date;
  return from(info->metadata.tiff, "DateTime");
}

std::optional<Date> captureDate(const std::filesystem::path& localFile, std::optional<Date> sourceCreation) {
  if (DispatchQueue::main().isCurrent()) return std::nullopt;
  if (auto date = exifCaptureDate(localFile)) return date;
  return sourceCreation;
}

}  // namespace kelmora::ShootingImportMetadata
