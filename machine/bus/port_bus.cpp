/*
 * Routes byte reads and writes to the device registered for a port in a map, and traces them when
 * a tracer is set. A Claim owns one map entry through a pointer back to the bus, so the bus must
 * outlive its claims.
 */
#include "machine/bus/port_bus.h"

#include <cstdio>
#include <utility>

namespace machine::bus {

namespace {

std::string accessLine(const char* direction, std::uint16_t port, std::uint8_t value) {
    char line[24];
    std::snprintf(line, sizeof line, "%s %03X %02X", direction, static_cast<unsigned>(port),
                  static_cast<unsigned>(value));
    return line;
}

}  // namespace

// The source loses its bus pointer, so its destructor cannot erase the entry now held here.
PortBus::Claim::Claim(Claim&& other) noexcept
    : bus_(std::exchange(other.bus_, nullptr)), port_(other.port_) {}

PortBus::Claim& PortBus::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        // Gives back the port held so far; overwriting it first would leave that entry in the map
        // with no owner.
        release();
        bus_ = std::exchange(other.bus_, nullptr);
        port_ = other.port_;
    }
    return *this;
}

PortBus::Claim::~Claim() { release(); }

void PortBus::Claim::release() {
    if (bus_) bus_->devices_.erase(port_);
    bus_ = nullptr;
}

PortBus::Claim PortBus::claim(std::uint16_t port, PortDevice& device) {
    if (!devices_.emplace(port, &device).second) return Claim{};
    return Claim{this, port};
}

std::uint8_t PortBus::in(std::uint16_t port) {
    const auto it = devices_.find(port);
    const std::uint8_t value = it == devices_.end() ? kFloating : it->second->readPort(port);
    if (tracer_) tracer_(accessLine("in", port, value));
    return value;
}

void PortBus::out(std::uint16_t port, std::uint8_t value) {
    // Traced before the device acts, so lines the write itself causes follow it.
    if (tracer_) tracer_(accessLine("out", port, value));
    const auto it = devices_.find(port);
    if (it != devices_.end()) it->second->writePort(port, value);
}

void PortBus::disableInterrupts() {
    interruptsEnabled_ = false;
    trace("cli");
}

void PortBus::enableInterrupts() {
    interruptsEnabled_ = true;
    trace("sti");
}

}  // namespace machine::bus
