// The trace summaries of a recording file kept between sessions, in the account's cache folder
// (qv::UserCacheFolder()/summaries), never beside or in the recording.
//
// A cache file belongs to one recording: its path, size and modification time (the key) are
// written into it and must all match when it is read. The body is the summaries' own bytes,
// followed by a checksum of everything before it; a file that is short, damaged, of another
// version or of another key is not used (and is replaced when the summaries are written
// again). Writes go to a temporary file that is renamed over the old one.
#pragma once

#include <cstdint>
#include <string>

namespace TraceView {

struct SummaryKey {
  std::string path;  // absolute, UTF-8
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // modification time, ns since the epoch
  bool operator==(const SummaryKey &) const = default;
};

// The key of the file at path as it is now; false when it cannot be read (no such file).
bool SummaryKeyOf(const std::string &path, SummaryKey *key);

// The cache file for a recording's path (under the cache folder as the environment names it).
std::string SummaryCacheFile(const std::string &recordingPath);

// The body kept for key; false (body empty) when there is none that is whole and current.
bool ReadSummaryCache(const SummaryKey &key, std::string *body);
// Keeps body for key, replacing what was kept; false when it could not be written.
bool WriteSummaryCache(const SummaryKey &key, const std::string &body);

}  // namespace TraceView
