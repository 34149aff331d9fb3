#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace pos {

enum class ValueEscaping {
    FiveEntity, // xmlEscape
    TextNode,   // xmlTextEscape
};

// A piece of XML that is well-formed by construction: element names are checked and every text is
// escaped, so nothing a caller passes in can add, close or rename elements. Request builders take
// fragments wherever an operation contributes elements of its own.
class XmlFragment
{
public:
    XmlFragment() = default;

    // <name>escaped text</name>. Throws PosError when the name is not a plain XML name.
    static XmlFragment element(QStringView name, QStringView text, ValueEscaping escaping = ValueEscaping::FiveEntity);
    // <name>children...</name>, the children written one after the other.
    static XmlFragment element(QStringView name, const QList<XmlFragment> &children);
    // The fragments one after the other.
    static XmlFragment sequence(const QList<XmlFragment> &parts);

    const QString &xml() const noexcept { return m_xml; }
    bool isEmpty() const noexcept { return m_xml.isEmpty(); }

    friend bool operator==(const XmlFragment &, const XmlFragment &) = default;

private:
    explicit XmlFragment(QString xml)
        : m_xml(std::move(xml))
    {}
    static void checkName(QStringView name);

    QString m_xml;
};

// One key/value entry of a request whose values are written as text (compact family).
struct SoapField
{
    QString name;
    QString value;
};

} // namespace pos
