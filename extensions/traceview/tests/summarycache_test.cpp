#include "extensions/traceview/summarycache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "extensions/testing/viewhost.h"
#include "extensions/traceview/summaries.h"
#include "extensions/traceview/traceview.h"
#include "platform/kernel/folders.h"

namespace {

using namespace TraceView;
namespace fs = std::filesystem;

// A recording file of its own in the test's folder, and its key as it is now.
struct RecordingFile {
  RecordingFile() : path(qv::HomeFolder() + "/summarycache-" + std::to_string(getpid()) + ".rec") {
    std::ofstream(path, std::ios::binary) << std::string(1000, 'r');
  }
  ~RecordingFile() {
    std::remove(path.c_str());
    std::remove(SummaryCacheFile(path).c_str());
  }
  SummaryKey Key() const {
    SummaryKey key;
    EXPECT_TRUE(SummaryKeyOf(path, &key));
    return key;
  }
  std::string path;
};

std::string Bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void SetBytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(SummaryCache, KeptInTheAccountsCacheForTheSameFileOnly) {
  RecordingFile file;
  const SummaryKey key = file.Key();
  ASSERT_TRUE(WriteSummaryCache(key, std::string("cells\0more", 10)));
  // In the test's own cache folder (never the real one), not beside the recording, and no
  // temporary file left.
  const std::string cache = SummaryCacheFile(file.path);
  EXPECT_EQ(cache.rfind(qv::UserCacheFolder() + "/summaries/", 0), 0u) << cache;
  EXPECT_EQ(qv::UserCacheFolder().rfind(qv::HomeFolder(), 0), 0u);
  EXPECT_NE(fs::path(cache).parent_path(), fs::path(file.path).parent_path());
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(cache).parent_path()), {}), 1);
  std::string body;
  ASSERT_TRUE(ReadSummaryCache(key, &body));
  EXPECT_EQ(body, std::string("cells\0more", 10));
  EXPECT_EQ(Bytes(file.path), std::string(1000, 'r'));

  // Any part of the key that differs: nothing.
  struct Case {
    const char *what;
    std::function<void(SummaryKey &)> change;
  } cases[] = {
      {"another path", [](SummaryKey &k) { k.path += "x"; }},
      {"another size", [](SummaryKey &k) { k.size += 1; }},
      {"another time", [](SummaryKey &k) { k.modifiedNs += 1; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SummaryKey other = key;
    c.change(other);
    body = "left";
    EXPECT_FALSE(ReadSummaryCache(other, &body));
    EXPECT_TRUE(body.empty());
  }
  // The file written again (its time moves): its key is another.
  struct timespec times[2] = {{0, UTIME_OMIT}, {key.modifiedNs / 1000000000 + 5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);
  EXPECT_FALSE(ReadSummaryCache(file.Key(), &body));
}

TEST(SummaryCache, ADamagedFileIsNotUsedAndIsReplaced) {
  RecordingFile file;
  const SummaryKey key = file.Key();
  const std::string body(300, 'b');
  ASSERT_TRUE(WriteSummaryCache(key, body));
  const std::string cache = SummaryCacheFile(file.path);
  const std::string good = Bytes(cache);
  struct Case {
    const char *what;
    std::function<std::string(std::string)> damage;
  } cases[] = {
      {"empty", [](std::string) { return std::string(); }},
      {"header only", [](std::string s) { return s.substr(0, 20); }},
      {"one byte short", [](std::string s) { return s.substr(0, s.size() - 1); }},
      {"one byte more", [](std::string s) { return s + "x"; }},
      {"magic", [](std::string s) { return s[0] ^= 1, s; }},
      {"body", [](std::string s) { return s[s.size() - 100] ^= 0x10, s; }},
      {"checksum", [](std::string s) { return s[s.size() - 1] ^= 0x80, s; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetBytes(cache, c.damage(good));
    std::string read;
    EXPECT_FALSE(ReadSummaryCache(key, &read));
    ASSERT_TRUE(WriteSummaryCache(key, body));
    EXPECT_TRUE(ReadSummaryCache(key, &read));
    EXPECT_EQ(read, body);
  }
  // A folder where the file goes: nothing read, and the write fails without harm.
  std::remove(cache.c_str());
  fs::create_directory(cache);
  std::string read;
  EXPECT_FALSE(ReadSummaryCache(key, &read));
  EXPECT_FALSE(WriteSummaryCache(key, body));
  fs::remove(cache);
}

// Summaries of a recording's data kept for its file: the next summaries of the same file take
// them back and read no sample for them; a stale or damaged cache gives nothing and is made
// again; data that changed keeps nothing.
TEST(SummaryCache, TheSummariesOfAFileAreTakenBackAtTheNextOpen) {
  const int64_t length = 30 * kBlockSamples + 777;
  std::vector<float> v(static_cast<size_t>(length));
  for (int64_t i = 0; i < length; ++i) v[size_t(i)] = float(int((i * 7919) % 30011) - 15000);
  for (bool shorts : {true, false}) {
    SCOPED_TRACE(shorts ? "16-bit" : "float");
    exttest::Recording recording(std::vector<std::vector<std::vector<float>>>{{v, v}}, shorts);
    const RecordLayout layout = RecordLayout::Of(recording.data);
    RecordingFile file;
    std::vector<int64_t> bounds;
    for (int64_t b = 0; b < length; b += 29 * kCoarseCell) bounds.push_back(b);
    bounds.push_back(length);
    // The columns of both channels, waited for; the samples read for them.
    auto columns = [&](DocumentSummaries &s) {
      std::vector<std::vector<float>> all;
      for (int c = 0; c < 2; ++c) {
        std::vector<Column<int16_t>> i16(bounds.size() - 1);
        std::vector<Column<float>> f(bounds.size() - 1);
        for (int tries = 0; tries < 8; ++tries) {
          const bool exact = shorts ? s.Columns(c, bounds.data(), int(i16.size()), i16.data())
                                    : s.Columns(c, bounds.data(), int(f.size()), f.data());
          if (exact) break;
          s.Wait();
        }
        std::vector<float> flat;
        for (size_t p = 0; p < f.size(); ++p) {
          flat.push_back(shorts ? i16[p].min : f[p].min);
          flat.push_back(shorts ? i16[p].max : f[p].max);
        }
        all.push_back(flat);
      }
      return all;
    };
    SummaryKey key = file.Key();
    std::vector<std::vector<float>> want;
    {
      DocumentSummaries first(recording.data, layout, &key);
      EXPECT_FALSE(first.FromCache());
      want = columns(first);
      EXPECT_GT(first.SamplesRead(), 0);
    }
    const std::string cache = SummaryCacheFile(file.path);
    ASSERT_TRUE(fs::exists(cache));
    {
      DocumentSummaries again(recording.data, layout, &key);
      EXPECT_TRUE(again.FromCache());
      EXPECT_EQ(columns(again), want);
      EXPECT_EQ(again.SamplesRead(), 0);
    }
    // Damaged: made again from the samples, and kept whole again.
    std::string bytes = Bytes(cache);
    bytes[bytes.size() / 2] ^= 0x40;
    SetBytes(cache, bytes);
    {
      DocumentSummaries damaged(recording.data, layout, &key);
      EXPECT_FALSE(damaged.FromCache());
      EXPECT_EQ(columns(damaged), want);
      EXPECT_GT(damaged.SamplesRead(), 0);
    }
    {
      DocumentSummaries mended(recording.data, layout, &key);
      EXPECT_TRUE(mended.FromCache());
    }
    // Of another channel count (the same file key): not taken.
    {
      exttest::Recording three(std::vector<std::vector<std::vector<float>>>{{v, v, v}}, shorts);
      DocumentSummaries other(three.data, RecordLayout::Of(three.data), &key);
      EXPECT_FALSE(other.FromCache());
    }
    // The file changed since: not taken; nor written when it changes while they live.
    struct timespec times[2] = {{0, UTIME_OMIT}, {key.modifiedNs / 1000000000 + 7, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);
    const SummaryKey changed = file.Key();
    {
      DocumentSummaries stale(recording.data, layout, &changed);
      EXPECT_FALSE(stale.FromCache());
      columns(stale);
      times[1].tv_sec += 3;
      ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);
    }
    std::string body;
    EXPECT_FALSE(ReadSummaryCache(changed, &body));
    // The data changed: nothing kept.
    const SummaryKey now = file.Key();
    {
      DocumentSummaries disowned(recording.data, layout, &now);
      columns(disowned);
      disowned.DataChanged();
    }
    EXPECT_FALSE(ReadSummaryCache(now, &body));
  }
}

}  // namespace
