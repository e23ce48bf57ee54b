// Export as text: results, the file beside the target, regional settings and progress.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "trevo/commands/exporthandlers.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "utility/text/widestream.h"
#include "utility/xzel.h"

namespace {

using namespace trevotest;
namespace fs = std::filesystem;

// The record number fills the high 32 bits and the tick the low 32, so positions compare by record
// first: Pos(1, 100) is 0x100000064 and lies after each tick of record 0.
ULONGLONG Pos(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }

// The switches below are set by a test before it exports, and the vectors and the check count are
// read afterwards. A Progress keeps a plain pointer to this object, so the seam must outlive it.
struct Seam : trevotest::FakeHost {
  struct Progress : Trevo::ProgressFace {
    explicit Progress(Seam *s) : s(s) {}
    // The increment is the left operand, so a look is counted even when nothing is to be
    // cancelled. The second condition keeps the default cancelAt of 0 from cancelling at once;
    // with cancelAt 1 the first look cancels.
    bool Check() override { return ++s->checks >= s->cancelAt && s->cancelAt > 0; }
    Seam *s;
  };
  std::unique_ptr<Trevo::ProgressFace> OpenProgress(DWORD steps, const ZEL::String &) override {
    // The parameter hides the member of the same name, hence the explicit this.
    this->steps.push_back(steps);
    return std::make_unique<Progress>(this);
  }
  int RunTextOptionsDialog(DocDataInfo &, const ZEL::String &,
                           Trevo::DataExportOptions &options) override {
    // The incoming value is noted before it is changed, so a test can see what an earlier export
    // left behind. A setIgnore of -1 leaves the option alone; 0 and 1 force it.
    seenIgnore.push_back(options.ignoreRegionalSettings);
    if (setIgnore >= 0) options.ignoreRegionalSettings = setIgnore != 0;
    return answer;
  }
  void ReportError(UINT id) override { errors.push_back(id); }
  int answer = IDOK, setIgnore = -1, checks = 0, cancelAt = 0;
  std::vector<DWORD> steps;
  std::vector<bool> seenIgnore;
  std::vector<UINT> errors;
};

class ExportTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // The process id keeps test processes that run side by side out of each other's directory.
    // Tests in one process share the name, so TearDown has to empty it.
    dir = fs::temp_directory_path() / ("handlers_export_" + std::to_string(getpid()));
    fs::create_directories(dir);
    target = dir / "out.txt";
  }
  void TearDown() override {
    fs::remove_all(dir);
    // These options outlive a single export, so a test that ignored the regional settings would
    // otherwise pass that choice on to the next one.
    Trevo::DataExportOptions::ForExport().ignoreRegionalSettings = false;
    DocTest::TearDown();
  }
  // Exports channel 0 from the first tick of record 0 up to end and hands back the answer: the
  // tests expect 0 for written, 1 for a file that can't be written, 2 for cancelled progress and 3
  // for a cancelled dialog. A caller that leaves out ok has the written flag put in a local and
  // dropped.
  int Export(ULONGLONG end, bool selectionOnly = false, bool noDialog = true, bool *ok = nullptr) {
    ZEL::Bitset channels;
    channels.SetBit(0, true);
    bool written = false;
    const int r = doc->ExportAsText(doc->DataInfo(), ZEL::String::FromUtf8(target.string()),
                                    u"Export As Text", 1, channels, 0, end, selectionOnly,
                                    ok ? ok : &written, noDialog);
    return r;
  }
  // The file's lines, each ended by CR LF (a line without it keeps what it has).
  std::vector<std::string> Lines() {
    // Binary mode keeps the CR in the data, so it is removed here by hand. A file that can't be
    // opened gives an empty list.
    std::ifstream in(target, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    return lines;
  }
  // The data rows: the lines but the block headers (a first cell that ends in "=").
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    // In a line without a tab, find gives npos and substr takes the whole line as the first cell,
    // so the text "before" would count as a row.
    for (const std::string &l : Lines())
      if (l.substr(0, l.find('\t')).find('=') == std::string::npos) rows.push_back(l);
    return rows;
  }
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // export that follows.
  void Existing(const std::string &text) { std::ofstream(target) << text; }
  // Counts whatever is in the directory, so a file left beside the target shows up as a count of
  // 2.
  size_t FilesInDir() { return size_t(std::distance(fs::directory_iterator(dir), {})); }
  Seam &S() { return seam.services; }
  Installed<Seam> seam;
  fs::path dir, target;
};

