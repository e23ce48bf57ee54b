// Compound-file engine: the element tree in memory, the committed file image and the
// writer that commits a tree to lock bytes. Private to the storage implementation.
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/objidl_storage.h"

namespace qv::cfb {

inline constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
inline constexpr uint32_t kDifSect = 0xFFFFFFFC;
inline constexpr uint32_t kFatSect = 0xFFFFFFFD;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFreeSect = 0xFFFFFFFF;
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;
inline constexpr uint32_t kMiniCutoff = 4096;
inline constexpr uint32_t kMiniSector = 64;
inline constexpr size_t kMaxNameChars = 31;

// Allocation for STATSTG names (released with CoTaskMemFree).
OLECHAR *AllocName(const std::u16string &name);
void FreeName(OLECHAR *p);

FILETIME Now();

// Stream content. Memory content is owned here; disk content refers to a chain of the
// committed image and is updated in place when a commit moves it.
struct Blob {
  bool onDisk = false;
  std::vector<uint8_t> mem;
  uint64_t size = 0;  // disk content
  uint32_t start = kEndOfChain;
  bool mini = false;
  std::vector<uint32_t> chain;  // cached sectors (or mini sectors) covering size
  bool chainKnown = false;

  uint64_t Size() const { return onDisk ? size : mem.size(); }
};

enum : uint8_t { kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

struct Node {
  std::u16string name;
  uint8_t type = kTypeStream;
  CLSID clsid = GUID_NULL;
  DWORD stateBits = 0;
  FILETIME ctime{}, mtime{};
  std::shared_ptr<Blob> blob;               // streams
  std::vector<std::shared_ptr<Node>> kids;  // storages
  bool reverted = false;  // destroyed or reverted: open objects on it answer STG_E_REVERTED
  int openCount = 0;

  Node() = default;
  Node(const Node &) = default;
  Node &operator=(const Node &) = default;
  ~Node();  // takes deep trees apart without recursion

  std::shared_ptr<Node> Find(const std::u16string &n) const;
};

// Deep copy of a subtree; stream content is shared (copied on write).
std::shared_ptr<Node> CopyTree(const Node &n);
// Marks a subtree as gone for the objects open on it.
void MarkReverted(Node &n);

// Element-name order of the format: length, then upper-cased text.
int CompareNames(const std::u16string &a, const std::u16string &b);
bool NamesEqual(const std::u16string &a, const std::u16string &b);
// STG_E_INVALIDNAME for an empty, too long or reserved-character name.
HRESULT CheckName(const OLECHAR *name, std::u16string *out);

// One open compound file.
struct File {
  std::recursive_mutex mu;
  ILockBytes *lb = nullptr;  // owned reference
  bool writable = false;
  bool dirty = false;   // direct mode: tree changed since the last write
  std::u16string path;  // empty for lock bytes

  // committed image
  uint16_t major = 3;
  uint32_t sectorSize = 512;
  uint64_t fileSize = 0;
  std::vector<uint32_t> fat;
  std::vector<uint32_t> minifat;
  std::vector<uint32_t> miniChain;  // sectors of the mini stream
  uint64_t miniSize = 0;
  std::shared_ptr<Node> root;  // the committed tree (the live tree in direct mode)
  // Content on disk still referenced; Write moves it or copies it to memory.
  std::vector<std::weak_ptr<Blob>> diskBlobs;

  ~File();

  // Reads the image from lb. Fails with STG_E_FILEALREADYEXISTS when lb is no compound file,
  // STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT for damaged ones.
  HRESULT Load();
  // Starts an empty image (not yet written).
  void InitEmpty(uint16_t majorVersion);
  // Writes tree as the new image: new sectors first, the header last, flushing between.
  // The previous image stays intact until the header is written.
  HRESULT Write(const Node &tree);
  HRESULT Flush();  // writes root when dirty (direct mode)

  HRESULT ReadBlob(Blob &b, uint64_t off, void *pv, size_t cb, size_t *got);
  HRESULT Materialise(Blob &b);  // disk content into memory
  std::shared_ptr<Blob> NewDiskBlob(uint32_t start, uint64_t size, bool mini);

 private:
  HRESULT ChainOf(const std::vector<uint32_t> &table, uint32_t start, uint64_t count,
                  uint32_t limit, std::vector<uint32_t> *out) const;
  HRESULT EnsureChain(Blob &b);
  HRESULT ReadSectorBytes(uint32_t sect, uint32_t off, void *pv, size_t cb);
  HRESULT LoadDirectory(const std::vector<uint8_t> &dir);
};

// COM objects over the tree.
HRESULT CreateRootStorage(std::shared_ptr<File> file, DWORD grfMode, IStorage **pp);

}  // namespace qv::cfb
