#pragma once
// Our own viewer of the help document: its contents, or a keyword search.
#include <QString>

void showHelpViewer(const QString &helpFile, bool search);