TEST_F(ExportTest, EveryRowIsWrittenAndTheProgressLookedAtEvery128Rows) {
  AddRecords(doc, {Ramp(100, 1.0f), Ramp(200, 5.0f)});
  bool ok = false;
  EXPECT_EQ(Export(Pos(0, 100), false, true, &ok), 0);
  EXPECT_TRUE(ok);
  // The clipboard text's layout: the record's block header, then a row a tick with the time
  // and the value in the channel's units, each line ended by CR LF.
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 6u + 100u);
  EXPECT_EQ(lines[0], "Interval=\t0.001 s");
  EXPECT_EQ(lines[4], "ChannelTitle=\tChannel 1");
  EXPECT_EQ(lines[5], "Range=\t10.000 V");
  EXPECT_EQ(lines[6], "0\t0.0003125");
  // Six header lines put tick 99 at index 105. Its sample is 100, and 100 times the 0.0003125 V of
  // one unit is 0.03125.
  EXPECT_EQ(lines[105], "0.099\t0.03125");
  {
    std::ifstream in(target, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Lines() hides the CR, so the raw bytes are searched: the first LF must stand one place after
    // the start of the first CR LF.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  }
  // The braces make a vector of one element, 0: progress was opened once, with no step count.
  EXPECT_EQ(S().steps, std::vector<DWORD>{0});
  EXPECT_LE(S().checks, 1) << "fewer than 128 rows";

  // The first export may have looked once already, and the count below has to be that of the
  // second alone.
  S().checks = 0;
  EXPECT_EQ(Export(Pos(1, 100)), 0);
  EXPECT_EQ(Rows().size(), 200u) << "across the records";
  // 200 rows and two headers of six lines. Time starts again at 0 in the second record, which is
  // why its first row, number 100, reads 0.
  EXPECT_EQ(Lines().size(), 212u) << "each record with its header";
  EXPECT_EQ(Rows()[100], "0\t0.0015625");
  EXPECT_EQ(S().checks, 2) << "at 128 and at 0 of the 200 rows left";
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(ExportTest, ACancelledOrFailedExportLeavesTheExistingFile) {
  AddRecords(doc, {Ramp(500)});
  Existing("before\n");
  // 500 rows are more than 128, so at least one look takes place before the export could finish.
  S().cancelAt = 1;
  EXPECT_EQ(Export(Pos(0, 500)), 2);
  EXPECT_EQ(Lines(), std::vector<std::string>{"before"});
  EXPECT_EQ(FilesInDir(), 1u) << "no temporary file is left";

  S().answer = IDCANCEL;
  EXPECT_EQ(Export(Pos(0, 500), false, false), 3);
  EXPECT_EQ(Lines(), std::vector<std::string>{"before"});

  target = dir / "missing" / "out.txt";
  S().answer = IDOK;
  // cancelAt is still 1, so an answer of 1 and not 2 shows that the missing directory is noticed
  // before a look at the progress can cancel.
  EXPECT_EQ(Export(Pos(0, 500)), 1);
  // The list holds one entry after three exports: neither kind of cancelling reports an error.
  EXPECT_EQ(S().errors, std::vector<UINT>{Trevo::kStringWriteError});
}

TEST_F(ExportTest, ANameOutsideTheCCharacterSetFailsWhenRegionalSettingsAreIgnored) {
  AddRecords(doc, {Ramp(5)});
  doc->DataInfo()->channelNames.SetSize(1);
  doc->DataInfo()->channelNames.SetAt(0, u"Druck\u00FC");
  Existing("before\n");
  S().setIgnore = 1;
  try {
    // The dialog has to run here, since it is the seam's dialog that turns setIgnore into the
    // option.
    Export(Pos(0, 5), false, false);
    ADD_FAILURE() << "no regional-settings error";
  } catch (const XZEL &e) {
    EXPECT_EQ(e.GetCode(), Trevo::kErrRegionalSettings);
  }
  EXPECT_EQ(Lines(), std::vector<std::string>{"before"});
  EXPECT_EQ(FilesInDir(), 1u);

  // The choice is offered again, also by another document.
  DTrevoDocument other;
  other.InitDoc();
  AddRecords(&other, {Ramp(5)});
  S().setIgnore = 0;
  ZEL::Bitset channels;
  channels.SetBit(0, true);
  bool ok = false;
  EXPECT_EQ(other.ExportAsText(other.DataInfo(), ZEL::String::FromUtf8(target.string()), u"", 1,
                               channels, 0, Pos(0, 5), false, &ok, false),
            0);
  ASSERT_EQ(S().seenIgnore.size(), 2u);
  // The second dialog opens with the value chosen in the first, although that export threw and
  // belonged to another document. Setting setIgnore to 0 then lets this one succeed.
  EXPECT_TRUE(S().seenIgnore[1]);
}

TEST_F(ExportTest, SelectionOnlyTakesTheSelectionAndIsSetFromEachCall) {
  AddRecords(doc, {Ramp(20)});
  EXPECT_EQ(Export(Pos(0, 20), true), 0);
  EXPECT_EQ(Rows().size(), 20u) << "no selection: the whole range";

  const TickPosition a{2, 0}, b{5, 0};
  doc->DataInfo()->SelectionObject()->SelectAllAndSetRange(1, &a, &b);
  EXPECT_EQ(Export(Pos(0, 20), true), 0);
  std::vector<std::string> rows = Rows();
  // The end of a selection is exclusive: 2 to 5 gives ticks 2, 3 and 4. This ramp starts at 0, so
  // tick 2 holds 2 units, 0.000625 V.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "0.002\t0.000625");
  EXPECT_TRUE(Trevo::DataExportOptions::ForExport().currentSelection);

  EXPECT_EQ(Export(Pos(0, 20), false), 0);
  EXPECT_EQ(Rows().size(), 20u) << "the earlier call's flag does not linger";
  EXPECT_FALSE(Trevo::DataExportOptions::ForExport().currentSelection);
}

TEST(WcharStreamBridge, PairsBecomeOneCharacterAndLoneHalvesTheReplacement) {
  const struct {
    std::u16string in;
    std::wstring out;
  } cases[] = {
      {u"a\tb\r\n", L"a\tb\r\n"},
      {u"x\U0001D11Ey", L"x\U0001D11Ey"},
      {u"\xD834z", L"\xFFFDz"},      // a high half without its low half
      {u"\xDD1E\xD834", L"\xFFFD"},  // a low half alone; a high half at the end waits
      {std::u16string(300, u'q') + u"\U0001F600", std::wstring(300, L'q') + L"\U0001F600"},
  };
  for (const auto &c : cases) {
    std::wostringstream target;
    Trevo::WcharStreamBridge bridge(target);
    ZEL::WOStream out(&bridge);
    // Split across two writes: a pair may straddle them.
    const size_t half = c.in.size() / 2;
    // "x", a pair and "y" are four units, so the cut after two falls between the halves D834 and
    // DD1E. The bridge must keep the high half until the next write shows whether its partner
    // follows; in the D834, "z" case it doesn't, and the replacement goes out before the "z".
    out.write(c.in.data(), std::streamsize(half));
    out.write(c.in.data() + half, std::streamsize(c.in.size() - half));
    EXPECT_TRUE(out.good());
    EXPECT_EQ(target.str(), c.out) << c.in.size();
  }
}

TEST(ExportWithoutRecords, WritesNothingAndAnswersOne) {
  // There is no document fixture here, so the framework is set up by hand before a document is
  // made.
  EnsureFramework();
  Installed<Seam> seam;
  std::wostringstream out;
  Trevo::DataExportOptions options;
  EXPECT_EQ(Trevo::WriteDataAsText(nullptr, out, options, seam.services), 1);
  DTrevoDocument doc;
  doc.InitDoc();
  EXPECT_EQ(Trevo::WriteDataAsText(doc.DataInfo(), out, options, seam.services), 1);
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
