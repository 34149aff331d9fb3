#pragma once

#include "config/global_data.h"
#include "entities/entity_records.h"

#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

#include <chrono>

namespace pos {

// One entity of an answer: element name → trimmed text, in the answer's order.
using EntityRowMap = QVariantMap;

// The customer search: a debounced search from 4 characters (the SX search, then ReadEntity when that
// answer is missing or a fault), the results, choosing one, and the entity form it hosts (edit, new,
// save).
class PosEntitySearchScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool searched READ searched NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // {title, subtitle, index}
    Q_PROPERTY(QVariantList results READ resultCards NOTIFY changed)
    Q_PROPERTY(bool formOpen READ formOpen NOTIFY formChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY formChanged)
    Q_PROPERTY(QVariantMap formValues READ formValues NOTIFY formChanged)
    Q_PROPERTY(QString formKey READ formKey NOTIFY formChanged)

public:
    static constexpr std::chrono::milliseconds kDebounce{400};

    explicit PosEntitySearchScreenState(QObject *parent = nullptr);

    QVariant sessionValue() const { return QVariant::fromValue(m_session); }
    void setSessionValue(const QVariant &value);
    void setSession(const GlobalData &session) { m_session = session; }

    QString query() const { return m_query; }
    // A change of the text restarts the debounce timer; the search runs when it expires.
    void setQuery(const QString &query);
    bool loading() const { return m_loading; }
    bool searched() const { return m_searched; }
    QString errorText() const { return m_error; }
    const QList<EntityRowMap> &results() const { return m_results; }
    QVariantList resultCards() const;
    bool formOpen() const { return m_form.has_value(); }
    bool isNew() const { return m_isNew; }
    QVariantMap formValues() const { return m_form.value_or(QVariantMap()); }
    QString formKey() const;
    bool debouncing() const { return m_debounce.isActive(); }

    // The search button and the keyboard's search action: at once.
    Q_INVOKABLE void searchNow();
    QCoro::Task<void> searchTask();
    // The clear button: empties the text, the results and the error.
    Q_INVOKABLE void clear();
    // Choosing a row: selected(result) with the row's code, name, tax number and e-mail.
    Q_INVOKABLE void select(int index);
    // The form on a row (its full record read first) or on a new entity.
    Q_INVOKABLE void edit(int index) { editTask(index); }
    QCoro::Task<void> editTask(int index);
    Q_INVOKABLE void newEntity();
    Q_INVOKABLE void cancelForm();
    // Saves the form's values, in their order; the form closes and the search runs again, or it fails
    // with PosError entitySaveFailed (the form stays open).
    QCoro::Task<void> saveTask(QList<QPair<QString, QString>> values);

    // The form's lookups: the rows of an SX lookup (cities: "query|state"); an absent answer gives none.
    QCoro::Task<QList<EntityRowMap>> lookupTask(QString action, QString query);
    // The form's actions on its tabs; throws PosError "Soap_Sx sem resposta." on a blank or faulty answer.
    QCoro::Task<QList<EntityRowMap>> executeTask(QString action, QString query, QVariantMap values);
    const GlobalData &session() const { return m_session; }

    // The choice a row gives.
    PosEntitySearchResult resultFor(const EntityRowMap &row) const;

    // A missing answer, or one that names a fault or an exception.
    static bool isSoapFault(const std::optional<QString> &answer);
    // The Table and Empresa rows of an answer (escaped XML three levels deep), with `entity` only those
    // with a code.
    static QList<EntityRowMap> maps(const QString &answer, bool entity);

Q_SIGNALS:
    void changed();
    void queryChanged();
    void formChanged();
    void selected(const QVariantMap &result);

private:
    GlobalData m_session;
    QString m_query;
    QTimer m_debounce;
    bool m_loading = false;
    bool m_searched = false;
    QString m_error;
    QList<EntityRowMap> m_results;
    quint64 m_generation = 0; // the latest search's number: an older answer is dropped
    std::optional<QVariantMap> m_form;
    bool m_isNew = false;
};

// The supplier search: runs on demand (no minimum length), lists the suppliers by code.
class PosSupplierSearchScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool searched READ searched NOTIFY changed)
    // {entity, name, vat}
    Q_PROPERTY(QVariantList results READ resultCards NOTIFY changed)

public:
    explicit PosSupplierSearchScreenState(QObject *parent = nullptr);

    QVariant sessionValue() const { return QVariant::fromValue(m_session); }
    void setSessionValue(const QVariant &value);
    void setSession(const GlobalData &session) { m_session = session; }

    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool searched() const { return m_searched; }
    const QList<PosEntitySearchResult> &results() const { return m_results; }
    QVariantList resultCards() const;

    Q_INVOKABLE void search(const QString &query) { searchTask(query); }
    QCoro::Task<void> searchTask(QString query);
    // The suppliers of a ReadSupplier answer, by code (a later row replaces an earlier one in its place).
    // Throws PosError when the answer is blank or holds a Fault element.
    static QList<PosEntitySearchResult> suppliers(const QString &answer);

Q_SIGNALS:
    void changed();

private:
    GlobalData m_session;
    bool m_loading = false;
    bool m_failed = false;
    bool m_searched = false;
    QList<PosEntitySearchResult> m_results;
};

} // namespace pos
