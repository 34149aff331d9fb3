/*
 * Helpers for tests that pull field text out of SOAP request bodies by pattern and escape text for
 * hand-written answers.
 */
#include "soap_texts.h"

#include <QRegularExpression>

namespace pos::test {

QString requestField(const QByteArray &body, const QString &name)
{
    const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(QRegularExpression::escape(name)));
    // &amp; is decoded last, so text written as &amp;lt; comes out as &lt; rather than <.
    return pattern.match(QString::fromUtf8(body))
        .captured(1)
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QString escapeText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;"));
}

} // namespace pos::test
