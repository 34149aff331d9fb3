/*
 * Folds text for accent- and case-blind word search: decomposes to NFD, drops non-spacing marks,
 * lowercases, and splits on runs of whitespace.
 */
#include "text_search.h"

#include <QRegularExpression>

namespace backoffice {

QString folded(const QString &text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    return out;
}

QStringList searchWords(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return folded(text).split(blanks, Qt::SkipEmptyParts);
}

} // namespace backoffice
