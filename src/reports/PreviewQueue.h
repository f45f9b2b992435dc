#pragma once
// The finished pages of a report run: one page image file name per page, in page order.
#include "core/Queue.h"

#include <QString>

struct PreviewImage {
    QString PRINTPREVIEWIMAGE; // file name of the page image, at most 80 characters
};
using PreviewQueue = Queue<PreviewImage>;

// The print preview: shows the queued pages; GLOBALRESPONSE Completed when the user chose
// Print, Cancelled otherwise. Leaves the queue as it was.
void REPORTPREVIEW(PreviewQueue &PRINTPREVIEWQUEUE);
