// The configuration report's "Documents" section: a block per open recording with its data
// object, the lines each document's facts give, and the text with no document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/localeinfo.h"
#include "trevo/app/configdocuments.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/doc_fixtures.h"
#include "utility/text/numtext.h"

namespace trevotest {
namespace {

// Checks the report text at two levels. DocumentsText is given real documents and must equal the
// blocks DocumentBlock makes from FactsOf each of them, so the joining is tested apart from the
// wording. DocumentBlock is then given hand-filled DocumentFacts, which lets every line be
// compared literally without a recording. The number lines depend on the user locale, which the
// second test sets and puts back.
TEST_F(DocTest, TwoDocumentsGiveTwoBlocksAndTheChangedOneSaysSo) {
  doc->SetTitle(u"Rat 3");
  doc->DataInfo()->SetDirty(true);
  auto saved = std::make_unique<DTrevoDocument>();
  saved->InitDoc();
  ASSERT_TRUE(saved->SetDocPath(u"/tmp/rat4.zeltvo"));
  saved->SetTitle(u"Rat 4");
  saved->DataInfo()->SetDirty(false);
  DTrevoDocument bare;  // no data object: left out
  // The bare document and the null entry leave no trace, not even a separator; the other two keep
  // their order in the list.
  const std::u16string text = DocumentsText({doc, &bare, nullptr, saved.get()}, nullptr);

  const std::u16string first = DocumentBlock(FactsOf(*doc), nullptr);
  const std::u16string second = DocumentBlock(FactsOf(*saved), nullptr);
  EXPECT_EQ(text, first + u"\r\n" + second);
  // rfind with position 0 can match only at the start, so this tests a prefix: title, change mark
  // and location must open the block.
  EXPECT_EQ(first.rfind(u"Rat 3 (changed)\r\n  Location: Not saved\r\n", 0), 0u)
      << ZEL::String::FromStdWString(first).ToUtf8();
  EXPECT_EQ(second.rfind(u"Rat 4\r\n  Location: /tmp/rat4.zeltvo\r\n", 0), 0u)
      << ZEL::String::FromStdWString(second).ToUtf8();
  // Each block ends with an empty line.
  EXPECT_EQ(first.substr(first.size() - 4), u"\r\n\r\n");
  EXPECT_NE(first.find(u"\r\n  Recording device: None\r\n"), std::u16string::npos);

  // A list whose documents all lack a data object reads the same as an empty list.
  EXPECT_EQ(DocumentsText({&bare}, nullptr), u"No documents currently open\r\n");
  EXPECT_EQ(DocumentsText({}, nullptr), u"No documents currently open\r\n");
}

TEST(DocumentBlock, LinesFromTheDocumentsFacts) {
  // The expected "1,234,567" uses this locale's digit grouping; with another locale the separator
  // could differ.
  ASSERT_TRUE(qv::SetUserLocale("en_US"));
  DocumentFacts facts;
  facts.title = u"ECG";
  facts.path = u"/data/ecg.zeltvo";
  facts.createdBy = u"Quorvane 9";
  facts.modifiedBy = u"Quorvane 10";
  facts.sampling = true;
  facts.samples = 1234567;
  facts.displayedChannels = 4;
  facts.dataChannels = 8;
  facts.device = u"Bench amplifier";
  // 4 of 10 megabytes remain, so the saving is 1 - 4/10, the 60% in the expected line.
  facts.uncompressed = 10ull << 20;
  facts.compressed = 4ull << 20;
  EXPECT_EQ(DocumentBlock(facts, nullptr),
            u"ECG\r\n"
            u"  Location: /data/ecg.zeltvo\r\n"
            u"  Created by: Quorvane 9\r\n"
            u"  Last modified by: Quorvane 10\r\n"
            u"  Currently sampling data\r\n"
            u"  Contains 1,234,567 samples\r\n"
            u"  Displaying 4 channels of 8 data channels\r\n"
            u"  Recording device: Bench amplifier\r\n"
            u"  Data compression 60% (compressed from " +
                ZEL::FormatByteSize(double(10 << 20)).ToStdWString() + u" to " +
                ZEL::FormatByteSize(double(4 << 20)).ToStdWString() +
                u")\r\n"
                u"\r\n");

  // The sample and channel lines by their counts.
  const struct {
    // Each count chooses its own singular or plural, as in "2 channels of 1 data channel". With 0
    // data channels the "of" part is dropped altogether.
    ULONGLONG samples;
    LONG displayed, data;
    const char16_t *samplesLine, *channelsLine;
  } cases[] = {
      {1, 1, 1, u"Contains 1 sample", u"Displaying 1 channel of 1 data channel"},
      {0, 1, 0, u"Contains 0 samples", u"Displaying 1 channel"},
      {2, 1, 3, u"Contains 2 samples", u"Displaying 1 channel of 3 data channels"},
      {999, 2, 1, u"Contains 999 samples", u"Displaying 2 channels of 1 data channel"},
      {1000, 0, 0, u"Contains 1,000 samples", u"Displaying 0 channels"},
  };
  for (const auto &c : cases) {
    // Only the title and the three counts are filled. The default facts account for the rest: "Not
    // saved", device "None", and no creator, sampling or compression line.
    DocumentFacts f;
    f.title = u"T";
    f.samples = c.samples;
    f.displayedChannels = c.displayed;
    f.dataChannels = c.data;
    const std::u16string block = DocumentBlock(f, nullptr);
    const std::u16string expected = std::u16string(u"T\r\n  Location: Not saved\r\n  ") +
                                    c.samplesLine + u"\r\n  " + c.channelsLine +
                                    u"\r\n  Recording device: None\r\n\r\n";
    EXPECT_EQ(block, expected) << ZEL::String::FromStdWString(block).ToUtf8();
  }
  // Null takes back the locale set above, so later tests in this process do not run under it.
  qv::SetUserLocale(nullptr);
}

}  // namespace
}  // namespace trevotest
