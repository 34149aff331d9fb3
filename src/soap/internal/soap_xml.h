#pragma once

// pugixml helpers shared by the answer readers. Internal to the soap area.

#include "soap/pos_soap_row.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pos::soapxml {

namespace detail {

// A pugixml handle is one pointer to the node's record, and every test of it goes through a call
// into the library; the walks below test handles in their tightest loops, so they look at the
// pointer itself.
inline bool present(const pugi::xml_node &node)
{
    static_assert(sizeof(pugi::xml_node) == sizeof(void *) && std::is_trivially_copyable_v<pugi::xml_node>);
    const void *record;
    std::memcpy(&record, &node, sizeof record);
    return record != nullptr;
}

inline bool same(const pugi::xml_node &a, const pugi::xml_node &b)
{
    return std::memcmp(&a, &b, sizeof(pugi::xml_node)) == 0;
}

inline bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Names and most texts are short: compared here without a call into the C library.
inline bool sameBytes(const char *a, const char *b, size_t size)
{
    if (size > 32) {
        return std::memcmp(a, b, size) == 0;
    }
    if (size >= 8) {
        std::uint64_t x;
        std::uint64_t y;
        for (size_t i = 0; i + 8 < size; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) {
                return false;
            }
        }
        // The last eight bytes, overlapping the ones compared already.
        std::memcpy(&x, a + size - 8, 8);
        std::memcpy(&y, b + size - 8, 8);
        return x == y;
    }
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

inline std::string_view trimAsciiSpace(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isAsciiSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isAsciiSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

} // namespace detail

// A parsed answer together with the buffer pugixml parsed in place (empty when the document was
// parsed inside memory that belongs to another document, see parseInPlace).
//
// The first text of an element that has no child yet is kept as the element's own value (pugixml's
// embedded PCDATA) instead of a separate text node: the usual column then costs one node instead of
// two. Read texts through the helpers below, which know about it.
struct Document
{
    QByteArray buffer;
    pugi::xml_document doc;
};

// The text in UTF-8, as QString::toUtf8() gives it; a large text is converted in one pass into room
// of about its size in UTF-8 rather than for the worst case (three bytes a character), so that it
// takes a third of the memory.
QByteArray utf8(const QString &text);

// Parses UTF-8 text. The parser keeps every text node (also white space between elements, so inner
// texts are exact), decodes the five predefined entities and character references only, and skips
// any DOCTYPE without reading it: no DTD is processed and no entity of any other kind is expanded.
// Throws PosXmlParseError when the text is not well-formed.
std::unique_ptr<Document> parse(QByteArray utf8);
// As parse(), but returns nullptr instead of throwing.
std::unique_ptr<Document> tryParse(QByteArray utf8);

// As parse() and tryParse(), but in the given memory, which the parser overwrites: a text of a
// document that is read no more (see writableText). The result must not outlive that memory.
std::unique_ptr<Document> parseInPlace(std::span<char> text);
std::unique_ptr<Document> tryParseInPlace(std::span<char> text);

// A text handed out by these helpers lies in memory the reader owns (the buffer of a document parsed
// in place, or a scratch string): that memory may be parsed again in place once nothing else will
// read the text. The text, trimmed of ASCII white space at both ends.
std::span<char> writableText(std::string_view text);

// The whole inner text of an element of a document parsed in memory this reader owns, when it is one
// text there (its own, or its only child's), untrimmed and writable as with writableText; nothing
// when it is made of several pieces, and an empty range when it has no text.
std::optional<std::span<char>> soleText(const pugi::xml_node &element);

// The element name without its namespace prefix.
std::string_view localName(const pugi::xml_node &element);
inline bool hasPrefix(std::string_view name, std::string_view prefix)
{
    return name.starts_with(prefix);
}
inline bool hasSuffix(std::string_view name, std::string_view suffix)
{
    return name.ends_with(suffix);
}

// All descendant text and CDATA of a node, concatenated in document order.
QByteArray innerText(const pugi::xml_node &node);
void appendInnerText(const pugi::xml_node &node, QByteArray &out);

// The inner text of a node as a view: straight into the document for the usual element holding one
// text, else assembled in scratch; no data at all for a node without content. Valid while the
// document and scratch live.
std::string_view textView(const pugi::xml_node &node, std::string &scratch);
// Trimmed text decoded from UTF-8.
QString trimmedText(std::string_view utf8);

// An element met during a walk: what the readers ask of each element, worked out once.
struct Element
{
    pugi::xml_node node;
    pugi::xml_node first;  // its first child node of any kind
    std::string_view name; // local name
    bool leaf = true;      // no child element
};

// The first text of an element, kept as its value (see Document); no data at all when it has none.
// A text can be empty and still be there (a reference to NUL ends it at once): pugixml hands out
// one shared empty string for a node without value, told apart by its address.
inline std::string_view ownText(const pugi::xml_node &element)
{
    static const char *const none = pugi::xml_node().value();
    const char *text = element.value();
    return text != none ? std::string_view(text) : std::string_view();
}

// The inner text of a walked element (see textView).
inline std::string_view textOf(const Element &element, std::string &scratch)
{
    return detail::present(element.first) ? textView(element.node, scratch) : ownText(element.node);
}

// Visits every element below root in document order, without recursion: onParent(element, children)
// for an element with child elements (children: its child elements, in order), onLeaf(element) for
// any other. A parent is visited before its children. Pool is working storage; reuse it.
template<typename OnParent, typename OnLeaf>
void walkElements(const pugi::xml_node &root, std::vector<Element> &pool, OnParent &&onParent, OnLeaf &&onLeaf);

// Calls visit(node) for every element below root in document order, stopping early when visit
// returns true; returns whether it did.
template<typename Visit> bool anyElement(const pugi::xml_node &root, Visit &&visit);

// Column names are a small vocabulary repeated in every row of every answer. Each distinct name is
// decoded once per process into storage that is never freed, and the text returned refers to it
// without a reference count (a QString over raw data): copying and dropping the name of a column then
// costs nothing. The table is bounded; past it, or for a very long name, the name is decoded anew.
QString columnName(std::string_view utf8);

// Decodes the texts of a document's columns. Rather than one allocation per text, texts are written
// one after another into shared blocks: each is a QString over its own part of a block, terminated
// like any QString, and holds a reference to the block, which goes when its last text goes. To Qt
// such a text is an ordinary string with free space around it (as after removing from its front): a
// copy shares it, a change detaches it, and once it is the last of its block it may grow into the
// space of the texts gone. Long texts and unusual ones are decoded on their own.
class TextBlocks
{
public:
    TextBlocks() = default;
    TextBlocks(const TextBlocks &) = delete;
    TextBlocks &operator=(const TextBlocks &) = delete;
    ~TextBlocks() { release(); }

