/*
 * Checks saved-state text of the form "<size>.<Base64>" before any Base64 decoding, then tries a
 * restore. decode rejects a bad size prefix, and any text too short for its declared size, before
 * it calls the framework's decoder. check also asks a throwaway processor to restore the blob.
 */
#include "SavedState.h"

#include "PluginProcessor.h"

namespace quorin::SavedState
{
namespace
{
// Seven digits allow at most 9,999,999, so getLargeIntValue cannot overflow, and the kMaxBytes
// test then bounds the real size.
constexpr int kMaxSizeDigits = 7;
constexpr int kBitsPerChar = 6;
} // namespace

juce::Result decode (const juce::String& text, juce::MemoryBlock& blob)
{
    const auto size = text.upToFirstOccurrenceOf (".", false, false);
    const auto data = text.fromFirstOccurrenceOf (".", false, false);

    if (! text.containsChar ('.') || size.isEmpty() || size.length() > kMaxSizeDigits || ! size.containsOnly ("0123456789"))
        return juce::Result::fail ("it is not the framework's Base64 text");

    const auto bytes = (std::size_t) size.getLargeIntValue();
    if (bytes == 0 || bytes > kMaxBytes)
        return juce::Result::fail ("it declares " + size + " bytes");
    // Each Base64 character carries 6 bits, so 12 declared bytes (96 bits) need at least 16
    // characters; 15 characters give 90 bits and fail here.
    if ((std::size_t) data.length() * kBitsPerChar < bytes * 8)
        return juce::Result::fail ("it is cut off");

    // The whole text, prefix included, is passed because the decoder reads the size from it.
    if (! blob.fromBase64Encoding (text))
        return juce::Result::fail ("it is not the framework's Base64 text");
    return juce::Result::ok();
}

juce::Result check (const juce::String& text)
{
    juce::MemoryBlock blob;
    if (auto decoded = decode (text, blob); decoded.failed())
        return decoded;

    // A scratch processor is used so the running one is not changed by the check.
    QuorinProcessor scratch;
    return scratch.restoreState (blob.getData(), blob.getSize());
}
} // namespace quorin::SavedState
