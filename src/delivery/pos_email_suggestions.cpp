/*
 * Builds the list of recipient addresses proposed for a document and stores addresses typed by
 * hand. resolve queries sources in a fixed order: the signed-in user, customer record 0, then
 * either the customer's own record or earlier documents plus stored addresses. CandidateCollector
 * keeps each valid address once, with the first source that proposed it. The lookup helpers catch
 * exceptions and return empty results, so one failing source does not stop the others; stored
 * addresses live in QSettings under a key built from the normalized tax number.
 */
#include "delivery/pos_email_suggestions.h"

#include "locale/pos_text.h"

#include "delivery/pos_email_addresses.h"
#include "delivery/pos_email_operations.h"
#include "soap/entity_search_response.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"

#include <QSettings>

#include <exception>

namespace pos {

namespace {

class CandidateCollector
{
public:
    void add(const QString &email, const QString &source)
    {
        const QString address = email.trimmed();
        // Invalid text, an empty user name included, is dropped quietly.
        if (!isValidEmailAddress(address)) {
            return;
        }
        // Compared case-insensitively against every kept candidate, so an address found again
        // keeps its earlier source.
        for (const PosEmailCandidate &candidate : std::as_const(m_candidates)) {
            if (candidate.email.compare(address, Qt::CaseInsensitive) == 0) {
                return;
            }
        }
        m_candidates.append({address, source});
    }

    void addAll(const QStringList &emails, const QString &source)
    {
        for (const QString &email : emails) {
            add(email, source);
        }
    }

    // Moves the list out, so it is called once, at the end of resolve.
    QList<PosEmailCandidate> take() { return std::move(m_candidates); }

private:
    QList<PosEmailCandidate> m_candidates;
};

QString firstChildIgnoringCase(const PosSoapElement &row, std::initializer_list<const char *> names)
{
    // The row's column order decides which name wins; here names match ignoring case.
    for (const PosSoapRow::Column &column : row.children) {
        for (const char *name : names) {
            if (column.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                return column.text.trimmed();
            }
        }
    }
    return QString();
}

// The customer number whose record carries the tax number, or empty.
QCoro::Task<QString> findEntityByVat(GlobalData session, QString vat)
{
    try {
        const std::optional<QString> answer = co_await PosService::searchEntities(std::move(session), vat);
        if (!answer) {
            co_return QString();
        }
        for (const PosSoapElement &row : entitySearchRows(*answer)) {
            // The record's tax number is normalized before comparing, while vat arrives already
            // normalized from resolve, so "PT 123" in the record matches "PT123".
            if (normalizeVat(firstChildIgnoringCase(row, {"Contribuinte", "VatNumber", "NIF", "Nif"})) == vat) {
                // The first matching row wins; a row without a number column gives an empty
                // string, which resolve treats as no customer.
                co_return firstChildIgnoringCase(row, {"Entidade", "Entity", "Numero"});
            }
        }
    } catch (const std::exception &) {
        // no customer record found for this lookup
    }
    co_return QString();
}

// The addresses of one entity record; none when the lookup fails.
QCoro::Task<QStringList> entityEmails(GlobalData session, QString code)
{
    try {
        const std::optional<QString> answer = co_await PosService::readEntityDetail(std::move(session), code);
        if (answer) {
            co_return emailsFromXmlResponse(*answer);
        }
    } catch (const std::exception &) {
        // skipped
    }
    co_return QStringList();
}

QCoro::Task<QStringList> historyEmails(GlobalData session, QString vat)
{
    try {
        const std::optional<QString> answer =
            co_await PosEmailOperations::searchDocumentEmailsByVat(std::move(session), vat);
        if (answer) {
            co_return emailsFromXmlResponse(*answer);
        }
    } catch (const std::exception &) {
        // skipped
    }
    co_return QStringList();
}

QString rememberedKey(const QString &vat)
{
    return QLatin1String(PosEmailSuggestionService::kRememberedKeyPrefix) + normalizeVat(vat);
}

} // namespace

QStringList PosEmailSuggestionService::rememberedEmails(const QString &vat)
{
    QSettings settings;
    // An unreadable store gives no addresses rather than failing.
    if (settings.status() != QSettings::NoError) {
        return {};
    }
    return settings.value(rememberedKey(vat)).toStringList();
}

QCoro::Task<PosEmailSuggestionResult> PosEmailSuggestionService::resolve(GlobalData session, PosInvoice invoice)
{
    PosEmailSuggestionResult result;
    result.vat = normalizeVat(invoice.customer.nif);
    CandidateCollector collector;
    // The user name is proposed only if it is itself a valid address.
    collector.add(session.utilizador, uiText("emailSourceUser"));

    // Record "0" is read for every document, whatever its tax number.
    const QStringList generic = co_await entityEmails(session, QStringLiteral("0"));
    collector.addAll(generic, uiText("emailSourceGenericEntity"));

    if (hasRealVat(result.vat)) {
        const QString number = co_await findEntityByVat(session, result.vat);
        // A number "0" is the generic record already read above, so it counts as no customer.
        if (!number.isEmpty() && number != QLatin1String("0")) {
            result.fromEntity = true;
            const QStringList own = co_await entityEmails(session, number);
            collector.addAll(own, uiText("emailSourceCustomerRecord"));
        } else {
            // Earlier documents come before stored addresses, so an address in both is labelled
            // with the earlier-documents source.
            const QStringList earlier = co_await historyEmails(session, result.vat);
            collector.addAll(earlier, uiText("emailSourceEarlierDocuments"));
            collector.addAll(rememberedEmails(result.vat), uiText("emailSourceSaved"));
        }
    }
    result.candidates = collector.take();
    co_return result;
}

void PosEmailSuggestionService::rememberManualEmail(const QString &email, const PosEmailSuggestionResult &result)
{
    const QString address = email.trimmed();
    // Stored only where resolve would read it back: a real tax number without a customer record.
    if (result.fromEntity || !hasRealVat(result.vat) || !isValidEmailAddress(address)) {
        return;
    }
    QSettings settings;
    if (settings.status() != QSettings::NoError) {
        return;
    }
    // The new address goes first and its older copies, matched ignoring case, are dropped; the
    // list is then cut to kRememberedLimit, so with 8 stored the oldest falls off.
    QStringList list{address};
    for (const QString &stored : settings.value(rememberedKey(result.vat)).toStringList()) {
        if (stored.compare(address, Qt::CaseInsensitive) != 0) {
            list.append(stored);
        }
    }
    settings.setValue(rememberedKey(result.vat), list.mid(0, kRememberedLimit));
    // sync writes the change out now instead of waiting for a later write.
    settings.sync();
}

} // namespace pos
