#pragma once

#include <QJsonValue>
#include <QString>

namespace pos {

// A JSON value as text, the way stored records and translation files are read: strings as they
// are, booleans as "true"/"false", whole numbers without a fraction, other numbers in full
// precision, null and missing values as "", arrays and objects as compact JSON.
QString jsonText(const QJsonValue &value);

} // namespace pos
