#pragma once

#include <QString>

namespace pos {

// One raw ticket line as the back office keeps it. Every field is text; amounts missing from the
// answer are "0", texts and line numbers "".
struct LinhaPos
{
    QString numeroLinha;
    QString numeroLinhaDocumento;
    QString referencia;
    QString descricao;
    QString quantidade = QStringLiteral("0");
    QString valor = QStringLiteral("0");           // unit price
    QString valorLinhaTotal = QStringLiteral("0"); // line total with tax
    QString percentagemImposto = QStringLiteral("0");
    QString flavours; // free-text details, several separated by line breaks or ";"
    QString lei;      // tax-exemption law code

    // Read from the back office's answers by LinhaPosReader.

    friend bool operator==(const LinhaPos &, const LinhaPos &) = default;
};

} // namespace pos
