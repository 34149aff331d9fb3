/*
 * Turns the back office's lookup replies into the payment screen's lists, and sends the lookup
 * requests through PosSxEntityService::post. Each request only returns the raw reply text, or
 * nothing. The caller passes that text to the matching parser. Series, warehouses and sellers go
 * through lookupRows. Document types use the repository's general row reader, so a fault reply
 * surfaces as an error instead of an empty list.
 */
#include "payment/classic_payment_lookups.h"

#include "soap/classic_pos_repository.h"
#include "soap/pos_sx_entity_service.h"
#include "soap/table_rows.h"

#include <QSet>


#include <algorithm>

namespace pos {


PosSoapRows ClassicPaymentLookups::lookupRows(const QString &reply)
{
    // The 5 is the nesting limit the header describes for XML held as text inside leaf elements.
    return tableRows(reply, 5);
}

QStringList ClassicPaymentLookups::series(const QString &reply)
{
    QStringList out;
    // Rows with Serie "A", then Serie empty and Codigo "B", then Serie "A" again give [A, B]. The
    // first occurrence keeps its position.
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
    // The set only speeds up the repeat check. The list is the result and keeps the server's
    // order.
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
            // Rows (01, Main), (02, no description), (01, Store) give [(01, Store), (02, 02)].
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
        // The first non-empty field wins, tried in this order.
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
    // Sorting uses QString's operator<, which is case-sensitive code-unit order, so the server's
    // order is lost.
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
        // Unlike warehouses, a missing description is not replaced by the code; the row is
        // dropped.
        if (code.isEmpty() || description.isEmpty()) {
            continue;
        }
        bool replaced = false;
        // A repeated code keeps its first position and takes the later description.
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
    // The series lookup is the only request with an argument: the document type it is asked for.
    // The others send an empty string.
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
