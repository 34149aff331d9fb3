/*
 * Low-level XML reading for the SOAP answers on top of pugixml. A QString is turned into UTF-8,
 * then parsed into a Document that either owns those bytes or works in place over bytes the caller
 * keeps alive. Node texts are views into that buffer, an element's first text being embedded as
 * its own value. Column names are interned in one table living for the whole process, with
 * per-thread caches in front. Short texts are decoded into shared blocks so many small QStrings
 * share one allocation, and RowBuilder maps child names to column entries row after row.
 */
#include "soap/internal/soap_xml.h"

#include "soap/pos_error.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pos::soapxml {

namespace {

// Embedded PCDATA: see Document.
constexpr unsigned parseOptions = (pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_embed_pcdata) &
                                  ~pugi::parse_doctype & ~pugi::parse_pi & ~pugi::parse_comments &
                                  ~pugi::parse_declaration;

using detail::isAsciiSpace;

bool isText(const pugi::xml_node &node)
{
    const pugi::xml_node_type type = node.type();
    return type == pugi::node_pcdata || type == pugi::node_cdata;
}

// load_buffer_inplace writes into data while parsing and leaves node names and texts pointing into
// it, so the bytes must stay alive and unchanged as long as the Document.
pugi::xml_parse_result load(Document &document, char *data, size_t size)
{
    // An empty text has no writable storage of its own; pugixml is handed an empty range then.
    return document.doc.load_buffer_inplace(size > 0 ? data : nullptr, size, parseOptions, pugi::encoding_utf8);
}

std::unique_ptr<Document> loadOwned(QByteArray utf8, pugi::xml_parse_result &result)
{
    auto document = std::make_unique<Document>();
    document->buffer = std::move(utf8);
    // The moved bytes may still be shared with another QByteArray. Detaching gives the Document
    // its own copy before pugixml writes into it.
    document->buffer.detach();
    result = load(*document, document->buffer.isEmpty() ? nullptr : document->buffer.data(),
                  static_cast<size_t>(document->buffer.size()));
    return document;
}

[[noreturn]] void fail(const pugi::xml_parse_result &result)
{
    throw PosXmlParseError(QString::fromUtf8(result.description()), static_cast<qint64>(result.offset));
}

// Appends the values of the nodes below root (root excluded) in document order. An element's own
// value is its first text (embedded), which comes before its children.
template<typename Append> void appendBelow(const pugi::xml_node &root, Append &&append)
{
    // Walks the subtree in pre-order with no recursion, however deep it is.
    pugi::xml_node node = root.first_child();
    while (detail::present(node)) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            append(node.value());
        } else if (type == pugi::node_element) {
            append(node.value());
            if (const pugi::xml_node child = node.first_child(); detail::present(child)) {
                node = child;
                continue;
            }
        }
        // With no next sibling, the walk climbs through the parents until one has a sibling.
        // Reaching root or the top ends it, so nodes after root are never visited.
        pugi::xml_node next = node.next_sibling();
        while (!detail::present(next)) {
            node = node.parent();
            if (!detail::present(node) || detail::same(node, root)) {
                return;
            }
            next = node.next_sibling();
        }
        node = next;
    }
}

