#pragma once

#include "documents/pos_iva_summary.h"

#include <QList>
#include <QString>

namespace pos {

// Reads the VAT rows of a document's tax summary: every element whose children name a tax, a base, a rate
// or an amount (`Impostos` or `Imposto`, `Incidencia`, `Taxa`, `Lei`, `Valor`), also inside XML documents
// sent as text (two levels deep).
class PosIvaParser
{
public:
    // Throws PosXmlParseError when the reply itself is not XML; nested text that is not XML is skipped.
    static QList<PosIvaSummary> parse(const QString &reply);
};

} // namespace pos
