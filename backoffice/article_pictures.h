#pragma once

#include <QByteArray>
#include <QString>

namespace backoffice {

// Draws a small PNG for an article button: a coloured tile with a shape chosen from the
// reference, so every article looks different without needing fonts.
QByteArray drawArticlePicture(const QString &reference, int familyIndex);

// File name of an article's picture in the images folder ("cafe.png").
QString pictureFileName(const QString &reference);

} // namespace backoffice
