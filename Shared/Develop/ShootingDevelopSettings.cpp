/*
 * Holds the rules for develop records: limiting values to their ranges, deciding whether a record
 * changes anything, naming it for a cache and converting it to and from JSON. Per-channel texts
 * and hues come from one table indexed by the channel enum, and the mixer maps the same enum to
 * its fields. The cache token and the stored form both normalise first and then test for identity,
 * so stray or non-finite values do not reach them. JSON reading does not normalise, which leaves
 * that to whoever uses the record.
 */
#include "Shared/Develop/ShootingDevelopSettings.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace {

// raw serves as the JSON key of the channel and as its prefix in cache tokens, so changing it
// affects both.
struct ChannelFacts {
  ShootingHSLChannel channel;
  std::string_view raw;
  double hueCenter;
  std::string_view adobe;
};

// facts indexes this table by enum value, so row i must describe the channel whose value is i.
constexpr ChannelFacts kChannels[] = {{ShootingHSLChannel::red, "red", 0, "Red"},
                                      {ShootingHSLChannel::orange, "orange", 30, "Orange"},
                                      {ShootingHSLChannel::yellow, "yellow", 60, "Yellow"},
                                      {ShootingHSLChannel::green, "green", 120, "Green"},
                                      {ShootingHSLChannel::aqua, "aqua", 180, "Aqua"},
                                      {ShootingHSLChannel::blue, "blue", 240, "Blue"},
                                      {ShootingHSLChannel::purple, "purple", 270, "Purple"},
                                      {ShootingHSLChannel::magenta, "magenta", 300, "Magenta"}};

const ChannelFacts& facts(ShootingHSLChannel channel) {
  return kChannels[static_cast<std::size_t>(channel)];
}

// False for NaN, since comparisons with NaN fail; a record holding NaN is therefore not an
// identity until it has been normalised.
bool negligible(double value) {
  return std::fabs(value) < ShootingDevelopSettings::identityTolerance;
}

double tone(double value) {
  return ShootingDevelopSettings::clamp(value, ShootingDevelopSettings::toneMin,
                                        ShootingDevelopSettings::toneMax);
}

// Rounded half away from zero and printed as an integer; a rounded negative zero keeps no sign.
std::string roundedInteger(double value) {
  return fmt::format("{}", static_cast<long long>(std::round(value)));
}

}  // namespace

std::string_view rawValue(ShootingHSLChannel channel) {
  return facts(channel).raw;
}

// The match is exact and case-sensitive, so "Red" finds nothing even though it is the adobe text
// of a channel.
std::optional<ShootingHSLChannel> shootingHSLChannelFromRaw(std::string_view text) {
  for (const auto& f : kChannels) {
    if (f.raw == text) return f.channel;
  }
  return std::nullopt;
}

double hueCenterDegrees(ShootingHSLChannel channel) {
  return facts(channel).hueCenter;
}
std::string_view adobeSuffix(ShootingHSLChannel channel) {
  return facts(channel).adobe;
}

// A non-finite component becomes 0 on its own; the other two keep their limited values.
ShootingHSLChannelAdjust ShootingHSLChannelAdjust::normalized() const {
  return {tone(hue), tone(saturation), tone(luminance)};
}

bool ShootingHSLChannelAdjust::isIdentity() const {
  return negligible(hue) && negligible(saturation) && negligible(luminance);
}

// The pointer list must follow the enum order, as kChannels does. The returned reference points
// into this mixer and is valid only as long as it is.
ShootingHSLChannelAdjust& ShootingHSLMixer::operator[](ShootingHSLChannel channel) {
  ShootingHSLChannelAdjust* fields[] = {&red, &orange, &yellow, &green, &aqua, &blue, &purple, &magenta};
  return *fields[static_cast<std::size_t>(channel)];
}

// Dropping const here modifies nothing: the other overload only selects a field, and the result is
// returned as const again.
const ShootingHSLChannelAdjust& ShootingHSLMixer::operator[](ShootingHSLChannel channel) const {
  return const_cast<ShootingHSLMixer&>(*this)[channel];
}

// Goes through kShootingHSLChannels, so a channel absent from that list would come out with its
// default values.
ShootingHSLMixer ShootingHSLMixer::normalized() const {
  ShootingHSLMixer out;
  for (auto channel : kShootingHSLChannels) out[channel] = (*this)[channel].normalized();
  return out;
}

bool ShootingHSLMixer::isIdentity() const {
  return std::all_of(kShootingHSLChannels.begin(), kShootingHSLChannels.end(),
                     [this](ShootingHSLChannel c) { return (*this)[c].isIdentity(); });
}

// The finite test comes first because std::clamp would pass NaN through. Infinity gives 0 rather
// than the nearer limit, and lower must not exceed upper.
double ShootingDevelopSettings::clamp(double value, double lower, double upper) {
  if (!std::isfinite(value)) return 0;
  return std::clamp(value, lower, upper);
}

// Starts from a default record and copies field by field, so a new field left out here would be
// lost in cacheToken, in stored and in the automatic tone settings. Exposure has its own range;
// the other values share the tone range.
ShootingDevelopSettings ShootingDevelopSettings::normalized() const {
  ShootingDevelopSettings out;
  out.exposure = clamp(exposure, exposureMin, exposureMax);
  out.contrast = tone(contrast);
  out.highlights = tone(highlights);
  out.shadows = tone(shadows);
  out.whites = tone(whites);
  out.blacks = tone(blacks);
  out.vibrance = tone(vibrance);
  out.saturation = tone(saturation);
  out.hsl = hsl.normalized();
  return out;
}

