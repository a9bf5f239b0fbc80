#pragma once

#include <string_view>

namespace kelmora::MediaLibraryLog {

// FFmpeg writes its own diagnostics ("[mov,mp4 @ 0x…] stream 1, …") to standard error, also when Qt's
// player uses it. This sends every such line to our log instead, at debug level, in the category
// "media.ffmpeg", trailing newline cut. Once per process, before playback starts; later calls do
// nothing. Any thread.
void routeToLog();

// One FFmpeg line as routeToLog logs it (tests): the text without its newline; empty lines give nothing.
std::string_view logLine(std::string_view formatted);

}  // namespace kelmora::MediaLibraryLog
