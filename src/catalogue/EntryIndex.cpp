#include "CatalogueWindow.h"

// Not written yet: each routine does nothing.

void CatalogueWindow::BUILDKEYS()
{
}

void CatalogueWindow::buildIndex(bool)
{
}

void CatalogueWindow::INSERTQUEUE()
{
}

void CatalogueWindow::DELETEQUEUE()
{
}

void CatalogueWindow::BUILDTABQUEUE()
{
}

void CatalogueWindow::INSERTCATEGORY()
{
}

void CatalogueWindow::RENAMECATEGORIES()
{
}

void CatalogueWindow::DELETECATEGORY()
{
}

void CatalogueWindow::SELECTCURRENTENTRY()
{
}

void CatalogueWindow::tabChange()
{
}

void CatalogueWindow::letterJump()
{
}

void CatalogueWindow::switchSortOrder()
{
}

void CatalogueWindow::makeActive(Queue<IndexRow> &, ShownKey)
{
}
