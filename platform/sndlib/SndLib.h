#pragma once

#include <cstdint>

// The audio-file reading calls of the sample import, in the shape of the sndlib library, over
// libsndfile. Only WAVE (also extensible WAVE) and AIFF headers count as readable; the header
// type comes from the file's own first bytes, so AIFF-C, RF64, RIFX and every other container
// libsndfile could decode are told apart and refused by the caller. Inside an accepted header
// the data must be PCM of 8 to 32 bits, 32- or 64-bit float, or mu-law or A-law; a header whose
// data cannot be read has no type (MUS_UNKNOWN_HEADER). Only regular files are opened.
//
// Threads: every call may be made from any thread; descriptors are not shared between
// threads. mus_header_base_note answers for the last header the calling thread read.

enum : int {
    MUS_UNKNOWN_HEADER = 0,
    MUS_AIFC = 2,
    MUS_RIFF = 3,
    MUS_RF64 = 4,
    MUS_AIFF = 49,
};

// A descriptor for mus_sound_read, or -1 when the file cannot be opened or read.
int mus_sound_open_input(const char* path);
int mus_sound_close_input(int fd);

// Header queries by path; they answer from the open descriptor of that path when there is
// one, else read the header afresh. 0 (or MUS_UNKNOWN_HEADER) for an unreadable file.
int mus_sound_header_type(const char* path);
int mus_sound_srate(const char* path);
// Sample values, all channels together.
int64_t mus_sound_samples(const char* path);
int mus_sound_chans(const char* path);
// MIDI base note of the header just read (WAVE "smpl" unity note, AIFF "INST" base note); 0
// when it names none or a value outside 1 .. 127.
int mus_header_base_note();

// Reads the sample values first .. last (all channels interleaved, frame by frame) into
// bufs[0] as floats at full scale +-1.0. chans must be 1. Answers the number of values read,
// which falls short only when the file holds fewer, or -1 on failure.
int64_t mus_sound_read(int fd, int64_t first, int64_t last, int chans, float** bufs);
