#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"

namespace kelmora {

// The process-wide memory cache of what RAW development produces (white-balanced decodes, kept as
// float linear light so a develop slider starts from every bit the file had, developed images and
// corrected rendered photos), by render key, within 512 MiB booked at the real bytes each holds. Beside the
// cache it keeps its own book (the order keys were stored in, their costs and photos), by which each store
// first removes the oldest images until the new one fits, never the key being stored nor an image a viewer
// holds a lease on (main viewer, preview cache, presentation), and images of the selection and its neighbours
// only when nothing else is left. Every image is a "raw:<key>" record in the image resource ledger and, when
// the resource manager knows its buffer, holds a "rawCache:<key>" lease until it leaves the cache.
//
// Static; any thread. `knownLock` guards the book and is never held while the cache, the resource
// manager or the ledger is called.
namespace ShootingRawDevelopment {

inline constexpr std::int64_t cacheByteLimit = 536'870'912;  // 512 MiB

// The image under the key; reads do not change the eviction order.
ImageBitmapRef cachedImage(const std::string& key);
// Makes room and stores; never fails (over budget when nothing can go). `photoID` may be empty: the
// key's first part (the file identity) then names the photo.
void store(const std::string& key, const ImageBitmapRef& image, const std::string& photoID);
// The float base under the key (a white-balanced decode), or null.
std::shared_ptr<const FloatImage> cachedBase(const std::string& key);
// As `store`, for a float base; its cost is its float bytes.
void storeBase(const std::string& key, std::shared_ptr<const FloatImage> base, const std::string& photoID);
// Bytes an image holds in the cache: width × height × 4 for a bitmap, its floats for a base (at least 1).
std::int64_t costOf(const ImageBitmap& image);
std::int64_t costOf(const FloatImage& base);
// Forgets the key, drops its image and marks its ledger record evicted ("rawCacheRemoveKey").
void removeCachedImage(const std::string& key);
void rememberKnownKey(const std::string& key, std::int64_t cost, const std::string& photoID);
void forgetKnownKey(const std::string& key);
void makeRoomForStore(std::int64_t neededCost, const std::string& incomingKey,
                      const std::string& incomingPhotoID, std::int64_t byteLimit = cacheByteLimit);
// Empties the book and the cache (each image's ledger record marked evicted, "nsCacheEvict"). The
// service's `removeAll` also forgets the open RAW files.
void clearCache();
// The booked keys, oldest first, and their total cost.
std::vector<std::string> knownKeys();
std::int64_t trackedBytes();

}  // namespace ShootingRawDevelopment

}  // namespace kelmora
