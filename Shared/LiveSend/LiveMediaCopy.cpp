/*
 * Turns a media census into catalog text. The three public line functions differ only in the key
 * stem and share one helper, which picks photo or media wording and then the singular or counted
 * key. breakdown adds one part per kind present, using the same counting helper.
 */
#include "Shared/LiveSend/LiveMediaCopy.hpp"

#include <string_view>
#include <vector>

#include "Shared/Text/CatalogFormat.hpp"

namespace kelmora {

namespace {

// The count is used twice: catalog.text receives it along with the key, and the formatter receives
// it as the argument for the text.
std::string counted(const StringCatalog& catalog, std::string_view key, std::int64_t count) {
  const CatalogArgument arguments[] = {count};
  return formatCatalogText(catalog.text(key, count), arguments, catalog.locale());
}

// `stem` is "ready", "transfer" or "transferred".
std::string line(const StringCatalog& catalog, const LiveMediaCensus& c, std::string_view stem) {
  const std::string prefix = "shooting.live.batch." + std::string(stem);
  if (c.photoOnly()) {
    // Only exactly 1 takes the singular key, so zero goes to the counted one. The " %lld" belongs
    // to the key itself.
    if (c.photos == 1) return catalog.text(prefix + ".one");
    return counted(catalog, prefix + ".many %lld", c.photos);
  }
  const std::int64_t total = c.total();
  if (total == 1) return catalog.text(prefix + ".media.one");
  return counted(catalog, prefix + ".media.many %lld", total);
}

}  // namespace

std::string LiveMediaCopy::readyLine(const StringCatalog& catalog, const LiveMediaCensus& c) {
  return line(catalog, c, "ready");
}
std::string LiveMediaCopy::transferLine(const StringCatalog& catalog, const LiveMediaCensus& c) {
  return line(catalog, c, "transfer");
}
std::string LiveMediaCopy::transferredLine(const StringCatalog& catalog, const LiveMediaCensus& c) {
  return line(catalog, c, "transferred");
}

std::optional<std::string> LiveMediaCopy::breakdown(const StringCatalog& catalog, const LiveMediaCensus& c) {
  if (c.photoOnly()) return std::nullopt;
  std::vector<std::string> parts;
  const auto add = [&](std::int64_t count, std::string_view one, std::string_view many) {
    // A count of zero adds no part. Three photos and one video give the counted photo text, the
    // separator, then the singular video text.
    if (count == 1) parts.push_back(catalog.text(one));
    if (count > 1) parts.push_back(counted(catalog, many, count));
  };
  add(c.photos, "shooting.live.media.photo.one", "shooting.live.media.photos %lld");
  add(c.livePhotos, "shooting.live.media.livePhoto.one", "shooting.live.media.livePhotos %lld");
  add(c.videos, "shooting.live.media.video.one", "shooting.live.media.videos %lld");
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += " \u00B7 ";
    out += part;
  }
  return out;
}

}  // namespace kelmora
