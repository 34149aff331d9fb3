#pragma once

#include "config/global_data.h"
#include "soap/shared_functions.h"
#include "soap/xml_fragment.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <ctime>
#include <optional>

namespace pos {

// Request ids, escaping and the common path of every Mob operation.
class PosService
{
public:
    // A new request id: the session part (last 12 ASCII letters and digits of the token, "0" when
    // there are none), the local time as yyyyMMddHHmmss plus 6 digits of microseconds, and a
    // sequence number 001, 002, ... 999, 000, 001 ... shared by the whole application.
    static QString newComId(const GlobalData &session);
    static QString newComId(const QString &sessionToken);
    // The id for a given local time and sequence number.
    static QString comIdFor(const QString &sessionToken, const std::tm &localTime, int microseconds, int sequence);

    // Five-entity escaping.
    static QString xml(const QString &text);

    // The session's endpoint override, normalised; nothing when it is absent or blank. An override
    // that normalisation rejects is handed on as it is, so the transport sends nothing rather than
    // falling back to the configured server with this session's token.
    static std::optional<QString> apiOverride(const GlobalData &session);

    // The calling order of a Mob operation: a new request id, the indented envelope, the session's
    // endpoint override, SOAPAction namespace + "Mob", the body also on an error status.
    static QCoro::Task<std::optional<QString>>
    postMob(GlobalData session, QString action, std::optional<QString> version, QString query,
            QList<XmlFragment> elements, std::chrono::milliseconds timeout = SharedFunctions::defaultTimeout);

    // Entities (customers and suppliers), read with entitySearchRows.
    // ReadEntity 2.0: free text (name, part of a name, tax number or code).
    static QCoro::Task<std::optional<QString>> searchEntities(GlobalData session, QString query);
    // ReadSupplier 2.0.
    static QCoro::Task<std::optional<QString>> searchSuppliers(GlobalData session, QString query);
    // ReadEntity 1.0: the whole record of one entity code.
    static QCoro::Task<std::optional<QString>> readEntityDetail(GlobalData session, QString entityCode);

    // Products (read with parseProdutosFromXml). ReadProduct 2.0: a reference, a barcode or words of
    // the description, priced for the customer entityCode ("0" when blank).
    static QCoro::Task<std::optional<QString>> searchProdutos(GlobalData session, QString entityCode, QString query);
};

} // namespace pos
