#include "CatalogueWindow.h"

// Not written yet: each routine does nothing.

void CatalogueWindow::DISPLAYSELECTION()
{
}

void CatalogueWindow::leaveEntry()
{
}

void CatalogueWindow::addEntry()
{
}

void CatalogueWindow::copyEntry()
{
}

void CatalogueWindow::ADDRECORD()
{
}

void CatalogueWindow::DELETEPENDINGADD()
{
}

void CatalogueWindow::deleteEntry()
{
}

void CatalogueWindow::saveEntry()
{
}

void CatalogueWindow::SAVERECORD()
{
}

void CatalogueWindow::undo()
{
}

void CatalogueWindow::describe()
{
}

void CatalogueWindow::lend()
{
}
