// The main frame's "Position" value and its least size: what a first run writes, what
// malformed values give, how rectangles are placed on the monitors, and the sizing clamp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/views/placement.h"
#include "platform/kernel/registry.h"
#include "platform/win/geometry.h"
#include "trevo/frames/frameposition.h"

namespace {

using Trevo::FramePosition;

// Store and Stored open this path under HKEY_CURRENT_USER, and the tests hand the same name to
// LoadFramePosition and SaveFramePosition, so raw access and the code under test meet in one
// value.
const ZEL::String kKey(u"QuorvaneFrameTest");

class FramePositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps two runs at the same time from sharing registry files.
    folder =
        std::filesystem::temp_directory_path() / ("qv-frameposition-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    qv::SetRegistryFiles((folder / "user.qvreg").string(), (folder / "machine.qvreg").string());
    // Two monitors: the second one to the right, at 144 DPI.
    const qv::win::MonitorConfig monitors[] = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
                                               {{1920, 0, 3840, 1440}, {1920, 0, 3840, 1400}, 144}};
    qv::win::SetMonitors(monitors, 2);
  }
  void TearDown() override {
    // The registry is pointed away from the two files before their folder is deleted. As the
    // folder goes after each test, the next one starts without a stored value, which the first-run
    // test depends on.
    qv::win::ResetMonitors();
    qv::SetRegistryFiles("", "");
    std::filesystem::remove_all(folder);
  }
  // Writes bytes of any length under any type, past SaveFramePosition, so that a test can plant
  // records the program itself would not write.
  void Store(DWORD type, const std::vector<BYTE> &bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"Position", 0, type, bytes.data(), DWORD(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  std::vector<BYTE> Stored(DWORD *type) {
    HKEY key = nullptr;
    // The buffer is larger than the 18-byte record, so a value that is too long would still be
    // read whole and show up in the comparison. The size from the query then cuts the vector to
    // what is stored.
    std::vector<BYTE> bytes(64);
    DWORD size = DWORD(bytes.size());
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, u"Position", nullptr, type, bytes.data(), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    bytes.resize(size);
    return bytes;
  }
  std::filesystem::path folder;
};

std::vector<BYTE> Bytes(const FramePosition &p) {
  const auto a = Trevo::PositionToBytes(p);
  return {a.begin(), a.end()};
}

TEST_F(FramePositionTest, AFirstRunWritesTheMaximisedEmptyRecord) {
  // Loading with nothing stored returns the default record and also writes it, which is why Stored
  // finds a value below. The 18 bytes are a two-byte flag and four 32-bit numbers, with the flag
  // at 1 and the rest zero.
  EXPECT_EQ(Trevo::LoadFramePosition(kKey), FramePosition{});
  DWORD type = 0;
  std::vector<BYTE> expected(18, 0);
  expected[0] = 1;
  EXPECT_EQ(Stored(&type), expected);
  EXPECT_EQ(type, REG_BINARY);
  // The empty rectangle restores to the least size on the nearest work area, still maximised.
  EXPECT_EQ(Trevo::PlacePosition(Trevo::LoadFramePosition(kKey)),
            (FramePosition{1, 560, 220, 800, 600}));
}

TEST_F(FramePositionTest, ASavedRecordIsPackedLittleEndianAndReadBack) {
  const FramePosition saved{0, -7, 20, 1024, 768};
  ASSERT_TRUE(Trevo::SaveFramePosition(kKey, saved));
  DWORD type = 0;
  // The flag takes two bytes, then -7 is F9 FF FF FF, 20 is 14 00 00 00 in hex, 1024 (0x400) is 00
  // 04 00 00 and 768 (0x300) is 00 03 00 00.
  const std::vector<BYTE> expected = {0, 0, 0xF9, 0xFF, 0xFF, 0xFF, 20, 0, 0,
                                      0, 0, 4,    0,    0,    0,    3,  0, 0};
  EXPECT_EQ(Stored(&type), expected);
  EXPECT_EQ(Trevo::LoadFramePosition(kKey), saved);
}

TEST_F(FramePositionTest, MalformedValuesCountAsMissingAndAreRewritten) {
  // Each case departs from this valid record in one way: 17 bytes, 19 bytes, the right bytes under
  // the wrong type, or no bytes.
  const std::vector<BYTE> good = Bytes({0, 10, 10, 900, 700});
  struct Case {
    const char *what;
    DWORD type;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"short", REG_BINARY, std::vector<BYTE>(good.begin(), good.end() - 1)},
      {"long", REG_BINARY,
       [&] {
         auto b = good;
         b.push_back(0);
         return b;
       }()},
      {"another type", REG_DWORD, good},
      {"empty", REG_BINARY, {}},
  };
  for (const Case &c : cases) {
    Store(c.type, c.bytes);
    EXPECT_EQ(Trevo::LoadFramePosition(kKey), FramePosition{}) << c.what;
    DWORD type = 0;
    // Bytes({}) is the default record, so the bad value has been replaced and not just ignored.
    // The type is back to REG_BINARY even after the REG_DWORD case.
    EXPECT_EQ(Stored(&type), Bytes({})) << c.what;
    EXPECT_EQ(type, REG_BINARY) << c.what;
  }
}

