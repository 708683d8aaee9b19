#pragma once

#include <string>

#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylEngine::Services {

/// The game's tuning values ("ConstantsService"): every ".json" file of one folder in every
/// resource source, merged into one map and looked up by name or dotted path. The
/// application creates it once the resource sources exist, calls `initialize` with its
/// folder and registers it; afterwards it is only read.
class ConstantsService : public Base::Service {
public:
    ConstantsService() = default;
    ~ConstantsService() override = default;

    std::string getClassName() const override { return "ConstantsService"; }

    using Base::Service::initialize;
    /// Reads the ".json" files directly inside folder from the "ResourceManager" sources, in
    /// order of source ID and then listing order, merging each into the constants. A file
    /// that does not parse is logged and skipped.
    void initialize(const std::string& folder);

    const Tools::ValueMap& getConstants() const { return mConstants; }
    /// The value under name (whole name first, then dotted path); throws when there is none.
    const Tools::Variant& getConstant(const std::string& name) const;
    /// The same, or the given default object itself when there is none.
    const Tools::Variant& getConstant(const std::string& name, const Tools::Variant& defaultValue) const;

protected:
    Tools::ValueMap mConstants;
};

} // namespace ZylEngine::Services
