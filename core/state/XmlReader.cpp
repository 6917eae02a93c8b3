/*
 * A pull parser for small XML documents that refuses anything the framework's own parser might
 * read differently. The constructor only stores the buffer. The first next() runs checkWholeInput,
 * which turns down the whole input for its size, invalid UTF-8 or characters XML forbids before
 * any token goes out. Each later next() returns one token and leaves that element's name,
 * attributes or text in members the caller reads before calling again; position, openElements,
 * seenRoot, seenMarkup and closePending carry the state between calls. After fail, finished makes
 * every call return error, with the problem and message kept.
 */
#include "state/XmlReader.h"

#include <cstdint>
#include <cstring>

namespace quorin
{
namespace
{
// Eight digits hold any decimal or hex reference within 32 bits (99999999 and 0xFFFFFFFF both
// fit), and a ninth digit is refused before it is added.
constexpr std::size_t kMaxReferenceDigits = 8;
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

bool isSpace (unsigned char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Names are kept to ASCII: letters, digits and ._-: as the framework's own
// parser reads them, so both agree on where a name ends.
bool isNameStart (unsigned char c) noexcept
{
    // Only letters, '_' and ':' may start a name, while digits, '.' and '-' may only follow, so
    // "<1a>" fails with a name expected.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar (unsigned char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Characters XML 1.0 allows in a document.
bool isXmlChar (std::uint32_t c) noexcept
{
    // Applied to decoded bytes and to character references alike, so "&#1;" fails just as a raw
    // 0x01 byte does.
    return c == 0x9 || c == 0xA || c == 0xD
        || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= kMaxCodePoint);
}

bool inRange (unsigned char c, unsigned char low, unsigned char high) noexcept
{
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence a lead byte starts and the
// range its second byte must lie in (which rules out overlong forms,
// surrogates and code points above U+10FFFF); 0 for a byte that cannot lead.
struct SequenceShape
{
    std::size_t length;
    unsigned char secondLow, secondHigh;
};

SequenceShape shapeOf (unsigned char lead) noexcept
{
    if (lead < 0x80)                 return { 1, 0, 0 };
    // Lead bytes C0 and C1 could only start overlong two-byte forms, so the range begins at C2.
    if (inRange (lead, 0xC2, 0xDF))  return { 2, 0x80, 0xBF };
    // The narrowed second-byte ranges do the range checks: after E0 a second byte below A0 would
    // be overlong, after ED one above 9F would encode a surrogate, after F0 one below 90 would be
    // overlong, and after F4 one above 8F would pass U+10FFFF.
    if (lead == 0xE0)                return { 3, 0xA0, 0xBF };
    if (lead == 0xED)                return { 3, 0x80, 0x9F };
    if (inRange (lead, 0xE1, 0xEF))  return { 3, 0x80, 0xBF };
    if (lead == 0xF0)                return { 4, 0x90, 0xBF };
    if (inRange (lead, 0xF1, 0xF3))  return { 4, 0x80, 0xBF };
    if (lead == 0xF4)                return { 4, 0x80, 0x8F };
    // C0, C1, F5 and above, and stray continuation bytes 80 to BF all land here.
    return { 0, 0, 0 };
}

std::uint32_t decodeSequence (const unsigned char* p, std::size_t length) noexcept
{
    static constexpr unsigned char leadMasks[] = { 0, 0x7F, 0x1F, 0x0F, 0x07 };
    // Called only on sequences checkWholeInput has already validated, so length is 1 to 4. Worked:
    // E2 82 AC gives 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    auto code = std::uint32_t (p[0] & leadMasks[length]);
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | std::uint32_t (p[i] & 0x3F);
    return code;
}

void appendUtf8 (std::string& out, std::uint32_t c)
{
    // Its one caller passes only code points isXmlChar accepted. Worked: 0xE9 takes the two-byte
    // branch, giving 0xC0 | 0x3 = C3 and 0x80 | 0x29 = A9.
    if (c < 0x80)
    {
        out += char (c);
    }
    else if (c < 0x800)
    {
        out += char (0xC0 | (c >> 6));
        out += char (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += char (0xE0 | (c >> 12));
        out += char (0x80 | ((c >> 6) & 0x3F));
        out += char (0x80 | (c & 0x3F));
    }
    else
    {
        out += char (0xF0 | (c >> 18));
        out += char (0x80 | ((c >> 12) & 0x3F));
        out += char (0x80 | ((c >> 6) & 0x3F));
        out += char (0x80 | (c & 0x3F));
    }
}

int digitValue (unsigned char c, bool hex) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct PredefinedEntity
{
    const char* name;   // with its closing semicolon
    char character;
};

// The semicolon is part of each name, so "&amp" without one does not match here and fails later as
// another entity, or as cut off at the end.
constexpr PredefinedEntity kPredefinedEntities[] {
    { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
};
} // namespace

XmlReader::XmlReader (const char* d, std::size_t n, XmlLimits l)
    : data (d), size (n), limits (l)
{
}

bool XmlReader::isWhitespace (const std::string& text) noexcept
{
    for (const auto c : text)
        if (! isSpace ((unsigned char) c))
            return false;
    return true;
}

const std::string* XmlReader::attribute (const std::string& attributeName) const noexcept
{
    for (const auto& a : currentAttributes)
        if (a.name == attributeName)
            return &a.value;
    return nullptr;
}

XmlReader::Token XmlReader::fail (Problem problem, std::string message)
{
    // finished is set so that every later next() returns error at once, while the problem and
    // message stay for the caller.
    currentProblem = problem;
    problemMessage = std::move (message);
    finished = Token::error;
    return Token::error;
}

bool XmlReader::rejectInput (Problem problem, std::string message)
{
    // Lets checkWholeInput, which returns bool, record a failure as fail does and yield false in
    // one step.
    fail (problem, std::move (message));
    return false;
}

std::string XmlReader::where() const
{
    // Reports position as it stands, so callers move position to the start of the offending piece
    // before failing when that piece should be named.
    return " at byte " + std::to_string (position);
}

bool XmlReader::startsWith (const char* literal) const noexcept
{
    const auto length = std::strlen (literal);
    // Comparing the remaining length first keeps memcmp inside the buffer near its end.
    return size - position >= length && std::memcmp (data + position, literal, length) == 0;
}

void XmlReader::skipWhitespace() noexcept
{
    while (! atEnd() && isSpace ((unsigned char) data[position]))
        ++position;
}

bool XmlReader::checkWholeInput()
{
    // Set first so the check runs once however it ends; after a failure, finished stops any later
    // calls anyway.
    checked = true;

    if (size > limits.maxBytes)
        return rejectInput (Problem::tooLarge, std::to_string (size) + " bytes, more than the " + std::to_string (limits.maxBytes) + " allowed");

    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    for (std::size_t i = 0; i < size;)
    {
        const auto shape = shapeOf (bytes[i]);
        // position follows the sequence under test only so that where() names its first byte.
        position = i;

        if (shape.length == 0)
            return rejectInput (Problem::badEncoding, "not valid UTF-8" + where());

        // A sequence the input ends in the middle of counts as cut off only when every byte after
        // its lead is a continuation byte. Worked: input ending in E2 82 is cut off, while input
        // ending in E2 41 is not valid UTF-8.
        if (size - i < shape.length)
        {
            for (std::size_t k = i + 1; k < size; ++k)
                if ((bytes[k] & 0xC0) != 0x80)
                    return rejectInput (Problem::badEncoding, "not valid UTF-8" + where());
            return rejectInput (Problem::cutOff, "a character cut off at the end");
        }

        if (shape.length > 1 && ! inRange (bytes[i + 1], shape.secondLow, shape.secondHigh))
            return rejectInput (Problem::badEncoding, "not valid UTF-8" + where());

        for (std::size_t k = 2; k < shape.length; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                return rejectInput (Problem::badEncoding, "not valid UTF-8" + where());

        // Valid UTF-8 can still carry characters XML forbids, such as U+0001 or U+FFFE. These
        // count as malformed, not as badly encoded.
        if (! isXmlChar (decodeSequence (bytes + i, shape.length)))
            return rejectInput (Problem::malformed, "a character XML does not allow" + where());

        i += shape.length;
    }

    position = 0;
    static constexpr const char kByteOrderMark[] = "\xEF\xBB\xBF";
    // A byte order mark at the very start is stepped over, so it never shows up as text.
    if (startsWith (kByteOrderMark))
        position += 3;

    return true;
}

XmlReader::Token XmlReader::next()
{
    // Once finished is set, by the end or by an error, the same token repeats and nothing more is
    // read.
    if (finished)
        return *finished;

    if (! checked && ! checkWholeInput())
        return Token::error;

    // Set by a self-closing tag, whose elementStart went out on the last call. This call closes
    // it, taking currentName back from openElements and clearing the attributes.
    if (closePending)
    {
        closePending = false;
        currentName = std::move (openElements.back());
        openElements.pop_back();
        currentAttributes.clear();
        return Token::elementEnd;
    }

    for (;;)
    {
        if (atEnd())
        {
            // Without a root, seenMarkup decides whether the input counts as cut off or as empty.
            if (! seenRoot)
                return fail (seenMarkup ? Problem::cutOff : Problem::empty,
                             seenMarkup ? "no element before the end" : "nothing in it");
            if (! openElements.empty())
                return fail (Problem::cutOff, "it ends inside <" + openElements.back() + ">");
            finished = Token::end;
            return Token::end;
        }

        if (data[position] != '<')
        {
            const auto token = readText();
            // Top-level text comes back as a token only when it is whitespace, because readText
            // fails on anything else outside the root. So it is dropped and reading goes on.
            if (token == Token::text && openElements.empty())
                continue;   // whitespace between the top-level pieces: nothing to report
            return token;
        }

        if (startsWith ("<!--"))
        {
            if (! skipComment())
                return Token::error;
            seenMarkup = true;
            continue;
        }

        if (startsWith ("<?"))
        {
            // A bare "<?xml" at the very end would make the next test read one byte past the
            // input, so it is reported as cut off first.
            if (startsWith ("<?xml") && size - position == 5)
                return fail (Problem::cutOff, "an XML declaration that never ends" + where());
            // A declaration is taken only before any other markup, and only when "<?xml" is
            // followed by whitespace or '?'. So "<?xml-stylesheet", or a "<?xml" after other
            // markup, is refused as a processing instruction.
            if (seenMarkup || ! startsWith ("<?xml")
                || ! (isSpace ((unsigned char) data[position + 5]) || data[position + 5] == '?'))
                return fail (Problem::notAllowed, "a processing instruction" + where());
            if (! readDeclaration())
                return Token::error;
            seenMarkup = true;
            continue;
        }

        return readMarkup();
    }
}

XmlReader::Token XmlReader::readMarkup()
{
    seenMarkup = true;

    // DOCTYPE and CDATA are refused outright, and any other "<!" form that is not a comment is
    // malformed.
    if (startsWith ("<!DOCTYPE"))
        return fail (Problem::notAllowed, "a DOCTYPE" + where());
    if (startsWith ("<![CDATA["))
        return fail (Problem::notAllowed, "a CDATA section" + where());
    if (startsWith ("<!"))
        return fail (Problem::malformed, "a declaration" + where());
    if (startsWith ("</"))
        return readEndTag();
    return readStartTag();
}

bool XmlReader::skipComment()
{
    const auto start = position;
    // Stepping past "<!--" before searching keeps "<!-->" and "<!--->" from passing as whole
    // comments.
    position += 4;
    for (; size - position >= 3; ++position)
    {
        if (std::memcmp (data + position, "-->", 3) == 0)
        {
            position += 3;
            return true;
        }
    }
    // Goes back to the comment's start so the message names where it opened.
    position = start;
    fail (Problem::cutOff, "a comment that never ends" + where());
    return false;
}

bool XmlReader::readDeclaration()
{
    const auto start = position;
    for (position += 5; size - position >= 2; ++position)
    {
        // A '<' or '>' before "?>" makes the declaration malformed rather than unfinished. The
        // loop needs two bytes left to test for "?>".
        if (data[position] == '<' || data[position] == '>')
            break;
        if (data[position] == '?' && data[position + 1] == '>')
        {
            position += 2;
            return true;
        }
    }
    // Worked: "<?xml version='1.0'>" stops at '>' and is malformed, while "<?xml version='1.0'"
    // runs out of bytes and is cut off.
    const bool cutOff = size - position < 2;
    position = start;
    fail (cutOff ? Problem::cutOff : Problem::malformed, "an XML declaration that never ends" + where());
    return false;
}

bool XmlReader::readName (std::string& into)
{
    const auto start = position;
    if (atEnd())
    {
        fail (Problem::cutOff, "it ends inside a tag");
        return false;
    }
    if (! isNameStart ((unsigned char) data[position]))
    {
        fail (Problem::malformed, "a name expected" + where());
        return false;
    }
    // Reading stops at the first byte that is not a name character, so no byte above 0x7F ever
    // becomes part of a name.
    while (! atEnd() && isNameChar ((unsigned char) data[position]))
        ++position;
    into.assign (data + start, position - start);
    return true;
}

bool XmlReader::readReference (std::string& into)
{
    const auto start = position;
    ++position;   // the ampersand

    // Predefined names are matched first, with position just past the '&'.
    for (const auto& entity : kPredefinedEntities)
    {
        if (startsWith (entity.name))
        {
            position += std::strlen (entity.name);
            into += entity.character;
            return true;
        }
    }

    if (atEnd() || data[position] != '#')
    {
        // The name is scanned only to tell an entity the input ends inside from an unknown one.
        // Either way the message points back at the '&'.
        while (! atEnd() && isNameChar ((unsigned char) data[position]))
            ++position;
        const bool cutOff = atEnd();
        position = start;
        fail (cutOff ? Problem::cutOff : Problem::notAllowed,
              cutOff ? "an entity cut off" + where() : "an entity other than &amp; &lt; &gt; &quot; &apos;" + where());
        return false;
    }

    ++position;
    // Worked: "&#x41;" reads the hex digits 4 and 1 into 0x41 and appends 'A', and "&#65;" gives
    // the same in decimal.
    const bool hex = ! atEnd() && (data[position] == 'x' || data[position] == 'X');
    if (hex)
        ++position;

    std::uint32_t code = 0;
    std::size_t digits = 0;
    // Any character that is not a digit of the base ends the reference as malformed, as in "&#1a;"
    // or "&#12 ;".
    for (; ! atEnd() && data[position] != ';'; ++position)
    {
        const int value = digitValue ((unsigned char) data[position], hex);
        if (value < 0 || ++digits > kMaxReferenceDigits)
        {
            position = start;
            fail (Problem::malformed, "a malformed character reference" + where());
            return false;
        }
        code = code * (hex ? 16u : 10u) + (std::uint32_t) value;
    }

    if (atEnd())
    {
        position = start;
        fail (Problem::cutOff, "a character reference cut off" + where());
        return false;
    }

    // Turns down empty references such as "&#;" or "&#x;", along with code points that are not XML
    // characters.
    if (digits == 0 || code > kMaxCodePoint || ! isXmlChar (code))
    {
        position = start;
        fail (Problem::malformed, "a character reference to no allowed character" + where());
        return false;
    }

    ++position;   // the semicolon
    appendUtf8 (into, code);
    return true;
}

bool XmlReader::readAttributeValue (std::string& into)
{
    if (atEnd())
    {
        fail (Problem::cutOff, "it ends inside a tag");
        return false;
    }

    // Either quote may open the value, and the other kind may then appear inside it as it is.
    const char quote = data[position];
    if (quote != '"' && quote != '\'')
    {
        fail (Problem::malformed, "an attribute value without quotes" + where());
        return false;
    }

    for (++position; ! atEnd(); )
    {
        const char c = data[position];
        if (c == quote)
        {
            ++position;
            return true;
        }
        // A raw '<' is refused, as XML requires. '>' and line-end bytes are copied as they are.
        if (c == '<')
        {
            fail (Problem::malformed, "a '<' in an attribute value" + where());
            return false;
        }
        if (c == '&')
        {
            if (! readReference (into))
                return false;
            continue;
        }
        into += c;
        ++position;
    }

    fail (Problem::cutOff, "it ends inside an attribute value");
    return false;
}

XmlReader::Token XmlReader::readStartTag()
{
    // A start tag after the root has closed would open a second document element.
    if (seenRoot && openElements.empty())
        return fail (Problem::malformed, "a second root element" + where());

    ++position;   // '<'
    currentAttributes.clear();
    if (! readName (currentName))
        return Token::error;

    for (;;)
    {
        // beforeSpace records where whitespace began, so an attribute run straight into the one
        // before it, as in <a x="1"y="2">, is caught.
        const auto beforeSpace = position;
        skipWhitespace();
        if (atEnd())
            return fail (Problem::cutOff, "it ends inside <" + currentName + ">");

        const char c = data[position];
        if (c == '>' || c == '/')
        {
            if (c == '/')
            {
                if (size - position < 2)
                    return fail (Problem::cutOff, "it ends inside <" + currentName + ">");
                if (data[position + 1] != '>')
                    return fail (Problem::malformed, "a stray '/'" + where());
                // A self-closing tag still reports elementStart now, and the next call reports its
                // elementEnd.
                closePending = true;
                ++position;
            }
            ++position;
            break;
        }

        if (position == beforeSpace)
            return fail (Problem::malformed, "no space before an attribute" + where());
        // Counted before reading the next attribute, so an element may carry exactly maxAttributes
        // and no more.
        if (currentAttributes.size() >= limits.maxAttributes)
            return fail (Problem::notAllowed, "more than " + std::to_string (limits.maxAttributes) + " attributes on <" + currentName + ">");

        XmlAttribute attribute;
        const auto nameAt = position;
        if (! readName (attribute.name))
            return Token::error;
        skipWhitespace();
        if (atEnd())
            return fail (Problem::cutOff, "it ends inside <" + currentName + ">");
        if (data[position] != '=')
            return fail (Problem::malformed, "an attribute without a value" + where());
        ++position;
        skipWhitespace();
        if (! readAttributeValue (attribute.value))
            return Token::error;

        // Checked once the value has been read. position then goes back to the name so the message
        // points at the repeated attribute.
        if (this->attribute (attribute.name) != nullptr)
        {
            position = nameAt;
            return fail (Problem::malformed, "the attribute " + attribute.name + " twice" + where());
        }
        currentAttributes.push_back (std::move (attribute));
    }

    // Checked after the whole tag is read. Worked with maxDepth 2: the root opens with 0 elements
    // open and a child with 1, while a grandchild finds 2 open and fails as too deep.
    if ((int) openElements.size() >= limits.maxDepth)
        return fail (Problem::tooDeep, "elements nested more than " + std::to_string (limits.maxDepth) + " deep");

    // A self-closing element is pushed too, and the pending close pops it again.
    openElements.push_back (currentName);
    seenRoot = true;
    return Token::elementStart;
}

XmlReader::Token XmlReader::readEndTag()
{
    const auto start = position;
    position += 2;   // "</"
    if (! readName (currentName))
        return Token::error;
    skipWhitespace();
    if (atEnd())
        return fail (Problem::cutOff, "it ends inside </" + currentName + ">");
    if (data[position] != '>')
        return fail (Problem::malformed, "a malformed end tag" + where());
    ++position;

    // The name must match the innermost open element, so "</b>" inside <a> fails, with position
    // back at "</" for the message.
    if (openElements.empty() || openElements.back() != currentName)
    {
        position = start;
        return fail (Problem::malformed, "</" + currentName + "> closes no open element" + where());
    }

    openElements.pop_back();
    currentAttributes.clear();
    return Token::elementEnd;
}

XmlReader::Token XmlReader::readText()
{
    currentText.clear();
    const auto start = position;

    // One run of text goes on across comments, and line ends read as '\n',
    // as the framework reads text; so both see the same text pieces.
    while (! atEnd())
    {
        const char c = data[position];

        // Stops at any '<' that does not open a comment. A comment in the middle is skipped, and
        // the text on both sides joins into one token.
        if (c == '<')
        {
            if (! startsWith ("<!--"))
                break;
            if (! skipComment())
                return Token::error;
        }
        else if (c == '&')
        {
            // A reference at top level is refused at once, though whitespace there is allowed.
            if (openElements.empty())
                return fail (Problem::malformed, "a reference outside the root element" + where());
            if (! readReference (currentText))
                return Token::error;
        }
        else if (c == '\r')
        {
            currentText += '\n';
            // Worked: "a\r\nb" and "a\rb" both read as "a\nb".
            position += startsWith ("\r\n") ? 2u : 1u;
        }
        else
        {
            currentText += c;
            ++position;
        }
    }

    // Only whitespace may stand outside the root. Anything else fails, with position back where
    // the run began.
    if (openElements.empty() && ! isWhitespace (currentText))
    {
        position = start;
        return fail (Problem::malformed, "text outside the root element" + where());
    }

    return Token::text;
}
} // namespace quorin