    // The text decoded from UTF-8, given without ASCII white space at either end, and trimmed of any
    // other white space; no data at all gives a null text.
    QString decode(std::string_view text);
    // The text decoded from UTF-8 as it is written, white space kept, as QString::fromUtf8 gives it.
    QString decodeAsWritten(std::string_view text);
    // Another reference to a text: for a text of the block being filled, one of the references it
    // was given up front (taking a reference is otherwise an atomic operation).
    QString share(const QString &text)
    {
        QStringPrivate &shared = const_cast<QString &>(text).data_ptr();
        if (m_block != nullptr && shared.d_ptr() == m_block && m_spare > 0) {
            --m_spare;
            return QString(
                QStringPrivate(static_cast<QTypedArrayData<char16_t> *>(m_block), shared.data(), shared.size));
        }
        return text;
    }

private:
    char16_t *reserve(qsizetype units);
    QString take(char16_t *at, qsizetype units);
    void release();

    // The block being filled. It is given, up front, one reference for every text it can hold
    // (besides the one held here); the ones not handed out are given back with the block.
    QArrayData *m_block = nullptr;
    char16_t *m_next = nullptr;
    qsizetype m_left = 0;
    int m_spare = 0;
};

// Builds the rows of one document. Column names are shared by all rows (see columnName); as every
// name then has one text, a repeated column is found by identity. Names are looked up first at the
// same place of the previous row, where they nearly always are, and a column whose text is byte for
// byte the one at that place of the previous row shares its decoded text (rows repeat dates, rates,
// states and people). Keys and texts point into the document: use a builder while that lives, and
// call forgetTexts() before a text of it is overwritten (parsed in place).
class RowBuilder
{
public:
    RowBuilder()
    {
        // Room for the columns of most answers, so that the first row does not grow them one by one.
        m_entries.reserve(32);
        m_slots.reserve(32);
    }

