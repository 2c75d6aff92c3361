// The feed of decoded entries: decoding ahead on a thread of its own gives
// the installer exactly what decoding each entry on its own thread gives.
#include "setup/entry_feed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/resfile.h"
#include "codec/threads.h"
#include "setup_fixture.h"

namespace orvel::setup {
namespace {

using testing::Payload;
using Result = EntryFeed::Result;

// Collects what it is given; fails once it holds failAfter bytes.
class TextSink final : public TByteSink {
 public:
  // failAfter is a byte limit; the default SIZE_MAX never fails.
  explicit TextSink(std::size_t failAfter = SIZE_MAX) : failAfter_(failAfter) {}
  void write(const std::uint8_t* bytes, std::size_t count) override {
    if (failed_) return;
    // Keeps only what fits under the limit. With failAfter 1000 and a first write of 4096 bytes,
    // 1000 bytes are kept and the sink fails, and later writes are ignored. text never grows past
    // failAfter_, so the subtraction cannot wrap.
    const std::size_t n = std::min(count, failAfter_ - text.size());
    text.append(reinterpret_cast<const char*>(bytes), n);
    failed_ = n < count;
  }
  bool failed() const override { return failed_; }
  void clear() override {}
  std::string text;

 private:
  std::size_t failAfter_;
  bool failed_ = false;
};

// Text that packs, with enough variety that the codecs have work.
std::string Content(std::size_t size, unsigned seed) {
  std::string text;
  text.reserve(size);
  // The generator is seeded from seed, so the same seed always gives the same text. Lines end in
  // one of two tails, and the last line is cut off at exactly size bytes.
  std::uint32_t state = seed * 2654435761u + 1;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += "line " + std::to_string(state >> 20) + (state & 0x100 ? " alpha\r\n" : " beta gamma\r\n");
  }
  text.resize(size);
  return text;
}

struct Expected {
  std::string name;
  Result result;
  std::string bytes;  // for an intact entry
};

class EntryFeedTest : public ::testing::Test {
 protected:
  EntryFeedTest() {
    // The entries cover stored, empty, block-sorted, compressed and damaged data. after.lz follows
    // the damaged entry to show that a damaged entry does not upset the next one.
    const std::string big = Content(1'200'000, 1);  // two blocks when block-sorted
    const std::string medium = Content(300'000, 2);
    payload_.Add("stored.txt", "a stored file")
        .Add("empty.txt", "")
        .Add("big.bs", big, ADD_COMPRESS | ADD_BLOCKSORT)
        .Add("medium.lz", medium, ADD_COMPRESS)
        .Add("damaged.txt", "stored bytes that fail their CRC")
        .Add("after.lz", medium.substr(1000, 50'000), ADD_COMPRESS);
    payload_.Build();
    // Damaged after Build, so its stored bytes no longer match their CRC.
    payload_.Damage("damaged.txt");
    // The order in which the feed is asked for entries. missing.txt is not in the payload, and
    // big.bs is asked for twice, so the same entry is decoded again.
    expected_ = {{"stored.txt", Result::kIntact, "a stored file"},
                 {"empty.txt", Result::kIntact, ""},
                 {"big.bs", Result::kIntact, big},
                 {"missing.txt", Result::kMissing, ""},
                 {"medium.lz", Result::kIntact, medium},
                 {"damaged.txt", Result::kDamaged, ""},
                 {"after.lz", Result::kIntact, medium.substr(1000, 50'000)},
                 {"big.bs", Result::kIntact, big}};
    archive_ = std::make_unique<TResFile>(payload_.path(), false);
  }

  // One entry per expected row, in the same order, so each result of the feed can be checked
  // against its row.
  std::vector<const TResEntry*> Entries() const {
    std::vector<const TResEntry*> entries;
    for (const Expected& e : expected_) entries.push_back(archive_->FindEntry(e.name));
    return entries;
  }

  Payload payload_;
  std::vector<Expected> expected_;
  std::unique_ptr<TResFile> archive_;
};

TEST_F(EntryFeedTest, GivesEveryEntryAsDecodingItHereWould) {
  struct Case {
    const char* what;
    unsigned processors;
    std::size_t ringBytes;
    bool ahead;
  } cases[] = {
      {"one core", 1, EntryFeed::kRingBytes, false},
      {"two cores", 2, EntryFeed::kRingBytes, true},
      {"two cores, a ring smaller than one entry", 2, 4096, true},
      {"a ring of an odd size", 2, 1000, true},
      {"four cores: the block decoder keeps its second thread", 4, 65536, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With one processor the feed does not decode ahead. With two or more it does, also through
    // rings smaller than an entry or of an odd size.
    EntryFeed feed(*archive_, Entries(), c.processors, c.ringBytes);
    EXPECT_EQ(feed.DecodingAhead(), c.ahead);
    for (const Expected& e : expected_) {
      TextSink sink;
      // NextIsMissing is asked before Next and must agree with the result that follows.
      EXPECT_EQ(feed.NextIsMissing(), e.result == Result::kMissing) << e.name;
      EXPECT_EQ(feed.Next(sink), e.result) << e.name;
      if (e.result == Result::kIntact) {
        EXPECT_TRUE(sink.text == e.bytes) << e.name;
      }
      if (e.result == Result::kMissing) {
        EXPECT_EQ(sink.text, "") << e.name;
      }
    }
    TextSink beyond;
    // Asking past the last entry gives kMissing.
    EXPECT_EQ(feed.Next(beyond), Result::kMissing) << "past the last entry";
  }
}

TEST_F(EntryFeedTest, AThreadThatCannotStartLeavesTheDecodingToTheCaller) {
  // failNextStarts(1) makes the feed's thread fail to start; setting it back to 0 leaves later
  // thread starts unaffected.
  codecthread::Thread::failNextStarts(1);
  EntryFeed feed(*archive_, Entries(), 2);
  codecthread::Thread::failNextStarts(0);
  EXPECT_FALSE(feed.DecodingAhead());
  for (const Expected& e : expected_) {
    TextSink sink;
    EXPECT_EQ(feed.Next(sink), e.result) << e.name;
    if (e.result == Result::kIntact) {
      EXPECT_TRUE(sink.text == e.bytes) << e.name;
    }
  }
}

TEST_F(EntryFeedTest, ASinkThatFailsStopsTheFeed) {
  for (unsigned processors : {1u, 2u}) {
    SCOPED_TRACE(processors);
    // The feed gives stored.txt, then empty.txt, then big.bs into a sink that takes only 1000
    // bytes.
    EntryFeed feed(*archive_, Entries(), processors, 4096);
    TextSink first;
    ASSERT_EQ(feed.Next(first), Result::kIntact);
    TextSink full(1000);
    TextSink skipped;
    EXPECT_EQ(feed.Next(skipped), Result::kIntact);  // empty.txt
    // The sink's failure comes back as kNotWritten, and the sink holds the first 1000 bytes of
    // big.bs.
    EXPECT_EQ(feed.Next(full), Result::kNotWritten);
    EXPECT_EQ(full.text, expected_[2].bytes.substr(0, 1000));
    // The installer stops here; destroying the feed must not wait for a
    // decoder that waits for room.
  }
}

TEST_F(EntryFeedTest, AFeedLeftEarlyEndsItsThread) {
  // The decoder fills the small ring and waits for room nobody makes.
  EntryFeed feed(*archive_, Entries(), 2, 4096);
  // The feed is destroyed at the end of this test while its small ring is still full.
  ASSERT_TRUE(feed.DecodingAhead());
  TextSink first;
  EXPECT_EQ(feed.Next(first), Result::kIntact);
}

TEST_F(EntryFeedTest, OneEntryIsDecodedHere) {
  // A single entry has nothing to overlap with.
  EntryFeed feed(*archive_, {archive_->FindEntry("medium.lz")}, 2);
  // With only one entry, no thread is started even on two processors; expected_[4] is the
  // medium.lz row.
  EXPECT_FALSE(feed.DecodingAhead());
  TextSink sink;
  EXPECT_EQ(feed.Next(sink), Result::kIntact);
  EXPECT_TRUE(sink.text == expected_[4].bytes);
}

}  // namespace
}  // namespace orvel::setup
