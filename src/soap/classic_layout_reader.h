#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace pos {

// A Produto of a layout family, attributes as written ("" when missing).
struct ClassicLayoutProduct
{
    QString reference;   // Codigo_Produto
    QString description; // Descricao_Produto
    QString image;       // Imagem

    friend bool operator==(const ClassicLayoutProduct &, const ClassicLayoutProduct &) = default;
};

// A Codigo_Familia of the layout answer.
struct ClassicLayoutFamily
{
    std::optional<QString> code; // Codigo; absent when the attribute is missing
    QString description;         // Descricao
    QList<ClassicLayoutProduct> products;

    friend bool operator==(const ClassicLayoutFamily &, const ClassicLayoutFamily &) = default;
};

// Reads the sales layout answer of POS.XML.
class ClassicLayoutReader
{
public:
    // The families of a POS.XML answer: the Codigo_Familia children of its first Familias element,
    // looked for in the answer, in escaped XML ("&lt;..."), in the joined XML_ leaves and in leaves
    // whose text is XML, at most 6 levels down. Throws PosError "Erro SOAP ao ler o XML do POS." for
    // a Fault element at any level searched, "O Soap_Mob não devolveu Familias de S_POS_XML." when
    // there is no Familias, PosXmlParseError when the answer (or an escaped, XML_ or result payload
    // in it) is not well-formed; another leaf whose text only looks like XML is skipped when it is not.
    static QList<ClassicLayoutFamily> parseLayout(const QString &body);
};

} // namespace pos
