/*
 * Builds the Mob SOAP requests for stock bookings and product lookups, posts them and hands back
 * the raw answer text without parsing it. The first saveStock overload makes a new request id from
 * the session and passes everything to the second, which normalises the fields, fills the envelope
 * and posts it. searchProducts sends a fixed element list through PosService::postMob. failed is
 * the one check callers apply to any of these answers.
 */
#include "stock/pos_stock_service.h"

#include "soap/pos_service.h"
#include "soap/shared_functions.h"
#include "soap/soap_envelope.h"
#include "soap/soap_settings.h"

namespace pos {

QCoro::Task<std::optional<QString>> PosStockService::saveStock(GlobalData session, QString entity, QString grossQty,
                                                               QString qty, QString bookingType, QString product,
                                                               QString unit)
{
    // A fresh id is made on each call, so two calls of this overload are two separate requests; a
    // caller that wants to resend the same booking must keep its id and use the other overload.
    const QString comId = PosService::newComId(session);
    co_return co_await saveStock(std::move(session), comId, std::move(entity), std::move(grossQty), std::move(qty),
                                 std::move(bookingType), std::move(product), std::move(unit));
}

QCoro::Task<std::optional<QString>> PosStockService::saveStock(GlobalData session, QString comId, QString entity,
                                                               QString grossQty, QString qty, QString bookingType,
                                                               QString product, QString unit)
{
    // Trimming comes before the blank test, so an entity of only spaces also becomes "0", and " 12
    // " is sent as "12".
    const QString entityText = entity.trimmed().isEmpty() ? QStringLiteral("0") : entity.trimmed();
    const QString unitText = unit.trimmed().isEmpty() ? QStringLiteral("Un") : unit.trimmed();
    // Only the comma is swapped in the quantities: "1,5" is sent as "1.5". The product is trimmed
    // but not checked for being blank.
    const QList<XmlFragment> elements{
        XmlFragment::element(u"Entity", entityText),
        XmlFragment::element(u"Product", product.trimmed()),
        XmlFragment::element(u"Qty", qty.trimmed().replace(QLatin1Char(','), QLatin1Char('.'))),
        XmlFragment::element(u"GrossQty", grossQty.trimmed().replace(QLatin1Char(','), QLatin1Char('.'))),
        XmlFragment::element(u"Type", unitText),
        XmlFragment::element(u"Empresa", session.empresa.trimmed())};
    const QString ns = SoapSettings::namespaceUri();
    SoapEnvelope::Mob request;
    request.session = session.sessao;
    request.comId = comId;
    request.action = QStringLiteral("SaveStock");
    request.version = QStringLiteral("2.0");
    // The booking type travels in the envelope's query slot, trimmed, not as one of the elements.
    request.query = bookingType.trimmed();
    request.elements = elements;
    const QString envelope = SoapEnvelope::mob(request, ns);
    const QString soapAction = ns + QStringLiteral("Mob");
    const std::optional<QString> endpoint = PosService::apiOverride(session);
    // The answer comes back as received; callers decide success with failed.
    co_return co_await SharedFunctions::soapPost(soapAction, envelope, endpoint, true);
}

QCoro::Task<std::optional<QString>> PosStockService::searchProducts(GlobalData session, QString query)
{
    // The search of the other screens, plus the company: the stock screen may work in another company
    // than the one signed in.
    const QList<XmlFragment> elements{XmlFragment::element(u"Entity", u"0"), XmlFragment::element(u"Reference", u""),
                                      XmlFragment::element(u"Empresa", session.empresa.trimmed())};
    const QString action = QStringLiteral("POS.ReadProduct");
    const std::optional<QString> version = QStringLiteral("2.0");
    const QString trimmedQuery = query.trimmed();
    // Only the query is trimmed here; the session is moved on whole, so its company reaches the
    // Empresa element built above.
    co_return co_await PosService::postMob(std::move(session), action, version, trimmedQuery, elements);
}

bool PosStockService::failed(const std::optional<QString> &answer)
{
    // A missing answer and a fault answer both count as failed, so callers handle them the same
    // way.
    if (!answer) {
        return true;
    }
    // Lowering the text first makes all three checks case-insensitive. The word "exception"
    // anywhere in the text, data included, marks the answer as failed.
    const QString text = answer->toLower();
    return text.contains(QStringLiteral("<soap:fault")) || text.contains(QStringLiteral("<faultstring>")) ||
           text.contains(QStringLiteral("exception"));
}

} // namespace pos
