#pragma once
// The pictures the program carries. A missing or unreadable picture is never
// a silent blank: it is named on stderr and remembered for the tests.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include "platform/forms/controls.h"
#include "platform/forms/picture_files.h"

/// The carried picture of that file name (":/pictures/<file>"); of an icon,
/// the image of the size asked for. A null image when it cannot be had.
QImage carriedPicture(const QString& file, QSize iconSize = {});

/// The carried picture of that file name given to an image control, to be
/// read when first shown, measured or asked for (of an icon, the image of
/// that size). False, and named, when it is missing.
bool carryPictureLater(platform::Image& image, const QString& file, QSize iconSize = {});

/// Every picture asked for in this run that could not be had, in order.
const QStringList& missingPictures();
/// Tests: forgets them, so that the next miss is named again.
void forgetMissingPictures();
