#pragma once
// Catalogue texts as Qt strings for the conversion views.

#include <QString>

#include <initializer_list>
#include <string_view>

#include "Mac/Foundation/L.hpp"

namespace kelmora::ImageConvertViewTexts {

inline QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}
inline QString format(std::string_view key, std::initializer_list<CatalogArgument> arguments) {
  return QString::fromStdString(L::format(key, arguments));
}

}  // namespace kelmora::ImageConvertViewTexts
