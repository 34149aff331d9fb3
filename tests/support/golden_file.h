#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTest>

namespace pos::test {

enum class GoldenKind { text, binary };

// Compares what a test produced with its stored expected file. With QUENDA_UPDATE_GOLDEN=1 in the
// environment the file is written instead (review the change with git diff). Empty when they match;
// otherwise a unified diff of the two (binary files as lines of 16 bytes in hex), or why the file
// could not be read or written.
QString goldenMismatch(const QString &path, const QByteArray &actual, GoldenKind kind = GoldenKind::text);

// JSON text in a form that stays the same from run to run, for golden files: the members of an object
// in the order of keyOrder (members it does not name after them, by name), strings escaped only where
// JSON requires it (the rest as UTF-8). With indent < 0 on one line, ", " and ": " between parts;
// otherwise each element on a line of its own, indent spaces deeper per level ("[]" and "{}" when
// empty). No line end after the text.
QByteArray goldenJson(const QJsonValue &value, const QStringList &keyOrder = {}, int indent = -1);

} // namespace pos::test

// Fails the test with the diff when actual differs from the golden file at path.
#define QUENDA_COMPARE_GOLDEN(path, actual, ...)                                                                       \
    do {                                                                                                               \
        const QString quendaGoldenWhy = pos::test::goldenMismatch((path), (actual), ##__VA_ARGS__);                    \
        QVERIFY2(quendaGoldenWhy.isEmpty(), qPrintable(quendaGoldenWhy));                                              \
    } while (false)
