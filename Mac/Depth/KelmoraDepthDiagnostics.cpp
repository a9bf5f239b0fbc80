/*
 * Turns a disparity map and a depth edit into numbers and text for checking focus: a grid of blur
 * amounts, two focus-check lines and one calibration line. The grid and the focus check share one
 * gain, which turns a distance from the focus disparity into a blur amount, and both sample the
 * map in display orientation. The calibration line instead works from nearness values the caller
 * supplies and a radius from the aperture curve. Nothing is kept between calls.
 */
#include "Mac/Depth/KelmoraDepthDiagnostics.hpp"

#include <algorithm>
#include <cmath>

#include "Mac/Depth/KelmoraDepthPlanes.hpp"
#include "Shared/Depth/KelmoraDepthApertureCurve.hpp"
#include "Shared/Depth/KelmoraMapSample.hpp"

namespace kelmora {

namespace {

// The labels are matched by text in `focusDiagnostics`, where an unknown one counts as strong, so
// rename them in both places. Lower bounds are inclusive: 0.33 is already medium.
const char* band(double b) {
  if (!(b >= 0.05)) return "sharp";  // NaN too
  if (b < 0.33) return "mild";
  if (b < 0.66) return "medium";
  return "strong";
}

}  // namespace

// Blur amount per unit of disparity, larger for a wide aperture and a narrow span. Aperture 2 with
// span 0.5 gives 4 / 2 / 0.5 = 4, so a point 0.1 from focus gets about 0.4.
double KelmoraDepthDiagnostics::gain(float aperture, float span) {
  // `std::clamp` would pass NaN through, hence the separate test.
  const float f = std::isnan(aperture) ? 1.4f : std::clamp(aperture, 1.4f, 16.0f);
  // The floor keeps a flat map from dividing by zero; a NaN span fails the comparison and takes it
  // too.
  const float s = span > 0.02f ? span : 0.02f;
  return static_cast<double>(4.0f / f) / static_cast<double>(s);
}

FloatImage KelmoraDepthDiagnostics::depthMaskGrid(const KelmoraDisparityMap& map, float focusDisparity,
                                                  float aperture, float strength) {
  if (map.width < 2 || map.height < 2) return {};
  // Orientations 5 to 8 swap the axes, so the upright grid takes its width from the map's height.
  const bool turned = map.orientation >= 5 && map.orientation <= 8;
  const int w = turned ? map.height : map.width;
  const int h = turned ? map.width : map.height;
  const double g = gain(aperture, map.span) * strength;
  FloatImage out(w, h, 1);
  for (int i = 0; i < h; ++i) {
    float* row = out.row(i);
    for (int j = 0; j < w; ++j) {
      // The half offset samples cell centres, in coordinates normalized to the upright grid.
      const float v = KelmoraMapSample::disparity(map, {(j + 0.5) / w, (i + 0.5) / h});
      // NaN has to stay the first argument of `std::min` to come through and be caught on the next
      // line.
      const double amount = std::min(g * std::abs(v - focusDisparity), 1.0);
      // Rounds to 8-bit steps: 0.5 becomes 128, stored as 128/255, about 0.502.
      const double code = std::isnan(amount) ? 0.0 : std::round(amount * 255.0);
      row[j] = static_cast<float>(code / 255.0);
    }
  }
  return out;
}

std::vector<std::string> KelmoraDepthDiagnostics::focusDiagnostics(std::string_view mode,
                                                                   const KelmoraDisparityMap& map,
                                                                   const KelmoraDepthEdit& edit) {
  using KelmoraDepthPlanes::fixed;
  // Blur strength is left out here, unlike in the mask grid, so the bands depend on aperture and
  // span alone.
  const double g = gain(edit.aperture, map.span);
  const bool turned = map.orientation >= 5 && map.orientation <= 8;
  const int w = turned ? map.height : map.width;
  const int h = turned ? map.width : map.height;
  std::vector<float> samples;
  std::size_t sharp = 0, mild = 0, medium = 0, strong = 0;
  for (int row = 0; row < h; row += 4) {
    for (int column = 0; column < w; column += 4) {
      const float v = KelmoraMapSample::disparity(map, {(column + 0.5) / w, (row + 0.5) / h});
      // Non-finite samples count in no band or share, and a NaN would break the ordering
      // `std::sort` needs.
      if (!std::isfinite(v)) continue;
      samples.push_back(v);
      const std::string_view c = band(g * std::abs(v - edit.focusDisparity));
      if (c == "sharp")
        ++sharp;
      else if (c == "mild")
        ++mild;
      else if (c == "medium")
        ++medium;
      else
        ++strong;
    }
  }
  std::sort(samples.begin(), samples.end());
  // With an even count this is the upper middle value: index 2 of 4.
  const float median = samples.empty() ? 0.0f : samples[samples.size() / 2];
  auto share = [&](std::size_t n) {
    return samples.empty() ? std::string("0.000")
                           : fixed(static_cast<double>(n) / static_cast<double>(samples.size()));
  };
  const float tapped = KelmoraMapSample::disparity(map, edit.focusPointNormalized);
  const float delta = std::abs(tapped - edit.focusDisparity);
  const std::string_view tappedBand = band(g * delta);
  return {
      "MAC DEPTH FOCUS CHECK mode=" + std::string(mode) + " focusDisparity=" + fixed(edit.focusDisparity) +
          " mapP05=" + fixed(map.percentileLow) + " mapP50=" + fixed(median) + " mapP95=" +
          fixed(map.percentileHigh) + " gain=" + fixed(g) + " aperture=" + fixed(edit.aperture, 1) +
          " sharpCoverage=" + share(sharp) + " mildBlurCoverage=" + share(mild) +
          " mediumBlurCoverage=" + share(medium) + " strongBlurCoverage=" + share(strong),
      "MAC DEPTH FOCUS SAMPLE tappedDisparity=" + fixed(tapped) + " renderedBand=" + std::string(tappedBand) +
          " expectedSharp=" + (tappedBand == "sharp" ? "true" : "false") + " delta=" + fixed(delta),
  };
}

std::string KelmoraDepthDiagnostics::calibrationLine(std::string_view stressFocus,
                                                     const KelmoraDepthEdit& edit,
                                                     std::span<const float> nearness, float focus,
                                                     float tolerance) {
  const float aperture = std::isnan(edit.aperture) ? 1.4f : std::clamp(edit.aperture, 1.4f, 16.0f);
  const float strength =
      std::isnan(edit.blurStrengthScale) ? 1.0f : std::clamp(edit.blurStrengthScale, 0.25f, 1.5f);
  // One radius, capped at 42, is reported for both the near and the far side.
  const float maxRadius = std::min(KelmoraDepthApertureCurve::interpolated(aperture) * strength, 42.0f);
  std::size_t sharp = 0, nearer = 0, farther = 0;
  for (float w : nearness) {
    // With focus 0.5 and tolerance 0.1, 0.55 is sharp, 0.7 nearer and 0.3 farther.
    if (std::fabs(w - focus) <= tolerance)
      ++sharp;
    else if (w - focus > 0)
      ++nearer;
    else
      ++farther;
  }
  // At least 1, so an empty span reports zero coverage instead of dividing by zero.
  const double total = static_cast<double>(std::max<std::size_t>(nearness.size(), 1));
  using KelmoraDepthPlanes::fixed;
  // Aperture and strength are printed as the edit holds them, while the radius uses the clamped
  // values: aperture 22 prints as such but is computed as 16.
  return "MAC DEPTH CALIBRATION focus=" + std::string(stressFocus) + " aperture=" + fixed(edit.aperture, 1) +
         " blurStrengthScale=" + fixed(edit.blurStrengthScale, 2) + " nearMaxRadius=" + fixed(maxRadius, 2) +
         " farMaxRadius=" + fixed(maxRadius, 2) + " sharpCoverage=" + fixed(sharp / total) +
         " nearCoverage=" + fixed(nearer / total) + " farCoverage=" + fixed(farther / total);
}

}  // namespace kelmora
