#pragma once

namespace host {

// While it lives, what the video libraries print straight to stderr while SDL probes for a
// desktop (Wayland's complaints when there is none, say) goes nowhere: SDL's own error says
// what went wrong, once.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace host
