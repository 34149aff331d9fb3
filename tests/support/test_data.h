#pragma once

#include <QString>

namespace pos::test {

// The whole of a file under tests/data (or any path) as UTF-8 text; stops the test program when the
// file cannot be read, so that a missing fixture is never mistaken for an empty answer.
QString readText(const QString &path);

} // namespace pos::test
