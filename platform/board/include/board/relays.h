#pragma once

// The relay outputs, each the state file named after the relay ("relay_s1"),
// holding "on" or "off".
namespace board {

// Switches one relay (a number of _RelaisNameEnum other than 4); on the board the
// coil is released after `offDelayMs`, which the simulation does not wait for.
// Other numbers switch nothing.
void SwitchRelais(int relay, bool on, unsigned int offDelayMs);

} // namespace board
