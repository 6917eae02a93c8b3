/*
 * Checks the XML reader against a strict subset of XML, and the number parser against plain
 * decimals, infinities and NaN, each with tables of cases. The trace helper pulls tokens from
 * XmlReader::next until the end or an error and flattens them into one string. Each accepted case
 * then compares a whole string, and each refused case compares only the problem code after the
 * last '!'. Limits are passed to each reader, so the depth and size cases depend on kLimits.
 */
#include <gtest/gtest.h>

#include "state/Numbers.h"
#include "state/XmlReader.h"

#include <cmath>
#include <limits>
#include <string>

using quorin::XmlReader;
using Problem = XmlReader::Problem;

namespace
{
// The cases below rely on these values: a 5000-byte attribute is too large, nine nested elements
// are too deep and nine attributes are too many, while eight nested elements pass.
constexpr quorin::XmlLimits kLimits { 4096, 8, 8 };

// Everything the reader reports, in one line: <name a=v> for a start, </name>
// for an end, [text] for non-blank text, !problem at an error.
std::string trace (const std::string& xml, quorin::XmlLimits limits = kLimits)
{
    // The reader is given the bytes and their count rather than a C string, which lets a case hold
    // a zero byte.
    XmlReader reader (xml.data(), xml.size(), limits);
    std::string out;
    for (;;)
    {
        switch (reader.next())
        {
            case XmlReader::Token::elementStart:
                out += "<" + reader.name();
                for (const auto& a : reader.attributes())
                    out += " " + a.name + "=" + a.value;
                out += ">";
                break;
            case XmlReader::Token::elementEnd:
                out += "</" + reader.name() + ">";
                break;
            case XmlReader::Token::text:
                // Blank text tokens are dropped, so spaces and line ends between tags leave no
                // trace in the result.
                if (! XmlReader::isWhitespace (reader.text()))
                    out += "[" + reader.text() + "]";
                break;
            case XmlReader::Token::end:
                return out;
            case XmlReader::Token::error:
                // The problem is printed as its enum number, the same way problemOf prints it, so
                // a refused case matches only the same enumerator.
                return out + "!" + std::to_string ((int) reader.problem());
        }
    }
}

// Formats a problem exactly as trace ends an error, so the two compare as plain strings.
std::string problemOf (Problem p)
{
    return "!" + std::to_string ((int) p);
}

// Opens depth tags and then closes them, 7 bytes per level: nested (2) is "<a><a></a></a>".
std::string nested (int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}
} // namespace

