/*
 * Keeps pictures as files named by their cache key in one directory. read and write refuse any
 * name that is not a cache key. write goes through a temporary file that is renamed into place,
 * and clearAll empties the store by deleting the directory and making it again.
 */
#include "media/file_image_store.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace pos {

namespace {

QString defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QLatin1StringView(FileImageStore::directoryName));
}

std::filesystem::path nativePath(const QString &path)
{
    // encodeName gives the path in the local file-system encoding, so std::filesystem addresses
    // the same file that QFile does.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

FileImageStore::FileImageStore()
    : FileImageStore(defaultDirectory())
{}

FileImageStore::FileImageStore(QString directory)
    : m_directory(std::move(directory))
{
    // The result is ignored here; write calls mkpath again before each write, so a directory
    // removed later is made again.
    QDir().mkpath(m_directory);
}

bool FileImageStore::isCacheKey(const QString &key)
{
    if (key.size() != 64) {
        return false;
    }
    // Only 0-9 and a-f pass, so an upper-case "A" fails, and no slash or dot can reach filePath.
    for (QChar c : key) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))) {
            return false;
        }
    }
    return true;
}

QString FileImageStore::filePath(const QString &key) const
{
    return m_directory + QLatin1Char('/') + key;
}

std::optional<QByteArray> FileImageStore::read(const QString &key) const
{
    if (!isCacheKey(key)) {
        return std::nullopt;
    }
    QFile file(filePath(key));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // An error partway through gives nothing rather than a truncated picture.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

bool FileImageStore::write(const QString &key, const QByteArray &bytes) const
{
    if (!isCacheKey(key) || !QDir().mkpath(m_directory)) {
        return false;
    }
    const QString finalPath = filePath(key);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The clock value makes the temporary name differ between writes of the same key made at
    // different moments.
    const QString temporaryPath = finalPath + QLatin1Char('.') + QString::number(micros) + QStringLiteral(".tmp");

    QFile file(temporaryPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // A short write or a failed flush counts as failure; close comes before the error check, so an
    // error on closing is counted too.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(temporaryPath);
        return false;
    }
    // rename(2) replaces an existing file in one step.
    std::error_code error;
    // The error_code overload reports failure in `error` instead of throwing.
    std::filesystem::rename(nativePath(temporaryPath), nativePath(finalPath), error);
    if (error) {
        QFile::remove(temporaryPath);
        return false;
    }
    return true;
}

void FileImageStore::clearAll() const
{
    QDir directory(m_directory);
    if (directory.exists()) {
        directory.removeRecursively();
    }
    QDir().mkpath(m_directory);
}

} // namespace pos
