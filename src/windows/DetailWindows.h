#pragma once
// The small windows the catalogue window opens: the long description, the lending data,
// the splash at start-up and the about box. The description and librarian windows edit
// the shared record buffer TL directly; the caller saves the entry afterwards.
#include <QString>

// displayKey: the display key of the entry shown (ACT:SORTKEY of the selected row).
void DESCRIPTIONWINDOW(const QString &displayKey);
void LIBRARIANWINDOW(const QString &displayKey);
void TRVSPLASH();
void ABOUTTROVEL();

