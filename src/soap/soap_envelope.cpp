/*
 * Builds SOAP 1.1 envelope text for Mob, SX and Access calls. mob, sx and access write an XML
 * declaration and one element per line, indented with spaces or tabs. compactMob writes the Mob
 * envelope with no white space between tags. When these texts go through soapPost, compactXml
 * removes the white space between tags, so the layout does not change what is posted. Every value
 * is escaped here, except XmlFragment content, which is inserted as its own xml().
 */
#include "soap/soap_envelope.h"

#include "soap/xml_escape.h"

namespace pos {

namespace {

QString spaces(int n)
{
    return QString(n, QLatin1Char(' '));
}

QString tabs(int n)
{
    return QString(n, QLatin1Char('\t'));
}

// The indent lines up the xmlns attributes after the first one. Fifteen spaces match the width of
// "<soap:Envelope " in the space-indented forms, and four tabs are used in the SX form.
QString envelopeStart(const QString &attributeIndent)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") +
           QStringLiteral("<soap:Envelope xmlns:xsi=\"%1\"\n").arg(QLatin1StringView(SoapEnvelope::xsiNamespace)) +
           attributeIndent + QStringLiteral("xmlns:xsd=\"%1\"\n").arg(QLatin1StringView(SoapEnvelope::xsdNamespace)) +
           attributeIndent +
           QStringLiteral("xmlns:soap=\"%1\">\n").arg(QLatin1StringView(SoapEnvelope::envelopeNamespace));
}

// The caller passes an already escaped value, and the name is inserted as given. The reservation
// adds 5 for the characters '<', '>', "</" and '>'.
QString textElement(QStringView name, const QString &escapedValue)
{
    QString out;
    out.reserve(2 * name.size() + escapedValue.size() + 5);
    out.append(u'<').append(name).append(u'>').append(escapedValue).append(u"</").append(name).append(u'>');
    return out;
}

} // namespace

QString SoapEnvelope::mob(const Mob &request, const QString &namespaceUri)
{
    QString text = envelopeStart(spaces(15));
    text += spaces(2) + QStringLiteral("<soap:Body>\n");
    text += spaces(4) + QStringLiteral("<Mob xmlns=\"%1\">\n").arg(xmlEscape(namespaceUri));
    text += spaces(6) + textElement(u"Session", xmlEscape(request.session)) + QLatin1Char('\n');
    text += spaces(6) + QStringLiteral("<job>\n");
    text += spaces(8) + QStringLiteral("<xml ComId=\"%1\">\n").arg(xmlEscape(request.comId));
    text += spaces(10) + textElement(u"Action", xmlEscape(request.action)) + QLatin1Char('\n');
    // Version is written only when one is given. Elements follow Query in list order, each on its
    // own line.
    if (request.version) {
        text += spaces(10) + textElement(u"Version", xmlEscape(*request.version)) + QLatin1Char('\n');
    }
    text += spaces(10) + textElement(u"Query", xmlEscape(request.query)) + QLatin1Char('\n');
    for (const XmlFragment &element : request.elements) {
        text += spaces(10) + element.xml() + QLatin1Char('\n');
    }
    text += spaces(8) + QStringLiteral("</xml>\n");
    text += spaces(6) + QStringLiteral("</job>\n");
    text += spaces(4) + QStringLiteral("</Mob>\n");
    text += spaces(2) + QStringLiteral("</soap:Body>\n");
    text += QStringLiteral("</soap:Envelope>\n");
    return text;
}

