#pragma once

#include "workspace/produto_pos.h"

#include <QList>
#include <QString>

namespace pos {

// The products of a product search answer: its document-key rows (readPosSoapRows), without rows
// whose reference and description are both empty. Throws what readPosSoapRows throws.
QList<ProdutoPos> parseProdutosFromXml(const QString &body);

} // namespace pos