    // Working storage for texts assembled from several pieces (see textOf).
    std::string &scratch() { return m_scratch; }

    // Starts a row that will have at most the given number of columns.
    void begin(qsizetype columns = 0)
    {
        // Reserved first: growing would round the room up to a power of two.
        m_columns.reserve(columns);
        m_columns.resize(columns);
        m_out = m_columns.data();
        m_count = 0;
        m_slot = 0;
    }
    // Adds the next column (its text is trimmed): a name already in the row keeps its position and
    // takes the new text.
    void add(std::string_view name, std::string_view text)
    {
        const size_t at = m_slot;
        Slot &slot = nextSlot(name);
        Entry &named = m_entries[slot.entry];
        if (named.row == m_row) {
            // The earlier text of the name is replaced: its place no longer holds it.
            m_slots[named.slot].column = -1;
            m_out[named.position].text = this->text(slot, text);
        } else {
            named.row = m_row;
            named.position = m_count;
            PosSoapRow::Column &column = nextColumn();
            column.name = named.name;
            column.text = this->text(slot, text);
        }
        named.slot = at;
        slot.column = named.position;
    }
    // Adds the next column (its text is trimmed), also when the row has its name already.
    void append(std::string_view name, std::string_view text)
    {
        Slot &slot = nextSlot(name);
        const qsizetype position = m_count;
        PosSoapRow::Column &column = nextColumn();
        column.name = m_entries[slot.entry].name;
        column.text = this->text(slot, text);
        slot.column = position;
    }
    // The columns of the row, which ends.
    QList<PosSoapRow::Column> finishColumns();
    PosSoapRow finish();

    // The texts of the rows so far are about to be overwritten: compare no more with them.
    void forgetTexts();

    // The shared text of an element name that is not a column.
    const QString &elementName(std::string_view name);

private:
    struct Entry
    {
        std::string_view key;
        QString name;
        quint64 row = 0; // the last row that has the name, where, and from which place
        qsizetype position = 0;
        size_t slot = 0;
    };
    // A place in the row, by order of the columns added: what the previous row had there. A column
    // of -1: nothing to compare with.
    struct Slot
    {
        size_t entry = std::numeric_limits<size_t>::max();
        qsizetype column = -1;
        std::string_view text; // trimmed, as in the document
        bool kept = false;     // the text stays (it was not assembled in scratch)
        quint64 row = 0;       // the row that had it
    };

    Slot &nextSlot(std::string_view name)
    {
        if (m_slot < m_slots.size()) {
            Slot &slot = m_slots[m_slot];
            if (slot.entry < m_entries.size()) {
                const std::string_view key = m_entries[slot.entry].key;
                if (key.size() == name.size() && detail::sameBytes(key.data(), name.data(), key.size())) {
                    ++m_slot;
                    return slot;
                }
            }
        }
        return nextSlotSlow(name);
    }
    QString text(Slot &slot, std::string_view text)
    {
        const std::string_view trimmed = detail::trimAsciiSpace(text);
        const Slot before = slot;
        // A text assembled in scratch is gone by the next row.
        slot.text = trimmed;
        slot.kept = text.data() != m_scratch.data();
        slot.column = -1;
        slot.row = m_row;
        // Only the previous row's text at this place is at hand (a row may have fewer places).
        if (before.kept && before.row + 1 == m_row && before.column >= 0 && before.column < m_previous.size() &&
            before.text.size() == trimmed.size() && (before.text.data() == nullptr) == (trimmed.data() == nullptr) &&
            detail::sameBytes(before.text.data(), trimmed.data(), trimmed.size())) {
            return m_texts.share(m_previous.at(before.column).text);
        }
        return m_texts.decode(trimmed);
    }
    PosSoapRow::Column &nextColumn()
    {
        if (m_count == m_columns.size()) {
            m_columns.resize(m_count + 1);
            m_out = m_columns.data();
        }
        return m_out[m_count++];
    }
    size_t find(std::string_view name, size_t guess);
    Slot &nextSlotSlow(std::string_view name);

