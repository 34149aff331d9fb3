#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace pos {

// What a customer or supplier search hands back to its caller.
struct PosEntitySearchResult
{
    QString entity; // entity code
    QString name;
    QString vat;   // a Portuguese customer without one carries the final-consumer number
    QString email; // first known address, or empty

    bool operator==(const PosEntitySearchResult &) const = default;
};

// An entity's colour (the back office's `Cor`).
enum class EntityColor { blue, green, yellow, red, black };

struct EntityColorInfo
{
    EntityColor color;
    const char *wireValue;   // sent to the back office
    const char *textKey;     // ui text key (salesperson screen)
    const char *editorLabel; // fixed Portuguese label (entity editor)
};

class EntityColors
{
public:
    static const EntityColorInfo &info(EntityColor color);
    // The order of the salesperson screen: blue, green, yellow, red, black.
    static QList<EntityColor> salespersonOrder();
    // The order of the entity editor: Azul, Vermelho, Verde, Amarelo, Preto.
    static QList<EntityColor> editorOrder();
    // The colour of a wire value (case-insensitive, trimmed); nothing when unknown.
    static std::optional<EntityColor> fromWire(const QString &value);
};

} // namespace pos
