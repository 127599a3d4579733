#pragma once
// Standard MIDI File reader (formats 0 and 1, PPQ and SMPTE divisions, running status, tempo and
// time-signature meta events). Every length, count and byte is checked against the data: a broken
// file fails parse() with a message, never a read out of bounds. Header-only so tests include it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct MidiFileEvent {
    double seconds = 0.0;
    uint8_t data[3] = {0, 0, 0};
    uint8_t length = 0;  // 1 to 3
};

class MidiFile {
public:
    static constexpr size_t kMaxFileBytes = 64u << 20;

    struct TempoPoint {
        double seconds;
        double beats;
        double bpm;
    };

    MidiFile() { reset(); }

    bool load(const std::string& path) {
        reset();
        std::ifstream in(path, std::ios::binary);
        if (!in) return fail("cannot open MIDI file " + path);
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes)
            return fail("MIDI file too large or unreadable");
        in.seekg(0);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
            return fail("cannot read " + path);
        return parse(bytes.data(), bytes.size());
    }

    bool parse(const uint8_t* data, size_t size) {
        reset();
        Reader r{data, size, 0};
        uint32_t magic = 0, headerLength = 0;
        uint16_t format = 0, trackCount = 0, division = 0;
        if (!r.u32(magic) || magic != 0x4D546864) return fail("not a Standard MIDI File (no MThd)");
        if (!r.u32(headerLength) || headerLength < 6 || headerLength > r.left())
            return fail("bad MThd length");
        const size_t headerEnd = r.pos + headerLength;
        if (!r.u16(format) || !r.u16(trackCount) || !r.u16(division)) return fail("truncated MThd");
        r.pos = headerEnd;
        if (format > 1)
            return fail("MIDI file format " + std::to_string(format) + " is not supported (0 or 1 only)");
        if (division == 0) return fail("MIDI file division is 0");
        if ((division & 0x8000) != 0) {
            const int fps = -static_cast<int8_t>(division >> 8);
            const int ticksPerFrame = division & 0xFF;
            if (fps <= 0 || ticksPerFrame == 0) return fail("bad SMPTE division");
            ticksPerSecond_ = (fps == 29 ? 29.97 : fps) * ticksPerFrame;
        } else {
            ticksPerQuarter_ = division;
        }

        std::vector<Raw> raw;
        std::vector<TempoTick> tempos;
        int tracksRead = 0;
        while (r.left() >= 8 && tracksRead < trackCount) {
            uint32_t id = 0, length = 0;
            r.u32(id);
            r.u32(length);
            if (length > r.left()) return fail("track chunk runs past the end of the file");
            if (id == 0x4D54726B) {
                if (!readTrack(data + r.pos, length, tracksRead, raw, tempos)) return false;
                ++tracksRead;
            }
            r.pos += length;  // unknown chunks are skipped
        }
        if (tracksRead < trackCount) return fail("MIDI file holds fewer tracks than its header says");

        // Merge tracks by tick, keeping file order (track, then position) for equal ticks.
        std::stable_sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        std::stable_sort(tempos.begin(), tempos.end(),
                         [](const TempoTick& a, const TempoTick& b) { return a.tick < b.tick; });
        buildTempoMap(tempos);
        events_.reserve(raw.size());
        for (const Raw& e : raw) {
            MidiFileEvent out = e.event;
            out.seconds = tickToSeconds(e.tick);
            events_.push_back(out);
        }
        return true;
    }

    // For built-in material: events given in seconds at a fixed tempo.
    void setEvents(std::vector<MidiFileEvent> events, double bpm) {
        reset();
        tempoMap_ = {{0.0, 0.0, bpm > 0.0 ? bpm : 120.0}};
        events_ = std::move(events);
        std::stable_sort(events_.begin(), events_.end(), [](const MidiFileEvent& a, const MidiFileEvent& b) {
            return a.seconds < b.seconds;
        });
    }

    const std::vector<MidiFileEvent>& events() const { return events_; }
    const std::vector<TempoPoint>& tempoMap() const { return tempoMap_; }
    const std::string& error() const { return error_; }
    int timeSigNumerator() const { return timeSigNumerator_; }
    int timeSigDenominator() const { return timeSigDenominator_; }
    double lengthSeconds() const { return events_.empty() ? 0.0 : events_.back().seconds; }

    double tempoAt(double seconds) const { return segmentAt(seconds).bpm; }
    // Position in quarter notes.
    double beatsAt(double seconds) const {
        const TempoPoint& p = segmentAt(seconds);
        return p.beats + (seconds - p.seconds) * p.bpm / 60.0;
    }

