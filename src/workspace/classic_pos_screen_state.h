#pragma once

#include "workspace/classic_keypad.h"
#include "workspace/classic_workspace_state.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQmlIntegration>

#include <optional>

namespace pos {

// What the sales screen keeps of its own over the workspace: the clock and the times shown beside
// it, the field hint, the order card being typed, and the selected ticket line. Everything that
// reaches the back office goes through the workspace.
class ClassicPosScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(pos::ClassicWorkspaceState *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)
    Q_PROPERTY(QString accessTimeText READ accessTimeText NOTIFY clockChanged)
    Q_PROPERTY(QString waitingTimeText READ waitingTimeText NOTIFY clockChanged)
    Q_PROPERTY(QString hintText READ hintText NOTIFY hintChanged)
    Q_PROPERTY(QString typedPosition READ typedPosition WRITE setTypedPosition NOTIFY typedPositionChanged)
    Q_PROPERTY(QString selectedLineReference READ selectedLineReference NOTIFY selectedLineChanged)
    Q_PROPERTY(QString paddedPosition READ paddedPosition NOTIFY typedPositionChanged)

public:
    static constexpr int hintMs = 1400;
    static constexpr int maxCardDigits = 6;

    explicit ClassicPosScreenState(QObject *parent = nullptr);

    ClassicWorkspaceState *workspace() const { return m_workspace; }
    void setWorkspace(ClassicWorkspaceState *workspace);

    QString clockText() const;
    QString accessTimeText() const;
    QString waitingTimeText() const;
    QString hintText() const { return m_hint; }
    QString typedPosition() const { return m_typedPosition; }
    // Keeps only the digits, at most six of them.
    void setTypedPosition(const QString &text);
    QString selectedLineReference() const { return m_selectedLine; }
    QString paddedPosition() const { return m_paddedPosition; }

    // A field label or field was tapped: it becomes the keypad's active field and the hint names it.
    Q_INVOKABLE void selectField(pos::ClassicKeypad::Field field);
    // "*": the quantity typed so far moves on to the next field.
    Q_INVOKABLE void multiply();
    // One of the twelve keypad keys. On an order-card terminal without a position the digits and "C"
    // type the order card instead.
    Q_INVOKABLE void pressKey(const QString &key);
    // Loads the typed order card's ticket.
    Q_INVOKABLE void submitTypedPosition();
    Q_INVOKABLE void selectLine(const QString &reference);
    // The ticket line the list keeps in view: the last line of the article queued or selected last;
    // -1 when the ticket shows none.
    Q_INVOKABLE int focusLineIndex() const;
    // A menu or keypad action; the workspace decides what it does.
    Q_INVOKABLE void action(pos::ClassicAction::Action action);

    // Hours, minutes and seconds of two digits joined by ":".
    static QString formatClock(const QDateTime &now);
    // "yyyy-MM-dd\nhh:mm:ss", or "—" when there is none.
    static QString formatAccessTime(const std::optional<QDateTime> &time);
    // Time since the ticket was opened: "mm:ss" below an hour, "hh:mm:ss" from an hour on (hours
    // not wrapped); "" without an opening time.
    static QString formatWaitTime(const std::optional<QDateTime> &opened, const QDateTime &now);
    // The full name of a field as the hint shows it.
    static QString fieldName(ClassicKeypad::Field field);

    // For tests: the clock's "now".
    void setNow(const QDateTime &now);

signals:
    void workspaceChanged();
    void clockChanged();
    void hintChanged();
    void typedPositionChanged();
    void selectedLineChanged();
    // The line to keep in view may have moved (an article queued or selected, a new ticket panel).
    void focusLineChanged();

private:
    void showHint(ClassicKeypad::Field field);
    void onPositionChanged();
    bool typingOrderCard() const;

    QPointer<ClassicWorkspaceState> m_workspace;
    QTimer m_clock;
    QTimer m_hintTimer;
    std::optional<QDateTime> m_fixedNow;
    QString m_hint;
    QString m_typedPosition;
    QString m_paddedPosition;
    QString m_selectedLine;
    QString m_focusReference;
};

} // namespace pos
