#include "payment/pos_close_record_file.h"

#include "locale/pos_text.h"
#include "platform/secure_storage.h"
#include "soap/pos_error.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

namespace pos {

namespace {

const QLatin1String kRecords("records");

QString notSavedText()
{
    return PosText::current().ui(QStringLiteral("pendingCloseNotSaved"));
}

// The whole file; a file that is missing reads as empty. A damaged one (not written by this program:
// writes replace the file whole) is kept aside under another name for a technician and reads as empty.
// Nothing when the file is there but cannot be read: then it must not be written over either.
std::optional<QJsonObject> loadFile()
{
    QFile file(PosCloseRecordFile::path());
    if (!file.exists()) {
        return QJsonObject();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "pending-close records not readable:" << file.errorString();
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        return document.object();
    }
    const QString aside =
        file.fileName() + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(u"yyyyMMddHHmmss");
    qWarning() << "pending-close records damaged, kept as" << aside;
    QFile::rename(file.fileName(), aside);
    return QJsonObject();
}

// The whole file for a change; throws the operator's message when it cannot be read.
QJsonObject loadFileForChange()
{
    std::optional<QJsonObject> whole = loadFile();
    if (!whole) {
        throw PosError(notSavedText());
    }
    return *whole;
}

void saveFile(QJsonObject whole)
{
    whole.insert(QStringLiteral("format"),
                 qMax(whole.value(QStringLiteral("format")).toInt(), PosCloseRecordFile::format));
    const QString path = PosCloseRecordFile::path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(whole).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning() << "pending-close records not written:" << path << file.errorString();
        throw PosError(notSavedText());
    }
}

} // namespace

QString PosCloseRecordFile::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/pending-closes.json");
}

std::optional<QJsonObject> PosCloseRecordFile::read(const QString &key)
{
    const QJsonObject records = all();
    if (!records.contains(key)) {
        return std::nullopt;
    }
    // A record that is not an object reads as one that names no request: it allows no close.
    return records.value(key).toObject();
}

QJsonObject PosCloseRecordFile::all()
{
    return loadFile().value_or(QJsonObject()).value(kRecords).toObject();
}

void PosCloseRecordFile::write(const QString &key, const QJsonObject &record)
{
    QJsonObject whole = loadFileForChange();
    QJsonObject records = whole.value(kRecords).toObject();
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addDays(-keptDays);
    for (auto it = records.begin(); it != records.end();) {
        const QDateTime savedAt =
            QDateTime::fromString(it.value().toObject().value(QLatin1String("savedAt")).toString(), Qt::ISODate);
        if (it.key() != key && savedAt.isValid() && savedAt < oldest) {
            qDebug() << "pending-close record of" << savedAt << "let go";
            it = records.erase(it);
        } else {
            ++it;
        }
    }
    records.insert(key, record);
    whole.insert(kRecords, records);
    saveFile(std::move(whole));
}

void PosCloseRecordFile::remove(const QString &key)
{
    QJsonObject whole = loadFileForChange();
    QJsonObject records = whole.value(kRecords).toObject();
    if (!records.contains(key)) {
        return;
    }
    records.remove(key);
    whole.insert(kRecords, records);
    saveFile(std::move(whole));
}

QCoro::Task<void> PosCloseRecordFile::adoptFromSecureStorage(QString key)
{
    // One look in the secure storage per ticket and run is enough: nothing writes records there now.
    static QSet<QString> looked;
    if (looked.contains(key) || read(key)) {
        co_return;
    }
    looked.insert(key);
    SecureStorage &storage = SecureStorage::instance();
    const std::optional<QString> kept = co_await storage.read(key);
    if (!kept) {
        co_return;
    }
    // The record keeps what it said; it is marked as written before the file existed (its request
    // fingerprint was taken another way and names no moment).
    QJsonObject record = QJsonDocument::fromJson(kept->toUtf8()).object();
    record.insert(QStringLiteral("adopted"), true);
    write(key, record);
    try {
        co_await storage.remove(key);
    } catch (const SecureStorageError &error) {
        qDebug() << "moved pending-close record left in secure storage:" << error.what();
    }
}

} // namespace pos
