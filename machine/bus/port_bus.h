#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace machine::bus {

// Something on the I/O bus that answers reads and takes writes on the ports it claims.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual std::uint8_t readPort(std::uint16_t port) = 0;
    virtual void writePort(std::uint16_t port, std::uint8_t value) = 0;
};

// Takes one line of trace.
using Tracer = std::function<void(const std::string& line)>;

// The I/O bus: byte reads and writes go to whatever device claims the port; a port nobody
// claims reads 0xFF, as an empty ISA bus does. It also keeps the processor's interrupt flag.
//
// With a tracer, every access is one line: "out 331 D4", "in 331 3F", "cli", "sti" (port and
// value in upper-case hexadecimal).
class PortBus {
public:
    // A device's hold on one port, given back when the claim is destroyed.
    class Claim {
    public:
        Claim() = default;
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;
        ~Claim();
        void release();

    private:
        friend class PortBus;
        Claim(PortBus* bus, std::uint16_t port) : bus_(bus), port_(port) {}
        PortBus* bus_ = nullptr;
        std::uint16_t port_ = 0;
    };

    static constexpr std::uint8_t kFloating = 0xFF;

    // A port already claimed stays with its first device; the claim returned is then empty.
    [[nodiscard]] Claim claim(std::uint16_t port, PortDevice& device);
    bool claimed(std::uint16_t port) const { return devices_.count(port) != 0; }

    std::uint8_t in(std::uint16_t port);
    void out(std::uint16_t port, std::uint8_t value);

    void disableInterrupts();
    void enableInterrupts();
    bool interruptsEnabled() const { return interruptsEnabled_; }

    void setTracer(Tracer tracer) { tracer_ = std::move(tracer); }
    bool tracing() const { return static_cast<bool>(tracer_); }
    void trace(const std::string& line) const {
        if (tracer_) tracer_(line);
    }

private:
    std::map<std::uint16_t, PortDevice*> devices_;
    bool interruptsEnabled_ = true;
    Tracer tracer_;
};

}  // namespace machine::bus
