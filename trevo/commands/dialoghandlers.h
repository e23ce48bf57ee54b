// The settings dialogs' commands: their texts and answers.
#pragma once

#include "framework/messaging/messages.h"
#include "trevo/commands/handlershared.h"
#include "trevo/document/modalcommand.h"

namespace Trevo {

inline constexpr UINT kStringDefaultsSaveError = 18532;
inline constexpr int kDialogSave = 101;
inline constexpr int kDialogRevert = 102;

}  // namespace Trevo
