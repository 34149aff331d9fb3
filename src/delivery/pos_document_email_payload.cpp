/*
 * Reads the back office's ReadDocumentEmailPayload answer into a PosDocumentEmailPayload and
 * derives the message subject and the XML attachment's file name from it. fromSoapResponse parses
 * the text and throws on the first non-blank Error or Erro element. It then gathers payload rows
 * (elements with a direct SmtpHost child), including rows inside DataSet tables sent as text, and
 * maps the first row's fields by any of several column names. An empty required field throws
 * PosError with a UI text key.
 */
#include "delivery/pos_document_email_payload.h"

#include "delivery/internal/delivery_xml.h"
#include "locale/pos_text.h"
#include "soap/pos_error.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace pos {

namespace {

using namespace delivery_xml;

bool isErrorName(const QString &name)
{
    // Compared against the local name, so a prefixed "soap:Error" counts too.
    return name == QLatin1String("Error") || name == QLatin1String("Erro");
}

// The text of the first Error or Erro element in document order, trimmed.
std::optional<QString> firstError(const pugi::xml_node &node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        // Depth first in document order: an element's own descendants are searched before its
        // later siblings.
        if (isErrorName(localName(child))) {
            // The whole inner text of the first such element becomes the message, however deep it
            // sits.
            return innerText(child).trimmed();
        }
        if (auto inner = firstError(child)) {
            return inner;
        }
    }
    return std::nullopt;
}

struct Row
{
    // Each direct child: local name and inner text.
    QList<std::pair<QString, QString>> children;
};

bool isPayloadRow(const pugi::xml_node &element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        // One direct SmtpHost child makes the element a row; an SmtpHost deeper down does not.
        if (child.type() == pugi::node_element && localName(child) == QLatin1String("SmtpHost")) {
            return true;
        }
    }
    return false;
}

// Every payload row in document order; a leaf text holding a DataSet table is read one level deeper, down to
// level 2.
void payloadRows(const pugi::xml_node &node, int level, QList<Row> &rows)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (isPayloadRow(child)) {
            Row row;
            for (pugi::xml_node field = child.first_child(); field; field = field.next_sibling()) {
                if (field.type() == pugi::node_element) {
                    // Only direct element children become fields; a field's own subelements
                    // contribute their text through innerText.
                    row.children.append({localName(field), innerText(field)});
                }
            }
            rows.append(row);
        }
        // Only leaves at level 0 or 1 are tried as embedded XML: level 0 text is walked as level
        // 1, level 1 text as level 2, and level 2 text is not parsed, so tables are followed at
        // most two levels deep.
        if (level <= 1 && !hasChildElements(child)) {
            const QString text = innerText(child).trimmed();
            if (text.contains(QLatin1String("<Table")) || text.contains(QLatin1String("<NewDataSet"))) {
                pugi::xml_document inner;
                if (parse(inner, text)) {
                    payloadRows(inner, level + 1, rows);
                }
            }
        }
        // This recursion runs for every element, a row included, so rows nested inside a row are
        // collected after it.
        payloadRows(child, level, rows);
    }
}

// The trimmed text of the first child, in document order, named one of the names.
QString field(const Row &row, std::initializer_list<const char *> names)
{
    // The row's column order decides, not the order of names: with "Host" before "SmtpHost" in the
    // row, Host's text is returned. Names match case-sensitively.
    for (const auto &[name, text] : row.children) {
        for (const char *candidate : names) {
            if (name == QLatin1String(candidate)) {
                return text.trimmed();
            }
        }
    }
    // No match gives an empty string, which the required-field checks treat as absent.
    return QString();
}

} // namespace

