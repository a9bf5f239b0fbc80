/*
 * Supplies the receiver's English texts from a fixed table and fills arguments in by plain text
 * replacement. The form with arguments gets its pattern from the form without, so an unknown key
 * becomes the pattern itself.
 */
#include "Mac/Receiver/ReceiverTexts.hpp"

#include <map>

namespace kelmora {
namespace {

// "{}" marks where an argument goes, in order.
const std::map<std::string_view, std::string_view>& englishTexts() {
  // Built at the first call and only read afterwards. The views point into string literals, which
  // live as long as the program. Places carry no numbers, so rewording a text with several of them
  // must keep their order: "Received {} bytes, expected {}." takes the received size first.
  static const std::map<std::string_view, std::string_view> texts = {
      {"mac.status.paired", "Paired with {}"},
      {"mac.status.wrong_code", "Wrong pairing code from {}"},
      {"mac.status.peer_connected", "{} is connected"},
      {"mac.status.pin_needed", "{} is waiting for the pairing code"},
      {"mac.status.devices_mixed", "{} devices connected, paired: {}"},
      {"mac.status.devices_awaiting_pin", "{} devices are waiting for the pairing code"},
      {"mac.status.receiving", "Receiving from {}: {}"},
      {"mac.status.receiving_sub", "Receiving from {} into {}: {}"},
      {"mac.status.receiving_fallback", "Receiving from {} into the fallback folder: {}"},
      {"mac.status.receiving_fallback_sub", "Receiving from {} into the fallback folder, {}: {}"},
      {"mac.status.saved", "Saved from {}: {}"},
      {"mac.status.saved_sub", "Saved from {} in {}: {}"},
      {"mac.error.not_paired", "This iPhone is not paired with this Mac."},
      {"mac.error.no_receive_file", "No file is being received."},
      {"mac.error.invalid_subfolder", "The event folder name cannot be used."},
      {"mac.error.size_mismatch", "Received {} bytes, expected {}."},
      {"mac.error.folder_browse.unsupported", "This iPhone app is too old to choose folders on this Mac."},
      {"mac.error.folder_browse.invalid_reference", "That folder is no longer offered. Browse again."},
      {"mac.error.folder_browse.gone", "That folder no longer exists."},
      {"mac.error.folder_browse.not_selectable", "That folder cannot be chosen."},
      {"mac.error.folder_browse.not_writable", "The Mac cannot write into that folder."},
      {"mac.error.folder_browse.destination_invalid", "That destination is not known on this Mac."},
      {"mac.error.folder_browse.outside_root", "That folder lies outside the shared locations."},
      {"mac.status.acl_failed", "The access of the Mac's key could not be repaired."},
      {"mac.status.acl_repaired", "The access of the Mac's key is private again."},
      {"mac.status.acl_updated", "The access of the Mac's key was updated."},
      {"mac.folder.unavailable", "The folder is not available right now."},
      {"mac.folder.needs_reselection", "The folder has to be chosen again on the Mac."},
  };
  return texts;
}

}  // namespace

// Returns its own string, so the result does not depend on how long the key's characters live.
std::string receiverText(std::string_view key) {
  const auto& texts = englishTexts();
  const auto found = texts.find(key);
  return std::string(found == texts.end() ? key : found->second);
}

std::string receiverText(std::string_view key, const std::vector<std::string>& arguments) {
  const std::string pattern = receiverText(key);
  std::string result;
  std::size_t next = 0;
  std::size_t position = 0;
  while (position < pattern.size()) {
    // The search runs over the pattern and not over the result, so an argument that itself
    // contains "{}" is copied as it is and takes no later argument. With "10" and "12" the size
    // text becomes "Received 10 bytes, expected 12."
    const auto marker = pattern.find("{}", position);
    if (marker == std::string::npos) {
      result.append(pattern, position, std::string::npos);
      break;
    }
    result.append(pattern, position, marker - position);
    // With too few arguments the remaining places become empty; surplus arguments are ignored.
    if (next < arguments.size()) {
      result += arguments[next++];
    }
    // Steps over both characters of the marker, so each round moves forward; a marker at the very
    // end finishes the loop.
    position = marker + 2;
  }
  return result;
}

}  // namespace kelmora
