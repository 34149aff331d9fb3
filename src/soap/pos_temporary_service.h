#pragma once

#include "config/global_data.h"
#include "soap/shared_functions.h"

#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace pos {

// What the back office confirmed for a POS.Entry request: the operation ("Read", "Insert" or
// "Commit") and the entry's lines, each a map from element name to trimmed text.
struct PosTemporaryResult
{
    QString operation;
    QList<QMap<QString, QString>> lines;

    friend bool operator==(const PosTemporaryResult &, const PosTemporaryResult &) = default;
};

// The temporary entry of entry-only terminals (POS.Entry): every answer must echo the request it
// confirms, and a request that got no answer is posted once more with the same request id.
class PosTemporaryService
{
public:
    using Post = std::function<QCoro::Task<std::optional<QString>>(QString envelope)>;

    // One POS.Entry request, as written on the wire.
    struct EntryRequest
    {
        QString operation; // Read, Insert, Commit
        QString command = QStringLiteral("I");
        QString table; // already normalised
        QString position;
        int quantity = 1;
        QString reference;
        QString price = QStringLiteral("0");
        QString discount = QStringLiteral("0");
    };

    static QCoro::Task<PosTemporaryResult>
    insertTemporary(GlobalData session, QString command, QString table, QString position, int quantity,
                    QString reference, QString price = QStringLiteral("0"), QString discount = QStringLiteral("0"),
                    std::chrono::milliseconds timeout = SharedFunctions::defaultTimeout);
    static QCoro::Task<PosTemporaryResult> readTemporary(GlobalData session, QString table, QString position);
    static QCoro::Task<PosTemporaryResult> commitTemporary(GlobalData session, QString table, QString position);

    // The position as sent: one to six digits, written as their integer value. Throws PosError
    // "Mesa/comanda deve ter até 6 dígitos numéricos." otherwise.
    static QString normalizeTable(const QString &table);

    // Checks the request (std::invalid_argument naming `operation`, `command` or `quantity`) and
    // returns the compact Mob envelope, every value in text-node escaping.
    static QString buildEnvelope(const GlobalData &session, const QString &comId, const EntryRequest &request);

    // Finds the single PosEntry of an answer (also inside escaped XML, XML_ payloads and leaf texts
    // holding XML, at most 6 levels down) and checks that it confirms this request. Throws PosError
    // with the operator's message on any mismatch.
    static PosTemporaryResult parseResponse(const QString &body, const QString &comId, const QString &table,
                                            const QString &operation);

    // Runs post(envelope); when that gives nothing, runs it once more with the very same envelope
    // (and so the same request id, which lets the back office answer a repeat only once) and returns
    // the second result as it is. Errors thrown by post propagate.
    static QCoro::Task<std::optional<QString>> postWithSingleRetry(QString envelope, Post post);

private:
    static QCoro::Task<PosTemporaryResult> request(GlobalData session, EntryRequest entry,
                                                   std::chrono::milliseconds timeout);
};

} // namespace pos
