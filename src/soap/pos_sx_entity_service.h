#pragma once

#include "global_data.h"
#include "xml_fragment.h"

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
};

} // namespace pos
