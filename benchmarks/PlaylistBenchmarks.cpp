// Drops of 10 000 and 100 000 files: how long the message thread is held by the drop,
// until every row is listed and until every file is measured; one paint of the
// playlist panel with 100 000 rows against the same panel with 10; and removing every
// row of 100 000 (select all, Delete) and undoing it.
#include "audio/PluginProcessor.h"
#include "playlist/ReportCommand.h"
#include "window/PlaylistPanel.h"

#include "helpers/TestAudioFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <map>

#include <malloc.h>

namespace
{
constexpr int filesPerFolder = 1000;

/** A 10 ms mono 16-bit WAV, written as raw bytes: 100 000 of them are made once per run. */
std::string tinyWav()
{
    const int frames = 480;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + frames * 2);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (48000);
    out.writeInt (96000);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (frames * 2);
    for (int i = 0; i < frames; ++i)
        out.writeShort ((short) (8000.0 * std::sin (i * 0.0576)));
    return std::string ((const char*) out.getData(), out.getDataSize());
}

const juce::File& folderOf (int count)
{
    static testhelpers::TempFolder temp;
    static std::map<int, juce::File> made;
    if (auto it = made.find (count); it != made.end())
        return it->second;

    const auto root = temp.getFile ("drop-" + juce::String (count));
    const auto bytes = tinyWav();
    for (int i = 0; i < count; ++i)
    {
        const auto sub = root.getChildFile ("folder-" + juce::String (i / filesPerFolder).paddedLeft ('0', 3));
        if (i % filesPerFolder == 0)
            sub.createDirectory();
        std::ofstream (
            sub.getChildFile ("take-" + juce::String (i).paddedLeft ('0', 6) + ".wav").getFullPathName().toStdString(),
            std::ios::binary)
            << bytes;
    }
    return made[count] = root;
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

void BM_DropFolder (benchmark::State& state)
{
    const int count = (int) state.range (0);
    const auto& folder = folderOf (count);

    for (auto _ : state)
    {
        PelkaDravishAudioProcessor p;
        auto& playlist = p.getPlaylist();

        const double t0 = nowMs();
        p.getImporter().import ({folder.getFullPathName()});
        const double returned = nowMs() - t0;

        // The message loop runs as in a host: every slice is timed, so a stall shows.
        double longestSlice = 0.0, listed = 0.0, measured = 0.0;
        auto allMeasured = [&] { return !playlist.nextToMeasure().has_value() && !p.getImporter().isImporting(); };
        // And every row's whole-file loudness, as the report waits for.
        auto allLoudness = [&] { return allMeasured() && !playlist.nextForLoudness().has_value(); };
        while (!(listed > 0.0 && allLoudness()))
        {
            const double s0 = nowMs();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            longestSlice = std::max (longestSlice, nowMs() - s0 - 2.0);
            if (listed == 0.0 && !p.getImporter().isImporting() && playlist.size() == count)
                listed = nowMs() - t0;
            if (measured == 0.0 && listed > 0.0 && allMeasured())
                measured = nowMs() - t0;
        }
        state.counters["all_loudness_ms"] = nowMs() - t0;

        state.counters["drop_call_ms"] = returned;
        state.counters["longest_loop_stall_ms"] = std::max (0.0, longestSlice);
        state.counters["all_listed_ms"] = listed;
        state.counters["all_measured_ms"] = measured;
        state.counters["files_per_s_measured"] = count / (measured / 1000.0);
    }
}

void BM_PanelPaint (benchmark::State& state)
{
    const int rows = (int) state.range (0);
    juce::AudioFormatManager formats;
    Playlist playlist;
    FilePlayer player (formats);
    PlaylistPlayback playback (playlist, player);

    juce::Array<juce::File> files;
    for (int i = 0; i < rows; ++i)
        files.add (juce::File ("/nonexistent/take-" + juce::String (i) + ".wav"));
    playlist.add (files);
    for (int i = 0; i < rows; i += 2)
    {
        AudioFileMeasurement m;
        m.readable = true;
        m.durationSeconds = 1.0;
        playlist.storeMeasurement (i, files[i], m, {});
    }

    PlaylistPanel panel (playlist, playback, player);
    panel.setBounds (0, 0, 250, 700);
    panel.listBox.scrollToEnsureRowIsOnscreen (rows / 2);
    juce::Image image (juce::Image::ARGB, 250, 700, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
/** The heap the process has in use (what it allocated and has not freed). */
double residentMegabytes()
{
    return (double) mallinfo2().uordblks / (1024.0 * 1024.0);
}

void BM_RemoveAllRows (benchmark::State& state)
{
    const int rows = (int) state.range (0);
    juce::AudioFormatManager formats;
    Playlist playlist;
    FilePlayer player (formats);
    PlaylistPlayback playback (playlist, player);
    PlaylistPanel panel (playlist, playback, player);
    panel.setBounds (0, 0, 250, 700);

    juce::Array<juce::File> files;
    for (int i = 0; i < rows; ++i)
        files.add (
            juce::File ("/nonexistent/folder-" + juce::String (i / 1000) + "/take-" + juce::String (i) + ".wav"));
    const double before = residentMegabytes();
    playlist.add (files);
    for (int i = 0; i < rows; ++i)
    {
        AudioFileMeasurement m;
        m.readable = true;
        m.durationSeconds = 1.0;
        playlist.storeMeasurement (i, files[i], m, {});
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    const double listed = residentMegabytes();
    double removeMs = 0.0, deliveredMs = 0.0, undoMs = 0.0, removed = 0.0, forgotten = 0.0;

    for (auto _ : state)
    {
        // As the user does it: Ctrl+A in the list, then Delete; the call returns to the
        // message loop, which then delivers the change to the list.
        panel.listBox.selectRangeOfRows (0, rows);
        double t0 = nowMs();
        panel.listBox.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
        removeMs = nowMs() - t0;
        t0 = nowMs();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        deliveredMs = nowMs() - t0;
        if (playlist.size() != 0)
            state.SkipWithError ("rows left");
        removed = residentMegabytes();

        t0 = nowMs();
        panel.undoRemoval();
        undoMs = nowMs() - t0;
        if (playlist.size() != rows)
            state.SkipWithError ("undo did not restore every row");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // What the rows held once no undo keeps them: the next removal replaces the undo.
    panel.clearList();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    playlist.add ({juce::File ("/nonexistent/one more.wav")});
    const double t0 = nowMs();
    playlist.remove ({0});
    const double replaceMs = nowMs() - t0;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    forgotten = residentMegabytes();

    state.counters["remove_ms"] = removeMs;
    state.counters["removal_freeing_the_undo_ms"] = replaceMs;
    state.counters["delivered_ms"] = deliveredMs;
    state.counters["undo_ms"] = undoMs;
    state.counters["rows_heap_MB"] = listed - before;
    state.counters["kept_for_undo_heap_MB"] = removed - before;
    state.counters["undo_replaced_heap_MB"] = forgotten - before;
}
/** The report from the command line over the same folder as BM_DropFolder: its time to
    compare with that one's all_measured_ms, and the heap it holds at its peak. */
void BM_ReportCommand (benchmark::State& state)
{
    const int count = (int) state.range (0);
    const auto& folder = folderOf (count);
    static testhelpers::TempFolder out;
    for (auto _ : state)
    {
        const double heapBefore = residentMegabytes();
        double peakHeap = heapBefore;
        const double t0 = nowMs();
        const int status = ReportCommand::run (
            ReportCommand::parse ({"--report", out.getFile ("report.csv").getFullPathName(), folder.getFullPathName()}),
            [] (const juce::String&) {},
            [&] (const juce::String&) { peakHeap = std::max (peakHeap, residentMegabytes()); });
        const double ms = nowMs() - t0;
        if (status == ReportCommand::usageError)
            state.SkipWithError ("the report could not be written");
        state.counters["all_measured_ms"] = ms;
        state.counters["files_per_s_measured"] = count / (ms / 1000.0);
        state.counters["peak_heap_MB"] = peakHeap - heapBefore;
    }
}
} // namespace

BENCHMARK (BM_ReportCommand)->Arg (10000)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RemoveAllRows)->Arg (100000)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DropFolder)->Arg (10000)->Arg (100000)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PanelPaint)->Arg (10)->Arg (100000)->Unit (benchmark::kMillisecond);
