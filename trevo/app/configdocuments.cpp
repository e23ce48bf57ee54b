/*
 * Builds the text of one configuration report section from the open documents. WriteText gathers
 * the manager's documents, DocumentsText drops those without a data object and joins the rest,
 * FactsOf reads one document into a plain DocumentFacts, and DocumentBlock turns those facts into
 * lines with strings from the module. The facts are the only link between reading and writing, so
 * a block can be built from plain values with no document at hand.
 */
#include "trevo/app/configdocuments.h"

#include <sstream>

#include "data/recording/datainterfaces.h"
#include "platform/base/utf16.h"
#include "platform/com/atlbase.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "utility/text/formatstream.h"
#include "utility/locale/localesetup.h"
#include "utility/text/numtext.h"
#include "utility/text/resstring.h"
#include "utility/text/stringstream.h"

namespace {

constexpr DWORD kAllKinds = 0xC0002000;

// Ids of the block's texts.
enum : UINT {
  kChanged = 18530,
  kLocation = 18531,
  kNotSaved = 18533,
  kCreatedBy = 18534,
  kLastModifiedBy = 18535,
  kSampling = 18537,
  kOneSample = 18538,
  kSamples = 18539,
  kOneOfOne = 18540,
  kOne = 18541,
  kOneOfMany = 18542,
  kManyOfOne = 18543,
  kMany = 18544,
  kManyOfMany = 18545,
  kDevice = 18546,
  kNone = 18547,
  kCompression = 18548,
};

template <class... A>
std::u16string Fill(const ZEL::String &format, const A &...args) {
  // The fold passes the arguments to the format stream from left to right, so their order at the
  // call must suit the format string. The inner scope ends the format stream before the text is
  // taken from out.
  ZEL::OStringStream out;
  ZEL::ImbueWide(out);
  {
    ZEL::OFormatStream f(out, format);
    (f << ... << args);
    f.Complete();
  }
  return out.str().ToStdWString();
}

// A count with the digit grouping of the user's locale.
std::u16string Grouped(ULONGLONG value) {
  std::ostringstream out;
  // Only the digit punctuation is replaced; everything else stays that of the classic locale.
  out.imbue(std::locale(std::locale::classic(), new RegionalNumpunct<char>(u"")));
  out << value;
  return qv::Utf8ToUtf16(out.str());
}

}  // namespace

DocumentFacts FactsOf(DTrevoDocument &document) {
  DocumentFacts facts;
  if (document.GetTitle()) facts.title = document.GetTitle();
  facts.modified = document.IsDirty();
  if (document.GetDocPath()) facts.path = document.GetDocPath();
  DocDataInfo *data = document.DataInfo();
  // Without a data object only the title, the modified mark and the path are filled; the other
  // facts keep their defaults.
  if (!data) return facts;
  facts.createdBy = data->CreatorText().ToStdWString();
  facts.modifiedBy = data->LastWriterText().ToStdWString();
  if (IAutoTrevoDoc *automation = data->AutoInterface()) {
    VARIANT_BOOL sampling = VARIANT_FALSE;
    // Only an exact S_OK counts: another success code such as S_FALSE reads as not sampling.
    facts.sampling = automation->IsSampling(0, &sampling, 0) == S_OK && sampling != VARIANT_FALSE;
  }
  ZELData::TrevoMemData *recording = data->GetMemData();
  facts.dataChannels = recording->ChannelCount();
  facts.displayedChannels = LONG(data->Display().NumChannels());
  CComPtr<IRecordData> records;
  // The result is not tested because the pointer is: without this interface the sample total stays
  // 0.
  recording->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&records.p));
  if (records) {
    // Adds up the samples of each channel in each record. A failed call or a count below 1 adds
    // nothing, which also keeps a negative count from becoming a huge unsigned number. Two records
    // of two channels giving 100, 100, a failure and 50 make 250.
    for (DWORD record = 0; record < recording->RecordCount(); ++record)
      for (LONG channel = 0; channel < facts.dataChannels; ++channel) {
        LONG n = 0;
        if (SUCCEEDED(records->GetNumSamples(kAllKinds, record, DWORD(channel), &n)) && n > 0)
          facts.samples += ULONGLONG(n);
      }
  }
  return facts;
}

