#pragma once

#include <string>

#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Tools/ValueMap.h"

// What the service of a test plug-in shows the tests. A test plug-in registers it when it is
// initialised, named after the plug-in ("ZylTestPlugin" registers "ZylTestPluginService").
class TestPluginService : public ZylEngine::Base::Service {
public:
    /// The configuration values the plug-in's initialize received.
    virtual const ZylEngine::Tools::ValueMap& getValues() const = 0;
    /// What the plug-in got from its dependency library (0 when it does not link one).
    virtual int getDependencyValue() const = 0;
    /// How many plug-in objects of this library were initialised in this process.
    virtual int getInitializeCount() const = 0;
};
