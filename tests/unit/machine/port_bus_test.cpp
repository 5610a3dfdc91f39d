// The I/O bus: claims route accesses to their device, nobody's ports float high, the interrupt
// flag is kept, and every access can be traced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/bus/port_bus.h"

namespace {

using machine::bus::PortBus;
using machine::bus::PortDevice;

// Answers every read with one value and keeps what was written.
class Register : public PortDevice {
public:
    explicit Register(std::uint8_t answer) : value(answer) {}
    // Records the port before answering, so a test can prove which device a read reached, and also
    // that a device was not asked at all.
    std::uint8_t readPort(std::uint16_t port) override {
        reads.push_back(port);
        return value;
    }
    void writePort(std::uint16_t port, std::uint8_t v) override { writes.emplace_back(port, v); }
    std::uint8_t value;
    std::vector<std::uint16_t> reads;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
};

TEST(PortBus, AccessesGoToTheClaimingDeviceAndNobodysPortsFloat) {
    PortBus bus;
    Register a(0x12), b(0x34);
    // The claims need names: a claim gives its port back when destroyed, so an unnamed result
    // would free 0x330 again at the end of this statement.
    const auto claimA = bus.claim(0x330, a);
    const auto claimB = bus.claim(0x331, b);

    EXPECT_EQ(bus.in(0x330), 0x12);
    EXPECT_EQ(bus.in(0x331), 0x34);
    EXPECT_EQ(bus.in(0x332), PortBus::kFloating);
    bus.out(0x331, 0xD4);
    bus.out(0x332, 0x99);  // nobody's: goes nowhere

    EXPECT_EQ(a.reads, std::vector<std::uint16_t>{0x330});
    EXPECT_EQ(b.reads, std::vector<std::uint16_t>{0x331});
    EXPECT_TRUE(a.writes.empty());
    ASSERT_EQ(b.writes.size(), 1u);
    EXPECT_EQ(b.writes[0], std::make_pair(std::uint16_t{0x331}, std::uint8_t{0xD4}));
}

TEST(PortBus, AClaimGivesItsPortBackWhenDestroyedAndTheFirstClaimantKeepsIt) {
    PortBus bus;
    Register first(1), second(2);
    {
        const auto claim = bus.claim(0x330, first);
        // Held to the end of the scope beside the winning claim. Locals die in reverse order, so
        // this one goes first, and the port must read as unclaimed once both are gone.
        const auto refused = bus.claim(0x330, second);
        EXPECT_EQ(bus.in(0x330), 1);
        EXPECT_TRUE(second.reads.empty());
    }
    EXPECT_FALSE(bus.claimed(0x330));
    EXPECT_EQ(bus.in(0x330), PortBus::kFloating);

    // A moved claim still holds its port; releasing the moved-from one does nothing.
    auto claim = bus.claim(0x330, second);
    PortBus::Claim moved = std::move(claim);
    claim.release();
    EXPECT_EQ(bus.in(0x330), 2);
    moved.release();
    EXPECT_EQ(bus.in(0x330), PortBus::kFloating);
}

TEST(PortBus, KeepsTheInterruptFlag) {
    PortBus bus;
    EXPECT_TRUE(bus.interruptsEnabled());
    bus.disableInterrupts();
    EXPECT_FALSE(bus.interruptsEnabled());
    // The flag is a plain on/off state, not a nesting count: after two disables, a single enable
    // must turn interrupts back on.
    bus.disableInterrupts();
    EXPECT_FALSE(bus.interruptsEnabled());
    bus.enableInterrupts();
    EXPECT_TRUE(bus.interruptsEnabled());
}

TEST(PortBus, TracesEachAccessAsOneLineInUpperCaseHex) {
    PortBus bus;
    Register mpu(0xFE);
    const auto claim = bus.claim(0x330, mpu);
    std::vector<std::string> lines;
    bus.setTracer([&](const std::string& line) { lines.push_back(line); });

    bus.disableInterrupts();
    // No device claims 0x331 here, yet the access must still be traced. The tracer sees traffic on
    // the bus, not traffic that found a device.
    bus.out(0x331, 0xD4);
    bus.in(0x330);
    bus.in(0x20);  // floating, three digits wide
    bus.enableInterrupts();
    bus.out(0x330, 0x0A);

    // The order matters as much as the text: cli and sti share one stream with the port accesses,
    // in the order they happened.
    const std::vector<std::string> expected = {"cli",       "out 331 D4", "in 330 FE",
                                               "in 020 FF", "sti",        "out 330 0A"};
    EXPECT_EQ(lines, expected);
}

}  // namespace
