/*
 * Looks up Camera Raw properties in packet text by plain substring search and turns what it finds
 * into typed values. attributeText and elementText return views into the packet, so the packet
 * must outlive them; the parse functions then read those views as whole numbers or words.
 * parseDocumentedValues and developSettings gather the results, and TypedSettings::from joins
 * both. Each lookup starts again at the beginning of the packet, so the order of the properties
 * does not matter.
 */
#include "Shared/Adobe/AdobeCameraRawXMPReader.hpp"

#include <cctype>
#include <charconv>
#include <string>
#include <system_error>

#include "Shared/Adobe/AdobeCameraRawXMP.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::AdobeCameraRawXMP {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values, which a plain char above 127 can be, hence the
  // cast to unsigned char first.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The attribute text if the attribute is there, else the element text.
std::optional<std::string_view> propertyText(std::string_view packet, std::string_view key) {
  // An attribute that is present wins even when its text turns out to be unusable; the element is
  // then not consulted.
  if (auto attribute = attributeText(packet, key)) return attribute;
  return elementText(packet, key);
}

// Numbers that fall back to the element when the attribute is missing or does not parse.
template <class T, class Parse>
std::optional<T> parsedWithFallback(std::string_view packet, std::string_view key, Parse parse) {
  // A Temperature attribute of "5500.5" fails parseInteger, so an element holding 5500 still
  // supplies the value. With propertyText the bad attribute would hide it.
  if (auto attribute = attributeText(packet, key))
    if (auto value = parse(*attribute)) return value;
  if (auto element = elementText(packet, key)) return parse(*element);
  return std::nullopt;
}

std::optional<double> parsedDouble(std::string_view packet, std::string_view key) {
  auto text = propertyText(packet, key);
  return text ? parseDouble(*text) : std::nullopt;
}

// Missing and unreadable text both count as 0, so one bad property does not discard the others.
double developValue(std::string_view packet, std::string_view key) {
  return parsedDouble(packet, key).value_or(0);
}

}  // namespace

std::optional<std::string_view> attributeText(std::string_view packet, std::string_view key) {
  // The closing =" is part of the search text, so the key Tint does not match a longer name that
  // starts with it. For crs:Tint="12" the pattern is 10 characters long and the view returned is
  // "12"; an empty attribute gives an empty view, not none.
  const std::string open = std::string(crsPrefix) + ":" + std::string(key) + "=\"";
  const auto at = packet.find(open);
  if (at == std::string_view::npos) return std::nullopt;
  // No later occurrence can match where the first finds no closing quote: every occurrence holds one.
  const auto start = at + open.size();
  const auto end = packet.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return packet.substr(start, end - start);
}

