#include "tools/vsthost/MidiFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Builds a Standard MIDI File field by field.
struct SmfBuilder {
    std::vector<uint8_t> bytes;
    void u16(unsigned v) { bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v)}); }
    void u32(uint32_t v) {
        bytes.insert(bytes.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    void header(unsigned format, unsigned tracks, unsigned division) {
        bytes.insert(bytes.end(), {'M', 'T', 'h', 'd'});
        u32(6);
        u16(format);
        u16(tracks);
        u16(division);
    }
    void track(const std::vector<uint8_t>& body) {
        bytes.insert(bytes.end(), {'M', 'T', 'r', 'k'});
        u32(static_cast<uint32_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
};

// 480 ticks per quarter; 120 BPM for the first quarter, then 60 BPM.
std::vector<uint8_t> tempoChangeSong() {
    SmfBuilder b;
    b.header(1, 2, 480);
    b.track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // 500000 us per quarter
             0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // at tick 480: 1000000 us
             0x00, 0xFF, 0x2F, 0x00});
    b.track({0x00, 0x90, 60,   100,  // note on at 0
             0x83, 0x60, 64,   90,   // running status: note on at tick 480 (0.5 s)
             0x83, 0x60, 60,   0,    // running status, velocity 0, at tick 960 (1.5 s)
             0x00, 0xC0, 5,          // program change, one data byte
             0x00, 0x7F,             // data byte under running status 0xC0
             0x00, 0xFF, 0x2F, 0x00});
    return b.bytes;
}

TEST(MidiFile, RunningStatusAndTempoChange) {
    const std::vector<uint8_t> song = tempoChangeSong();
    MidiFile file;
    ASSERT_TRUE(file.parse(song.data(), song.size())) << file.error();
    const auto& e = file.events();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_DOUBLE_EQ(e[0].seconds, 0.0);
    EXPECT_EQ(e[0].data[1], 60);
    EXPECT_DOUBLE_EQ(e[1].seconds, 0.5);
    EXPECT_EQ(e[1].data[0], 0x90);
    EXPECT_EQ(e[1].data[1], 64);
    EXPECT_EQ(e[1].length, 3);
    EXPECT_DOUBLE_EQ(e[2].seconds, 1.5);
    EXPECT_EQ(e[2].data[2], 0);
    EXPECT_EQ(e[3].length, 2);
    EXPECT_EQ(e[4].data[0], 0xC0);
    EXPECT_EQ(e[4].data[1], 0x7F);
    EXPECT_DOUBLE_EQ(file.lengthSeconds(), 1.5);
    EXPECT_DOUBLE_EQ(file.tempoAt(0.2), 120.0);
    EXPECT_DOUBLE_EQ(file.tempoAt(1.0), 60.0);
    EXPECT_DOUBLE_EQ(file.beatsAt(0.5), 1.0);
    EXPECT_DOUBLE_EQ(file.beatsAt(1.5), 2.0);
}

TEST(MidiFile, BrokenFilesFailCleanly) {
    const std::vector<uint8_t> good = tempoChangeSong();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (size_t cut : {size_t{0}, size_t{4}, size_t{13}, size_t{30}, good.size() - 3}) {
        cases.push_back(
            {"Cut", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))});
    }
    std::vector<uint8_t> longTrack = good;
    longTrack[18 + 3] = 0xFF;  // first track length far beyond the file
    cases.push_back({"TrackLengthTooLarge", longTrack});
    SmfBuilder noStatus;
    noStatus.header(0, 1, 96);
    noStatus.track({0x00, 0x40, 0x40});
    cases.push_back({"DataWithoutStatus", noStatus.bytes});
    SmfBuilder badMeta;
    badMeta.header(0, 1, 96);
    badMeta.track({0x00, 0xFF, 0x01, 0x7F, 'a'});
    cases.push_back({"MetaLengthTooLarge", badMeta.bytes});
    SmfBuilder format2;
    format2.header(2, 1, 96);
    format2.track({0x00, 0xFF, 0x2F, 0x00});
    cases.push_back({"Format2", format2.bytes});
    SmfBuilder longVlq;
    longVlq.header(0, 1, 96);
    longVlq.track({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1});
    cases.push_back({"DeltaOfFiveBytes", longVlq.bytes});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile file;
        EXPECT_FALSE(file.parse(c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(file.error().empty());
        EXPECT_TRUE(file.events().empty());
    }
}

TEST(MidiFile, SmpteDivisionCountsSeconds) {
    SmfBuilder b;
    b.header(0, 1, 0xE728);  // 25 frames of 40 ticks: 1000 ticks per second
    b.track({0x87, 0x68, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00});  // delta 1000
    MidiFile file;
    ASSERT_TRUE(file.parse(b.bytes.data(), b.bytes.size())) << file.error();
    ASSERT_EQ(file.events().size(), 1u);
    EXPECT_DOUBLE_EQ(file.events()[0].seconds, 1.0);
}

}  // namespace
