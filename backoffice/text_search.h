#pragma once

#include <QString>
#include <QStringList>

// Word searches over descriptions and names: accents and case do not matter.
namespace backoffice {

// Lower case without accents.
QString folded(const QString &text);

// The folded words of a search text.
QStringList searchWords(const QString &text);

} // namespace backoffice
