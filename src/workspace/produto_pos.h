#pragma once

#include "soap/pos_soap_row.h"

#include <QString>

#include <optional>

namespace pos {

// A product as the product searches return it (POS.ReadProduct); every field is text as the server
// wrote it.
struct ProdutoPos
{
    QString referencia;  // "_" shown as a blank, trimmed: for display only
    QString code;        // the reference as the server wrote it (trimmed): what is sold
    QString descricao;   // "_" shown as a blank, trimmed
    QString precoVenda;  // sale price
    QString unidade;     // unit of measure
    QString stock;       // stock-control flag
    QString servico;     // service flag
    QString existencias; // quantity in stock

    static ProdutoPos fromRow(const PosSoapRow &row);

    // stock is "1", "true", "sim", "yes" or "s" (any case, blanks around ignored).
    bool hasStockEnabled() const;
    // servico is one of the same words.
    bool isService() const;
    // The quantity in stock ("," read as "."), for a product with stock control that is not a
    // service and whose quantity is a finite number.
    std::optional<double> stockQuantity() const;

    friend bool operator==(const ProdutoPos &, const ProdutoPos &) = default;
};

} // namespace pos
