// Trovella: a desktop catalogue of a personal collection.
#include "catalogue/CatalogueWindow.h"
#include "platform/Dialogs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trovella"));
    QApplication::setApplicationVersion(QStringLiteral("5.1"));
    Dialogs::installQt();
    nameHelpFile(QStringLiteral("TRV.HLP"));
    DISPLAYTROVEL();
    return 0;
}
