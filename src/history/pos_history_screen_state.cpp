/*
 * Holds the history screen's state for QML: it loads the document list through PosHistoryService,
 * filters it locally by the search text, and reopens one document as a second copy. loadTask and
 * openTask are coroutines that set a busy flag, await the service, and then check through a
 * QPointer that the object still exists before touching members. setDocuments stores the list
 * together with one normalised search text per document, so rebuildCards only compares strings.
 * m_searchTexts must stay index-aligned with m_documents, and each card carries its position in
 * the whole list, which is what open expects.
 */
#include "history/pos_history_screen_state.h"

#include "history/pos_history_service.h"
#include "locale/pos_text.h"
#include "money/money.h"
#include "soap/pos_error.h"

#include <QPointer>

namespace pos {

namespace {

// A total as the rest of the program writes amounts ("1234,50"), "-" when there is none, and a text
// that is not an amount as it came.
QString shownTotal(const QString &total)
{
    // An empty total shows "-" rather than a blank cell.
    if (total.isEmpty()) {
        return QStringLiteral("-");
    }
    // A text Money cannot read is shown as it came rather than dropped.
    const std::optional<Money> amount = Money::tryRead(total);
    return amount ? amount->toText() : total;
}

} // namespace

PosHistoryScreenState::PosHistoryScreenState(QObject *parent)
    : QObject(parent)
{
}

void PosHistoryScreenState::setSessionValue(const QVariant &value)
{
    // A QVariant that does not hold GlobalData yields a default-constructed session;
    // sessionChanged is emitted even when the value is the same.
    m_session = value.value<GlobalData>();
    emit sessionChanged();
}

void PosHistoryScreenState::setSearchText(const QString &text)
{
    // An unchanged text returns early, so typing the same value neither rebuilds the cards nor
    // emits searchChanged.
    if (text == m_search) {
        return;
    }
    m_search = text;
    rebuildCards();
}

void PosHistoryScreenState::rebuildCards()
{
    // Normalised the same way as the per-document texts in setDocuments; a text that normalises to
    // empty, such as only blanks, keeps every document.
    const QString wanted = PosHistoryReader::normalizeSearch(m_search);
    m_cards.clear();
    for (qsizetype i = 0; i < m_documents.size(); ++i) {
        // Indexing m_searchTexts with the document's position relies on setDocuments having filled
        // both lists together.
        if (!wanted.isEmpty() && !m_searchTexts.at(i).contains(wanted)) {
            continue;
        }
        const PosHistoryDocument &doc = m_documents.at(i);
        // "index" is the position in m_documents, not in m_cards, so open(index) reaches the right
        // document after filtering.
        m_cards.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                   {QStringLiteral("number"), doc.displayNumber()},
                                   {QStringLiteral("date"), doc.data},
                                   {QStringLiteral("customer"), doc.displayCustomer()},
                                   {QStringLiteral("total"), shownTotal(doc.total)}});
    }
    // searchChanged notifies both the searchText and the cards properties.
    emit searchChanged();
}

QCoro::Task<void> PosHistoryScreenState::loadTask()
{
    // The QPointer becomes null if the object is destroyed while the coroutine is suspended; it is
    // checked after the await.
    QPointer<PosHistoryScreenState> self(this);
    m_loading = true;
    m_error.clear();
    // The cleared error and the busy flag are published before the await, so the screen shows
    // loading at once.
    emit changed();
    QList<PosHistoryDocument> documents;
    QString failure;
    try {
        documents = co_await PosHistoryService::loadHistory(m_session);
    } catch (const PosError &error) {
        failure = error.message();
    }
    // After the await this object may be gone; return without touching any member.
    if (!self) {
        co_return;
    }
    m_loading = false;
    if (!failure.isEmpty()) {
        m_error = failure;
        // On failure the previous documents stay; the cards are rebuilt from them with the current
        // search.
        rebuildCards();
    } else {
        // A successful load replaces the list and clears the search.
        setDocuments(std::move(documents));
    }
    emit changed();
}

void PosHistoryScreenState::setDocuments(QList<PosHistoryDocument> documents)
{
    m_documents = std::move(documents);
    m_searchTexts.clear();
    m_searchTexts.reserve(m_documents.size());
    for (const PosHistoryDocument &doc : std::as_const(m_documents)) {
        m_searchTexts.append(doc.searchText());
    }
    // Cleared without its own signal; rebuildCards emits searchChanged for both.
    m_search.clear();
    rebuildCards();
}

QCoro::Task<void> PosHistoryScreenState::openTask(int index)
{
    // m_opening blocks a second open while one is in flight, and an out-of-range index is ignored
    // without a message.
    if (m_opening || index < 0 || index >= m_documents.size()) {
        co_return;
    }
    // Copied, not referenced, because a load finishing during the await can replace m_documents.
    const PosHistoryDocument document = m_documents.at(index);
    // Without a ticket number the service has nothing to ask the back office for.
    if (document.talao.isEmpty()) {
        emit snackRequested(uiText("historyNoTicketNumber"));
        co_return;
    }
    QPointer<PosHistoryScreenState> self(this);
    m_opening = true;
    emit changed();
    std::optional<PosInvoice> invoice;
    QString failure;
    try {
        invoice = co_await PosHistoryService::openDocument(m_session, document);
    } catch (const PosError &error) {
        failure = error.message();
    }
    if (!self) {
        co_return;
    }
    // The busy flag is reset before either outcome is signalled, so the screen is released first.
    m_opening = false;
    emit changed();
    if (invoice) {
        emit previewRequested(QVariant::fromValue(*invoice), QVariant::fromValue(m_session));
    } else {
        // openDocument returns an invoice or throws, so reaching this branch means a PosError
        // filled failure.
        emit snackRequested(uiText("secondCopyFailed", {{QStringLiteral("error"), failure}}));
    }
}

} // namespace pos
