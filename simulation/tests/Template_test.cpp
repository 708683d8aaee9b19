/*
 * Checks how a simulation object template is built from JSON value maps, merged, edited and saved.
 * One test carries a single object through all of these steps, so later expectations depend on
 * earlier loads. The other checks that bad state lookups and malformed states raise the engine's
 * exception.
 */
#include <gtest/gtest.h>

#include "Serkala/SimulationObjectTemplate.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using Serkala::SimulationObjectTemplate;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {
ValueMap json(const std::string& text)
{
    ValueMap values;
    ZylEngine::Tools::readValueMapFromJSON(text, values);
    return values;
}
} // namespace

TEST(SimulationObjectTemplate, ReadsMergesAndSaves)
{
    SimulationObjectTemplate empty(ValueMap{});
    EXPECT_TRUE(empty.getComponents().empty());
    EXPECT_TRUE(empty.getStates().empty());

    SimulationObjectTemplate object(json(R"({"components": {"a": "ProbeComponent", "b": "MetaDataComponent"},
        "states": {"default": {"values": {"a.name": "first"}},
                   "walk": {"animated": true, "values": {"a.name": "ignored"}}},
        "tags": ["x", "y"]})"));
    // The second load merges into the first: "a" stays, "b" is replaced and "c" is added, giving
    // three components.
    object.loadFromValueMap(json(R"({"components": {"b": "InformationComponent", "c": "ProbeComponent"},
        "states": {"default": {"values": {"a.name": "second"}}}, "tags": ["x"]})"));

    EXPECT_EQ(object.getComponents().size(), 3u);
    EXPECT_EQ(object.getComponents().at("b"), "InformationComponent");
    EXPECT_EQ(object.getState("default")->mValues.at("a.name").getString(), "second");
    EXPECT_TRUE(object.getState("walk")->mAnimated);
    // An animated state drops its values on load, so "a.name" is absent here.
    EXPECT_TRUE(object.getState("walk")->mValues.empty());
    // Tags are appended without removing duplicates: x, y plus x gives x, y, x.
    EXPECT_EQ(object.getTags(), (std::vector<std::string>{"x", "y", "x"}));

    // The existing entry proves that getStateIDs appends to the caller's vector instead of
    // clearing it.
    std::vector<std::string> ids{"kept"};
    object.getStateIDs(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"kept", "default", "walk"}));

    ValueMap saved;
    object.saveToValueMap(saved);
    // One entry means no empty values map is saved beside the animated flag.
    EXPECT_EQ(saved["states"]["walk"].getMap().size(), 1u);
    EXPECT_EQ(saved["components"]["c"].getString(), "ProbeComponent");
    SimulationObjectTemplate copy(saved);
    EXPECT_EQ(copy.getComponents(), object.getComponents());

    object.addState("fresh", false);
    object.setStateAnimated("fresh", true);
    EXPECT_TRUE(object.getState("fresh")->mAnimated);
    object.removeState("fresh");
    EXPECT_EQ(object.getStates().count("fresh"), 0u);
}

TEST(SimulationObjectTemplate, UnknownStateIsAnEngineErrorNamingIt)
{
    SimulationObjectTemplate object;
    // Unary plus turns both captureless lambdas into the same function pointer type, which the
    // braced list needs to deduce its element type.
    for (auto call : {+[](SimulationObjectTemplate& t) { t.getState("running"); },
                      +[](SimulationObjectTemplate& t) { t.setStateAnimated("running", true); }}) {
        try {
            call(object);
            FAIL() << "no exception";
        } catch (const ZylEngine::Exception& error) {
            EXPECT_NE(std::string(error.what()).find("running"), std::string::npos);
        }
    }
    // A state that is not a map is refused by the value's own type check.
    EXPECT_THROW(object.loadFromValueMap(json(R"({"states": {"default": 4}})")), ZylEngine::Exception);
}
