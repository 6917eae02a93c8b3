/*
 * Builds one fixed-size picture of a render from audio fed in blocks while it streams, and keeps
 * only summaries of that audio. Each Waveform folds samples into kWidth × kBucketsPerColumn
 * min/max buckets, sized from the longest expected frame count. The Spectrogram averages the
 * output's channels, runs a Hann-windowed FFT every `hop` frames and stores one column of dB
 * levels per run, spread over log-spaced frequency rows. draw() lays out the title, the input and
 * output waveforms on a shared time axis, the spectrogram with its scales, and the time axis. It
 * reads only what addInput and addOutput have gathered, so those calls come first.
 */
#include "RenderPlot.h"

#include "PanelGeometry.h"

#include <cmath>

namespace quorin
{
namespace
{
// Layout, in image pixels.
constexpr int kLeft = 72;          // level scales
constexpr int kRight = 64;         // the spectrogram's colour bar
constexpr int kTop = 30;           // title
constexpr int kBottom = 36;        // time scale
constexpr int kWaveHeight = 150;
constexpr int kGap = 20;
constexpr int kLabelHeight = 14;
constexpr float kTextHeight = 13.0f;

// Resolution of what is gathered, whatever the file's length.
constexpr int kBucketsPerColumn = 16;
// Spectrogram columns per pixel of image width. The hop is chosen so that about kWidth ×
// kFramesPerColumn columns cover the longest output.
constexpr int kFramesPerColumn = 4;
// A 2048-point FFT. At 48 kHz its bins are 48000 / 2048 ≈ 23.4 Hz apart.
constexpr int kFftOrder = 11;
constexpr int kFftSize = 1 << kFftOrder;

constexpr double kLowestFrequency = 30.0;
// Serves as both the level that silence reads as and the black end of the colour ramp.
constexpr double kFloorDecibels = -100.0;
constexpr double kWaveScaleDecibels[] { 0.0, -6.0, -12.0 };
constexpr double kFrequencyMarks[] { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 };
constexpr double kColourBarMarks[] { 0.0, -20.0, -40.0, -60.0, -80.0, -100.0 };

// The panel's colours: the input in MIX orange, the output in CLOCK peach; the
// spectrogram runs from the black of the panel through the SPEED and VOLUME
// colours to white, never through the waveforms' colours.
const juce::Colour kBackground (kBlack);
const juce::Colour kInputColour (kOrange);
const juce::Colour kOutputColour (kPeach);
const juce::Colour kScaleColour (kTrackGrey);
const juce::Colour kGridColour (kDarkGrey);
// Four colours give three equal steps between -100 dB and 0 dB.
const juce::Colour kRamp[] { juce::Colour (kBlack), juce::Colour (kSalmon), juce::Colour (kLilac), juce::Colours::white };

// Maps the level to a position from 0 to 3 along the ramp. For example, 0 dB gives 3, and the jmin
// caps the step at 2 with a fraction of 1, which is white. -50 dB gives 1.5, halfway from salmon
// to lilac. Anything at or below -100 dB gives black.
juce::Colour rampColour (double decibels)
{
    constexpr int kSteps = (int) std::size (kRamp) - 1;
    const double position = juce::jlimit (0.0, 1.0, 1.0 - decibels / kFloorDecibels) * kSteps;
    const int step = juce::jmin (kSteps - 1, (int) position);
    return kRamp[step].interpolatedWith (kRamp[step + 1], (float) (position - step));
}

juce::Font scaleFont() { return juce::Font (kTextHeight); }

// Seconds per tick so that a time scale gets about ten of them.
double tickSeconds (double totalSeconds)
{
    // Returns the first step that needs at most 12 ticks. For 37 s, 37 / 2 = 18.5 is too many and
    // 37 / 5 = 7.4 is not, so ticks come every 5 s. Lengths beyond 12 hours fall through to
    // two-hour ticks.
    constexpr double kSteps[] { 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0 };
    for (const auto step : kSteps)
        if (totalSeconds / step <= 12.0)
            return step;
    return 7200.0;
}

juce::String timeText (double seconds, double step)
{
    // From one-minute steps up, times read as minutes:seconds, so 125 s reads "2:05". Finer steps
    // get more decimals: two below 0.1 s, one below 1 s.
    if (step >= 60.0)
        return juce::String ((int) seconds / 60) + ":" + juce::String ((int) seconds % 60).paddedLeft ('0', 2);
    return juce::String (seconds, step < 0.1 ? 2 : (step < 1.0 ? 1 : 0)) + " s";
}

juce::String frequencyText (double hertz)
{
    // Values from 1000 Hz up are shown in kilohertz with a "k" suffix.
    return hertz >= 1000.0 ? juce::String (hertz / 1000.0, 0) + "k" : juce::String ((int) hertz);
}

// In-place radix-2 FFT.
void fft (std::vector<std::complex<float>>& data)
{
    // n must be a power of two. Every caller passes kFftSize.
    const size_t n = data.size();
    // Bit-reversal permutation: j is i with its bits reversed, built up by a reversed increment.
    // The i < j test swaps each pair only once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }
    // Butterfly stages over blocks of 2, 4, … n. Within a block the twiddle factor w advances by
    // e^(-2πi/length).
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0f, -2.0f * juce::MathConstants<float>::pi / (float) length);
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<float> w (1.0f);
            for (size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const auto a = data[start + k];
                const auto b = data[start + k + length / 2] * w;
                data[start + k] = a + b;
                data[start + k + length / 2] = a - b;
            }
        }
    }
}
} // namespace

