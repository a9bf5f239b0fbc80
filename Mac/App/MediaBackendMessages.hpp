#pragma once

namespace kelmora::MediaBackendMessages {

// Qt's media backend reports its inner workings as Qt messages of the "qt.multimedia" categories,
// which Qt's default handler prints on standard error while a video plays. They go to our log at debug
// level instead (category "media.qt"), and so do the debug lines of Qt's default category (the FFmpeg
// backend's codec list and hardware probe; our own code never writes them) and FFmpeg's own lines
// (MediaLibraryLog); every other Qt message goes on to the handler installed before. Once, before
// QApplication; main thread.
void install();

}  // namespace kelmora::MediaBackendMessages
