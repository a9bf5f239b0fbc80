/*
 * Serves a libvips source from a duplicated file descriptor through one 64 KB buffer. The class
 * set-up points the read, seek and finalize slots at the functions here; open() makes an instance,
 * gives it a descriptor and builds it, after which libvips calls in through those slots. Reading
 * and seeking share the instance's own position, and a seek moves only that: the next read decides
 * whether the block still covers it.
 */
#include "Platform/ImageIO/VipsBlockReadSource.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelmora::imageio {
namespace {

// The GObject instance: libvips' source first, as GType requires, then our block.
struct KelmoraBlockReadSource {
  VipsSource parent;
  int descriptor;
  gint64 position;  // where the next read starts
  gint64 blockStart;
  gint64 blockLength;
  guint8* block;
};

struct KelmoraBlockReadSourceClass {
  VipsSourceClass parent;
};

G_DEFINE_TYPE(KelmoraBlockReadSource, kelmora_block_read_source, VIPS_TYPE_SOURCE)

KelmoraBlockReadSource* self(VipsSource* source) {
  return reinterpret_cast<KelmoraBlockReadSource*>(source);
}

// Retries only when a signal interrupts the call. A short count, or 0 at end of file, goes back as
// it is, so fewer than `length` bytes can come out.
gint64 preadAll(int descriptor, void* into, std::size_t length, gint64 at) {
  for (;;) {
    const ssize_t n = ::pread(descriptor, into, length, static_cast<off_t>(at));
    if (n >= 0 || errno != EINTR) return n;
  }
}

gint64 blockRead(VipsSource* source, void* data, std::size_t length) {
  KelmoraBlockReadSource* s = self(source);
  if (length == 0) return 0;
  const gint64 blockEnd = s->blockStart + s->blockLength;
  // The block covers blockStart up to but not including blockEnd: with 65,536 bytes read from 0,
  // position 65,536 refills. The initial length of 0 makes the first read refill.
  if (s->position < s->blockStart || s->position >= blockEnd) {
    // An ask as large as a block goes straight into the caller's memory.
    if (length >= VipsBlockReadSource::blockBytes) {
      // The block keeps its old range here, so a seek back into it is still served from memory.
      const gint64 n = preadAll(s->descriptor, data, length, s->position);
      if (n > 0) s->position += n;
      return n;
    }
    const gint64 n = preadAll(s->descriptor, s->block, VipsBlockReadSource::blockBytes, s->position);
    if (n <= 0) return n;
    s->blockStart = s->position;
    s->blockLength = n;
  }
  const auto offset = static_cast<std::size_t>(s->position - s->blockStart);
  const std::size_t available = static_cast<std::size_t>(s->blockLength) - offset;
  // An ask that runs past the block gets only what is left: at position 65,000 in a full block
  // from 0, an ask for 4,096 returns 536 bytes, and the next read fetches a new block.
  const std::size_t n = std::min(length, available);
  std::memcpy(data, s->block + offset, n);
  s->position += static_cast<gint64>(n);
  return static_cast<gint64>(n);
}

gint64 blockSeek(VipsSource* source, gint64 offset, int whence) {
  KelmoraBlockReadSource* s = self(source);
  gint64 base = 0;
  switch (whence) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = s->position;
      break;
    case SEEK_END: {
      struct stat st {};
      if (::fstat(s->descriptor, &st) != 0) return -1;
      base = st.st_size;
      break;
    }
    default:
      errno = EINVAL;
      return -1;
  }
  // Only a negative result is refused; a position past the end is accepted, and a read there
  // returns 0.
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  s->position = base + offset;
  return s->position;
}

void blockFinalize(GObject* object) {
  auto* s = reinterpret_cast<KelmoraBlockReadSource*>(object);
  if (s->descriptor >= 0) ::close(s->descriptor);
  g_free(s->block);
  G_OBJECT_CLASS(kelmora_block_read_source_parent_class)->finalize(object);
}

void kelmora_block_read_source_class_init(KelmoraBlockReadSourceClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = blockFinalize;
  VIPS_SOURCE_CLASS(klass)->read = blockRead;
  VIPS_SOURCE_CLASS(klass)->seek = blockSeek;
}

void kelmora_block_read_source_init(KelmoraBlockReadSource* s) {
  // 0 is a valid descriptor, so -1 marks "none": finalize then closes nothing when the duplication
  // in open() fails.
  s->descriptor = -1;
  s->position = 0;
  s->blockStart = 0;
  s->blockLength = 0;
  s->block = static_cast<guint8*>(g_malloc(VipsBlockReadSource::blockBytes));
}

}  // namespace

void VipsBlockReadSource::prepareType() {
  // The reference is never given back: the class of a static type lives as long as the process anyway.
  g_type_class_ref(kelmora_block_read_source_get_type());
}

vips::VSource VipsBlockReadSource::open(int descriptor) {
  auto* s = static_cast<KelmoraBlockReadSource*>(g_object_new(kelmora_block_read_source_get_type(), nullptr));
  s->descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (s->descriptor < 0 || vips_object_build(VIPS_OBJECT(s)) != 0) {
    // Dropping the only reference runs blockFinalize, which closes the duplicate, if there is one,
    // and frees the block.
    g_object_unref(s);
    throw vips::VError("block source");
  }
  return vips::VSource(reinterpret_cast<VipsSource*>(s), vips::STEAL);
}

}  // namespace kelmora::imageio
