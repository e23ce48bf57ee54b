/*
 * Resolves page addresses to members of TAR archives and hands each back as a readable stream with
 * a MIME type. GetResource tidies the address and calls the subclass's OpenResource, which opens
 * the archives on demand, gets the member name from MemberNameOf and scans the entries in order.
 * The readers kept by the loader are used for listing and cloning; a hit gives a clone to a new
 * VoskTARStream, so streams don't read through a shared reader. A stream only reads forward, and
 * Seek builds on that by reopening the entry or by reading bytes and discarding them.
 */
#include "config/browserloader.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "framework/vekcore.h"
#include "platform/base/wcrt.h"

namespace ZEL {
namespace {

constexpr DWORD kTarNameFlags = 0xC0000000;
// Upper bound of a single discarding read in Seek.
constexpr DWORD kScratchBytes = 64 * 1024;

std::u16string Lower(std::u16string text) {
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// Every "%20" as a blank.
std::u16string Blanks(const std::u16string &text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Near the end of the text compare sees fewer than three characters and simply doesn't match,
    // so a trailing "%2" is copied as it is. "a%20b" becomes "a b".
    if (text.compare(i, 3, u"%20") == 0) {
      out += u' ';
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The TAR reader factory of the class registry, kept once found.
IZELVoskTarReaderFactory *RegistryTarFactory() {
  static std::mutex lock;
  static CComPtr<IZELVoskTarReaderFactory> factory;
  std::lock_guard<std::mutex> hold(lock);
  // A failed lookup leaves the pointer null, so the next call tries again. The caller gets a
  // borrowed pointer; the static keeps the reference.
  if (!factory) {
    if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
      registry->GetClassObject(kVEKTarReaderClassId, IID_IZELVoskTarReaderFactory,
                               reinterpret_cast<void **>(&factory.p));
  }
  return factory;
}

}  // namespace

ZEL::String BrowserMimeTypeOf(const ZEL::String &path) {
  static const struct {
    const char16_t *extension;
    ZEL::String mime;
  } kTable[] = {
      {u".html", u"text/html"},
      {u".htm", u"text/html"},
      {u".css", u"text/css"},
      {u".js", u"text/javascript"},
      {u".gif", u"image/gif"},
      {u".png", u"image/png"},
      {u".jpeg", u"image/jpeg"},
      {u".jpg", u"image/jpeg"},
      {u".cur", u"application/octet-stream"},
      {u".txt", u"text/plain"},
  };
  const std::u16string text = path.ToStdWString();
  // The extension is looked for only after the last slash, so a dot in a folder name doesn't
  // count: "img.d/readme" has no type, while "img.d/Pic.PNG" gives ".png" and image/png.
  const size_t slash = text.find_last_of(u'/');
  const std::u16string last = slash == std::u16string::npos ? text : text.substr(slash + 1);
  const size_t dot = last.find_last_of(u'.');
  if (dot == std::u16string::npos) return {};
  const std::u16string extension = Lower(last.substr(dot));
  for (const auto &row : kTable)
    if (extension == row.extension) return row.mime;
  return {};
}

// ---- BrowserLoaderBase

BrowserLoaderBase::BrowserLoaderBase(const ZEL::String &prefix, bool caseSensitive)
    : prefix_(ZEL::String::FromStdWString(Lower(prefix.ToStdWString()))),
      caseSensitive_(caseSensitive) {}

STDMETHODIMP BrowserLoaderBase::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IZELBrowserResourceLoader>(this, iid, out);
}

bool BrowserLoaderBase::MemberNameOf(const ZEL::String &address, ZEL::String *path) const {
  std::u16string text = address.ToStdWString();
  if (!caseSensitive_) text = Lower(text);
  const std::u16string prefix = prefix_.ToStdWString();
  if (!prefix.empty() && text.find(prefix) != 0) return false;
  *path = ZEL::String::FromStdWString(text.substr(prefix.size()));
  return true;
}

STDMETHODIMP BrowserLoaderBase::GetResource(IZELString *address, IZELString **mime,
                                            IZELStreamReader **stream) {
  if (!address || !mime || !stream) return E_INVALIDARG;
  // The strings, containers and file system calls below may throw; catching everything here keeps
  // C++ exceptions from crossing the COM boundary.
  try {
    std::u16string text = ZEL::String::FromInterface(address).ToStdWString();
    // The fragment is cut before blanks are decoded, so only a literal "#" ends the address.
    if (const size_t hash = text.find(u'#'); hash != std::u16string::npos) text.resize(hash);
    text = Blanks(text);
    ZEL::String type;
    CComPtr<IZELStreamReader> reader;
    if (!OpenResource(ZEL::String::FromStdWString(text), &type, std::addressof(reader)) || !reader)
      return E_FAIL;
    // The results are handed out only after the resource was opened; Detach moves the stream's
    // reference to the caller.
    type.GetInterface(mime);
    *stream = reader.Detach();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

// ---- BrowserVoskTARLoader

BrowserVoskTARLoader::BrowserVoskTARLoader(const ZEL::String &prefix, bool caseSensitive,
                                           const ZEL::String &location,
                                           IZELVoskTarReaderFactory *factory)
    : BrowserLoaderBase(prefix, caseSensitive), location_(location), factory_(factory) {}

BrowserVoskTARLoader::~BrowserVoskTARLoader() { archives_.clear(); }

void BrowserVoskTARLoader::OpenArchives() {
  // A factory given to the constructor takes precedence over the one in the class registry.
  IZELVoskTarReaderFactory *factory = factory_ ? factory_.p : RegistryTarFactory();
  if (!factory) return;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path location(location_.ToUtf8());
  std::vector<fs::path> files;
  if (fs::is_regular_file(location, error)) {
    files.push_back(location);
  } else if (fs::is_directory(location, error)) {
    for (const auto &entry : fs::directory_iterator(location, error))
      if (entry.is_regular_file(error)) files.push_back(entry.path());
    // Directory iteration has no defined order. Sorting makes it predictable which archive wins
    // when two hold the same name: "a.tar" is searched before "b.tar".
    std::sort(files.begin(), files.end());
  }
  for (const fs::path &file : files) {
    CComPtr<IZELVoskTarReader> reader;
    const ZEL::String path = ZEL::String::FromUtf8(file.string());
    // A file the factory can't open as an archive is skipped, so other files in the folder do no
    // harm.
    if (SUCCEEDED(factory->OpenArchive(path.AsInterface(), &reader)) && reader)
      archives_.push_back(reader);
  }
}

bool BrowserVoskTARLoader::OpenResource(const ZEL::String &address, ZEL::String *mime,
                                        CComPtr<IZELStreamReader> *stream) {
  // Opening is put off until the first request and tried again on later ones as long as no archive
  // could be opened. Once one is open, the list stays as it is.
  if (archives_.empty()) OpenArchives();
  if (archives_.empty()) return false;
  ZEL::String request;
  if (!MemberNameOf(address, &request)) return false;
  const std::u16string wanted = request.ToStdWString();
  for (IZELVoskTarReader *archive : archives_) {
    ULONGLONG count = 0;
    if (FAILED(archive->GetEntryCount(&count))) continue;
    for (ULONGLONG entry = 0; entry < count; ++entry) {
      ZEL::String name;
      if (FAILED(archive->GetEntryName(entry, kTarNameFlags, name.Out()))) continue;
      const std::u16string text = name.ToStdWString();
      // The wanted name was already lower-cased by MemberNameOf when case doesn't matter, so only
      // the entry's name needs it here.
      if (caseSensitive_ ? text != wanted : Lower(text) != wanted) continue;
      CComPtr<IZELVoskTarReader> own;
      // The stream gets a clone because it keeps an entry open and moves through it, while the
      // kept reader goes on serving later searches. If cloning or opening fails, the request fails
      // without trying the remaining archives.
      if (FAILED(archive->Clone(&own)) || !own) return false;
      CComPtr<VoskTARStream> made(new VoskTARStream(own, entry));
      if (!made->Opened()) return false;
      *stream = made.p;
      *mime = BrowserMimeTypeOf(request);
      return true;
    }
  }
  return false;
}

// ---- VoskTARStream

VoskTARStream::VoskTARStream(IZELVoskTarReader *reader, ULONGLONG entry)
    : reader_(reader), entry_(entry) {
  // A constructor can't return a failure, so the outcome is kept for Opened(), and the destructor
  // closes the entry only when it is open.
  opened_ = reader_ && SUCCEEDED(reader_->OpenEntry(entry_));
}

VoskTARStream::~VoskTARStream() {
  if (reader_ && opened_) reader_->CloseEntry();
}

STDMETHODIMP VoskTARStream::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IZELStreamReader>(this, iid, out);
}

// Both Read and Seek come through here, which keeps position_ and atEnd_ in step with the reader.
// S_FALSE marks the end but may still bring bytes, and these are counted.
HRESULT VoskTARStream::ReadMember(void *buffer, DWORD count, DWORD *got) {
  *got = 0;
  const HRESULT hr = reader_->Read(buffer, count, got);
  if (FAILED(hr)) {
    *got = 0;
    atEnd_ = true;
    return hr;
  }
  // Keeps the count within the buffer even if the reader reports more than was asked for.
  if (*got > count) *got = count;
  position_ += *got;
  // No bytes without the end reported: nothing more will come.
  if (hr == S_FALSE || (*got == 0 && count > 0)) atEnd_ = true;
  return hr;
}

STDMETHODIMP VoskTARStream::Read(void *buffer, ULONG size, ULONG count, ULONG *read) {
  if (!buffer || !read) return E_INVALIDARG;
  *read = 0;
  if (atEnd_) return S_OK;
  // Multiplied in 64 bits so that the product can't wrap before the check: 65536 times 65536 would
  // be 0 in 32 bits, but is seen here as too large.
  const ULONGLONG total = static_cast<ULONGLONG>(size) * count;
  if (total > 0xFFFFFFFFull) return E_INVALIDARG;
  DWORD got = 0;
  // The count handed back is in bytes, not in elements of the given size. An end reached during
  // the read is reported as S_OK; callers learn of it from IsAtEnd.
  const HRESULT hr = ReadMember(buffer, static_cast<DWORD>(total), &got);
  *read = got;
  return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP VoskTARStream::Seek(LONG offset, DWORD origin) {
  ULONG target = 0;
  switch (origin) {
    case 0:
      // A negative offset works through unsigned wrapping: from position 100, an offset of -40
      // gives 60.
      target = position_ + static_cast<ULONG>(offset);
      break;
    case 1: {
      ULONGLONG size = 0;
      // A size that is unknown or doesn't fit in 32 bits is taken as 0. Otherwise a 1000-byte
      // member with offset -200 gives the target 800.
      if (FAILED(reader_->GetEntrySize(entry_, &size)) || size >= 0xFFFFFFFFull) size = 0;
      target = static_cast<ULONG>(size) + static_cast<ULONG>(offset);
      break;
    }
    case 2:
      target = static_cast<ULONG>(offset);
      break;
    default:
      return E_INVALIDARG;
  }
  // The reader can't step back, so an earlier target means opening the entry anew and reading from
  // its start. Going from 100 to 60 reads 60 bytes again. If reopening fails, the stream is left
  // at its end with position 0.
  if (target < position_) {
    reader_->CloseEntry();
    opened_ = SUCCEEDED(reader_->OpenEntry(entry_));
    atEnd_ = false;
    position_ = 0;
    if (!opened_) {
      atEnd_ = true;
      return E_FAIL;
    }
  }
  std::vector<char> scratch;
  // Moves forward by reading into a scratch buffer: skipping 150000 bytes takes reads of 65536,
  // 65536 and 18928 when each is filled. A target beyond the member stops at its end and still
  // answers S_OK, so GetPosition tells where the stream really is.
  while (position_ < target && !atEnd_) {
    const DWORD want = std::min<ULONG>(target - position_, kScratchBytes);
    // The wanted size never grows from one pass to the next, so only the first pass allocates.
    if (scratch.size() < want) scratch.resize(want);
    DWORD got = 0;
    const HRESULT hr = ReadMember(scratch.data(), want, &got);
    if (FAILED(hr)) return hr;
    // A reader that gives nothing without reporting the end would never get there.
    if (got == 0 && hr != S_FALSE) return E_FAIL;
  }
  return S_OK;
}

STDMETHODIMP VoskTARStream::GetPosition(ULONG *position) {
  if (!position) return E_INVALIDARG;
  *position = position_;
  return S_OK;
}

}  // namespace ZEL
