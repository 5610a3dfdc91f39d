#include "program/sound/mpu_driver.h"

#include "pc/mpu401.h"
#include "platform/ports.h"

namespace {

using pc::mpu401::kCannotTakeByte;
using pc::mpu401::kNoByteWaiting;

enum class Pace { kBusyDelay, kFlatOut };

// A fixed pause of 48 no-operation instructions between status reads, kept by the optimiser.
inline void busyDelay() {
#if defined(__GNUC__)
    __asm__ __volatile__(".rept 48\n\tnop\n\t.endr" ::: "memory");
#else
    for (volatile int i = 0; i < 48; ++i) {
    }
#endif
}

// Reads the status port until `bit` reads clear, at most kMpuStatusReads times.
bool waitForClear(std::uint8_t bit, Pace pace) {
    for (unsigned read = 0; read < kMpuStatusReads; ++read) {
        if (pace == Pace::kBusyDelay) busyDelay();
        if ((inPort(mpuStatusPort) & bit) == 0) return true;
    }
    return false;
}

}  // namespace

std::uint16_t mpuDataPort = pc::mpu401::kDataPort;
std::uint16_t mpuCommandPort = pc::mpu401::kCommandPort;
std::uint16_t mpuStatusPort = pc::mpu401::kStatusPort;
MpuErrorHandler mpuErrorHandler = mpuNoHandler;

void mpuSetDataPort(std::uint16_t port) { mpuDataPort = port; }
void mpuSetCommandPort(std::uint16_t port) { mpuCommandPort = port; }
void mpuSetStatusPort(std::uint16_t port) { mpuStatusPort = port; }

std::int16_t mpuNoHandler() { return -1; }

void mpuSetErrorHandler(MpuErrorHandler handler) {
    mpuErrorHandler = handler ? handler : mpuNoHandler;
}

// Interrupts stay off from just before the command byte is written until its acknowledge has
// been read or the wait for it has failed.
std::int16_t mpuCommand(std::uint8_t command) {
    if (waitForClear(kCannotTakeByte, Pace::kBusyDelay)) {
        disableInterrupts();
        outPort(mpuCommandPort, command);
        if (waitForClear(kNoByteWaiting, Pace::kBusyDelay)) {
            inPort(mpuDataPort);  // the acknowledge, whatever its value
            enableInterrupts();
            return 0;
        }
    }
    enableInterrupts();
    return mpuErrorHandler();
}

// The waits for data are bounded like a command's, so that an interface that stops answering
// between a command and its data cannot hang the program.
std::int16_t mpuPutData(std::uint8_t data) {
    if (!waitForClear(kCannotTakeByte, Pace::kFlatOut)) return mpuErrorHandler();
    outPort(mpuDataPort, data);
    return 0;
}

std::int16_t mpuGetData() {
    if (!waitForClear(kNoByteWaiting, Pace::kFlatOut)) return mpuErrorHandler();
    return inPort(mpuDataPort);
}
