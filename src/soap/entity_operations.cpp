// The entity operations shared by the search screens, the entity editor, the payment screen, the
// close sequence and the salesperson screen.
#include "soap/pos_service.h"
#include "soap/pos_sx_entity_service.h"

#include <QRegularExpression>

namespace pos {

// Sends the trimmed query as action ReadEntity, version 2.0, with no extra fields, and passes
// postMob's answer on unchanged.
QCoro::Task<std::optional<QString>> PosService::searchEntities(GlobalData session, QString query)
{
    co_return co_await postMob(std::move(session), QStringLiteral("ReadEntity"), QStringLiteral("2.0"),
                               query.trimmed(), {});
}

// Same request shape as searchEntities, under the ReadSupplier action.
QCoro::Task<std::optional<QString>> PosService::searchSuppliers(GlobalData session, QString query)
{
    co_return co_await postMob(std::move(session), QStringLiteral("ReadSupplier"), QStringLiteral("2.0"),
                               query.trimmed(), {});
}

// Uses the same ReadEntity action as searchEntities. Only the version, 1.0 here, tells a detail
// read of one code apart from a search.
QCoro::Task<std::optional<QString>> PosService::readEntityDetail(GlobalData session, QString entityCode)
{
    co_return co_await postMob(std::move(session), QStringLiteral("ReadEntity"), QStringLiteral("1.0"),
                               entityCode.trimmed(), {});
}

namespace {
// Keeps a pair only when its key can stand as an element name and its trimmed value is not empty,
// in the order of values. A valid key is a letter or underscore, then letters, digits or
// underscores. Example: (Nome, " Ana ") gives Nome holding Ana, while (1Nome, x) and (Email, "  ")
// are dropped.
QList<XmlFragment> fichaEntries(const PosSxEntityService::Values &values)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QList<XmlFragment> entries;
    for (const auto &[key, value] : values) {
        const QString trimmed = value.trimmed();
        if (plainName.match(key).hasMatch() && !trimmed.isEmpty()) {
            entries.append(XmlFragment::element(key, trimmed));
        }
    }
    return entries;
}
} // namespace

// Always yields the EntidadeFicha element, even when no pair passes fichaEntries.
XmlFragment PosSxEntityService::entidadeFicha(const Values &values)
{
    return XmlFragment::element(u"EntidadeFicha", fichaEntries(values));
}

QCoro::Task<std::optional<QString>> PosSxEntityService::searchEntities(GlobalData session, QString query)
{
    co_return co_await post(std::move(session), QStringLiteral("Soap_Sx.Ver_Entidades"), query);
}

QCoro::Task<std::optional<QString>> PosSxEntityService::readEntityDetail(GlobalData session, QString code)
{
    co_return co_await post(std::move(session), QStringLiteral("Soap_Sx.Ver_Entidade_Completa_a_0"), code);
}

QCoro::Task<std::optional<QString>> PosSxEntityService::readLookup(QString action, GlobalData session, QString query,
                                                                   QString state)
{
    // The four Read names map to Soap_Sx actions. Any other action is sent as it stands.
    static const QHash<QString, QString> lookups = {
        {QStringLiteral("ReadCountry"), QStringLiteral("Soap_Sx.Ver_Paises")},
        {QStringLiteral("ReadActivity"), QStringLiteral("Soap_Sx.Ver_Actividades")},
        {QStringLiteral("ReadState"), QStringLiteral("Soap_Sx.Ver_Estados")},
        {QStringLiteral("ReadCity"), QStringLiteral("Soap_Sx.Ver_Municipios")},
    };
    const QString sent = lookups.value(action, action);
    // Only the city lookup carries the state, appended after a bar: query " Lis" with state "11 "
    // is sent as "Lis|11". Without a state, the query goes out untrimmed.
    if (sent == QLatin1String("Soap_Sx.Ver_Municipios") && !state.trimmed().isEmpty()) {
        query = query.trimmed() + QLatin1Char('|') + state.trimmed();
    }
    co_return co_await post(std::move(session), sent, query);
}

QCoro::Task<std::optional<QString>> PosSxEntityService::saveEntityValues(bool isNew, GlobalData session, Values values)
{
    QString query;
    // An update is keyed by the trimmed value of the first Entidade pair, or else of the first
    // Codigo pair, wherever each stands in values. A new entity sends an empty query.
    if (!isNew) {
        for (const char *key : {"Entidade", "Codigo"}) {
            const auto found = std::find_if(values.cbegin(), values.cend(),
                                            [key](const auto &entry) { return entry.first == QLatin1String(key); });
            if (found != values.cend()) {
                query = found->second.trimmed();
                break;
            }
        }
    }
    // Arguments are built before the co_await: GCC 12 destroys a conditional's temporary twice when
    // it stands inside the awaited call.
    QString action = isNew ? QStringLiteral("Soap_Sx.Criar_Entidade") : QStringLiteral("Soap_Sx.Alterar_Entidade");
    XmlFragment record = entidadeFicha(values);
    co_return co_await post(std::move(session), std::move(action), std::move(query), std::move(record));
}

QCoro::Task<std::optional<QString>> PosSxEntityService::execute(QString action, GlobalData session, QString query,
                                                                Values values)
{
    const QList<XmlFragment> entries = fichaEntries(values);
    // Unlike saveEntityValues, no EntidadeFicha is sent when no pair passes fichaEntries; an empty
    // fragment goes instead.
    XmlFragment record = entries.isEmpty() ? XmlFragment() : XmlFragment::element(u"EntidadeFicha", entries);
    co_return co_await post(std::move(session), std::move(action), std::move(query), std::move(record));
}

} // namespace pos
