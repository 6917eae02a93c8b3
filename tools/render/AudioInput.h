#pragma once

// quorin-render's audio inputs, opened with nothing taken on trust: only a
// regular file is opened (a FIFO would block), its chunks are walked before
// the framework's reader sizes anything by them, and its header's numbers
// are bounded. A file cut short is told, compressed ones included.

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace quorin
{
// Beyond these a header is more likely damaged or hostile than real, and the
// file is refused with its numbers.
inline constexpr int kMaxInputChannels = 64;
inline constexpr double kMinInputRate = 8000.0;
inline constexpr double kMaxInputRate = 768000.0;
inline constexpr unsigned kMaxInputBits = 64;

// The reader for an input, or nothing with the reason in error, which names
// the file ("/a/b.wav: 65 channels; quorin-render reads files of 1 to 64 channels").
// Standard input is read from its spool (spoolStandardInput), given as `spool`.
std::unique_ptr<juce::AudioFormatReader> openAudioInput (const juce::File& input, juce::String& error, int spool = -1);

// Standard input, kept whole in an unnamed temporary file in $TMPDIR (else
// /tmp) that goes when the program ends, so it is read as a file is, as
// often as needed. A WAV stream's header cannot know its length when it is
// sent: the placeholders streaming writers put there (0, or sizes of 2 GiB
// and more) become the length that arrived. Returns the file's descriptor,
// or -1 with the reason in error; stops when `cancelled` is set.
int spoolStandardInput (juce::String& error, const std::atomic<bool>& cancelled);
} // namespace quorin
