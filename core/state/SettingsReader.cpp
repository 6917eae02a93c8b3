#include "state/SettingsReader.h"

#include "state/XmlReader.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace quorin
{
namespace
{
constexpr int kValueDepth = 2;
// The framework looks for the root element in the file's first 8 KiB only and
// reads a file whose root starts later as empty, so such a file is refused.
constexpr std::size_t kFrameworkFirstReadBytes = 8192;
constexpr int kNestedDepth = 3;

// The framework matches tag names whatever their case (names are ASCII here).
bool sameTag (const std::string& name, const char* tag) noexcept
{
    std::size_t i = 0;
    for (; i < name.size() && tag[i] != 0; ++i)
        if (std::tolower ((unsigned char) name[i]) != std::tolower ((unsigned char) tag[i]))
            return false;
    return i == name.size() && tag[i] == 0;
}

SettingsReadResult failure (std::string problem)
{
    return { std::nullopt, std::move (problem) };
}

SettingsReadResult unreadable (const XmlReader& reader)
{
    switch (reader.problem())
    {
        case XmlReader::Problem::empty:    return failure ("it is empty");
        case XmlReader::Problem::tooLarge: return failure ("it is too large (" + reader.message() + ")");
        case XmlReader::Problem::cutOff:   return failure ("it is cut off (" + reader.message() + ")");
        default:                           return failure ("it is damaged (" + reader.message() + ")");
    }
}

// Characters the framework writes as they are; it escapes every other one.
bool writtenAsIs (std::uint32_t c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    for (const char* p = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *p != 0; ++p)
        if (c == (std::uint32_t) (unsigned char) *p)
            return true;
    return false;
}

// Escapes text the way the framework does when it writes XML, so a nested
// value reads back as the text the framework would hand over. The text comes
// from the reader, so it is valid UTF-8.
void appendEscaped (std::string& out, const std::string& text, bool escapeNewLines)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = (unsigned char) text[i];
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t c = length == 1 ? lead : (lead & (0xFFu >> (length + 1)));
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | ((unsigned char) text[i + k] & 0x3Fu);
        i += length;

        if (writtenAsIs (c))
            out += (char) c;
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '<')
            out += "&lt;";
        else if ((c == '\n' || c == '\r') && ! escapeNewLines)
            out += (char) c;
        else
            out += "&#" + std::to_string (c) + ";";
    }
}

// Writes out the element a VALUE holds, on one line, as it is read.
//
// The framework writes an element that follows text in the same parent as if
// it were laid out on several lines, and with no line ends to use (one line)
// it dereferences a null pointer once that element has children or long
// attributes. Such a value is refused here, which keeps the framework from
// ever reading it.
class NestedElementWriter
{
public:
    // False when the element follows text in its parent.
    bool start (const XmlReader& reader)
    {
        if (! textInOpenElements.empty() && textInOpenElements.back())
            return false;

        closeStartTag();
        text += '<';
        text += reader.name();
        for (const auto& attribute : reader.attributes())
        {
            text += ' ';
            text += attribute.name;
            text += "=\"";
            appendEscaped (text, attribute.value, true);
            text += '"';
        }
        startTagOpen = true;
        textInOpenElements.push_back (false);
        return true;
    }

    void characters (const std::string& content)
    {
        if (XmlReader::isWhitespace (content))
            return;
        closeStartTag();
        appendEscaped (text, content, false);
        textInOpenElements.back() = true;
    }

    void end (const std::string& name)
    {
        textInOpenElements.pop_back();
        if (startTagOpen)
        {
            text += "/>";
            startTagOpen = false;
            return;
        }
        text += "</";
        text += name;
        text += '>';
    }

    std::string text;

private:
    void closeStartTag()
    {
        if (startTagOpen)
            text += '>';
        startTagOpen = false;
    }

    bool startTagOpen = false;
    std::vector<bool> textInOpenElements;   // one per open element: has it held text yet
};

// The VALUE being read. Like the framework, it takes the first thing it
// holds as its value: an element, or text that is not blank; only when it
// holds neither does its "val" attribute count.
struct ValueEntry
{
    std::string name;
    std::string value;
    bool hasChild = false;        // its value is its first child, not "val"
    bool writingNested = false;   // inside its first element, which is the value
    NestedElementWriter nested;
};
} // namespace

SettingsReadResult readSettingsText (const char* data, std::size_t size)
{
    XmlReader reader (data, size, { kMaxSettingsBytes, kMaxSettingsDepth, kMaxSettingsAttributes });
    std::map<std::string, std::string> values;
    std::optional<ValueEntry> entry;

    for (;;)
    {
        const auto token = reader.next();
        switch (token)
        {
            case XmlReader::Token::error:
                return unreadable (reader);

            case XmlReader::Token::end:
                return { std::move (values), {} };

            case XmlReader::Token::text:
                if (entry && entry->writingNested)
                {
                    entry->nested.characters (reader.text());
                }
                else if (entry && reader.depth() == kValueDepth && ! entry->hasChild && ! XmlReader::isWhitespace (reader.text()))
                {
                    entry->hasChild = true;
                    appendEscaped (entry->nested.text, reader.text(), false);
                }
                break;

            case XmlReader::Token::elementStart:
                if (reader.depth() == 1 && ! sameTag (reader.name(), SettingsFileNames::kRootTag))
                    return failure ("it is not a settings file (its root element is <" + reader.name() + ">)");
                if (reader.depth() == 1 && reader.offset() > kFrameworkFirstReadBytes)
                    return failure ("it is damaged (its <" + reader.name() + "> element starts too far into the file)");

                if (reader.depth() == kValueDepth && sameTag (reader.name(), SettingsFileNames::kValueTag))
                {
                    entry.emplace();
                    if (const auto* name = reader.attribute (SettingsFileNames::kNameAttribute))
                        entry->name = *name;
                    if (const auto* value = reader.attribute (SettingsFileNames::kValueAttribute))
                        entry->value = *value;
                }
                else if (entry && reader.depth() == kNestedDepth && ! entry->hasChild)
                {
                    entry->hasChild = entry->writingNested = true;
                }

                if (entry && entry->writingNested && ! entry->nested.start (reader))
                    return failure ("it is damaged (the value " + entry->name + " holds <" + reader.name() + "> after text)");
                break;

            case XmlReader::Token::elementEnd:
                if (entry && entry->writingNested)
                {
                    entry->nested.end (reader.name());
                    if (reader.depth() == kValueDepth)
                        entry->writingNested = false;
                }
                else if (entry && reader.depth() == kValueDepth - 1)
                {
                    if (! entry->name.empty())
                        values[entry->name] = entry->hasChild ? std::move (entry->nested.text) : std::move (entry->value);
                    entry.reset();
                }
                break;
        }
    }
}
} // namespace quorin