// A rectangle that is moved or enlarged ends up centred on the nearest work area. For the one at
// 5000 that is the second monitor: 1920 + (1920 - 1000) / 2 = 2380 and (1400 - 700) / 2 = 350. On
// the first, the height used is 1040 and not 1080, so 700 high gives 170.
TEST_F(FramePositionTest, PlacementKeepsRectanglesOnAMonitorAndMendsTheRest) {
  struct Case {
    const char *what;
    FramePosition in, out;
  } cases[] = {
      {"on the first monitor", {0, 100, 50, 1000, 700}, {0, 100, 50, 1000, 700}},
      {"on the second monitor", {1, 2000, 100, 900, 600}, {1, 2000, 100, 900, 600}},
      {"off every monitor, to the nearest", {0, 5000, 100, 1000, 700}, {0, 2380, 350, 1000, 700}},
      {"far above", {0, 100, -9000, 1000, 700}, {0, 460, 170, 1000, 700}},
      {"too narrow", {0, 100, 100, 500, 700}, {0, 560, 170, 800, 700}},
      {"too low", {1, 100, 100, 1000, 300}, {1, 460, 220, 1000, 600}},
      {"negative size", {0, 100, 100, -5, -5}, {0, 560, 220, 800, 600}},
  };
  for (const Case &c : cases) EXPECT_EQ(Trevo::PlacePosition(c.in), c.out) << c.what;
  // Edges past the 32-bit range, and a height that is: the size is kept (the width made
  // the least) and the frame comes onto a monitor.
  struct Far {
    FramePosition in;
    LONG width, height;
  } far[] = {{{0, 0x7FFFFF00, 0x7FFFFF00, 1000, 700}, 1000, 700},
             {{0, -156, 1526737407, -1536163585, 1677721601}, 800, 1677721601}};
  for (const Far &f : far) {
    const FramePosition placed = Trevo::PlacePosition(f.in);
    EXPECT_EQ(placed.width, f.width);
    EXPECT_EQ(placed.height, f.height);
    // The right and bottom edges are added in 64 bits, because left + width can pass the 32-bit
    // range here. MonitorFromRect gives null when the rectangle touches no monitor.
    const RECT rect =
        VEKPlacement::HeldRect(placed.left, placed.top, int64_t(placed.left) + placed.width,
                               int64_t(placed.top) + placed.height);
    EXPECT_NE(MonitorFromRect(&rect, MONITOR_DEFAULTTONULL), nullptr) << placed.top;
  }
}

// The edge under the mouse gives way and the opposite one stays: for the top left corner, 20 - 800
// = -780 and 20 - 600 = -580. A side that is not dragged grows to the right or downwards. Edges 0
// and 9 lie outside the WMSZ values and leave the rectangle alone.
TEST(FrameSizing, TheDraggedEdgesStopAtTheLeastSize) {
  struct Case {
    WPARAM edge;
    RECT in, out;
  } cases[] = {
      // The left edge of a 900 x 700 frame dragged to 700 wide moves back.
      {WMSZ_LEFT, {300, 0, 1000, 700}, {200, 0, 1000, 700}},
      // The top edge of a 700 high frame dragged down to 500 high moves back up.
      {WMSZ_TOP, {0, 300, 900, 800}, {0, 200, 900, 800}},
      {WMSZ_TOPLEFT, {10, 10, 20, 20}, {-780, -580, 20, 20}},
      {WMSZ_TOPRIGHT, {10, 10, 20, 20}, {10, -580, 810, 20}},
      {WMSZ_BOTTOMLEFT, {10, 10, 20, 20}, {-780, 10, 20, 610}},
      {WMSZ_RIGHT, {10, 10, 20, 20}, {10, 10, 810, 610}},
      {WMSZ_BOTTOM, {10, 10, 20, 20}, {10, 10, 810, 610}},
      {WMSZ_BOTTOMRIGHT, {0, 0, 900, 700}, {0, 0, 900, 700}},
      {0, {10, 10, 20, 20}, {10, 10, 20, 20}},
      {9, {10, 10, 20, 20}, {10, 10, 20, 20}},
  };
  for (const Case &c : cases) {
    RECT r = c.in;
    Trevo::KeepMinimumFrameSize(c.edge, r);
    EXPECT_TRUE(EqualRect(&r, &c.out))
        << "edge " << c.edge << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

}  // namespace
