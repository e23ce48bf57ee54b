// The data pad filled for 10,000 selections of 1,000 samples (four columns: Mean, Standard
// Deviation, Maximum, Time at Maximum), each row added through IDataPad::AddRow for the
// document's selection, against the same four function objects calculated directly for the
// same selections (target: ratio within 1.3). The bytes a row takes are reported; the rows'
// values are checked against the direct ones after each pair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/datapad/datapad.h"
#include "analysis/datapad/datapadclasses.h"
#include "analysis/datapad/datapadfuncbase.h"
#include "bench/paired.h"
#include "bench/selectiondoc.h"
#include "data/testing/recording_builder.h"
#include "messages/selection/automationselection.h"
#include "messages/testing/autodoc_stub.h"
#include "platform/com/oleauto.h"

namespace {

// Fills a data pad row by row and calculates the same numbers with separate function objects. The
// pad reads through the shared Host: each row is added after the host's selection has been moved,
// so the selection is the input that changes between rows. The direct pass gives its functions the
// same ranges and stores their results in expected, which the check compares with the pad's cells.
// Fixture builds the recording once and outlives each run of the benchmark.
constexpr LONG kSelections = 10000;
constexpr LONG kLength = 1000;
// The 10,000,000 samples fill ten blocks exactly, and as kLength divides kBlock, no selection
// straddles two blocks.
constexpr LONG kBlock = 1000000;
// Indices into datapad::ClassObjects(). Their order is the column order of the pad and of
// expected, so both passes must walk this array the same way.
constexpr size_t kClasses[] = {0, 2, 5, 6};  // Mean, SD, Maximum, Time at Maximum

// A document with a selection over its recording.
class Host final : public benchdoc::SelectionDoc {
 public:
  // Times as seconds from the start (1 ms a tick).
  STDMETHODIMP GetTimeFormat(LONG *format) override {
    *format = 0;
    return S_OK;
  }
  // The low 32 bits of the position are taken as the tick: tick 2,500 gives 2.5 seconds.
  STDMETHODIMP GetPositionTimeOfKind(DWORD, const DataKindRecord *, ULONGLONG position, DWORD,
                                     DWORD, VARIANT *time) override {
    time->vt = VT_R8;
    time->dblVal = double(DWORD(position)) / 1000.0;
    return S_OK;
  }
};

struct Fixture {
  Host host;
  Fixture() {
    host.selection = new COMTrevoSelection();
    host.selection->SelectChannel(0, VARIANT_TRUE);
    // A fixed seed, so that each run measures the same samples.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
    std::vector<std::vector<float>> blocks;
    const LONG total = kSelections * kLength;
    for (LONG at = 0; at < total; at += kBlock) {
      std::vector<float> block(size_t(std::min(kBlock, total - at)));
      for (float &v : block) v = dist(rng);
      blocks.push_back(std::move(block));
    }
    datatesting::RecordShape shape;
    shape.tickInterval = {1, 1000};
    shape.channels = {std::move(blocks)};
    datatesting::RecordingBuilder builder;
    builder.Add(std::move(shape));
    host.data.Attach(builder.Make());
    UnitScaleInfo info = {1, 0, 100, -100, 2, 8, 0};
    UnitConvHandle units;
    UnitConvHandle::Bind(units, info, ZEL::String(u"V"), nullptr, ZEL::String());
    host.data->GetRecordChannel(0xC0000000, 0, 0)->SetUnitsConversion(0, units.Get());
  }
};

Fixture &Shared() {
  static Fixture fixture;
  return fixture;
}

// Selection i: samples [i * kLength, (i + 1) * kLength) of the one record.
LONG StartOf(LONG i) { return i * kLength; }

// A result that is not a double becomes NaN, which equals nothing, so the check fails on it
// instead of comparing a stray number.
double NumberOf(const VARIANT &v) { return v.vt == VT_R8 ? v.dblVal : std::nan(""); }

void BM_DataPadTenThousandRows(benchmark::State &state) {
  Fixture &f = Shared();
  CComPtr<datapad::DataPad> pad;
  pad.Attach(new datapad::DataPad(&f.host));
  for (size_t c : kClasses) pad->AddColumn(datapad::ClassObjects()[c], 0);

  std::vector<CComPtr<IDataPadFunction>> direct;
  std::vector<CComPtr<IZELDataFunction>> faces;
  ZEL::Bitset channels;
  channels.SetBit(0, true);
  for (size_t c : kClasses) {
    CComPtr<IDataPadFunction> fn;
    datapad::ClassObjects()[c]->CreateFunction(&f.host, 0, nullptr, &fn.p);
    CComPtr<IZELDataFunction> face;
    fn->QueryInterface(IID_IZELDataFunction, reinterpret_cast<void **>(&face.p));
    face->SetData(f.host.data);
    face->SetChannels(&channels);
    direct.push_back(fn);
    faces.push_back(face);
  }
  std::vector<double> expected(size_t(kSelections) * 4);
  const SelectionDataKey key;
  bool full = false;
  qvbench::Paired(
      state,
      [&] {
        // Empties the pad so that each pass starts from no rows; otherwise a second pass would
        // leave 20,000 and fail the check's count.
        pad->RemoveRows(0, pad->Rows().size());
        for (LONG i = 0; i < kSelections; ++i) {
          // AddRow is given no range, so the document's selection has to be moved first.
          f.host.selection->SetSelectionRange(0, StartOf(i), 0, StartOf(i) + kLength);
          // Stays set once a row is refused, so a later good pass cannot hide the failure.
          if (pad->AddRow(0, 0) != S_OK) full = true;
        }
      },
      [&] {
        for (LONG i = 0; i < kSelections; ++i) {
          for (size_t c = 0; c < faces.size(); ++c) {
            faces[c]->SetSelection(&key, datapad::PositionOf(0, StartOf(i)),
                                   datapad::PositionOf(0, StartOf(i) + kLength));
            // Calculated without a result argument; the value is fetched by GetResult, after
            // SetSelection has set the range.
            direct[c]->Calculate(0, 0, nullptr);
            VARIANT v;
            VariantInit(&v);
            direct[c]->GetResult(&v);
            // Four values to a selection, in column order: selection 2, column 3 is at index 11.
            // The check uses the same index.
            expected[size_t(i) * 4 + c] = NumberOf(v);
            VariantClear(&v);
          }
        }
      },
      [&]() -> const char * {
        if (full || pad->Rows().size() != size_t(kSelections)) return "a row was refused";
        for (LONG i = 0; i < kSelections; ++i)
          for (size_t c = 0; c < 4; ++c) {
            const datapad::CellValue &cell = pad->Rows()[size_t(i)].cells[c];
            const double *got = std::get_if<double>(&cell);
            const double want = expected[size_t(i) * 4 + c];
            // Equality is exact, with no tolerance, as both sides run the same function classes on
            // the same samples. A cell that holds no double gives a null pointer and fails too.
            if (!got || !(*got == want)) return "a row's value differs from the direct one";
          }
        return nullptr;
      });
  // The rows of the last pass are still here, since a pass clears them at its start. The count is
  // the row object plus the capacity of its cell vector, not its size, without memory the cells
  // themselves may point to.
  const datapad::DataPadRow &row = pad->Rows().front();
  state.counters["bytes_per_row"] = benchmark::Counter(
      double(sizeof(datapad::DataPadRow) + row.cells.capacity() * sizeof(datapad::CellValue)));
}
BENCHMARK(BM_DataPadTenThousandRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
