// Guards against a record write taking fresh memory every time (a page fault per page of a text of tens
// of megabytes): the buffer of a written text must come back once the last copy of its snapshot is gone
// and be the memory the next text is made in, and a snapshot must still be readable after its pool.
#include "Mac/Store/ShootingTextBuffers.hpp"

#include <gtest/gtest.h>

#include "Mac/Store/ShootingRecordEncoder.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

namespace kelmora {
namespace {

TEST(ShootingTextBuffers, AWrittenTextsBufferComesBackWhenItsLastCopyIsGoneAndTheNextTextIsMadeInIt) {
  ShootingTextBuffers buffers(2, 1024);
  auto session = fixture::fullShooting(40);
  ShootingRecordEncoder encoder;
  auto first = encoder.encode(encoder.snapshot(session), buffers.take(0));
  ASSERT_TRUE(first);
  ASSERT_GE(first->capacity(), 1024u);
  const char* memory = first->data();
  const std::string firstText = *first;

  ShootingAccessSnapshot snapshot = buffers.share(std::move(*first));
  ShootingAccessSnapshot copy = snapshot;
  snapshot.reset();
  EXPECT_EQ(buffers.spareCount(), 0u) << "a copy still reads it";
  EXPECT_EQ(copy.text(), firstText);
  copy.reset();
  ASSERT_EQ(buffers.spareCount(), 1u);

  session.reviews->begin()->second.rating = 4;
  auto second = encoder.encode(encoder.snapshot(session), buffers.take(encoder.lastTextSize()));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->data(), memory);
  EXPECT_EQ(*second, *ShootingStorageEngine::encode(session));
  EXPECT_EQ(buffers.spareCount(), 0u);
}

TEST(ShootingTextBuffers, KeepsOnlyTheLargestSparesAndSnapshotsOutliveThePool) {
  ShootingAccessSnapshot survivor;
  {
    ShootingTextBuffers buffers(2, 1024);
    for (const std::size_t size : {4096u, 2048u, 8192u, 512u}) {
      std::string buffer;
      buffer.reserve(size);
      buffers.giveBack(std::move(buffer));
    }
    EXPECT_EQ(buffers.spareCount(), 2u);  // 8192 and 4096; 2048 dropped, 512 too small to keep
    EXPECT_GE(buffers.take(3000).capacity(), 4096u);
    EXPECT_GE(buffers.take(3000).capacity(), 8192u);
    EXPECT_EQ(buffers.spareCount(), 0u);
    std::string text(2000, 'x');
    survivor = buffers.share(std::move(text));
  }
  EXPECT_EQ(survivor.text(), std::string(2000, 'x'));
  survivor.reset();  // its pool is gone: the buffer is simply freed
}

// The write after a first one would take fresh memory too (the first one's buffer stays with its
// snapshot): a spare of that size is made beforehand on a queue, once, and only for a large text.
TEST(ShootingTextBuffers, ASpareIsMadeBeforehandOnlyWhenNoneHoldsTheSize) {
  ShootingTextBuffers buffers(2, 1024);
  DispatchQueue queue = DispatchQueue::serial("test.text-buffers");
  buffers.prepareSpare(100, queue);  // below the smallest kept
  queue.sync([] {});
  EXPECT_EQ(buffers.spareCount(), 0u);
  EXPECT_FALSE(buffers.holds(5000));

  buffers.prepareSpare(5000, queue);
  buffers.prepareSpare(4000, queue);  // the first one holds it by then
  queue.sync([] {});
  EXPECT_EQ(buffers.spareCount(), 1u);
  EXPECT_TRUE(buffers.holds(5000));
  const std::string spare = buffers.take(5000);
  EXPECT_GE(spare.capacity(), 5000u);
  EXPECT_TRUE(spare.empty());
  EXPECT_EQ(buffers.spareCount(), 0u);
}

}  // namespace
}  // namespace kelmora