// The bytes of the UTF-8 form of text without surrogates, or nothing when there is one.
std::optional<size_t> utf8Length(const char16_t *units, size_t count)
{
    // Starts from one byte per unit, then adds one for each unit from U+0080 and another for each
    // from U+0800: "aé€" gives 3 + 1 + 2 = 6 bytes.
    size_t bytes = count;
    size_t i = 0;
#if defined(__SSE2__)
    // Eight characters at a time: one more byte from U+0080 on, another from U+0800 on.
    const __m128i over7F = _mm_set1_epi16(0x7F);
    const __m128i over7FF = _mm_set1_epi16(0x7FF);
    const __m128i surrogateMask = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogateBits = _mm_set1_epi16(static_cast<short>(0xD800));
    while (i + 8 <= count) {
        // Counted in sixteen-bit lanes, emptied before they can overflow.
        __m128i extra = _mm_setzero_si128();
        __m128i surrogate = _mm_setzero_si128();
        // A batch holds at most 8192 chunks, and each lane gains at most 2 per chunk, 16384 in
        // all, below the 65536 a sixteen-bit lane can hold. Using count - 7 keeps every chunk
        // whole.
        const size_t stop = std::min(count - 7, i + 8 * 8192);
        for (; i < stop; i += 8) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
            const __m128i two = _mm_cmpeq_epi16(_mm_subs_epu16(chunk, over7F), _mm_setzero_si128());
            // A unit up to 0x7F compares as -1 in both: -1 - 1 + 2 = 0 extra bytes. A unit from
            // 0x80 to 0x7FF gives 0 - 1 + 2 = 1, and one from 0x800 gives 0 + 0 + 2 = 2.
            const __m128i three = _mm_cmpeq_epi16(_mm_subs_epu16(chunk, over7FF), _mm_setzero_si128());
            // A comparison gives -1 for a character not over its bound: with 2 added, the two give
            // the bytes past the first.
            extra = _mm_add_epi16(extra, _mm_add_epi16(_mm_add_epi16(two, three), _mm_set1_epi16(2)));
            // Masking with 0xF800 keeps the top five bits, which equal 0xD800 exactly for U+D800
            // to U+DFFF, lone halves and pairs alike.
            surrogate = _mm_or_si128(surrogate, _mm_cmpeq_epi16(_mm_and_si128(chunk, surrogateMask), surrogateBits));
        }
        if (_mm_movemask_epi8(surrogate) != 0) {
            return std::nullopt;
        }
        alignas(16) quint16 lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), extra);
        for (quint16 lane : lanes) {
            bytes += lane;
        }
    }
#endif
    for (; i < count; ++i) {
        const char16_t unit = units[i];
        if ((unit & 0xF800) == 0xD800) {
            return std::nullopt;
        }
        bytes += static_cast<size_t>(unit >= 0x80) + static_cast<size_t>(unit >= 0x800);
    }
    return bytes;
}

} // namespace

QByteArray utf8(const QString &text)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    const auto count = static_cast<size_t>(text.size());
    // Texts up to a megabyte are converted by Qt into room for the worst case (three bytes a
    // character): that room is small too.
    constexpr size_t large = size_t(1) << 20;
    if (count <= large) {
        return text.toUtf8();
    }
    // One pass into room for a text of nearly all ASCII: a text that needs more is counted once,
    // from where the room ran out, and given exactly what it needs.
    size_t room = count + count / 16 + 64;
    // For 2,000,000 characters, the first room is 2,000,000 + 125,000 + 64 = 2,125,064 bytes.
    QByteArray out(static_cast<qsizetype>(room), Qt::Uninitialized);
    auto *to = reinterpret_cast<unsigned char *>(out.data());
    size_t written = 0;
    size_t i = 0;
    // Each step converts at most sixteen characters, of at most three bytes each.
    constexpr size_t step = 16;
    constexpr size_t stepBytes = 3 * step;
    while (i < count) {
        // Each step needs 48 free bytes. Otherwise the rest is counted once, and room becomes what
        // is written plus that count plus one step's margin. From then on the margin always stays
        // free, so this branch runs at most once.
        if (room - written < stepBytes) {
            const std::optional<size_t> rest = utf8Length(units + i, count - i);
            if (!rest) {
                // A surrogate anywhere in the rest makes Qt convert the whole text, and what was
                // written so far is dropped.
                return text.toUtf8();
            }
            room = written + *rest + stepBytes;
            // Reserved first: growing would round the room up to a power of two.
            out.reserve(static_cast<qsizetype>(room));
            out.resize(static_cast<qsizetype>(room));
            to = reinterpret_cast<unsigned char *>(out.data());
        }
#if defined(__SSE2__)
        if (i + step <= count) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 8));
            // A unit with any bit at or above 0x80 leaves a non-zero lane after the OR and the
            // mask. All sixteen lanes at zero means sixteen ASCII units, narrowed to sixteen bytes
            // at once.
            const __m128i over = _mm_and_si128(_mm_or_si128(low, high), _mm_set1_epi16(static_cast<short>(0xFF80)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(to + written), _mm_packus_epi16(low, high));
                written += step;
                i += step;
                continue;
            }
        }
#endif
        // Converts up to sixteen units one by one: U+00E9 becomes C3 A9 and U+20AC becomes E2 82
        // AC.
        for (const size_t stop = std::min(count, i + step); i < stop; ++i) {
            const char16_t unit = units[i];
            if (unit < 0x80) {
                to[written++] = static_cast<unsigned char>(unit);
            } else if (unit < 0x800) {
                to[written++] = static_cast<unsigned char>(0xC0 | (unit >> 6));
                to[written++] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
            } else if ((unit & 0xF800) == 0xD800) {
                // Surrogates (pairs and lone halves) follow QString's own rules.
                return text.toUtf8();
            } else {
                to[written++] = static_cast<unsigned char>(0xE0 | (unit >> 12));
                to[written++] = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
                to[written++] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
            }
        }
    }
    out.resize(static_cast<qsizetype>(written));
    return out;
}