// An empty element reports a start and then an end, which is why "<a/>" traces as "<a></a>".
TEST (XmlReader, ReadsThePlainXmlOurFilesUse)
{
    struct Case
    {
        const char* what;
        std::string xml;
        std::string expected;
    };

    // In the comment case, the text on both sides of a comment arrives as one token "xy"; two
    // tokens would trace as "[x][y]". The nested (8) case expects its own input back, since tags
    // with bare names trace as themselves.
    const Case cases[] = {
        { "declaration, both quote styles, empty element",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <a x=\"1\" y='2'/>", "<a x=1 y=2></a>" },
        { "byte order mark", "\xEF\xBB\xBF<a/>", "<a></a>" },
        { "comments anywhere, text runs on across them", "<!-- c --><a>x<!-- <b/> -->y</a>\n<!-- d -->", "<a>[xy]</a>" },
        { "line ends in text read as LF", "<a>1\r\n2\r3</a>", "<a>[1\n2\n3]</a>" },
        { "spaces inside tags", "<a  x = \"1\" ></a >", "<a x=1></a>" },
        { "nested elements and text", "<a><b>hi</b> <c/></a>", "<a><b>[hi]</b><c></c></a>" },
        { "entities and character references",
          "<a v=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#x10FFFF;\">&#233;</a>", "<a v=<&>\"'AB\xF4\x8F\xBF\xBF>[\xC3\xA9]</a>" },
        { "UTF-8 of every length", "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8</a>", "<a>[\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8]</a>" },
        { "nesting up to the limit", nested (8), nested (8) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (trace (c.xml), c.expected) << c.what;
}

TEST (XmlReader, RefusesWhatIsNotPlainWellFormedXml)
{
    struct Case
    {
        const char* what;
        std::string xml;
        Problem problem;
    };

    // The 100000-level case expects tooLarge even though depth 9 is reached within its first 27
    // bytes, so the size limit must be checked before that depth is reached.
    const Case cases[] = {
        { "nothing", "", Problem::empty },
        { "only blanks", " \n ", Problem::empty },
        { "0xFF bytes in an end tag", "<a></" + std::string (16, '\xFF') + ">", Problem::badEncoding },
        { "overlong two-byte form", "<\xC0\xB2", Problem::badEncoding },
        { "overlong three-byte form", "<a>\xE0\x80\xAF</a>", Problem::badEncoding },
        { "surrogate", "<a>\xED\xA0\x80</a>", Problem::badEncoding },
        { "above U+10FFFF", "<a>\xF4\x90\x80\x80</a>", Problem::badEncoding },
        { "stray continuation byte", "<a>\x80</a>", Problem::badEncoding },
        { "character cut off at the end", "<a>\xE2\x82", Problem::cutOff },
        { "control character", "<a>\x01</a>", Problem::malformed },
        { "zero byte", std::string ("<a>\0</a>", 8), Problem::malformed },
        { "hex reference cut off", "<a>&#x", Problem::cutOff },
        { "decimal reference cut off", "<a>&#12", Problem::cutOff },
        { "entity cut off", "<a>&am", Problem::cutOff },
        { "undeclared entity", "<a>&foo;</a>", Problem::notAllowed },
        { "reference to NUL", "<a>&#0;</a>", Problem::malformed },
        { "reference to a surrogate", "<a>&#xD800;</a>", Problem::malformed },
        { "reference above U+10FFFF", "<a>&#x110000;</a>", Problem::malformed },
        { "reference with too many digits", "<a>&#0000000065;</a>", Problem::malformed },
        { "reference without digits", "<a>&#;</a>", Problem::malformed },
        { "reference with a bad digit", "<a>&#x1G;</a>", Problem::malformed },
        { "DOCTYPE with entities", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", Problem::notAllowed },
        { "processing instruction in an element", "<PARAMS><?x?>a</PARAMS>", Problem::notAllowed },
        { "declaration after the root", "<a/><?xml version=\"1.0\"?>", Problem::notAllowed },
        { "processing instruction first", "<?xml-stylesheet href=\"a\"?><a/>", Problem::notAllowed },
        { "CDATA", "<a><![CDATA[x]]></a>", Problem::notAllowed },
        { "mismatched end tag", "<a></b>", Problem::malformed },
        { "end tag with nothing open", "</a>", Problem::malformed },
        { "attribute twice", "<a x=\"1\" x=\"2\"/>", Problem::malformed },
        { "second root", "<a/><b/>", Problem::malformed },
        { "text before the root", "x<a/>", Problem::malformed },
        { "text after the root", "<a/>x", Problem::malformed },
        { "reference to a blank before the root", "&#9;<a/>", Problem::malformed },
        { "unquoted attribute", "<a x=1/>", Problem::malformed },
        { "'<' in an attribute", "<a x=\"<\"/>", Problem::malformed },
        { "attributes run together", "<a x=\"1\"y=\"2\"/>", Problem::malformed },
        { "name starting with a digit", "<1a/>", Problem::malformed },
        { "comment that never ends", "<a><!-- never", Problem::cutOff },
        { "element never closed", "<a><b></b>", Problem::cutOff },
        { "attribute value cut off", "<a x=\"1", Problem::cutOff },
        { "start tag cut off", "<a", Problem::cutOff },
        { "declaration cut off", "<?xml version", Problem::cutOff },
        { "nested one too deep", nested (9), Problem::tooDeep },
        { "100000 nested elements", nested (100000), Problem::tooLarge },
        { "too many attributes", "<a a=\"\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" h=\"\" i=\"\"/>", Problem::notAllowed },
        { "too large", "<a x=\"" + std::string (5000, 'x') + "\"/>", Problem::tooLarge },
    };

    for (const auto& c : cases)
    {
        const auto result = trace (c.xml);
        // rfind takes the last '!', so tokens reported before the error do not matter. A trace
        // with no '!' makes substr throw, and that fails the test.
        EXPECT_EQ (result.substr (result.rfind ('!')), problemOf (c.problem)) << c.what << ": " << result;
    }

    // Deep nesting within the size limit stops at the depth limit, not in the call stack.
    EXPECT_EQ (problemOf (Problem::tooDeep), trace (nested (100000), { 1 << 20, 16, 8 }).substr (16 * 3));
}

// parseNumber trims surrounding whitespace and gives nullopt for anything that is not one whole
// number. Values out of range become 0 or infinity instead of failing, as 1e-400 and 1e400 show.
TEST (Numbers, PlainDecimalsWithSpaceAroundAndInfinitiesAreNumbers)
{
    struct Case
    {
        std::string text;
        std::optional<double> expected;
    };

    constexpr auto inf = std::numeric_limits<double>::infinity();
    // Exponents too large for any integer type must still resolve; the two cases with huge
    // exponents check this from both sides, one overflowing and one underflowing.
    const Case cases[] = {
        { "0", 0.0 }, { "-7.0", -7.0 }, { "+2", 2.0 }, { ".5", 0.5 }, { "5.", 5.0 }, { "1e-3", 0.001 }, { "1E2", 100.0 },
        { "0.1230000033974648", 0.1230000033974648 }, { "99999999999999999999999", 1e23 },
        { " 1", 1.0 }, { "1 ", 1.0 }, { "\n\t-1.5\r\n", -1.5 },
        { "1e-400", 0.0 }, { "-1e-400", -0.0 }, { "0." + std::string (400, '0') + "1", 0.0 },
        { "1e400", inf }, { "-1e400", -inf }, { "1e9999999999", inf }, { std::string (400, '9'), inf },
        { "0.000001e999999999999999999999", inf }, { "1000e-999999999999999999999", 0.0 },
        { "inf", inf }, { "-inf", -inf }, { "+INF", inf }, { "Infinity", inf }, { " -infinity ", -inf },
        { "", std::nullopt }, { "  ", std::nullopt }, { "-", std::nullopt }, { ".", std::nullopt }, { "e5", std::nullopt },
        { "1e", std::nullopt }, { "1e+", std::nullopt }, { "0x10", std::nullopt },
        { "infin", std::nullopt }, { "infinityx", std::nullopt }, { "12abc", std::nullopt }, { "1,5", std::nullopt },
        { "--1", std::nullopt }, { "+-1", std::nullopt }, { "- 1", std::nullopt }, { "1 2", std::nullopt }, { "loud", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (quorin::parseNumber (c.text), c.expected) << '"' << c.text << '"';

    // NaN never compares equal to itself, so EXPECT_EQ cannot match it; these cases only check
    // that a NaN comes back.
    for (const char* nan : { "nan", "-NaN", " NAN\n" })
    {
        const auto number = quorin::parseNumber (nan);
        EXPECT_TRUE (number && std::isnan (*number)) << '"' << nan << '"';
    }
    // Trailing characters after nan are refused, just as "infinityx" is.
    EXPECT_EQ (quorin::parseNumber ("nan1"), std::nullopt);
}
