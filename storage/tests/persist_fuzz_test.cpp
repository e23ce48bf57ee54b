// Bounded random mutation of object-persistence streams: the readers never crash, never
// loop, and never allocate far beyond the size of their input.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <sstream>

#include "platform/base/sanitizers.h"
#include "storage/persist.h"
#include "storage/testing/persist_fixtures.h"
#include "utility/xzel.h"

// AddressSanitizer keeps its own allocator.
#if !defined(QV_ADDRESS_SANITIZER)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// The largest single allocation made while a reader runs.
namespace {
// Raised only while the readers run, so allocations made to build the mutated input are not
// counted.
std::atomic<bool> g_watch{false};
std::atomic<size_t> g_largest{0};
}  // namespace
// Replaces the allocator for the whole test program. The default array form calls this one, so
// array allocations are counted too; direct malloc calls are not.
void *operator new(size_t n) {
  if (g_watch.load(std::memory_order_relaxed)) {
    size_t old = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads old, so the loop ends once n is stored or another thread has
    // recorded a size at least as large.
    while (n > old && !g_largest.compare_exchange_weak(old, n)) {
    }
  }
  // malloc(0) may return null, which would be taken for exhausted memory, so a request for 0 bytes
  // asks for 1.
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
#define QV_WATCH_ALLOCATIONS 1
#endif

using namespace bstest;

namespace {

std::stringbuf OutBuf() { return std::stringbuf(std::ios::in | std::ios::out | std::ios::binary); }

CComPtr<Node> MakeNode(DWORD classId, DWORD value) {
  CComPtr<Node> n;
  // Attach takes the pointer without adding a reference; a plain assignment would add one and leak
  // the node.
  n.Attach(new Node(classId, value));
  return n;
}

class PersistFuzz : public PersistTest {
 protected:
  void SetUp() override {
    PersistTest::SetUp();
    classA = ClassOf(kGuidA, 3);
    classB = ClassOf(kGuidB, 1);
    unknown = ClassOf(kGuidC, 2);
    registry.classes[classA] = {};
    registry.classes[classB] = {};
    registry.components[classA] = 1;
    // Listed as a component but not among the classes, so reading an object of this class gives
    // REGDB_E_CLASSNOTREG.
    registry.components[unknown] = 2;
  }

  // A stream with shared objects, nesting, strings and an object of an unknown class.
  std::string Seed() {
    auto leaf = MakeNode(classB, 3);
    auto inner = MakeNode(classA, 2);
    inner->children.push_back(static_cast<IPersistObject *>(leaf.p));
    auto root = MakeNode(classA, 1);
    root->children.push_back(static_cast<IPersistObject *>(inner.p));
    // The leaf now hangs under both inner and root, and is written once more at the top level
    // below, so the stream must refer back to one object.
    root->children.push_back(static_cast<IPersistObject *>(leaf.p));
    auto stranger = MakeNode(unknown, 9);
    auto buf = OutBuf();
    {
      BinOutStreamImpl out(&buf, false, false, 0);
      out.WriteSharedObject(root);
      out.WriteString(ZEL::String(u"between"));
      out.WriteSharedObject(stranger);
      out.WriteSharedObject(leaf);
      out.WriteLong(0xFEEDFACE);
      out.WriteSharedObject(root);
    }
    return buf.str();
  }

  // Reads as a document reader would: objects, strings and values until the stream fails.
  static void ReadAll(const std::string &bytes) {
    // Only XZEL counts as an orderly refusal; another exception, such as std::bad_alloc, escapes
    // and fails the test.
    try {
      BinInStreamImpl in(InBuf(bytes));
      for (int i = 0; i < 40 && in.GetStatus() == S_OK; ++i) {
        CComPtr<IUnknown> obj;
        // The cycle is object, string, object, long. It matches the seed's first three items, then
        // reads the leaf's first bytes as a long, so even intact input is soon read out of step.
        switch (i % 4) {
          case 0:
          case 2:
            in.ReadSharedObject(&obj);
            break;
          case 1: {
            ZEL::String s;
            in.ReadString(s);
            break;
          }
          default:
            in.GetLong();
        }
      }
    } catch (const XZEL &) {
    }
    // Starts again from the first byte with the reader that does not share objects, though the
    // seed was written by the sharing writer.
    try {
      ZEL::BinInStreamNoShare in(InBuf(bytes), true);
      for (int i = 0; i < 20 && in.GetStatus() == S_OK; ++i) {
        CComPtr<IUnknown> obj;
        in.ReadObject(&obj);
      }
    } catch (const XZEL &) {
    }
  }

  DWORD classA = 0, classB = 0, unknown = 0;
};

TEST_F(PersistFuzz, MutatedStreamsAreReadSafely) {
  const std::string seed = Seed();
  ASSERT_GT(seed.size(), 100u);
  static const DWORD kInteresting[] = {0,          1,          2,          0xFFFFFFFF,
                                       0x7FFFFFFF, 0x80000000, 0x80000001, 0x80000002,
                                       0x40010003, 0x00010003, 0x00C80003, 0x5515AAAA,
                                       16,         0xFFFFFFF0, 64001,      0x3FFF0001};
  std::mt19937 rng(20261219);
  size_t largest = 0;
  // QV_FUZZ_ITERATIONS runs a longer search by hand.
  const char *env = std::getenv("QV_FUZZ_ITERATIONS");
  // Text that is not a number gives 0 from atoi, which is raised to 1 so that the loop still runs.
  const int iterations = env ? std::max(1, std::atoi(env)) : 3000;
  for (int iteration = 0; iteration < iterations; ++iteration) {
    std::string bytes = seed;
    int mutations = 1 + int(rng() % 4);
    // A cut at offset 0 empties the string, and the modulo below would then divide by zero.
    for (int m = 0; m < mutations && !bytes.empty(); ++m) {
      size_t at = rng() % bytes.size();
      switch (rng() % 5) {
        case 0:
          bytes[at] = char(rng());
          break;
        case 1: {
          DWORD v = kInteresting[rng() % std::size(kInteresting)];
          // Rounds down to a multiple of four, 10 to 8 for example, so the value overlays a whole
          // aligned word. Near the end, only the bytes that fit are written.
          at &= ~size_t(3);
          for (int k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = char(v >> (8 * k));
          break;
        }
        case 2:
          bytes.resize(at);
          break;
        case 3:
          // Copies 1 to 40 bytes from elsewhere in the stream, fewer if the end comes first; this
          // shifts what follows off its alignment.
          bytes.insert(at, bytes.substr(rng() % bytes.size(), 1 + rng() % 40));
          break;
        default: {
          // A count and its check word that agree, but promise far more than follows.
          DWORD n = DWORD(rng()) | 0x1000000;
          at &= ~size_t(3);
          // The word at the offset stays, and the next two get n and its negative, which sum to 0
          // modulo 2^32: 0x01000000 pairs with 0xFF000000. As n is at least 16 MiB, a reader that
          // allocated by count alone would break the 1 MiB limit below.
          if (at + 12 <= bytes.size()) {
            for (int k = 0; k < 4; ++k) bytes[at + 4 + k] = char(n >> (8 * k));
            for (int k = 0; k < 4; ++k) bytes[at + 8 + k] = char((0u - n) >> (8 * k));
          }
        }
      }
    }
#ifdef QV_WATCH_ALLOCATIONS
    g_largest = 0;
    g_watch = true;
#endif
    ReadAll(bytes);
#ifdef QV_WATCH_ALLOCATIONS
    g_watch = false;
    largest = std::max<size_t>(largest, g_largest.load());
#endif
  }
  // Nothing near the sizes the mutated counts promise.
  EXPECT_LT(largest, size_t(1) << 20);
}

TEST_F(PersistFuzz, UnmutatedSeedReadsCompletely) {
  BinInStreamImpl in(InBuf(Seed()));
  CComPtr<IUnknown> root, stranger, leaf, again;
  ZEL::String between;
  ASSERT_EQ(in.ReadSharedObject(&root), S_OK);
  in.ReadString(between);
  // The unknown class fails on its own: the reads after it must still find the leaf, the long and
  // the root.
  EXPECT_EQ(in.ReadSharedObject(&stranger), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(in.ReadSharedObject(&leaf), S_OK);
  EXPECT_EQ(in.GetLong(), 0xFEEDFACEu);
  EXPECT_EQ(in.ReadSharedObject(&again), S_OK);
  // The second copy of the root must resolve to the object already read, not to an equal new one.
  EXPECT_EQ(root.p, again.p);
  EXPECT_EQ(between.ToStdWString(), u"between");
  // The leaf is shared by the inner node, the root and the body.
  Node *r = AsNode(root);
  ASSERT_EQ(r->children.size(), 2u);
  EXPECT_EQ(AsNode(r->children[0])->children.at(0).p, r->children[1].p);
  EXPECT_EQ(r->children[1].p, leaf.p);
  EXPECT_EQ(in.FailureCount(), 1u);
}

}  // namespace
