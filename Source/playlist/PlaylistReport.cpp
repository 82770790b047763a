// Writing the rows' figures out, exactly as the rows hold them.
#include "playlist/PlaylistReport.h"

#include <cmath>

namespace PlaylistReport
{
namespace
{
/** A figure with the precision it is shown with, or empty when there is none. */
juce::String number (double v, int decimals)
{
    // isfinite rejects NaN and both infinities, so any such value gives an empty field. A finite
    // value is written with a fixed count of decimals, so 3.14159 with 2 decimals gives "3.14".
    return std::isfinite (v) ? juce::String (v, decimals) : juce::String();
}

/** -inf (silence) is a figure of its own: written so, not left empty. */
juce::String level (double v, int decimals)
{
    // Only negative infinity is spelled out. Positive infinity and NaN still reach number() and
    // come out empty. json() checks for this exact "-inf" text so it can quote it.
    return std::isinf (v) && v < 0.0 ? juce::String ("-inf") : number (v, decimals);
}

/** One row's values, in the order of columns(); empty where a figure is not known. */
juce::StringArray valuesOf (const Playlist::Item& item, const Target& target)
{
    const auto& m = item.measurement;
    // A row counts as measured only when it has been analysed and its file was readable. Other
    // rows keep only the path, name, state, reason, target and verdict.
    const bool measured = item.analysed && m.readable;
    const auto& l = item.loudness;
    const auto verdict = judge (item, target);
    // The crest factor is a linear ratio and is turned into dB as 20·log10. For example, a ratio
    // of 4 gives 20 × 0.602 ≈ 12.04 dB. A ratio of zero or less gives 0 rather than the log of a
    // non-positive number, and such rows leave the field empty anyway.
    const double crestDb = m.crestFactor > 0.0 ? 20.0 * std::log10 (m.crestFactor) : 0.0;
    // The fields follow columns() index for index, and isNumeric() relies on that order. Adding a
    // column means changing all three together. The reason field prefers the measurement's error
    // over the loudness's unknownBecause.
    return {item.file.getFullPathName(),
            item.file.getFileName(),
            measured ? number (m.durationSeconds, 6) : juce::String(),
            measured ? juce::String (m.lengthInFrames) : juce::String(),
            measured ? number (m.sampleRate, 0) : juce::String(),
            measured ? juce::String (m.numChannels) : juce::String(),
            measured ? juce::String (m.bitsPerSample) : juce::String(),
            measured ? m.formatName : juce::String(),
            measured && !m.noAudio ? level (m.rmsDb, 2) : juce::String(),
            measured && !m.noAudio && !m.silent ? number (crestDb, 2) : juce::String(),
            measured && l ? level (l->integratedLufs, 2) : juce::String(),
            measured && l ? number (l->rangeLu, 2) : juce::String(),
            measured && l ? level (l->truePeakDbtp, 2) : juce::String(),
            measured && l ? level (l->samplePeakDbfs, 2) : juce::String(),
            stateOf (item),
            m.error.isNotEmpty() ? m.error : (l ? l->unknownBecause : juce::String()),
            target.name,
            verdict.result,
            verdict.why};
}

juce::String csvField (const juce::String& value)
{
    // RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled.
    if (!value.containsAnyOf (",\"\r\n"))
        return value;
    // For example, a,b"c becomes "a,b""c". A field with none of those characters is returned
    // untouched.
    return "\"" + value.replace ("\"", "\"\"") + "\"";
}

juce::String jsonString (const juce::String& value)
{
    // The string is built one code point at a time, escaping what JSON forbids bare inside a
    // string.
    juce::String out ("\"");
    for (auto p = value.getCharPointer(); !p.isEmpty();)
    {
        // getAndAdvance decodes a whole code point, so characters outside ASCII pass through as
        // themselves and are not escaped.
        const auto c = p.getAndAdvance();
        switch (c)
        {
        case '"':
            out << "\\\"";
            break;
        case '\\':
            out << "\\\\";
            break;
        case '\n':
            out << "\\n";
            break;
        case '\r':
            out << "\\r";
            break;
        case '\t':
            out << "\\t";
            break;
        default:
            if (c < 0x20)
                out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
            else
                out << juce::String::charToString (c);
        }
    }
    return out + "\"";
}

/** The columns that hold numbers (written bare in JSON, null when empty). */
bool isNumeric (int column)
{
    // Indices 2–6 are duration through bits and 8–13 are the level and loudness figures. Path,
    // name, format (7) and the text columns from 14 on are always strings.
    return (column >= 2 && column <= 6) || (column >= 8 && column <= 13);
}
} // namespace

const juce::StringArray& columns()
{
    // This is a function-local static, built once on first use, so the returned reference stays
    // valid for the program's life.
    static const juce::StringArray all{"path",
                                       "name",
                                       "duration_s",
                                       "duration_frames",
                                       "sample_rate_hz",
                                       "channels",
                                       "bits",
                                       "format",
                                       "first_seconds_rms_db",
                                       "first_seconds_crest_db",
                                       "integrated_lufs",
                                       "loudness_range_lu",
                                       "true_peak_dbtp",
                                       "sample_peak_dbfs",
                                       "state",
                                       "reason",
                                       "target",
                                       "verdict",
                                       "verdict_reason"};
    return all;
}

const std::vector<Target>& deliveryTargets()
{
    // Each entry is name, lufs, toleranceLu and truePeakCeiling. The first entry is the default
    // target in ReportCommand::Options. --target matches on lufs rounded to no decimals, so two
    // entries with the same lufs would leave only the first one reachable.
    static const std::vector<Target> all{{"Streaming -14 LUFS, -1 dBTP", -14.0, 1.0, -1.0},
                                         {"-16 LUFS, -1 dBTP", -16.0, 1.0, -1.0},
                                         {"EBU R128 -23 LUFS, -1 dBTP", -23.0, 1.0, -1.0},
                                         {"ATSC A/85 -24 LUFS, -2 dBTP", -24.0, 1.0, -2.0}};
    return all;
}

juce::String stateOf (const Playlist::Item& item)
{
    // The checks run in this order, so an analysed item flagged missing reads "missing" before its
    // readable flag is looked at.
    if (!item.analysed)
        return "not measured yet";
    if (item.measurement.missing)
        return "missing";
    if (!item.measurement.readable)
        return "unreadable";
    // A readable file stays "measuring" until its loudness pass has finished.
    return item.loudnessDone ? "measured" : "measuring";
}

Verdict judge (const Playlist::Item& item, const Target& target)
{
    // Both strings are empty here, which is how csv and json leave the verdict blank.
    if (!item.analysed || !item.measurement.readable || !item.loudness)
        return {};
    const auto& l = *item.loudness;
    // A true peak of -inf means no sample above silence. That is a fail in its own right and is
    // checked before the NaN test.
    if (std::isinf (l.truePeakDbtp) && l.truePeakDbtp < 0.0)
        return {"fail", "silent throughout"};
    if (std::isnan (l.integratedLufs) || std::isnan (l.truePeakDbtp))
        return {};
    juce::StringArray why;
    // The 1e-9 slack lets a value exactly at the edge pass despite floating-point error. For
    // example, -15.5 against -14 gives |-1.5| > 1, which adds "-1.5 LU from -14.0 LUFS".
    if (std::abs (l.integratedLufs - target.lufs) > target.toleranceLu + 1.0e-9)
        why.add (juce::String (l.integratedLufs - target.lufs, 1) + " LU from " + juce::String (target.lufs, 1) +
                 " LUFS");
    // The test is strict, so a true peak equal to the ceiling passes. For example, -0.5 against -1
    // adds "true peak -0.5 dBTP over -1.0".
    if (l.truePeakDbtp > target.truePeakCeiling)
        why.add ("true peak " + juce::String (l.truePeakDbtp, 1) + " dBTP over " +
                 juce::String (target.truePeakCeiling, 1));
    // Both reasons can apply, and they are then joined as "A; B".
    return why.isEmpty() ? Verdict{"pass", {}} : Verdict{"fail", why.joinIntoString ("; ")};
}

juce::String csv (const std::vector<Playlist::Item>& items, const Target& target)
{
    // A stream grows by doubling: a long playlist is written in linear time.
    juce::MemoryOutputStream out;
    // Each call writes one record with comma-separated, individually quoted fields. The header row
    // goes first, then one row per item.
    const auto line = [&out] (const juce::StringArray& fields)
    {
        for (int i = 0; i < fields.size(); ++i)
        {
            if (i > 0)
                out << ",";
            out << csvField (fields[i]);
        }
        // RFC 4180 records end in CRLF, whatever the platform.
        out << "\r\n";
    };
    line (columns());
    for (const auto& item : items)
        line (valuesOf (item, target));
    return out.toUTF8();
}

juce::String json (const std::vector<Playlist::Item>& items, const Target& target)
{
    juce::MemoryOutputStream out;
    out << "[";
    const auto& keys = columns();
    for (size_t r = 0; r < items.size(); ++r)
    {
        const auto values = valuesOf (items[r], target);
        // A comma goes before every object after the first. Each object starts on its own line,
        // and an empty list writes "[\n]\n".
        out << (r > 0 ? ",\n {" : "\n {");
        for (int i = 0; i < keys.size(); ++i)
        {
            out << (i > 0 ? ", " : "") << jsonString (keys[i]) << ": ";
            const auto& v = values[i];
            // Text columns are always quoted. A numeric column is null when unknown, quoted when
            // it is "-inf", and bare otherwise.
            if (!isNumeric (i))
                out << jsonString (v);
            else if (v.isEmpty())
                out << "null";
            else if (v == "-inf")
                out << jsonString (v); // JSON has no infinity
            else
                out << v;
        }
        out << "}";
    }
    out << "\n]\n";
    return out.toUTF8();
}

bool anyProblem (const std::vector<Playlist::Item>& items, const Target& target)
{
    // The loop stops at the first problem, and an empty list has none. A missing file counts even
    // when it was never analysed, but unreadable counts only after analysis.
    for (const auto& item : items)
        if (item.measurement.missing || (item.analysed && !item.measurement.readable) ||
            judge (item, target).result == "fail")
            return true;
    return false;
}
} // namespace PlaylistReport
