/*
 * Turns a close signal into a close request, ignoring the wait time.
 */
#include "host/headless_display.h"

#include "host/close_signals.h"

namespace host {

void HeadlessDisplay::collectInput(machine::InputSink& sink, int /*waitMs*/) {
    if (closeSignalled()) sink.closeRequested();
}

}  // namespace host
