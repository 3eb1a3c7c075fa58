#pragma once
// The plain message box of the start-up, before the program's message dialog exists.
// Unattended, or without a window system, the text goes to standard error.
#include <QString>

void ShowPlainMessage(const QString& text);
