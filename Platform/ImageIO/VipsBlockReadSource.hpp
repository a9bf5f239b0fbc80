#pragma once

// Internal to Platform/ImageIO: a libvips source over an open file that reads it in large blocks.

#include <vips/vips8>

namespace kelmora::imageio {

// libjpeg asks its source for 4 KB at a time, and a descriptor source of libvips makes each ask one
// read(2): nearly 4,000 system calls for a 15 MB photo, all on the one thread that decodes. This source
// reads the file in blocks of `blockBytes` with pread(2) and hands out the asks from the block, so the
// decoder sees the same bytes in the same order for a sixteenth of the calls (larger blocks save little
// more, and a probe that wants only the header reads one block). It reads through its own
// duplicate of `descriptor` at its own position: other sources over the same file do not move it.
// Unlike a descriptor source it is never mapped, so it suits loaders that stream (JPEG), not those
// that map their whole input. Returns the source built; throws vips::VError when the descriptor cannot
// be duplicated.
class VipsBlockReadSource {
 public:
  static constexpr std::size_t blockBytes = 64 * 1024;
  static vips::VSource open(int descriptor);
  // Registers the source's type and builds its class, once, before any thread opens one. GLib orders a
  // class built by the first of several threads under its own locks, which ThreadSanitizer does not
  // see, so the others' reads of that class would look unordered; built here, within the library's
  // one start, every later open is ordered after it.
  static void prepareType();
};

}  // namespace kelmora::imageio
