#pragma once

#include <cstdint>

namespace kelmora {

// How filmstrip thumbnails are kept and published.
namespace FilmstripRenderPolicy {

inline constexpr std::int64_t bitmapCacheCountLimit = 400;
inline constexpr std::int64_t bitmapCacheByteLimit = 83'886'080;  // 80 MiB; an entry costs w x h x 4
// A thumbnail is decoded completely on the decode queue before the main thread sees it.
inline constexpr bool decodesBeforePublish = true;
// A thumbnail reaches its cell through the cell's handler and the bitmap cache, never by replacing the
// published item array.
inline constexpr bool publishesWholeItemArrayForOneThumbnail = false;
inline constexpr bool cellAppearRequestsThumbnails = false;
inline constexpr bool sortChangePublishesItemArray = false;
inline constexpr bool sortChangeClearsBitmapCache = false;

}  // namespace FilmstripRenderPolicy

}  // namespace kelmora
