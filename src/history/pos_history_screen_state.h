#pragma once

#include "config/global_data.h"
#include "history/pos_history_document.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

namespace pos {

// The history screen: the last documents, the local search over them, and reopening one as a second
// copy in the preview.
class PosHistoryScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY sessionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool opening READ opening NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int documentCount READ documentCount NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
    // The matching documents as cards: {index, number, date, customer, total}.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY searchChanged)

public:
    explicit PosHistoryScreenState(QObject *parent = nullptr);

    QVariant sessionValue() const { return QVariant::fromValue(m_session); }
    void setSessionValue(const QVariant &value);
    void setSession(const GlobalData &session) { m_session = session; }

    bool loading() const { return m_loading; }
    bool opening() const { return m_opening; }
    QString errorText() const { return m_error; }
    int documentCount() const { return int(m_documents.size()); }
    const QList<PosHistoryDocument> &documents() const { return m_documents; }
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    // Shows a freshly read list: its search texts prepared once, the search cleared.
    void setDocuments(QList<PosHistoryDocument> documents);
    QVariantList cards() const { return m_cards; }

    // Loads the list (at opening, on refresh and on retry).
    Q_INVOKABLE void load() { loadTask(); }
    QCoro::Task<void> loadTask();
    // Reopens the document at this position of the whole list as a second copy: previewRequested, or
    // snackRequested with the reason.
    Q_INVOKABLE void open(int index) { openTask(index); }
    QCoro::Task<void> openTask(int index);

Q_SIGNALS:
    void sessionChanged();
    void changed();
    void searchChanged();
    void previewRequested(const QVariant &invoice, const QVariant &session);
    void snackRequested(const QString &message);

private:
    void rebuildCards();

    GlobalData m_session;
    bool m_loading = true;
    bool m_opening = false;
    QString m_error;
    QList<PosHistoryDocument> m_documents;
    QStringList m_searchTexts; // one per document, normalised once per load
    QString m_search;
    QVariantList m_cards;
};

} // namespace pos
