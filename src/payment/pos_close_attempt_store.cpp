#include "pos_close_attempt_store.h"

#include "config_service.h"
#include "secure_storage.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace pos {

namespace {

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Keys of the closes being sent by this program now.
QSet<QString> &inFlight()
{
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
    ~InFlightMark() { inFlight().remove(m_key); }
    InFlightMark(const InFlightMark &) = delete;
    InFlightMark &operator=(const InFlightMark &) = delete;

private:
    QString m_key;
};

struct Record
{
    QString fingerprint;
    QString comId;
    std::optional<QString> response;
};

std::optional<Record> parseRecord(const std::optional<QString> &stored)
{
    if (!stored) {
        return std::nullopt;
    }
    Record record;
    const QJsonObject json = QJsonDocument::fromJson(stored->toUtf8()).object();
    record.fingerprint = json.value(QLatin1String("fingerprint")).toString();
    record.comId = json.value(QLatin1String("comId")).toString();
    if (json.value(QLatin1String("response")).isString()) {
        record.response = json.value(QLatin1String("response")).toString();
    }
    return record;
}

QString recordText(const Record &record)
{
    QJsonObject json{{QStringLiteral("fingerprint"), record.fingerprint}, {QStringLiteral("comId"), record.comId}};
    if (record.response) {
        json.insert(QStringLiteral("response"), *record.response);
    }
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

bool sameRequest(const std::optional<Record> &record, const QString &fingerprint)
{
    return record && record->fingerprint == fingerprint && !record->comId.isEmpty();
}

} // namespace

PosCloseUncertainException::PosCloseUncertainException()
    : PosError(text())
{}

QString PosCloseUncertainException::text()
{
    return QStringLiteral("Fecho pendente de confirmação. Consulte o histórico. Só é possível repetir o mesmo pedido, "
                          "com o mesmo ComID.");
}

QString PosCloseAttemptStore::serverAddress(const GlobalData &session)
{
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
    return QLatin1String(keyPrefix) +
           sha256Hex(serverAddress(session) + QLatin1Char('|') + session.empresa + QLatin1Char('|') + ticket);
}

QString PosCloseAttemptStore::fingerprint(const QString &bodyWithoutComId, const QString &seed)
{
    return sha256Hex(bodyWithoutComId + QLatin1Char('|') + seed);
}

QCoro::Task<void> PosCloseAttemptStore::requireSameOrNone(GlobalData session, QString ticket, QString fingerprint)
{
    const std::optional<QString> stored = co_await SecureStorage::instance().read(key(session, ticket));
    if (stored && !sameRequest(parseRecord(stored), fingerprint)) {
        throw PosCloseUncertainException();
    }
}

QCoro::Task<QString> PosCloseAttemptStore::send(Acceptance accepted, BodyBuilder body, QString fingerprintSeed,
                                                GlobalData session, ComIdMaker newComId, QString ticket, Sender sender)
{
    const QString storageKey = key(session, ticket);
    if (inFlight().contains(storageKey)) {
        throw PosCloseUncertainException();
    }
    const InFlightMark mark(storageKey);
    SecureStorage &storage = SecureStorage::instance();

    const QString print = fingerprint(body(QString()), fingerprintSeed);
    const std::optional<QString> stored = co_await storage.read(storageKey);
    std::optional<Record> record = parseRecord(stored);
    if (stored) {
        if (!sameRequest(record, print)) {
            throw PosCloseUncertainException();
        }
    } else {
        record = Record{print, newComId(), std::nullopt};
        const QString text = recordText(*record);
        co_await storage.write(storageKey, text);
    }

    if (record->response) {
        co_return *record->response;
    }
    const QString request = body(record->comId);
    const std::optional<QString> reply = co_await sender(request);
    if (!reply || reply->trimmed().isEmpty()) {
        throw PosCloseUncertainException();
    }
    if (accepted(*reply, record->comId)) {
        record->response = *reply;
        const QString text = recordText(*record);
        try {
            co_await storage.write(storageKey, text);
        } catch (const SecureStorageError &) {
            // The close went through: it is not reported as failed. The record keeps its request id,
            // so a repeat is the same request and the back office answers it once.
        }
    }
    co_return *reply;
}

QCoro::Task<void> PosCloseAttemptStore::confirm(GlobalData session, QString ticket)
{
    const QString storageKey = key(session, ticket);
    co_await SecureStorage::instance().remove(storageKey);
}

} // namespace pos
