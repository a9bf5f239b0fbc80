/*
 * Builds the status lines for a file being received and a file saved, choosing a catalog key and
 * filling it with the peer, the event folder if there is one, and the file name.
 */
#include "Mac/Receiver/TransferStatusLine.hpp"

namespace kelmora {

TransferStatusLine TransferStatusLine::receiving(const ReceiverLocalize& localize, std::string_view peer,
                                                 const std::optional<std::string>& eventFolder,
                                                 std::string_view savedName, bool usedFallback) {
  // The folder decides both the key and the argument count: the "_sub" keys get three values, the
  // others two, so both choices must test eventFolder alike. With a fallback and no folder, the
  // key is "mac.status.receiving_fallback".
  const std::string_view key =
      usedFallback ? (eventFolder ? "mac.status.receiving_fallback_sub" : "mac.status.receiving_fallback")
                   : (eventFolder ? "mac.status.receiving_sub" : "mac.status.receiving");
  std::string text = eventFolder ? formattedText(localize, key, peer, *eventFolder, savedName)
                                 : formattedText(localize, key, peer, savedName);
  return {Kind::receiving, std::move(text)};
}

TransferStatusLine TransferStatusLine::saved(const ReceiverLocalize& localize, std::string_view peer,
                                             const std::optional<std::string>& eventFolder,
                                             std::string_view fileName) {
  std::string text = eventFolder
                         ? formattedText(localize, "mac.status.saved_sub", peer, *eventFolder, fileName)
                         : formattedText(localize, "mac.status.saved", peer, fileName);
  return {Kind::saved, std::move(text)};
}

}  // namespace kelmora