std::u16string DocumentBlock(const DocumentFacts &facts, HMODULE module) {
  const auto res = [module](UINT id) { return ZEL::GetResString(module, id, true); };
  const std::u16string end = u"\r\n", indent = u"  ";
  std::u16string text = facts.title;
  if (facts.modified) text += u" (" + res(kChanged).ToStdWString() + u")";
  text += end;
  text += indent +
          Fill(res(kLocation),
               facts.path.empty() ? res(kNotSaved) : ZEL::String::FromStdWString(facts.path)) +
          end;
  if (!facts.createdBy.empty())
    text += indent + res(kCreatedBy).ToStdWString() + u": " + facts.createdBy + end;
  if (!facts.modifiedBy.empty())
    text += indent + res(kLastModifiedBy).ToStdWString() + u": " + facts.modifiedBy + end;
  if (facts.sampling) text += indent + res(kSampling).ToStdWString() + end;
  // Only exactly 1 takes the singular text; 0 goes through the plural format like larger counts.
  text += indent +
          (facts.samples == 1
               ? res(kOneSample).ToStdWString()
               : Fill(res(kSamples), ZEL::String::FromStdWString(Grouped(facts.samples)))) +
          end;
  // The displayed count d picks the row and the data count n the text in it. With d = 4 and n = 16
  // the format gets both numbers; with d = 1 and n = 16 it gets only 16. When n is below 1 the
  // text without a total is used, and d = 0 falls in the plural row.
  const LONG d = facts.displayedChannels, n = facts.dataChannels;
  std::u16string channels;
  if (d == 1)
    channels = n == 1  ? res(kOneOfOne).ToStdWString()
               : n < 1 ? res(kOne).ToStdWString()
                       : Fill(res(kOneOfMany), n);
  else
    channels = n == 1  ? Fill(res(kManyOfOne), d)
               : n < 1 ? Fill(res(kMany), d)
                       : Fill(res(kManyOfMany), d, n);
  text += indent + channels + end;
  text += indent + res(kDevice).ToStdWString() +
          (facts.device.empty() ? res(kNone).ToStdWString() : facts.device) + end;
  // An unknown size of 0 is skipped, which also avoids dividing by zero. The cast cuts toward
  // zero: 3000 bytes stored in 1000 give 66, and 1000 stored in 1500 give -50.
  if (facts.uncompressed != 0) {
    const int percent = int((1.0 - double(facts.compressed) / double(facts.uncompressed)) * 100.0);
    text += indent +
            Fill(res(kCompression), percent, ZEL::FormatByteSize(double(facts.uncompressed)),
                 ZEL::FormatByteSize(double(facts.compressed))) +
            end;
  }
  return text + end;
}

STDMETHODIMP ConfigDocuments::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKConfigInfo>(this, iid, out);
}

STDMETHODIMP_(ULONG) ConfigDocuments::Release() { return m_refs.Release(this); }

ZEL::String ConfigDocuments::Title() { return ZEL::GetResString(m_module, 18521, true); }

std::u16string DocumentsText(const std::vector<DTrevoDocument *> &documents, HMODULE module) {
  std::u16string text;
  bool any = false;
  for (DTrevoDocument *document : documents) {
    // A null entry is expected here: WriteText stores one for a document of another class.
    if (!document || !document->DataInfo()) continue;
    // The separator goes before each block but the first one written, so skipped documents leave
    // no stray empty lines.
    if (any) text += u"\r\n";
    text += DocumentBlock(FactsOf(*document), module);
    any = true;
  }
  if (!any) text = ZEL::GetResString(module, 18554, true).ToStdWString() + u"\r\n";
  return text;
}

void ConfigDocuments::WriteText(ZEL::WOStream &out, DWORD) {
  std::vector<DTrevoDocument *> documents;
  // Without a manager the list stays empty and the section consists of the text for no documents.
  if (m_manager)
    for (owl::TDocument *doc : m_manager->GetDocList())
      documents.push_back(dynamic_cast<DTrevoDocument *>(doc));
  out << DocumentsText(documents, m_module);
}
