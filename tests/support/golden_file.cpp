#include "golden_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace pos::test {

namespace {

QByteArray hexLines(const QByteArray &bytes)
{
    QByteArray out;
    for (qsizetype at = 0; at < bytes.size(); at += 16) {
        out += QByteArray::number(at, 16).rightJustified(8, '0') + ": " + bytes.mid(at, 16).toHex(' ') + '\n';
    }
    return out;
}

QString unifiedDiff(const QByteArray &expected, const QByteArray &actual, const QString &name)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return QStringLiteral("%1 differs (no folder for the diff)").arg(name);
    }
    const QString expectedPath = dir.filePath(QStringLiteral("expected"));
    const QString actualPath = dir.filePath(QStringLiteral("actual"));
    for (const auto &[path, bytes] : {std::pair{expectedPath, expected}, std::pair{actualPath, actual}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return QStringLiteral("%1 differs (cannot write %2)").arg(name, path);
        }
    }
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), QStringLiteral("--label"), name + QStringLiteral(" (expected)"),
                                        QStringLiteral("--label"), name + QStringLiteral(" (actual)"), expectedPath,
                                        actualPath});
    if (!diff.waitForFinished(30000)) {
        return QStringLiteral("%1 differs (diff did not run)").arg(name);
    }
    return QStringLiteral("%1 differs from its golden file (QUENDA_UPDATE_GOLDEN=1 rewrites it):\n%2")
        .arg(name, QString::fromUtf8(diff.readAllStandardOutput()));
}

} // namespace

QString goldenMismatch(const QString &path, const QByteArray &actual, GoldenKind kind)
{
    QFile file(path);
    if (qEnvironmentVariableIntValue("QUENDA_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(actual) != actual.size()) {
            return QStringLiteral("cannot write %1").arg(path);
        }
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read %1 (QUENDA_UPDATE_GOLDEN=1 writes it)").arg(path);
    }
    const QByteArray expected = file.readAll();
    if (expected == actual) {
        return {};
    }
    const QString name = QFileInfo(path).fileName();
    return kind == GoldenKind::binary ? unifiedDiff(hexLines(expected), hexLines(actual), name)
                                      : unifiedDiff(expected, actual, name);
}

} // namespace pos::test