// parse throws PosXmlParseError for text that is not well-formed, where tryParse returns null
// instead.
std::unique_ptr<Document> parse(QByteArray utf8)
{
    pugi::xml_parse_result result;
    auto document = loadOwned(std::move(utf8), result);
    if (!result) {
        fail(result);
    }
    return document;
}

std::unique_ptr<Document> tryParse(QByteArray utf8)
{
    pugi::xml_parse_result result;
    auto document = loadOwned(std::move(utf8), result);
    return result ? std::move(document) : nullptr;
}

// The Document does not own text: the caller's bytes are overwritten by the parse and must outlive
// the Document.
std::unique_ptr<Document> parseInPlace(std::span<char> text)
{
    auto document = std::make_unique<Document>();
    const pugi::xml_parse_result result = load(*document, text.data(), text.size());
    if (!result) {
        fail(result);
    }
    return document;
}

std::unique_ptr<Document> tryParseInPlace(std::span<char> text)
{
    auto document = std::make_unique<Document>();
    const pugi::xml_parse_result result = load(*document, text.data(), text.size());
    return result ? std::move(document) : nullptr;
}

// Trims ASCII white space at both ends without copying: two spaces, <a/> and a line break give a
// span over <a/> in the same memory.
std::span<char> writableText(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isAsciiSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isAsciiSpace(text[end - 1])) {
        --end;
    }
    // See the declaration: the text lies in memory this reader owns and may overwrite.
    return {const_cast<char *>(text.data()) + begin, end - begin};
}

// Gives the element's only text as a writable span: its embedded own text when it has no children,
// or its single text child when the own text is empty. It gives nothing when there is own text and
// a child, two or more children, or an element child.
std::optional<std::span<char>> soleText(const pugi::xml_node &element)
{
    const std::string_view own = ownText(element);
    const pugi::xml_node first = element.first_child();
    std::string_view text = own;
    if (detail::present(first)) {
        if (!own.empty() || detail::present(first.next_sibling()) || !isText(first)) {
            return std::nullopt;
        }
        text = first.value();
    }
    // See writableText.
    return std::span<char>(const_cast<char *>(text.data()), text.size());
}

// Drops any namespace prefix up to the last colon: soap:Body gives Body, a:b:c gives c, and a name
// without a colon stays whole.
std::string_view localName(const pugi::xml_node &element)
{
    const char *name = element.name();
    const char *start = name;
    const char *end = name;
    for (; *end != '\0'; ++end) {
        if (*end == ':') {
            start = end + 1;
        }
    }
    return {start, static_cast<size_t>(end - start)};
}

void appendInnerText(const pugi::xml_node &root, QByteArray &out)
{
    // Empty texts, such as the empty own value of an element whose first child is not text, add
    // nothing.
    const auto append = [&out](const char *text) {
        if (*text != '\0') {
            out.append(text);
        }
    };
    if (root.type() == pugi::node_element) {
        append(root.value());
    }
    appendBelow(root, append);
}

