#pragma once

#include "config/app_config.h"
#include "config/global_data.h"
#include "workspace/classic_tables.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

namespace pos {

// The table selector of table terminals: the tables of the company with their open tickets, a
// number field with its keypad, and the choice.
class ClassicTerminalSelectorState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pos::GlobalData session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString terminal READ terminalName WRITE setTerminalName NOTIFY terminalChanged)
    Q_PROPERTY(QString documentType READ documentType WRITE setDocumentType NOTIFY documentTypeChanged)
    Q_PROPERTY(int tableCount READ tableCount WRITE setTableCount NOTIFY tableCountChanged)
    Q_PROPERTY(QString title READ title NOTIFY terminalChanged)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY numberChanged)
    Q_PROPERTY(QStringList tables READ tables NOTIFY tablesChanged)
    // One entry per table: number, label (two digits), open, amount (text or empty), caption
    // (amount or "free"), accessibleName.
    Q_PROPERTY(QVariantList tableButtons READ tableButtons NOTIFY tablesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QStringList keys READ keys CONSTANT)

public:
    static constexpr int maxDigits = 10;

    explicit ClassicTerminalSelectorState(QObject *parent = nullptr);

    GlobalData session() const { return m_session; }
    void setSession(const GlobalData &session);
    QString terminalName() const { return enumName(m_terminal); }
    void setTerminalName(const QString &name);
    QString documentType() const { return m_documentType; }
    void setDocumentType(const QString &type);
    int tableCount() const { return m_tableCount; }
    void setTableCount(int count);
    QString title() const;
    QString number() const { return m_number; }
    // A change of the number clears the error.
    void setNumber(const QString &number);
    QStringList tables() const { return m_tables; }
    const QMap<QString, ClassicTableStatus> &statuses() const { return m_statuses; }
    QVariantList tableButtons() const;
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    QStringList keys() const;

    // Reads the tables and their open tickets (on opening and on the refresh action).
    Q_INVOKABLE void load();
    QCoro::Task<void> loadTables();
    // A key of the keypad: "C", "⌫" or a digit.
    Q_INVOKABLE void press(const QString &key);
    // Chooses the given table (a button) or the number typed; emits chosen() or shows the error.
    Q_INVOKABLE void choose(const QString &table = QString());

signals:
    void sessionChanged();
    void terminalChanged();
    void documentTypeChanged();
    void tableCountChanged();
    void numberChanged();
    void tablesChanged();
    void loadingChanged();
    void errorTextChanged();
    void chosen(const QString &table);

private:
    void setLoading(bool loading);
    void setErrorText(const QString &text);

    GlobalData m_session;
    PosTerminal m_terminal = PosTerminal::restaurante;
    QString m_documentType;
    int m_tableCount = 10;
    QString m_number;
    QStringList m_tables;
    QMap<QString, ClassicTableStatus> m_statuses;
    bool m_loading = false;
    QString m_errorText;
};

} // namespace pos
