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

bool isColumn(const ElementInfo &child)
{
    return child.leaf && !hasPrefix(child.name, "XML_");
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
    const std::vector<ElementInfo> all = elements(*document);
    NameCache names;
    std::string scratch;

    for (const ElementInfo &info : all) {
        if (info.name == "Fault") {
            const QByteArray whole = innerText(document->doc);
            if (whole.contains("POS_SESSION_EXPIRED")) {
                throw PosError(QStringLiteral("Sessão terminada. Volte a entrar no POS."));
            }
            throw PosError(QStringLiteral("O servidor devolveu um erro SOAP."));
        }
    }

    if (auto payload = xmlPayload(all, scratch)) {
        read(std::move(*payload), depth + 1, out);
    }

    for (const ElementInfo &info : all) {
        bool keyed = false;
        for (int c = info.firstChild; c >= 0 && !keyed; c = all[static_cast<size_t>(c)].nextSibling) {
            const ElementInfo &child = all[static_cast<size_t>(c)];
            keyed = isColumn(child) && isKeyColumn(child.name);
        }
        if (keyed) {
            PosSoapRow row;
            row.reserve(16);
            for (int c = info.firstChild; c >= 0; c = all[static_cast<size_t>(c)].nextSibling) {
                const ElementInfo &child = all[static_cast<size_t>(c)];
                if (isColumn(child)) {
                    row.set(names(child.name), trimmedText(textOf(child, scratch)));
                }
            }
            out.append(std::move(row));
        }

        // Payload elements were read above; reading them again here would repeat their rows.
        const bool carrier = (hasSuffix(info.name, "Result") || info.name == "string" || info.name == "return") &&
                             !hasPrefix(info.name, "XML_");
        if (carrier && info.leaf) {
            const std::string_view inner = textOf(info, scratch);
            if (looksLikeXml(inner)) {
                read(QByteArray(inner.data(), static_cast<qsizetype>(inner.size())).trimmed(), depth + 1, out);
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
