/*
 * Converts temperature and tint to the chromaticity of a white and back, and does the same for a
 * camera's neutral through its profile. chromaticity and the one-argument temperatureTint read the
 * same line table in opposite directions. cameraNeutral picks the matrix for a known temperature;
 * the profile overload of temperatureTint has to iterate, because the matrix depends on the
 * temperature it is looking for.
 */
#include "Shared/Develop/ShootingColorTemperature.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora::ShootingColorTemperature {
namespace {

// Robertson's isotemperature lines: reciprocal megakelvin, u, v of the Planckian locus and the slope
// of the line in uv.
struct Isotemperature {
  double r, u, v, t;
};

// Rows must rise in r, since both searches walk forward to the first enclosing pair. The last row,
// 600, corresponds to about 1667 K.
constexpr std::array<Isotemperature, 31> lines = {{
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
}};

// One direction multiplies by this and the other divides, so the tint survives a round trip. A
// tint of 150 moves the point 0.05 in uv, against the line direction (1, t).
constexpr double tintScale = -1.0 / 3000.0;

using Matrix = std::array<double, 9>;
using Vector = std::array<double, 3>;

Vector multiply(const Matrix& m, const Vector& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

std::optional<Matrix> inverse(const Matrix& m) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  // A NaN determinant would pass the size comparison, hence the separate finite test.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  const double k = 1.0 / det;
  return Matrix{
      (m[4] * m[8] - m[5] * m[7]) * k, (m[2] * m[7] - m[1] * m[8]) * k, (m[1] * m[5] - m[2] * m[4]) * k,
      (m[5] * m[6] - m[3] * m[8]) * k, (m[0] * m[8] - m[2] * m[6]) * k, (m[2] * m[3] - m[0] * m[5]) * k,
      (m[3] * m[7] - m[4] * m[6]) * k, (m[1] * m[6] - m[0] * m[7]) * k, (m[0] * m[4] - m[1] * m[3]) * k};
}

// Scales the white to Y = 1, which needs a y other than 0.
Vector whiteXYZ(Chromaticity c) {
  return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y};
}

}  // namespace

Chromaticity chromaticity(double kelvin, double tint) {
  // The floor of 1000 K keeps zero and negative temperatures out of the division.
  const double r = 1.0e6 / std::max(kelvin, 1000.0);
  const double offset = tint * tintScale;
  // The search stops at the second last row so that i + 1 exists. Below about 1667 K the last pair
  // is extrapolated, with f going negative.
  std::size_t i = 0;
  while (i < lines.size() - 2 && r >= lines[i + 1].r) ++i;
  const Isotemperature& a = lines[i];
  const Isotemperature& b = lines[i + 1];
  // f is the weight of the row with the smaller r: 6500 K gives r = 153.8, between 150 and 175, so
  // f is about 0.85.
  const double f = (b.r - r) / (b.r - a.r);
  double u = a.u * f + b.u * (1 - f);
  double v = a.v * f + b.v * (1 - f);
  // The normal to the locus, blended between the two lines.
  const double la = std::hypot(1.0, a.t), lb = std::hypot(1.0, b.t);
  // Each direction is brought to unit length before blending; otherwise the steep slopes at the
  // warm end would outweigh their neighbours.
  double du = f / la + (1 - f) / lb;
  double dv = f * a.t / la + (1 - f) * b.t / lb;
  const double len = std::hypot(du, dv);
  du /= len;
  dv /= len;
  u += du * offset;
  v += dv * offset;
  const double d = u - 4 * v + 2;
  return {1.5 * u / d, v / d};
}

