#pragma once

#include "config/global_data.h"
#include "documents/pos_invoice.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace pos {

// One proposed address and where it came from ("Utilizador", "Entidade 0", "Ficha do cliente", "Talões do
// NIF", "Guardado no POS").
struct PosEmailCandidate
{
    QString email;
    QString source;

    friend bool operator==(const PosEmailCandidate &, const PosEmailCandidate &) = default;
};

struct PosEmailSuggestionResult
{
    // In the order found, each address once (ignoring case): the first source to propose it wins.
    QList<PosEmailCandidate> candidates;
    // The document's tax number belongs to a customer record of the back office.
    bool fromEntity = false;
    // The document's tax number, letters and digits only.
    QString vat;
};

// Proposes recipients for a document and remembers typed addresses per tax number on this terminal
// (preference "pos_document_email_by_vat_" + tax number, at most 8 addresses, the most recent first).
class PosEmailSuggestionService
{
public:
    static constexpr auto kRememberedKeyPrefix = "pos_document_email_by_vat_";
    static constexpr int kRememberedLimit = 8;

    // The signed-in user, customer record 0, then for a real tax number either the customer's own record or,
    // without one, the addresses of earlier documents and those remembered here. Never fails: a lookup that
    // fails is skipped.
    static QCoro::Task<PosEmailSuggestionResult> resolve(GlobalData session, PosInvoice invoice);

    // After a sending: stores the address for the tax number unless the tax number belongs to a customer
    // record or is not a real one, or the address is not valid.
    static void rememberManualEmail(const QString &email, const PosEmailSuggestionResult &result);

    // The addresses remembered for a tax number, most recent first (none when the store cannot be read).
    static QStringList rememberedEmails(const QString &vat);
};

} // namespace pos
