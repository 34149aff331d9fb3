#pragma once

#include "soap/pos_soap_row.h"

#include <QString>

#include <functional>

namespace pos {

// The rows of a lookup or entity answer: every Table or Empresa element that has child elements, in
// document order, as child name → trimmed inner text (a later child of the same name overwrites the
// earlier one). Only the rows `keep` accepts count, when it is given. Without any, the XML documents
// sent as text inside leaf elements are read the same way, at most `maxDepth` levels further down; the
// first that gives rows wins. Blank or malformed text gives no rows.
PosSoapRows tableRows(const QString &text, int maxDepth, const std::function<bool(const PosSoapRow &)> &keep = {});

} // namespace pos
