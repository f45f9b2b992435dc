#include "DetailWindows.h"

// Not written yet: each window does nothing.
void DESCRIPTIONWINDOW(const QString &) {}
void LIBRARIANWINDOW(const QString &) {}
void TRVSPLASH() {}
void ABOUTTROVEL() {}
