#pragma once

#include <stdexcept>
#include <string>

#include "../GraphicsServices.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylGraphics::Compositing {

using GraphicsServices::resourceManager;

/// The error of a lookup by a name that is not stored.
[[noreturn]] inline void throwMissingKey() { throw std::out_of_range("invalid map<K, T> key"); }

// What the compositors do alike with their layers, stored by name (a layer may be null).

/// The name a layer is stored under: the one given, or a fresh unique one.
inline std::string layerName(const std::string& name)
{
    return name.empty() ? ZylEngine::Platform::Guid::generateString() : name;
}

template <class Layers>
auto* findLayer(Layers& layers, const std::string& name)
{
    auto it = layers.find(name);
    if (it == layers.end())
        throwMissingKey();
    return it->second.get();
}

/// Asks the enabled layers to load, stopping after the first that starts a request.
template <class Layers>
void loadLayerResources(const Layers& layers)
{
    for (const auto& entry : layers) {
        if (entry.second && entry.second->getEnabled() && entry.second->prepare())
            return;
    }
}

template <class Layers>
bool layerResourcesReady(const Layers& layers)
{
    for (const auto& entry : layers) {
        if (entry.second && entry.second->getEnabled() && !entry.second->isLoaded())
            return false;
    }
    return true;
}

template <class Layers>
void flagLayersDirty(const Layers& layers)
{
    for (const auto& entry : layers) {
        if (entry.second)
            entry.second->flagDirty();
    }
}

/// Each layer of the "layers" map, made and read from its value map, to add(layer, name).
template <class Layer, class Add>
void readLayers(const ZylEngine::Tools::ValueMap& values, Add add)
{
    const ZylEngine::Tools::ValueMap& layers =
        ZylEngine::Tools::getValueFromMap(values, "layers", ZylEngine::Tools::Variant()).getMap();
    for (const auto& [name, value] : layers) {
        ZylEngine::Tools::RefPointer<Layer> layer(new Layer());
        layer->readFromValueMap(value.getMap());
        add(layer.get(), name);
    }
}

/// The layers as "layers": a value map by name, empty for a null layer.
template <class Layers>
void writeLayers(const Layers& layers, ZylEngine::Tools::ValueMap& out)
{
    ZylEngine::Tools::ValueMap written;
    for (const auto& [name, layer] : layers) {
        ZylEngine::Tools::ValueMap values;
        if (layer)
            layer->writeToValueMap(values);
        written[name] = ZylEngine::Tools::Variant(std::move(values));
    }
    out["layers"] = ZylEngine::Tools::Variant(std::move(written));
}

} // namespace ZylGraphics::Compositing
