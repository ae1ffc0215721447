// MIDI input.
//
// A program opens an input device with a callback, starts it, and receives
// each short message (MIM_DATA: param1 the message as status | data1 << 8 |
// data2 << 16, param2 the milliseconds since the start) and each System
// Exclusive block (MIM_LONGDATA: param1 points to a midiinblock_t that is
// valid during the call) on the device's own thread. MIM_OPEN and
// MIM_CLOSE come inside the open and close calls. A callback must not close
// its device.
//
// Devices: the sources added with I_MidiInAddDevice (the in-process injector
// that tests use) come first, then, where the system has an ALSA sequencer,
// this program's own input port (other programs connect their outputs to
// it) and after it every readable port of the other sequencer clients (the
// device connects that port to the program's own port). Device -1 is the
// first device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/i_mmresult.h"

enum : int { MIM_OPEN = 1, MIM_CLOSE = 2, MIM_DATA = 3, MIM_LONGDATA = 4 };

struct midiinblock_t {
  const uint8_t* data = nullptr;
  size_t length = 0;
};

class TMidiIn;
using midiincallback_t = void (*)(TMidiIn* handle, int message, void* instance, uintptr_t param1, uintptr_t param2);

// A source of input messages. Start hands it the routine through which it
// delivers raw message bytes (a short message of 1 to 3 bytes, or a whole
// SysEx block from 0xF0); Stop returns only when no delivery runs any more.
class TMidiInSource {
 public:
  virtual ~TMidiInSource() = default;
  virtual int Start(std::function<void(const uint8_t*, size_t)> deliver) = 0;
  virtual void Stop() = 0;
};

using midiinsourcefactory_t = std::function<std::unique_ptr<TMidiInSource>(int& error)>;
// Adds a source device, listed after the added ones before it, or before all
// of them when `first` is set; the result names it for I_MidiInRemoveDevice.
int I_MidiInAddDevice(const std::string& name, midiinsourcefactory_t factory, bool first = true);
void I_MidiInRemoveDevice(int id);

int I_MidiInGetNumDevs();
std::string I_MidiInDeviceName(int device);  // empty for an unknown device
int I_MidiInOpen(TMidiIn** in, int device, midiincallback_t callback, void* instance);
int I_MidiInStart(TMidiIn* h);
int I_MidiInStop(TMidiIn* h);
int I_MidiInClose(TMidiIn* h);

// The in-process source: whatever is injected while a device opened on it
// runs reaches that device's callback on the injecting thread.
class TMidiInjector {
 public:
  ~TMidiInjector();
  int Install(bool first = true, const std::string& name = "Injector");
  void Remove();
  // False when no open device of this injector is started.
  bool Short(uint32_t message);
  bool Long(const std::vector<uint8_t>& block);

 private:
  friend class TInjectedSource;
  std::mutex lock_;
  std::function<void(const uint8_t*, size_t)> deliver_;
  int id_ = -1;
};

// Whether the system has an ALSA sequencer that this program can open.
bool I_MidiInHaveSequencer();
