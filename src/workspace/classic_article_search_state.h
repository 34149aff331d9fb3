#pragma once

#include "config/global_data.h"
#include "workspace/produto_pos.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

namespace pos {

class PosText;

// The free-text product search of the sales screen (POS.ReadProduct): the typed text, the results
// (at most 100), the message line and the searching flag. Only the latest search counts: the answer
// or failure of an earlier one is dropped.
class ClassicArticleSearchState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pos::GlobalData session READ session WRITE setSession NOTIFY sessionChanged)
    // The selected customer's entity code ("" when none).
    Q_PROPERTY(QString entityCode READ entityCode WRITE setEntityCode NOTIFY entityCodeChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // One map per product: the ProdutoPos fields (referencia, descricao, precoVenda, unidade, stock,
    // servico, existencias) and the row's texts (title, stockLine, priceText).
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)

public:
    static constexpr int maxResults = 100;

    explicit ClassicArticleSearchState(QObject *parent = nullptr);

    GlobalData session() const { return m_session; }
    void setSession(const GlobalData &session);
    QString entityCode() const { return m_entityCode; }
    void setEntityCode(const QString &code);
    QString text() const { return m_text; }
    void setText(const QString &text);
    const QList<ProdutoPos> &products() const { return m_products; }
    QVariantList results() const;
    QString message() const { return m_message; }
    bool searching() const { return m_searching; }

    // Searches the text (a blank text asks for one instead).
    Q_INVOKABLE void search();
    // A code from the barcode scanner: a non-blank code, trimmed, becomes the text and is searched.
    Q_INVOKABLE void searchCode(const QString &code);
    QCoro::Task<void> searchTask();

    // The row texts of a product.
    static QVariantMap toVariant(const ProdutoPos &product, const PosText &texts, const QLocale &locale);
    // UI stock + ": " + quantity ("#,##0.###" in the locale) + " " + unit, trimmed; "" without a quantity.
    static QString stockLine(const ProdutoPos &product, const PosText &texts, const QLocale &locale);
    // The price with "." shown as ",".
    static QString priceText(const ProdutoPos &product);

signals:
    void sessionChanged();
    void entityCodeChanged();
    void textChanged();
    void resultsChanged();
    void messageChanged();
    void searchingChanged();

private:
    void setProducts(QList<ProdutoPos> products);
    void setMessage(const QString &message);
    void setSearching(bool searching);

    GlobalData m_session;
    QString m_entityCode;
    QString m_text;
    QList<ProdutoPos> m_products;
    QString m_message;
    bool m_searching = false;
    quint64 m_searchCounter = 0;
};

} // namespace pos
