#pragma once

// Sending records as JSON frames. Include only from .cpp files: it pulls in the JSON library.

#include "Mac/Link/KelmoraConnection.hpp"
#include "Shared/Link/LinkJson.hpp"

namespace kelmora {

// Encodes `value` with the link's JSON rules and sends it as one frame of `type`; an encoding error
// goes to the completion at once and nothing is sent. Any thread.
template <typename T>
void sendJSON(KelmoraConnection& connection, MessageType type, const T& value,
              KelmoraConnection::SendCompletion completion = {}) {
  auto frame = FrameCodec::encodeJSON(type, value);
  if (!frame) {
    if (completion) {
      completion(frame.error());
    }
    return;
  }
  connection.sendEncoded(std::move(*frame), std::move(completion));
}

}  // namespace kelmora
