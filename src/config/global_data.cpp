/*
 * Builds modified copies of the session record. Every field not passed, the session token and the
 * company list included, is copied unchanged.
 */
#include "config/global_data.h"

namespace pos {

GlobalData GlobalData::copyWith(std::optional<QString> newEmpresa, std::optional<QString> newDescricao,
                                std::optional<QString> newCabecalho) const
{
    GlobalData copy = *this;
    if (newEmpresa) {
        copy.empresa = *newEmpresa;
    }
    if (newDescricao) {
        copy.descricao = *newDescricao;
    }
    if (newCabecalho) {
        copy.cabecalho = *newCabecalho;
    }
    return copy;
}

GlobalData GlobalData::copyWithCompany(const AccessibleCompany &company) const
{
    // All three values come from the company, so none of the previous company's remain.
    return copyWith(company.empresa, company.descricao, company.cabecalho);
}

} // namespace pos
