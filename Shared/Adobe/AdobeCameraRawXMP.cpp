/*
 * Turns white balance, crop and develop settings into an XMP sidecar, and reports beside it which
 * edits make it across. `plan` takes the decisions: it normalises the inputs, keeps the values to
 * write and adds report rows with a status. `sidecarXML` then works from that plan alone, so a
 * value the plan leaves empty does not reach the packet. Depth edits and a rendered white balance
 * only ever produce a row.
 */
#include "Shared/Adobe/AdobeCameraRawXMP.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "Shared/Text/XMLEscape.hpp"

namespace kelmora::AdobeCameraRawXMP {

namespace {

// A namespace URI is a name that XML readers compare character by character; nothing is fetched
// from it, and any change to it would make the RDF elements unrecognisable.
constexpr std::string_view kRDFNamespaceURI = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Rounds halves away from zero, so 5500.5 becomes "5501". The value must be finite and fit a long
// long, as llround has no defined result otherwise; the caller checks for finiteness.
std::string wholeNumber(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::llround(value));
  return error == std::errc{} ? std::string(buffer, end) : std::string();
}

// Writes each property as an attribute of a single rdf:Description, in the order given. Keys go
// out unescaped, so they must be valid XML names, and none may occur twice, since a repeated
// attribute makes the document malformed.
std::string wrapPacket(const std::vector<Property>& crsProperties) {
  std::string out;
  // Only an estimate that saves reallocations: ten properties reserve 800 bytes, and a longer text
  // simply grows.
  out.reserve(400 + crsProperties.size() * 40);
  out += "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  out += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  out += " <rdf:RDF xmlns:rdf=\"";
  out += kRDFNamespaceURI;
  out += "\">\n";
  out += "  <rdf:Description rdf:about=\"\"\n";
  out += "   xmlns:";
  out += crsPrefix;
  out += "=\"";
  out += crsNamespaceURI;
  out += '"';
  for (const auto& [key, value] : crsProperties) {
    out += "\n   ";
    out += crsPrefix;
    out += ':';
    out += key;
    out += "=\"";
    out += escapedXMLText(value);
    out += '"';
  }
  out += ">\n";
  out += "  </rdf:Description>\n";
  out += " </rdf:RDF>\n";
  out += "</x:xmpmeta>\n";
  out += "<?xpacket end=\"w\"?>";
  return out;
}

void appendNumber(std::vector<Property>& properties, std::string key, double value) {
  // A value with no numeric text is left out rather than written as a word Adobe would misread.
  auto text = formatNumber(value);
  // Zero formats as "0", which is not empty, so neutral values are written.
  if (!text.empty()) properties.emplace_back(std::move(key), std::move(text));
}

}  // namespace