PosDocumentEmailPayload PosDocumentEmailPayload::fromSoapResponse(const QString &text)
{
    pugi::xml_document document;
    const bool parsed = parse(document, text);
    // Text that does not parse skips the Error check and yields no rows, so it ends as
    // emailPayloadNoRows.
    if (parsed) {
        // An Error element holding only white space is ignored and the rows are still read.
        if (const auto error = firstError(document); error && !error->isEmpty()) {
            throw PosError(*error);
        }
    }
    QList<Row> rows;
    if (parsed) {
        payloadRows(document, 0, rows);
    }
    if (rows.isEmpty()) {
        throw PosError(uiText("emailPayloadNoRows"));
    }
    // Only the first row is used; later rows are ignored.
    const Row &row = rows.constFirst();
    PosDocumentEmailPayload payload;
    payload.smtpHost = field(row, {"SmtpHost", "Host", "Site"});
    bool portOk = false;
    // Empty or non-numeric port text leaves portOk false, so the port falls back to 587.
    const int port = field(row, {"SmtpPort", "Port", "Accao"}).toInt(&portOk);
    payload.smtpPort = portOk ? port : 587;
    payload.smtpUser = field(row, {"SmtpUser", "User"});
    payload.smtpPassword = field(row, {"SmtpPassword", "Password"});
    payload.fromEmail = field(row, {"FromEmail", "E_Mail", "Email"});
    // Lower-cased first, so "True" and "SIM" count too; anything else, empty included, is false.
    const QString secure = field(row, {"SmtpSecure", "Secure"}).toLower();
    payload.smtpSecure =
        secure == QLatin1String("1") || secure == QLatin1String("true") || secure == QLatin1String("sim");
    payload.smtpSecurity = field(row, {"SmtpSecurity", "Caminho"});
    payload.documentXml = field(row, {"DocumentXml", "SAF", "Xml"});
    payload.documentType = field(row, {"DocumentType", "Tipo_Documento"});
    payload.documentSeries = field(row, {"DocumentSeries", "Serie"});
    payload.documentNumber = field(row, {"DocumentNumber", "Numero_Documento"});
    payload.documentLabel = field(row, {"DocumentLabel", "Documento"});
    payload.companyName = field(row, {"CompanyName", "Empresa_Nome", "Descricao"});

    // The checks run in this order and the first empty value throws, so a payload lacking both
    // host and XML reports smtpHostMissing.
    const std::pair<const QString &, const char *> checks[] = {
        {payload.smtpHost, "smtpHostMissing"},         {payload.smtpUser, "smtpUserMissing"},
        {payload.smtpPassword, "smtpPasswordMissing"}, {payload.fromEmail, "senderEmailMissing"},
        {payload.documentXml, "documentXmlMissing"},
    };
    for (const auto &[value, key] : checks) {
        if (value.isEmpty()) {
            throw PosError(uiText(key));
        }
    }
    return payload;
}

bool PosDocumentEmailPayload::implicitTls() const
{
    // Both conditions are needed: "ssl" with the secure flag off still means STARTTLS.
    return smtpSecure && smtpSecurity.trimmed().toUpper() == QLatin1String("SSL");
}

QString PosDocumentEmailPayload::subject() const
{
    QString base = documentLabel.trimmed();
    if (base.isEmpty()) {
        QStringList parts;
        // Blank parts are left out, so type "FT", a blank series and number "12" give "FT 12".
        for (const QString &part : {documentType, documentSeries, documentNumber}) {
            if (!part.trimmed().isEmpty()) {
                parts.append(part.trimmed());
            }
        }
        base = parts.join(QLatin1Char(' '));
    }
    const QString company = companyName.trimmed();
    if (base.isEmpty()) {
        return company;
    }
    // Example: label "FT A/12" and company "Acme" give "FT A/12 - Acme"; a blank base and a blank
    // company give an empty subject.
    return company.isEmpty() ? base : base + QStringLiteral(" - ") + company;
}

QString PosDocumentEmailPayload::xmlFileName() const
{
    // Example: a blank label with subject "FT A 12 - Acme" gives "FT_A_12_-_Acme.xml"; a name
    // reduced to nothing becomes "documento.xml".
    const QString name = safeName(documentLabel.trimmed().isEmpty() ? subject() : documentLabel);
    return (name.isEmpty() ? QStringLiteral("documento") : name) + QStringLiteral(".xml");
}

QString PosDocumentEmailPayload::safeName(const QString &text)
{
    static const QRegularExpression outside(QStringLiteral("[^a-zA-Z0-9_-]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString name = text;
    name.replace(outside, QStringLiteral("_"));
    // An "_" already next to a replaced run would otherwise stay doubled: "a_ b" becomes "a__b"
    // and then "a_b".
    name.replace(underscores, QStringLiteral("_"));
    // After collapsing, each end holds at most one "_", so removing one is enough.
    if (name.startsWith(QLatin1Char('_'))) {
        name.remove(0, 1);
    }
    if (name.endsWith(QLatin1Char('_'))) {
        name.chop(1);
    }
    return name;
}

} // namespace pos
