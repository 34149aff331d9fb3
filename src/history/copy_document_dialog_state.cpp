/*
 * Holds the copy-document dialog's state: the loader fetches document types through
 * ClassicPaymentLookups, loadTask stores them and sets the loading and failure flags, and the
 * three problem checks decide whether request and requestValue return anything. Every state change
 * emits changed, which refreshes all of the QML properties at once. The default loader reads
 * m_session only when it is invoked, so the session must be set before loadTask runs.
 */
#include "history/copy_document_dialog_state.h"

#include "locale/pos_text.h"
#include "payment/classic_payment_lookups.h"
#include "soap/pos_error.h"

#include <QPointer>

#include <limits>

namespace pos {

CopyDocumentDialogState::CopyDocumentDialogState(QObject *parent)
    : QObject(parent)
{
    // A missing or blank reply is thrown as a PosError, so loadTask reports a failure instead of
    // storing an empty list of types.
    m_loader = [this]() -> QCoro::Task<DocumentTypes> {
        const std::optional<QString> reply = co_await ClassicPaymentLookups::requestDocumentTypes(m_session);
        if (!reply || reply->trimmed().isEmpty()) {
            throw PosError(uiText("serverError"));
        }
        co_return ClassicPaymentLookups::documentTypes(*reply);
    };
}

void CopyDocumentDialogState::setSessionValue(const QVariant &value)
{
    m_session = value.value<GlobalData>();
    emit changed();
}

QVariantList CopyDocumentDialogState::types() const
{
    QVariantList out;
    for (const auto &[code, description] : m_types) {
        out.append(QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("description"), description}});
    }
    return out;
}

void CopyDocumentDialogState::setChosenType(const QString &code)
{
    m_chosen = code;
    emit changed();
}

// The chosen code passes only when it equals a loaded code exactly; with no types loaded, every
// choice gets the message.
QString CopyDocumentDialogState::typeProblem() const
{
    for (const auto &type : m_types) {
        if (type.first == m_chosen) {
            return {};
        }
    }
    return uiText("selectDocumentType");
}

QString CopyDocumentDialogState::seriesProblem(const QString &series)
{
    return series.trimmed().isEmpty() ? uiText("enterSeries") : QString();
}

QString CopyDocumentDialogState::numberProblem(const QString &number)
{
    const QString digits = number.trimmed();
    // Example: " 0042 " trims to "0042", which is all digits, has the value 42 and is valid;
    // "2147483648" has ten digits but exceeds the qint32 maximum, so it is rejected. "0", texts
    // with signs and texts of eleven or more characters are rejected too. The ten-character cap
    // keeps toLongLong within range.
    bool allDigits = !digits.isEmpty() && digits.size() <= 10;
    for (const QChar c : digits) {
        allDigits = allDigits && c >= u'0' && c <= u'9';
    }
    const qint64 value = allDigits ? digits.toLongLong() : 0;
    return value >= 1 && value <= std::numeric_limits<qint32>::max() ? QString() : uiText("enterNumber");
}

QCoro::Task<void> CopyDocumentDialogState::loadTask()
{
    // The QPointer shows whether the object was destroyed while the loader was suspended; if it
    // was, no member is touched after the await.
    QPointer<CopyDocumentDialogState> self(this);
    m_loading = true;
    m_failed = false;
    emit changed();
    DocumentTypes types;
    bool failed = false;
    try {
        types = co_await m_loader();
    } catch (const PosError &) {
        failed = true;
    }
    if (!self) {
        co_return;
    }
    m_loading = false;
    m_failed = failed;
    if (!failed) {
        m_types = std::move(types);
        // A chosen code missing from the new list is cleared. After a failed load, the old types
        // and the old choice stay as they were.
        if (!typeProblem().isEmpty()) {
            m_chosen.clear();
        }
    }
    emit changed();
}

std::optional<CopyDocumentRequest> CopyDocumentDialogState::request(const QString &series, const QString &number) const
{
    // canCopy is checked first, so no request is made while loading, after a failure or with an
    // empty list of types.
    if (!canCopy() || !typeProblem().isEmpty() || !seriesProblem(series).isEmpty() ||
        !numberProblem(number).isEmpty()) {
        return std::nullopt;
    }
    // The type code is passed exactly as chosen, while the series and the number are trimmed.
    return CopyDocumentRequest{m_chosen, series.trimmed(), number.trimmed()};
}

QVariantMap CopyDocumentDialogState::requestValue(const QString &series, const QString &number) const
{
    const std::optional<CopyDocumentRequest> chosen = request(series, number);
    if (!chosen) {
        return {};
    }
    return {{QStringLiteral("documentType"), chosen->documentType},
            {QStringLiteral("series"), chosen->series},
            {QStringLiteral("number"), chosen->number}};
}

} // namespace pos
