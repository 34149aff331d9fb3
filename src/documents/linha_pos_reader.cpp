/*
 * Builds LinhaPos values from two answer shapes: a SOAP row, where several alternative field names
 * are offered to firstValue, and the key map of a confirmed entry line, read under one name per
 * field. Both turn a missing or empty amount into "0" through numberOrZero, and only the entry map
 * fills lei.
 */
#include "documents/linha_pos_reader.h"

namespace pos {

namespace {

QString numberOrZero(const QString &text)
{
    // Only empty text is replaced; blanks or a non-number pass through unchanged.
    return text.isEmpty() ? QStringLiteral("0") : text;
}

} // namespace

LinhaPos LinhaPosReader::fromRow(const PosSoapRow &row)
{
    LinhaPos line;
    line.numeroLinha =
        row.firstValue({QStringLiteral("Numero_Linha"), QStringLiteral("Numero_Linha_Talao"), QStringLiteral("Linha")});
    line.numeroLinhaDocumento = row.value(u"Numero_Linha_Documento");
    line.referencia = row.value(u"Referencia");
    line.descricao = row.value(u"Descricao");
    // A row without a description shows its reference instead, e.g. Referencia "A12" and no
    // Descricao gives descricao "A12"; fromEntryLine leaves an empty description empty.
    if (line.descricao.isEmpty()) {
        line.descricao = line.referencia;
    }
    line.quantidade = numberOrZero(row.value(u"Quantidade"));
    line.valor = numberOrZero(row.value(u"Valor"));
    line.valorLinhaTotal = numberOrZero(row.value(u"Valor_Linha_Total"));
    line.percentagemImposto = numberOrZero(row.firstValue({QStringLiteral("Iva"), QStringLiteral("Taxa_Imposto")}));
    line.flavours = row.firstValue({QStringLiteral("Flavours"), QStringLiteral("Flavour"), QStringLiteral("Flavor")});
    return line;
}

LinhaPos LinhaPosReader::fromEntryLine(const QMap<QString, QString> &map)
{
    LinhaPos line;
    line.numeroLinha = map.value(QStringLiteral("Numero_Linha"));
    line.numeroLinhaDocumento = map.value(QStringLiteral("Numero_Linha_Documento"));
    line.referencia = map.value(QStringLiteral("Referencia"));
    line.descricao = map.value(QStringLiteral("Descricao"));
    line.quantidade = numberOrZero(map.value(QStringLiteral("Quantidade")));
    line.valor = numberOrZero(map.value(QStringLiteral("Valor")));
    line.valorLinhaTotal = numberOrZero(map.value(QStringLiteral("Valor_Linha_Total")));
    line.percentagemImposto = numberOrZero(map.value(QStringLiteral("Percentagem_Imposto")));
    line.flavours = map.value(QStringLiteral("Flavours"));
    line.lei = map.value(QStringLiteral("Lei"));
    return line;
}

} // namespace pos
