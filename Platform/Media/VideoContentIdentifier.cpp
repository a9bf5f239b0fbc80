#include "Platform/Media/VideoContentIdentifier.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include "Platform/Media/MediaLibraryLog.hpp"

namespace kelmora {
namespace {

constexpr const char* kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char* kProtocolWhitelist = "file";
constexpr const char* kContentIdentifierKey = "com.apple.quicktime.content.identifier";

using Clock = std::chrono::steady_clock;

int pastDeadline(void* opaque) {
  return Clock::now() >= *static_cast<const Clock::time_point*>(opaque) ? 1 : 0;
}

}  // namespace

std::optional<std::string> VideoContentIdentifier::read(const std::filesystem::path& path,
                                                        std::chrono::milliseconds budget) {
  // What FFmpeg says about a damaged file goes to our log, never to standard error.
  MediaLibraryLog::routeToLog();
  const Clock::time_point deadline = Clock::now() + budget;
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) return std::nullopt;
  // The deadline interrupts opening and reading alike, so a slow volume cannot hold the import.
  context->interrupt_callback = {pastDeadline, const_cast<Clock::time_point*>(&deadline)};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
  av_dict_set(&options, "protocol_whitelist", kProtocolWhitelist, 0);
  // The "file:" prefix keeps a name with a colon from being read as another protocol.
  const std::string url = "file:" + path.string();
  const int status = avformat_open_input(&context, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status < 0) return std::nullopt;  // avformat_open_input frees the context on failure
  std::optional<std::string> value;
  if (Clock::now() < deadline) {
    if (const AVDictionaryEntry* entry = av_dict_get(context->metadata, kContentIdentifierKey, nullptr, 0)) {
      value = entry->value;
    }
  }
  avformat_close_input(&context);
  return value;
}

}  // namespace kelmora
