#pragma once

// Reading requests and writing answers by hand in tests and fake back offices.

#include <QByteArray>
#include <QString>

namespace pos::test {

// The text of the first element of that name in a request body, its five entities decoded; empty
// when the body has none.
QString requestField(const QByteArray &body, const QString &name);
// A value as element text, escaped the way the client escapes text nodes (& and <).
QString escapeText(QString text);

} // namespace pos::test
