#pragma once
// A launch while a copy of this application folder runs only hands its request over (the
// capture key's `varno --capture`, a URL, a reopen) and leaves. It is told apart before the
// full start: reading the state and the fonts ahead and opening the toolkit's display cost such
// a launch most of its time, and a person waits on it after pressing the capture key.
#include <optional>

namespace varno::handover {

// The environment variable a start that found nobody to hand over to sets for its second try.
inline constexpr const char *kFullStart = "VARNO_FULL_START";

// Whether a copy answers on this application folder's control socket (a connect, nothing sent).
bool copyListening();

// Hands the launch's request to the running copy over the session bus, before any of the toolkit
// starts: one private connection and the call. The exit code when it was handed over (or could
// not be); nothing when there is no bus or no copy owns the bus name after all, and the launch
// must start in full.
std::optional<int> forward(int argc, char **argv);

// Starts this executable again in full with the same arguments; returns only on failure.
void startInFull(char **argv);

} // namespace varno::handover
