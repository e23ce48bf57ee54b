// What the extension views' tests share: recordings made through the data's writing face,
// and a small host: a top-level frame, a client-window site under it, and the view's window
// made through the view class and its client-window face.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/recording/trevomemdata.h"
#include "framework/testing/views_fixtures.h"

namespace exttest {

// records[r][c]: the samples of channel c in record r, at 1 ms a tick, written in blocks of
// 16000 as 16-bit samples (rounded) or as floats.
struct Recording {
  Recording(const std::vector<std::vector<std::vector<float>>> &records, bool shorts)
      : data(new ZELData::TrevoMemData()) {
    for (const auto &channels : records) AppendRecord(channels, shorts);
  }
  // One more record of the channels' samples, starting at startTime seconds.
  void AppendRecord(const std::vector<std::vector<float>> &channels, bool shorts,
                    double startTime = 1000.0) {
    ISetTrevoData *w = data;
    const double start[2] = {startTime, 0.0};
    const DWORD format = shorts ? ZELData::kFormat16Bit : ZELData::kFormatFloat;
    EXPECT_EQ(w->BeginRecord(0.001, start, 0), S_OK);
    size_t length = 0;
    for (size_t c = 0; c < channels.size(); ++c) {
      EXPECT_EQ(w->ConfigureChannel(1, format, DWORD(c), nullptr, 0.001), S_OK);
      length = std::max(length, channels[c].size());
    }
    for (size_t at = 0; at < length; at += 16000) {
      const DWORD n = DWORD(std::min<size_t>(16000, length - at));
      for (size_t c = 0; c < channels.size(); ++c) {
        DWORD got = 0;
        auto value = [&](size_t i) { return i < channels[c].size() ? channels[c][i] : 0.0f; };
        if (shorts) {
          SHORT *buffer = nullptr;
          EXPECT_EQ(w->GetShortBuffer(DWORD(c), n, &buffer, &got), S_OK);
          for (DWORD i = 0; i < got; ++i) buffer[i] = SHORT(std::lround(value(at + i)));
        } else {
          float *buffer = nullptr;
          EXPECT_EQ(w->GetFloatBuffer(DWORD(c), n, &buffer, &got), S_OK);
          for (DWORD i = 0; i < got; ++i) buffer[i] = value(at + i);
        }
      }
      EXPECT_EQ(w->CommitBlock(), S_OK);
    }
    EXPECT_EQ(w->EndRecord(), S_OK);
  }
  ~Recording() { data->Release(); }
  // A comment on channel (-1: all) at the data position (record << 32 | tick).
  void AddComment(LONG channel, ULONGLONG position, const char16_t *text) {
    ISetTrevoData *w = data;
    EXPECT_EQ(w->AddComment(channel, position, ZEL::String(text).AsInterface(), 0), S_OK);
  }
  Recording(const Recording &) = delete;
  Recording &operator=(const Recording &) = delete;
  ZELData::TrevoMemData *data;
};

template <class Window>
struct HostedView {
  // Makes the view of viewClass for document and its window at (0, 0, width, height).
  void Make(IViewClass *viewClass, int width, int height) {
    ASSERT_EQ(viewClass->CreateView(0, &document, &view.p), S_OK);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->QueryInterface(IID_IClientWindow, reinterpret_cast<void **>(&client.p)), S_OK);
    frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame.Attr.X = frame.Attr.Y = 0;
    frame.Attr.W = width + 100;
    frame.Attr.H = height + 100;
    ASSERT_TRUE(frame.Create());
    site.parent = frame.GetHandle();
    ASSERT_EQ(client->CreateWindow(&site, &hwnd), S_OK);
    ASSERT_NE(hwnd, nullptr);
    ::MoveWindow(hwnd, 0, 0, width, height, TRUE);
    ::ShowWindow(hwnd, SW_SHOW);
    window = static_cast<VEKOwlDocView<Window> *>(static_cast<IDocView2 *>(view.p))->Window();
    ASSERT_NE(window, nullptr);
  }
  ~HostedView() {
    if (client) client->DestroyWindow();
  }

  viewtest::Document document;
  CComPtr<IDocView> view;
  CComPtr<IClientWindow> client;
  owl::TWindow frame{nullptr, u"Host", nullptr};
  viewtest::Site site;
  HWND hwnd = nullptr;
  Window *window = nullptr;
};

}  // namespace exttest
