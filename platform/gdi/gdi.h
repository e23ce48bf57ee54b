// The drawing layer: device contexts, objects, drawing, text, metafiles and printing.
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
