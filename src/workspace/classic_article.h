#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace pos {

// An article button of the sales layout (or an article found by search or barcode).
struct ClassicArticle
{
    QString reference;
    QString description;
    QString categoryCode;         // "" for articles from outside the layout
    std::optional<QUrl> imageUri; // absolute https address

    friend bool operator==(const ClassicArticle &, const ClassicArticle &) = default;
};

} // namespace pos
