/*
 * Names the playback phases and picks the one that fits a media type. One table serves both
 * directions of the name conversion, so a phase and its text cannot drift apart.
 */
#include "Shared/Workspace/ShootingPlaybackPhase.hpp"

#include <array>
#include <utility>

namespace kelmora {
namespace {

// A new phase needs a row here and a larger array size; without its row rawValue would answer
// "failed" for it and its name could not be read back.
constexpr std::array<std::pair<ShootingPlaybackPhase, std::string_view>, 7> kNames{{
    {ShootingPlaybackPhase::stillReady, "stillReady"},
    {ShootingPlaybackPhase::posterReady, "posterReady"},
    {ShootingPlaybackPhase::loadingMotion, "loadingMotion"},
    {ShootingPlaybackPhase::loadingVideo, "loadingVideo"},
    {ShootingPlaybackPhase::motionReady, "motionReady"},
    {ShootingPlaybackPhase::videoReady, "videoReady"},
    {ShootingPlaybackPhase::failed, "failed"},
}};

}  // namespace

std::string_view rawValue(ShootingPlaybackPhase phase) {
  for (const auto& [value, name] : kNames) {
    if (value == phase) return name;
  }
  return "failed";
}

// Unlike rawValue, which falls back to "failed", unknown text gives none, so the caller can tell
// it from a real failure.
std::optional<ShootingPlaybackPhase> playbackPhaseFromRaw(std::string_view text) {
  for (const auto& [value, name] : kNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

ShootingPlaybackPhase ShootingPlaybackPhases::loading(ShootingMediaType type) {
  return type == ShootingMediaType::video ? ShootingPlaybackPhase::loadingVideo
                                          : ShootingPlaybackPhase::loadingMotion;
}

ShootingPlaybackPhase ShootingPlaybackPhases::ready(ShootingMediaType type) {
  return type == ShootingMediaType::video ? ShootingPlaybackPhase::videoReady
                                          : ShootingPlaybackPhase::motionReady;
}

// Either a ready poster or a playback request is enough to keep the preview off the video file.
bool ShootingPlaybackRules::previewReadsVideoFile(ShootingMediaType type, bool posterReady,
                                                  bool playbackRequested) {
  return type == ShootingMediaType::video && !posterReady && !playbackRequested;
}

}  // namespace kelmora
