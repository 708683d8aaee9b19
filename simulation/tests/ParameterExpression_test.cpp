/*
 * Evaluates small JSON expressions against three maps of named values and checks the result's type
 * as well as its value. A literal is wrapped in a map, parsed, handed to a ParameterLink and
 * evaluated with the fixture's parameters, values and constants. The cases cover function calls,
 * name lookup in double brackets, text templates and their size limit, and what comes back from a
 * failing call. The last test gathers the referenced names without evaluating anything, and reads
 * a parameter's own settings.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "Serkala/ParameterLink.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using Serkala::InterfaceParameter;
using Serkala::InterfaceParameterMap;
using Serkala::ParameterLink;
using ZylEngine::Math::Color;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using VT = Variant::ValueType;

namespace {

// "both" is in all three maps with a different number in each: default 5, value 6, constant 7. The
// result therefore tells which map won, and the constant does. "sex" exists only as a parameter,
// so looking it up gives its default, "female".
struct ExpressionTest : ::testing::Test {
    InterfaceParameterMap parameters;
    ValueMap values;
    ValueMap constants;

    ExpressionTest()
    {
        RefPointer<InterfaceParameter> sex(new InterfaceParameter());
        sex->readFromValueMap({{"title", Variant("Sex")}, {"options", Variant("male|female")},
                               {"default", Variant("female")}});
        parameters["sex"] = sex;
        RefPointer<InterfaceParameter> both(new InterfaceParameter());
        both->readFromValueMap({{"title", Variant("Both")}, {"options", Variant("")}, {"default", Variant(5)}});
        parameters["both"] = both;
        values["flag"] = Variant(true);
        values["both"] = Variant(6);
        values["tint"] = Variant(Color(1.0f, 0.0f, 0.0f, 1.0f));
        constants["both"] = Variant(7);
        // Adds to the constants already set. The numbers' spelling matters: -1 is read as an
        // Integer and -0.2 as a Float, and the chin case depends on that.
        ZylEngine::Tools::readValueMapFromJSON(
            R"({"druna": {"nose": {"min": -0.2, "max": 0.6 }, "chin": {"min": -1, "max": 0.5 }},
                "tarvi": {"nose": {"min": -0.5, "max": 0.4 }, "chin": {"min": -0.3, "max": 0.2 }}})",
            constants);
    }
    // The JSON reader fills a map, so the expression is wrapped under "e" and taken out again. Any
    // JSON value works, including a bare number or a quoted template.
    Variant eval(const std::string& json)
    {
        ValueMap holder;
        ZylEngine::Tools::readValueMapFromJSON("{\"e\": " + json + " }", holder);
        return ParameterLink("x", holder["e"]).evaluate(parameters, values, constants);
    }
};

} // namespace

TEST_F(ExpressionTest, FunctionsAndTheirDefaults)
{
    struct Case {
        const char* json;
        // The type is part of the expectation: "if" gives a Boolean even for branches 1 and 0, and
        // "equal" finds 1 and 1.0 different.
        Variant expected;
    };
    // lerp does not clamp its blend: 2 + (4 - 2) × 1.5 = 5. For "nose" the range runs from tarvi's
    // min -0.5 to druna's max 0.6, so a blend of 0.5 gives -0.5 + 1.1 × 0.5 = 0.05. Without usable
    // bounds the range is -1 to 1. A reference standing alone keeps its value's type, so
    // "[[both]]" is the Integer 7. Text around it turns the result into a String.
    const Case cases[] = {
        {R"({"~function": "if", "condition": "[[flag]]", "true": 1, "false": 0 })", Variant(true)},
        {R"({"~function": "if", "condition": false, "true": 1, "false": 0 })", Variant(false)},
        {R"({"~function": "equal", "a": "[[sex]]", "b": "female"})", Variant(true)},
        {R"({"~function": "equal", "a": 1, "b": 1.0 })", Variant(false)},
        {R"({"~function": "notequal", "a": "[[sex]]", "b": "male"})", Variant(true)},
        {R"({"~function": "and", "operands": []})", Variant(true)},
        {R"({"~function": "or", "operands": []})", Variant(false)},
        {R"({"~function": "and", "operands": [true, "[[missing]]"]})", Variant(false)},
        {R"({"~function": "or", "operands": [false, "[[flag]]"]})", Variant(true)},
        {R"({"~function": "avg", "operands": []})", Variant(0)},
        {R"({"~function": "avg", "operands": [1, 2.0 ]})", Variant(1.5f)},
        {R"({"~function": "min", "operands": []})", Variant(FLT_MAX)},
        {R"({"~function": "max", "operands": [1, "3", -2 ]})", Variant(3.0f)},
        {R"({"~function": "lerp", "a": 2, "b": 4, "blend": 1.5 })", Variant(5.0f)},
        {R"({"~function": "invert", "in": "1,0,0,1"})", Variant(Color(1, 1, 1, 1))},
        {R"({"~function": "invert", "in": "[[tint]]"})", Variant(Color(0, 1, 1, 1))},
        {R"({"~function": "morph_bloodline_adjust", "blend": 0.5 })", Variant(0.0f)},
        {R"({"~function": "morph_bloodline_adjust", "primary-constants": "[[druna]]",
             "secondary-constants": "[[tarvi]]", "morph-id": "nose", "blend": 0.5 })", Variant(0.05f)},
        // An Integer bound stops the reading: it and the bounds after it stay -1 and 1.
        {R"({"~function": "morph_bloodline_adjust", "primary-constants": "[[druna]]",
             "secondary-constants": "[[tarvi]]", "morph-id": "chin", "blend": 1 })", Variant(1.0f)},
        {R"({"~function": "morph_bloodline_adjust", "primary-constants": "[[druna]]",
             "secondary-constants": "[[tarvi]]", "morph-id": "ear", "blend": 0 })", Variant(-1.0f)},
        {R"("[[both]]")", Variant(7)},
        {R"("[[sex]]")", Variant("female")},
        {R"("a[[sex]]")", Variant("afemale")},
        {R"("[[both]][[flag]]")", Variant("7true")},
        {R"("x[y]z[[]]")", Variant("xyz")},
        {R"("[[nothing]]")", Variant()},
        {R"(1.5)", Variant(1.5f)},
    };
    for (const Case& c : cases) {
        const Variant result = eval(c.json);
        // Only two Floats are compared with a tolerance. Every other pair goes through the
        // Variant's own comparison.
        if (c.expected.getType() == VT::Float && result.getType() == VT::Float)
            EXPECT_NEAR(result.getFloat(), c.expected.getFloat(), 1e-5) << c.json;
        else
            EXPECT_TRUE(result == c.expected) << c.json << " gave " << result.getAsString();
    }
}

TEST_F(ExpressionTest, ColoursAndFailuresKeepTheirOwnMaps)
{
    Color teal;
    teal.setHSVA(0.5f, 0.8f, 0.6f, 0.7f);
    values["teal"] = Variant(teal);
    // The hue wraps around: 0.5 + 0.75 = 1.25 becomes 0.25. Saturation, value and alpha are kept.
    const Variant shifted = eval(R"({"~function": "shift_hue", "in": "[[teal]]", "shift": 0.75 })");
    ASSERT_EQ(shifted.getType(), VT::Color);
    float h = 0, s = 0, v = 0;
    shifted.getColor().getHSV(h, s, v);
    EXPECT_NEAR(h, 0.25f, 1e-4);
    EXPECT_NEAR(s, 0.8f, 1e-4);
    EXPECT_NEAR(v, 0.6f, 1e-4);
    EXPECT_NEAR(shifted.getColor().a, 0.7f, 1e-5);

    // A map without "~function", or with an unknown one, is no call and comes back as a map.
    for (const char* literal : {R"({"a": 1 })", R"({"~function": "cube", "a": 1 })"}) {
        const Variant result = eval(literal);
        ASSERT_EQ(result.getType(), VT::Map) << literal;
        EXPECT_EQ(result.getMap().count("a"), 1u);
    }
    // A failing call gives back its own map.
    const Variant failed = eval(R"({"~function": "avg", "operands": 4 })");
    // "avg" needs a list of operands, so the 4 makes the call fail.
    ASSERT_EQ(failed.getType(), VT::Map);
    EXPECT_EQ(failed.getMap().at("~function").getString(), "avg");
}

// One insertion gives 40960 + 1 characters and passes. Two give 81920, above the limit of 65536,
// and the result is None, not a shortened text.
TEST_F(ExpressionTest, TemplateTextsStopAt64KiB)
{
    values["big"] = Variant(std::string(40 * 1024, 'x'));
    const Variant once = eval(R"("[[big]]!")");
    ASSERT_EQ(once.getType(), VT::String);
    EXPECT_EQ(once.getString().size(), 40u * 1024 + 1);
    EXPECT_EQ(eval(R"("[[big]][[big]]")").getType(), VT::None);
}

TEST(ParameterReferences, CollectsNamesWithDuplicates)
{
    ValueMap holder;
    // References are found in nested lists and inside longer text. The empty "[[]]" and the map
    // key "[[key]]" are not collected.
    ZylEngine::Tools::readValueMapFromJSON(
        R"({"e": {"~function": "equal", "a": "[[sex]]", "b": ["[[sex]]", "x[[tone]]y", "[[]]"], "[[key]]": 1 }})",
        holder);
    std::vector<std::string> names;
    Serkala::collectParameterReferences(holder["e"], names);
    EXPECT_EQ(names, (std::vector<std::string>{"sex", "sex", "tone"}));

    InterfaceParameter parameter;
    // The options are required and a title alone throws. Group and default may be missing, and a
    // numeric title is read as text.
    EXPECT_THROW(parameter.readFromValueMap({{"title", Variant("T")}}), ZylEngine::Exception);
    parameter.readFromValueMap({{"title", Variant(3)}, {"options", Variant("a|b")}});
    EXPECT_EQ(parameter.mTitle, "3");
    EXPECT_EQ(parameter.mGroup, "");
    EXPECT_EQ(parameter.mDefault.getType(), VT::None);
}
