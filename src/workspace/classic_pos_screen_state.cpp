/*
 * Keeps the sales screen's own state beside a ClassicWorkspaceState: a one-second timer emits
 * clockChanged so bindings re-read the clock, access and waiting texts, which are computed on each
 * read; a single-shot timer clears the field hint; and the typed order card, selected line and
 * focus reference are reset when the workspace's position really changes. Keys, typing and menu
 * actions need a workspace that is set and not busy, then go to the workspace or its keypad. Until
 * setWorkspace is given one, those calls return without effect.
 */
#include "workspace/classic_pos_screen_state.h"

#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "workspace/classic_tables.h"
#include "workspace/classic_ticket_panel.h"
#include "workspace/classic_workspace_state.h"

namespace pos {

namespace {

// Looks the key up in the current language at each call, so texts built later follow a language
// change.
QString ui(const QString &key)
{
    return PosText::current().ui(key);
}

// Pads to at least two digits and never cuts: 7 gives "07", 123 stays "123".
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

ClassicPosScreenState::ClassicPosScreenState(QObject *parent)
    : QObject(parent)
{
    // The timer carries no time itself; clockChanged also notifies accessTimeText and
    // waitingTimeText, so all three are re-read each second.
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &ClassicPosScreenState::clockChanged);
    m_clock.start();
    // The waiting-time label is a text of the interface language.
    connect(PosLocaleController::instance(), &PosLocaleController::configuredCodeChanged, this,
            &ClassicPosScreenState::clockChanged);
    // Single-shot and restarted by each showHint, so the hint stays 1400 ms after the last field
    // was named, then clears.
    m_hintTimer.setSingleShot(true);
    m_hintTimer.setInterval(hintMs);
    connect(&m_hintTimer, &QTimer::timeout, this, [this] {
        m_hint.clear();
        emit hintChanged();
    });
}

void ClassicPosScreenState::setWorkspace(ClassicWorkspaceState *workspace)
{
    // The same workspace again returns without emitting anything.
    if (m_workspace == workspace) {
        return;
    }
    // Both the old workspace and its ticket panel are disconnected first, so neither keeps driving
    // this state after the switch.
    if (m_workspace) {
        disconnect(m_workspace, nullptr, this, nullptr);
        disconnect(m_workspace->ticketPanel(), nullptr, this, nullptr);
    }
    m_workspace = workspace;
    if (m_workspace) {
        connect(m_workspace, &ClassicWorkspaceState::positionChanged, this, &ClassicPosScreenState::onPositionChanged);
        connect(m_workspace, &ClassicWorkspaceState::companySettingsChanged, this,
                &ClassicPosScreenState::clockChanged);
        connect(m_workspace, &ClassicWorkspaceState::ticketOpenedAtChanged, this, &ClassicPosScreenState::clockChanged);
        // The queued article's reference becomes the focus; focusLineIndex then looks for its last
        // line.
        connect(m_workspace, &ClassicWorkspaceState::articleQueued, this, [this](const QString &reference) {
            m_focusReference = reference;
            emit focusLineChanged();
        });
        // Any ticket panel change may shift line indexes, so the list must recompute the line in
        // view.
        connect(m_workspace->ticketPanel(), &ClassicTicketPanel::changed, this,
                &ClassicPosScreenState::focusLineChanged);
        // Syncs the typed position to the new workspace's active position at once instead of
        // waiting for its next signal.
        onPositionChanged();
    }
    emit workspaceChanged();
    // Access and waiting times come from the workspace, so they must be re-read after the switch.
    emit clockChanged();
}

QString ClassicPosScreenState::clockText() const
{
    // A time set by setNow overrides the system clock here and in the waiting time.
    return formatClock(m_fixedNow.value_or(QDateTime::currentDateTime()));
}

QString ClassicPosScreenState::accessTimeText() const
{
    return formatAccessTime(m_workspace ? m_workspace->accessTime() : std::nullopt);
}

QString ClassicPosScreenState::waitingTimeText() const
{
    // With no workspace or no opening time the wait is empty and the label ends with " :" alone.
    const QString wait = formatWaitTime(m_workspace ? m_workspace->ticketOpenedAt() : std::nullopt,
                                        m_fixedNow.value_or(QDateTime::currentDateTime()));
    return wait.isEmpty() ? ui(QStringLiteral("waitingTime")) + QStringLiteral(" :")
                          : ui(QStringLiteral("waitingTime")) + QStringLiteral(" : ") + wait;
}

void ClassicPosScreenState::setTypedPosition(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        // Only ASCII digits pass, so other scripts' digits are dropped; once six are kept the rest
        // is ignored: "12a3456789" becomes "123456".
        if (c.isDigit() && c.unicode() < 128 && digits.size() < maxCardDigits) {
            digits.append(c);
        }
    }
    // Emits even when unchanged, so a seventh digit or a letter the input showed is replaced by
    // the kept text.
    if (digits == m_typedPosition) {
        // The input may still show what was refused: tell it the kept text again.
        emit typedPositionChanged();
        return;
    }
    m_typedPosition = digits;
    emit typedPositionChanged();
}

void ClassicPosScreenState::selectField(ClassicKeypad::Field field)
{
    if (!m_workspace) {
        return;
    }
    m_workspace->keypad()->select(field);
    showHint(field);
}

void ClassicPosScreenState::multiply()
{
    if (!m_workspace) {
        return;
    }
    // Only the hint is made here, from the field the keypad's multiplyTarget returns.
    showHint(m_workspace->keypad()->multiplyTarget());
}

bool ClassicPosScreenState::typingOrderCard() const
{
    // True only on an order-card terminal whose workspace has no active position yet.
    return m_workspace && m_workspace->isCard() && m_workspace->activePosition().isEmpty();
}

