// The window system's clipboard store bridged to the desktop's clipboard. The store's
// formats are offered by name and rendered only when the desktop asks; the desktop's data
// enters as promised formats, read only when the program asks.
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <map>
#include <string>
#include <vector>

#include "platform/qt/internal.h"
#include "platform/qt/mime.h"
#include "platform/win/clipboard.h"
#include "platform/win/desktopclipboard.h"

namespace qv::qt::detail {

namespace {

// Pairs one store format with one MIME name. On the way out a format may appear in several offers,
// one per name; on the way in each format appears once.
struct Offer {
  UINT format;
  std::string mime;
};

// Holds only names until the desktop asks for one; retrieveData then renders it from the store.
// The sequence number ties the offers to one state of the store.
class StoreMimeData : public QMimeData {
 public:
  StoreMimeData(DWORD sequence, std::vector<Offer> offers)
      : sequence_(sequence), offers_(std::move(offers)) {}

  QStringList formats() const override {
    QStringList out;
    for (auto &o : offers_) out << QString::fromStdString(o.mime);
    return out;
  }
  bool hasFormat(const QString &mime) const override { return Find(mime) != nullptr; }

 protected:
  QVariant retrieveData(const QString &mime, QMetaType) const override {
    const Offer *o = Find(mime);
    if (!o) return {};
    auto cached = cache_.find(o->mime);
    // Looked up before the sequence check, so a form already rendered can still be pasted after
    // the store has moved on.
    if (cached != cache_.end()) return cached->second;
    // The store changed since it was offered: what was offered is gone.
    if (GetClipboardSequenceNumber() != sequence_) return {};
    // Failures are not cached, so a later request for the same name tries again.
    if (!OpenClipboard(nullptr)) return {};
    qv::win::DesktopClipboardRead desktop;
    std::vector<uint8_t> bytes;
    bool ok = ExportFormat(o->format, GetClipboardData(o->format), o->mime, &bytes);
    CloseClipboard();
    if (!ok) return {};
    QByteArray data(reinterpret_cast<const char *>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    cache_[o->mime] = data;
    return data;
  }

 private:
  // The result points into offers_, which is never changed after construction.
  const Offer *Find(const QString &mime) const {
    std::string m = mime.toStdString();
    for (auto &o : offers_)
      if (o.mime == m) return &o;
    return nullptr;
  }

  DWORD sequence_;
  std::vector<Offer> offers_;
  // Mutable because Qt declares retrieveData const; holds successful renderings only.
  mutable std::map<std::string, QByteArray> cache_;
};

struct Bridge {
  // Turns null by itself when the clipboard deletes the object, so ImportDesktop never compares
  // against a dangling pointer.
  QPointer<QMimeData> ours;  // what this program put on the desktop's clipboard
  // The store's sequence number just after the last import. If that was 12, ExportStore skips 12
  // and exports again at 13, so imported data is not echoed back.
  DWORD importedSequence = 0;
  QMetaObject::Connection changed;
  QThread *thread = nullptr;
};

// Null while no bridge is installed; ExportStore and ImportDesktop test it first.
Bridge *g_bridge = nullptr;

void ExportStore() {
  if (!g_bridge) return;
  // Taken before opening: if the store changes in between, the offers carry the older number and
  // uncached reads return nothing.
  DWORD sequence = GetClipboardSequenceNumber();
  if (sequence == g_bridge->importedSequence) return;  // the desktop's own data
  if (!OpenClipboard(nullptr)) {
    RunOnDesktop(ExportStore);  // somebody has it open: once more later
    return;
  }
  std::vector<UINT> formats;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
  CloseClipboard();
  std::vector<Offer> offers;
  for (UINT f : formats)
    for (auto &mime : MimeTypesFor(f)) {
      // Two formats can share a name: a metafile and a DIB both give image/png. The format
      // enumerated first keeps it.
      bool dup = false;
      for (auto &o : offers) dup |= o.mime == mime;
      if (!dup) offers.push_back({f, mime});
    }
  auto *data = new StoreMimeData(sequence, std::move(offers));
  // Set before setMimeData, whose change signal may run ImportDesktop at once; it must already
  // recognise this object. The clipboard takes ownership of it.
  g_bridge->ours = data;
  QGuiApplication::clipboard()->setMimeData(data);
}

// The desktop's name to read for each store format, in the order preferred.
std::vector<Offer> DesktopOffers(const QMimeData *md) {
  static const char *const kPreferred[] = {"text/plain;charset=utf-8",
                                           "text/plain",
                                           "text/plain;charset=utf-16",
                                           "text/uri-list",
                                           "image/emf",
                                           "image/png"};
  std::vector<Offer> out;
  auto add = [&out](const std::string &mime) {
    UINT f = FormatForMime(mime);
    if (!f) return;
    // The first name for a format wins: with both plain and UTF-8 text on offer, the UTF-8 name is
    // kept.
    for (auto &o : out)
      if (o.format == f) return;
    out.push_back({f, mime});
  };
  QStringList names = md->formats();
  for (const char *p : kPreferred)
    if (names.contains(QLatin1String(p))) add(p);
  // Adds what the preferred list does not name, such as custom types; repeats drop out in add.
  for (const QString &n : names) add(n.toStdString());
  return out;
}

void ImportDesktop() {
  if (!g_bridge) return;
  const QMimeData *md = QGuiApplication::clipboard()->mimeData();
  if (!md || md == g_bridge->ours.data()) return;
  std::vector<Offer> offers = DesktopOffers(md);
  std::vector<UINT> formats;
  for (auto &o : offers) formats.push_back(o.format);
  QThread *thread = g_bridge->thread;
  // Captures copies, since the promise may be called in long after this function returns.
  qv::win::PromiseClipboardContents(formats, [offers, thread](UINT format) -> HANDLE {
    // The desktop's clipboard is read on its own thread only.
    if (QThread::currentThread() != thread) return nullptr;
    // Fetched again because the earlier md pointer may no longer be valid.
    const QMimeData *now = QGuiApplication::clipboard()->mimeData();
    if (!now) return nullptr;
    for (auto &o : offers) {
      if (o.format != format) continue;
      QByteArray bytes = now->data(QString::fromStdString(o.mime));
      if (static_cast<size_t>(bytes.size()) > kMaxDesktopBytes) return nullptr;
      return ImportFormat(format, o.mime, reinterpret_cast<const uint8_t *>(bytes.constData()),
                          static_cast<size_t>(bytes.size()));
    }
    return nullptr;
  });
  // Read after promising, so the number includes the change the promise itself made.
  g_bridge->importedSequence = GetClipboardSequenceNumber();
}

}  // namespace

void InstallClipboardBridge() {
  if (g_bridge) return;
  g_bridge = new Bridge;
  g_bridge->thread = QThread::currentThread();
  g_bridge->changed =
      QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, ImportDesktop);
  qv::win::SetClipboardObserver([] { RunOnDesktop(ExportStore); });
}

void RemoveClipboardBridge() {
  if (!g_bridge) return;
  // Both sources of calls are cut before the bridge is deleted; an ExportStore still queued finds
  // g_bridge null and returns.
  qv::win::SetClipboardObserver(nullptr);
  QObject::disconnect(g_bridge->changed);
  delete g_bridge;
  g_bridge = nullptr;
}

}  // namespace qv::qt::detail
