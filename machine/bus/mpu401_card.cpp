#include "machine/bus/mpu401_card.h"

#include <cstdio>
#include <string>

#include "machine/midi/message.h"

namespace machine::bus {

Mpu401Card::Mpu401Card(PortBus& bus, midi::MidiOutput& output,
                       std::optional<midi::ProgramMap> programMap, std::uint16_t dataPort)
    : bus_(bus),
      output_(output),
      programMap_(programMap),
      dataPort_(dataPort),
      dataClaim_(bus.claim(dataPort, *this)),
      statusClaim_(bus.claim(static_cast<std::uint16_t>(dataPort + 1), *this)) {
    sentPrograms_.fill(-1);
}

Mpu401Card::~Mpu401Card() = default;

std::uint8_t Mpu401Card::readPort(std::uint16_t port) {
    if (port != dataPort_) {
        return toRead_.empty() ? pc::mpu401::kNoByteWaiting : std::uint8_t{0};
    }
    if (toRead_.empty()) return PortBus::kFloating;
    const std::uint8_t value = toRead_.front();
    toRead_.pop_front();
    return value;
}

void Mpu401Card::writePort(std::uint16_t port, std::uint8_t value) {
    if (port == dataPort_) {
        data(value);
    } else {
        command(value);
    }
}

void Mpu401Card::command(std::uint8_t value) {
    toRead_.push_back(pc::mpu401::kAcknowledge);
    // A command cuts short any message still being sent.
    message_.clear();
    wantMessage_ =
        value >= pc::mpu401::kFirstWantToSendData && value <= pc::mpu401::kLastWantToSendData;
    if (value == pc::mpu401::kReset) {
        toRead_.assign(1, pc::mpu401::kAcknowledge);
        runningStatus_ = 0;
    }
}

void Mpu401Card::data(std::uint8_t value) {
    // Outside a want-to-send-data command, data bytes are for the sequencer this card does not
    // have.
    if (!wantMessage_) return;
    if (message_.empty() && value < 0x80) {
        if (runningStatus_ == 0) return;
        message_.push_back(runningStatus_);
    }
    message_.push_back(value);
    const std::uint8_t status = message_.front();
    const std::size_t length = midi::messageLength(status);
    if (status == midi::kSysExStart) {
        runningStatus_ = 0;
        if (value == midi::kSysExEnd && message_.size() > 1) {
            send();
        } else if (message_.size() > kMaxMessageBytes) {
            message_.clear();
            wantMessage_ = false;
        }
        return;
    }
    // A channel message sets the running status, a system message cancels it (system
    // exclusive above), and a real-time message leaves it.
    if (status < 0xF0) {
        runningStatus_ = status;
    } else if (status < 0xF8) {
        runningStatus_ = 0;
    }
    if (message_.size() >= length) send();
}

void Mpu401Card::send() {
    wantMessage_ = false;
    if (midi::isProgramChange(message_)) {
        sentPrograms_[message_[0] & 0x0F] = message_[1] & 0x7F;
        if (programMap_) message_[1] = (*programMap_)[message_[1] & 0x7F];
    }
    deliver(message_);
    message_.clear();
}

void Mpu401Card::setProgramMap(std::optional<midi::ProgramMap> programMap) {
    programMap_ = programMap;
    for (std::size_t channel = 0; channel < sentPrograms_.size(); ++channel) {
        if (sentPrograms_[channel] < 0) continue;
        const auto program = static_cast<std::uint8_t>(sentPrograms_[channel]);
        deliver({static_cast<std::uint8_t>(0xC0 | channel),
                 programMap_ ? (*programMap_)[program] : program});
    }
}

void Mpu401Card::deliver(const std::vector<std::uint8_t>& message) {
    if (bus_.tracing()) {
        std::string line = "midi";
        char hex[4];
        for (const std::uint8_t byte : message) {
            std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned>(byte));
            line += hex;
        }
        bus_.trace(line);
    }
    // Whether or not it got through now, the card keeps answering: the output makes good what
    // a port that was away missed.
    output_.send(message);
}

}  // namespace machine::bus
