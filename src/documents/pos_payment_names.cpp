/*
 * Maps payment-method codes to fixed Portuguese names and those names to other languages.
 * portuguese() sorts a code into one of five groups of accepted spellings and returns that group's
 * name. translation() looks up the name's position in the Portuguese list and reads the same
 * position from the row of the requested language. Both depend on the Portuguese list and each
 * language row keeping the same order.
 */
#include "documents/pos_payment_names.h"

#include <QHash>
#include <QStringList>

#include <array>

namespace pos {

namespace {

// The Portuguese names, in the order of the translations below.
const std::array<QString, 6> &portugueseNames()
{
    // The order here is the column order of every row in translations(): position 0 is cash, 5 is
    // several methods. Reordering one without the other gives wrong translations.
    static const std::array<QString, 6> names = {QStringLiteral("Dinheiro"),       QStringLiteral("Cartao debito"),
                                                 QStringLiteral("Cartao credito"), QStringLiteral("Transferencia"),
                                                 QStringLiteral("Cheque"),         QStringLiteral("Multiplos")};
    return names;
}

using Names = std::array<const char *, 6>;

const QHash<QString, Names> &translations()
{
    // Each row holds six names in the order of portugueseNames(). The keys are lower-case language
    // codes, which translation() matches after trimming and lowering its argument.
    static const QHash<QString, Names> table = {
        {"pt", {"Dinheiro", "Cartao debito", "Cartao credito", "Transferencia", "Cheque", "Multiplos"}},
        {"en", {"Cash", "Debit card", "Credit card", "Bank transfer", "Cheque", "Several methods"}},
        {"es", {"Efectivo", "Tarjeta de débito", "Tarjeta de crédito", "Transferencia", "Cheque", "Varios medios"}},
        {"gl", {"Diñeiro", "Tarxeta de débito", "Tarxeta de crédito", "Transferencia", "Cheque", "Varios medios"}},
        {"ca", {"Efectiu", "Targeta de dèbit", "Targeta de crèdit", "Transferència", "Xec", "Diversos mitjans"}},
        {"eu", {"Eskudirua", "Zordunketa-txartela", "Kreditu-txartela", "Transferentzia", "Txekea", "Hainbat modu"}},
        {"fr", {"Espèces", "Carte de débit", "Carte de crédit", "Virement", "Chèque", "Plusieurs moyens"}},
        {"it", {"Contanti", "Carta di debito", "Carta di credito", "Bonifico", "Assegno", "Più metodi"}},
        {"nl", {"Contant", "Debetkaart", "Creditcard", "Overschrijving", "Cheque", "Meerdere methoden"}},
        {"de", {"Bar", "Debitkarte", "Kreditkarte", "Überweisung", "Scheck", "Mehrere Zahlungsarten"}},
        {"ga", {"Airgead tirim", "Cárta dochair", "Cárta creidmheasa", "Aistriú bainc", "Seic", "Modhanna éagsúla"}},
    };
    return table;
}

} // namespace

QString PosPaymentNames::portuguese(const QString &code)
{
    static const QStringList cash = {"N", "NUM", "CASH", "DINHEIRO"};
    static const QStringList debit = {"M", "MB", "DEBIT", "DEBITO", "DÉBITO", "CARTAO DEBITO", "CARTÃO DÉBITO"};
    static const QStringList credit = {"V", "CC", "CREDIT", "CREDITO", "CRÉDITO", "CARTAO CREDITO", "CARTÃO CRÉDITO"};
    static const QStringList transfer = {"T", "TRANSF", "TRANSFERENCIA", "TRANSFERÊNCIA"};
    static const QStringList cheque = {"C", "CH", "CHEQUE"};
    // Codes compare trimmed and upper-cased, so " mb " becomes "MB" and gives "Cartao debito";
    // accented spellings such as "débito" upper-case to "DÉBITO" and match too.
    const QString key = code.trimmed().toUpper();
    const auto &names = portugueseNames();
    if (cash.contains(key)) {
        return names[0];
    }
    if (debit.contains(key)) {
        return names[1];
    }
    if (credit.contains(key)) {
        return names[2];
    }
    if (transfer.contains(key)) {
        return names[3];
    }
    if (cheque.contains(key)) {
        return names[4];
    }
    // An unknown code is returned trimmed rather than empty, so the document still shows whatever
    // the code was. "Multiplos" has no code here; it comes only from several().
    return code.trimmed();
}

std::optional<QString> PosPaymentNames::translation(const QString &portugueseName, const QString &languageCode)
{
    const auto &names = portugueseNames();
    // The name must match one of the six exactly after trimming, with case kept: "cheque" finds
    // nothing, "Cheque" finds position 4.
    const auto found = std::find(names.cbegin(), names.cend(), portugueseName.trimmed());
    const auto entry = translations().constFind(languageCode.trimmed().toLower());
    // Either miss gives nothing, so the caller can fall back to the Portuguese name alone.
    if (found == names.cend() || entry == translations().cend()) {
        return std::nullopt;
    }
    // The position of the name selects the same column: "Cheque" with "FR" is position 4 of the
    // "fr" row, "Chèque". The entries are decoded as UTF-8, keeping their accents.
    return QString::fromUtf8(entry.value().at(static_cast<size_t>(found - names.cbegin())));
}

} // namespace pos
