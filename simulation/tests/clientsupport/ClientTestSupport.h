#pragma once

#include <string>
#include <vector>

#include "ServiceEnvironment.h"

/// A recording graphics environment for the client half of the simulation library: the project's
/// media and the build's generated media, the particle library entered and the magic particle
/// nodes registered.
namespace ClientTest {

class MagicEnvironment : public ServiceTest::ServiceEnvironment {
public:
    MagicEnvironment();
    /// The core's message service.
    ZylEngine::Services::MessageService& bus() { return RecordingTest::RecordingEnvironment::messages(); }
};

/// Registers the magic emitter and value with the particle factories (once per process).
void registerMagicNodes();

/// Little-endian 16- or 32-bit index k of a recorded index buffer's bytes.
unsigned indexAt(const std::vector<uint8_t>& data, size_t k, bool wide);
/// Float k of a recorded vertex buffer's bytes.
float floatAt(const std::vector<uint8_t>& data, size_t k);

} // namespace ClientTest
