// The product search shared by the workspace, the stock screen and the salesperson screen.
#include "soap/pos_service.h"

namespace pos {

QCoro::Task<std::optional<QString>> PosService::searchProdutos(GlobalData session, QString entityCode, QString query)
{
    const QString entity = entityCode.trimmed();
    const QList<XmlFragment> elements{XmlFragment::element(u"Entity", entity.isEmpty() ? QStringLiteral("0") : entity),
                                      XmlFragment::element(u"Reference", u"")};
    const QString action = QStringLiteral("POS.ReadProduct");
    const std::optional<QString> version = QStringLiteral("2.0");
    const QString trimmedQuery = query.trimmed();
    co_return co_await postMob(std::move(session), action, version, trimmedQuery, elements);
}

} // namespace pos