    std::string m_scratch;
    TextBlocks m_texts;
    std::vector<Entry> m_entries;
    std::unordered_map<std::string_view, size_t> m_index; // of m_entries, once there are many
    std::vector<Slot> m_slots;
    size_t m_slot = 0;
    size_t m_element = std::numeric_limits<size_t>::max();
    QList<PosSoapRow::Column> m_columns; // of the row being built: m_count of them so far
    PosSoapRow::Column *m_out = nullptr;
    qsizetype m_count = 0;
    QList<PosSoapRow::Column> m_previous;
    quint64 m_row = 1;
};

// The text without the ASCII white space at its start.
std::string_view skipLeadingSpace(std::string_view text);
// Trimmed text decoded from UTF-8.
QString trimmedText(const QByteArray &utf8);
bool isBlank(const QByteArray &utf8);

// True when the text holds the bytes of name. Element names are never written with character
// references, so a text without them has no element of that name: the readers check this before
// walking a document for a rare element.
bool mentions(std::string_view text, std::string_view name);

// The texts of the leaf elements named "XML_..." joined in document order: a result carried as an
// XML payload. Nothing when there is no such element or its text is blank (no rows, not an error).
std::optional<QByteArray> xmlPayload(const pugi::xml_node &root);
// True when the text, trimmed, starts with "<" or "&lt;".
bool looksLikeXml(std::string_view text);
// An element meant to hold a result as XML ("...Result", "string", "return"): a malformed text in it
// is an error, while any other leaf may be plain text that merely starts with "<".
inline bool isResultCarrier(std::string_view name)
{
    return hasSuffix(name, "Result") || name == "string" || name == "return";
}
// As looksLikeXml(textOf(element)), without measuring or assembling the text of the usual element
// that holds one text of its own.
bool mayHoldXml(const Element &element, std::string &scratch);
// True when the text, after its leading white space, starts with "&lt;".
bool isEscapedPayload(std::string_view text);

inline std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// ---- walks -------------------------------------------------------------------------------------

namespace detail {

// Appends the child elements of a node (given its first child) to the pool.
inline void collectChildren(pugi::xml_node child, std::vector<Element> &pool)
{
    for (; present(child); child = child.next_sibling()) {
        // Texts and CDATA have no name: the type is asked of nameless nodes only.
        const std::string_view name = localName(child);
        if (name.empty() && child.type() != pugi::node_element) {
            continue;
        }
        const pugi::xml_node first = child.first_child();
        bool leaf = true;
        for (pugi::xml_node grandchild = first; present(grandchild); grandchild = grandchild.next_sibling()) {
            if (grandchild.type() == pugi::node_element) {
                leaf = false;
                break;
            }
        }
        pool.push_back(Element{child, first, name, leaf});
    }
}

} // namespace detail

template<typename OnParent, typename OnLeaf>
void walkElements(const pugi::xml_node &root, std::vector<Element> &pool, OnParent &&onParent, OnLeaf &&onLeaf)
{
    // Each open parent owns the range of the pool holding its children; the walk goes on with the
    // next of them. A child that is itself a parent appends its own children after that range.
    struct Open
    {
        size_t begin;
        size_t next;
        size_t end;
    };
    std::vector<Open> open;
    open.reserve(16);
    pool.reserve(pool.size() + 64);
    const size_t base = pool.size();
    detail::collectChildren(root.first_child(), pool);
    open.push_back({base, base, pool.size()});
    while (!open.empty()) {
        Open &top = open.back();
        if (top.next == top.end) {
            pool.resize(top.begin);
            open.pop_back();
            continue;
        }
        const size_t at = top.next++;
        if (pool[at].leaf) {
            onLeaf(std::as_const(pool[at]));
            continue;
        }
        const Element parent = pool[at];
        const size_t begin = pool.size();
        detail::collectChildren(parent.first, pool);
        const size_t end = pool.size();
        onParent(parent, std::span<const Element>(pool.data() + begin, end - begin));
        open.push_back({begin, begin, end});
    }
}

template<typename Visit> bool anyElement(const pugi::xml_node &root, Visit &&visit)
{
    pugi::xml_node node = root.first_child();
    while (detail::present(node)) {
        if (node.type() == pugi::node_element) {
            if (visit(std::as_const(node))) {
                return true;
            }
            if (const pugi::xml_node child = node.first_child(); detail::present(child)) {
                node = child;
                continue;
            }
        }
        pugi::xml_node next = node.next_sibling();
        while (!detail::present(next)) {
            node = node.parent();
            if (!detail::present(node) || detail::same(node, root)) {
                return false;
            }
            next = node.next_sibling();
        }
        node = next;
    }
    return false;
}

} // namespace pos::soapxml
