#pragma once

#include <QString>
#include <optional>

namespace pos {

// Names of payment methods on a document. A fiscal document is Portuguese whatever language the operator
// works in, so the names come from the method's code, never from the labels of the payment screen; a
// second language chosen for the document is set beside them.
class PosPaymentNames
{
public:
    // "N" → "Dinheiro", "M" → "Cartao debito", "V" → "Cartao credito", "T" → "Transferencia", "C" → "Cheque"
    // (and the spelt-out forms of each); any other code itself, trimmed.
    static QString portuguese(const QString &code);
    // The name of several payment parts together.
    static QString several() { return QStringLiteral("Multiplos"); }
    // One of the Portuguese names above in the language of a code ("en", "es", …); nothing for a name the
    // table does not know or a language it has no entry for.
    static std::optional<QString> translation(const QString &portugueseName, const QString &languageCode);
};

} // namespace pos
