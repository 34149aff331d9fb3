/*
 * Keeps four text entries and applies each key press to the active one, checking length, decimal
 * and discount limits before it stores the new text. select, selectNextForMesaZero and
 * multiplyTarget move the active field; m_lastSelected remembers the field last chosen through
 * select so multiplyTarget can return to it. An accepted change emits changed(), which every QML
 * property notifies on, while a rejected key leaves the entry as it was and emits nothing.
 */
#include "workspace/classic_keypad.h"

namespace pos {

ClassicKeypad::ClassicKeypad(QObject *parent)
    : QObject(parent)
{}

QString ClassicKeypad::formatDecimal(const QString &text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) {
        return text;
    }
    // An empty integer part gets a leading zero: ",5" becomes "0,5".
    QString integer = text.left(comma);
    if (integer.isEmpty()) {
        integer = QStringLiteral("0");
    }
    QString decimals = text.mid(comma + 1);
    // Commas after the first are dropped before cutting to two decimals: "1,2,345" becomes "1,23".
    decimals.remove(QLatin1Char(','));
    return integer + QLatin1Char(',') + decimals.left(2);
}

void ClassicKeypad::press(const QString &key)
{
    // Works on a copy, so each early return leaves the stored entry untouched.
    QString entry = m_entries.at(index(m_active));
    if (key == u"C") {
        entry.clear();
    } else if (key == u"backspace") {
        entry.chop(1);
    } else if (key == u",") {
        // The reference takes no comma, and an entry already holding one ignores a second.
        if (m_active == Field::Reference || entry.contains(QLatin1Char(','))) {
            return;
        }
        entry = entry.isEmpty() ? QStringLiteral("0,") : entry + QLatin1Char(',');
    } else if (key.size() == 1 && key.at(0).isDigit() && key.at(0).unicode() < 128) {
        // A lone "0" in the quantity is replaced by the digit, not extended: "0" then "5" gives
        // "5".
        if (m_active == Field::Quantity && entry == u"0") {
            entry.clear();
        }
        const qsizetype comma = entry.lastIndexOf(QLatin1Char(','));
        // At most 9 characters and at most two decimals: with "12,34", another digit is refused.
        if (entry.size() >= 9 || (comma >= 0 && entry.size() - comma - 1 >= 2)) {
            return;
        }
        entry += key;
        if (m_active == Field::Value || m_active == Field::Discount) {
            entry = formatDecimal(entry);
        }
    } else {
        return;
    }
    if (m_active == Field::Discount) {
        bool ok = false;
        const double percent = QString(entry).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok && percent > 100) {
            return;
        }
    }
    m_entries[index(m_active)] = entry;
    emit changed();
}

void ClassicKeypad::select(Field field)
{
    m_active = field;
    m_lastSelected = field;
    emit changed();
}

ClassicKeypad::Field ClassicKeypad::selectNextForMesaZero()
{
    switch (m_active) {
    case Field::Quantity:
        select(Field::Value);
        break;
    case Field::Value:
        select(Field::Discount);
        break;
    case Field::Discount:
    case Field::Reference:
        select(Field::Quantity);
        break;
    }
    return m_active;
}

ClassicKeypad::Field ClassicKeypad::multiplyTarget()
{
    if (m_entries.at(index(Field::Quantity)).isEmpty()) {
        m_entries[index(Field::Quantity)] = QStringLiteral("1");
    }
    // Toggles between the price and the field last chosen through select; m_lastSelected itself is
    // not changed here.
    m_active = m_active == Field::Value ? m_lastSelected : Field::Value;
    emit changed();
    return m_active;
}

void ClassicKeypad::setReference(const QString &text)
{
    m_entries[index(Field::Reference)] = text;
    emit changed();
}

void ClassicKeypad::clear()
{
    for (QString &entry : m_entries) {
        entry.clear();
    }
    emit changed();
}

} // namespace pos
