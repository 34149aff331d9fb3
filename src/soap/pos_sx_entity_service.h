#pragma once

#include "config/global_data.h"
#include "soap/xml_fragment.h"

#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// The SX operation of the back office (entity editor and lookups).
class PosSxEntityService
{
public:
    // The action written into an SX request for a name of the entity editor: trimmed, without a
    // leading "Soap_Sx.", then translated by the fixed table (exact, case-sensitive); names outside
    // the table are sent as they are.
    static QString sxAction(const QString &name);

    // The tab-indented SX request for a name (translated by sxAction) and query.
    static QString envelope(const QString &session, const QString &comId, const QString &name, const QString &query,
                            const XmlFragment &extra = {});

    // Posts an SX request: a new request id, SOAPAction namespace + "SX", the session's endpoint
    // override, the body also on an error status, the default time-out.
    static QCoro::Task<std::optional<QString>> post(GlobalData session, QString name, QString query,
                                                    XmlFragment extra = {});

    // Field values of an entity record, in the order they are written.
    using Values = QList<QPair<QString, QString>>;

    // <EntidadeFicha> with every entry whose key is a plain name ([A-Za-z_][A-Za-z0-9_]*) and whose
    // trimmed value is not blank, each value trimmed and escaped.
    static XmlFragment entidadeFicha(const Values &values);

    static QCoro::Task<std::optional<QString>> searchEntities(GlobalData session, QString query);
    static QCoro::Task<std::optional<QString>> readEntityDetail(GlobalData session, QString code);
    // ReadCountry, ReadActivity, ReadState and ReadCity map to the entity lookups; any other action is
    // sent as given. For cities a state makes the query "query|state".
    static QCoro::Task<std::optional<QString>> readLookup(QString action, GlobalData session, QString query,
                                                          QString state = {});
    // Creates (empty query) or updates (query = Entidade, else Codigo) an entity.
    static QCoro::Task<std::optional<QString>> saveEntityValues(bool isNew, GlobalData session, Values values);
    // Any action with the record's values; a record without entries is not sent.
    static QCoro::Task<std::optional<QString>> execute(QString action, GlobalData session, QString query,
                                                       Values values);
};

} // namespace pos
