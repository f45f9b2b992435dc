/*
 * Lets the user choose how amounts and dates are shown, puts the choice in force if its parts do
 * not conflict, and saves it.
 */
#include "CatalogueWindow.h"

#include "core/Dialogs.h"
#include "core/DisplayLocale.h"
#include "core/Settings.h"

#include <QDir>
#include <QLocale>

void CatalogueWindow::choosePreferences()
{
    // A field's typed text was taken in the form it was typed in before the command came.
    const QLocale system = QLocale::system();
    const DisplayLocale before = DisplayLocale::shown();
    DisplayLocale form = before;
    if (!Dialogs::service().choosePreferences(form, DisplayLocale::of(system)) || form == before)
        return;
    if (const QString why = form.conflict(); !why.isEmpty()) {
        Dialogs::service().tell(QStringLiteral("Preferences"),
                                why + QStringLiteral("\n\nAmounts and dates are shown as before."));
        return;
    }
    // The form is put in force before it is saved, so a failed save still leaves the new form
    // shown until the program closes; a conflict has already returned with the old one untouched.
    DisplayLocale::setShown(form);
    display();
    if (!form.save(system)) {
        Dialogs::service().tell(
            QStringLiteral("Preferences"),
            QStringLiteral("The preferences could not be saved in\n") +
                QDir::toNativeSeparators(Settings::pathOf(QStringLiteral("Trovel.INI"))) +
                QStringLiteral("\nThey hold until Trovella is closed."));
    }
}