QByteArray innerText(const pugi::xml_node &node)
{
    // Copied out because the view may point into scratch, which dies on return.
    std::string scratch;
    const std::string_view text = textView(node, scratch);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The view points into the document when the node has one piece of text, and into scratch
// otherwise. It stays valid until scratch changes or the document is freed.
std::string_view textView(const pugi::xml_node &node, std::string &scratch)
{
    const std::string_view own = node.type() == pugi::node_element ? ownText(node) : std::string_view();
    const pugi::xml_node first = node.first_child();
    if (!detail::present(first)) {
        return own;
    }
    // The common column holds one text: hand it over without walking.
    if (own.empty() && !detail::present(first.next_sibling()) && isText(first)) {
        return first.value();
    }
    scratch.assign(own);
    appendBelow(node, [&scratch](const char *text) { scratch.append(text); });
    return scratch;
}

namespace {

// RowBuilder looks names up linearly up to this many entries, and builds its hash index once the
// next one is added.
constexpr size_t linearEntries = 32;

// The table behind columnName().
class NameTable
{
public:
    QString intern(std::string_view utf8)
    {
        // Names met on this thread before are found without the lock, the latest ones at a glance.
        struct Recent
        {
            std::string key;
            QString name;
        };
        thread_local std::array<Recent, 64> recent;
        // A 32-bit FNV-1a hash of the bytes picks one of the 64 per-thread slots; a clash simply
        // replaces that slot.
        std::uint32_t hash = 2166136261u;
        for (char c : utf8) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        Recent &slot = recent[hash % recent.size()];
        if (slot.key == utf8 && !slot.name.isNull()) {
            return slot.name;
        }
        // Holds every name this thread has interned, so the mutex is taken only for names new to
        // the thread.
        thread_local std::unordered_map<std::string, QString, Hash, std::equal_to<>> seen;
        if (const auto it = seen.find(utf8); it != seen.end()) {
            slot = Recent{it->first, it->second};
            return it->second;
        }
        // Names over 64 bytes, and any new name once 4096 are stored, are decoded afresh on each
        // call and never interned.
        if (utf8.size() > maxNameBytes) {
            return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        }
        std::lock_guard lock(m_mutex);
        auto it = m_names.find(utf8);
        if (it == m_names.end()) {
            if (m_names.size() >= maxNames) {
                return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
            }
            it = m_names.emplace(std::string(utf8), store(utf8)).first;
        }
        seen.emplace(it->first, it->second);
        slot = Recent{it->first, it->second};
        return it->second;
    }

private:
    static constexpr size_t maxNames = 4096;
    static constexpr size_t maxNameBytes = 64;
    static constexpr size_t blockUnits = 4096;

    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    // Copies the decoded name into the current 4096-unit block and returns a QString over that
    // memory without owning it. A name that does not fit opens a new block, and the rest of the
    // old one stays unused. Blocks are never freed, which keeps these strings valid.
    QString store(std::string_view utf8)
    {
        const QString decoded = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        const auto units = static_cast<size_t>(decoded.size());
        if (units == 0) {
            return decoded;
        }
        if (m_blocks.empty() || m_used + units > blockUnits) {
            m_blocks.push_back(std::make_unique<QChar[]>(blockUnits));
            m_used = 0;
        }
        QChar *at = m_blocks.back().get() + m_used;
        std::copy(decoded.cbegin(), decoded.cend(), at);
        m_used += units;
        return QString::fromRawData(at, static_cast<qsizetype>(units));
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_names;
    std::vector<std::unique_ptr<QChar[]>> m_blocks;
    size_t m_used = 0;
};

} // namespace

QString columnName(std::string_view utf8)
{
    // Never destroyed: rows may outlive any other owner.
    static NameTable *const table = new NameTable;
    return table->intern(utf8);
}

namespace {

bool isAscii(std::string_view text)
{
    std::uint64_t seen = 0;
    size_t i = 0;
    // Reads eight bytes at a time through memcpy, which allows any alignment, and ORs them
    // together. Any byte with its high bit set leaves a bit in the final mask.
    for (; i + sizeof seen <= text.size(); i += sizeof seen) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        seen |= word;
    }
    for (; i < text.size(); ++i) {
        seen |= static_cast<unsigned char>(text[i]);
    }
    return (seen & 0x8080808080808080u) == 0;
}

constexpr qsizetype blockUnits = 4096;
constexpr qsizetype sharedTextBytes = 512;

// Decodes text without ASCII white space at either end, as QString::fromUtf8 would, and trims it.
QString decodeAlone(std::string_view text)
{
    if (!text.empty() && isAscii(text)) {
        // ASCII text is done: its only white space is ASCII, trimmed already.
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Other white space (no-break space, line separators) is rare; QString knows all of it.
    if (!out.isEmpty() && (out.front().isSpace() || out.back().isSpace())) {
        return std::move(out).trimmed();
    }
    return out;
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

bool isNonCharacter(char16_t unit)
{
    return (unit >= 0xFDD0 && unit <= 0xFDEF) || unit >= 0xFFFE;
}

// Decodes well-formed UTF-8 of one- to three-byte sequences into out (room for text.size() units);
// returns the number of units, or -1 for anything else (four-byte sequences, malformed text,
// non-characters, a byte order mark in front), which QString::fromUtf8 decodes by its own rules.
qsizetype decodeCommonUtf8(std::string_view text, char16_t *out)
{
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    const size_t size = text.size();
    if (size >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) {
        return -1;
    }
    qsizetype units = 0;
    size_t i = 0;
    // Lead bytes from 0xC2 exclude the overlong two-byte forms. Each sequence needs its
    // continuation bytes inside the text, so a sequence cut at the end gives -1. Output never has
    // more units than input bytes: C3 A9 gives the single unit U+00E9.
    while (i < size) {
        const unsigned char c = in[i];
        if (c < 0x80) {
            out[units++] = c;
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < size && isContinuation(in[i + 1])) {
            out[units++] = static_cast<char16_t>(((c & 0x1F) << 6) | (in[i + 1] & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < size && isContinuation(in[i + 1]) && isContinuation(in[i + 2])) {
            const auto unit =
                static_cast<char16_t>(((c & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F));
            if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF) || isNonCharacter(unit)) {
                return -1;
            }
            out[units++] = unit;
            i += 3;
        } else {
            return -1;
        }
    }
    return units;
}

} // namespace

// Lets go of the current block. If no taken text still uses it, the count reaches zero and it is
// freed here; otherwise the last QString over it frees it.
void TextBlocks::release()
{
    if (!m_block) {
        return;
    }
    // The references not handed out, then the one held here.
    m_block->ref_.fetchAndSubOrdered(m_spare);
    if (!m_block->deref()) {
        QTypedArrayData<char16_t>::deallocate(m_block);
    }
    m_block = nullptr;
}

// Returns room at m_next without using it, since only take advances. A fresh block starts with one
// reference held here plus 2048 reserved for the texts take will hand out, so take needs no atomic
// step.
char16_t *TextBlocks::reserve(qsizetype units)
{
    // Shared texts take references too: a block may run out of them before it runs out of room.
    if (m_left < units || m_spare == 0) {
        release();
        const auto [header, data] = QTypedArrayData<char16_t>::allocate(blockUnits);
        m_block = header;
        m_next = data;
        m_left = blockUnits;
        // Every text takes at least two units (one character and the terminator).
        m_spare = static_cast<int>(blockUnits / 2);
        m_block->ref_.fetchAndAddOrdered(m_spare);
    }
    return m_next;
}

// Terminates the text, moves past it and its terminator, and passes one reserved reference to the
// new QString, which then shares the block.
QString TextBlocks::take(char16_t *at, qsizetype units)
{
    at[units] = u'\0';
    m_next += units + 1;
    m_left -= units + 1;
    --m_spare;
    return QString(QStringPrivate(static_cast<QTypedArrayData<char16_t> *>(m_block), at, units));
}

QString TextBlocks::decode(std::string_view text)
{
    const auto size = static_cast<qsizetype>(text.size());
    if (size == 0 || size > sharedTextBytes) {
        return decodeAlone(text);
    }
    // The room is size + 1 units: UTF-8 never gives more UTF-16 units than bytes, and one more
    // holds the terminator. ASCII bytes are widened one by one without trimming.
    char16_t *at = reserve(size + 1);
    if (isAscii(text)) {
        for (qsizetype i = 0; i < size; ++i) {
            at[i] = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
        }
        return take(at, size);
    }
    const qsizetype units = decodeCommonUtf8(text, at);
    // White space other than ASCII is left to QString, which knows all of it.
    if (units <= 0 || QChar(at[0]).isSpace() || QChar(at[units - 1]).isSpace()) {
        // When the text falls back to decodeAlone, take is not called, so the room written here is
        // reused by the next text.
        return decodeAlone(text);
    }
    return take(at, units);
}

QString TextBlocks::decodeAsWritten(std::string_view text)
{
    const auto size = static_cast<qsizetype>(text.size());
    if (size == 0 || size > sharedTextBytes) {
        return QString::fromUtf8(text.data(), size);
    }
    char16_t *at = reserve(size + 1);
    if (isAscii(text)) {
        for (qsizetype i = 0; i < size; ++i) {
            at[i] = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
        }
        return take(at, size);
    }
    const qsizetype units = decodeCommonUtf8(text, at);
    if (units <= 0) {
        return QString::fromUtf8(text.data(), size);
    }
    return take(at, units);
}

QString trimmedText(std::string_view utf8)
{
    return decodeAlone(detail::trimAsciiSpace(utf8));
}

// guess is the entry this position held before, so rows repeating the same column order match with
// one comparison. Up to 32 entries are scanned in order. Adding the 33rd builds the hash index
// over all of them, which is kept up to date from then on.
size_t RowBuilder::find(std::string_view name, size_t guess)
{
    const auto same = [name](std::string_view key) {
        return key.size() == name.size() && detail::sameBytes(key.data(), name.data(), key.size());
    };
    if (guess < m_entries.size() && same(m_entries[guess].key)) {
        return guess;
    }
    if (m_index.empty()) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (same(m_entries[i].key)) {
                return i;
            }
        }
    } else if (const auto it = m_index.find(name); it != m_index.end()) {
        return it->second;
    }
    const size_t added = m_entries.size();
    m_entries.push_back(Entry{name, columnName(name)});
    if (!m_index.empty()) {
        m_index.emplace(name, added);
    } else if (m_entries.size() > linearEntries) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            m_index.emplace(m_entries[i].key, i);
        }
    }
    return added;
}

