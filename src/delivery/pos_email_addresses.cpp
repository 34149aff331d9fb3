/*
 * Finds, checks and normalizes e-mail addresses and tax numbers. One address pattern serves both
 * address uses: unanchored, AddressList::collect pulls matches out of free text; anchored,
 * isValidEmailAddress tests a whole address. AddressList walks a parsed answer, collecting from
 * elements whose names contain "mail" and parsing XML found in texts, and keeps each address once
 * by its lower-cased form.
 */
#include "delivery/pos_email_addresses.h"

#include "delivery/internal/delivery_xml.h"

#include <QRegularExpression>
#include <QSet>

namespace pos {

namespace {

const QString &addressPattern()
{
    static const QString pattern =
        QStringLiteral("[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+");
    return pattern;
}

class AddressList
{
public:
    void collect(const QString &text)
    {
        static const QRegularExpression anywhere(addressPattern());
        for (auto it = anywhere.globalMatch(text); it.hasNext();) {
            add(it.next().captured(0).trimmed());
        }
    }

    void add(const QString &address)
    {
        if (isValidEmailAddress(address) && !m_seen.contains(address.toLower())) {
            m_seen.insert(address.toLower());
            m_addresses.append(address);
        }
    }

    // The elements of one document, depth first; texts that hold XML are walked one level deeper. A text
    // already walked at a level gives nothing new there, so it is walked once.
    void walk(const pugi::xml_node &node, int level)
    {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            // innerText covers all descendants, so a "mail" element's subelements are searched
            // too; repeats fall away in add.
            const QString text = delivery_xml::innerText(child).trimmed();
            // Case-insensitive substring test: "E_Mail", "Email" and "MailTo" all qualify.
            if (delivery_xml::localName(child).toLower().contains(QLatin1String("mail"))) {
                collect(text);
            }
            // Levels 0 to 2 may open embedded XML, so a document reached at level 3 is searched
            // but its texts are not parsed further.
            if (level <= 2 && text.startsWith(QLatin1Char('<')) && text.contains(QLatin1Char('>'))) {
                const auto key = std::make_pair(level, text);
                if (!m_walked.contains(key)) {
                    m_walked.insert(key);
                    pugi::xml_document inner;
                    if (delivery_xml::parse(inner, text)) {
                        walk(inner, level + 1);
                    }
                }
            }
            // Descending into the element is separate from parsing its text; both happen for the
            // same element.
            walk(child, level);
        }
    }

    const QStringList &addresses() const { return m_addresses; }

private:
    QStringList m_addresses;
    QSet<QString> m_seen;
    QSet<std::pair<int, QString>> m_walked;
};

} // namespace

bool isValidEmailAddress(const QString &text)
{
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(addressPattern()));
    static const QRegularExpression blank(QStringLiteral("\\s"));
    const QString address = text.trimmed();
    return !address.isEmpty() && address.size() <= 254 && !address.contains(blank) && whole.match(address).hasMatch();
}

QString normalizeVat(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        // Non-ASCII letters and digits are dropped along with punctuation and spaces.
        if (c.unicode() < 128 && c.isLetterOrNumber()) {
            result.append(c);
        }
    }
    return result;
}

bool hasRealVat(const QString &vat)
{
    QString digits;
    for (const QChar c : vat) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
        }
    }
    // Letters are ignored, so "PT999999990" is not real and "PT" alone has no digits.
    return !digits.isEmpty() && digits != QLatin1String("999999990");
}

QStringList emailsFromXmlResponse(const QString &text)
{
    AddressList list;
    pugi::xml_document document;
    if (delivery_xml::parse(document, text)) {
        list.walk(document, 0);
    } else {
        // Unparsable text is scanned with the unanchored pattern.
        list.collect(text);
    }
    return list.addresses();
}

} // namespace pos
