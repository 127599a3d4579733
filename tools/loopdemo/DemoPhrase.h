#pragma once
// The loop player's demo phrase: a program set up on the demo library (a drum loop fitted to the
// phrase's tempo, a filtered bass loop fitted too, a pitched one-shot, a reversed one-shot, each on
// its own output pair), played through a loaded bundle into a WAV file and measured.

#include <cstdio>
#include <string>

class ContentIndex;
class PluginHost;

// Answers 0 when every pair sounded and stayed finite, 1 on failure, 3 when a pair was silent.
int playDemoPhrase(PluginHost& host, const ContentIndex& index, const std::string& outPath,
                   std::FILE* report);
