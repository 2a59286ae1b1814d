#pragma once
// The press rules' own link: forgetPointer() (PressRule.h) also forgets what the resting-pointer
// rule (PointerRest.h) knows of the pointer.

namespace varno::kit {

// Forgets where the hand last put the pointer and what lay there, as a new process knows nothing.
void forgetRest();

} // namespace varno::kit
