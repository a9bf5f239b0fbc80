/*
 * Builds the overlay flags from a value whose flags all start false, so each case sets only what
 * may show.
 */
#include "Shared/Workspace/ShootingPlaybackRoute.hpp"

namespace kelmora {

ShootingPlaybackChrome ShootingPlaybackRoute::chrome(ShootingMediaType mediaType, bool selected,
                                                     bool /*posterReady*/, bool playbackRequested,
                                                     bool playbackURLResolved) {
  ShootingPlaybackChrome chrome;
  if (!selected) return chrome;
  // Both are needed: a requested video with an unresolved file keeps poster and idle transport
  // while resolvesPlaybackURL is true; once resolved, the player host replaces both.
  const bool playerShows = playbackRequested && playbackURLResolved;
  switch (mediaType) {
    case ShootingMediaType::photo:
      chrome.showsPoster = true;
      break;
    case ShootingMediaType::livePhoto:
      chrome.showsPoster = !playerShows;
      chrome.showsLivePhotoButton = true;
      chrome.showsPlayerHost = playerShows;
      // Stays true after the file is resolved, as long as playback is requested.
      chrome.resolvesPlaybackURL = playbackRequested;
      break;
    case ShootingMediaType::video:
      chrome.showsPoster = !playerShows;
      chrome.showsIdleVideoTransport = !playerShows;
      chrome.showsPlayerHost = playerShows;
      chrome.resolvesPlaybackURL = playbackRequested;
      break;
  }
  return chrome;
}

}  // namespace kelmora