std::string_view rawValue(SupportStatus status) {
  switch (status) {
    case SupportStatus::implementedUnverified:
      return "implementedUnverified";
    case SupportStatus::notTransferred:
      return "notTransferred";
    case SupportStatus::notApplicable:
      return "notApplicable";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new status lacks its case.
  return "notApplicable";
}

// Picks just the rows for edits that are lost in the export, in the order `plan` added them; rows
// that do not apply are no loss and stay out.
std::vector<CompatibilityItem> ExportPlan::unsupportedUserFacing() const {
  std::vector<CompatibilityItem> out;
  for (const auto& item : items)
    if (item.status == SupportStatus::notTransferred) out.push_back(item);
  return out;
}

std::string formatNumber(double value) {
  if (!std::isfinite(value)) return {};
  // Fixed notation of the largest double takes 309 digits, and the sign, the point and six
  // decimals bring it to 317 characters.
  char buffer[400];
  // to_chars ignores the locale, so the separator is always a point, and fixed notation keeps
  // exponents out. 0.25 comes out as "0.250000" and is trimmed to "0.25" below.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (error != std::errc{}) return {};
  std::string text(buffer, end);
  while (!text.empty() && text.back() == '0') text.pop_back();
  // The point has stopped the trimming of zeros, so "100.000000" is now "100." and ends as "100",
  // not "1".
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

ExportPlan plan(const ShootingWhiteBalance& effectiveWhiteBalance,
                const std::optional<PhotoCropGeometry>& crop, bool hasDepthEdit, bool hasRenderedWhiteBalance,
                const std::optional<ShootingDevelopSettings>& develop) {
  using Status = SupportStatus;
  ExportPlan out;
  // Mode, temperature and tint are all taken from the normalised copy, so the report and the
  // sidecar agree.
  const auto balance = effectiveWhiteBalance.normalized();
  out.whiteBalanceMode = balance.mode;
  if (balance.mode == ShootingWhiteBalance::Mode::manual) {
    out.items.push_back({std::string(RowName::whiteBalanceManual), Status::implementedUnverified,
                         "crs:WhiteBalance=Custom, crs:Temperature, crs:Tint"});
    // Set in manual mode only; in the other branch both stay empty, and `sidecarXML` writes no
    // numbers for them.
    out.temperatureKelvin = balance.temperatureKelvin;
    out.tint = balance.tint;
  } else {
    out.items.push_back(
        {std::string(RowName::whiteBalance), Status::implementedUnverified, "crs:WhiteBalance = As Shot"});
  }

  const auto stored = PhotoCropGeometry::stored(crop);
  if (!stored) {
    out.items.push_back({"Zuschnitt", Status::notApplicable, "Kein Crop"});
  } else if (stored->rotationQuarterTurns != 0) {
    // A crop with quarter turns splits into two rows: the turns are reported as lost, while the
    // edges and the angle are still written.
    out.items.push_back(
        {"Rotation (90°-Schritte)", Status::notTransferred, "Noch nicht als ACR-Orientation geschrieben"});
    out.items.push_back({"Zuschnitt / Begradigen", Status::implementedUnverified,
                         "Crop/Angle geschrieben; 90°-Schritte separat offen"});
    out.skippedQuarterTurns = true;
    out.crop = stored;
  } else {
    out.items.push_back({"Zuschnitt", Status::implementedUnverified,
                         "crs:HasCrop + absolute CropLeft/Top/Right/Bottom (= Kelmora edges)"});
    // The threshold affects the report alone: an angle of 0.00005 gets no row and -0.5 gets one,
    // but `sidecarXML` writes CropAngle for every crop.
    if (std::fabs(stored->angleDegrees) >= 0.0001)
      out.items.push_back(
          {"Begradigen", Status::implementedUnverified, "crs:CropAngle (= Kelmora angleDegrees)"});
    out.crop = stored;
  }

  if (hasDepthEdit) out.items.push_back({"Depth / Refocus", Status::notTransferred, "Kein ACR-Äquivalent"});
  if (hasRenderedWhiteBalance)
    out.items.push_back({"HEIC/JPEG-Weissabgleich", Status::notTransferred,
                         "Relative Render-Korrektur ist kein RAW-ACR-Parameter"});

  const auto normalizedDevelop =
      develop ? std::optional<ShootingDevelopSettings>(develop->normalized()) : std::nullopt;
  // Missing settings and settings that change nothing are treated alike: out.develop stays empty
  // and no develop attribute is written.
  if (!normalizedDevelop || normalizedDevelop->isIdentity()) {
    out.items.push_back({std::string(RowName::develop), Status::notApplicable,
                         "Keine Develop-Anpassungen; bestehende Adobe-Werte bleiben bei Tag-Patch erhalten"});
  } else {
    out.develop = normalizedDevelop;
    out.items.push_back({std::string(RowName::develop), Status::implementedUnverified,
                         "crs:Exposure2012… + Vibrance/Saturation + Hue/Sat/Lum Adjustment* — Rendering ≠ "
                         "Adobe pixels"});
  }
  return out;
}

std::vector<NumericProperty> developValues(const std::optional<ShootingDevelopSettings>& settings) {
  std::vector<NumericProperty> out;
  if (!settings) return out;
  // Normalises again because this function also accepts settings that did not pass through `plan`.
  const auto s = settings->normalized();
  if (s.isIdentity()) return out;
  // Once anything differs from neutral, all eight basic values are listed, zeros included.
  // Changing only the exposure therefore gives eight properties.
  out = {{"Exposure2012", s.exposure}, {"Contrast2012", s.contrast}, {"Highlights2012", s.highlights},
         {"Shadows2012", s.shadows},   {"Whites2012", s.whites},     {"Blacks2012", s.blacks},
         {"Vibrance", s.vibrance},     {"Saturation", s.saturation}};
  for (auto channel : kShootingHSLChannels) {
    const auto& adjust = s.hsl[channel];
    // Untouched colour channels are skipped, while a touched one adds its three values together:
    // one changed channel makes eleven properties in all.
    if (adjust.isIdentity()) continue;
    const std::string colour(adobeSuffix(channel));
    out.emplace_back("HueAdjustment" + colour, adjust.hue);
    out.emplace_back("SaturationAdjustment" + colour, adjust.saturation);
    out.emplace_back("LuminanceAdjustment" + colour, adjust.luminance);
  }
  return out;
}

void appendDevelopProperties(std::vector<Property>& properties,
                             const std::optional<ShootingDevelopSettings>& settings) {
  // The returned vector lives until the loop ends, so its keys can be moved out rather than
  // copied.
  for (auto& [key, value] : developValues(settings)) appendNumber(properties, std::move(key), value);
}

std::string sidecarXML(const ExportPlan& plan) {
  std::vector<Property> properties;
  properties.emplace_back("HasSettings", "True");
  const bool manual = plan.whiteBalanceMode == ShootingWhiteBalance::Mode::manual;
  properties.emplace_back("WhiteBalance", manual ? "Custom" : "As Shot");
  // The finiteness test has to come before `wholeNumber`, which rounds without checking. Tint goes
  // through `appendNumber` instead, which keeps decimals and drops a value that is not finite.
  if (manual && plan.temperatureKelvin && std::isfinite(*plan.temperatureKelvin))
    properties.emplace_back("Temperature", wholeNumber(*plan.temperatureKelvin));
  if (manual && plan.tint) appendNumber(properties, "Tint", *plan.tint);
  appendDevelopProperties(properties, plan.develop);
  if (plan.crop) {
    // ExportPlan is passed in from outside, so its crop is normalised here whatever the caller put
    // there.
    const auto crop = plan.crop->normalized();
    properties.emplace_back("HasCrop", "True");
    appendNumber(properties, "CropLeft", crop.left);
    appendNumber(properties, "CropTop", crop.top);
    appendNumber(properties, "CropRight", crop.right);
    appendNumber(properties, "CropBottom", crop.bottom);
    appendNumber(properties, "CropAngle", crop.angleDegrees);
    properties.emplace_back("AlreadyApplied", "False");
  }
  return wrapPacket(properties);
}

}  // namespace kelmora::AdobeCameraRawXMP
