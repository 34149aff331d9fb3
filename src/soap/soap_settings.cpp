#include "soap/soap_settings.h"

#include <QSettings>
#include <QUrl>

namespace pos {

QString SoapSettings::defaultNamespaceUri()
{
    return QStringLiteral("https://quenda.invalid/backoffice/");
}

namespace {

bool acceptableNamespace(const QString &text)
{
    if (text.isEmpty() || !text.endsWith(QLatin1Char('/'))) {
        return false;
    }
    for (QChar c : text) {
        // Printable ASCII without white space, quotes or angle brackets: the value is written into
        // an attribute and into an HTTP header as it is.
        const char16_t u = c.unicode();
        if (u <= 0x20 || u >= 0x7F || u == u'"' || u == u'\'' || u == u'<' || u == u'>' || u == u'&') {
            return false;
        }
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace

QString SoapSettings::namespaceUri()
{
    const QString stored = QSettings().value(QLatin1StringView(namespaceUriKey)).toString().trimmed();
    return acceptableNamespace(stored) ? stored : defaultNamespaceUri();
}

} // namespace pos
