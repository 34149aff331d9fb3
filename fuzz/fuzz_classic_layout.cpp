// libFuzzer target: any text handed to the layout reader either gives families or a PosError, and
// every picture address it yields is either refused or an https address without user information.
// The address rule's short way for plain relative paths gives the very address the way through QUrl
// gives, and so does an article's picture made safe when asked for.

#include "soap/classic_layout_reader.h"
#include "soap/pos_error.h"
#include "workspace/classic_layout_repository.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const QList<pos::ClassicLayoutFamily> families = pos::ClassicLayoutReader::parseLayout(text);
        const pos::ClassicLayout layout =
            pos::ClassicLayoutRepository::buildLayout(families, {}, QStringLiteral("https://bo.example:8443/"));
        for (const pos::ClassicArticle &article : layout.articles) {
            const std::optional<QUrl> address = article.imageUri.address();
            if (address && (address->scheme() != QLatin1String("https") || !address->userInfo().isEmpty())) {
                std::abort();
            }
            if (article.imageUri.text() != (address ? address->toString(QUrl::FullyEncoded) : QString())) {
                std::abort();
            }
        }
    } catch (const pos::PosError &) {
        // Failures are part of the reader's contract.
    }
    // The address rule on its own, over the same text.
    const std::optional<QUrl> address =
        pos::ClassicLayoutRepository::imageUri(text, QStringLiteral("https://bo.example/"));
    if (address && (address->scheme() != QLatin1String("https") || !address->userInfo().isEmpty())) {
        std::abort();
    }
    for (const QString &server :
         {QStringLiteral("https://bo.example/"), QStringLiteral("http://BO.example:8443/x?y#z")}) {
        const std::optional<QUrl> shortWay = pos::ClassicLayoutRepository::imageUri(text, server);
        const std::optional<QUrl> throughQUrl = pos::ClassicLayoutRepository::resolvedImageUri(text, server);
        if (shortWay != throughQUrl ||
            (shortWay && shortWay->toString(QUrl::FullyEncoded) != throughQUrl->toString(QUrl::FullyEncoded))) {
            std::abort();
        }
        // An article's picture, made safe when asked for, is the same address and text.
        const QList<pos::ClassicLayoutFamily> families = {{QStringLiteral("F"), {}, {{QStringLiteral("R"), {}, text}}}};
        const pos::ClassicImageUri lazy =
            pos::ClassicLayoutRepository::buildLayout(families, {}, server).articles.constFirst().imageUri;
        if (lazy.address() != throughQUrl ||
            lazy.text() != (throughQUrl ? throughQUrl->toString(QUrl::FullyEncoded) : QString())) {
            std::abort();
        }
    }
    return 0;
}
