/*
 * Keeps a map of thumbnails beside a list of their IDs in order of use. Each map entry holds an
 * iterator to its ID's list node, so a hit can move that node and an erase can unlink it without a
 * search; the map, list and byte total must change together.
 */
#include "Mac/Conversion/ImageConvertListThumbnails.hpp"

namespace kelmora {

std::size_t ImageConvertListThumbnails::sizeOf(const ImageBitmapRef& image) {
  return image ? image->stride() * static_cast<std::size_t>(image->height()) : 0;
}

ImageBitmapRef ImageConvertListThumbnails::find(const std::string& itemID) {
  auto it = entries_.find(itemID);
  if (it == entries_.end()) return nullptr;
  order_.splice(order_.begin(), order_, it->second.position);
  return it->second.image;
}

ImageBitmapRef ImageConvertListThumbnails::peek(const std::string& itemID) const {
  auto it = entries_.find(itemID);
  return it == entries_.end() ? nullptr : it->second.image;
}

void ImageConvertListThumbnails::insert(const std::string& itemID, ImageBitmapRef image) {
  if (!image) return;
  // Takes a replaced thumbnail's bytes out of the total before the new ones are added.
  erase(itemID);
  order_.push_front(itemID);
  bytes_ += sizeOf(image);
  entries_.emplace(itemID, Entry{std::move(image), order_.begin()});
  while (bytes_ > budget_ && order_.size() > 1) erase(order_.back());
}

void ImageConvertListThumbnails::erase(const std::string& itemID) {
  auto it = entries_.find(itemID);
  if (it == entries_.end()) return;
  bytes_ -= sizeOf(it->second.image);
  // From here itemID may be dangling, since insert passes order_.back() itself; the map entry
  // therefore goes by iterator.
  order_.erase(it->second.position);
  entries_.erase(it);
}

void ImageConvertListThumbnails::clear() {
  entries_.clear();
  order_.clear();
  bytes_ = 0;
}

}  // namespace kelmora
