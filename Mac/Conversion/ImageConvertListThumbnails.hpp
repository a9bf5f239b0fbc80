#pragma once
// The conversion list's thumbnails, bounded in bytes: the least recently asked-for are dropped first,
// so a drop of ten thousand files holds only what about a screenful of scrolling needs, and a row whose
// thumbnail was dropped asks for it again when it is painted. Holds bitmaps only; making them is the
// batch controller's. Main thread.

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

class ImageConvertListThumbnails {
 public:
  // 24 MiB: about 400 thumbnails of 128 pixels, several screens of rows.
  static constexpr std::size_t defaultByteBudget = std::size_t{24} << 20;

  explicit ImageConvertListThumbnails(std::size_t byteBudget = defaultByteBudget) : budget_(byteBudget) {}

  // The thumbnail of an item, now the most recently used; null when it is not held.
  ImageBitmapRef find(const std::string& itemID);
  // The same without touching the order.
  ImageBitmapRef peek(const std::string& itemID) const;
  // Holds (or replaces) an item's thumbnail, then drops the least recently used ones until the bytes
  // fit the budget again (the newest one always stays).
  void insert(const std::string& itemID, ImageBitmapRef image);
  void erase(const std::string& itemID);
  void clear();

  std::size_t byteCount() const { return bytes_; }
  std::size_t count() const { return entries_.size(); }
  std::size_t byteBudget() const { return budget_; }

 private:
  struct Entry {
    ImageBitmapRef image;
    std::list<std::string>::iterator position;
  };
  static std::size_t sizeOf(const ImageBitmapRef& image);

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::list<std::string> order_;  // most recently used first
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace kelmora