// Adds a slot for each column position not met before. Each slot keeps the entry it found last as
// the guess for the next row.
RowBuilder::Slot &RowBuilder::nextSlotSlow(std::string_view name)
{
    if (m_slot == m_slots.size()) {
        m_slots.emplace_back();
    }
    Slot &slot = m_slots[m_slot++];
    slot.entry = find(name, slot.entry);
    return slot;
}

QList<PosSoapRow::Column> RowBuilder::finishColumns()
{
    // Cuts the columns to those filled in this row, counts the row and keeps a copy as the
    // previous row. It then returns the columns, leaving the builder's own list empty for the next
    // row.
    m_columns.resize(m_count);
    m_out = nullptr;
    m_count = 0;
    ++m_row;
    m_previous = m_columns;
    return std::exchange(m_columns, {});
}

// Called before a leaf text is parsed in place, which overwrites the bytes that text was read
// from.
void RowBuilder::forgetTexts()
{
    for (Slot &slot : m_slots) {
        slot.kept = false;
    }
}

PosSoapRow RowBuilder::finish()
{
    return PosSoapRow(finishColumns());
}

const QString &RowBuilder::elementName(std::string_view name)
{
    m_element = find(name, m_element);
    return m_entries[m_element].name;
}

std::string_view skipLeadingSpace(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isAsciiSpace(text[i])) {
        ++i;
    }
    return text.substr(i);
}

