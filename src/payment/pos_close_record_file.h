#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// The pending-close records of this terminal: one JSON file in the application's data folder,
//   {"format": 1, "records": {"pos.close.pending.<digest>": {...record...}, ...}}
// rewritten whole through QSaveFile, so a crash leaves the old file or the new one, never half of
// one. The records are not secrets and must not depend on a keyring: a till without one still sells.
// Fields this version does not know (written by a newer one) are kept as they are.
class PosCloseRecordFile
{
public:
    static constexpr int format = 1;
    // A record kept this long belongs to a close that was settled without this terminal (it was
    // switched off after the back office booked it, or another terminal closed the ticket) or that can
    // no longer be under way: writing any record lets such records of other tickets go.
    static constexpr int keptDays = 30;

    // <application data folder>/pending-closes.json
    static QString path();

    static std::optional<QJsonObject> read(const QString &key);
    // Every record, by key.
    static QJsonObject all();
    // Throws PosError (an operator's message) when the file cannot be written; the file is then
    // unchanged. Records of other keys saved more than keptDays ago go (those without a time stay).
    static void write(const QString &key, const QJsonObject &record);
    // Throws PosError like write.
    static void remove(const QString &key);

    // Earlier versions kept the records in the secure storage, which cannot list its entries: a
    // record found there under this key is moved into the file (the first time its ticket is closed
    // again). Nothing happens when the secure storage is unavailable.
    static QCoro::Task<void> adoptFromSecureStorage(QString key);
};

} // namespace pos