//==============================================================================
void RenderPlot::Extent::add (float lowest, float highest) noexcept
{
    // The first add takes its values as they stand, so the zero defaults never widen a range.
    low = seen ? std::min (low, lowest) : lowest;
    high = seen ? std::max (high, highest) : highest;
    seen = true;
}

// Buckets are initialised first because the header declares them first, and framesPerBucket
// divides by their count. framesPerBucket is the ceiling of longestFrames / 19200, at least 1. For
// example, 60 s at 48 kHz (2,880,000 frames) gives 150 frames per bucket.
RenderPlot::Waveform::Waveform (std::int64_t longestFrames)
    : buckets ((size_t) kWidth * kBucketsPerColumn),
      framesPerBucket (std::max<std::int64_t> (1, (longestFrames + (std::int64_t) buckets.size() - 1) / (std::int64_t) buckets.size()))
{
}

void RenderPlot::Waveform::add (const juce::AudioBuffer<float>& audio, int numChannels, int startSample, int numSamples)
{
    for (int i = 0; i < numSamples;)
    {
        const auto bucket = (size_t) (position / framesPerBucket);
        // Splits the block at bucket boundaries. With 150 frames per bucket, position 140 and 512
        // new frames, the pieces are 10, 150, 150, 150 and 52. Frames past the last bucket still
        // advance `position` but are dropped.
        const int length = (int) std::min<std::int64_t> (numSamples - i, framesPerBucket - position % framesPerBucket);
        if (bucket < buckets.size())
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (ch, startSample + i), length);
                buckets[bucket].add (range.getStart(), range.getEnd());
            }
        i += length;
        position += length;
    }
}

RenderPlot::Extent RenderPlot::Waveform::over (std::int64_t fromFrame, std::int64_t toFrame) const
{
    Extent extent;
    // Covers the buckets holding frames fromFrame through toFrame - 1, capped at the last bucket.
    // The max keeps at least one bucket when toFrame ≤ fromFrame.
    const auto last = std::min ((size_t) std::max (fromFrame, toFrame - 1) / (size_t) framesPerBucket, buckets.size() - 1);
    for (auto b = (size_t) (fromFrame / framesPerBucket); b <= last; ++b)
        if (buckets[b].seen)
            extent.add (buckets[b].low, buckets[b].high);
    return extent;
}

//==============================================================================
RenderPlot::Spectrogram::Spectrogram (double rate, std::int64_t longestFrames, int numRows)
    : sampleRate (rate), rows (numRows),
      hop (std::max<std::int64_t> (1, longestFrames / ((std::int64_t) kWidth * kFramesPerColumn) + 1)),
      recent ((size_t) kFftSize, 0.0f), window ((size_t) kFftSize), scratch ((size_t) kFftSize)
{
    // A periodic Hann window, dividing by N rather than N - 1.
    for (int i = 0; i < kFftSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) kFftSize);
}

