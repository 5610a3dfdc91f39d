#pragma once

#include "machine/display.h"

namespace host {

// No window: nothing is shown, and the only input is a close signal.
class HeadlessDisplay : public machine::Display {
public:
    void collectInput(machine::InputSink& sink, int waitMs) override;
};

}  // namespace host
