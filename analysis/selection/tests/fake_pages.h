// Page data for the walker and selector tests whose page geometry is set by the test, made
// apart from them: the page headers' position helpers would clash with the recording's.
#pragma once

#include "data/recording/datainterfaces.h"

namespace seltest {

// The geometry every page answers: its trigger tick, seconds per tick, the time before and
// after the trigger (page 0 may have its own time before), the parts of a page and the
// sub-pages per page of the trigger window; the counts answered while sampling.
struct PageShape {
  LONG trigger = 100;
  double period = 0.001;
  double before = 0.2, after = 1.0;
  double firstPageBefore = 0.2;
  LONG parts = 1;
  LONG subPagesPerPage = 1;
  LONG completeRecords = 0;
  LONG sampledTicks = 0;
};

// Page data over source, one page a record; its geometry is *shape (kept by pointer).
IRecordData *FakePages(IRecordData *source, PageShape *shape);
void DropFakePages(IRecordData *pages);

}  // namespace seltest
