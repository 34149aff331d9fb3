/*
 * Turns a SOAP request body into a SoapRequest. The raw bytes are screened for declarations,
 * parsed with pugixml and checked for depth and doctype nodes, then walked from Envelope through
 * Body to the first operation element. For operations other than Access the fields come from
 * operation/job/xml and the session from the operation's Session child. For Access they come from
 * the operation element itself. The local helpers read names without prefixes, gather text,
 * flatten nested elements into "Parent/Child" paths and build the canonical text.
 */
#include "soap_request.h"

#include <pugixml.hpp>

namespace backoffice {

namespace {

QString localName(const pugi::xml_node &node)
{
    // Keeps what follows the last colon: "soap:Envelope" gives "Envelope", and a name without a
    // prefix is returned whole.
    const QString name = QString::fromUtf8(node.name());
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? name.mid(colon + 1) : name;
}

QString nodeText(const pugi::xml_node &node)
{
    // Text and CDATA of the whole subtree are joined in document order with no separator, so
    // <a>1<b>2</b>3</a> gives "123".
    QString text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += QString::fromUtf8(child.value());
        else if (child.type() == pugi::node_element)
            text += nodeText(child);
    }
    return text;
}

bool hasElementChildren(const pugi::xml_node &node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            return true;
    return false;
}

pugi::xml_node childByLocalName(const pugi::xml_node &parent, const QString &name)
{
    // Returns the first element child whose local name matches ignoring case, else a null node, on
    // which later pugixml lookups yield null nodes and empty text.
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && localName(child).compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return {};
}

void appendCanonical(const pugi::xml_node &node, const QString &path, QString *out)
{
    // Namespace declarations are skipped so the choice of prefix does not change the canonical
    // text.
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
        const QString name = QString::fromUtf8(attr.name());
        if (name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:")))
            continue;
        *out += path + QLatin1Char('@') + name + QLatin1Char('=') + QString::fromUtf8(attr.value()) + QLatin1Char('\n');
    }
    // A leaf writes "path=text", while an inner element writes only its attributes and recurses:
    // <xml ComId="7"><Query>5</Query></xml> at path "xml" yields "xml@ComId=7" then "xml/Query=5".
    if (!hasElementChildren(node)) {
        *out += path + QLatin1Char('=') + nodeText(node) + QLatin1Char('\n');
        return;
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            appendCanonical(child, path + QLatin1Char('/') + localName(child), out);
}

void collectNested(const pugi::xml_node &node, const QString &path, QList<QPair<QString, QString>> *out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const QString childPath = path + QLatin1Char('/') + localName(child);
        // Only leaves are recorded. An element with element children extends the path and
        // recurses.
        if (hasElementChildren(child))
            collectNested(child, childPath, out);
        else
            out->append({childPath, nodeText(child)});
    }
}

// Walks the tree without recursion and stops below the deepest nesting a request may have.
struct DepthGuard : pugi::xml_tree_walker
{
    static constexpr int kMaxDepth = 32;
    bool tooDeep = false;
    bool for_each(pugi::xml_node &) override
    {
        // Returning false ends traverse, so the first node past the limit stops the walk with
        // tooDeep set.
        tooDeep = depth() > kMaxDepth;
        return !tooDeep;
    }
};

bool fail(SoapParseError *error, const char *code, const char *text)
{
    // The error is filled only when the caller passed one.
    if (error)
        *error = {QString::fromLatin1(code), QString::fromUtf8(text)};
    return false;
}

} // namespace

// The first field with this exact, case-sensitive name wins, and an empty string comes back both
// for a missing field and an empty one.
QString SoapRequest::value(const QString &name) const
{
    for (const auto &field : fields)
        if (field.first == name)
            return field.second;
    return {};
}

// Tells a present but empty field apart from a missing one, which value cannot.
bool SoapRequest::has(const QString &name) const
{
    for (const auto &field : fields)
        if (field.first == name)
            return true;
    return false;
}

