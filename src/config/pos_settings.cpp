/*
 * Reads and writes single QSettings strings. A stored value is trimmed, and a blank one counts as
 * absent, so the fallback applies. Both back-office hosts fall back to localhost:8443.
 */
#include "config/pos_settings.h"

#include <QSettings>

namespace pos {

namespace {
const QString kLocalBackoffice = QStringLiteral("localhost:8443");
}

QString PosSettings::value(const char *key, const QString &fallback)
{
    const QString stored = QSettings().value(QLatin1String(key)).toString().trimmed();
    return stored.isEmpty() ? fallback : stored;
}

void PosSettings::setValue(const char *key, const QString &value)
{
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    // Flushed now rather than when settings is destroyed.
    settings.sync();
}

QString PosSettings::defaultBackofficeHost()
{
    return value(kDefaultHostKey, kLocalBackoffice);
}

QString PosSettings::demoBackofficeHost()
{
    return value(kDemoHostKey, kLocalBackoffice);
}

QString PosSettings::extraCaFile()
{
    return value(kExtraCaFileKey);
}

} // namespace pos
