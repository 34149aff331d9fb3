#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace pos {

struct ClassicPictureBase;

// An article's picture: an absolute https address, or none. A layout's pictures are kept as the back
// office wrote them and made safe when asked for, so reading thousands of articles does no address
// work for the few dozen a page shows.
class ClassicImageUri
{
public:
    ClassicImageUri() = default;
    ClassicImageUri(std::nullopt_t) {}
    // An address already made safe.
    ClassicImageUri(QUrl address)
        : m_address(std::move(address))
    {}
    ClassicImageUri(std::optional<QUrl> address)
        : m_address(std::move(address))
    {}
    // A layout picture, resolved against its server when asked for.
    ClassicImageUri(QString picture, std::shared_ptr<const ClassicPictureBase> server)
        : m_picture(std::move(picture))
        , m_server(std::move(server))
    {}

    // The safe address, or nothing when the picture is refused or absent.
    std::optional<QUrl> address() const;
    // The safe address written fully encoded, "" when there is none.
    QString text() const;

    friend bool operator==(const ClassicImageUri &a, const ClassicImageUri &b)
    {
        if (a.m_server == b.m_server && a.m_picture == b.m_picture && a.m_address == b.m_address) {
            return true;
        }
        return a.address() == b.address();
    }

private:
    std::optional<QUrl> m_address;
    QString m_picture;
    std::shared_ptr<const ClassicPictureBase> m_server;
};

// An article button of the sales layout (or an article found by search or barcode).
struct ClassicArticle
{
    QString reference;
    QString description;
    QString categoryCode; // "" for articles from outside the layout
    ClassicImageUri imageUri;

    friend bool operator==(const ClassicArticle &, const ClassicArticle &) = default;
};

} // namespace pos