QString SoapEnvelope::compactMob(const QString &session, const QString &comId, const QString &action,
                                 const QList<SoapField> &fields, const QString &namespaceUri, ValueEscaping escaping)
{
    // Action and Version "1.0" always come first, then the fields in order, all under the same
    // escaping. Two extra slots are reserved for these.
    QList<XmlFragment> elements;
    elements.reserve(fields.size() + 2);
    elements << XmlFragment::element(u"Action", action, escaping) << XmlFragment::element(u"Version", u"1.0", escaping);
    for (const SoapField &field : fields) {
        elements << XmlFragment::element(field.name, field.value, escaping);
    }
    // The chosen escaping also applies to the session, but the ComId and the namespace always use
    // xmlEscape. FiveEntity selects xmlEscape and any other choice selects xmlTextEscape.
    const QString escapedSession = escaping == ValueEscaping::FiveEntity ? xmlEscape(session) : xmlTextEscape(session);
    // Unlike the indented forms, this has no XML declaration and declares only the soap namespace.
    return QStringLiteral("<soap:Envelope xmlns:soap=\"%1\"><soap:Body><Mob xmlns=\"%2\"><Session>")
               .arg(QLatin1StringView(envelopeNamespace), xmlEscape(namespaceUri)) +
           escapedSession + QStringLiteral("</Session><job><xml ComId=\"%1\">").arg(xmlEscape(comId)) +
           XmlFragment::sequence(elements).xml() + QStringLiteral("</xml></job></Mob></soap:Body></soap:Envelope>");
}

QString SoapEnvelope::sx(const QString &session, const QString &comId, const QString &action, const QString &query,
                         const XmlFragment &extra, const QString &namespaceUri)
{
    QString text = envelopeStart(tabs(4));
    text += tabs(1) + QStringLiteral("<soap:Body>\n");
    text += tabs(2) + QStringLiteral("<SX xmlns=\"%1\">\n").arg(xmlEscape(namespaceUri));
    text += tabs(3) + textElement(u"Session", xmlEscape(session)) + QLatin1Char('\n');
    text += tabs(3) + QStringLiteral("<job>\n");
    // xmlns="" puts the xml element and its children back in no namespace, outside the SX
    // element's default namespace.
    text += tabs(4) + QStringLiteral("<xml xmlns=\"\" ComId=\"%1\">\n").arg(xmlEscape(comId));
    text += tabs(5) + textElement(u"Action", xmlEscape(action)) + QLatin1Char('\n');
    text += tabs(5) + QStringLiteral("<Version>1.0</Version>\n");
    // Only here is the query trimmed before escaping. Page is always 0, and extra is inserted as
    // its own xml() after it.
    text += tabs(5) + textElement(u"Query", xmlEscape(query.trimmed())) + QLatin1Char('\n');
    text += tabs(5) + QStringLiteral("<Page>0</Page>\n");
    text += tabs(5) + extra.xml() + QLatin1Char('\n');
    text += tabs(4) + QStringLiteral("</xml>\n");
    text += tabs(3) + QStringLiteral("</job>\n");
    text += tabs(2) + QStringLiteral("</SX>\n");
    text += tabs(1) + QStringLiteral("</soap:Body>\n");
    text += QStringLiteral("</soap:Envelope>\n");
    return text;
}

QString SoapEnvelope::access(const QString &user, const QString &password, const QString &ip,
                             const QString &namespaceUri)
{
    QString text = envelopeStart(spaces(15));
    text += spaces(2) + QStringLiteral("<soap:Body>\n");
    text += spaces(4) + QStringLiteral("<Access xmlns=\"%1\">\n").arg(xmlEscape(namespaceUri));
    text += spaces(6) + textElement(u"Username", xmlEscape(user)) + QLatin1Char('\n');
    text += spaces(6) + textElement(u"Password", xmlEscape(password)) + QLatin1Char('\n');
    text += spaces(6) + textElement(u"IP", xmlEscape(ip)) + QLatin1Char('\n');
    // The program name is fixed. Unlike mob and sx, the envelope ends without a trailing newline.
    text += spaces(6) + QStringLiteral("<Programa>POS</Programa>\n");
    text += spaces(4) + QStringLiteral("</Access>\n");
    text += spaces(2) + QStringLiteral("</soap:Body>\n");
    text += QStringLiteral("</soap:Envelope>");
    return text;
}

} // namespace pos
