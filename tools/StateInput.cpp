/*
 * Turns a state file, a state blob or a settings file into XML, a blob or values only after the
 * bounded readers accept its bytes. readStateArgument reads at most kMaxStateBlobBytes through
 * readAtMost, then either checks the bytes as a blob and returns them unchanged, or checks them as
 * XML text, rebuilds the tree with buildXml and wraps it as a blob. stateXmlFromBlob skips the
 * blob header and parses only the declared text. Each failure fills the caller's problem string
 * and returns nullptr or an empty optional.
 */
#include "StateInput.h"

#include "files/SafeWrite.h"
#include "state/SettingsReader.h"
#include "state/StateBlob.h"
#include "state/StateReader.h"
#include "state/XmlReader.h"

#include <cstring>
#include <vector>

namespace quorin
{
namespace
{
// Wider than a state needs: the text has passed the state reader already.
constexpr std::size_t kMaxAttributesToCopy = 16;

// Passing the length makes the conversion take exactly the string's bytes, not stop at a
// terminating zero.
juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Builds the element tree of text the state reader accepted. Whitespace
// between elements is dropped, as the framework's parser drops it.
std::unique_ptr<juce::XmlElement> buildXml (const char* text, std::size_t size)
{
    // Uses the state reader's text size and depth limits, so its bounds match those of the check
    // already passed.
    XmlReader reader (text, size, { kMaxStateTextBytes, kMaxStateDepth, kMaxAttributesToCopy });
    std::unique_ptr<juce::XmlElement> root;
    // Stack of elements still open; the pointers stay valid because each element is owned by root
    // or by its parent once added.
    std::vector<juce::XmlElement*> open;

    for (;;)
    {
        switch (reader.next())
        {
            case XmlReader::Token::elementStart:
            {
                auto element = std::make_unique<juce::XmlElement> (fromUtf8 (reader.name()));
                for (const auto& attribute : reader.attributes())
                    element->setAttribute (juce::Identifier (fromUtf8 (attribute.name)), fromUtf8 (attribute.value));
                // The pointer is pushed before ownership moves. For <a><b/></a>, a is the only
                // open element and becomes root; b finds a at open[size - 2] and becomes its
                // child.
                open.push_back (element.get());
                if (open.size() == 1)
                    root = std::move (element);
                else
                    open[open.size() - 2]->addChildElement (element.release());
                break;
            }
            case XmlReader::Token::elementEnd:
                open.pop_back();
                break;
            case XmlReader::Token::text:
                // Text outside any element and whitespace-only text are dropped.
                if (! open.empty() && ! XmlReader::isWhitespace (reader.text()))
                    open.back()->addTextElement (fromUtf8 (reader.text()));
                break;
            case XmlReader::Token::end:
                return root;
            case XmlReader::Token::error:
                return nullptr;
        }
    }
}

// At most maxBytes of a file; anything larger, missing or unreadable is a problem.
std::optional<juce::MemoryBlock> readAtMost (const juce::File& file, std::size_t maxBytes, juce::String& problem)
{
    const auto path = file.getFullPathName().toStdString();
    // A missing path gets its own message before any read is tried.
    if (nodeKind (path) == NodeKind::none)
        return problem = "there is no such file", std::nullopt;

    // Only a regular file is opened: a FIFO given here would block for ever.
    std::string bytes;
    // An empty reason means success. A reason starting "it is larger" is replaced by one naming
    // the limit, e.g. with maxBytes 4096: "it is larger than the 4096 bytes allowed".
    if (const auto why = readRegularFile (path, maxBytes, bytes); ! why.empty())
        return problem = (why.rfind ("it is larger", 0) == 0 ? "it is larger than the " + juce::String (maxBytes) + " bytes allowed"
                                                             : juce::String (why)),
               std::nullopt;
    return juce::MemoryBlock (bytes.data(), bytes.size());
}
} // namespace

std::unique_ptr<juce::XmlElement> stateXmlFromText (const char* text, std::size_t size, juce::String& problem)
{
    // The state reader checks the whole text first; buildXml only parses text it accepted.
    if (const auto read = readStateText (text, size); ! read)
    {
        problem = read.problem;
        return nullptr;
    }
    return buildXml (text, size);
}

std::unique_ptr<juce::XmlElement> stateXmlFromBlob (const void* data, std::size_t size, juce::String& problem)
{
    if (const auto read = readStateBlob (data, size); ! read)
    {
        problem = read.problem;
        return nullptr;
    }

    // The reader has checked the header and the declared length.
    const auto* text = static_cast<const char*> (data) + StateBlob::kHeaderBytes;
    const auto declared = (std::size_t) *StateBlob::declaredTextLength (data, size);
    // The text ends at its first zero byte within the declared length: with 100 bytes declared and
    // a zero at offset 80, 80 bytes are parsed.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, declared));
    return buildXml (text, zero != nullptr ? (std::size_t) (zero - text) : declared);
}

std::optional<juce::MemoryBlock> readStateArgument (const juce::File& file, juce::String& problem)
{
    juce::String why;
    // Prefixes whatever reason why holds with the file's path.
    const auto cannotRead = [&]
    {
        problem = "the state " + file.getFullPathName() + " cannot be read: " + why;
        return std::nullopt;
    };

    auto bytes = readAtMost (file, kMaxStateBlobBytes, why);
    if (! bytes)
        return cannotRead();

    // Bytes that carry a declared blob text length are taken as a blob; anything else as XML text.
    if (StateBlob::declaredTextLength (bytes->getData(), bytes->getSize()))
    {
        if (const auto read = readStateBlob (bytes->getData(), bytes->getSize()); ! read)
            return why = read.problem, cannotRead();
        return bytes;
    }

    const auto xml = stateXmlFromText (static_cast<const char*> (bytes->getData()), bytes->getSize(), why);
    if (xml == nullptr)
        return cannotRead();

    juce::MemoryBlock blob;
    // Text files end up in the same blob form as blob files, so a caller restores either the same
    // way.
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

std::optional<std::map<std::string, std::string>> readSettingsFile (const juce::File& file, juce::String& problem)
{
    // A missing settings file is not an error: it yields an empty map.
    if (! file.exists())
        return std::map<std::string, std::string> {};

    juce::String why;
    auto values = [&]() -> std::optional<std::map<std::string, std::string>>
    {
        const auto bytes = readAtMost (file, kMaxSettingsBytes, why);
        if (! bytes)
            return std::nullopt;
        auto read = readSettingsText (static_cast<const char*> (bytes->getData()), bytes->getSize());
        if (! read)
            why = read.problem;
        return std::move (read.values);
    }();

    // problem is set only when no values came back.
    if (! values)
        problem = "the settings file " + file.getFullPathName() + " cannot be read: " + why;
    return values;
}
} // namespace quorin
