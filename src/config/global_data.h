#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <optional>

namespace pos {

// A company the signed-in user may work for.
struct AccessibleCompany
{
    Q_GADGET
    Q_PROPERTY(QString empresa MEMBER empresa)
    Q_PROPERTY(QString descricao MEMBER descricao)
    Q_PROPERTY(QString cabecalho MEMBER cabecalho)

public:
    QString empresa; // trimmed, never blank
    QString descricao;
    QString cabecalho;

    bool operator==(const AccessibleCompany &) const = default;
};

// The session record: built once per sign-in from the back office's answer and handed to every screen
// and back-office operation. Immutable; a company switch makes a modified copy.
struct GlobalData
{
    Q_GADGET
    Q_PROPERTY(QString empresa MEMBER empresa)
    Q_PROPERTY(QString utilizador MEMBER utilizador)
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString nivel MEMBER nivel)
    Q_PROPERTY(QString descricao MEMBER descricao)
    Q_PROPERTY(bool valid READ isValid)

public:
    QString empresa;
    QString sessao;
    QString codigoLingua;
    QString lingua;
    QString userId;
    QString pais;
    QString utilizador;
    QString tela;
    QString nivel;
    QString descricao;
    QString caminho;
    QString tela1;
    QString cabecalho;
    QString posAccess;
    QString vendedorAccess;
    QString stockAccess;
    std::optional<QString> apiOverride; // the demo endpoint chosen at sign-in; absent otherwise
    QList<AccessibleCompany> companies;

    bool isValid() const { return !sessao.isEmpty(); }

    GlobalData copyWith(std::optional<QString> empresa, std::optional<QString> descricao,
                        std::optional<QString> cabecalho) const;
    // Same session token: the back office accepts it for any company of the list.
    GlobalData copyWithCompany(const AccessibleCompany &company) const;

    bool operator==(const GlobalData &) const = default;
};

} // namespace pos

Q_DECLARE_METATYPE(pos::GlobalData)
