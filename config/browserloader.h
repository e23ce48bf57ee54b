// The page loader of the browser windows: addresses under a fixed prefix served from the
// members of TAR archives (one archive file, or every file of a folder), read through the
// TAR reader component (class 0x80220001).
//
// Requests: the address is cut at its first "#", "%20" becomes a blank (no other escape is
// decoded), and without case sensitivity it is lower-cased; it must begin with the prefix,
// and what follows names the member. The first archive holding that name serves it; archives
// of a folder are taken in name order. The MIME type comes from the extension.
//
// Streams: Seek origins are 0 current, 1 end, 2 start, with 32-bit wrapping. A reader
// failing inside a member ends the stream with that failure.
//
// Threads: no locks of their own; the TAR factory is fetched under one.
#pragma once

#include <vector>

#include "config/browserwindows.h"
#include "platform/com/refcount.h"
#include "platform/vek/tarreader.h"

namespace ZEL {

// The MIME type of a request path by its last component's extension; empty when unknown.
ZEL::String BrowserMimeTypeOf(const ZEL::String &path);

// Starts with count 0.
class BrowserLoaderBase : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>,
                                                IZELBrowserResourceLoader> {
 public:
  BrowserLoaderBase(const ZEL::String &prefix, bool caseSensitive);
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP GetResource(IZELString *address, IZELString **mime,
                           IZELStreamReader **stream) override;

  ~BrowserLoaderBase() override = default;
  // The subclass's search: true with the MIME type and a stream.
  virtual bool OpenResource(const ZEL::String &address, ZEL::String *mime,
                            CComPtr<IZELStreamReader> *stream) = 0;
  // The member path the address asks for; false when it lies outside the prefix.
  bool MemberNameOf(const ZEL::String &address, ZEL::String *path) const;
  const ZEL::String &Prefix() const { return prefix_; }

 protected:
  ZEL::String prefix_;
  bool caseSensitive_;
};

class BrowserVoskTARLoader : public BrowserLoaderBase {
 public:
  // `factory` null: the TAR reader component of the class registry.
  BrowserVoskTARLoader(const ZEL::String &prefix, bool caseSensitive, const ZEL::String &location,
                       IZELVoskTarReaderFactory *factory = nullptr);
  ~BrowserVoskTARLoader() override;
  bool OpenResource(const ZEL::String &address, ZEL::String *mime,
                    CComPtr<IZELStreamReader> *stream) override;
  size_t ArchiveCount() const { return archives_.size(); }

 private:
  void OpenArchives();
  ZEL::String location_;
  CComPtr<IZELVoskTarReaderFactory> factory_;
  std::vector<CComPtr<IZELVoskTarReader>> archives_;
};

// One archive member, read through a reader of its own. Starts with count 0.
class VoskTARStream
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>, IZELStreamReader> {
 public:
  // Opens the entry on `reader` (taken over); check Opened().
  VoskTARStream(IZELVoskTarReader *reader, ULONGLONG entry);
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP Read(void *buffer, ULONG size, ULONG count, ULONG *read) override;
  STDMETHODIMP Seek(LONG offset, DWORD origin) override;
  STDMETHODIMP GetPosition(ULONG *position) override;
  STDMETHODIMP_(bool) IsAtEnd() override { return atEnd_; }
  ~VoskTARStream() override;
  bool Opened() const { return opened_; }

 private:
  // Reads into buffer; position and atEnd follow. The reader's failure is returned.
  HRESULT ReadMember(void *buffer, DWORD count, DWORD *got);
  CComPtr<IZELVoskTarReader> reader_;
  ULONGLONG entry_;
  ULONG position_ = 0;
  bool atEnd_ = false;
  bool opened_ = false;
};

}  // namespace ZEL
