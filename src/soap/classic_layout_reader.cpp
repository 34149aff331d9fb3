/*
 * Finds the families of a POS layout answer however deeply it is wrapped. search parses one level
 * and looks for Familias and Fault in a single walk. When Familias is missing, it recurses into an
 * escaped payload, the XML_ payload or any leaf whose text looks like XML, each one a level
 * deeper, until layoutDepthLimit is passed. Families and products come from the first Familias
 * found, and all product texts are decoded into one shared TextBlocks. A Fault at any level
 * searched throws, and parseLayout throws when no level holds Familias.
 */
#include "soap/classic_layout_reader.h"

#include "locale/pos_text.h"
#include "soap/internal/soap_xml.h"
#include "soap/pos_error.h"

#include <pugixml.hpp>

#include <string_view>

namespace pos {

namespace {

// Depths 0 to 6 are searched, so at most six nested payloads are unwrapped. A deeper level yields
// nothing and raises no error.
constexpr int layoutDepthLimit = 6;

QString faultText()
{
    return uiText("layoutSoapError");
}

QString notFoundText()
{
    return uiText("layoutWithoutFamilies");
}

// Fail goes through soapxml::parse and Skip through tryParse. A null document from load ends that
// branch with nothing.
enum class OnMalformed { Fail, Skip };

std::unique_ptr<soapxml::Document> load(QByteArray text, OnMalformed onMalformed)
{
    return onMalformed == OnMalformed::Fail ? soapxml::parse(std::move(text)) : soapxml::tryParse(std::move(text));
}

// Only element children count. A node holding just text is a leaf.
bool hasElementChild(const pugi::xml_node &node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            return true;
        }
    }
    return false;
}

bool isProduto(const pugi::xml_node &node)
{
    return node.type() == pugi::node_element && soapxml::localName(node) == "Produto";
}

// name == literal, a character at a time: most names differ at the first.
template<size_t N> bool named(const char *name, const char (&literal)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (name[i] != literal[i]) {
            return false;
        }
    }
    return true;
}

// A Produto's attributes, read in one pass over them (the first of a repeated name counts). The
// texts of a layout live and go together: they are decoded into shared blocks.
ClassicLayoutProduct readProduct(const pugi::xml_node &element, soapxml::TextBlocks &texts)
{
    ClassicLayoutProduct product;
    // These flags make the first occurrence of a repeated attribute win; later ones are ignored.
    bool reference = false;
    bool description = false;
    bool image = false;
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const char *name = attribute.name();
        if (!reference && named(name, "Codigo_Produto")) {
            product.reference = texts.decodeAsWritten(attribute.value());
            reference = true;
        } else if (!description && named(name, "Descricao_Produto")) {
            product.description = texts.decodeAsWritten(attribute.value());
            description = true;
        } else if (!image && named(name, "Imagem")) {
            product.image = texts.decodeAsWritten(attribute.value());
            image = true;
        }
    }
    return product;
}

ClassicLayoutFamily readFamily(const pugi::xml_node &element, soapxml::TextBlocks &texts)
{
    ClassicLayoutFamily family;
    // code stays empty (nullopt) when the attribute is missing, while a missing Descricao gives
    // "".
    if (const pugi::xml_attribute code = element.attribute("Codigo")) {
        family.code = QString::fromUtf8(code.value());
    }
    family.description = QString::fromUtf8(element.attribute("Descricao").value());
    // Counts the Produto children first so the list is allocated once. Other children are skipped
    // in both passes.
    qsizetype products = 0;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        products += isProduto(child) ? 1 : 0;
    }
    family.products.reserve(products);
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (isProduto(child)) {
            family.products.append(readProduct(child, texts));
        }
    }
    return family;
}

std::optional<QList<ClassicLayoutFamily>> search(QByteArray text, int depth, OnMalformed onMalformed)
{
    if (depth > layoutDepthLimit) {
        return std::nullopt;
    }
    if (soapxml::isEscapedPayload(soapxml::view(text))) {
        // The escaped text is wrapped in "<r>…</r>" (7 extra bytes) so its decoded inner text
        // becomes the next level. That next level always uses Fail, whatever mode this level used.
        QByteArray wrapped;
        wrapped.reserve(text.size() + 7);
        wrapped.append("<r>").append(text).append("</r>");
        const auto document = load(std::move(wrapped), onMalformed);
        if (!document) {
            return std::nullopt;
        }
        return search(soapxml::innerText(document->doc.document_element()), depth + 1, OnMalformed::Fail);
    }

    // Element names are never written with character references: a text without the bytes "Fault"
    // has no Fault element, and the walk may stop at the families instead of going through every
    // article. Asked before the parser overwrites the text.
    const bool mayHoldFault = soapxml::mentions(soapxml::view(text), "Fault");
    const auto document = load(std::move(text), onMalformed);
    if (!document) {
        return std::nullopt;
    }
    const pugi::xml_node root = document->doc;
    pugi::xml_node familias;
    // Returning true ends the walk. That happens at Familias only when the text cannot hold a
    // Fault; otherwise the walk runs to the end so a later Fault still throws, and any later
    // Familias is ignored.
    soapxml::anyElement(root, [&familias, mayHoldFault](const pugi::xml_node &node) {
        const std::string_view name = soapxml::localName(node);
        if (name == "Fault") {
            throw PosError(faultText());
        }
        if (!familias && name == "Familias") {
            familias = node;
            return !mayHoldFault;
        }
        return false;
    });
    if (familias) {
        QList<ClassicLayoutFamily> families;
        soapxml::TextBlocks texts;
        // Only direct Codigo_Familia children are read. An empty Familias still returns an empty
        // list, which ends the search as a result.
        for (pugi::xml_node child = familias.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element && soapxml::localName(child) == "Codigo_Familia") {
                families.append(readFamily(child, texts));
            }
        }
        return families;
    }

    // Without Familias, the joined XML_ payload is tried before the individual leaves.
    if (std::optional<QByteArray> payload = soapxml::xmlPayload(root)) {
        if (auto found = search(std::move(*payload), depth + 1, OnMalformed::Fail)) {
            return found;
        }
    }
    std::optional<QList<ClassicLayoutFamily>> found;
    soapxml::anyElement(root, [&found, depth](const pugi::xml_node &node) {
        const std::string_view name = soapxml::localName(node);
        // XML_ leaves were already covered by the payload above, and only leaves are read as text.
        if (soapxml::hasPrefix(name, "XML_") || hasElementChild(node)) {
            return false;
        }
        QByteArray inner = soapxml::innerText(node).trimmed();
        if (!soapxml::looksLikeXml(soapxml::view(inner))) {
            return false;
        }
        // A result carrier must parse, while another leaf whose text merely starts like XML is
        // skipped when it does not. The walk stops at the first leaf that yields families.
        const OnMalformed malformed = soapxml::isResultCarrier(name) ? OnMalformed::Fail : OnMalformed::Skip;
        found = search(std::move(inner), depth + 1, malformed);
        return found.has_value();
    });
    return found;
}

} // namespace

QList<ClassicLayoutFamily> ClassicLayoutReader::parseLayout(const QString &body)
{
    // The top level uses Fail, so a malformed answer throws instead of being reported as having no
    // families.
    std::optional<QList<ClassicLayoutFamily>> found = search(body.toUtf8(), 0, OnMalformed::Fail);
    if (!found) {
        throw PosError(notFoundText());
    }
    return std::move(*found);
}

} // namespace pos
