#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pos {

// The pictures kept on disk between runs: one file per cache key in a directory of their own.
class FileImageStore
{
public:
    static constexpr auto directoryName = "pos_product_images_v1";

    // The directory "pos_product_images_v1" inside the application's data location.
    FileImageStore();
    // Another directory (tests); created with its parents when missing.
    explicit FileImageStore(QString directory);

    const QString &directory() const { return m_directory; }

    // Only cache keys (64 lower-case hexadecimal digits) name files; anything else reads as absent and
    // is never written.
    static bool isCacheKey(const QString &key);

    // The bytes of the key's file, or nothing when there is none or it cannot be read.
    std::optional<QByteArray> read(const QString &key) const;
    // Writes through "<file>.<microseconds>.tmp" beside the final file and renames it over the final
    // one, so a reader never sees half a picture. False when any step failed (nothing is left behind).
    bool write(const QString &key, const QByteArray &bytes) const;
    // Deletes the directory with everything in it and creates it again, empty.
    void clearAll() const;

private:
    QString filePath(const QString &key) const;

    QString m_directory;
};

} // namespace pos
