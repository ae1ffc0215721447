// Where the engine's mixer (i_mixer.h) sends its output, and how the audio
// threads report trouble.
//
// Outputs:
//   - device: the SDL2 audio device (48000 Hz, 16-bit stereo); with
//     SDL_AUDIODRIVER=dummy it runs without sound hardware;
//   - null: a thread of our own that renders and discards in real time;
//   - manual: nothing renders by itself; the caller drives I_Mixer().Render
//     (tests, offline capture).
// The sound and music layers call I_AudioEnsureOutput when they open: the
// first call starts the device, or the null output when the device cannot
// be opened. An output chosen before (I_AudioStartOutput) is kept.
//
// Audio threads (the device callback, MIDI scheduler and wave-out threads)
// never end the program. A fatal condition found there is posted with
// I_AudioPostFatal; the main thread collects it with I_AudioTakeFatal once
// per pass and reports it through the engine's error path.
#pragma once

#include <string>

enum class audiooutput_t { none, device, null, manual };

// Starts the given output (stopping the one that runs). False when the device
// cannot be opened; the output is then none. `none` stops the output.
bool I_AudioStartOutput(audiooutput_t kind);
void I_AudioStopOutput();
audiooutput_t I_AudioOutput();
// Starts the device, or the null output when that fails, unless an output
// already runs or manual driving was chosen.
void I_AudioEnsureOutput();
// The SDL error text of the last failed device start ("" when none).
std::string I_AudioLastError();
// The system sound library (ALSA) writes its own messages to stderr when it
// finds no card or sequencer; the program goes on without one (the null
// output, no MIDI input), so from the first call on they are dropped.
void I_AudioQuietSystemMessages();

// The first message posted is kept until taken; later ones are dropped.
void I_AudioPostFatal(const std::string& message);
bool I_AudioTakeFatal(std::string& message);

// Messages of the audio libraries (a soundfont that does not load, ...) go
// to this hook; the engine points it at its log. Unset they go to stderr.
// It may be called from any thread.
void I_AudioSetMessageHook(void (*hook)(const std::string& message));
void I_AudioMessage(const std::string& message);
