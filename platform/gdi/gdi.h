// The drawing layer: device contexts, objects, drawing, text, metafiles and printing.
//
// Threads. Handles of objects (pens, brushes, fonts, bitmaps, regions, palettes, icons,
// metafiles) belong to the process: any thread may create, select, query and delete them,
// and may use an object another thread made. A handle stays the object's, with the same
// value, until the object is deleted; from then on every call refuses it as an invalid handle
// (GetObjectType 0, SelectObject NULL, DeleteObject FALSE, drawing calls FALSE), also after a
// new object has taken its place in the table. Deleting an object while another thread's call
// is using it is safe: that call finishes with the object and the memory goes afterwards. An
// object deleted while selected into a DC (or held by a saved DC state) keeps its handle until
// the last DC lets it go. Stock objects and SysColorBrush brushes are shared and never deleted.
//
// A DC belongs to the thread that uses it: calls on one DC (selecting into it, drawing,
// changing its state, SaveDC, DeleteDC) never run on two threads at once, and what a call
// returns by reference (RecordedCalls) is read on that thread. Different DCs may draw on
// different threads at the same time with the same pens, brushes and fonts.
//
// An object's contents are fixed at creation, except for bitmap pixels and region shapes. A
// bitmap is selected into one memory DC at a time (selecting it into a second one fails), so
// its pixels are written on the thread that owns that DC; reading them elsewhere (GetDIBits,
// GetBitmapBits, BitBlt from it, CreatePatternBrush) while they are drawn, or changing a
// region (SetRectRgn, CombineRgn into it, OffsetRgn) while another thread uses it, needs the
// caller's own synchronisation. LiveObjectCount and SetSysColorFunction may be called from any
// thread.
#pragma once

#include "platform/base/base.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdidefs.h"
#include "platform/gdi/image.h"
#include "platform/gdi/loaders.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/print.h"
#include "platform/gdi/recording.h"
#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/svg.h"
#include "platform/gdi/text.h"
