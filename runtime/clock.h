// The clock read at start-up, and the user-interrupt catcher installed with it.
#pragma once
#include <csignal>
#include <cstdint>

namespace runtime {

extern volatile std::sig_atomic_t interrupt_pending;

// Minutes since midnight, day 1..31, month 1..12 and four-digit year of local time (fixed
// fallback values when local time cannot be had); installs the interrupt catcher.
void read_clock(int32_t& minutes, int32_t& day, int32_t& month, int32_t& year);

// Installs the catcher for SIGINT unless the signal was already handled otherwise.
void install_interrupt_catcher();

}  // namespace runtime
