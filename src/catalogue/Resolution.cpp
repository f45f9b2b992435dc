#include "CatalogueWindow.h"

// Not written yet: each routine does nothing.

void CatalogueWindow::RESOLUTION()
{
}
