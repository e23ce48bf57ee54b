// Kinds of the hint text a window answers for a command or gadget id (TWindow::GetHintText):
// the status line's hint and the tooltip.
#pragma once

namespace owl {

enum THintText { htStatus = 1, htTooltip = 2 };

}  // namespace owl
