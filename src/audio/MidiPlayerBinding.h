// Where the MIDI player library's exports come from: on the desktop a shared library loaded by
// name at run time (MidiPlayerBinding.cpp), in a web page the library linked into the program
// itself (MidiPlayerBindingWeb.cpp). Internal to MidiPlayer.cpp.
#pragma once

// Lets the library go once its table is gone.
void UnbindMidiPlayer();
