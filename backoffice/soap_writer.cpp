/*
 * Builds SOAP 1.1 response text by string concatenation. xmlEscape prepares values for element
 * text or attribute values. element and dataSet build result XML from rows of name/value pairs,
 * and wrap places that XML in an operation's Response and Result elements inside the shared
 * envelope. faultEnvelope uses the same envelope for errors. Element and operation names are
 * written as given, unescaped.
 */
#include "soap_writer.h"

namespace backoffice {

namespace {
// The XML declaration and the Body opening with soap, xsi and xsd prefixes; kEnvelopeClose must
// follow whatever is written after it.
const char *const kEnvelopeOpen =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
    "<soap:Body>";
const char *const kEnvelopeClose = "</soap:Body></soap:Envelope>";
} // namespace

QString defaultNamespace()
{
    return QStringLiteral("http://quenda.local/backoffice/");
}

QString xmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    // Works on UTF-16 code units, so surrogate pairs pass through unchanged.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        default:
            // C0 controls other than tab, LF and CR are dropped, as are U+FFFE and U+FFFF, because
            // XML 1.0 cannot carry them even escaped.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
                break;
            if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                break;
            out += c;
        }
    }
    return out;
}

QString element(const QString &name, const QString &value)
{
    // element("ComId", "") yields "<ComId/>".
    if (value.isEmpty())
        return QLatin1Char('<') + name + QLatin1String("/>");
    return QLatin1Char('<') + name + QLatin1Char('>') + xmlEscape(value) + QLatin1String("</") + name +
           QLatin1Char('>');
}

QString rowChildren(const Row &row)
{
    QString out;
    for (const auto &cell : row)
        out += element(cell.first, cell.second);
    return out;
}

QString dataSet(const QList<Row> &rows)
{
    if (rows.isEmpty())
        return QStringLiteral("<NewDataSet/>");
    QString out = QStringLiteral("<NewDataSet>");
    for (const Row &row : rows)
        out += QLatin1String("<Table>") + rowChildren(row) + QLatin1String("</Table>");
    out += QLatin1String("</NewDataSet>");
    return out;
}

static QByteArray wrap(const QString &operation, const QString &namespaceUri, const QString &inner)
{
    // The namespace lands in a quoted attribute, hence the escaping, and an empty one falls back
    // to defaultNamespace.
    const QString ns = xmlEscape(namespaceUri.isEmpty() ? defaultNamespace() : namespaceUri);
    QString out = QString::fromUtf8(kEnvelopeOpen);
    // For operation "Mob" this reads <MobResponse
    // xmlns="…"><MobResult>inner</MobResult></MobResponse>.
    out += QLatin1Char('<') + operation + QLatin1String("Response xmlns=\"") + ns + QLatin1String("\"><") + operation +
           QLatin1String("Result>") + inner + QLatin1String("</") + operation + QLatin1String("Result></") + operation +
           QLatin1String("Response>");
    out += QString::fromUtf8(kEnvelopeClose);
    return out.toUtf8();
}

QByteArray answerEnvelope(const QString &operation, const QString &namespaceUri, const QString &inner)
{
    return wrap(operation, namespaceUri, inner);
}

QByteArray escapedAnswerEnvelope(const QString &operation, const QString &namespaceUri, const QString &inner)
{
    // Escaping inner turns its markup into text content of the Result element instead of child
    // elements.
    return wrap(operation, namespaceUri, xmlEscape(inner));
}

QByteArray faultEnvelope(const QString &code, const QString &text, const QString &comId)
{
    QString out = QString::fromUtf8(kEnvelopeOpen);
    // The code appears twice: in faultstring as "code: text" and again as Status in detail.
    out += QLatin1String("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>") + xmlEscape(code) +
           QLatin1String(": ") + xmlEscape(text) + QLatin1String("</faultstring><detail>") +
           element(QStringLiteral("Status"), code) + element(QStringLiteral("ComId"), comId) +
           QLatin1String("</detail></soap:Fault>");
    out += QString::fromUtf8(kEnvelopeClose);
    return out.toUtf8();
}

} // namespace backoffice