void RenderPlot::Spectrogram::add (float sample)
{
    recent[(size_t) (position % kFftSize)] = sample;
    // Since `position` is incremented first, the first column appears after `hop` samples. Early
    // columns include the ring's initial zeros.
    if (++position % hop == 0)
        analyse();
}

double RenderPlot::Spectrogram::rowFrequency (double row) const
{
    const double highest = sampleRate / 2.0;
    // Rows are spaced logarithmically, with row 0 at 30 Hz and row `rows` at Nyquist. At 48 kHz
    // the ratio is 24000 / 30 = 800, so the middle row sits near 30 × √800 ≈ 849 Hz.
    return kLowestFrequency * std::pow (highest / kLowestFrequency, row / rows);
}

// One column: the last kFftSize samples, windowed; each row takes the loudest
// bin of its band, or the nearest bin where the band is narrower than a bin.
void RenderPlot::Spectrogram::analyse()
{
    // After add()'s increment, `position % kFftSize` is the oldest slot. Reading from there puts
    // the samples in time order under the window.
    for (int i = 0; i < kFftSize; ++i)
        scratch[(size_t) i] = recent[(size_t) ((position + i) % kFftSize)] * window[(size_t) i];
    fft (scratch);

    // A full-scale sine peaks at N/4 through a Hann window, so this scale makes it read 0 dB.
    constexpr float kFullScaleSine = 4.0f / kFftSize;   // a Hann window's gain is one half
    const double binHertz = sampleRate / kFftSize;
    std::vector<float> column ((size_t) rows);
    for (int row = 0; row < rows; ++row)
    {
        // Bin 0 (DC) is never used. At 48 kHz, row 0's 30 Hz rounds to bin 1.
        const int first = juce::jlimit (1, kFftSize / 2, (int) std::lround (rowFrequency (row) / binHertz));
        // Clamping `last` to at least `first` makes a band narrower than a bin take the one
        // nearest bin.
        const int last = juce::jlimit (first, kFftSize / 2, (int) std::lround (rowFrequency (row + 1) / binHertz) - 1);
        float loudest = 0.0f;
        for (int bin = first; bin <= last; ++bin)
            loudest = std::max (loudest, std::abs (scratch[(size_t) bin]) * kFullScaleSine);
        // A zero magnitude reads as the -100 dB floor.
        column[(size_t) row] = juce::Decibels::gainToDecibels (loudest, (float) kFloorDecibels);
    }
    columns.push_back (std::move (column));
}

float RenderPlot::Spectrogram::level (std::int64_t frame, int row) const
{
    // The column whose window ends nearest after the frame's centre.
    const auto index = (size_t) std::max<std::int64_t> (0, (frame + kFftSize / 2) / hop - 1);
    // Frames before the first column is ready, or past the last one, draw as the floor.
    if (index >= columns.size())
        return (float) kFloorDecibels;
    return columns[index][(size_t) row];
}

//==============================================================================
RenderPlot::RenderPlot (double rate, std::int64_t longestFrames)
    : sampleRate (rate), input (longestFrames), output (longestFrames),
      spectrogram (rate, longestFrames, kHeight - kTop - kBottom - 2 * (kWaveHeight + kGap) - kLabelHeight)
{
}

void RenderPlot::addInput (const juce::AudioBuffer<float>& audio, int numSamples)
{
    // The input always uses every channel of the buffer, starting at sample 0.
    input.add (audio, audio.getNumChannels(), 0, numSamples);
}

void RenderPlot::addOutput (const juce::AudioBuffer<float>& audio, int numChannels, int startSample, int numSamples)
{
    output.add (audio, numChannels, startSample, numSamples);
    // The spectrogram sees the mean of the channels, one sample at a time.
    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        float mid = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            mid += audio.getSample (ch, i);
        spectrogram.add (mid / (float) numChannels);
    }
}