private:
    struct Reader {
        const uint8_t* data;
        size_t size;
        size_t pos;
        size_t left() const { return size - pos; }
        bool u8(uint8_t& v) {
            if (pos >= size) return false;
            v = data[pos++];
            return true;
        }
        bool u16(uint16_t& v) {
            if (left() < 2) return false;
            v = static_cast<uint16_t>(data[pos] << 8 | data[pos + 1]);
            pos += 2;
            return true;
        }
        bool u32(uint32_t& v) {
            if (left() < 4) return false;
            v = static_cast<uint32_t>(data[pos]) << 24 | static_cast<uint32_t>(data[pos + 1]) << 16 |
                static_cast<uint32_t>(data[pos + 2]) << 8 | data[pos + 3];
            pos += 4;
            return true;
        }
        // Variable-length quantity of at most 4 bytes.
        bool vlq(uint32_t& v) {
            v = 0;
            for (int i = 0; i < 4; ++i) {
                uint8_t b = 0;
                if (!u8(b)) return false;
                v = (v << 7) | (b & 0x7F);
                if ((b & 0x80) == 0) return true;
            }
            return false;
        }
    };
    struct Raw {
        uint64_t tick;
        uint64_t order;
        MidiFileEvent event;
    };
    struct TempoTick {
        uint64_t tick;
        double bpm;
    };

    bool fail(const std::string& message) {
        error_ = message;
        events_.clear();
        return false;
    }

    void reset() {
        events_.clear();
        error_.clear();
        tempoMap_ = {{0.0, 0.0, 120.0}};
        tempoTicks_.clear();
        ticksPerQuarter_ = 0;
        ticksPerSecond_ = 0.0;
        timeSigNumerator_ = 4;
        timeSigDenominator_ = 4;
        timeSigSeen_ = false;
    }

    bool readTrack(const uint8_t* data, size_t size, int track, std::vector<Raw>& raw,
                   std::vector<TempoTick>& tempos) {
        Reader r{data, size, 0};
        uint64_t tick = 0;
        uint8_t running = 0;
        const std::string where = "track " + std::to_string(track + 1) + ": ";
        while (r.left() > 0) {
            uint32_t delta = 0;
            if (!r.vlq(delta)) return fail(where + "bad delta time");
            tick += delta;
            uint8_t status = 0;
            if (!r.u8(status)) return fail(where + "event missing after delta time");
            if (status == 0xFF) {
                uint8_t type = 0;
                uint32_t length = 0;
                if (!r.u8(type) || !r.vlq(length) || length > r.left()) return fail(where + "bad meta event");
                const uint8_t* body = data + r.pos;
                if (type == 0x51 && length == 3) {
                    const uint32_t usPerQuarter =
                        static_cast<uint32_t>(body[0]) << 16 | body[1] << 8 | body[2];
                    if (usPerQuarter > 0) tempos.push_back({tick, 60000000.0 / usPerQuarter});
                } else if (type == 0x58 && length >= 2 && !timeSigSeen_ && body[1] < 8 && body[0] > 0) {
                    timeSigNumerator_ = body[0];
                    timeSigDenominator_ = 1 << body[1];
                    timeSigSeen_ = true;
                }
                r.pos += length;
                if (type == 0x2F) return true;
                running = 0;
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                uint32_t length = 0;
                if (!r.vlq(length) || length > r.left()) return fail(where + "bad system exclusive event");
                r.pos += length;
                running = 0;
                continue;
            }
            uint8_t first = 0;
            if (status < 0x80) {
                if (running == 0) return fail(where + "data byte without a running status");
                first = status;
                status = running;
            } else if (status >= 0xF0) {
                // System common or real-time bytes have no place in a file; skip their data.
                const size_t skip = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
                if (skip > r.left()) return fail(where + "truncated system message");
                r.pos += skip;
                running = 0;
                continue;
            } else {
                running = status;
                if (!r.u8(first)) return fail(where + "truncated channel message");
            }
            MidiFileEvent e;
            e.data[0] = status;
            e.data[1] = first & 0x7F;
            const uint8_t kind = status & 0xF0;
            if (kind == 0xC0 || kind == 0xD0) {
                e.length = 2;
            } else {
                uint8_t second = 0;
                if (!r.u8(second)) return fail(where + "truncated channel message");
                e.data[2] = second & 0x7F;
                e.length = 3;
            }
            raw.push_back({tick, raw.size(), e});
        }
        return true;  // a track without end-of-track meta is accepted
    }

    void buildTempoMap(const std::vector<TempoTick>& tempos) {
        tempoTicks_.clear();
        if (ticksPerQuarter_ == 0) {
            // SMPTE time: seconds are fixed; the tempo stays at 120 for the transport.
            tempoMap_ = {{0.0, 0.0, 120.0}};
            return;
        }
        tempoTicks_.push_back({0, 120.0});
        for (const TempoTick& t : tempos) {
            if (t.tick == tempoTicks_.back().tick)
                tempoTicks_.back().bpm = t.bpm;
            else
                tempoTicks_.push_back(t);
        }
        tempoMap_.clear();
        double seconds = 0.0;
        for (size_t i = 0; i < tempoTicks_.size(); ++i) {
            if (i > 0) {
                const double ticks = static_cast<double>(tempoTicks_[i].tick - tempoTicks_[i - 1].tick);
                seconds += ticks / ticksPerQuarter_ * 60.0 / tempoTicks_[i - 1].bpm;
            }
            tempoMap_.push_back(
                {seconds, static_cast<double>(tempoTicks_[i].tick) / ticksPerQuarter_, tempoTicks_[i].bpm});
        }
    }

    double tickToSeconds(uint64_t tick) const {
        if (ticksPerQuarter_ == 0) return static_cast<double>(tick) / ticksPerSecond_;
        size_t i = 0;
        while (i + 1 < tempoTicks_.size() && tempoTicks_[i + 1].tick <= tick)
            ++i;
        const double ticks = static_cast<double>(tick - tempoTicks_[i].tick);
        return tempoMap_[i].seconds + ticks / ticksPerQuarter_ * 60.0 / tempoTicks_[i].bpm;
    }

    const TempoPoint& segmentAt(double seconds) const {
        size_t i = 0;
        while (i + 1 < tempoMap_.size() && tempoMap_[i + 1].seconds <= seconds)
            ++i;
        return tempoMap_[i];
    }

    std::vector<MidiFileEvent> events_;
    std::vector<TempoPoint> tempoMap_;
    std::vector<TempoTick> tempoTicks_;
    std::string error_;
    unsigned ticksPerQuarter_ = 0;
    double ticksPerSecond_ = 0.0;
    int timeSigNumerator_ = 4;
    int timeSigDenominator_ = 4;
    bool timeSigSeen_ = false;
};

