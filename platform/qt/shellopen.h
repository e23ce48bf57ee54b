// ShellExecuteW's opener set to the desktop's (kept apart from the window system's headers,
// whose show commands the kernel's shell header declares too).
#pragma once

namespace qv::qt::detail {

void InstallShellOpen();
void RemoveShellOpen();

}  // namespace qv::qt::detail
