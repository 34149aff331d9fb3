#pragma once

#include "locale/pos_locale_catalog.h"

#include <QList>
#include <QString>
#include <optional>

namespace pos {

// The second language printed beside the Portuguese texts of a document; `none` prints Portuguese only.
enum class PosDocumentLanguage {
    none,
    ptPt,
    ptBr,
    esEs,
    glEs,
    caEs,
    euEs,
    frFr,
    itIt,
    deDe,
    enGb,
    enUs,
    itCh,
    deCh,
    frCh,
    nlNl,
    frBe,
    nlBe,
    gaIe,
    deAt
};

class PosDocumentLanguages
{
public:
    // Every value, in declaration order (the order the preview lists them).
    static const QList<PosDocumentLanguage> &all();

    // "none", "ptPt", ... (the value's own name).
    static QString name(PosDocumentLanguage language);
    static std::optional<PosDocumentLanguage> fromName(const QString &name);

    // Language and country the value's name spells; nothing for `none`.
    static std::optional<PosLocale> locale(PosDocumentLanguage language);
    // "pt_PT", "it_CH", ...; nothing for `none`.
    static std::optional<QString> localeKey(PosDocumentLanguage language);
    // The code that selects the translated document title ("PT", "ES", "GB", ...); empty for `none`.
    static QString titleCode(PosDocumentLanguage language);
    // The back office's lookup language code of the value's locale ("PT", "ES", "FR", ...); nothing for `none`.
    static std::optional<QString> emailLanguageCode(PosDocumentLanguage language);
    // emailLanguageCode, or the trimmed session language code for `none`.
    static QString resolveEmailLanguageCode(PosDocumentLanguage language, const QString &sessionCode);
};

} // namespace pos
