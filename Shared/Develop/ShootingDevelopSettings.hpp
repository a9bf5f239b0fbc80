#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// The eight colour channels of the HSL mixer, in mixer order.
enum class ShootingHSLChannel { red, orange, yellow, green, aqua, blue, purple, magenta };

inline constexpr std::array<ShootingHSLChannel, 8> kShootingHSLChannels = {
    ShootingHSLChannel::red,    ShootingHSLChannel::orange, ShootingHSLChannel::yellow,
    ShootingHSLChannel::green,  ShootingHSLChannel::aqua,   ShootingHSLChannel::blue,
    ShootingHSLChannel::purple, ShootingHSLChannel::magenta};

std::string_view rawValue(ShootingHSLChannel channel);
std::optional<ShootingHSLChannel> shootingHSLChannelFromRaw(std::string_view text);  // exact, lower case
double hueCenterDegrees(ShootingHSLChannel channel);
std::string_view adobeSuffix(ShootingHSLChannel channel);  // "Red", "Orange", ...

// Hue, saturation and luminance shift of one channel, each -100...100.
struct ShootingHSLChannelAdjust {
  double hue = 0;
  double saturation = 0;
  double luminance = 0;

  ShootingHSLChannelAdjust normalized() const;
  bool isIdentity() const;  // all three below 1e-9 in magnitude
  bool operator==(const ShootingHSLChannelAdjust&) const = default;
};

struct ShootingHSLMixer {
  ShootingHSLChannelAdjust red, orange, yellow, green, aqua, blue, purple, magenta;

  static ShootingHSLMixer identity() { return {}; }
  ShootingHSLChannelAdjust& operator[](ShootingHSLChannel channel);
  const ShootingHSLChannelAdjust& operator[](ShootingHSLChannel channel) const;
  void reset() { *this = identity(); }
  ShootingHSLMixer normalized() const;
  bool isIdentity() const;
  bool operator==(const ShootingHSLMixer&) const = default;
};

// One photo's tonal and colour adjustments. Stored and transmitted records are normalised, and an
// identity record is stored as absent (`stored`). Equality is exact; identity uses a 1e-9 tolerance.
struct ShootingDevelopSettings {
  static constexpr double exposureMin = -5, exposureMax = 5;
  static constexpr double toneMin = -100, toneMax = 100;
  static constexpr double exposureStep = 0.05;
  static constexpr double identityTolerance = 1e-9;

  double exposure = 0;
  double contrast = 0;
  double highlights = 0;
  double shadows = 0;
  double whites = 0;
  double blacks = 0;
  double vibrance = 0;
  double saturation = 0;
  ShootingHSLMixer hsl;

  static ShootingDevelopSettings identity() { return {}; }
  // Non-finite values become 0 (not the bound), then every value is clamped to its range.
  ShootingDevelopSettings normalized() const;
  // Does not normalise first.
  bool isIdentity() const;
  bool hasToneAdjustments() const;
  bool hasColorAdjustments() const;
  void resetTones();
  void resetColor();
  void resetHSL() { hsl.reset(); }
  void resetAll() { *this = identity(); }
  // "dev0" for the identity, else e.g. "e0.50,c10,h0,s0,w0,b0,v0,sat0,redh20s0l0".
  std::string cacheToken() const;

  // What is persisted: none for none; the normalised record, or none when that is the identity.
  static std::optional<ShootingDevelopSettings> stored(
      const std::optional<ShootingDevelopSettings>& settings);
  // 0 for a non-finite value, else clamped to [lower, upper].
  static double clamp(double value, double lower, double upper);

  bool operator==(const ShootingDevelopSettings&) const = default;
};

void to_json(nlohmann::json& j, const ShootingHSLChannelAdjust& adjust);
void from_json(const nlohmann::json& j, ShootingHSLChannelAdjust& adjust);
void to_json(nlohmann::json& j, const ShootingHSLMixer& mixer);
void from_json(const nlohmann::json& j, ShootingHSLMixer& mixer);
void to_json(nlohmann::json& j, const ShootingDevelopSettings& settings);
void from_json(const nlohmann::json& j, ShootingDevelopSettings& settings);

}  // namespace kelmora
