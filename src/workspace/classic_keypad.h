#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <array>

namespace pos {

// The entry keypad of the workspace: quantity, unit price, discount and reference entries, one of
// them receiving the keys. Every change emits changed().
class ClassicKeypad : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    Q_PROPERTY(Field activeField READ activeField NOTIFY changed)
    Q_PROPERTY(QString quantity READ quantity NOTIFY changed)
    Q_PROPERTY(QString price READ price NOTIFY changed)
    Q_PROPERTY(QString discount READ discount NOTIFY changed)
    Q_PROPERTY(QString reference READ reference NOTIFY changed)

public:
    enum class Field { Quantity, Value, Discount, Reference };
    Q_ENUM(Field)

    explicit ClassicKeypad(QObject *parent = nullptr);

    // "C" empties the entry, "backspace" removes its last character, "," starts the decimals, a
    // digit is appended within the entry's limits; any other key is ignored.
    Q_INVOKABLE void press(const QString &key);
    Q_INVOKABLE QString value(Field field) const { return m_entries.at(index(field)); }
    Q_INVOKABLE void select(Field field);
    // Quantity → value → discount → quantity (reference goes to quantity).
    Q_INVOKABLE Field selectNextForMesaZero();
    // The "*" key: an empty quantity becomes 1 and the keys go to the price (or back to the field
    // chosen last when the price already has them).
    Q_INVOKABLE Field multiplyTarget();
    Q_INVOKABLE void setReference(const QString &text);
    // Empties the four entries; the active field stays.
    Q_INVOKABLE void clear();

    Field activeField() const { return m_active; }
    Field lastSelected() const { return m_lastSelected; }
    QString quantity() const { return value(Field::Quantity); }
    QString price() const { return value(Field::Value); }
    QString discount() const { return value(Field::Discount); }
    QString reference() const { return value(Field::Reference); }

    // "12,345" → "12,34"; text without a comma is unchanged.
    static QString formatDecimal(const QString &text);

signals:
    void changed();

private:
    static qsizetype index(Field field) { return static_cast<qsizetype>(field); }

    std::array<QString, 4> m_entries;
    Field m_active = Field::Quantity;
    Field m_lastSelected = Field::Quantity;
};

using ClassicField = ClassicKeypad::Field;

} // namespace pos