std::optional<std::string_view> elementText(std::string_view packet, std::string_view key) {
  const std::string name = std::string(crsPrefix) + ":" + std::string(key);
  // The tag must match exactly, so an opening tag that carries attributes of its own is not a
  // candidate.
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  std::size_t from = 0;
  while (true) {
    const auto at = packet.find(open, from);
    if (at == std::string_view::npos) return std::nullopt;
    const auto start = at + open.size();
    const auto next = packet.find('<', start);
    if (next == std::string_view::npos) return std::nullopt;
    // Only plain text directly followed by the matching end tag counts. In
    // <crs:Tint><b>1</b></crs:Tint><crs:Tint>5</crs:Tint> the first candidate runs into <b>, the
    // search resumes there, and the result is "5". The resume point always lies beyond the last
    // candidate, so the loop ends.
    if (packet.substr(next).starts_with(close)) return packet.substr(start, next - start);
    // The text runs into another tag: the next candidate starts at or after that tag.
    from = next;
  }
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  // std::from_chars takes a minus sign but no plus, so the plus is removed here. Without the
  // second test "+-5" would be read as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects "5500K", where the number stops early; a number too large for 64 bits
  // arrives as an error and also gives none.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<double> parseDouble(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  double value = 0;
  // The default format accepts exponents, so "1e3" reads as 1000; a value outside the range of
  // double gives none.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// An unknown word stays none instead of becoming false, so callers can tell "not stated" from
// "no".
std::optional<bool> boolValue(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const auto word = lowered(*text);
  if (word == "true" || word == "1") return true;
  if (word == "false" || word == "0") return false;
  return std::nullopt;
}

DocumentedValues parseDocumentedValues(std::string_view packet) {
  DocumentedValues out;
  if (auto text = propertyText(packet, "WhiteBalance")) out.whiteBalance = std::string(*text);
  out.temperature = parsedWithFallback<std::int64_t>(packet, "Temperature", parseInteger);
  out.tint = parsedWithFallback<double>(packet, "Tint", parseDouble);
  out.hasCrop = boolValue(propertyText(packet, "HasCrop"));
  out.cropLeft = parsedDouble(packet, "CropLeft");
  out.cropTop = parsedDouble(packet, "CropTop");
  out.cropRight = parsedDouble(packet, "CropRight");
  out.cropBottom = parsedDouble(packet, "CropBottom");
  out.cropAngle = parsedDouble(packet, "CropAngle");
  return out;
}

std::optional<ShootingDevelopSettings> developSettings(std::string_view packet) {
  ShootingDevelopSettings s;
  s.exposure = developValue(packet, "Exposure2012");
  s.contrast = developValue(packet, "Contrast2012");
  s.highlights = developValue(packet, "Highlights2012");
  s.shadows = developValue(packet, "Shadows2012");
  s.whites = developValue(packet, "Whites2012");
  s.blacks = developValue(packet, "Blacks2012");
  s.vibrance = developValue(packet, "Vibrance");
  s.saturation = developValue(packet, "Saturation");
  for (auto channel : kShootingHSLChannels) {
    // Three keys are built per channel by appending the same suffix, so adobeSuffix must give the
    // spelling used in the packet.
    const std::string colour(adobeSuffix(channel));
    auto& adjust = s.hsl[channel];
    adjust.hue = developValue(packet, "HueAdjustment" + colour);
    adjust.saturation = developValue(packet, "SaturationAdjustment" + colour);
    adjust.luminance = developValue(packet, "LuminanceAdjustment" + colour);
  }
  // The identity test needs the normalised form. A packet without develop properties leaves zeros
  // throughout and comes out as none, not as a record of zeros.
  s = s.normalized();
  if (s.isIdentity()) return std::nullopt;
  return s;
}

TypedSettings TypedSettings::from(std::string_view packet) {
  const auto values = parseDocumentedValues(packet);
  TypedSettings out;
  out.whiteBalance = values.whiteBalance;
  out.temperatureKelvin = values.temperature;
  out.tint = values.tint;
  out.hasCrop = values.hasCrop;
  // A crop with an edge missing is dropped whole; only the angle has a default.
  if (values.cropLeft && values.cropTop && values.cropRight && values.cropBottom) {
    out.crop = PhotoCropGeometry::edges(*values.cropLeft, *values.cropTop, *values.cropRight,
                                        *values.cropBottom, values.cropAngle.value_or(0), 0);
  }
  out.develop = developSettings(packet);
  return out;
}

bool looksLikeAdobeCameraRawPacket(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Bytes that are not UTF-8 are refused even if they happen to contain "crs:". Empty input gives
  // false, as neither text can be found in it.
  if (!isValidUtf8(text)) return false;
  return text.find(crsNamespaceURI) != std::string_view::npos || text.find("crs:") != std::string_view::npos;
}

std::vector<std::uint8_t> preserveAdobeSidecarIfPresent(
    const std::optional<std::vector<std::uint8_t>>& existing, std::string_view kelmoraFallback) {
  // An existing but empty file counts as absent, so the fallback takes its place.
  if (existing && !existing->empty()) return *existing;
  return {kelmoraFallback.begin(), kelmoraFallback.end()};
}

}  // namespace kelmora::AdobeCameraRawXMP
