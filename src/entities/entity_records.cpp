/*
 * Holds one static table of entity colours and answers lookups against it: by enum value, by the
 * order each screen lists them in, and by the text the back office sends.
 */
#include "entities/entity_records.h"

#include <array>

namespace pos {

namespace {
constexpr std::array<EntityColorInfo, 5> kColors = {{
    {EntityColor::blue, "Blue", "colorBlue", "Azul"},
    {EntityColor::green, "Green", "colorGreen", "Verde"},
    {EntityColor::yellow, "Yellow", "colorYellow", "Amarelo"},
    {EntityColor::red, "Red", "colorRed", "Vermelho"},
    {EntityColor::black, "Black", "colorBlack", "Preto"},
}};
} // namespace

const EntityColorInfo &EntityColors::info(EntityColor color)
{
    // Indexes by the enum's underlying value, so the table rows must stay in enum declaration
    // order. at() throws std::out_of_range for a value beyond the five rows.
    return kColors.at(static_cast<std::size_t>(color));
}

QList<EntityColor> EntityColors::salespersonOrder()
{
    return {EntityColor::blue, EntityColor::green, EntityColor::yellow, EntityColor::red, EntityColor::black};
}

QList<EntityColor> EntityColors::editorOrder()
{
    return {EntityColor::blue, EntityColor::red, EntityColor::green, EntityColor::yellow, EntityColor::black};
}

std::optional<EntityColor> EntityColors::fromWire(const QString &value)
{
    const QString wanted = value.trimmed();
    for (const EntityColorInfo &entry : kColors) {
        if (wanted.compare(QLatin1String(entry.wireValue), Qt::CaseInsensitive) == 0) {
            return entry.color;
        }
    }
    return std::nullopt;
}

} // namespace pos
