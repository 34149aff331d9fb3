/*
 * Keeps a later attempt at a ticket's close from going out in a different form. Before the first
 * send, the pending-close file gets a digest of the request (built without request id and session
 * token) and the request id chosen for it, and every later attempt is checked against that record.
 * send marks the ticket's key in a process-wide in-flight set for the whole attempt and adopts any
 * record left in secure storage. It then either reuses the kept record or writes a new one, and
 * only after that builds and posts the request. requireSameOrNone makes the same check without
 * sending and may drop an expired record; confirm removes the record once the close is settled.
 */
#include "payment/pos_close_attempt_store.h"

#include "config/config_service.h"
#include "locale/pos_text.h"
#include "payment/pos_close_record_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

namespace pos {

namespace {

QString sha256Hex(const QString &text)
{
    // Lowercase hex SHA-256 of the UTF-8 bytes, 64 characters, used for both record keys and
    // fingerprints.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Keys of the closes being sent by this program now.
QSet<QString> &inFlight()
{
    // One set per process, shared by every send and requireSameOrNone; it lives only in memory, so
    // a restart empties it while the file's records remain.
    static QSet<QString> keys;
    return keys;
}

// Takes a key out of the in-flight set when the send ends, however it ends.
class InFlightMark
{
public:
    explicit InFlightMark(QString key)
        : m_key(std::move(key))
    {
        inFlight().insert(m_key);
    }
    // Runs when send's coroutine frame ends, whether it returns or throws, so the key is unmarked
    // however the attempt ends.
    ~InFlightMark() { inFlight().remove(m_key); }
    // A copy would remove the key a second time, unmarking it while the original attempt still
    // runs.
    InFlightMark(const InFlightMark &) = delete;
    InFlightMark &operator=(const InFlightMark &) = delete;

private:
    QString m_key;
};

struct Record
{
    QJsonObject json; // as kept, with any field a newer version added

    QString fingerprint() const { return json.value(QLatin1String("fingerprint")).toString(); }
    QString comId() const { return json.value(QLatin1String("comId")).toString(); }
    std::optional<QString> response() const
    {
        const QJsonValue value = json.value(QLatin1String("response"));
        // Only a string counts as a kept reply; a missing or non-string field means no reply was
        // accepted yet.
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    }
    std::optional<QDateTime> savedAt() const
    {
        // An absent or unparsable time gives nullopt, which requireSameOrNone treats as expired
        // whenever an expiry is given.
        const QDateTime at = QDateTime::fromString(json.value(QLatin1String("savedAt")).toString(), Qt::ISODate);
        return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
    }
    // An empty comId never matches, so a record read as an empty object refuses every close of its
    // ticket.
    bool sameRequest(const QString &print) const { return fingerprint() == print && !comId().isEmpty(); }
};

// The ticket's record (after PosCloseRecordFile::adoptFromSecureStorage).
std::optional<Record> readRecord(const QString &key)
{
    const std::optional<QJsonObject> json = PosCloseRecordFile::read(key);
    if (!json) {
        return std::nullopt;
    }
    return Record{*json};
}

// A record for a close about to be sent for the first time.
Record newRecord(const QString &fingerprint, const QString &comId, const QString &ticket)
{
    QJsonObject json;
    json.insert(QStringLiteral("fingerprint"), fingerprint);
    json.insert(QStringLiteral("comId"), comId);
    json.insert(QStringLiteral("ticket"), ticket);
    // UTC with milliseconds; savedAt() and PosCloseRecordFile::write both parse it back with
    // Qt::ISODate to age the record.
    json.insert(QStringLiteral("savedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    return Record{json};
}

} // namespace

PosCloseUncertainException::PosCloseUncertainException(bool requestSent)
    : PosError(text())
    , m_requestSent(requestSent)
{}

QString PosCloseUncertainException::text()
{
    return uiText("closePendingSameRequestOnly");
}

QString PosCloseAttemptStore::serverAddress(const GlobalData &session)
{
    // A blank override such as "  " falls through to the saved configuration.
    if (session.apiOverride && !session.apiOverride->trimmed().isEmpty()) {
        return session.apiOverride->trimmed();
    }
    if (const std::optional<AppConfig> config = ConfigService::load()) {
        const QString address = config->apiUrl().trimmed();
        if (!address.isEmpty()) {
            return address;
        }
    }
    return session.caminho;
}

QString PosCloseAttemptStore::key(const GlobalData &session, const QString &ticket)
{
    // Example: address A, company 7, ticket 12 hash "A|7|12", so the same ticket number on another
    // server or company gets its own record.
    return QLatin1String(keyPrefix) +
           sha256Hex(serverAddress(session) + QLatin1Char('|') + session.empresa + QLatin1Char('|') + ticket);
}

QString PosCloseAttemptStore::fingerprint(const QString &bodyWithoutComIdAndSession, const QString &seed)
{
    return sha256Hex(bodyWithoutComIdAndSession + QLatin1Char('|') + seed);
}

QCoro::Task<void> PosCloseAttemptStore::requireSameOrNone(GlobalData session, QString ticket, QString fingerprint,
                                                          std::optional<std::chrono::seconds> expiredAfter)
{
    const QString storageKey = key(session, ticket);
    co_await PosCloseRecordFile::adoptFromSecureStorage(storageKey);
    const std::optional<Record> record = readRecord(storageKey);
    // No record, or a record of this same request, leaves nothing to refuse.
    if (!record || record->sameRequest(fingerprint)) {
        co_return;
    }
    const std::optional<QDateTime> savedAt = record->savedAt();
    // Example: expiredAfter 600 s and a record saved 900 s ago gives 900 > 600, so expired;
    // without expiredAfter nothing expires.
    const bool expired =
        expiredAfter && (!savedAt || savedAt->secsTo(QDateTime::currentDateTimeUtc()) > expiredAfter->count());
    // An expired record still refuses while a send of the same key runs in this process, because
    // that send may yet post it.
    if (!expired || inFlight().contains(storageKey)) {
        throw PosCloseUncertainException();
    }
    qDebug() << "pending close of ticket" << ticket << "expired; its ticket is still open";
    PosCloseRecordFile::remove(storageKey);
}

QCoro::Task<QString> PosCloseAttemptStore::send(Acceptance accepted, BodyBuilder body, QString fingerprintSeed,
                                                GlobalData session, ComIdMaker newComId, QString ticket, Sender sender)
{
    const QString storageKey = key(session, ticket);
    // Checked before the mark is made, since the mark inserts the very key this test looks for.
    if (inFlight().contains(storageKey)) {
        throw PosCloseUncertainException();
    }
    const InFlightMark mark(storageKey);

    // Id and token are empty here, so the same close keeps its fingerprint across sign-ins and new
    // ids.
    const QString print = fingerprint(body(QString(), QString()), fingerprintSeed);
    co_await PosCloseRecordFile::adoptFromSecureStorage(storageKey);
    std::optional<Record> record = readRecord(storageKey);
    if (record) {
        if (!record->sameRequest(print)) {
            throw PosCloseUncertainException();
        }
    } else {
        // The record with its new comId is written before anything is posted; if write throws,
        // send ends and nothing is sent.
        record = newRecord(print, newComId(), ticket);
        PosCloseRecordFile::write(storageKey, record->json);
    }

    // A reply accepted earlier is returned without posting again.
    if (const std::optional<QString> kept = record->response()) {
        co_return *kept;
    }
    const QString request = body(record->comId(), session.sessao);
    const std::optional<QString> reply = co_await sender(request);
    // A blank reply counts as no answer; the record stays, so only this same request may follow.
    if (!reply || reply->trimmed().isEmpty()) {
        throw PosCloseUncertainException(true);
    }
    // A refused reply is returned to the caller but not kept, so a retry posts again with the same
    // comId.
    if (accepted(*reply, record->comId())) {
        record->json.insert(QStringLiteral("response"), *reply);
        try {
            PosCloseRecordFile::write(storageKey, record->json);
        } catch (const PosError &) {
            // The close went through: it is not reported as failed. The record keeps its request id,
            // so a repeat is the same request and the back office answers it once.
        }
    }
    co_return *reply;
}

QCoro::Task<void> PosCloseAttemptStore::confirm(GlobalData session, QString ticket)
{
    // A missing key leaves the file untouched; PosError from an unreadable or unwritable file
    // reaches the caller.
    PosCloseRecordFile::remove(key(session, ticket));
    co_return;
}

} // namespace pos