// Uses the tolerance rather than exact zero, so tiny remainders in a value still count as no
// change.
bool ShootingDevelopSettings::isIdentity() const {
  return !hasToneAdjustments() && !hasColorAdjustments() && hsl.isIdentity();
}

bool ShootingDevelopSettings::hasToneAdjustments() const {
  return !(negligible(exposure) && negligible(contrast) && negligible(highlights) && negligible(shadows) &&
           negligible(whites) && negligible(blacks));
}

// Covers vibrance and saturation only; mixer changes are tested separately through
// hsl.isIdentity().
bool ShootingDevelopSettings::hasColorAdjustments() const {
  return !(negligible(vibrance) && negligible(saturation));
}

// Clears the same six values that hasToneAdjustments tests; the two lists have to stay alike.
void ShootingDevelopSettings::resetTones() {
  exposure = contrast = highlights = shadows = whites = blacks = 0;
}

// Leaves the mixer as it is, so isIdentity() can still be false afterwards.
void ShootingDevelopSettings::resetColor() {
  vibrance = saturation = 0;
}

// Exposure 0.5, contrast 12.4 and a red hue of 10 give "e0.50,c12,h0,s0,w0,b0,v0,sat0,redh10s0l0".
// Values that round alike share a token, so contrast 12.1 and 12.4 are not told apart.
std::string ShootingDevelopSettings::cacheToken() const {
  const auto n = normalized();
  if (n.isIdentity()) return "dev0";
  // The exposure is rounded to hundredths first, so "%.2f" prints exactly that value (a rounded
  // negative zero prints as "-0.00").
  std::string token = fmt::format("e{:.2f}", std::round(n.exposure * 100) / 100);
  // Order and prefixes are part of the token, so changing either gives the same record a different
  // token. "s" stands for shadows, which is why saturation uses "sat".
  const std::pair<std::string_view, double> fields[] = {
      {"c", n.contrast}, {"h", n.highlights}, {"s", n.shadows},     {"w", n.whites},
      {"b", n.blacks},   {"v", n.vibrance},   {"sat", n.saturation}};
  for (const auto& [prefix, value] : fields) {
    token += fmt::format(",{}{}", prefix, roundedInteger(value));
  }
  if (!n.hsl.isIdentity()) {
    for (auto channel : kShootingHSLChannels) {
      const auto& adjust = n.hsl[channel];
      // Unchanged channels are left out; the channel name at the start of each entry keeps the
      // remaining ones distinct.
      if (adjust.isIdentity()) continue;
      token += fmt::format(",{}h{}s{}l{}", rawValue(channel), roundedInteger(adjust.hue),
                           roundedInteger(adjust.saturation), roundedInteger(adjust.luminance));
    }
  }
  return token;
}

// Turns a record without effect into none, so "no adjustment" has a single stored form; any other
// record comes back normalised.
std::optional<ShootingDevelopSettings> ShootingDevelopSettings::stored(
    const std::optional<ShootingDevelopSettings>& settings) {
  if (!settings) return std::nullopt;
  auto n = settings->normalized();
  if (n.isIdentity()) return std::nullopt;
  return n;
}

void to_json(nlohmann::json& j, const ShootingHSLChannelAdjust& a) {
  JsonObjectWriter w(j);
  w.field("hue", a.hue);
  w.field("saturation", a.saturation);
  w.field("luminance", a.luminance);
}

void from_json(const nlohmann::json& j, ShootingHSLChannelAdjust& a) {
  JsonObjectReader r(j);
  r.required("hue", a.hue);
  r.required("saturation", a.saturation);
  r.required("luminance", a.luminance);
}

// Writes one object per channel, keyed by rawValue; the reader below uses the same keys and
// channel list.
void to_json(nlohmann::json& j, const ShootingHSLMixer& m) {
  JsonObjectWriter w(j);
  for (auto channel : kShootingHSLChannels) w.field(rawValue(channel), m[channel]);
}

void from_json(const nlohmann::json& j, ShootingHSLMixer& m) {
  JsonObjectReader r(j);
  for (auto channel : kShootingHSLChannels) r.required(rawValue(channel), m[channel]);
}

void to_json(nlohmann::json& j, const ShootingDevelopSettings& s) {
  JsonObjectWriter w(j);
  w.field("exposure", s.exposure);
  w.field("contrast", s.contrast);
  w.field("highlights", s.highlights);
  w.field("shadows", s.shadows);
  w.field("whites", s.whites);
  w.field("blacks", s.blacks);
  w.field("vibrance", s.vibrance);
  w.field("saturation", s.saturation);
  w.field("hsl", s.hsl);
}

// Values are taken over without limiting, so an exposure beyond the range stays that way until
// normalized() or stored() is called. The keys must match those written in to_json, and the nested
// "hsl" object goes through the mixer's own conversion.
void from_json(const nlohmann::json& j, ShootingDevelopSettings& s) {
  JsonObjectReader r(j);
  r.required("exposure", s.exposure);
  r.required("contrast", s.contrast);
  r.required("highlights", s.highlights);
  r.required("shadows", s.shadows);
  r.required("whites", s.whites);
  r.required("blacks", s.blacks);
  r.required("vibrance", s.vibrance);
  r.required("saturation", s.saturation);
  r.required("hsl", s.hsl);
}

}  // namespace kelmora
