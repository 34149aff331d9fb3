/*
 * Compares test output with stored golden files and writes JSON in a stable text form for them.
 * goldenMismatch either rewrites the file, when the environment variable is 1, or reads it and, on
 * a difference, runs the system diff tool on two temporary copies. Binary data is first turned
 * into hex lines so that diff can compare it line by line. goldenJson walks a QJsonValue
 * recursively through writeJson, ordering object members by keyOrder and escaping strings with
 * jsonString.
 */
#include "golden_file.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace pos::test {

namespace {

// Each line holds an 8-digit hex offset, ": ", then up to 16 bytes as space-separated hex pairs.
// Example: 20 bytes give an "00000000: " line with 16 pairs and an "00000010: " line with 4.
// Because the layout is fixed, one changed byte changes only one line of the diff.
QByteArray hexLines(const QByteArray &bytes)
{
    QByteArray out;
    for (qsizetype at = 0; at < bytes.size(); at += 16) {
        out += QByteArray::number(at, 16).rightJustified(8, '0') + ": " + bytes.mid(at, 16).toHex(' ') + '\n';
    }
    return out;
}

// Writes both sides into a temporary folder and runs "diff -u" with labels, so the output names
// "name (expected)" and "name (actual)" instead of the temporary paths. When the folder, a file or
// diff itself cannot be used, a short message still names the file, so the caller always gets
// non-empty text.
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
    // waitForFinished also returns false when diff could not be started. The exit status of diff
    // is not looked at; its standard output becomes the message.
    if (!diff.waitForFinished(30000)) {
        return QStringLiteral("%1 differs (diff did not run)").arg(name);
    }
    return QStringLiteral("%1 differs from its golden file (QUENDA_UPDATE_GOLDEN=1 rewrites it):\n%2")
        .arg(name, QString::fromUtf8(diff.readAllStandardOutput()));
}

QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // char may be signed, and UTF-8 continuation bytes would then be negative; the cast
            // keeps them from being taken as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(4, '0');
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

// Arrays and objects first render each child into a separate part at depth + 1 and join the parts
// further down. Scalars are appended directly, and the function returns early for them. depth
// counts the nesting and sets the indentation.
void writeJson(QByteArray &out, const QJsonValue &value, const QStringList &keyOrder, int indent, int depth)
{
    QByteArrayList parts;
    QByteArray open;
    QByteArray close;
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            QByteArray part;
            writeJson(part, element, keyOrder, indent, depth + 1);
            parts.append(part);
        }
        open = "[";
        close = "]";
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // keys() comes back sorted by name. stable_sort keeps that order among keys of equal rank,
        // so keys outside keyOrder stay alphabetical after the named ones.
        QStringList keys = object.keys(); // by name
        std::stable_sort(keys.begin(), keys.end(), [&keyOrder](const QString &a, const QString &b) {
            const auto rank = [&keyOrder](const QString &key) {
                const qsizetype at = keyOrder.indexOf(key);
                // An unlisted key gets rank keyOrder.size(), after every listed key. Example:
                // keyOrder {"id","name"} with keys {"a","b","id","name"} gives id, name, a, b.
                return at < 0 ? keyOrder.size() : at;
            };
            return rank(a) < rank(b);
        });
        for (const QString &key : keys) {
            QByteArray part = jsonString(key) + ": ";
            writeJson(part, object.value(key), keyOrder, indent, depth + 1);
            parts.append(part);
        }
        open = "{";
        close = "}";
    } else {
        switch (value.type()) {
        case QJsonValue::Null:
            out += "null";
            break;
        case QJsonValue::Bool:
            out += value.toBool() ? "true" : "false";
            break;
        case QJsonValue::Double:
            // Uses the shortest text that reads back to the same double, so 0.1 prints as 0.1 and
            // 3.0 as 3.
            out += QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
            break;
        case QJsonValue::String:
            out += jsonString(value.toString());
            break;
        // An undefined value writes nothing.
        default:
            break;
        }
        return;
    }
    if (parts.isEmpty()) {
        out += open + close;
    } else if (indent < 0) {
        out += open + parts.join(", ") + close;
    } else {
        // Example with indent 2 at depth 1: each part starts on a new line indented 4 spaces, and
        // the closing bracket sits on a line indented 2.
        const QByteArray inner = '\n' + QByteArray((depth + 1) * indent, ' ');
        out += open + inner + parts.join(',' + inner) + '\n' + QByteArray(depth * indent, ' ') + close;
    }
}

} // namespace

QByteArray goldenJson(const QJsonValue &value, const QStringList &keyOrder, int indent)
{
    QByteArray out;
    writeJson(out, value, keyOrder, indent, 0);
    return out;
}

QString goldenMismatch(const QString &path, const QByteArray &actual, GoldenKind kind)
{
    QFile file(path);
    // Only the exact value 1 selects update mode. Missing folders are created, the file is
    // replaced, and the comparison counts as a match.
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
    // Binary data is compared as hex dump lines, so the diff points at the 16-byte rows that
    // changed.
    return kind == GoldenKind::binary ? unifiedDiff(hexLines(expected), hexLines(actual), name)
                                      : unifiedDiff(expected, actual, name);
}

} // namespace pos::test
