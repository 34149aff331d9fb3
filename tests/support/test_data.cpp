/*
 * Loads fixture files as UTF-8 text, stopping the test program on any read failure.
 */
#include "test_data.h"

#include <QFile>

namespace pos::test {

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(path));
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace pos::test