// Writes events (times in seconds at one fixed tempo) as a format 0 file of 480 ticks per quarter
// note, so that a phrase made in code can be played by any host that reads MIDI files.
inline bool writeMidiFile(const std::string& path, std::vector<MidiFileEvent> events, double bpm) {
    if (!(bpm > 0.0)) bpm = 120.0;
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.seconds < b.seconds; });
    constexpr unsigned kTicks = 480;
    std::vector<uint8_t> track;
    auto vlq = [&](uint32_t v) {
        uint8_t bytes[5];
        int n = 0;
        do {
            bytes[n++] = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        while (n > 1)
            track.push_back(bytes[--n] | 0x80);
        track.push_back(bytes[0]);
    };
    const uint32_t usPerQuarter = static_cast<uint32_t>(60000000.0 / bpm + 0.5);
    vlq(0);
    track.insert(track.end(), {0xFF, 0x51, 0x03, static_cast<uint8_t>(usPerQuarter >> 16),
                               static_cast<uint8_t>(usPerQuarter >> 8), static_cast<uint8_t>(usPerQuarter)});
    uint32_t lastTick = 0;
    for (const MidiFileEvent& e : events) {
        if (e.length < 1 || e.length > 3) continue;
        const double at = std::max(0.0, e.seconds) * bpm / 60.0 * kTicks + 0.5;
        const uint32_t tick = std::max(lastTick, static_cast<uint32_t>(at));
        vlq(tick - lastTick);
        lastTick = tick;
        track.insert(track.end(), e.data, e.data + e.length);
    }
    vlq(0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file = {'M', 'T', 'h',         'd',           0,   0,   0,   6,  0, 0,
                                 0,   1,   kTicks >> 8, kTicks & 0xFF, 'M', 'T', 'r', 'k'};
    const uint32_t size = static_cast<uint32_t>(track.size());
    file.insert(file.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                             static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out.flush());
}
