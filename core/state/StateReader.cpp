/*
 * Turns a saved plug-in state into StateValues. readStateBlob checks the framework's binary header
 * and passes the text inside to readStateText, which pulls tokens from an XmlReader capped at the
 * state's size, depth and attribute limits. Each start tag is checked against the PARAMS/PARAM
 * format as it arrives, and numbers go through parseNumber and are clamped to their range. The
 * first problem, from the reader or from the format, ends reading with a message for the user and
 * no values.
 */
#include "state/StateReader.h"

#include "state/Numbers.h"
#include "state/StateBlob.h"
#include "state/StateFormat.h"
#include "state/XmlReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorin
{
namespace
{
using stateFormat::kRootTag;
using stateFormat::kParamTag;
using stateFormat::kUiScaleAttribute;
using stateFormat::kIdAttribute;
using stateFormat::kValueAttribute;
// Two is enough: the root carries only ui_scale and a PARAM at most id and value, so a third
// attribute fails in the reader before the checks here.
constexpr std::size_t kMaxStateAttributes = 2;

constexpr const char* kNotAState = "not a QUORIN state";

StateReadResult failure (std::string problem)
{
    return { std::nullopt, std::move (problem) };
}

StateReadResult damaged (const std::string& detail)
{
    return failure ("the state is damaged (" + detail + ")");
}

StateReadResult unreadable (const XmlReader& reader)
{
    // Problems with no wording of their own here (bad encoding, malformed, not allowed, too deep)
    // share the damaged message with the reader's detail.
    switch (reader.problem())
    {
        case XmlReader::Problem::empty:    return failure ("the state is empty");
        case XmlReader::Problem::tooLarge: return failure ("the state is too large (" + reader.message() + ")");
        case XmlReader::Problem::cutOff:   return damaged ("cut off: " + reader.message());
        default:                           return damaged (reader.message());
    }
}

// Large values and infinities are limited like any other value out of range.
// A NaN (the framework saves "nan" for a parameter a host set to NaN) reads
// as 0, as such states always read here.
double limited (double value, double minimum, double maximum)
{
    // NaN is replaced before clamping, so it never reaches std::clamp. Worked with a range of 0 to
    // 1: 1e9 reads as 1, an infinity as the nearer bound, NaN as 0.
    return std::clamp (std::isnan (value) ? 0.0 : value, minimum, maximum);
}

// The first attribute of the current element that is not one of those allowed.
const XmlAttribute* unknownAttribute (const XmlReader& reader, std::initializer_list<const char*> allowed)
{
    // Each attribute is compared by name with every allowed one, and the first left unmatched in
    // document order is returned.
    for (const auto& attribute : reader.attributes())
        if (std::none_of (allowed.begin(), allowed.end(), [&] (const char* name) { return attribute.name == name; }))
            return &attribute;
    return nullptr;
}

StateReadResult notAState (const std::string& detail)
{
    return failure (std::string (kNotAState) + " (" + detail + ")");
}

StateReadResult notANumber (const std::string& setting, const std::string& text)
{
    return damaged (setting + " \"" + text + "\" is not a number");
}
} // namespace

StateReadResult readStateText (const char* text, std::size_t size)
{
    XmlReader reader (text, size, { kMaxStateTextBytes, kMaxStateDepth, kMaxStateAttributes });
    StateValues values;

    for (;;)
    {
        switch (reader.next())
        {
            case XmlReader::Token::error:
                return unreadable (reader);

            case XmlReader::Token::end:
                // The reader reports the end only after the whole text proved well formed with a
                // root, so the values gathered so far are the state.
                return { values, {} };

            case XmlReader::Token::text:
                // Text outside the root never reaches here, because the reader skips or rejects
                // it. So this is text inside PARAMS or a PARAM, where only whitespace may stand.
                if (! XmlReader::isWhitespace (reader.text()))
                    return notAState ("it holds text");
                break;

            case XmlReader::Token::elementEnd:
                break;

            case XmlReader::Token::elementStart:
                // Depth 1 is the root element. Deeper start tags are its children, which the
                // reader's depth limit keeps to a single level.
                if (reader.depth() == 1)
                {
                    // Another plug-in's state, or any XML at all, is not ours to read.
                    if (reader.name() != kRootTag)
                        return notAState ("its root is <" + reader.name() + ">, not <" + kRootTag + ">");
                    if (const auto* unknown = unknownAttribute (reader, { kUiScaleAttribute }))
                        return notAState ("unknown setting " + unknown->name);
                    if (const auto* scale = reader.attribute (kUiScaleAttribute))
                    {
                        const auto number = parseNumber (*scale);
                        if (! number)
                            return notANumber (kUiScaleAttribute, *scale);
                        // The clamped double is truncated toward zero by the cast, so a ui_scale
                        // of "2.7" within range reads as 2.
                        values.uiScale = (int) limited (*number, kMinUiScale, kMaxUiScale);
                    }
                    break;
                }

                if (reader.name() != kParamTag)
                    return notAState ("unknown entry <" + reader.name() + ">");
                if (const auto* unknown = unknownAttribute (reader, { kIdAttribute, kValueAttribute }))
                    return notAState ("unknown setting " + unknown->name);

                // A missing value reads as 0, as the framework's reader had it.
                const auto* id = reader.attribute (kIdAttribute);
                // Starts at 0 so that a PARAM without a value yields 0. The value is parsed even
                // without an id, so a bad number fails the state even on an entry that would be
                // dropped.
                std::optional<double> number = 0.0;
                if (const auto* value = reader.attribute (kValueAttribute))
                    if (number = parseNumber (*value); ! number)
                        return notANumber ("the value" + (id != nullptr ? " of " + *id : std::string()), *value);

                // An entry without an id, or with one parameterIndex does not know, is passed
                // over. A second entry for the same id overwrites the first.
                if (id != nullptr)
                {
                    const auto index = parameterIndex (*id);
                    if (index >= 0)
                    {
                        const auto& spec = kParameters[(std::size_t) index];
                        values.parameters[(std::size_t) index] = (float) limited (*number, spec.minimum, spec.maximum);
                    }
                }
                break;
        }
    }
}

// Ties the header's blob limit to the blob layout, so changing one without the other stops the
// build.
static_assert (kMaxStateBlobBytes == StateBlob::kHeaderBytes + kMaxStateTextBytes + 1);

StateReadResult readStateBlob (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return failure ("the state is empty");

    const auto declared = StateBlob::declaredTextLength (data, size);
    if (! declared)
        return failure (kNotAState);

    // declaredTextLength succeeds only with at least 8 bytes, so the subtraction cannot wrap.
    // Worked: a 20-byte blob declaring 15 leaves 12 after the header and is cut off.
    if (*declared > size - StateBlob::kHeaderBytes)
        return damaged ("cut off");

    // Tested after the cut-off check, so a blob both short and over the limit reports cut off.
    if (*declared > kMaxStateTextBytes)
        return failure ("the state is too large (" + std::to_string (*declared) + " bytes, more than the "
                        + std::to_string (kMaxStateTextBytes) + " allowed)");

    const auto* text = static_cast<const char*> (data) + StateBlob::kHeaderBytes;
    // Worked: a declared length of 4 over "abc" and its zero byte gives length 3, so the
    // terminator never reaches the XML reader.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, *declared));
    const auto length = zero != nullptr ? (std::size_t) (zero - text) : (std::size_t) *declared;
    return readStateText (text, length);
}
} // namespace quorin
