#include "CatalogueWindow.h"

// Not written yet: each routine does nothing.

void CatalogueWindow::OPENTROVEL()
{
}

void CatalogueWindow::createNewFile()
{
}

void CatalogueWindow::openDifferentFile()
{
}

void CatalogueWindow::saveFileAs()
{
}

bool CatalogueWindow::fileIsOpen() const
{
    return fileOpen_;
}
