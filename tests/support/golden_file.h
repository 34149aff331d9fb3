#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

namespace pos::test {

enum class GoldenKind { text, binary };

// Compares what a test produced with its stored expected file. With QUENDA_UPDATE_GOLDEN=1 in the
// environment the file is written instead (review the change with git diff). Empty when they match;
// otherwise a unified diff of the two (binary files as lines of 16 bytes in hex), or why the file
// could not be read or written.
QString goldenMismatch(const QString &path, const QByteArray &actual, GoldenKind kind = GoldenKind::text);

} // namespace pos::test

// Fails the test with the diff when actual differs from the golden file at path.
#define QUENDA_COMPARE_GOLDEN(path, actual, ...)                                                                       \
    do {                                                                                                               \
        const QString quendaGoldenWhy = pos::test::goldenMismatch((path), (actual), ##__VA_ARGS__);                    \
        QVERIFY2(quendaGoldenWhy.isEmpty(), qPrintable(quendaGoldenWhy));                                              \
    } while (false)
