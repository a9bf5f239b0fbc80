#pragma once

// Internal to Platform/ImageIO: what the image libraries say about the files they read goes to our log
// at debug level (category "imageio.library"), never to standard error. A damaged file a phone sent
// ("Premature end of JPEG file") is the decoder's result to report, not a line on the terminal.

#include <cstdio>

#include <jpeglib.h>

namespace kelmora::imageio {

// Sends libvips' warnings and messages (GLib log domain "VIPS") to our log. Once per process, from
// ensureStarted; later calls do nothing. Any thread.
void routeVipsMessagesToLog();

// libjpeg's `output_message` for our own decoders: the message of `info`'s last warning or error,
// formatted by libjpeg, to our log. Also what their error and warning handlers call before they give up.
void logJpegMessage(j_common_ptr info);

}  // namespace kelmora::imageio
