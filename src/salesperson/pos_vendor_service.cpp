/*
 * Builds the request bodies for the salesperson's back-office calls and sends them through
 * PosService::postMob, handing back its optional raw answer unchanged. Each sender picks the
 * action, the version and the query, and fills a list of XmlFragment elements that is sent in list
 * order. The save builders are public, so their element order can be checked without making a
 * call. Every element value passes through el, which trims it. lookupLanguage combines the stored
 * configuration with the session to choose the language code that lookups send as their query.
 */
#include "salesperson/pos_vendor_service.h"

#include "config/config_service.h"
#include "locale/pos_locale_catalog.h"
#include "soap/pos_service.h"

namespace pos {

namespace {

// Every element of every request is built here, so values are always sent trimmed: "  Lisboa "
// becomes "Lisboa".
XmlFragment el(const char *name, const QString &value)
{
    return XmlFragment::element(QString::fromLatin1(name), value.trimmed());
}

// Trims, then turns each decimal comma into a point, so " 12,5" is sent as "12.5"; a value that
// already uses a point is unchanged.
QString dotted(QString value)
{
    return value.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
}

} // namespace

QCoro::Task<std::optional<QString>> PosVendorService::readVendorLookup(QString action, GlobalData session,
                                                                       QString query, bool includeVersion,
                                                                       std::optional<QString> state)
{
    // The version stays empty unless includeVersion is set, and then it is always "1.0", whatever
    // action is named.
    std::optional<QString> version;
    if (includeVersion) {
        version = QStringLiteral("1.0");
    }
    QList<XmlFragment> elements;
    // State is added only when given, so a lookup without it sends no elements after the query.
    if (state) {
        elements.append(el("State", *state));
    }
    co_return co_await PosService::postMob(std::move(session), std::move(action), std::move(version), query.trimmed(),
                                           std::move(elements));
}

QCoro::Task<std::optional<QString>> PosVendorService::readEntityAddresses(GlobalData session, QString entity)
{
    QList<XmlFragment> elements{el("Entity", entity)};
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("ReadAddress"), QStringLiteral("2.0"),
                                           QString(), std::move(elements));
}

QList<XmlFragment> PosVendorService::saveEntityElements(const VendorEntityCard &card)
{
    // A blank or whitespace-only code becomes "0", the value the header gives for a new customer;
    // saveEntity uses the same rule for its query.
    const QString code = card.code.trimmed().isEmpty() ? QStringLiteral("0") : card.code.trimmed();
    // This order is the order sent. Address_ and Date always go empty and Type is always "C". The
    // state registration, the municipal registration and the colour are each sent twice, under two
    // element names.
    return {el("Entity", code),
            el("Country", card.country),
            el("Name", card.name),
            el("Alias", card.alias),
            el("Type", QStringLiteral("C")),
            el("Activity", card.activity),
            el("VatNumber", card.vat),
            el("Address", card.address),
            el("Number", card.number),
            el("Address_", QString()),
            el("District", card.locality),
            el("State", card.state),
            el("City", card.city),
            el("ZipCode", card.zipCode),
            el("Zip", card.zipDescription),
            el("Contact", card.contact),
            el("Phone", card.phone),
            el("Mobile", card.mobile),
            el("Email", card.email),
            el("Note", card.notes),
            el("Date", QString()),
            el("StateRegistration", card.stateRegistration),
            el("MunicipalRegistration", card.municipalRegistration),
            el("Inscricao_Estadual", card.stateRegistration),
            el("Inscricao_Municipal", card.municipalRegistration),
            el("Color", card.color),
            el("Cor", card.color)};
}

QCoro::Task<std::optional<QString>> PosVendorService::saveEntity(GlobalData session, VendorEntityCard card)
{
    // Same fallback as in saveEntityElements, so for a new customer both the query and the Entity
    // element carry "0".
    const QString query = card.code.trimmed().isEmpty() ? QStringLiteral("0") : card.code.trimmed();
    QList<XmlFragment> elements = saveEntityElements(card);
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("SaveEntity"), QStringLiteral("2.0"),
                                           query, std::move(elements));
}

QList<XmlFragment> PosVendorService::saveRequestElements(const VendorOrderLine &line)
{
    // Only a blank unit is replaced by "Un"; any other unit keeps its text, which el then trims.
    const QString unit = line.unit.trimmed().isEmpty() ? QStringLiteral("Un") : line.unit;
    return {el("Entity", line.entity),
            el("Address", line.address),
            el("Product", line.product),
            el("Qty", dotted(line.quantity)),
            el("Price", dotted(line.price)),
            el("Type", unit),
            el("Discount", dotted(line.discount))};
}

QCoro::Task<std::optional<QString>> PosVendorService::saveRequest(GlobalData session, VendorOrderLine line)
{
    QList<XmlFragment> elements = saveRequestElements(line);
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("SaveRequest"), QStringLiteral("2.0"),
                                           QStringLiteral("Encomenda"), std::move(elements));
}

QCoro::Task<std::optional<QString>> PosVendorService::closeRequest(QString address, GlobalData session, QString entity)
{
    QList<XmlFragment> elements{el("Entity", entity), el("Address", address)};
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("CloseRequest"), QStringLiteral("2.0"),
                                           QStringLiteral("Encomenda"), std::move(elements));
}

QString PosVendorService::lookupLanguage(const GlobalData &session)
{
    QString configured;
    // A missing configuration and a blank speechLocale both fall back to the session's language
    // code; either way the result is normalised for lookups.
    if (const std::optional<AppConfig> config = ConfigService::load()) {
        configured = config->speechLocale.trimmed();
    }
    return PosLocaleCatalog::normalizeLookupLanguageCode(configured.isEmpty() ? session.codigoLingua : configured);
}

} // namespace pos