QString trimmedText(const QByteArray &utf8)
{
    return trimmedText(view(utf8));
}

// Only ASCII white space is checked byte by byte. At the first other byte, the whole text is
// decoded and trimmed, so a text of only no-break spaces also counts as blank.
bool isBlank(const QByteArray &utf8)
{
    for (char c : utf8) {
        if (!isAsciiSpace(c)) {
            return trimmedText(utf8).isEmpty();
        }
    }
    return true;
}

bool mentions(std::string_view text, std::string_view name)
{
    return text.find(name) != std::string_view::npos;
}

bool looksLikeXml(std::string_view text)
{
    const std::string_view rest = skipLeadingSpace(text);
    // Escaped markup counts too: after leading ASCII white space, either < or &lt; must come
    // first.
    return hasPrefix(rest, "<") || hasPrefix(rest, "&lt;");
}

bool mayHoldXml(const Element &element, std::string &scratch)
{
    if (detail::present(element.first)) {
        return looksLikeXml(textOf(element, scratch));
    }
    // Its own text, read up to its end at most.
    const char *text = element.node.value();
    // The own value ends in a zero byte. The && chain stops at the first mismatch, so no byte past
    // that terminator is read.
    while (isAsciiSpace(*text)) {
        ++text;
    }
    return text[0] == '<' || (text[0] == '&' && text[1] == 'l' && text[2] == 't' && text[3] == ';');
}

bool isEscapedPayload(std::string_view text)
{
    return hasPrefix(skipLeadingSpace(text), "&lt;");
}

// Joins the texts of every leaf element whose name starts with XML_, in document order, so a
// payload split over several such leaves comes back whole. It gives nothing when there is no such
// leaf or the joined text is blank.
std::optional<QByteArray> xmlPayload(const pugi::xml_node &root)
{
    QByteArray payload;
    bool found = false;
    std::string scratch;
    std::vector<Element> pool;
    walkElements(
        root, pool, [](const Element &, std::span<const Element>) {},
        [&](const Element &element) {
            if (hasPrefix(element.name, "XML_")) {
                found = true;
                const std::string_view text = textOf(element, scratch);
                payload.append(text.data(), static_cast<qsizetype>(text.size()));
            }
        });
    if (!found || isBlank(payload)) {
        return std::nullopt;
    }
    return payload;
}

} // namespace pos::soapxml