std::optional<TemperatureTint> temperatureTint(Chromaticity white) {
  if (!std::isfinite(white.x) || !std::isfinite(white.y) || white.y <= 0) return std::nullopt;
  const double d = 1.5 - white.x + 6 * white.y;
  const double u = 2 * white.x / d;
  const double v = 3 * white.y / d;
  double lastDt = 0, lastDu = 0, lastDv = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const double len = std::hypot(1.0, lines[i].t);
    double du = 1 / len, dv = lines[i].t / len;
    const double uu = u - lines[i].u, vv = v - lines[i].v;
    // Signed distance of the white from line i. The first one that is not positive means the white
    // lies between lines i - 1 and i.
    double dt = -uu * dv + vv * du;
    if (dt <= 0 || i == lines.size() - 1) {
      // A white still beyond the last line is pinned to it, since dt = 0 makes f = 0.
      dt = dt > 0 ? 0 : -dt;
      // The nearer line weighs more: distances of 0.003 to the previous line and 0.001 to this one
      // give f = 0.25. At i == 1 there is no previous distance, so the result is row 1, or 100000
      // K.
      const double f = i == 1 ? 0 : dt / (lastDt + dt);
      TemperatureTint out;
      out.temperature = 1.0e6 / (lines[i - 1].r * f + lines[i].r * (1 - f));
      const double pu = u - (lines[i - 1].u * f + lines[i].u * (1 - f));
      const double pv = v - (lines[i - 1].v * f + lines[i].v * (1 - f));
      du = du * (1 - f) + lastDu * f;
      dv = dv * (1 - f) + lastDv * f;
      const double l = std::hypot(du, dv);
      // The tint is the offset from the locus projected onto the blended line direction, the
      // reverse of the shift in chromaticity.
      out.tint = (pu * du / l + pv * dv / l) / tintScale;
      return out;
    }
    lastDt = dt;
    lastDu = du;
    lastDv = dv;
  }
  return std::nullopt;
}

std::array<double, 9> colorMatrixFor(const CameraProfile& profile, double kelvin) {
  // Sorting by temperature lets a profile list its two illuminants in either order; each matrix
  // must follow its own illuminant.
  const double t1 = std::min(profile.illuminant1Kelvin, profile.illuminant2Kelvin);
  const double t2 = std::max(profile.illuminant1Kelvin, profile.illuminant2Kelvin);
  const Matrix& low =
      profile.illuminant1Kelvin <= profile.illuminant2Kelvin ? profile.colorMatrix1 : profile.colorMatrix2;
  const Matrix& high =
      profile.illuminant1Kelvin <= profile.illuminant2Kelvin ? profile.colorMatrix2 : profile.colorMatrix1;
  // Equal temperatures would make the weight below 0 / 0.
  if (t1 == t2) return low;
  // Blends linearly in reciprocal temperature: between 3000 K and 6000 K, 4000 K gives g = 0.5.
  // Outside the two, the nearer matrix is used alone.
  const double g = std::clamp((1.0 / kelvin - 1.0 / t2) / (1.0 / t1 - 1.0 / t2), 0.0, 1.0);
  Matrix out{};
  for (std::size_t i = 0; i < 9; ++i) out[i] = g * low[i] + (1 - g) * high[i];
  return out;
}

std::optional<std::array<double, 3>> cameraNeutral(const CameraProfile& profile, double kelvin, double tint) {
  const Vector response = multiply(colorMatrixFor(profile, kelvin), whiteXYZ(chromaticity(kelvin, tint)));
  const double peak = std::max({response[0], response[1], response[2]});
  // Testing the smallest channel covers all three and also ensures that peak is positive before
  // the division.
  if (!(std::min({response[0], response[1], response[2]}) > 0)) return std::nullopt;
  return Vector{response[0] / peak, response[1] / peak, response[2] / peak};
}

// Only the ratios of the neutral matter, because its scale cancels when XYZ is divided by its sum.
std::optional<TemperatureTint> temperatureTint(const CameraProfile& profile,
                                               const std::array<double, 3>& neutral) {
  for (const double n : neutral) {
    if (!std::isfinite(n) || n <= 0) return std::nullopt;
  }
  // D50 as the first guess; white point and matrix settle within a few rounds.
  Chromaticity white{0.3457, 0.3585};
  // Each round takes the temperature of the current white, inverts the matrix for it and derives a
  // new white from the neutral. After 30 rounds the last white is used even if it has not settled.
  for (int round = 0; round < 30; ++round) {
    const auto guess = temperatureTint(white);
    if (!guess) return std::nullopt;
    const auto inverted = inverse(colorMatrixFor(profile, guess->temperature));
    if (!inverted) return std::nullopt;
    const Vector xyz = multiply(*inverted, neutral);
    const double sum = xyz[0] + xyz[1] + xyz[2];
    // The sum is a divisor, and a y of 0 or less would be refused by the next temperatureTint
    // call.
    if (!(sum > 0) || !(xyz[1] > 0)) return std::nullopt;
    const Chromaticity next{xyz[0] / sum, xyz[1] / sum};
    // Must be compared before white is overwritten, or the difference would be 0 in the first
    // round.
    const bool settled = std::fabs(next.x - white.x) < 1e-10 && std::fabs(next.y - white.y) < 1e-10;
    white = next;
    if (settled) break;
  }
  // Converted once more because guess still belongs to the white before the last update.
  return temperatureTint(white);
}

}  // namespace kelmora::ShootingColorTemperature