std::optional<SoapRequest> parseSoapRequest(const QByteArray &body, SoapParseError *error)
{
    // Declarations are refused before parsing: no document type, no entities of any kind.
    const QByteArray upper = body.toUpper();
    // The check runs on the raw bytes in upper case, so these markers in any case anywhere in the
    // body, including text or comments, refuse the request.
    if (upper.contains("<!DOCTYPE") || upper.contains("<!ENTITY")) {
        fail(error, "dtd_recusado", "Declaracoes DOCTYPE/ENTITY nao sao aceites.");
        return std::nullopt;
    }
    pugi::xml_document doc;
    // parse_doctype makes the parser keep a document type declaration as a node, which the loop
    // below then refuses.
    const unsigned options = (pugi::parse_default | pugi::parse_doctype) & ~pugi::parse_wnorm_attribute;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(body.constData(), size_t(body.size()), options, pugi::encoding_utf8);
    if (!parsed) {
        fail(error, "xml_invalido", "O pedido nao e XML valido.");
        return std::nullopt;
    }
    DepthGuard depth;
    // Depth is checked before the recursive helpers below walk the tree.
    doc.traverse(depth);
    if (depth.tooDeep) {
        fail(error, "xml_demasiado_aninhado", "O pedido tem elementos demasiado aninhados.");
        return std::nullopt;
    }
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_doctype) {
            fail(error, "dtd_recusado", "Declaracoes DOCTYPE/ENTITY nao sao aceites.");
            return std::nullopt;
        }
    }
    const pugi::xml_node envelope = doc.document_element();
    if (localName(envelope) != QLatin1String("Envelope")) {
        fail(error, "envelope_invalido", "Falta o envelope SOAP.");
        return std::nullopt;
    }
    // A missing Body gives a null node with no children, which ends in the empty-body error.
    const pugi::xml_node bodyNode = childByLocalName(envelope, QStringLiteral("Body"));
    pugi::xml_node operation;
    for (pugi::xml_node child = bodyNode.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) {
            operation = child;
            break;
        }
    if (!operation) {
        fail(error, "envelope_invalido", "O corpo SOAP esta vazio.");
        return std::nullopt;
    }

    SoapRequest request;
    request.operation = localName(operation);
    // Only an unprefixed xmlns declared on the operation element itself is taken; otherwise the
    // namespace stays empty.
    request.namespaceUri = QString::fromUtf8(operation.attribute("xmlns").value());

    pugi::xml_node container = operation;
    if (request.operation != QLatin1String("Access")) {
        request.session = nodeText(childByLocalName(operation, QStringLiteral("Session")));
        const pugi::xml_node job = childByLocalName(operation, QStringLiteral("job"));
        // A missing job is also a null node, so either missing level gives the same error.
        container = childByLocalName(job, QStringLiteral("xml"));
        if (!container) {
            fail(error, "envelope_invalido", "Falta o elemento job/xml.");
            return std::nullopt;
        }
        request.comId = QString::fromUtf8(container.attribute("ComId").value());
    }
    request.canonical = request.operation + QLatin1Char('\n');
    for (pugi::xml_node child = container.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const QString name = localName(child);
        // A child with element children appears here with all its inner text and also, leaf by
        // leaf, in nested.
        request.fields.append({name, nodeText(child)});
        if (hasElementChildren(child))
            collectNested(child, name, &request.nested);
        if (name == QLatin1String("Action"))
            request.action = nodeText(child).trimmed();
        else if (name == QLatin1String("Version")) {
            request.version = nodeText(child).trimmed();
            // hasVersion separates an empty Version element from no Version at all.
            request.hasVersion = true;
        }
    }
    if (request.operation != QLatin1String("Access"))
        appendCanonical(container, QStringLiteral("xml"), &request.canonical);
    return request;
}

} // namespace backoffice
