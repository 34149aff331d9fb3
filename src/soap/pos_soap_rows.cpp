#include "pos_soap_rows.h"

#include "pos_error.h"
#include "soap_xml.h"

#include <array>

namespace pos {

namespace {

using namespace soapxml;

constexpr int maxDepth = 8;

bool isKeyColumn(std::string_view name)
{
    static constexpr std::array<std::string_view, 4> keys{"Referencia", "Talao", "Tipo_Documento", "Numero_Documento"};
    for (std::string_view key : keys) {
        if (name == key) {
            return true;
        }
    }
    return false;
}

bool isColumnCandidate(const pugi::xml_node &child)
{
    return child.type() == pugi::node_element && !hasPrefix(localName(child), "XML_") && isLeaf(child);
}

void read(QByteArray text, int depth, PosSoapRows &out);

void readEscaped(const QByteArray &text, int depth, PosSoapRows &out)
{
    QByteArray wrapped;
    wrapped.reserve(text.size() + 7);
    wrapped.append("<r>").append(text).append("</r>");
    const auto document = parse(std::move(wrapped));
    read(innerText(document->doc.document_element()), depth + 1, out);
}

void read(QByteArray text, int depth, PosSoapRows &out)
{
    if (depth > maxDepth) {
        throw PosError(QStringLiteral("Resposta SOAP demasiado aninhada."));
    }
    if (isEscapedPayload(view(text))) {
        readEscaped(text, depth, out);
        return;
    }
    const auto document = parse(std::move(text));
    const std::vector<pugi::xml_node> all = elements(document->doc);

    for (const pugi::xml_node &element : all) {
        if (localName(element) == "Fault") {
            const QByteArray whole = innerText(document->doc);
            if (whole.contains("POS_SESSION_EXPIRED")) {
                throw PosError(QStringLiteral("Sessão terminada. Volte a entrar no POS."));
            }
            throw PosError(QStringLiteral("O servidor devolveu um erro SOAP."));
        }
    }

    QByteArray payload;
    bool hasPayload = false;
    for (const pugi::xml_node &element : all) {
        if (hasPrefix(localName(element), "XML_") && isLeaf(element)) {
            hasPayload = true;
            appendInnerText(element, payload);
        }
    }
    // An empty payload element carries no rows (rather than failing as text that is not XML).
    if (hasPayload && !isBlank(payload)) {
        read(std::move(payload), depth + 1, out);
    }

    for (const pugi::xml_node &element : all) {
        bool keyed = false;
        for (pugi::xml_node child = element.first_child(); child && !keyed; child = child.next_sibling()) {
            keyed = isColumnCandidate(child) && isKeyColumn(localName(child));
        }
        if (keyed) {
            PosSoapRow row;
            for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
                if (isColumnCandidate(child)) {
                    const std::string_view name = localName(child);
                    row.set(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                            trimmedText(innerText(child)));
                }
            }
            out.append(std::move(row));
        }

        const std::string_view name = localName(element);
        // Payload elements were read above; reading them again here would repeat their rows.
        const bool carrier =
            (hasSuffix(name, "Result") || name == "string" || name == "return") && !hasPrefix(name, "XML_");
        if (carrier && isLeaf(element)) {
            QByteArray inner = innerText(element).trimmed();
            if (looksLikeXml(view(inner))) {
                read(std::move(inner), depth + 1, out);
            }
        }
    }
}

} // namespace

PosSoapRows readPosSoapRows(const QString &text)
{
    PosSoapRows rows;
    read(text.toUtf8(), 0, rows);
    return rows;
}

} // namespace pos
