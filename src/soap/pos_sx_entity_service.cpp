/*
 * Maps the entity editor's operation names to SX actions and builds or posts the SX envelope. Both
 * envelope() and post() pass the name through sxAction and take the namespace from SoapSettings.
 * envelope() uses the request id the caller supplies, while post() draws a new one with
 * PosService::newComId. post() sends with SOAPAction namespace + "SX" and the session's endpoint
 * override.
 */
#include "soap/pos_sx_entity_service.h"

#include "soap/pos_service.h"
#include "soap/shared_functions.h"
#include "soap/soap_envelope.h"
#include "soap/soap_settings.h"

#include <QHash>

namespace pos {

QString PosSxEntityService::sxAction(const QString &name)
{
    // Built once, on the first call; C++ makes that initialisation thread-safe. Both Ver_Moradas
    // and Ver_Maps translate to the same action, Entity.Address.Query.
    static const QHash<QString, QString> table{
        {QStringLiteral("Ver_Entidades"), QStringLiteral("Entity.Query")},
        {QStringLiteral("Ver_Entidade_Completa_a_0"), QStringLiteral("Entity.Read")},
        {QStringLiteral("Criar_Entidade"), QStringLiteral("Entity.Create")},
        {QStringLiteral("Alterar_Entidade"), QStringLiteral("Entity.Update")},
        {QStringLiteral("Ver_Ivas_Empresa"), QStringLiteral("Lookup.Vat")},
        {QStringLiteral("Ver_Prazos_Pagamento"), QStringLiteral("Lookup.PaymentTerm")},
        {QStringLiteral("Ver_Paises"), QStringLiteral("Lookup.Country")},
        {QStringLiteral("Ver_Actividades"), QStringLiteral("Lookup.Activity")},
        {QStringLiteral("Ver_Estados"), QStringLiteral("Lookup.State")},
        {QStringLiteral("Ver_Municipios"), QStringLiteral("Lookup.City")},
        {QStringLiteral("Ver_Tipos_Contacto"), QStringLiteral("Lookup.ContactType")},
        {QStringLiteral("Ver_Tipos_Entidade"), QStringLiteral("Lookup.EntityType")},
        {QStringLiteral("Ver_Tipos_Preco"), QStringLiteral("Lookup.PriceType")},
        {QStringLiteral("Ver_Marcas"), QStringLiteral("Lookup.Brand")},
        {QStringLiteral("Ver_Modelos"), QStringLiteral("Lookup.Model")},
        {QStringLiteral("Ver_Variaveis_Disponiveis"), QStringLiteral("Lookup.Variable")},
        {QStringLiteral("Ver_Vendedores"), QStringLiteral("Lookup.Seller")},
        {QStringLiteral("Ver_Armazens"), QStringLiteral("Lookup.Warehouse")},
        {QStringLiteral("Ver_Contactos"), QStringLiteral("Entity.Contact.Query")},
        {QStringLiteral("Ver_Moradas"), QStringLiteral("Entity.Address.Query")},
        {QStringLiteral("Ver_Ficheiros"), QStringLiteral("Entity.File.Query")},
        {QStringLiteral("Ver_Maps"), QStringLiteral("Entity.Address.Query")},
    };
    // Example: " Soap_Sx.Ver_Paises " is trimmed, loses the prefix and becomes "Lookup.Country".
    // "Soap_Sx.Other" becomes "Other". The prefix test is case-sensitive, and only one leading
    // occurrence is removed.
    QString action = name.trimmed();
    const QLatin1StringView prefix("Soap_Sx.");
    if (action.startsWith(prefix)) {
        action.remove(0, prefix.size());
    }
    // The second argument is the default, so a name that is not in the table comes back stripped
    // but otherwise unchanged.
    return table.value(action, action);
}

QString PosSxEntityService::envelope(const QString &session, const QString &comId, const QString &name,
                                     const QString &query, const XmlFragment &extra)
{
    // The id comes from the caller, so the same arguments always give the same text, which leaves
    // the envelope open to building and comparison without a network call.
    return SoapEnvelope::sx(session, comId, sxAction(name), query, extra, SoapSettings::namespaceUri());
}

QCoro::Task<std::optional<QString>> PosSxEntityService::post(GlobalData session, QString name, QString query,
                                                             XmlFragment extra)
{
    const QString ns = SoapSettings::namespaceUri();
    // The namespace is read once so that the envelope and the SOAPAction agree. Each call draws a
    // new request id, so two posts of the same name never share one.
    const QString text =
        SoapEnvelope::sx(session.sessao, PosService::newComId(session), sxAction(name), query, extra, ns);
    co_return co_await SharedFunctions::soapPost(ns + QStringLiteral("SX"), text, PosService::apiOverride(session),
                                                 true, SharedFunctions::defaultTimeout);
}

} // namespace pos
