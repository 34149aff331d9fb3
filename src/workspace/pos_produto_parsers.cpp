/*
 * Turns the rows of a product-search answer into ProdutoPos values and reads their yes/no flags
 * and stock quantity. fromRow keeps two forms of the reference: a display form with underscores
 * shown as blanks, and the trimmed raw code that is sold. parseProdutosFromXml runs fromRow over
 * every row that readPosSoapRows yields and drops rows left with no reference and no description.
 * stockQuantity relies on both flag readers before it parses the quantity.
 */
#include "workspace/pos_produto_parsers.h"

#include "soap/pos_soap_rows.h"

#include <cmath>

namespace pos {

namespace {

bool isYes(const QString &flag)
{
    // Case and surrounding blanks are ignored, so " SIM " counts as yes; any other word, empty
    // text included, counts as no.
    const QString word = flag.trimmed().toLower();
    return word == u"1" || word == u"true" || word == u"sim" || word == u"yes" || word == u"s";
}

QString blanksForUnderscores(QString text)
{
    return text.replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
}

} // namespace

ProdutoPos ProdutoPos::fromRow(const PosSoapRow &row)
{
    ProdutoPos product;
    product.referencia = blanksForUnderscores(row.value(u"Referencia"));
    // Article codes may hold "_": the blank is only how the list shows it.
    product.code = row.value(u"Referencia").trimmed();
    product.descricao = blanksForUnderscores(row.value(u"Descricao"));
    product.precoVenda = row.value(u"Preco_Venda").trimmed();
    product.unidade = row.value(u"Unidade").trimmed();
    product.stock = row.value(u"Stock");
    product.servico = row.value(u"Servico");
    product.existencias = row.value(u"Existencias");
    return product;
}

bool ProdutoPos::hasStockEnabled() const
{
    return isYes(stock);
}

bool ProdutoPos::isService() const
{
    return isYes(servico);
}

std::optional<double> ProdutoPos::stockQuantity() const
{
    if (isService() || !hasStockEnabled()) {
        return std::nullopt;
    }
    bool ok = false;
    // A decimal comma is accepted, so "12,5" is read as 12.5; text that fails to parse, or parses
    // to infinity or NaN, gives no quantity.
    const double quantity = existencias.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(quantity)) {
        return std::nullopt;
    }
    return quantity;
}

QList<ProdutoPos> parseProdutosFromXml(const QString &body)
{
    QList<ProdutoPos> products;
    for (const PosSoapRow &row : readPosSoapRows(body)) {
        ProdutoPos product = ProdutoPos::fromRow(row);
        // The test uses the display forms, so a row whose reference and description hold only
        // underscores and blanks is dropped as empty.
        if (!product.referencia.isEmpty() || !product.descricao.isEmpty()) {
            products.append(std::move(product));
        }
    }
    return products;
}

} // namespace pos
