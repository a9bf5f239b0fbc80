#include <cstdlib>

#include "Mac/App/KelmoraApplication.hpp"

int main(int argc, char** argv) {
  // Qt's default GStreamer backend lacks HEVC here, which Live Photo motion files use; before Qt starts.
  ::setenv("QT_MEDIA_BACKEND", "ffmpeg", /*overwrite=*/0);
  return kelmora::runApplication(argc, argv);
}
