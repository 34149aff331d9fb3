/*
 * Backs the table selector: a twelve-key pad builds a number of at most maxDigits digits,
 * loadTables fetches the table list and open tickets from the server, and choose checks a number
 * against the loaded tables before emitting chosen. Session, document type and table count are
 * read while loadTables runs, so they are set before load. Presses and choices are ignored while
 * loading, and every change of the number clears the error text.
 */
#include "workspace/classic_terminal_selector_state.h"

#include "locale/pos_locale_controller.h"

#include "locale/pos_text.h"
#include "workspace/pos_workspace_service.h"
#include "workspace/ticket_utils.h"

#include <QPointer>

namespace pos {

ClassicTerminalSelectorState::ClassicTerminalSelectorState(QObject *parent)
    : QObject(parent)
{
    // The title and the table buttons are texts of the interface language: they follow a change of it.
    connect(PosLocaleController::instance(), &PosLocaleController::configuredCodeChanged, this, [this] {
        // Both signals fire because the title and the button captions are built from interface
        // texts.
        emit terminalChanged();
        emit tablesChanged();
    });
}

void ClassicTerminalSelectorState::setSession(const GlobalData &session)
{
    if (m_session == session) {
        return;
    }
    m_session = session;
    emit sessionChanged();
}

void ClassicTerminalSelectorState::setTerminalName(const QString &name)
{
    // mesaZero is passed as the fallback kind for the name.
    const PosTerminal terminal = posTerminalFromName(name, PosTerminal::mesaZero);
    if (m_terminal == terminal) {
        return;
    }
    m_terminal = terminal;
    emit terminalChanged();
}

void ClassicTerminalSelectorState::setDocumentType(const QString &type)
{
    if (m_documentType == type) {
        return;
    }
    m_documentType = type;
    emit documentTypeChanged();
}

void ClassicTerminalSelectorState::setTableCount(int count)
{
    if (m_tableCount == count) {
        return;
    }
    m_tableCount = count;
    emit tableCountChanged();
}

QString ClassicTerminalSelectorState::title() const
{
    return classicTerminalLabel(m_terminal) + QStringLiteral(" · ") + PosText::current().ui(QStringLiteral("table"));
}

void ClassicTerminalSelectorState::setNumber(const QString &number)
{
    if (m_number != number) {
        m_number = number;
        emit numberChanged();
    }
    // The error is cleared on every call, even when the number did not change.
    setErrorText(QString());
}

QStringList ClassicTerminalSelectorState::keys() const
{
    // Three rows of digits, then "C", "0" and backspace.
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
            QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
            QStringLiteral("9"), QStringLiteral("C"), QStringLiteral("0"), QStringLiteral("⌫")};
}

QVariantList ClassicTerminalSelectorState::tableButtons() const
{
    const PosText text = PosText::current();
    const QString free = text.ui(QStringLiteral("free"));
    const QString table = text.ui(QStringLiteral("table"));
    QVariantList buttons;
    buttons.reserve(m_tables.size());
    for (const QString &number : m_tables) {
        const auto status = m_statuses.constFind(number);
        // A table without a status is free; an open ticket with a total of 0 stays open but its
        // caption still shows the free text.
        const bool open = status != m_statuses.constEnd() && status->open;
        const QString amount =
            open && status->total > Money() ? status->total.toText() + QStringLiteral(" €") : QString();
        const QString caption = amount.isEmpty() ? free : amount;
        const QString label = classicTableLabel(number);
        buttons.append(
            QVariantMap{{QStringLiteral("number"), number},
                        {QStringLiteral("label"), label},
                        {QStringLiteral("open"), open},
                        {QStringLiteral("amount"), amount},
                        {QStringLiteral("caption"), caption},
                        {QStringLiteral("accessibleName"), table + u' ' + label + QStringLiteral(", ") + caption}});
    }
    return buttons;
}

void ClassicTerminalSelectorState::load()
{
    // The task is not awaited: it runs up to its first co_await and goes on by itself.
    loadTables();
}

QCoro::Task<void> ClassicTerminalSelectorState::loadTables()
{
    // A second load while one is running returns at once.
    if (m_loading) {
        co_return;
    }
    // The object may be destroyed while a request is awaited; each resume checks the guard before
    // touching members.
    QPointer<ClassicTerminalSelectorState> self(this);
    setLoading(true);
    setErrorText(QString());
    QStringList tables;
    QMap<QString, ClassicTableStatus> statuses;
    try {
        const std::optional<QString> tablesBody = co_await PosWorkspaceService::duvUdoTables(m_session);
        if (!self) {
            co_return;
        }
        const std::optional<QString> openBody = co_await PosWorkspaceService::getMesasAbertas(m_session);
        if (!self) {
            co_return;
        }
        // A missing or blank tables answer, or one without valid tables, falls back to the count's
        // default list.
        if (tablesBody && !tablesBody->trimmed().isEmpty()) {
            tables = classicTableNumbers(*tablesBody);
        }
        if (tables.isEmpty()) {
            tables = classicDefaultTableNumbers(m_tableCount);
        }
        // Table 0 is always offered, put first.
        if (!tables.contains(QStringLiteral("0"))) {
            tables.prepend(QStringLiteral("0"));
        }
        if (openBody) {
            statuses = classicOpenTableStatuses(*openBody, m_documentType);
        }
    } catch (const std::exception &) {
        // The selector still works without the server's lists: every table of the count, all free.
        tables = classicDefaultTableNumbers(m_tableCount);
        // Open statuses already read are dropped so every table shows as free.
        statuses.clear();
    }
    if (!self) {
        co_return;
    }
    m_tables = tables;
    m_statuses = statuses;
    emit tablesChanged();
    // Loading is cleared only after the lists are in place, so presses stay ignored until then.
    setLoading(false);
}

void ClassicTerminalSelectorState::press(const QString &key)
{
    if (m_loading) {
        return;
    }
    QString number = m_number;
    if (key == u"C") {
        number.clear();
    } else if (key == u"⌫") {
        number.chop(1);
    } else if (key.size() == 1 && key.at(0).unicode() >= u'0' && key.at(0).unicode() <= u'9') {
        // Digits past maxDigits are dropped, but setNumber still runs and clears the error.
        if (number.size() < maxDigits) {
            number += key;
        }
    } else {
        return;
    }
    setNumber(number);
}

void ClassicTerminalSelectorState::choose(const QString &table)
{
    if (m_loading) {
        return;
    }
    // An empty argument means the number typed on the pad.
    const QString text = table.isEmpty() ? m_number.trimmed() : table.trimmed();
    bool ok = false;
    // A failed read, as for an empty or non-digit text, ends in the error; "007" becomes "7".
    const qulonglong value = text.toULongLong(&ok);
    const QString normalized = ok ? QString::number(value) : QString();
    if (!ok || !m_tables.contains(normalized)) {
        setErrorText(uiText("selectRegisteredTable"));
        return;
    }
    // The table is emitted in its normalized form, as it appears in the loaded list.
    emit chosen(normalized);
}

void ClassicTerminalSelectorState::setLoading(bool loading)
{
    if (m_loading == loading) {
        return;
    }
    m_loading = loading;
    emit loadingChanged();
}

void ClassicTerminalSelectorState::setErrorText(const QString &text)
{
    if (m_errorText == text) {
        return;
    }
    m_errorText = text;
    emit errorTextChanged();
}

} // namespace pos
