#pragma once
// The dialog service of the window program: Qt's message boxes, file dialogs and progress
// windows, the help viewer and the column mapping dialog.
#include "core/Dialogs.h"

namespace Dialogs {
void installQt();
}
