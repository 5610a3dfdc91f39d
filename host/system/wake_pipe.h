#pragma once

namespace host {

// A pipe that ends a thread's poll() from any other thread, or from a signal handler: the
// thread polls fd() for input along with what it waits on, and drains it when it wakes. Both
// ends are non-blocking, so that a wake never waits, and wakes that come while one is pending
// are one.
class WakePipe {
public:
    // Whether it could be had is valid(); error() says why not.
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool valid() const { return ends_[0] >= 0; }
    int error() const { return error_; }
    int fd() const { return ends_[0]; }

    // Async-signal-safe.
    void wake() const noexcept;
    void drain() const noexcept;

private:
    int ends_[2] = {-1, -1};
    int error_ = 0;
};

}  // namespace host
