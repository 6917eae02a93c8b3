/*
 * Reads and writes the plain-text MIDI map. parseMap cuts the text into lines, strips a trailing
 * carriage return and hands each line to parseLine. parseLine splits the line into lowercased
 * words, checks the control, the cc or note source and its number, then takes an optional channel
 * and mode in either order. A bad line becomes a LineProblem, whose reason parseMap prefixes with
 * the line's number before moving on, so one mistake never loses the other bindings. formatMap
 * writes each binding through lineText, one per line.
 */
#include "midi/MapFile.h"

#include <cctype>
#include <charconv>

namespace quorin::midi
{
namespace
{
// Everything from the first '#' is dropped, the rest is split at whitespace and each word is
// lowercased, so 'MIX CC 7' and 'mix cc 7 # knob' give the same three words.
std::vector<std::string> wordsOf (std::string_view line)
{
    if (const auto hash = line.find ('#'); hash != std::string_view::npos)
        line = line.substr (0, hash);

    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && std::isspace ((unsigned char) line[i]))
            ++i;
        std::size_t end = i;
        while (end < line.size() && ! std::isspace ((unsigned char) line[end]))
            ++end;
        if (end > i)
        {
            std::string word (line.substr (i, end - i));
            for (auto& c : word)
                c = (char) std::tolower ((unsigned char) c);
            words.push_back (std::move (word));
        }
        i = end;
    }
    return words;
}

// The whole word must be the number: '7x' or '+7' fails because from_chars stops before the end or
// at the sign, a value too large for int fails as a conversion error, and the bounds are
// inclusive.
std::optional<int> wholeNumber (const std::string& word, int lowest, int highest)
{
    int value = 0;
    const auto* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars (word.data(), end, value);
    if (error != std::errc() || stop != end || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

std::string quoted (const std::string& word)
{
    return "'" + word + "'";
}

std::string controlList()
{
    std::string list;
    for (int control = 0; control < kControlCount; ++control)
        list += (control > 0 ? ", " : "") + std::string (controlName (control));
    return list;
}

std::string modesFor (int control)
{
    if (control == kTapControl)
        return "no mode";
    return defaultMode (control) == Mode::toggle ? "toggle or latch" : "absolute or relative";
}
} // namespace

LineResult parseLine (std::string_view line)
{
    const auto words = wordsOf (line);
    if (words.empty())
        return std::monostate {};

    Binding binding;
    binding.control = controlByName (words[0]);
    if (binding.control < 0)
        return LineProblem { "unknown control " + quoted (words[0]) + " (controls: " + controlList() + ")" };

    if (words.size() < 2 || (words[1] != "cc" && words[1] != "note"))
        return LineProblem { "expected cc or note after " + quoted (words[0])
                             + (words.size() < 2 ? std::string() : ", not " + quoted (words[1])) };
    binding.type = words[1] == "cc" ? SourceType::cc : SourceType::note;

    if (words.size() < 3)
        return LineProblem { "expected a number 0 to 127 after " + quoted (words[1]) };
    const auto number = wholeNumber (words[2], 0, 127);
    if (! number)
        return LineProblem { words[1] + " number " + quoted (words[2]) + " is not 0 to 127" };
    binding.number = *number;

    std::optional<Mode> mode;
    bool channelGiven = false;
    // After the number, 'channel N' and a mode may come in either order; a second mode word fails
    // the test below and is refused as unexpected.
    for (std::size_t i = 3; i < words.size(); ++i)
    {
        if (words[i] == "channel" && ! channelGiven)
        {
            if (i + 1 == words.size())
                return LineProblem { "expected a channel 1 to 16 after 'channel'" };
            const auto channel = wholeNumber (words[i + 1], 1, 16);
            if (! channel)
                return LineProblem { "channel " + quoted (words[i + 1]) + " is not 1 to 16" };
            binding.channel = *channel;
            channelGiven = true;
            // Skips the channel's number so it is not read again as a mode or an unexpected word.
            ++i;
        }
        else if (auto named = modeByName (words[i]); named && ! mode)
        {
            if (! modeSuits (binding.control, *named))
                return LineProblem { quoted (words[0]) + " takes " + modesFor (binding.control) + ", not " + quoted (words[i]) };
            mode = named;
        }
        else
        {
            return LineProblem { "unexpected " + quoted (words[i])
                                 + " (after the number: channel 1 to 16 and a mode: toggle, latch, absolute or relative)" };
        }
    }

    // Without a mode word the control's default mode applies; without a channel word the binding
    // keeps Binding's own channel.
    binding.mode = mode.value_or (defaultMode (binding.control));
    return binding;
}

MapResult parseMap (std::string_view text)
{
    MapResult result;
    int lineNumber = 0;
    std::size_t start = 0;
    // The test is <= rather than < so that text ending in a newline, or empty text, still sends
    // one last empty line to parseLine, which reads it as blank; the break below ends the loop.
    while (start <= text.size())
    {
        auto end = text.find ('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr (start, end - start);
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);
        // Lines count from 1, blank and comment lines included, so the number in a problem matches
        // the line in an editor.
        ++lineNumber;

        const auto parsed = parseLine (line);
        if (const auto* problem = std::get_if<LineProblem> (&parsed))
            result.problems.push_back ("line " + std::to_string (lineNumber) + ": " + problem->reason);
        else if (const auto* binding = std::get_if<Binding> (&parsed))
            if (! result.bindings.add (*binding))
                result.problems.push_back ("line " + std::to_string (lineNumber) + ": more than "
                                           + std::to_string (BindingSet::kCapacity) + " bindings, this one is left out");

        if (end == text.size())
            break;
        start = end + 1;
    }
    return result;
}

// Each line, the last one included, ends in '\n', so an empty set gives an empty string.
std::string formatMap (const BindingSet& bindings)
{
    std::string text;
    for (const auto& binding : bindings)
        text += lineText (binding) + "\n";
    return text;
}
} // namespace quorin::midi
