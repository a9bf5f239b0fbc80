/*
 * Finds the encoding to deliver by calling the caller's encoder one or more times and keeping the
 * best bytes so far. Formats without a lossy quality and runs without a size limit need a single
 * call and return early. Under a limit, the start quality is tried first, then midpoints between a
 * lower and an upper bound, and the floor quality only when nothing has fitted. Each outcome
 * carries either bytes or an error, not both.
 */
#include "Mac/Conversion/ImageConvertQualitySearch.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Shared/Conversion/ImageConvertBenchmarkProbe.hpp"

namespace kelmora::ImageConvertQualitySearch {
namespace {

namespace Probe = ImageConvertBenchmarkProbe;
using Detail = std::map<std::string, std::string>;

std::string q4(double q) {
  return fmt::format("{:.4f}", q);
}

}  // namespace

Outcome encodeWithOptionalSizeLimit(const ImageConvertSettings& settings, const SingleEncoder& encodeOnce,
                                    const std::function<bool()>& isCancelled,
                                    const ImageConvertPhaseCallback& onPhase) {
  const std::optional<std::int64_t> limit = settings.sizeLimitBytes();
  const std::string format(rawValue(settings.format));
  // Reads `*limit`, so it may be called only when a limit is set; both uses outside the search
  // loop and the one inside it come after that is known.
  auto fits = [&](const ImageConvertBytes& bytes) {
    return static_cast<std::uint64_t>(bytes.size()) <= static_cast<std::uint64_t>(*limit);
  };

  if (!supportsLossyQuality(settings.format)) {
    auto bytes = encodeOnce(1.0);
    // Whatever error the encoder gives is reported as encodeFailed here, while the lossy attempts
    // below pass the encoder's own error on.
    if (!bytes) return {std::nullopt, std::nullopt, ImageConvertError::encodeFailed};
    if (limit && !fits(*bytes)) return {std::nullopt, std::nullopt, ImageConvertError::sizeLimitUnreachable};
    return {std::move(*bytes), std::nullopt, std::nullopt};
  }

  const double q0 = settings.effectiveQuality();
  if (!limit) {
    auto bytes = encodeOnce(q0);
    if (!bytes) return {std::nullopt, std::nullopt, bytes.error()};
    return {std::move(*bytes), q0, std::nullopt};
  }

  // `lo` starts as an assumption, not a result: no attempt has shown yet that the floor fits. From
  // 0.8 with nothing fitting, the attempts are 0.8, 0.475, 0.3125, 0.2313, 0.1906 and 0.1703; the
  // width is then about 0.02, under kStopWidth, and the loop ends after six.
  double lo = kFloorQuality;
  double hi = std::max(q0, kFloorQuality);
  std::int64_t n = 1;
  std::optional<ImageConvertBytes> best;
  double bestQuality = 0.0;
  for (;;) {
    if (isCancelled()) return {std::nullopt, std::nullopt, ImageConvertError::cancelled};
    const double q = n == 1 ? q0 : (lo + hi) / 2.0;
    if (onPhase && n > 1) onPhase(ImageConvertExportPhase::optimizingQuality, n, kMaxAttempts);
    auto bytes = Probe::measure(
        "encode_attempt",
        [&] {
          return Detail{{"attempt", std::to_string(n)}, {"quality", q4(q)}, {"format", format}};
        },
        [&] { return encodeOnce(q); });
    if (!bytes) return {std::nullopt, std::nullopt, bytes.error()};
    // Measured before the move below, since the size is no longer meaningful once `best` has taken
    // the bytes.
    const bool within = fits(*bytes);
    if (Probe::onEvent()) {
      Probe::note("encode_attempt_size", {{"attempt", std::to_string(n)},
                                          {"quality", q4(q)},
                                          {"bytes", std::to_string(bytes->size())},
                                          {"limit", std::to_string(*limit)},
                                          {"withinLimit", within ? "true" : "false"}});
    }
    if (within) {
      // Overwriting is enough to keep the highest fitting quality: after a fit `lo` rises to it,
      // so every later midpoint lies above it.
      best = std::move(*bytes);
      bestQuality = q;
      // The start quality is the upper end of the range, so a first fit leaves nothing better to
      // look for.
      if (n == 1) break;
      lo = q;
    } else {
      hi = q;
    }
    if (std::fabs(hi - lo) < kStopWidth) break;
    if (++n == kMaxAttempts + 1) {
      // Puts `n` back to the number of attempts made, which the summary and the numbering of the
      // final try rely on.
      n = kMaxAttempts;
      break;
    }
  }
  if (Probe::onEvent()) {
    Probe::note("size_limit_search_summary", {{"attempts", std::to_string(n)},
                                              {"bestQuality", best ? q4(bestQuality) : "none"},
                                              {"reached", best ? "true" : "false"}});
  }
  if (best) return {std::move(best), bestQuality, std::nullopt};

  // Midpoints only approach the floor, so it still has to be tried itself. After six attempts this
  // one is reported as attempt 7 of 8.
  if (onPhase) onPhase(ImageConvertExportPhase::optimizingQuality, n + 1, kMaxAttempts + 1);
  auto last = Probe::measure(
      "encode_attempt",
      [&] {
        return Detail{{"attempt", std::to_string(n + 1)},
                      {"quality", q4(kFloorQuality)},
                      {"format", format},
                      {"finalMin", "1"}};
      },
      [&] { return encodeOnce(kFloorQuality); });
  if (last && fits(*last)) return {std::move(*last), kFloorQuality, std::nullopt};
  return {std::nullopt, std::nullopt, ImageConvertError::sizeLimitUnreachable};
}

}  // namespace kelmora::ImageConvertQualitySearch
