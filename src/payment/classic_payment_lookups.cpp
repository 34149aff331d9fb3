#include "payment/classic_payment_lookups.h"

#include "soap/classic_pos_repository.h"
#include "soap/pos_sx_entity_service.h"

#include <QSet>

#include <pugixml.hpp>

#include <algorithm>
#include <string_view>

namespace pos {

namespace {

constexpr int maxDepth = 5;

std::string_view localName(const pugi::xml_node &node)
{
    const std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void appendText(const pugi::xml_node &node, QByteArray &out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out.append(child.value());
        } else if (child.type() == pugi::node_element) {
            appendText(child, out);
        }
    }
}

QString trimmedText(const pugi::xml_node &node)
{
    QByteArray text;
    appendText(node, text);
    return QString::fromUtf8(text).trimmed();
}

bool hasChildElement(const pugi::xml_node &node)
{
    return static_cast<bool>(
        node.find_child([](const pugi::xml_node &child) { return child.type() == pugi::node_element; }));
}

PosSoapRows readRows(const QString &text, int depth)
{
    if (depth > maxDepth || text.trimmed().isEmpty()) {
        return {};
    }
    const QByteArray utf8 = text.toUtf8();
    pugi::xml_document document;
    if (!document.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8)) {
        return {};
    }
    PosSoapRows rows;
    QList<pugi::xml_node> leaves;
    // Every element in document order, without recursion.
    QList<pugi::xml_node> pending{document.document_element()};
    while (!pending.isEmpty()) {
        const pugi::xml_node node = pending.takeLast();
        if (!node) {
            continue;
        }
        const std::string_view name = localName(node);
        const bool children = hasChildElement(node);
        if (children && (name == "Table" || name == "Empresa")) {
            PosSoapRow row;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (child.type() == pugi::node_element) {
                    const std::string_view childName = localName(child);
                    row.set(QString::fromUtf8(childName.data(), qsizetype(childName.size())), trimmedText(child));
                }
            }
            rows.append(row);
        } else if (!children) {
            leaves.append(node);
        }
        // Children go on the stack last first, so the first child is taken next.
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
            if (child.type() == pugi::node_element) {
                pending.append(child);
            }
        }
    }
    if (!rows.isEmpty()) {
        return rows;
    }
    for (const pugi::xml_node &leaf : std::as_const(leaves)) {
        const QString inner = trimmedText(leaf);
        if (inner.startsWith(QLatin1Char('<'))) {
            PosSoapRows nested = readRows(inner, depth + 1);
            if (!nested.isEmpty()) {
                return nested;
            }
        }
    }
    return {};
}

} // namespace

PosSoapRows ClassicPaymentLookups::lookupRows(const QString &reply)
{
    return readRows(reply, 0);
}

QStringList ClassicPaymentLookups::series(const QString &reply)
{
    QStringList out;
    for (const PosSoapRow &row : lookupRows(reply)) {
        QString code = row.value(u"Serie").trimmed();
        if (code.isEmpty()) {
            code = row.value(u"Codigo").trimmed();
        }
        if (!code.isEmpty() && !out.contains(code)) {
            out.append(code);
        }
    }
    return out;
}

ClassicPaymentLookups::Warehouses ClassicPaymentLookups::warehouses(const QString &reply)
{
    Warehouses out;
    QSet<QString> seen;
    for (const PosSoapRow &row : lookupRows(reply)) {
        QString code = row.value(u"Codigo").trimmed();
        if (code.isEmpty()) {
            code = row.value(u"Armazem").trimmed();
        }
        if (code.isEmpty()) {
            continue;
        }
        QString description = row.value(u"Descricao").trimmed();
        if (description.isEmpty()) {
            description = code;
        }
        // A code listed again keeps its place and takes the later description, as a map would.
        if (seen.contains(code)) {
            for (auto &entry : out) {
                if (entry.first == code) {
                    entry.second = description;
                }
            }
        } else {
            seen.insert(code);
            out.append({code, description});
        }
    }
    return out;
}

QStringList ClassicPaymentLookups::sellers(const QString &reply)
{
    QStringList out;
    for (const PosSoapRow &row : lookupRows(reply)) {
        QString seller;
        for (const char16_t *name : {u"Valor", u"Utilizador", u"Codigo"}) {
            seller = row.value(QStringView(name)).trimmed();
            if (!seller.isEmpty()) {
                break;
            }
        }
        if (!seller.isEmpty() && !out.contains(seller)) {
            out.append(seller);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

QList<QPair<QString, QString>> ClassicPaymentLookups::documentTypes(const QString &reply)
{
    QList<QPair<QString, QString>> out;
    for (const PosSoapRow &row : ClassicPosRepository::rows(reply)) {
        QString code = row.value(u"Tipo_Documento").trimmed();
        if (code.isEmpty()) {
            code = row.value(u"Codigo").trimmed();
        }
        const QString description = row.value(u"Descricao").trimmed();
        if (code.isEmpty() || description.isEmpty()) {
            continue;
        }
        bool replaced = false;
        for (auto &entry : out) {
            if (entry.first == code) {
                entry.second = description;
                replaced = true;
            }
        }
        if (!replaced) {
            out.append({code, description});
        }
    }
    return out;
}

QCoro::Task<std::optional<QString>> ClassicPaymentLookups::requestSeries(GlobalData session, QString documentType)
{
    co_return co_await PosSxEntityService::post(std::move(session), QStringLiteral("Lookup.DocumentSeries"),
                                                std::move(documentType));
}

QCoro::Task<std::optional<QString>> ClassicPaymentLookups::requestWarehouses(GlobalData session)
{
    co_return co_await PosSxEntityService::post(std::move(session), QStringLiteral("Lookup.Warehouse"), QString());
}

QCoro::Task<std::optional<QString>> ClassicPaymentLookups::requestSellers(GlobalData session)
{
    co_return co_await PosSxEntityService::post(std::move(session), QStringLiteral("Soap_Sx.Ver_Vendedores"),
                                                QString());
}

QCoro::Task<std::optional<QString>> ClassicPaymentLookups::requestDocumentTypes(GlobalData session)
{
    co_return co_await PosSxEntityService::post(std::move(session), QStringLiteral("Lookup.DocumentType"), QString());
}

} // namespace pos
