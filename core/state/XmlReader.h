#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorin
{
struct XmlLimits
{
    std::size_t maxBytes;
    int maxDepth;               // the root element is at depth 1
    std::size_t maxAttributes;  // per element
};

struct XmlAttribute
{
    std::string name;
    std::string value;   // entities and character references replaced
};

// A pull reader for the small, plain XML our own files use: elements,
// attributes, text, comments and a leading <?xml ...?> declaration. Everything
// else (a DOCTYPE and the entities it could define, other processing
// instructions, CDATA) is refused, and so is anything that is not well-formed.
//
// It is meant for untrusted bytes: the input is checked whole first (size,
// strict UTF-8, characters XML allows), nesting depth and attributes are
// bounded, open elements are kept on a bounded list instead of the call
// stack, and every token costs time in proportion to its own length.
class XmlReader
{
public:
    enum class Token
    {
        elementStart,   // name() and attributes() describe it
        elementEnd,     // name() is the element being closed; also follows an empty element
        text,           // text() holds the character data up to the next markup
        end,            // the document is complete
        error           // problem() and message() say what is wrong
    };

    enum class Problem
    {
        none,
        empty,
        tooLarge,
        cutOff,
        badEncoding,
        tooDeep,
        notAllowed,
        malformed
    };

    XmlReader (const char* data, std::size_t size, XmlLimits limits);

    // The next token; after end or error it returns the same again.
    Token next();

    const std::string& name() const noexcept { return currentName; }
    const std::vector<XmlAttribute>& attributes() const noexcept { return currentAttributes; }
    const std::string& text() const noexcept { return currentText; }
    // The open elements: at elementStart it counts the new one (the root is 1),
    // at elementEnd no longer the one just closed.
    int depth() const noexcept { return (int) openElements.size(); }

    Problem problem() const noexcept { return currentProblem; }
    const std::string& message() const noexcept { return problemMessage; }

    // The attribute's value, or nullptr when the current element has none of that name.
    const std::string* attribute (const std::string& attributeName) const noexcept;

    static bool isWhitespace (const std::string& text) noexcept;

    // Bytes read so far: after an elementStart, the end of its start tag.
    std::size_t offset() const noexcept { return position; }

private:
    Token fail (Problem, std::string message);
    bool rejectInput (Problem, std::string message);
    bool checkWholeInput();
    Token readMarkup();
    Token readStartTag();
    Token readEndTag();
    Token readText();
    bool skipComment();
    bool readDeclaration();
    bool readName (std::string& into);
    bool readAttributeValue (std::string& into);
    bool readReference (std::string& into);
    void skipWhitespace() noexcept;
    bool startsWith (const char* literal) const noexcept;
    bool atEnd() const noexcept { return position >= size; }
    std::string where() const;

    const char* data;
    std::size_t size;
    XmlLimits limits;
    std::size_t position = 0;

    bool checked = false;
    bool seenMarkup = false;
    bool seenRoot = false;
    bool closePending = false;
    std::optional<Token> finished;   // end or error, once reached

    std::vector<std::string> openElements;
    std::string currentName;
    std::vector<XmlAttribute> currentAttributes;
    std::string currentText;

    Problem currentProblem = Problem::none;
    std::string problemMessage;
};
} // namespace quorin