juce::Image RenderPlot::draw (const juce::String& title, std::int64_t inputFrames, std::int64_t outputFrames) const
{
    juce::Image image (juce::Image::RGB, kWidth, kHeight, true);
    juce::Graphics g (image);
    g.fillAll (kBackground);
    g.setFont (scaleFont());

    // Both waveforms and the spectrogram share one time axis, so the shorter signal stops early.
    // The max with 1 keeps the divisions by this value away from zero.
    const auto axisFrames = std::max<std::int64_t> ({ inputFrames, outputFrames, 1 });
    g.setColour (kScaleColour);
    g.drawText (title + "   " + juce::String (inputFrames / sampleRate, 2) + " s in, " + juce::String (outputFrames / sampleRate, 2)
                    + " s out, " + juce::String (sampleRate / 1000.0, 1) + " kHz",
                kLeft, 0, kWidth - kLeft - kRight, kTop, juce::Justification::centredLeft);

    // 1200 - 72 - 64 = 1064 pixels.
    const int plotWidth = kWidth - kLeft - kRight;
    juce::Rectangle<int> inputArea (kLeft, kTop, plotWidth, kWaveHeight);
    const auto outputArea = inputArea.translated (0, kWaveHeight + kGap);
    // The height works out to 640 - 36 - 384 = 220 rows, the same count the constructor gives the
    // spectrogram. drawSpectrogram uses this height as its row count, so the two must stay equal.
    const juce::Rectangle<int> spectrumArea (kLeft, outputArea.getBottom() + kGap + kLabelHeight, plotWidth,
                                             kHeight - kBottom - (outputArea.getBottom() + kGap + kLabelHeight));

    drawWaveform (g, inputArea, input, inputFrames, axisFrames, kInputColour, "INPUT");
    drawWaveform (g, outputArea, output, outputFrames, axisFrames, kOutputColour, "OUTPUT");
    drawSpectrogram (g, spectrumArea, axisFrames);
    drawTimeAxis (g, { kLeft, kHeight - kBottom, plotWidth, kBottom }, axisFrames);
    return image;
}

void RenderPlot::drawWaveform (juce::Graphics& g, juce::Rectangle<int> area, const Waveform& waveform, std::int64_t frames,
                               std::int64_t axisFrames, juce::Colour colour, const juce::String& label) const
{
    // Amplitude +1 maps to the top pixel and -1 to the bottom. With a height of 150, halfHeight is
    // 74.5.
    const double middle = area.getY() + (area.getHeight() - 1) / 2.0;
    const double halfHeight = (area.getHeight() - 1) / 2.0;
    const auto rowOf = [&] (double amplitude) { return (int) std::lround (middle - juce::jlimit (-1.0, 1.0, amplitude) * halfHeight); };

    // Level scale: dBFS marks above and below the centre line.
    g.setColour (kGridColour);
    g.drawHorizontalLine (rowOf (0.0), (float) area.getX(), (float) area.getRight());
    for (const auto decibels : kWaveScaleDecibels)
        for (const double sign : { 1.0, -1.0 })
        {
            // -6 dB is a gain of about 0.501, about 37 pixels from the centre line.
            const int row = rowOf (sign * juce::Decibels::decibelsToGain (decibels));
            g.setColour (kGridColour);
            for (int x = area.getX(); x < area.getRight(); x += 4)
                g.fillRect (x, row, 1, 1);
            g.setColour (kScaleColour);
            // Only the upper 0 mark carries the "dBFS" unit.
            g.drawText (juce::String ((int) decibels) + (decibels == 0.0 && sign > 0.0 ? " dBFS" : ""), 0, row - 7, kLeft - 6, 14,
                        juce::Justification::centredRight);
        }
    g.setColour (kScaleColour);
    g.drawText (label, area.getX() + 4, area.getY(), 200, kLabelHeight, juce::Justification::centredLeft);

    // One column per pixel: the extent of the samples under it, one row at least.
    g.setColour (colour);
    for (int x = 0; x < area.getWidth(); ++x)
    {
        // Pixel x covers frames axisFrames·x/W up to axisFrames·(x+1)/W, at least one frame, cut
        // at this signal's own length. 2,880,000 frames over 1064 pixels is about 2707 frames
        // each.
        const auto from = axisFrames * x / area.getWidth();
        const auto to = std::min (frames, std::max (from + 1, axisFrames * (x + 1) / area.getWidth()));
        if (from >= frames)
            break;
        const auto extent = waveform.over (from, to);
        // Columns with no gathered data stay blank.
        if (! extent.seen)
            continue;
        // `high` ≥ `low` and rowOf inverts the scale, so top ≤ bottom and the bar is at least one
        // pixel tall.
        const int top = rowOf (extent.high), bottom = rowOf (extent.low);
        g.fillRect (area.getX() + x, top, 1, bottom - top + 1);
    }
}

