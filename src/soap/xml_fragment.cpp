/*
 * Builds XmlFragment values through the factories, since the constructor that takes raw XML is
 * private. Each name passes checkName and each text is escaped before it is joined, while child
 * fragments are appended as they are.
 */
#include "soap/xml_fragment.h"

#include "locale/pos_text.h"
#include "soap/pos_error.h"
#include "soap/xml_escape.h"

namespace pos {

void XmlFragment::checkName(QStringView name)
{
    if (!isSafeXmlName(name)) {
        // The rejected name is escaped before it is put into the message text.
        throw PosError(uiText("invalidXmlName", {{QStringLiteral("name"), xmlEscape(name)}}));
    }
}

XmlFragment XmlFragment::element(QStringView name, QStringView text, ValueEscaping escaping)
{
    checkName(name);
    const QString value = escaping == ValueEscaping::FiveEntity ? xmlEscape(text) : xmlTextEscape(text);
    QString xml;
    // Exact size: "<", ">", "</" and ">" are 5 characters, plus the name twice and the escaped
    // value.
    xml.reserve(2 * name.size() + value.size() + 5);
    xml.append(u'<').append(name).append(u'>').append(value).append(u"</").append(name).append(u'>');
    return XmlFragment(std::move(xml));
}

XmlFragment XmlFragment::element(QStringView name, const QList<XmlFragment> &children)
{
    checkName(name);
    QString xml;
    xml.append(u'<').append(name).append(u'>');
    for (const XmlFragment &child : children) {
        xml += child.m_xml;
    }
    xml.append(u"</").append(name).append(u'>');
    return XmlFragment(std::move(xml));
}

XmlFragment XmlFragment::sequence(const QList<XmlFragment> &parts)
{
    QString xml;
    for (const XmlFragment &part : parts) {
        xml += part.m_xml;
    }
    return XmlFragment(std::move(xml));
}

} // namespace pos
