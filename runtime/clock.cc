#include "runtime/clock.h"

#include <ctime>

namespace runtime {

volatile std::sig_atomic_t interrupt_pending = 0;

namespace {

extern "C" void catch_interrupt(int) { interrupt_pending = 1; }

}  // namespace

void install_interrupt_catcher() {
  struct sigaction action {};
  action.sa_handler = catch_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  struct sigaction previous {};
  if (sigaction(SIGINT, &action, &previous) != 0) return;
  // Where the parent ignored or handled the signal, its choice stands.
  if (previous.sa_handler != SIG_DFL) sigaction(SIGINT, &previous, nullptr);
}

void read_clock(int32_t& minutes, int32_t& day, int32_t& month, int32_t& year) {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  if (now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) != nullptr) {
    minutes = local.tm_hour * 60 + local.tm_min;
    day = local.tm_mday;
    month = local.tm_mon + 1;
    year = local.tm_year + 1900;
  } else {
    // No local time to be had: midnight, 1 January 2000.
    minutes = 0;
    day = 1;
    month = 1;
    year = 2000;
  }
  install_interrupt_catcher();
}

}  // namespace runtime