void RenderPlot::drawSpectrogram (juce::Graphics& g, juce::Rectangle<int> area, std::int64_t frames) const
{
    g.setColour (kScaleColour);
    g.drawText ("OUTPUT SPECTROGRAM", area.getX() + 4, area.getY() - kLabelHeight, 300, kLabelHeight, juce::Justification::centredLeft);

    const int rows = area.getHeight();
    for (int x = 0; x < area.getWidth(); ++x)
    {
        // Row 0 is drawn at the bottom, so frequency rises up the image.
        const auto frame = frames * x / area.getWidth();
        for (int row = 0; row < rows; ++row)
        {
            g.setColour (rampColour (spectrogram.level (frame, row)));
            g.fillRect (area.getX() + x, area.getBottom() - 1 - row, 1, 1);
        }
    }

    // Frequency scale on the left, the colour bar with its dB marks on the right.
    const auto rowOfFrequency = [&] (double hertz)
    {
        // The inverse of rowFrequency: 30 Hz lands on the bottom row and Nyquist on the top.
        const double row = rows * std::log (hertz / kLowestFrequency) / std::log (sampleRate / 2.0 / kLowestFrequency);
        return area.getBottom() - 1 - (int) std::lround (row);
    };
    for (const auto hertz : kFrequencyMarks)
    {
        // The marks ascend, so the first mark at or above Nyquist ends the loop.
        if (hertz >= sampleRate / 2.0)
            break;
        const int y = rowOfFrequency (hertz);
        g.setColour (kScaleColour);
        g.drawText (frequencyText (hertz) + " Hz", 0, y - 7, kLeft - 6, 14, juce::Justification::centredRight);
        g.fillRect (area.getX() - 4, y, 4, 1);
    }

    const juce::Rectangle<int> bar (area.getRight() + 8, area.getY(), 10, area.getHeight());
    for (int y = 0; y < bar.getHeight(); ++y)
    {
        // The bar runs from 0 dB (white) at the top to -100 dB (black) at the bottom.
        g.setColour (rampColour (kFloorDecibels * y / (bar.getHeight() - 1)));
        g.fillRect (bar.getX(), bar.getY() + y, bar.getWidth(), 1);
    }
    g.setColour (kScaleColour);
    for (const auto decibels : kColourBarMarks)
    {
        // Marks use the bar's own linear mapping, so -50 would sit halfway down.
        const int y = bar.getY() + (int) std::lround ((bar.getHeight() - 1) * decibels / kFloorDecibels);
        g.drawText (juce::String ((int) decibels), bar.getRight() + 3, y - 7, kRight - bar.getWidth() - 11, 14,
                    juce::Justification::centredLeft);
    }
    g.drawText ("dBFS", bar.getX() - 6, bar.getY() - kLabelHeight, kRight, kLabelHeight, juce::Justification::centredLeft);
}

void RenderPlot::drawTimeAxis (juce::Graphics& g, juce::Rectangle<int> area, std::int64_t frames) const
{
    const double seconds = frames / sampleRate;
    const double step = tickSeconds (seconds);
    g.setColour (kScaleColour);
    // The 1e-9 slack lets a tick that falls exactly at the end survive rounding in the repeated
    // additions.
    for (double t = 0.0; t <= seconds + 1.0e-9; t += step)
    {
        // t = 0 lands on the first pixel and t = seconds on the last.
        const int x = area.getX() + (int) std::lround (t / seconds * (area.getWidth() - 1));
        g.fillRect (x, area.getY(), 1, 5);
        g.drawText (timeText (t, step), x - 40, area.getY() + 6, 80, 14, juce::Justification::centred);
    }
    g.drawText ("time", area.getX(), area.getY() + 20, area.getWidth(), 14, juce::Justification::centred);
}
} // namespace quorin
