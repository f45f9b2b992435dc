#include "PreviewQueue.h"

// Not written yet.
void REPORTPREVIEW(PreviewQueue &) {}
