#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Mac/Foundation/ReceiverLocalize.hpp"

namespace kelmora {

// The receiver's status line with its kind beside the text, so nothing has to recognise a transfer
// status by matching translated words.
struct TransferStatusLine {
  enum class Kind { idle, listening, connection, receiving, saved, failed, other };

  Kind kind = Kind::idle;
  std::string text;

  // True for the lines of a file on its way or just saved.
  bool isTransient() const { return kind == Kind::receiving || kind == Kind::saved; }

  // "mac.status.receiving[_fallback][_sub]" with (peer, [folder,] savedName).
  static TransferStatusLine receiving(const ReceiverLocalize& localize, std::string_view peer,
                                      const std::optional<std::string>& eventFolder,
                                      std::string_view savedName, bool usedFallback);
  // "mac.status.saved[_sub]" with (peer, [folder,] fileName).
  static TransferStatusLine saved(const ReceiverLocalize& localize, std::string_view peer,
                                  const std::optional<std::string>& eventFolder, std::string_view fileName);
  static TransferStatusLine failed(std::string reason) { return {Kind::failed, std::move(reason)}; }

  friend bool operator==(const TransferStatusLine&, const TransferStatusLine&) = default;
};

}  // namespace kelmora
