#include "utility/xzel.h"

#include <gtest/gtest.h>

#include "platform/testing/kernel_env.h"
#include "utility/tests/print_string.h"

#include <iostream>
#include <sstream>

namespace {

// Collects the debug output and checks that nothing reached the standard error stream.
class CaptureErr {
 public:
  CaptureErr() { testing::internal::CaptureStderr(); }
  ~CaptureErr() { EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); }
  std::string Text() const { return m_debug.Text(); }

 private:
  qv::testing::ScopedDebugCapture m_debug;
};

const char16_t kNewer[] =
    u"It was probably written by a newer version of Quorvane Zarida.\n"
    u"A later version of Quorvane Zarida may be able to read this file.";

}  // namespace

TEST(Xzel, OwnCodeTextAndBootLogEcho) {
  CaptureErr err;
  XZEL e(static_cast<HRESULT>(0xA0048203));
  EXPECT_EQ(e.GetDescription(), u"An array in the file was the wrong size.");
  EXPECT_STREQ(e.what(), "An array in the file was the wrong size.");
  EXPECT_EQ(err.Text(), "ZELBOOTLOG: XZEL: An array in the file was the wrong size.\n");
  XZEL copy(e);
  EXPECT_EQ(copy.GetCode(), static_cast<HRESULT>(0xA0048203));
  EXPECT_EQ(err.Text(), "ZELBOOTLOG: XZEL: An array in the file was the wrong size.\n");
}

TEST(Xzel, OwnCodeTextsWithBranding) {
  struct Case {
    DWORD code;
    const char16_t *text;
  } cases[] = {
      {0xA0048200, u"The map input stream was unreadable."},
      {0xA0048204, kNewer},
      {0xA0048205, kNewer},
      {0x80030105, kNewer},  // STG_E_OLDDLL reads as a newer version
      {0xA0048206, u"This file is not a valid Morvelanthics data file."},
      {0xA0048207, u""},
      {0xA004820F, u""},
      {0xA0048210, u""},
      {0xA0048212, u"The output stream was bad."},
      {0xA004821D, u"Too many documents open."},
      {0xA004821E, u""},
      {0xA004821F, u""},
      {0xA00482FF, u""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ZEL::GetErrorText(nullptr, static_cast<HRESULT>(c.code)), c.text) << std::hex << c.code;
}

TEST(Xzel, WithMessageAppendsTheCodeText) {
  CaptureErr err;
  ZEL::String d(u"Reading the map");
  EXPECT_EQ(XZEL::ConstructWithMessage(d, ZEL_E_SIZEMISMATCH).GetDescription(), d);
  EXPECT_EQ(XZEL::ConstructWithMessage(d, 0).GetDescription(), d);
  EXPECT_EQ(XZEL::ConstructWithMessage(d, ZEL_E_BADCOUNT).GetDescription(),
            u"Reading the map\nAn array in the file was the wrong size.");
}

TEST(Xzel, QuietEchoesOncePerNewCode) {
  CaptureErr err;
  XZEL::ConstructQuiet(ZEL_E_MAPSTREAM, ZEL::String(u"first"));
  XZEL::ConstructQuiet(ZEL_E_MAPSTREAM, ZEL::String(u"again"));
  XZEL::ConstructQuiet(ZEL_E_BADCOUNT, ZEL::String(u"other"));
  EXPECT_EQ(err.Text(), "ZELBOOTLOG: XZEL: first\nZELBOOTLOG: XZEL: other\n");
}

TEST(Xzel, SystemTextsEndWithAFullStop) {
  ZEL::String text = ZEL::GetErrorText(nullptr, static_cast<HRESULT>(0x80070002));
  ASSERT_GT(text.length(), 1u);
  EXPECT_EQ(text.c_str()[text.length() - 1], u'.');
  EXPECT_EQ(ZEL::Find(text.c_str(), text.length(), u"\n", 0), ZEL::npos);
  EXPECT_EQ(text, ZEL::GetErrorText(nullptr, HRESULT_FROM_WIN32(2)));
}

class XDerived : public XZEL {
 public:
  XDerived() : XZEL(ZEL::String(u"base"), 0) {}
  ZEL::String GetDescription() const override { return ZEL::String(u"computed"); }
};

TEST(Xzel, WhatHonoursTheSubclassAndOutOfRange) {
  CaptureErr err;
  XDerived d;
  EXPECT_STREQ(d.what(), "computed");
  XOutOfRange r;
  EXPECT_EQ(r.GetCode(), ZEL_E_OUTOFRANGE);
  EXPECT_EQ(r.GetOwnCode(), ZEL_E_OUTOFRANGE);
  EXPECT_EQ(r.GetDescription(), u"An unsigned int was over the allowed size.");
  try {
    throw XOutOfRange();
  } catch (const XZEL &e) {
    EXPECT_EQ(e.GetCode(), ZEL_E_OUTOFRANGE);
  }
}
