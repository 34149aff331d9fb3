#pragma once

#include <QString>

namespace pos {

// One raw ticket line as the back office lists it. Every field is text; numbers default to "0".
struct LinhaPos
{
    QString numeroLinha = QStringLiteral("0");
    QString numeroLinhaDocumento = QStringLiteral("0");
    QString referencia;
    QString descricao;
    QString quantidade = QStringLiteral("0");
    QString valor = QStringLiteral("0");           // unit price
    QString valorLinhaTotal = QStringLiteral("0"); // line total with tax
    QString percentagemImposto = QStringLiteral("0");
    QString flavours; // free-text details, several separated by line breaks or ";"
    QString lei;      // tax-exemption law code

    bool operator==(const LinhaPos &) const = default;
};

} // namespace pos