void ClassicPosScreenState::pressKey(const QString &key)
{
    if (!m_workspace || m_workspace->busy()) {
        return;
    }
    // In that mode "C" empties the typed card and a single digit appends to it; setTypedPosition
    // still caps at six digits. Every other key goes to the keypad.
    if (typingOrderCard() && (key == u"C" || (key.size() == 1 && key.at(0).isDigit()))) {
        setTypedPosition(key == u"C" ? QString() : m_typedPosition + key);
        return;
    }
    m_workspace->keypad()->press(key);
}

void ClassicPosScreenState::submitTypedPosition()
{
    // Nothing is loaded on a mesa-zero terminal or while no digits are typed.
    if (!m_workspace || m_workspace->busy() || m_workspace->mesaZero() || m_typedPosition.isEmpty()) {
        return;
    }
    m_workspace->applyPosition(m_typedPosition);
}

void ClassicPosScreenState::selectLine(const QString &reference)
{
    // selectedLineChanged fires only on a new reference, but focusLineChanged always, so tapping
    // the same line again brings it back into view.
    if (m_selectedLine != reference) {
        m_selectedLine = reference;
        emit selectedLineChanged();
    }
    m_focusReference = reference;
    emit focusLineChanged();
}

int ClassicPosScreenState::focusLineIndex() const
{
    if (!m_workspace || m_focusReference.isEmpty()) {
        return -1;
    }
    const QList<ClassicTicketLine> &lines = m_workspace->ticketPanel()->data().lines;
    // Searched from the end so the last line with the reference wins: for references A, B, A the
    // index is 2.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).reference == m_focusReference) {
            return int(i);
        }
    }
    return -1;
}

void ClassicPosScreenState::action(ClassicAction::Action action)
{
    if (!m_workspace || m_workspace->busy()) {
        return;
    }
    // The keypad action stays on this screen and is not passed to the workspace.
    if (action == ClassicAction::Keypad) {
        // The menu's keypad key moves the keypad on to the next entry field.
        showHint(m_workspace->keypad()->selectNextForMesaZero());
        return;
    }
    // Every other action is sent with the order card typed so far.
    m_workspace->action(action, m_typedPosition);
}

QString ClassicPosScreenState::formatClock(const QDateTime &now)
{
    const QTime time = now.time();
    // Uses only the time of day: 9:05:03 gives "09:05:03".
    return twoDigits(time.hour()) + u':' + twoDigits(time.minute()) + u':' + twoDigits(time.second());
}

QString ClassicPosScreenState::formatAccessTime(const std::optional<QDateTime> &time)
{
    if (!time || !time->isValid()) {
        // Both a missing and an invalid time show the dash.
        return QStringLiteral("—");
    }
    const QDate date = time->date();
    // The year is not padded; month and day are.
    return QString::number(date.year()) + u'-' + twoDigits(date.month()) + u'-' + twoDigits(date.day()) + u'\n' +
           formatClock(*time);
}

QString ClassicPosScreenState::formatWaitTime(const std::optional<QDateTime> &opened, const QDateTime &now)
{
    if (!opened || !opened->isValid()) {
        return {};
    }
    // A clock earlier than the opening counts as 0, not negative. For 3725 s: hours 1, minutes 2,
    // seconds 5, giving "01:02:05"; 125 s gives "02:05"; 100 hours gives "100:00:00".
    const qint64 seconds = qMax<qint64>(0, opened->secsTo(now));
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds = twoDigits((seconds / 60) % 60) + u':' + twoDigits(seconds % 60);
    return hours > 0 ? twoDigits(hours) + u':' + minutesSeconds : minutesSeconds;
}

QString ClassicPosScreenState::fieldName(ClassicKeypad::Field field)
{
    switch (field) {
    case ClassicKeypad::Field::Quantity:
        return ui(QStringLiteral("quantity"));
    case ClassicKeypad::Field::Value:
        return ui(QStringLiteral("price"));
    case ClassicKeypad::Field::Discount:
        return ui(QStringLiteral("discountPercent"));
    // Reference, and any value outside the listed cases, falls through to the reference label.
    case ClassicKeypad::Field::Reference:
        break;
    }
    return ui(QStringLiteral("reference"));
}

void ClassicPosScreenState::setNow(const QDateTime &now)
{
    // Nothing here clears the fixed time once set.
    m_fixedNow = now;
    emit clockChanged();
}

void ClassicPosScreenState::showHint(ClassicKeypad::Field field)
{
    // The hint reads "<keypad>: <field>" in the current language.
    m_hint = ui(QStringLiteral("keypad")) + QStringLiteral(": ") + fieldName(field);
    emit hintChanged();
    m_hintTimer.start();
}

void ClassicPosScreenState::onPositionChanged()
{
    if (!m_workspace) {
        return;
    }
    const QString active = m_workspace->activePosition();
    // The padded label is compared, not the raw position, so "5" and "05" count as the same
    // position.
    const QString padded = active.isEmpty() ? QString() : classicTableLabel(active);
    // An unchanged position returns early, keeping the typed text, focus and selection.
    if (padded == m_paddedPosition) {
        return;
    }
    m_paddedPosition = padded;
    // The typed position takes the two-digit form: an active position "5" shows "05".
    m_typedPosition = padded;
    m_focusReference.clear();
    emit typedPositionChanged();
    if (!m_selectedLine.isEmpty()) {
        m_selectedLine.clear();
        emit selectedLineChanged();
    }
    // The keypad is emptied on each real position change.
    m_workspace->keypad()->clear();
}

} // namespace pos
